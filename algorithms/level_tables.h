// The 256-entry tables of the operations that map every level through one
// table made from the whole image's histogram: contrast stretching, GHE and
// TGHE.
//
// The table depends on nothing but the histogram, so an image cut into blocks
// (a Dask array, a tiled scan) gets the bytes of a whole-image run by summing
// the blocks' histograms, making the table once, and sending each block
// through it. CDibImage::Stretch, Ghe and Tghe build their tables here too.
#pragma once

#include <array>
#include <cstdint>

using LevelHistogram = std::array<long long, 256>;  // pixels at each level; the sum is N
using LevelTable = std::array<std::uint8_t, 256>;

// Stretch with percentage p (algorithms/point_operations.cpp has the rule).
LevelTable StretchTable(const LevelHistogram& histogram, int percentage);

// GHE (algorithms/ghe.cpp). An empty histogram gives the identity.
LevelTable GheTable(const LevelHistogram& histogram);

// TGHE with the low 8 bits of threshold (algorithms/ghe.cpp). With no pixel
// above the threshold the table is the identity: the image stays as it is.
LevelTable TgheTable(const LevelHistogram& histogram, int threshold);

// The histogram of an image in the wider counts these tables take.
LevelHistogram WidenHistogram(const std::array<int, 256>& histogram);
