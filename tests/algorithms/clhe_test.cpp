// Exact values of CLHE through its entry point. The fast schedules are held
// to the plain definition in local_equalization_test.cpp.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "algorithms/operations.h"
#include "core/dib_image.h"
#include "core/message_texts.h"
#include "core/messages.h"
#include "tests/support/test_images.h"

using testing_support::MakeImage;
using testing_support::MakeRandom;
using testing_support::MakeUniform;
using testing_support::Pixels;
using testing_support::Rows;

namespace {

using Rows2D = std::vector<std::vector<int>>;

const Rows2D kRamp5 = {{10, 20, 30, 40, 50},
                       {60, 70, 80, 90, 100},
                       {110, 120, 130, 140, 150},
                       {160, 170, 180, 190, 200},
                       {210, 220, 230, 240, 250}};

// CLHE of source in a fresh target.
std::unique_ptr<CDibImage> ClheOf(const CDibImage& source, int window, float alpha)
{
    auto out = std::make_unique<CDibImage>();
    EXPECT_TRUE(out->AllocateGray(source.m_nWidth, source.m_nHeight));
    EXPECT_EQ(Clhe(source.View(), out->Target(), window, alpha), 1);
    return out;
}

TEST(ClheTest, WorkedExamples5x5)
{
    struct Case {
        float alpha;
        Rows2D expected;
    };
    const Case cases[] = {
        {0.0f,
         {{12, 27, 40, 54, 61},
          {81, 48, 64, 80, 134},
          {148, 128, 143, 159, 201},
          {215, 207, 223, 239, 255},
          {255, 255, 255, 255, 255}}},
        {1.0f,
         {{64, 85, 85, 85, 128},
          {128, 142, 142, 142, 170},
          {128, 142, 142, 142, 170},
          {128, 142, 142, 142, 170},
          {191, 213, 213, 213, 255}}},
        {0.7f,
         {{48, 68, 72, 76, 107},
          {113, 114, 118, 123, 159},
          {134, 137, 142, 147, 179},
          {154, 161, 166, 171, 200},
          {210, 237, 241, 245, 255}}},
    };
    for (const Case& c : cases) {
        const auto image = MakeImage(kRamp5);
        CMessageCapture messages;
        EXPECT_EQ(Rows(*ClheOf(*image, 3, c.alpha)), c.expected) << "alpha " << c.alpha;
        EXPECT_EQ(Rows(*image), kRamp5);  // the source stays as it was
        auto inPlace = MakeImage(kRamp5);
        ASSERT_EQ(Clhe(inPlace->View(), inPlace->Target(), 3, c.alpha), 1);
        EXPECT_EQ(Rows(*inPlace), c.expected) << "alpha " << c.alpha << " in place";
        EXPECT_TRUE(messages.Messages().empty());
    }
}

TEST(ClheTest, AlphaOneEqualsAhe)
{
    const auto image = testing_support::MakePhotoLike(23, 19, 4);
    CDibImage ahe;
    ASSERT_TRUE(ahe.AllocateGray(23, 19));
    ASSERT_EQ(Ahe(image->View(), ahe.Target(), 7), 1);
    EXPECT_EQ(Pixels(*ClheOf(*image, 7, 1.0f)), Pixels(ahe));
}

TEST(ClheTest, UniformImage)
{
    // Every window holds only v; outside the window nothing lies below v, so S
    // is the window count at v (interior) or the cut window's area (border):
    // T1 = 9 (1 - alpha) / 39 inside, A (1 - alpha) / (48 - A) at the border
    // (A = 4 at a corner, 6 along an edge), and T2 = alpha.
    struct Case {
        float alpha;
        int corner, edge, interior;
    };
    for (const Case c : {Case{0.0f, 23, 36, 59}, Case{0.7f, 185, 189, 196}, Case{1.0f, 255, 255, 255}}) {
        const auto out = ClheOf(*MakeUniform(8, 6, 90), 3, c.alpha);
        for (int y = 0; y < 6; ++y) {
            for (int x = 0; x < 8; ++x) {
                const int cut = (x == 0 || x == 7) + (y == 0 || y == 5);
                EXPECT_EQ(out->GetPixel(x, y), cut == 2   ? c.corner
                                               : cut == 1 ? c.edge
                                                          : c.interior)
                    << "alpha " << c.alpha << " at " << x << "," << y;
            }
        }
    }
    EXPECT_EQ(Pixels(*ClheOf(*MakeUniform(8, 6, 90), 5, 1.0f)), std::vector<std::uint8_t>(48, 255));
}

TEST(ClheTest, WindowCoveringTheWholeImage)
{
    // The centre has nothing outside its window (N - A = 0): it takes T1 = 0,
    // its value coming from the local term alone.
    const auto image = MakeImage(kRamp5);
    EXPECT_EQ(ClheOf(*image, 5, 0.0f)->GetPixel(2, 2), 0);
    // L = 13 of A = 25: 13 * 0.5 / 25 * 255 = 66.3.
    EXPECT_EQ(ClheOf(*image, 5, 0.5f)->GetPixel(2, 2), 66);
    const auto random = MakeRandom(7, 7, 8);
    CDibImage ahe;
    ASSERT_TRUE(ahe.AllocateGray(7, 7));
    ASSERT_EQ(Ahe(random->View(), ahe.Target(), 7), 1);
    EXPECT_EQ(Pixels(*ClheOf(*random, 7, 1.0f)), Pixels(ahe));
}

TEST(ClheTest, RejectsParameters)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::string window = msg::kWindowNotAdequate;
    struct Case {
        int window;
        float alpha;
        std::string message;
    };
    const Case cases[] = {
        {3, 1.5f, msg::kAlphaOutOfRange},
        {3, -0.1f, msg::kAlphaOutOfRange},
        {3, nan, msg::kAlphaOutOfRange},
        {3, std::numeric_limits<float>::infinity(), msg::kAlphaOutOfRange},
        {3, 1.0000001f, msg::kAlphaOutOfRange},
        {1, 0.5f, window},
        {2, 0.5f, window},
        {4, 0.5f, window},
        {-3, 0.5f, window},
        {11, 0.5f, window},
        {9, 0.5f, window},  // wider than the 7-row height
        {4, 1.5f, window},
        {2, nan, window},
        {11, -0.1f, window},  // the window is checked first
    };
    for (const Case& c : cases) {
        auto image = MakeRandom(9, 7, 5);
        const auto before = Pixels(*image);
        CMessageCapture messages;
        EXPECT_EQ(Clhe(image->View(), image->Target(), c.window, c.alpha), 0) << "window " << c.window << " alpha " << c.alpha;
        EXPECT_EQ(messages.Messages(), std::vector<std::string>{c.message}) << "window " << c.window << " alpha " << c.alpha;
        EXPECT_EQ(Pixels(*image), before);
    }
    for (float alpha : {0.0f, 1.0f, -0.0f}) {
        auto image = MakeRandom(9, 7, 5);
        CMessageCapture messages;
        EXPECT_EQ(Clhe(image->View(), image->Target(), 3, alpha), 1) << "alpha " << alpha;
        EXPECT_TRUE(messages.Messages().empty());
    }
}

TEST(ClheTest, ImageWithoutPixels)
{
    CDibImage empty;
    {
        CMessageCapture messages;
        EXPECT_EQ(Clhe(empty.View(), empty.Target(), 3, 0.5f), 0);  // a 0 x 0 image has no room for any window
        EXPECT_EQ(messages.Messages(), std::vector<std::string>{msg::kWindowNotAdequate});
    }
    // Sizes without a buffer pass the parameters and are refused as a target
    // that does not fit: silently.
    const GrayView sized{nullptr, 5, 5};
    CMessageCapture messages;
    EXPECT_EQ(Clhe(sized, GrayTarget{nullptr, 5, 5}, 3, 0.5f), 0);
    EXPECT_TRUE(messages.Messages().empty());
}

}  // namespace
