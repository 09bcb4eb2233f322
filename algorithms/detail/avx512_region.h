// Marks a stretch of code whose every function is compiled for AVX-512 (F, BW,
// VL, DQ), for code that is called only where the processor has it
// (dispatch::Avx512(), core/cpu_dispatch.h):
//
//   #if defined(__x86_64__)
//   LUMIVEX_AVX512_BEGIN
//   ... functions using AVX-512 intrinsics ...
//   LUMIVEX_AVX512_END
//   #endif
//
// The intrinsics exist on x86-64 only, so the region and everything that calls
// into it sit inside that guard; elsewhere the macros are not defined and the
// plain and portable code runs. This header brings the intrinsics
// (core/simd_intrinsics.h).
//
// GCC takes a target pragma; Clang ignores that one and takes the same target
// as an attribute applied to every function in between.
#pragma once

#include "core/simd_intrinsics.h"

#if defined(__x86_64__)
#if defined(__clang__)
#define LUMIVEX_AVX512_BEGIN                                                                                                  \
    _Pragma("clang attribute push(__attribute__((target(\"avx512f,avx512bw,avx512vl,avx512dq\"))), apply_to = function)")
#define LUMIVEX_AVX512_END _Pragma("clang attribute pop")
#else
#define LUMIVEX_AVX512_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"avx512f,avx512bw,avx512vl,avx512dq\")")
#define LUMIVEX_AVX512_END _Pragma("GCC pop_options")
#endif
#endif
