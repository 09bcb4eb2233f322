// The local equalizations as their rules read: for each pixel, its window cut
// at the image border, the window's counts, the formula
// (algorithms/local_equalization.h). Slow on purpose; the fast schedules
// (ahe.cpp, clhe.cpp) are held to these bytes.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "algorithms/local_equalization.h"
#include "algorithms/operations.h"
#include "core/large_buffer.h"
#include "core/messages.h"

namespace local_equalization {

namespace {

// The window of pixel (x, y): its columns and rows, cut at the image border.
struct Window {
    int left, right, bottom, top;

    Window(GrayView source, int n, int x, int y)
    {
        const int h = (n - 1) / 2;
        left = std::max(0, x - h);
        right = std::min(source.width - 1, x + h);
        bottom = std::max(0, y - h);
        top = std::min(source.height - 1, y + h);
    }

    int Area() const { return (right - left + 1) * (top - bottom + 1); }

    // The pixels of the window whose level passes counted(level).
    template <typename Predicate>
    int Count(GrayView source, Predicate counted) const
    {
        int count = 0;
        for (int r = bottom; r <= top; ++r) {
            const std::uint8_t* row = source.bits + static_cast<std::size_t>(r) * source.width;
            for (int c = left; c <= right; ++c)
                count += counted(row[c]);
        }
        return count;
    }
};

std::uint8_t LevelAt(GrayView source, int x, int y)
{
    return source.bits[static_cast<std::size_t>(y) * source.width + x];
}

// Every pixel of out set to pixel(input, x, y), input being the source as it
// was, kept aside when out is the source's own buffer.
template <typename Pixel>
bool EveryPixel(GrayView source, GrayTarget out, const Pixel& pixel)
{
    std::unique_ptr<std::uint8_t[]> kept;
    GrayView input = source;
    if (InPlace(source, out)) {
        kept = TryMakeLargeArray<std::uint8_t>(source.PixelCount());
        if (!kept) {
            ShowMessage(msg::kOutOfMemory);
            return false;
        }
        std::memcpy(kept.get(), source.bits, source.PixelCount());
        input.bits = kept.get();
    }
    for (int y = 0; y < source.height; ++y)
        for (int x = 0; x < source.width; ++x)
            out.bits[static_cast<std::size_t>(y) * out.width + x] = pixel(input, x, y);
    return true;
}

}  // namespace

bool TargetAndWindowFit(GrayView source, GrayTarget out, int n)
{
    if (!FitsTarget(source, out))
        return false;
    if (!WindowFits(n, source.width, source.height)) {
        ShowMessage(msg::kWindowNotAdequate);
        return false;
    }
    return true;
}

bool ClheParametersFit(int n, float alpha, int width, int height)
{
    if (!WindowFits(n, width, height)) {
        ShowMessage(msg::kWindowNotAdequate);
        return false;
    }
    if (!(alpha >= 0.0f && alpha <= 1.0f)) {
        ShowMessage(msg::kAlphaOutOfRange);
        return false;
    }
    return true;
}

std::uint8_t PlainAheAt(GrayView source, int n, int x, int y)
{
    const int v = LevelAt(source, x, y);
    const Window window(source, n, x, y);
    const int atMost = window.Count(source, [v](int level) { return level <= v; });
    return AheLevel(atMost, window.Area());
}

// The threshold is a gray level: only its low 8 bits count. Pixels at or
// below it stay as they are.
std::uint8_t PlainTaheAt(GrayView source, int n, int threshold, int x, int y)
{
    const int t = threshold & 0xFF;
    const int v = LevelAt(source, x, y);
    if (v <= t)
        return static_cast<std::uint8_t>(v);
    const Window window(source, n, x, y);
    const int atMost = window.Count(source, [v](int level) { return level <= v; });
    const int below = window.Count(source, [t](int level) { return level <= t; });
    return TaheLevel(atMost, below, window.Area());
}

std::uint8_t PlainClheAt(GrayView source, const LevelHistogram& whole, int n, float alpha, int x, int y)
{
    const int v = LevelAt(source, x, y);
    long long total = 0, pictureBelow = 0;
    for (int level = 0; level < 256; ++level) {
        total += whole[level];
        if (level < v)
            pictureBelow += whole[level];
    }
    const Window window(source, n, x, y);
    const int atMost = window.Count(source, [v](int level) { return level <= v; });
    const int at = window.Count(source, [v](int level) { return level == v; });
    const int area = window.Area();
    const long long outsideBelow = pictureBelow - (atMost - at);
    const long long s = area == n * n ? outsideBelow + at : outsideBelow + atMost;
    return ClheLevel(s, atMost, area, total, alpha);
}

int PlainClheOfPart(GrayView source, GrayTarget out, int n, float alpha, const LevelHistogram& whole)
{
    return EveryPixel(source, out, [&](GrayView input, int x, int y) { return PlainClheAt(input, whole, n, alpha, x, y); })
               ? 1
               : 0;
}

}  // namespace local_equalization

namespace plain {

using namespace local_equalization;

int Ahe(GrayView source, GrayTarget out, int windowSize)
{
    if (!TargetAndWindowFit(source, out, windowSize))
        return 0;
    return EveryPixel(source, out, [&](GrayView input, int x, int y) { return PlainAheAt(input, windowSize, x, y); }) ? 1 : 0;
}

int Tahe(GrayView source, GrayTarget out, int windowSize, int threshold)
{
    if (!TargetAndWindowFit(source, out, windowSize))
        return 0;
    return EveryPixel(source, out,
                      [&](GrayView input, int x, int y) { return PlainTaheAt(input, windowSize, threshold, x, y); })
               ? 1
               : 0;
}

// The parameters are checked before the buffers, as they always were.
int Clhe(GrayView source, GrayTarget out, int windowSize, float alpha)
{
    if (!ClheParametersFit(windowSize, alpha, source.width, source.height) || !FitsTarget(source, out))
        return 0;
    LevelHistogram whole{};
    for (std::size_t i = 0; i < source.PixelCount(); ++i)
        ++whole[source.bits[i]];
    return PlainClheOfPart(source, out, windowSize, alpha, whole);
}

}  // namespace plain
