/*
 * Tests the unsharp mask and the lowpass filter, in the selected form and in the form from the
 * plain namespace. Each is checked against worked sums, against the box mean plane both build on,
 * and against the other form. Unsharp results follow mean + gain * (level - mean), rounded and
 * clamped to 0..255, with the mean taken over an n by n box, and lowpass gives the mean plane
 * alone. A refused mask returns 0, posts the one mask message and leaves the pixels as they were,
 * while a target that does not fit returns 0 without a message. The row kernels are also checked
 * on their own over every pair of level and mean.
 */
#include <limits>

#include <gtest/gtest.h>

#include "algorithms/operations.h"
#include "algorithms/unsharp_step.h"
#include "core/cpu_dispatch.h"
#include "core/dib_image.h"
#include "core/message_texts.h"
#include "core/messages.h"
#include "core/neighbourhood.h"
#include "core/parallel.h"
#include "tests/algorithms/filter_schedules.h"
#include "tests/support/test_images.h"

using namespace testing_support;

namespace {

// Copies the n by n box mean plane of the image into bytes, one per pixel, to serve as the
// reference the filters must reproduce.
std::vector<std::uint8_t> Mean(const CDibImage& image, int n)
{
    const auto plane = BoxFilter(image.View(), n);
    return std::vector<std::uint8_t>(plane.get(), plane.get() + image.PixelCount());
}

// Both definitions of one operation, for tests that hold each to the same values.
struct Definition {
    const char* name;
    int (*unsharp)(GrayView, GrayTarget, int, float);
    int (*lowpass)(GrayView, GrayTarget, int);
};
// The selected forms come first and the plain ones second, and every test that loops over this
// list holds both forms to the same expected bytes.
const Definition kDefinitions[] = {{"selected", UnsharpMask, Lowpass}, {"plain", plain::UnsharpMask, plain::Lowpass}};

}  // namespace

TEST(UnsharpMask, ArithmeticOfTheUnsharpStep)
{
    for (const Definition& def : kDefinitions) {
        SCOPED_TRACE(def.name);
        // A 2 x 2 mask on a 2 x 2 image gives every pixel the mean of all four.
        // Mean 80: 100 -> 120, 60 -> 40.
        auto a = MakeImage({{100, 60}, {100, 60}});
        ASSERT_EQ(def.unsharp(a->View(), a->Target(), 2, 2.0f), 1);
        EXPECT_EQ(Rows(*a)[0], (std::vector<int>{120, 40}));
        // Mean 60: 200 -> 340 clamps to 255; 0 -> -60 clamps to 0.
        auto b = MakeImage({{200, 0}, {40, 0}});
        ASSERT_EQ(def.unsharp(b->View(), b->Target(), 2, 2.0f), 1);
        EXPECT_EQ(Rows(*b)[0], (std::vector<int>{255, 0}));
        // Gain 1.5: level 101 with mean 100 gives 101.5, rounded up to 102.
        auto c = MakeImage({{101, 99}, {101, 99}});
        ASSERT_EQ(def.unsharp(c->View(), c->Target(), 2, 1.5f), 1);
        // 99 gives 98.5, which also rounds up.
        EXPECT_EQ(Rows(*c)[0], (std::vector<int>{102, 99}));
    }
}

TEST(UnsharpMask, GainOneAndUniformImagesAreUnchanged)
{
    for (const Definition& def : kDefinitions) {
        SCOPED_TRACE(def.name);
        auto random = MakeRandom(23, 19, 1);
        const auto before = Pixels(*random);
        ASSERT_EQ(def.unsharp(random->View(), random->Target(), 7, 1.0f), 1);
        EXPECT_EQ(Pixels(*random), before);
        auto uniform = MakeUniform(12, 12, 77);
        ASSERT_EQ(def.unsharp(uniform->View(), uniform->Target(), 5, 3.0f), 1);
        EXPECT_EQ(Pixels(*uniform), std::vector<std::uint8_t>(144, 77));
    }
}

TEST(UnsharpMask, GainZeroGivesTheMeanAndMaskZeroScalesByGain)
{
    for (const Definition& def : kDefinitions) {
        SCOPED_TRACE(def.name);
        auto image = MakeRandom(21, 17, 2);
        // The mean is taken before the call because the filter overwrites the image in place.
        const auto mean = Mean(*image, 5);
        ASSERT_EQ(def.unsharp(image->View(), image->Target(), 5, 0.0f), 1);
        EXPECT_EQ(Pixels(*image), mean);

        // With a mask of 0 the mean term is zero, as Lowpass with 0 shows below by giving all
        // black. Each level is then just multiplied by the gain, so 200 * 1.5 = 300 clamps to 255.
        auto scaled = MakeImage({{10, 100, 200}});
        ASSERT_EQ(def.unsharp(scaled->View(), scaled->Target(), 0, 1.5f), 1);
        EXPECT_EQ(Rows(*scaled)[0], (std::vector<int>{15, 150, 255}));
    }
}

TEST(UnsharpMask, RefusesMasksThatDoNotFit)
{
    for (const Definition& def : kDefinitions) {
        SCOPED_TRACE(def.name);
        // Masks wider than the image, taller than it or negative are refused. A mask equal to the
        // image size, 10 on a 10 x 10 image, is accepted below.
        for (auto [w, h, n] :
             {std::tuple{10, 20, 11}, std::tuple{20, 10, 11}, std::tuple{10, 10, -1}, std::tuple{10, 10, -7}}) {
            auto image = MakeRandom(w, h, 3);
            const auto before = Pixels(*image);
            // Each refusal must post exactly the one mask message, checked through the capture
            // made for this case.
            CMessageCapture capture;
            EXPECT_EQ(def.unsharp(image->View(), image->Target(), n, 2.0f), 0);
            EXPECT_EQ(capture.Messages(), std::vector<std::string>{msg::kMaskNotAdequate});
            EXPECT_EQ(Pixels(*image), before);
        }
        auto exact = MakeRandom(10, 10, 4);
        CMessageCapture capture;
        EXPECT_EQ(def.unsharp(exact->View(), exact->Target(), 10, 2.0f), 1);
        EXPECT_TRUE(capture.Messages().empty());
    }
}

TEST(Lowpass, GivesTheBoxPlaneAndRefusesBadMasks)
{
    for (const Definition& def : kDefinitions) {
        SCOPED_TRACE(def.name);
        auto image = MakeRandom(31, 27, 5);
        const auto plane = Mean(*image, 25);
        ASSERT_EQ(def.lowpass(image->View(), image->Target(), 25), 1);
        EXPECT_EQ(Pixels(*image), plane);

        // A mask of 0 gives a zero mean, so every pixel turns to 0.
        auto zero = MakeRandom(8, 8, 6);
        ASSERT_EQ(def.lowpass(zero->View(), zero->Target(), 0), 1);
        EXPECT_EQ(Pixels(*zero), std::vector<std::uint8_t>(64, 0));

        for (int n : {9, -1}) {
            auto small = MakeRandom(8, 8, 7);
            const auto before = Pixels(*small);
            CMessageCapture capture;
            EXPECT_EQ(def.lowpass(small->View(), small->Target(), n), 0);
            EXPECT_EQ(capture.Messages(), std::vector<std::string>{msg::kMaskNotAdequate});
            EXPECT_EQ(Pixels(*small), before);
        }
    }
}

TEST(SpatialFilters, TargetsThatDoNotFitAreRefusedSilently)
{
    auto image = MakeRandom(20, 12, 8);
    CDibImage other;
    // other has the source's dimensions swapped, 12 by 20 against 20 by 12, and shifted points one
    // byte into the source's own pixels, so both targets must be refused.
    ASSERT_TRUE(other.AllocateGray(12, 20));
    const GrayTarget shifted{image->Target().bits + 1, 20, 12};  // overlaps the source
    for (const Definition& def : kDefinitions) {
        CMessageCapture capture;
        EXPECT_EQ(def.unsharp(image->View(), other.Target(), 3, 2.0f), 0);
        EXPECT_EQ(def.unsharp(image->View(), shifted, 3, 2.0f), 0);
        EXPECT_EQ(def.lowpass(image->View(), other.Target(), 3), 0);
        EXPECT_EQ(def.lowpass(image->View(), shifted, 3), 0);
        EXPECT_TRUE(capture.Messages().empty()) << def.name;
    }
}

TEST(UnsharpMask, LargeImagesGiveThePerPixelResult)
{
    // Large images take the pair table; it must agree with the rule pixel for pixel.
    for (float gain : {2.0f, 1.5f, -0.7f, 0.0f, 37.25f}) {
        auto image = MakePhotoLike(640, 420, 11);
        const auto source = Pixels(*image);
        const auto mean = Mean(*image, 9);
        ASSERT_EQ(UnsharpMask(image->View(), image->Target(), 9, gain), 1);
        for (std::size_t i = 0; i < source.size(); ++i) {
            const int d = static_cast<int>(source[i]) - static_cast<int>(mean[i]);
            // The rule computes level minus mean in int, scales it in double and rounds to float
            // before clamping. The table path must match it to the byte, even for the gains 37.25
            // and -0.7.
            ASSERT_EQ(image->m_pBits[i], ClampToByte(static_cast<float>(d * static_cast<double>(gain) + mean[i]))) << i;
        }
    }
}

// The fast schedules against the plain definitions: odd sizes, masks from 0 to
// the whole image, odd and even, gains that sharpen, soften and invert; 1 to 3
// workers, in place and into a target of their own. Tall cases split into
// several row bands, whose edges the in-place streams must bridge.
TEST(SpatialFilters, FastSchedulesEqualThePlainDefinitions)
{
    // Each case gives width, height, mask size and gain, and the photo-like source is seeded from
    // the mask size so each case gets its own content.
    struct Case {
        int w, h, n;
        float gain;
    };
    const Case cases[] = {{37, 411, 35, 2.0f}, {70, 300, 8, -1.25f}, {19, 23, 19, 3.5f}, {50, 260, 1, 2.0f},
                          {17, 9, 0, 1.5f},    {33, 31, 2, 0.0f},    {61, 47, 7, 1.0f},  {45, 29, 29, 37.25f}};
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.w) + "x" + std::to_string(c.h) + " n=" + std::to_string(c.n);
        auto source = MakePhotoLike(c.w, c.h, static_cast<unsigned>(c.n + 1));
        ExpectPlainBytes(
            *source, [&](GrayView s, GrayTarget o) { return UnsharpMask(s, o, c.n, c.gain); },
            [&](GrayView s, GrayTarget o) { return plain::UnsharpMask(s, o, c.n, c.gain); }, "unsharp " + what);
        ExpectPlainBytes(
            *source, [&](GrayView s, GrayTarget o) { return Lowpass(s, o, c.n); },
            [&](GrayView s, GrayTarget o) { return plain::Lowpass(s, o, c.n); }, "lowpass " + what);
    }
}

TEST(UnsharpMask, RowKernelsGiveTheRuleForEveryPairOfLevels)
{
    // Every (level, mean) pair, under gains that sharpen, soften, invert,
    // saturate and make not-a-number.
    std::vector<std::uint8_t> levels, means;
    // Builds all 65536 pairs with level in the outer loop and mean in the inner one, so index v *
    // 256 + m holds level v and mean m.
    for (int v = 0; v < 256; ++v)
        for (int m = 0; m < 256; ++m) {
            levels.push_back(static_cast<std::uint8_t>(v));
            means.push_back(static_cast<std::uint8_t>(m));
        }
    levels.resize(levels.size() + 5, 200);  // a tail shorter than a vector
    means.resize(means.size() + 5, 3);
    const int count = static_cast<int>(levels.size());
    // A gain of 1e30 drives every nonzero difference past either end of the byte range. NaN checks
    // that the kernels treat not-a-number the way the rule's ClampToByte does.
    for (float gain : {2.0f, 1.5f, 1.0f, 0.0f, -0.7f, 37.25f, 0.3333f, 1e30f, std::numeric_limits<float>::quiet_NaN()}) {
        std::vector<std::uint8_t> rule(levels.size());
        for (std::size_t i = 0; i < levels.size(); ++i) {
            const int d = static_cast<int>(levels[i]) - static_cast<int>(means[i]);
            rule[i] = ClampToByte(static_cast<float>(d * static_cast<double>(gain) + means[i]));
        }
        std::vector<std::uint8_t> scalar(levels.size());
        unsharp_detail::UnsharpRow(levels.data(), means.data(), count, gain, scalar.data());
        EXPECT_EQ(scalar, rule) << "scalar kernel, gain " << gain;
        // The in-place call passes one buffer as both levels and output, so the kernel must give
        // the same bytes when its output overwrites its levels.
        auto inPlace = levels;
        unsharp_detail::UnsharpRow(inPlace.data(), means.data(), count, gain, inPlace.data());
        EXPECT_EQ(inPlace, rule) << "scalar kernel in place, gain " << gain;
        // The AVX-512 kernel runs only where the processor has it.
#if defined(__x86_64__)
        if (dispatch::Avx512()) {
            std::vector<std::uint8_t> lanes(levels.size());
            unsharp_detail::UnsharpRowAvx512(levels.data(), means.data(), count, gain, lanes.data());
            EXPECT_EQ(lanes, rule) << "AVX-512 kernel, gain " << gain;
            inPlace = levels;
            unsharp_detail::UnsharpRowAvx512(inPlace.data(), means.data(), count, gain, inPlace.data());
            EXPECT_EQ(inPlace, rule) << "AVX-512 kernel in place, gain " << gain;
        }
#endif
    }
}
