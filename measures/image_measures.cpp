#include "measures/image_measures.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/dib_image.h"
#include "core/level_counts.h"
#include "core/message_texts.h"
#include "core/messages.h"
#include "core/multiversion.h"
#include "core/parallel.h"

namespace {

// ---------------------------------------------------------------- statistics

// The level at 0-based position k of the sorted levels.
int LevelAtRank(const std::array<int, 256>& counts, std::uint64_t k)
{
    std::uint64_t below = 0;
    for (int level = 0; level < 256; ++level) {
        below += static_cast<std::uint64_t>(counts[level]);
        if (below > k)
            return level;
    }
    return 255;
}

// ---------------------------------------------------------------------- EME

// low[x] = min(low[x], row[x]) and high[x] = max(high[x], row[x]): one more
// picture row of a band of blocks.
LUMIVEX_TARGET_CLONES("arch=x86-64-v4", "avx2", "default")
void FoldRowExtremes(const std::uint8_t* row, int count, std::uint8_t* low, std::uint8_t* high)
{
    for (int x = 0; x < count; ++x) {
        low[x] = std::min(low[x], row[x]);
        high[x] = std::max(high[x], row[x]);
    }
}

// ------------------------------------------------------------------- PSNR

// sum((a - b)^2) over count pixels. A chunk of 2^16 squares (each at most
// 65025) fits 32 bits, so the vector lanes add in 32 bits and the chunks in 64.
LUMIVEX_TARGET_CLONES("arch=x86-64-v4", "avx2", "default")
std::uint32_t ChunkSquaredDifferences(const std::uint8_t* a, const std::uint8_t* b, int count)
{
    std::uint32_t sum = 0;
    for (int i = 0; i < count; ++i) {
        const int d = static_cast<int>(a[i]) - static_cast<int>(b[i]);
        sum += static_cast<std::uint32_t>(d * d);
    }
    return sum;
}

std::uint64_t SumSquaredDifferences(const std::uint8_t* a, const std::uint8_t* b, std::size_t count)
{
    constexpr std::size_t kChunk = std::size_t{1} << 16;
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < count; i += kChunk)
        total += ChunkSquaredDifferences(a + i, b + i, static_cast<int>(std::min(kChunk, count - i)));
    return total;
}

// ------------------------------------------------------------------- SSIM

constexpr int kTaps = kSsimRadius + 1;  // the centre and one side of the window

// scipy.ndimage's Gaussian kernel for sigma 1.5 and radius 5: exp(-0.5 / sigma^2
// * x^2) for x = -5..5, divided by the sum, which NumPy adds pairwise (eight
// running sums over the first eight taps, combined in a tree, then the rest).
std::array<double, kTaps> GaussianTaps()
{
    constexpr double kSigma = 1.5;
    const double factor = -0.5 / (kSigma * kSigma);
    std::array<double, 2 * kSsimRadius + 1> phi{};
    for (int i = 0; i < 2 * kSsimRadius + 1; ++i) {
        const int x = i - kSsimRadius;
        phi[static_cast<std::size_t>(i)] = std::exp(factor * static_cast<double>(x * x));
    }
    double sum = ((phi[0] + phi[1]) + (phi[2] + phi[3])) + ((phi[4] + phi[5]) + (phi[6] + phi[7]));
    for (std::size_t i = 8; i < phi.size(); ++i)
        sum += phi[i];
    std::array<double, kTaps> taps{};
    for (int j = 0; j < kTaps; ++j)
        taps[static_cast<std::size_t>(j)] = phi[static_cast<std::size_t>(kSsimRadius + j)] / sum;
    return taps;
}

// The four local moments of one row, before or after the filter along the
// row: x, y, x^2 + y^2 (only the sum of the variances enters SSIM) and x y.
struct MomentRows {
    std::vector<double> x, y, ss, xy;
    explicit MomentRows(std::size_t width) : x(width), y(width), ss(width), xy(width) {}
};

// Column filter, first step: the centre tap of columns [0, count).
LUMIVEX_TARGET_CLONES("arch=x86-64-v4", "avx2", "default")
void CentreTap(const std::uint8_t* __restrict a, const std::uint8_t* __restrict b, int count, double w, double* __restrict mx,
               double* __restrict my, double* __restrict mss, double* __restrict mxy)
{
    for (int x = 0; x < count; ++x) {
        const int p = a[x];
        const int q = b[x];
        mx[x] = static_cast<double>(p) * w;
        my[x] = static_cast<double>(q) * w;
        mss[x] = static_cast<double>(p * p + q * q) * w;
        mxy[x] = static_cast<double>(p * q) * w;
    }
}

// Column filter, further steps: one symmetric pair of taps, rows up and down.
LUMIVEX_TARGET_CLONES("arch=x86-64-v4", "avx2", "default")
void PairTap(const std::uint8_t* __restrict au, const std::uint8_t* __restrict ad, const std::uint8_t* __restrict bu,
             const std::uint8_t* __restrict bd, int count, double w, double* __restrict mx, double* __restrict my,
             double* __restrict mss, double* __restrict mxy)
{
    for (int x = 0; x < count; ++x) {
        const int pu = au[x], pd = ad[x], qu = bu[x], qd = bd[x];
        mx[x] += static_cast<double>(pu + pd) * w;
        my[x] += static_cast<double>(qu + qd) * w;
        mss[x] += static_cast<double>(pu * pu + pd * pd + qu * qu + qd * qd) * w;
        mxy[x] += static_cast<double>(pu * qu + pd * qd) * w;
    }
}

// Column filter: the moments of output row r from the 11 rows r - 5 .. r + 5
// of both images (a[k], b[k] is row r - 5 + k). Like scipy's symmetric
// correlation: the centre tap first, then (up + down) * w[j] for j = 5 .. 1.
// The pair sums are whole numbers, exact in double. Strips of columns keep
// the four running rows in the first-level cache while the taps pass over them.
void FilterColumns(const std::uint8_t* const* a, const std::uint8_t* const* b, int width, const double* w, double* mx,
                   double* my, double* mss, double* mxy)
{
    constexpr int kStrip = 512;
    for (int x = 0; x < width; x += kStrip) {
        const int count = std::min(kStrip, width - x);
        CentreTap(a[kSsimRadius] + x, b[kSsimRadius] + x, count, w[0], mx + x, my + x, mss + x, mxy + x);
        for (int j = kSsimRadius; j >= 1; --j)
            PairTap(a[kSsimRadius - j] + x, a[kSsimRadius + j] + x, b[kSsimRadius - j] + x, b[kSsimRadius + j] + x, count,
                    w[j], mx + x, my + x, mss + x, mxy + x);
    }
}

// One moment filtered along the row at column x, in the same tap order.
inline double FilterAlongRow(const double* m, int x, const double* w)
{
    double s = m[x] * w[0];
    for (int j = kSsimRadius; j >= 1; --j)
        s += (m[x - j] + m[x + j]) * w[j];
    return s;
}

// SSIM of columns [kSsimRadius, width - kSsimRadius) into out[0 ..), from the
// column-filtered moments, term by term as scikit-image writes it, except that
// vx + vy is formed as E[x^2 + y^2] - (ux^2 + uy^2): one filtered moment
// fewer, and for two equal pictures the same bits as 2 vxy, so their SSIM is
// exactly 1.
LUMIVEX_TARGET_CLONES("arch=x86-64-v4", "avx2", "default")
void SsimAlongRow(const double* mx, const double* my, const double* mss, const double* mxy, int width, const double* w,
                  double c1, double c2, double* out)
{
    // GCC's word that the iterations are independent; Clang has no such pragma
    // and would only warn about it.
#if !defined(__clang__)
#pragma GCC ivdep
#endif
    for (int x = kSsimRadius; x < width - kSsimRadius; ++x) {
        const double ux = FilterAlongRow(mx, x, w);
        const double uy = FilterAlongRow(my, x, w);
        const double uss = FilterAlongRow(mss, x, w);
        const double uxy = FilterAlongRow(mxy, x, w);
        const double squares = ux * ux + uy * uy;
        const double vxy = uxy - ux * uy;
        const double a1 = 2 * ux * uy + c1;
        const double a2 = 2 * vxy + c2;
        const double b1 = squares + c1;
        const double b2 = (uss - squares) + c2;
        out[x - kSsimRadius] = (a1 * a2) / (b1 * b2);
    }
}

// The sum of values[0 .. count) in eight fixed lanes, then the lanes in a
// fixed tree: the same bits on every processor and thread count.
LUMIVEX_TARGET_CLONES("arch=x86-64-v4", "avx2", "default")
double LaneSum(const double* values, int count)
{
    double lanes[8] = {};
    int i = 0;
    for (; i + 8 <= count; i += 8)
        for (int k = 0; k < 8; ++k)
            lanes[k] += values[i + k];
    for (int k = 0; i < count; ++i, ++k)
        lanes[k] += values[i];
    return ((lanes[0] + lanes[1]) + (lanes[2] + lanes[3])) + ((lanes[4] + lanes[5]) + (lanes[6] + lanes[7]));
}

}  // namespace

// ------------------------------------------------------------------ public

double Eme(const CDibImage& image, int block)
{
    if (!image.HasPixels() || block < 1)
        return 0;
    const int width = image.m_nWidth;
    const int height = image.m_nHeight;
    const int across = width / block;
    const int down = height / block;
    if (across == 0 || down == 0)
        return 0;

    // Blocks are counted by their (max, min) pair, and each pair's value is
    // worked out once: 65536 pairs at most, however many blocks there are.
    std::vector<std::uint32_t> pairs(256 * 256, 0);
    const int covered = across * block;
    std::vector<std::uint8_t> low(static_cast<std::size_t>(covered));
    std::vector<std::uint8_t> high(static_cast<std::size_t>(covered));
    const std::uint8_t* pixels = image.m_pBits.get();
    for (int band = 0; band < down; ++band) {
        // Blocks start at the top of the picture, which is the last row of the buffer.
        const int top = height - 1 - band * block;
        const std::uint8_t* first = pixels + static_cast<std::size_t>(top) * width;
        std::copy(first, first + covered, low.begin());
        std::copy(first, first + covered, high.begin());
        for (int r = 1; r < block; ++r)
            FoldRowExtremes(pixels + static_cast<std::size_t>(top - r) * width, covered, low.data(), high.data());
        for (int i = 0; i < across; ++i) {
            const auto begin = static_cast<std::ptrdiff_t>(i) * block;
            const std::uint8_t least = *std::min_element(low.begin() + begin, low.begin() + begin + block);
            const std::uint8_t most = *std::max_element(high.begin() + begin, high.begin() + begin + block);
            ++pairs[static_cast<std::size_t>(most) * 256 + least];
        }
    }

    double total = 0;
    for (int most = 0; most < 256; ++most)
        for (int least = 0; least <= most; ++least)
            if (const std::uint32_t count = pairs[static_cast<std::size_t>(most) * 256 + least])
                total += static_cast<double>(count) *
                         (20 * std::log10((static_cast<double>(most) + 1) / (static_cast<double>(least) + 1)));
    return total / (static_cast<double>(across) * static_cast<double>(down));
}

ImageStatistics MeasureImage(const CDibImage& image, int block)
{
    ImageStatistics stats;
    if (!image.HasPixels() || image.PixelCount() == 0)
        return stats;
    stats.width = image.m_nWidth;
    stats.height = image.m_nHeight;

    std::array<int, 256> counts{};
    CountLevels(image.m_pBits.get(), image.m_nWidth, image.m_nHeight, counts);
    const std::uint64_t n = image.PixelCount();
    const double count = static_cast<double>(n);

    std::uint64_t sum = 0;  // below 2^36: exact, and exact in double
    for (int level = 0; level < 256; ++level)
        sum += static_cast<std::uint64_t>(counts[level]) * static_cast<std::uint64_t>(level);
    stats.mean = static_cast<double>(sum) / count;

    double squares = 0;
    double entropy = 0;
    for (int level = 0; level < 256; ++level) {
        if (counts[level] == 0)
            continue;
        const double d = level - stats.mean;
        squares += static_cast<double>(counts[level]) * (d * d);
        const double p = static_cast<double>(counts[level]) / count;
        entropy -= p * std::log2(p);
    }
    stats.std = std::sqrt(squares / count);
    stats.entropy = entropy;

    stats.min = static_cast<int>(std::find_if(counts.begin(), counts.end(), [](int c) { return c > 0; }) - counts.begin());
    stats.max = 255 -
                static_cast<int>(std::find_if(counts.rbegin(), counts.rend(), [](int c) { return c > 0; }) - counts.rbegin());
    stats.median = n % 2 == 1 ? LevelAtRank(counts, n / 2)
                              : (LevelAtRank(counts, n / 2 - 1) + LevelAtRank(counts, n / 2)) / 2.0;
    stats.eme = Eme(image, block);
    return stats;
}

bool CanCompare(const CDibImage& source, const CDibImage& result)
{
    return source.HasPixels() && result.HasPixels() && source.m_nWidth == result.m_nWidth &&
           source.m_nHeight == result.m_nHeight;
}

std::string CannotCompareMessage(const CDibImage& source, const CDibImage& result)
{
    if (!source.HasPixels() || !result.HasPixels())
        return msg::kCannotCompareEmpty;
    return FillMessage(msg::kCannotCompareSizes, {std::to_string(source.m_nWidth), std::to_string(source.m_nHeight),
                                                  std::to_string(result.m_nWidth), std::to_string(result.m_nHeight)});
}

std::optional<double> Psnr(const CDibImage& source, const CDibImage& result)
{
    if (!CanCompare(source, result))
        return std::nullopt;
    const std::uint64_t sse = SumSquaredDifferences(source.m_pBits.get(), result.m_pBits.get(), source.PixelCount());
    if (sse == 0)
        return std::nullopt;
    const double mse = static_cast<double>(sse) / static_cast<double>(source.PixelCount());
    return 10 * std::log10(255.0 * 255.0 / mse);
}

std::optional<double> Ssim(const CDibImage& source, const CDibImage& result)
{
    constexpr int kWindow = 2 * kSsimRadius + 1;
    if (!CanCompare(source, result) || source.m_nWidth < kWindow || source.m_nHeight < kWindow)
        return std::nullopt;
    const int width = source.m_nWidth;
    const int height = source.m_nHeight;
    const std::array<double, kTaps> w = GaussianTaps();
    const double k1 = 0.01 * 255;
    const double k2 = 0.03 * 255;
    const double c1 = k1 * k1;
    const double c2 = k2 * k2;

    // Rows kSsimRadius .. height - 1 - kSsimRadius are the ones the mean
    // keeps, and their windows lie inside the picture: nothing is mirrored.
    // SSIM does not change when both pictures are turned upside down, so the
    // buffer's bottom-up rows serve as they are.
    const int rows = height - 2 * kSsimRadius;
    const int columns = width - 2 * kSsimRadius;
    std::vector<double> rowSums(static_cast<std::size_t>(rows));
    const std::uint8_t* a = source.m_pBits.get();
    const std::uint8_t* b = result.m_pBits.get();
    ParallelForBands(rows, 16, [&](int begin, int end) {
        MomentRows moments(static_cast<std::size_t>(width));
        std::vector<double> ssim(static_cast<std::size_t>(columns));
        const std::uint8_t* aRows[kWindow];
        const std::uint8_t* bRows[kWindow];
        for (int r = begin; r < end; ++r) {
            for (int k = 0; k < kWindow; ++k) {
                const std::size_t offset = static_cast<std::size_t>(r + k) * width;
                aRows[k] = a + offset;
                bRows[k] = b + offset;
            }
            FilterColumns(aRows, bRows, width, w.data(), moments.x.data(), moments.y.data(), moments.ss.data(),
                          moments.xy.data());
            SsimAlongRow(moments.x.data(), moments.y.data(), moments.ss.data(), moments.xy.data(), width, w.data(), c1, c2,
                         ssim.data());
            rowSums[static_cast<std::size_t>(r)] = LaneSum(ssim.data(), columns);
        }
    });
    double total = 0;
    for (double rowSum : rowSums)
        total += rowSum;
    return total / (static_cast<double>(rows) * static_cast<double>(columns));
}

std::optional<ImageComparison> CompareImages(const CDibImage& source, const CDibImage& result, int block)
{
    if (!CanCompare(source, result))
        return std::nullopt;
    ImageComparison comparison;
    comparison.source = MeasureImage(source, block);
    comparison.result = MeasureImage(result, block);
    comparison.ambe = std::fabs(comparison.result.mean - comparison.source.mean);
    comparison.psnr = Psnr(source, result);
    comparison.ssim = Ssim(source, result);
    comparison.block = block;
    return comparison;
}

std::string RoundTripText(double value)
{
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value > 0 ? "inf" : "-inf";
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : std::string("nan");
}
