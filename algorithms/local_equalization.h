// What the local equalizations (AHE, TAHE, CLHE) share: the rules a window
// and a parameter must meet, the formulas that turn a window's counts into a
// level, the plain definition one pixel at a time, and the fast schedule with
// its walk chosen by the caller (the entry points of algorithms/operations.h
// choose the walk from the processor; the tests choose each walk in turn).
//
// Window rule: the window of pixel (x, y) is the n x n square centred on it
// (n odd, half-width h = (n - 1) / 2) cut to the image, never shifted or
// mirrored, so a border pixel's window is smaller than n x n and its area is
// the product of the two cut extents. Every count reads the source as it was
// before the operation began.
#pragma once

#include <cstdint>

#include "algorithms/whole_histogram.h"
#include "core/clamp_to_byte.h"
#include "core/gray_view.h"
#include "core/message_texts.h"

namespace local_equalization {

// n odd, at least 3, and no larger than either side of the image.
inline bool WindowFits(int n, int width, int height)
{
    return n >= 3 && n % 2 == 1 && n <= width && n <= height;
}

// AHE's and TAHE's checks, in their order: out fits source (else a silent
// refusal), then the window rule (else its message).
bool TargetAndWindowFit(GrayView source, GrayTarget out, int n);

// The window rule, then the alpha rule (0 <= alpha <= 1; NaN fails), each
// refusal shown with its message.
bool ClheParametersFit(int n, float alpha, int width, int height);

// AHE: the pixel's rank in its window of area A, with atMost the window
// pixels at or below its level (itself included).
inline std::uint8_t AheLevel(int atMost, int area)
{
    return ClampToByte(static_cast<float>(static_cast<double>(atMost) / area * 255.0));
}

// TAHE, for a pixel above the threshold: its rank among the window pixels
// above the threshold, below of them being at or below it. area - below >= 1:
// the pixel itself lies above the threshold.
inline std::uint8_t TaheLevel(int atMost, int below, int area)
{
    const double scale = 255.0 / (area - below);
    return ClampToByte(static_cast<float>((atMost - below) * scale));
}

// CLHE: a rank outside the window blended with the rank inside it. s is the
// count ranked against the total - area pixels outside the window (their
// count strictly below the level, plus the window's count at the level for a
// whole window or its count at or below it for a cut one); with nothing
// outside (a window covering the whole picture) that term is 0.
inline std::uint8_t ClheLevel(long long s, int atMost, int area, long long total, double alpha)
{
    const long long outside = total - area;
    const double t1 = outside == 0 ? 0.0 : (s * (1.0 - alpha)) / outside;
    const double t2 = (atMost * alpha) / area;
    return ClampToByte(static_cast<float>((t1 + t2) * 255.0));
}

// The plain definition, one pixel at a time (algorithms/local_equalization_plain.cpp):
// the window of pixel (x, y) counted afresh. The window must fit the source.
std::uint8_t PlainAheAt(GrayView source, int n, int x, int y);
std::uint8_t PlainTaheAt(GrayView source, int n, int threshold, int x, int y);
// whole: the histogram of the picture source is part of (usually source itself).
std::uint8_t PlainClheAt(GrayView source, const LevelHistogram& whole, int n, float alpha, int x, int y);

// CLHE of source, part of a picture whose histogram is whole, after its
// parameters were checked: plain, and the fast schedule.
int PlainClheOfPart(GrayView source, GrayTarget out, int n, float alpha, const LevelHistogram& whole);

// How the fast schedule walks the windows.
struct Walk {
    // The AVX-512 strip walk for the windows it serves; only where
    // dispatch::Avx512() says the processor runs it.
    bool avx512 = false;
    // The strip walk's columns per strip; 0 sizes the strips for the cache.
    int stripWidth = 0;
};

// The walk of the entry points: the strips where the processor has AVX-512.
Walk BestWalk();

// The fast schedules with the walk given: the same refusals and bytes as the
// entry points.
int FastAhe(GrayView source, GrayTarget out, int n, Walk walk);
int FastTahe(GrayView source, GrayTarget out, int n, int threshold, Walk walk);
int FastClhe(GrayView source, GrayTarget out, int n, float alpha, Walk walk);
int FastClheOfPart(GrayView source, GrayTarget out, int n, float alpha, const LevelHistogram& whole, Walk walk);

}  // namespace local_equalization
