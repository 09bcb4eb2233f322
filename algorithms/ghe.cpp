// Global histogram equalization (GHE) and its threshold variant (TGHE).
#include <array>
#include <cstdint>

#include "algorithms/apply_table.h"
#include "algorithms/operations.h"
#include "algorithms/whole_histogram.h"
#include "core/clamp_to_byte.h"
#include "core/cpu_dispatch.h"

// GHE: level v becomes ClampToByte(float(C(v) * s)), C the cumulative count up
// to and including v and s = float(255 / N). The lowest occupied level maps to
// 255 * its own count / N, not to 0. Example: 0, 0, 128, 255 give 128, 128, 191, 255.
int plain::Ghe(GrayView source, GrayTarget out)
{
    return ThroughHistogramTable(source, out, true, [](const LevelHistogram& h) { return GheTable(h); });
}

int Ghe(GrayView source, GrayTarget out)
{
    return ThroughHistogramTable(source, out, dispatch::PlainOnly(), [](const LevelHistogram& h) { return GheTable(h); });
}

LevelTable GheTable(const LevelHistogram& histogram)
{
    LevelTable table{};
    long long n = 0;
    for (const long long count : histogram)
        n += count;
    if (n == 0) {
        for (int v = 0; v < 256; ++v)
            table[v] = static_cast<std::uint8_t>(v);
        return table;
    }
    const float s = static_cast<float>(255.0 / static_cast<double>(n));
    long long cumulative = 0;
    for (int v = 0; v < 256; ++v) {
        cumulative += histogram[v];
        table[v] = ClampDoubleToByte(static_cast<double>(cumulative) * s);
    }
    return table;
}

// TGHE: levels at or below t (the low 8 bits of threshold) stay; the pixels
// above t are equalized among themselves over the whole range: level v > t
// becomes ClampToByte(float(C'(v) * s)) with C'(v) the count of levels t+1..v
// and s = float(255 / (N - B)), B the count at or below t. Example, t = 10:
// 5, 20, 20, 200 give 5, 170, 170, 255. When no pixel lies above t the image
// is unchanged.
int plain::Tghe(GrayView source, GrayTarget out, int threshold)
{
    return ThroughHistogramTable(source, out, true, [threshold](const LevelHistogram& h) { return TgheTable(h, threshold); });
}

int Tghe(GrayView source, GrayTarget out, int threshold)
{
    return ThroughHistogramTable(source, out, dispatch::PlainOnly(),
                                 [threshold](const LevelHistogram& h) { return TgheTable(h, threshold); });
}

LevelTable TgheTable(const LevelHistogram& histogram, int threshold)
{
    const int t = threshold & 0xFF;
    long long n = 0;
    long long below = 0;
    for (int v = 0; v < 256; ++v) {
        n += histogram[v];
        if (v <= t)
            below += histogram[v];
    }
    LevelTable table{};
    for (int v = 0; v < 256; ++v)
        table[v] = static_cast<std::uint8_t>(v);
    if (n - below == 0)
        return table;

    const float s = static_cast<float>(255.0 / static_cast<double>(n - below));
    long long cumulative = 0;
    for (int v = t + 1; v < 256; ++v) {
        cumulative += histogram[v];
        table[v] = ClampDoubleToByte(static_cast<double>(cumulative) * s);
    }
    return table;
}
