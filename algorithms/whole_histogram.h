// The operations that read the whole image's histogram, with that histogram
// given: the 256-entry tables of contrast stretching, GHE and TGHE, and CLHE
// on a part of the image.
//
// A table depends on nothing but the histogram, so an image cut into blocks
// (a Dask array, a tiled scan) gets the bytes of a whole-image run by summing
// the blocks' histograms, making the table once, and sending each block
// through it. Stretch, Ghe and Tghe (algorithms/operations.h) build their tables here too.
// CLHE also needs each pixel's window, so a block is given with the window's
// reach of context around it, and the whole image's histogram beside it.
#pragma once

#include <array>
#include <cstdint>

#include "core/gray_view.h"

using LevelHistogram = std::array<long long, 256>;  // pixels at each level; the sum is N
using LevelTable = std::array<std::uint8_t, 256>;

// Stretch with percentage p (algorithms/point_operations.cpp has the rule).
LevelTable StretchTable(const LevelHistogram& histogram, int percentage);

// GHE (algorithms/ghe.cpp). An empty histogram gives the identity.
LevelTable GheTable(const LevelHistogram& histogram);

// TGHE with the low 8 bits of threshold (algorithms/ghe.cpp). With no pixel
// above the threshold the table is the identity: the image stays as it is.
LevelTable TgheTable(const LevelHistogram& histogram, int threshold);

class CDibImage;

// CLHE of image, a part of a larger picture whose histogram is whole (its sum
// the picture's pixel count): every pixel whose window lies inside image, or is
// cut only where the picture itself ends, gets its level of CLHE on the whole
// picture. Refuses (with Clhe's messages) what Clhe refuses for
// image's own size.
int ClheWithHistogram(CDibImage& image, int windowSize, float alpha, const LevelHistogram& whole);

// The histogram of an image in the wider counts these tables take.
LevelHistogram WidenHistogram(const std::array<int, 256>& histogram);

// The pixels of image at each level: counted in row bands on several cores
// (core/level_counts.h), or, in namespace plain, one pixel after another.
LevelHistogram CountHistogram(GrayView image);
namespace plain {
LevelHistogram CountHistogram(GrayView image);
}  // namespace plain
