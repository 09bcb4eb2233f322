// lumivex --version: the one argument the workbench acts on. It is read from
// argv before the QApplication exists, so the answer needs no display and no
// window ever opens; every other argument is ignored, as always.
#pragma once

#include <string>
#include <string_view>

#include "core/version.h"

// True when one of the arguments after the program's name is --version.
inline bool AsksForVersion(int argc, const char* const* argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]) == "--version")
            return true;
    return false;
}

// What lumivex --version prints: "lumivex 0.1.0" and a newline.
inline std::string VersionLine()
{
    return std::string("lumivex ") + kLumivexVersion + "\n";
}
