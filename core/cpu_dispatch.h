// The one place that decides which schedule an operation runs.
//
// Every operation has a plain definition, written as its rules read, and may
// have a fast schedule beside it (vector kernels, strip walks, interleaved
// tables) that gives the very same bytes. The fast schedules ask here whether
// the processor has what they need; the processor is probed once.
//
// LUMIVEX_PLAIN=1 in the environment (any value but empty or "0") makes every
// operation, decoder helper and table lookup take its plain definition, so a
// difference between the two can be seen from the outside.
//
// Functions compiled several times by LUMIVEX_TARGET_CLONES (core/multiversion.h)
// are one definition compiled for several instruction sets; they are not
// schedules and do not ask here.
#pragma once

namespace dispatch {

// True when LUMIVEX_PLAIN asks for the plain definitions (read at first use).
bool PlainOnly();

// The processor runs AVX-512 F, BW, VL and DQ (x86-64-v4) and PlainOnly() is false.
bool Avx512();

// Avx512(), and the processor also runs AVX-512 VBMI.
bool Avx512Vbmi();

// Calls the plain definition or the fast schedule: plain when PlainOnly().
template <class Plain, class Fast>
decltype(auto) Choose(Plain&& plain, Fast&& fast)
{
    return PlainOnly() ? plain() : fast();
}

}  // namespace dispatch
