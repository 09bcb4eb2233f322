// The enhancement operations: one entry point each, all of one form.
//
//   int Operation(GrayView source, GrayTarget out, parameters...)
//
// reads source, never changes it (unless out is the same buffer), and writes
// every pixel of out, which has source's size (core/gray_view.h). Returns
// non-zero on success; 0 when out does not fit source, or when the parameters
// are refused, in which case the user's message has been shown
// (core/messages.h) where the refusal was found.
//
// Each entry point runs the operation's fast schedule, or its plain definition
// when dispatch::PlainOnly() (core/cpu_dispatch.h). The plain definitions are
// declared in namespace plain, with the same signatures, for the tests that
// hold every fast schedule to them.
#pragma once

#include <cstdint>

#include "core/gray_view.h"

// The list is written once and declared twice: the entry points, and the plain definitions.
#define LUMIVEX_OPERATION_LIST                                                                                                \
    /* Point operations (point_operations.cpp) */                                                                             \
    int Stretch(GrayView source, GrayTarget out, int percentage);                                                             \
    int GammaCorrect(GrayView source, GrayTarget out, float gamma);                                                           \
    /* Global histogram equalization (ghe.cpp) */                                                                             \
    int Ghe(GrayView source, GrayTarget out);                                                                                 \
    int Tghe(GrayView source, GrayTarget out, int threshold);                                                                 \
    /* Local equalizations (ahe.cpp, clhe.cpp) */                                                                             \
    int Ahe(GrayView source, GrayTarget out, int windowSize);                                                                 \
    int Tahe(GrayView source, GrayTarget out, int windowSize, int threshold);                                                 \
    int Clhe(GrayView source, GrayTarget out, int windowSize, float alpha);                                                   \
    /* Spatial filters (unsharp_mask.cpp, lowpass.cpp, three_channel_filter.cpp, jgace.cpp) */                                \
    int UnsharpMask(GrayView source, GrayTarget out, int maskSize, float gain);                                               \
    int Lowpass(GrayView source, GrayTarget out, int maskSize);                                                               \
    int ThreeChannelFilter(GrayView source, GrayTarget out, float K, float K1, float K2, bool nonlinear, std::uint8_t BLOW,   \
                           std::uint8_t BHI);                                                                                 \
    int Jgace(GrayView source, GrayTarget out, int d, int JND0, float gamma);

LUMIVEX_OPERATION_LIST

namespace plain {
LUMIVEX_OPERATION_LIST
}  // namespace plain

#undef LUMIVEX_OPERATION_LIST
