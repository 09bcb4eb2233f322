// The combination commands: they decide from the histogram whether the image
// is dark and pick the enhancement themselves.
//
// An image is dark when more than 70 % of its pixels lie at levels 0..80 and
// fewer than 10 % at levels 156..255 (both comparisons strict, the shares
// formed in double). A dark image always gets TGHE with threshold 10. For the
// others: Gray+TGHE keeps the gray image, TCF+TGHE applies three-channel
// filtering with K = 2, K1 = -0.2, K2 = -0.4 and no stretch, and Gray or TCF +
// TGHE filters and then keeps whichever of the two images has the larger sum of
// squared levels (the filtered one on a tie).
#include <cstdint>
#include <cstring>
#include <memory>

#include "algorithms/operations.h"
#include "algorithms/whole_histogram.h"
#include "core/large_buffer.h"
#include "core/message_texts.h"
#include "core/messages.h"
#include "document/commands/command_table.h"

namespace {

constexpr int kDarkThreshold = 10;

int FilterWithFixedWeights(GrayView source, GrayTarget out)
{
    return ThreeChannelFilter(source, out, 2.0f, -0.2f, -0.4f, false, 0, 0);
}

// Sum of the squared levels, in 64-bit integers (at most 65025 per pixel).
std::uint64_t SumOfSquares(const std::uint8_t* levels, std::size_t count)
{
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < count; ++i)
        sum += static_cast<std::uint32_t>(levels[i]) * levels[i];
    return sum;
}

}  // namespace

bool IsDarkImage(GrayView source)
{
    const LevelHistogram histogram = CountHistogram(source);
    const long long n = static_cast<long long>(source.PixelCount());
    long long dark = 0;
    for (int level = 0; level <= 80; ++level)
        dark += histogram[level];
    long long bright = 0;
    for (int level = 156; level <= 255; ++level)
        bright += histogram[level];
    return dark > 0.7 * static_cast<double>(n) && bright < 0.1 * static_cast<double>(n);
}

namespace {

// The gray image itself: the levels copied unless out already holds them.
int KeepGray(GrayView source, GrayTarget out)
{
    if (!FitsTarget(source, out))
        return 0;
    if (!InPlace(source, out))
        std::memcpy(out.bits, source.bits, source.PixelCount());
    return 1;
}

}  // namespace

int GrayTghe(GrayView source, GrayTarget out)
{
    if (!FitsTarget(source, out))
        return 0;
    if (IsDarkImage(source))
        return Tghe(source, out, kDarkThreshold);
    return KeepGray(source, out);
}

int TcfTghe(GrayView source, GrayTarget out)
{
    if (!FitsTarget(source, out))
        return 0;
    if (IsDarkImage(source))
        return Tghe(source, out, kDarkThreshold);
    // A refusal of the filter leaves the gray image, as the command always succeeds.
    if (!FilterWithFixedWeights(source, out))
        return KeepGray(source, out);
    return 1;
}

int GrayOrTcfTghe(GrayView source, GrayTarget out)
{
    if (!FitsTarget(source, out))
        return 0;
    if (IsDarkImage(source))
        return Tghe(source, out, kDarkThreshold);
    // In place the filter writes over the gray levels, which may be kept after all.
    const std::size_t n = source.PixelCount();
    std::unique_ptr<std::uint8_t[]> kept;
    GrayView gray = source;
    if (InPlace(source, out)) {
        kept = TryMakeLargeArray<std::uint8_t>(n);
        if (!kept) {
            ShowMessage(msg::kOutOfMemory);
            return 0;
        }
        std::memcpy(kept.get(), source.bits, n);
        gray.bits = kept.get();
    }
    if (!FilterWithFixedWeights(gray, out))
        return KeepGray(gray, out);
    // The rule compares sum(m^2 - g^2) with sum(m^2 - f^2), m the rounded mean of
    // g and f. Every term is an integer and the sums stay far below 2^53, so the
    // double sums are exact, the m^2 terms cancel, and the gray image is kept
    // exactly when the sum of g^2 exceeds the sum of f^2.
    if (SumOfSquares(gray.bits, n) > SumOfSquares(out.bits, n))
        std::memcpy(out.bits, gray.bits, n);
    return 1;
}
