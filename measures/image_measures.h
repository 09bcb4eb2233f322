// Image statistics and quality measures: the numbers methods are compared by.
//
// Every number is computed in double precision from the 8-bit gray levels of a
// CDibImage, exactly as defined below, so that a table made with Lumivex agrees
// with one made by anybody who follows the same definitions. N is the number of
// pixels, v a gray level 0..255, h(v) how many pixels have level v.
//
// Statistics of one image:
//   mean     sum(v) / N                                           (gray levels)
//   std      sqrt(sum((v - mean)^2) / N): population, divided by N (gray levels)
//   median   the middle level of the N sorted levels; when N is even, the mean of
//            the two middle levels (so it may end in .5)             (gray levels)
//   min, max the lowest and highest level present                   (gray levels)
//   entropy  -sum over v with p(v) > 0 of p(v) log2 p(v), p(v) = h(v) / N  (bits)
//   eme      the picture cut into b x b blocks from its TOP-LEFT corner as the
//            user sees it (b = 8 unless given); the partial blocks at the right
//            and bottom edges are left out. Each block gives
//            20 log10((max + 1) / (min + 1)), and EME is the mean over the
//            blocks; a picture with no whole block (narrower or lower than b)
//            has EME 0.                                            (decibels)
//
// A result against its source (images of the same size):
//   ambe     |mean(result) - mean(source)|                         (gray levels)
//   psnr     10 log10(255^2 / MSE), MSE = sum((r - s)^2) / N; identical images
//            have no finite PSNR (none)                            (decibels)
//   ssim     the mean SSIM of Wang, Bovik, Sheikh and Simoncelli (2004): local
//            means, variances and covariance weighted by a normalised Gaussian
//            of sigma 1.5 over an 11 x 11 window (radius int(3.5 * 1.5 + 0.5) =
//            5), population moments (var = E[x^2] - E[x]^2), K1 = 0.01, K2 =
//            0.03, L = 255, C1 = (K1 L)^2, C2 = (K2 L)^2, per pixel
//              ((2 ux uy + C1)(2 vxy + C2)) / ((ux^2 + uy^2 + C1)(vx + vy + C2)),
//            averaged over the picture without the 5-pixel band at every edge.
//            The filtering is separable (down the columns, then along the rows,
//            the taps added as the centre and then the symmetric pairs from the
//            outside in); with the band left out, no window ever reaches past
//            the edge, so the mirrored border (d c b a | a b c d) of the
//            published definition never enters the mean. A picture narrower or
//            lower than 11 pixels has no SSIM (none). This is scikit-image's
//            structural_similarity(gaussian_weights=True, sigma=1.5,
//            use_sample_covariance=False, data_range=255), to rounding.
//                                                                  (no unit, <= 1)
//
// Worked example (repeated by tests/measures/image_measures_test.cpp). The
// source is the 4 x 4 ramp, top row first as the user sees it, and the result
// doubles every level:
//
//   source   0  1  2  3        result   0  2  4  6
//            4  5  6  7                 8 10 12 14
//            8  9 10 11                16 18 20 22
//           12 13 14 15                24 26 28 30
//
//   source: mean 7.5, std sqrt(255 / 12) = 4.6097722286464435, median
//   (7 + 8) / 2 = 7.5, min 0, max 15, entropy log2 16 = 4 bits (16 levels,
//   one pixel each). EME: b = 8 gives 0 (no whole block); b = 2 gives four
//   blocks, 20 log10(6 / 1), 20 log10(8 / 3), 20 log10(14 / 9), 20 log10(16 /
//   11), mean 7.793664031962688; b = 3 gives one block, the top-left 3 x 3
//   (levels 0..10; the bottom row and right column are left out), 20 log10(11)
//   = 20.827853703164504.
//   result: mean 15, std 9.219544457292887, median 15, min 0, max 30,
//   entropy 4, EME (b = 2) 9.442855908794773.
//   ambe |15 - 7.5| = 7.5; MSE = (0^2 + 1^2 + ... + 15^2) / 16 = 77.5, psnr
//   10 log10(65025 / 77.5) = 29.237786583616 dB; ssim none (smaller than 11 x 11).
//
// Cost: the statistics come from one histogram count (a byte read per pixel)
// and EME from one pass of column minima and maxima; PSNR is one pass of
// squared differences in integers; SSIM filters four moments (x, y, x^2 + y^2
// and x y: only the sum of the two variances enters the formula) row by row
// with row buffers of the picture's width, in row bands on several cores, and
// the mean is added per row and then over rows in order, so every number is
// the same for any thread count.
#pragma once

#include <optional>
#include <string>

class CDibImage;

inline constexpr int kDefaultEmeBlock = 8;
// The SSIM window is 2 * kSsimRadius + 1 pixels wide and high.
inline constexpr int kSsimRadius = 5;

// The statistics of one gray image.
struct ImageStatistics {
    int width = 0;
    int height = 0;
    double mean = 0;
    double std = 0;
    double median = 0;
    int min = 0;
    int max = 0;
    double entropy = 0;
    double eme = 0;
};

// Every measure of a result against its source.
struct ImageComparison {
    ImageStatistics source;
    ImageStatistics result;
    double ambe = 0;
    std::optional<double> psnr;  // none for identical images
    std::optional<double> ssim;  // none below 11 x 11 pixels
    int block = kDefaultEmeBlock;
};

// The statistics of image's gray levels, EME with b x b blocks. The image has
// gray pixels (HasPixels); block is at least 1.
ImageStatistics MeasureImage(const CDibImage& image, int block = kDefaultEmeBlock);

// EME alone, as above (0 without gray pixels or for block < 1).
double Eme(const CDibImage& image, int block = kDefaultEmeBlock);

// True when both images have gray pixels and the same width and height.
bool CanCompare(const CDibImage& source, const CDibImage& result);
// Why two images cannot be compared: the sizes they have.
std::string CannotCompareMessage(const CDibImage& source, const CDibImage& result);

// PSNR of result against source; none for identical images or when they cannot be compared.
std::optional<double> Psnr(const CDibImage& source, const CDibImage& result);
// Mean SSIM; none below 11 x 11 pixels or when the images cannot be compared.
std::optional<double> Ssim(const CDibImage& source, const CDibImage& result);

// Both images' statistics and every measure of result against source; none
// when they cannot be compared (CanCompare).
std::optional<ImageComparison> CompareImages(const CDibImage& source, const CDibImage& result, int block = kDefaultEmeBlock);

// The shortest decimal text that reads back as exactly value ("7.5",
// "29.237786583616", "1e-05"); "inf", "-inf" or "nan" for those.
std::string RoundTripText(double value);
