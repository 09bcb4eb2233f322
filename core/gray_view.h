// What an operation reads and what it writes.
//
// Both describe a gray picture laid out as CDibImage holds it: packed 8-bit
// levels, no row padding, row 0 the BOTTOM row, the level of column x in row y
// at bits[y * width + x]. Neither owns its pixels.
//
// An operation reads a GrayView of its source and writes a GrayTarget of the
// same size. The target may be the source's own buffer (the combination
// commands chain operations in place); an operation that reads neighbours after
// writing them notices that by comparing the pointers and keeps what it needs.
// Buffers that overlap without being the same are refused (FitsTarget).
#pragma once

#include <cstddef>
#include <cstdint>

struct GrayView {
    const std::uint8_t* bits = nullptr;
    int width = 0;
    int height = 0;

    std::size_t PixelCount() const { return static_cast<std::size_t>(width) * static_cast<std::size_t>(height); }
};

struct GrayTarget {
    std::uint8_t* bits = nullptr;
    int width = 0;
    int height = 0;

    std::size_t PixelCount() const { return static_cast<std::size_t>(width) * static_cast<std::size_t>(height); }
    operator GrayView() const { return {bits, width, height}; }
};

// True when out can take a result computed from source: both have pixels, the
// sizes agree, and the buffers are either the same or disjoint.
inline bool FitsTarget(GrayView source, GrayTarget out)
{
    if (!source.bits || !out.bits || source.width != out.width || source.height != out.height)
        return false;
    if (source.bits == out.bits)
        return true;
    const std::size_t n = source.PixelCount();
    return source.bits + n <= out.bits || out.bits + n <= source.bits;
}

// True when out is source's own buffer (an operation in place).
inline bool InPlace(GrayView source, GrayTarget out)
{
    return source.bits == out.bits;
}
