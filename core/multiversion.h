// Function multiversioning: one function compiled for several instruction
// sets, the best one chosen when the program is loaded.
//
//   LUMIVEX_TARGET_CLONES("arch=x86-64-v4", "avx2", "default")
//   void Kernel(...) { ... }
//
// The choice is made by an ifunc resolver that the dynamic loader runs before
// any constructor. A ThreadSanitizer build instruments that resolver too, and
// it then runs before the sanitizer's runtime exists and crashes; such a build
// defines LUMIVEX_NO_MULTIVERSION and gets the default version only. Other
// processors than x86-64 get the one portable version too.
#pragma once

#if defined(LUMIVEX_NO_MULTIVERSION) || !defined(__x86_64__)
#define LUMIVEX_TARGET_CLONES(...)
#else
#define LUMIVEX_TARGET_CLONES(...) __attribute__((target_clones(__VA_ARGS__)))
#endif
