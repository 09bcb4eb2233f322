// Statistics and quality measures: the worked example of the header, small
// images worked out by hand, plain versions written from the definitions, and
// scikit-image's values on real photos.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <utility>

#include <gtest/gtest.h>

#include "core/parallel.h"
#include "document/commands/command_table.h"
#include "document/commands/pipeline.h"
#include "measures/image_measures.h"
#include "tests/support/test_images.h"

using namespace testing_support;

namespace {

// |actual - expected| within 1e-9 of expected (or 1e-9 absolute near zero).
void ExpectClose(double actual, double expected, const std::string& what)
{
    // The tolerance is 1e-9 times |expected| but never below 1e-9: for 7.5 it is 7.5e-9, and for
    // 0.2 it is 1e-9.
    EXPECT_NEAR(actual, expected, 1e-9 * std::max(1.0, std::fabs(expected))) << what;
}

// The 4 x 4 ramp of the header, top row 0 1 2 3 as the user sees it: buffer
// rows are bottom-up, so the last literal row is the picture's top.
std::unique_ptr<CDibImage> Ramp(int factor)
{
    // factor 2 gives the header's result image, with levels 0..15 becoming 0..30.
    std::vector<std::vector<int>> rows = {{12, 13, 14, 15}, {8, 9, 10, 11}, {4, 5, 6, 7}, {0, 1, 2, 3}};
    for (auto& row : rows)
        for (int& level : row)
            level *= factor;
    return MakeImage(rows);
}

TEST(ImageMeasures, WorkedExampleOfTheHeader)
{
    const auto source = Ramp(1);
    const auto result = Ramp(2);

    const ImageStatistics s = MeasureImage(*source);
    EXPECT_EQ(s.width, 4);
    EXPECT_EQ(s.height, 4);
    EXPECT_EQ(s.mean, 7.5);
    // The std is the population one: 16 evenly spaced levels have variance (16^2 - 1) / 12 = 255 /
    // 12.
    ExpectClose(s.std, std::sqrt(255.0 / 12), "std");
    // With 16 levels the median is the mean of the two middle ones, 7 and 8.
    EXPECT_EQ(s.median, 7.5);
    EXPECT_EQ(s.min, 0);
    EXPECT_EQ(s.max, 15);
    // There are 16 distinct levels, each used once, so the entropy is log2 16 = 4 bits.
    ExpectClose(s.entropy, 4, "entropy");
    EXPECT_EQ(s.eme, 0);  // no whole 8 x 8 block
    // Each 2 x 2 block scores 20 log10((max+1)/(min+1)) and the four scores are averaged. The
    // picture's top-left block holds 0, 1, 4, 5, giving 6/1, then 8/3, 14/9 and 16/11.
    const double blocks2 = (20 * std::log10(6.0) + 20 * std::log10(8.0 / 3) + 20 * std::log10(14.0 / 9) +
                            20 * std::log10(16.0 / 11)) /
                           4;
    ExpectClose(Eme(*source, 2), blocks2, "eme 2");
    ExpectClose(Eme(*source, 2), 7.793664031962688, "eme 2 as written");
    // Only one 3 x 3 block fits, and its levels 0..10 give 11/1. That block is the picture's
    // top-left, so blocks are laid from the top of the picture, not from the buffer's first row.
    ExpectClose(Eme(*source, 3), 20 * std::log10(11.0), "eme 3: the top-left block only");

    const ImageStatistics r = MeasureImage(*result, 2);
    EXPECT_EQ(r.mean, 15);
    // Doubling every level doubles the std: 2 * sqrt(21.25) = 9.2195...
    ExpectClose(r.std, 9.219544457292887, "result std");
    EXPECT_EQ(r.median, 15);
    EXPECT_EQ(r.min, 0);
    EXPECT_EQ(r.max, 30);
    ExpectClose(r.entropy, 4, "result entropy");
    // The doubled blocks give 11/1, 15/5, 27/17 and 31/21; the mean of their 20 log10 values is
    // 9.4428...
    ExpectClose(r.eme, 9.442855908794773, "result eme 2");

    const auto c = CompareImages(*source, *result, 2);
    ASSERT_TRUE(c);
    // AMBE is the absolute difference of the means: |15 - 7.5| = 7.5.
    EXPECT_EQ(c->ambe, 7.5);
    ASSERT_TRUE(c->psnr);
    // Each difference equals the source level (2v - v), so MSE = (0^2 + ... + 15^2) / 16 = 1240 /
    // 16 = 77.5.
    ExpectClose(*c->psnr, 10 * std::log10(65025 / 77.5), "psnr");
    ExpectClose(*c->psnr, 29.237786583616, "psnr as written");
    // 4 x 4 is below the 11 pixels each way that SSIM needs, so no SSIM comes back.
    EXPECT_FALSE(c->ssim);
    EXPECT_EQ(c->block, 2);
}

// One hand-worked case: rows go to MakeImage as they stand, block is the EME block size, and the
// rest are the expected statistics.
struct StatisticsCase {
    const char* name;
    std::vector<std::vector<int>> rows;  // buffer order: rows[0] is the picture's bottom row
    int block;
    double mean, std, median;
    int min, max;
    double entropy, eme;
};

std::vector<std::vector<int>> Filled(int width, int height, int level)
{
    return std::vector<std::vector<int>>(static_cast<std::size_t>(height),
                                         std::vector<int>(static_cast<std::size_t>(width), level));
}

std::vector<std::vector<int>> Checkerboard(int width, int height)
{
    auto rows = Filled(width, height, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            rows[y][x] = (x + y) % 2 ? 255 : 0;
    return rows;
}

// The rows are taken by value and the changed copy is returned, so a single pixel can be set
// inside an initializer.
std::vector<std::vector<int>> With(std::vector<std::vector<int>> rows, int x, int y, int level)
{
    rows[y][x] = level;
    return rows;
}

// 63 pixels of level 3 and one of 63 in an 8 x 8 picture.
const double kOneIn64Entropy = -(63.0 / 64 * std::log2(63.0 / 64) + 1.0 / 64 * std::log2(1.0 / 64));
// A block holding 0 and 255.
const double kFullBlock = 20 * std::log10(256.0);

// In "one block, one bright pixel" the mean is (63 * 3 + 63) / 64 = 3.9375, the deviations are
// 0.9375 and 59.0625, and EME is 20 log10(64/4). In "narrower than a block" the 7 x 9 checkerboard
// has 32 zeros and 31 pixels at 255, so the median is 0, but no whole block fits and EME is 0.
const StatisticsCase kStatisticsCases[] = {
    {"constant", Filled(9, 9, 100), 8, 100, 0, 100, 100, 100, 0, 0},
    {"single pixel", Filled(1, 1, 42), 8, 42, 0, 42, 42, 42, 0, 0},
    {"two levels, checkerboard, 2 x 2 blocks", Checkerboard(4, 4), 2, 127.5, 127.5, 127.5, 0, 255, 1, kFullBlock},
    {"two levels, one 8 x 8 block", Checkerboard(8, 8), 8, 127.5, 127.5, 127.5, 0, 255, 1, kFullBlock},
    {"one block, one bright pixel", With(Filled(8, 8, 3), 5, 2, 63), 8, 252.0 / 64,
     std::sqrt((63 * 0.9375 * 0.9375 + 59.0625 * 59.0625) / 64), 3, 3, 63, kOneIn64Entropy, 20 * std::log10(16.0)},
    {"narrower than a block", Checkerboard(7, 9), 8, 255.0 * 31 / 63, std::sqrt(32.0 * 31) / 63 * 255, 0, 0, 255,
     -(32.0 / 63 * std::log2(32.0 / 63) + 31.0 / 63 * std::log2(31.0 / 63)), 0},
    {"lower than a block", Filled(9, 7, 9), 8, 9, 0, 9, 9, 9, 0, 0},
    // The partial bottom row holds the only bright pixel: it is left out, so
    // the one whole block (the top-left 8 x 8) is flat.
    {"partial blocks left out (bottom row)", With(Filled(9, 9, 0), 0, 0, 255), 8, 255.0 / 81,
     std::sqrt((80 * (255.0 / 81) * (255.0 / 81) + (255 - 255.0 / 81) * (255 - 255.0 / 81)) / 81), 0, 0, 255,
     -(80.0 / 81 * std::log2(80.0 / 81) + 1.0 / 81 * std::log2(1.0 / 81)), 0},
    // The same pixel in the picture's top row is inside the block.
    {"top-left block includes the top row", With(Filled(9, 9, 0), 0, 8, 255), 8, 255.0 / 81,
     std::sqrt((80 * (255.0 / 81) * (255.0 / 81) + (255 - 255.0 / 81) * (255 - 255.0 / 81)) / 81), 0, 0, 255,
     -(80.0 / 81 * std::log2(80.0 / 81) + 1.0 / 81 * std::log2(1.0 / 81)), kFullBlock},
    {"even count: mean of the two middle levels", {{10, 21}}, 8, 15.5, 5.5, 15.5, 10, 21, 1, 0},
    {"odd count: the middle level",
     {{200, 1, 5}},
     1,
     206.0 / 3,
     std::sqrt(
         ((200 - 206.0 / 3) * (200 - 206.0 / 3) + (1 - 206.0 / 3) * (1 - 206.0 / 3) + (5 - 206.0 / 3) * (5 - 206.0 / 3)) / 3),
     5,
     1,
     200,
     std::log2(3.0),
     0},
};

TEST(ImageMeasures, StatisticsOfSmallImages)
{
    // Width comes from the first row and height from the number of rows, so each case's rows must
    // be non-empty and equal in length.
    for (const StatisticsCase& c : kStatisticsCases) {
        SCOPED_TRACE(c.name);
        const auto image = MakeImage(c.rows);
        const ImageStatistics s = MeasureImage(*image, c.block);
        EXPECT_EQ(s.width, static_cast<int>(c.rows[0].size()));
        EXPECT_EQ(s.height, static_cast<int>(c.rows.size()));
        ExpectClose(s.mean, c.mean, "mean");
        ExpectClose(s.std, c.std, "std");
        // The median is compared exactly, since half the sum of two integers is exact in double.
        EXPECT_EQ(s.median, c.median);
        EXPECT_EQ(s.min, c.min);
        EXPECT_EQ(s.max, c.max);
        ExpectClose(s.entropy, c.entropy, "entropy");
        ExpectClose(s.eme, c.eme, "eme");
    }
}

TEST(ImageMeasures, IdenticalImagesHaveNoPsnrAndSsimOne)
{
    const auto a = MakePhotoLike(37, 23, 5);
    const auto b = MakePhotoLike(37, 23, 5);
    const auto c = CompareImages(*a, *b);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->ambe, 0);
    // Identical images have zero MSE, and PSNR is then absent rather than infinite.
    EXPECT_FALSE(c->psnr);
    ASSERT_TRUE(c->ssim);
    EXPECT_EQ(*c->ssim, 1.0);  // every term of the quotient is the same product
}

TEST(ImageMeasures, HandComputedPsnrAndSsim)
{
    // One pixel of two differs by 255: MSE 65025 / 2, PSNR 10 log10(2).
    const auto a = MakeImage({{0, 0}});
    const auto b = MakeImage({{0, 255}});
    // 10 log10(65025 / 32512.5) = 10 log10 2, about 3.01 dB; a 2 x 1 image is too small for SSIM.
    ASSERT_TRUE(Psnr(*a, *b));
    ExpectClose(*Psnr(*a, *b), 10 * std::log10(2.0), "psnr");
    EXPECT_FALSE(Ssim(*a, *b));

    // Flat pictures: no variance, so SSIM is the luminance term alone.
    const auto dark = MakeUniform(16, 12, 100);
    const auto light = MakeUniform(16, 12, 110);
    // c1 = (0.01 * 255)^2 is the luminance constant. With zero variance and covariance the
    // structure factor is c2 / c2 = 1.
    const double c1 = (0.01 * 255) * (0.01 * 255);
    ASSERT_TRUE(Ssim(*dark, *light));
    ExpectClose(*Ssim(*dark, *light), (2 * 100 * 110 + c1) / (100 * 100 + 110 * 110 + c1), "flat ssim");
    // Every pixel differs by 10, so MSE = 100.
    ExpectClose(*Psnr(*dark, *light), 10 * std::log10(65025 / 100.0), "flat psnr");
}

TEST(ImageMeasures, SsimNeedsElevenPixelsEachWay)
{
    // Each side must be at least 11, the Gaussian window's width; 10 on either side gives no SSIM.
    const std::tuple<int, int, bool> sizes[] = {{10, 20, false}, {20, 10, false}, {11, 11, true}, {11, 40, true}};
    for (const auto& [width, height, has] : sizes) {
        const auto a = MakeRandom(width, height, 1);
        const auto b = MakeRandom(width, height, 2);
        EXPECT_EQ(Ssim(*a, *b).has_value(), has) << width << " x " << height;
    }
}

TEST(ImageMeasures, DifferentSizesCannotBeCompared)
{
    const auto a = MakeUniform(4, 3, 1);
    const auto b = MakeUniform(3, 4, 1);
    EXPECT_FALSE(CanCompare(*a, *b));
    EXPECT_FALSE(CompareImages(*a, *b));
    EXPECT_FALSE(Psnr(*a, *b));
    EXPECT_FALSE(Ssim(*a, *b));
    // The message gives both sizes as width x height, in the order the images were passed.
    EXPECT_EQ(CannotCompareMessage(*a, *b),
              "The images differ in size (4 x 3 and 3 x 4); only images of the same size can be compared.");
}

// ---- plain versions written from the definitions -------------------------

// Level of column x, row y counted from the TOP of the picture.
int Top(const CDibImage& image, int x, int y)
{
    // GetPixel takes buffer rows, which run bottom-up, so row y from the top is buffer row height
    // - 1 - y.
    return image.GetPixel(x, image.m_nHeight - 1 - y);
}

// PlainEme tiles whole b x b blocks from the picture's top-left, drops partial blocks at the right
// and bottom, and averages their scores. It returns 0 when no whole block fits.
double PlainEme(const CDibImage& image, int b)
{
    const int across = image.m_nWidth / b;
    const int down = image.m_nHeight / b;
    if (across == 0 || down == 0)
        return 0;
    double sum = 0;
    for (int by = 0; by < down; ++by)
        for (int bx = 0; bx < across; ++bx) {
            int least = 255, most = 0;
            for (int y = by * b; y < (by + 1) * b; ++y)
                for (int x = bx * b; x < (bx + 1) * b; ++x) {
                    least = std::min(least, Top(image, x, y));
                    most = std::max(most, Top(image, x, y));
                }
            // Adding 1 to both keeps a block whose minimum is 0 finite: 0 and 255 give 20 log10
            // 256.
            sum += 20 * std::log10((most + 1.0) / (least + 1.0));
        }
    return sum / (across * down);
}

// Mirrored index: d c b a | a b c d.
int Mirror(int i, int n)
{
    // Reflection repeats the edge pixel: for n = 4, -1 maps to 0, -2 to 1, 4 to 3 and 5 to 2. The
    // loop keeps reflecting until the index lands inside.
    while (i < 0 || i >= n)
        i = i < 0 ? -i - 1 : 2 * n - i - 1;
    return i;
}

// SSIM from the published definition: full 11 x 11 Gaussian windows with
// mirrored borders at every pixel, then the mean without the 5-pixel band.
double PlainSsim(const CDibImage& a, const CDibImage& b)
{
    const int W = a.m_nWidth, H = a.m_nHeight, r = 5;
    double g[11], total = 0;
    for (int i = -r; i <= r; ++i)
        total += g[i + r] = std::exp(-0.5 * i * i / 2.25);
    for (double& v : g)
        v /= total;
    // c1 and c2 use the constants 0.01 and 0.03 with the 255 range.
    const double c1 = std::pow(0.01 * 255, 2), c2 = std::pow(0.03 * 255, 2);
    double sum = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            double ux = 0, uy = 0, uxx = 0, uyy = 0, uxy = 0;
            for (int i = -r; i <= r; ++i)
                for (int j = -r; j <= r; ++j) {
                    const double w = g[i + r] * g[j + r];
                    // Rows are indexed in buffer order. Both the window and the kept band are
                    // symmetric, so the mean over the band matches the top-down count.
                    const double p = a.GetPixel(Mirror(x + j, W), Mirror(y + i, H));
                    const double q = b.GetPixel(Mirror(x + j, W), Mirror(y + i, H));
                    ux += w * p, uy += w * q, uxx += w * p * p, uyy += w * q * q, uxy += w * p * q;
                }
            // Variance and covariance come as weighted E[p^2] - E[p]^2, the population forms.
            const double s = ((2 * ux * uy + c1) * (2 * (uxy - ux * uy) + c2)) /
                             ((ux * ux + uy * uy + c1) * ((uxx - ux * ux) + (uyy - uy * uy) + c2));
            // Only pixels at least r from every edge count: a (W - 10) x (H - 10) region, 31 x 23
            // for the 41 x 33 images below.
            if (x >= r && x < W - r && y >= r && y < H - r)
                sum += s;
        }
    return sum / ((W - 2 * r) * (H - 2 * r));
}

TEST(ImageMeasures, EmeAgreesWithThePlainDefinition)
{
    // These sizes leave partial blocks for most block sizes. In 64 x 16 with block 64 no whole
    // block fits, so both versions must give 0.
    const std::pair<int, int> sizes[] = {{37, 29}, {64, 16}, {5, 40}, {100, 3}};
    for (const auto& [width, height] : sizes) {
        const auto image = MakePhotoLike(width, height, static_cast<unsigned>(width * height));
        for (int block : {1, 2, 3, 5, 8, 13, 64}) {
            ExpectClose(Eme(*image, block), PlainEme(*image, block),
                        std::to_string(width) + " x " + std::to_string(height) + " block " + std::to_string(block));
        }
    }
}

TEST(ImageMeasures, SsimAgreesWithThePlainDefinitionOnAnyThreadCount)
{
    const auto a = MakePhotoLike(41, 33, 3);
    const auto b = MakeRandom(41, 33, 4);
    const auto c = MakePhotoLike(41, 33, 9);
    const double plainAb = PlainSsim(*a, *b);
    const double plainAc = PlainSsim(*a, *c);
    // first holds the one-thread value, and the later thread counts must match it bit for bit.
    std::optional<double> first;
    for (int threads : {1, 2, 7}) {
        SetWorkerThreadCount(threads);
        ASSERT_TRUE(Ssim(*a, *b));
        ExpectClose(*Ssim(*a, *b), plainAb, "random");
        ExpectClose(*Ssim(*a, *c), plainAc, "photo-like");
        if (!first)
            first = Ssim(*a, *c);
        EXPECT_EQ(*Ssim(*a, *c), *first) << threads << " threads";  // the same bits
    }
    // Puts the worker count back to 0, so later tests don't run with the seven threads set last
    // here.
    SetWorkerThreadCount(0);
}

// ---- scikit-image on real photos ------------------------------------------

struct PhotoReference {
    const char* photo;
    const char* command;  // run with its defaults; the result is compared with the photo's gray image
    ImageStatistics source;
    ImageStatistics result;
    double ambe, psnr, ssim;
};

// Made once by scripts/measures_reference.py (NumPy 1.24.2, scikit-image 0.19.3,
// SciPy 1.10.1 of Debian 12): the gray image and the command's result written
// by lumivex-cli, read back with Pillow, measured with
// skimage.metrics.structural_similarity(gaussian_weights=True, sigma=1.5,
// use_sample_covariance=False, data_range=255), peak_signal_noise_ratio,
// skimage.measure.shannon_entropy(base=2), NumPy's mean, std and median, and
// EME written there with NumPy on the top-down array.
const PhotoReference kPhotoReferences[] = {
    {"camera_512x512.bmp",
     "ghe",
     {512, 512, 129.06072616577148, 73.64484655630548, 152.0, 0, 255, 7.231695011055706, 4.739821546990154},
     {512, 512, 128.5954132080078, 73.66883753609687, 129.0, 0, 255, 6.944719847352997, 5.866166468311128},
     0.4653129577636719,
     22.02821642162936,
     0.8614781521054231},
    {"chelsea_451x300.bmp",
     "clhe",
     {451, 300, 119.50749445676274, 32.11844940712373, 122.0, 4, 194, 7.000608901251475, 4.047104857260795},
     {451, 300, 129.39740576496675, 64.73431064584287, 132.0, 0, 255, 7.934093059197408, 13.170553347633154},
     9.889911308204006,
     15.780463369252768,
     0.5778844389870178},
};

// The median and the extremes are compared exactly: they are integers or halves of integers.
void ExpectStatistics(const ImageStatistics& actual, const ImageStatistics& expected)
{
    EXPECT_EQ(actual.width, expected.width);
    EXPECT_EQ(actual.height, expected.height);
    ExpectClose(actual.mean, expected.mean, "mean");
    ExpectClose(actual.std, expected.std, "std");
    EXPECT_EQ(actual.median, expected.median);
    EXPECT_EQ(actual.min, expected.min);
    EXPECT_EQ(actual.max, expected.max);
    ExpectClose(actual.entropy, expected.entropy, "entropy");
    ExpectClose(actual.eme, expected.eme, "eme");
}

TEST(ImageMeasures, AgreeWithScikitImageOnRealPhotos)
{
    for (const PhotoReference& reference : kPhotoReferences) {
        SCOPED_TRACE(std::string(reference.photo) + " " + reference.command);
        CDibImage source;
        // The photo is made gray before the run, so the measured source is the gray image the
        // references were taken from.
        ASSERT_TRUE(source.LoadFromFile(DataPath(std::string("photos/") + reference.photo)));
        ASSERT_TRUE(source.ConvertToGray());
        const CommandSpec* command = FindCommandByCliName(reference.command);
        ASSERT_NE(command, nullptr);
        // Each command runs with its defaults, as the references' comment states.
        auto result = RunCommand(*command, source, "photo", command->Defaults());
        ASSERT_TRUE(result);

        const auto c = CompareImages(source, *result->image);
        ASSERT_TRUE(c);
        ExpectStatistics(c->source, reference.source);
        ExpectStatistics(c->result, reference.result);
        ExpectClose(c->ambe, reference.ambe, "ambe");
        // Both must be present: the photo and its result are the same size, above 11 pixels each
        // way, and they differ.
        ASSERT_TRUE(c->psnr && c->ssim);
        ExpectClose(*c->psnr, reference.psnr, "psnr");
        ExpectClose(*c->ssim, reference.ssim, "ssim");
    }
}

TEST(ImageMeasures, RoundTripText)
{
    // RoundTripText writes short forms: 7.5 as 7.5, 1e-5 with a two-digit exponent, and inf and
    // nan in lower case.
    EXPECT_EQ(RoundTripText(7.5), "7.5");
    EXPECT_EQ(RoundTripText(0), "0");
    EXPECT_EQ(RoundTripText(0.1), "0.1");
    EXPECT_EQ(RoundTripText(29.237786583616), "29.237786583616");
    EXPECT_EQ(RoundTripText(1e-5), "1e-05");
    EXPECT_EQ(RoundTripText(HUGE_VAL), "inf");
    EXPECT_EQ(RoundTripText(std::nan("")), "nan");
    // A fixed seed gives 1000 values. Dividing by 7 gives them long expansions, and each must read
    // back with strtod as the identical double.
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> any(0, 300);
    for (int i = 0; i < 1000; ++i) {
        const double value = any(random) / 7;
        EXPECT_EQ(std::strtod(RoundTripText(value).c_str(), nullptr), value);
    }
}

}  // namespace
