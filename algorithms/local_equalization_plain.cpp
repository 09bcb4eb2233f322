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

// What the window of one pixel holds, against the pixel's level v.
struct Window {
    int atMost = 0;  // pixels <= v, the pixel itself included
    int at = 0;      // pixels == v
    int below = 0;   // pixels <= the threshold
    int area = 0;
    bool whole = false;  // the full n x n square
};

Window CountWindow(GrayView source, int n, int threshold, int x, int y)
{
    const int h = (n - 1) / 2;
    const int left = std::max(0, x - h), right = std::min(source.width - 1, x + h);
    const int bottom = std::max(0, y - h), top = std::min(source.height - 1, y + h);
    const auto level = [&](int c, int r) { return source.bits[static_cast<std::size_t>(r) * source.width + c]; };
    const int v = level(x, y);
    Window w;
    for (int r = bottom; r <= top; ++r) {
        for (int c = left; c <= right; ++c) {
            w.atMost += level(c, r) <= v;
            w.at += level(c, r) == v;
            w.below += level(c, r) <= threshold;
        }
    }
    w.area = (right - left + 1) * (top - bottom + 1);
    w.whole = w.area == n * n;
    return w;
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
            ShowMessage(kOutOfMemoryMessage);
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

bool ClheParametersFit(int n, float alpha, int width, int height)
{
    if (!WindowFits(n, width, height)) {
        ShowMessage(kWindowMessage);
        return false;
    }
    if (!(alpha >= 0.0f && alpha <= 1.0f)) {
        ShowMessage(kAlphaMessage);
        return false;
    }
    return true;
}

std::uint8_t PlainAheAt(GrayView source, int n, int x, int y)
{
    const Window w = CountWindow(source, n, -1, x, y);
    return AheLevel(w.atMost, w.area);
}

// The threshold is a gray level: only its low 8 bits count. Pixels at or
// below it stay as they are.
std::uint8_t PlainTaheAt(GrayView source, int n, int threshold, int x, int y)
{
    const int t = threshold & 0xFF;
    const std::uint8_t v = source.bits[static_cast<std::size_t>(y) * source.width + x];
    if (v <= t)
        return v;
    const Window w = CountWindow(source, n, t, x, y);
    return TaheLevel(w.atMost, w.below, w.area);
}

std::uint8_t PlainClheAt(GrayView source, const LevelHistogram& whole, int n, float alpha, int x, int y)
{
    const int v = source.bits[static_cast<std::size_t>(y) * source.width + x];
    long long total = 0, pictureBelow = 0;
    for (int level = 0; level < 256; ++level) {
        total += whole[level];
        if (level < v)
            pictureBelow += whole[level];
    }
    const Window w = CountWindow(source, n, -1, x, y);
    const long long outsideBelow = pictureBelow - (w.atMost - w.at);
    const long long s = w.whole ? outsideBelow + w.at : outsideBelow + w.atMost;
    return ClheLevel(s, w.atMost, w.area, total, alpha);
}

int PlainClheOfPart(GrayView source, GrayTarget out, int n, float alpha, const LevelHistogram& whole)
{
    return EveryPixel(source, out, [&](GrayView input, int x, int y) { return PlainClheAt(input, whole, n, alpha, x, y); }) ? 1 : 0;
}

}  // namespace local_equalization

namespace plain {

using namespace local_equalization;

int Ahe(GrayView source, GrayTarget out, int windowSize)
{
    if (!FitsTarget(source, out))
        return 0;
    if (!WindowFits(windowSize, source.width, source.height)) {
        ShowMessage(kWindowMessage);
        return 0;
    }
    return EveryPixel(source, out, [&](GrayView input, int x, int y) { return PlainAheAt(input, windowSize, x, y); }) ? 1 : 0;
}

int Tahe(GrayView source, GrayTarget out, int windowSize, int threshold)
{
    if (!FitsTarget(source, out))
        return 0;
    if (!WindowFits(windowSize, source.width, source.height)) {
        ShowMessage(kWindowMessage);
        return 0;
    }
    return EveryPixel(source, out, [&](GrayView input, int x, int y) { return PlainTaheAt(input, windowSize, threshold, x, y); })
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
