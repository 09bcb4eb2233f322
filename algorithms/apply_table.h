// Sends every pixel through a 256-entry table: the last step of the point and
// global operations. Private to algorithms/.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "algorithms/whole_histogram.h"
#include "core/gray_view.h"

// out[i] = table[source[i]] for every i, on several cores. out may be source
// itself; other overlaps are not allowed. The plain lookup is the loop of
// ApplyTablePlain; the fast schedule does 64 lookups at once where the
// processor has AVX-512 VBMI (core/cpu_dispatch.h). Each pixel is read and
// written once, so neither the split nor the schedule changes a byte.
void ApplyTable(const std::uint8_t* source, std::uint8_t* out, std::size_t count, const std::array<std::uint8_t, 256>& table);
// The same in place.
void ApplyTable(std::uint8_t* pixels, std::size_t count, const std::array<std::uint8_t, 256>& table);

// The two schedules over one stretch of pixels, for the tests.
void ApplyTablePlain(const std::uint8_t* source, std::uint8_t* out, std::size_t count, const std::uint8_t* table);
// Returns false, doing nothing, when the processor lacks the instructions.
bool ApplyTableVector(const std::uint8_t* source, std::uint8_t* out, std::size_t count, const std::uint8_t* table);

// The operations made of one table from the whole image's histogram (stretch,
// GHE, TGHE): the histogram, the table makeTable builds from it, and every pixel
// through that table. plain counts and looks up one pixel after another; else
// the counting and the lookups take their fast schedules.
template <class MakeTable>
int ThroughHistogramTable(GrayView source, GrayTarget out, bool plain, MakeTable makeTable)
{
    if (!FitsTarget(source, out))
        return 0;
    if (plain) {
        const LevelTable table = makeTable(plain::CountHistogram(source));
        ApplyTablePlain(source.bits, out.bits, source.PixelCount(), table.data());
    } else {
        ApplyTable(source.bits, out.bits, source.PixelCount(), makeTable(CountHistogram(source)));
    }
    return 1;
}
