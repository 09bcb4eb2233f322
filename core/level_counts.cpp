#include "core/level_counts.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "core/parallel.h"

void CountLevels(const std::uint8_t* pixels, int width, int rows, std::array<int, 256>& counts)
{
    counts.fill(0);
    if (!pixels || width <= 0 || rows <= 0)
        return;

    // Each band of rows counts into its own tables and the bands are added up
    // afterwards: integer sums, so the counts never depend on the split. Within
    // a band eight interleaved tables break the store-to-load chain when
    // neighbouring pixels share a level, the common case in photographs (four
    // left a 6-cycle chain per four pixels on runs of equal levels).
    constexpr int kTables = 8;
    const int bands = std::max(1, std::min(WorkerThreadCount(), rows / 256));
    std::vector<std::array<int, 256>> bandCounts(static_cast<std::size_t>(bands));
    ParallelForBands(bands, 1, [&](int first, int end) {
        for (int band = first; band < end; ++band) {
            const std::size_t begin = static_cast<std::size_t>(static_cast<long long>(rows) * band / bands) * width;
            const std::size_t stop = static_cast<std::size_t>(static_cast<long long>(rows) * (band + 1) / bands) * width;
            std::array<std::array<int, 256>, kTables> partial{};
            const std::uint8_t* p = pixels;
            std::size_t i = begin;
            for (; i + kTables <= stop; i += kTables)
                for (int t = 0; t < kTables; ++t)
                    ++partial[t][p[i + t]];
            for (; i < stop; ++i)
                ++partial[0][p[i]];
            std::array<int, 256>& out = bandCounts[static_cast<std::size_t>(band)];
            out.fill(0);
            for (const std::array<int, 256>& table : partial)
                for (int level = 0; level < 256; ++level)
                    out[level] += table[level];
        }
    });
    for (const std::array<int, 256>& band : bandCounts)
        for (int level = 0; level < 256; ++level)
            counts[level] += band[level];
}
