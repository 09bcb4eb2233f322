// The project's one version number: project(Lumivex VERSION ...) in the top
// CMakeLists.txt, passed to every target as LUMIVEX_VERSION.
#pragma once

#ifndef LUMIVEX_VERSION
#error "LUMIVEX_VERSION is defined by the top CMakeLists.txt from project(Lumivex VERSION ...)"
#endif

inline constexpr char kLumivexVersion[] = LUMIVEX_VERSION;
