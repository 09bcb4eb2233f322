// The x86-64 vector intrinsics, for the files that hold vector kernels.
//
// Include this rather than <immintrin.h>. The intrinsics exist only on x86-64:
// a kernel that uses them, its target attributes and its
// __builtin_cpu_supports / dispatch checks sit inside
//
//   #if defined(__x86_64__)
//   ...
//   #endif
//
// with the plain code outside, so that the tree builds (and takes its plain
// and portable paths) on every other processor.
//
// GCC 12's AVX-512 headers start many intrinsics from a deliberately
// undefined vector (_mm512_undefined_epi32() and friends initialise a variable
// with itself); once inlined into a kernel, -Wmaybe-uninitialized and
// -Wuninitialized report that variable inside the compiler's own header, once
// per intrinsic call. Those reports are false and say nothing about the kernel,
// so they are turned off for the lines of the intrinsic headers alone: the
// kernels' own code keeps every warning. (GCC 13's headers no longer do this.)
#pragma once

#if defined(__x86_64__)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#else
#include <immintrin.h>
#endif
#endif
