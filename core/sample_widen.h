// Samples of any depth onto the 8-bit scale the gray rule starts from.
//
// A sample v on the scale 0..maxval becomes round(v * 255 / maxval), halves
// going up: the largest value is always 255 and 8-bit samples are unchanged.
// The BMP reader widens its mask channels by the same rule, and the PNG, TIFF
// and PNM readers their samples of other depths (16-bit samples are v / 257
// rounded, since 65535 = 255 * 257).
#pragma once

#include <cstdint>
#include <vector>

inline std::uint8_t WidenSample(std::uint64_t v, std::uint64_t maxval)
{
    return static_cast<std::uint8_t>((v * 510 + maxval) / (2 * maxval));
}

// Every value of a scale, for readers that widen many samples: a table of
// maxval + 1 bytes (at most 65536).
inline std::vector<std::uint8_t> WidenTable(std::uint32_t maxval)
{
    std::vector<std::uint8_t> table(std::size_t{maxval} + 1);
    for (std::uint32_t v = 0; v <= maxval; ++v)
        table[v] = WidenSample(v, maxval);
    return table;
}
