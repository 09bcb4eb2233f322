// Exact values of AHE and TAHE through their entry points. The fast schedules
// are held to the plain definitions in local_equalization_test.cpp.
#include <gtest/gtest.h>

#include <climits>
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

// Each level in this 3x3 ramp is distinct, so every pixel has its own rank in any window that
// holds it.
const Rows2D kRamp3 = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}};

// The result of run(source, target) in a fresh target.
template <typename Run>
std::unique_ptr<CDibImage> Into(const CDibImage& source, Run run)
{
    auto out = std::make_unique<CDibImage>();
    // The target has the source's size, so only the operation can fail; both checks are non-fatal,
    // so the target still comes back for comparison.
    EXPECT_TRUE(out->AllocateGray(source.m_nWidth, source.m_nHeight));
    EXPECT_EQ(run(source.View(), out->Target()), 1);
    return out;
}

TEST(AheTest, WorkedExample3x3)
{
    const auto image = MakeImage(kRamp3);
    CMessageCapture messages;
    const auto out = Into(*image, [](GrayView s, GrayTarget o) { return Ahe(s, o, 3); });
    // The expected levels fit a rank inside the window cut at the border. Corner 10 is the lowest
    // of 10, 20, 40 and 50, so 1/4 of 255 = 63.75 rounds to 64. Centre 50 is fifth of nine, so 5/9
    // of 255 = 141.7 gives 142.
    EXPECT_EQ(Rows(*out), (Rows2D{{64, 85, 128}, {128, 142, 170}, {191, 213, 255}}));
    EXPECT_EQ(Rows(*image), kRamp3);  // the source stays as it was
    EXPECT_TRUE(messages.Messages().empty());
}

TEST(AheTest, UniformImageBecomesWhite)
{
    auto image = MakeUniform(7, 5, 37);
    // The run is in place. Every pixel ties with its whole window, so each one takes the top rank
    // and becomes 255.
    ASSERT_EQ(Ahe(image->View(), image->Target(), 5), 1);
    EXPECT_EQ(Pixels(*image), std::vector<std::uint8_t>(35, 255));
}

TEST(TaheTest, WorkedExample3x3)
{
    const auto image = MakeImage(kRamp3);
    const auto out = Into(*image, [](GrayView s, GrayTarget o) { return Tahe(s, o, 3, 25); });
    // Levels at or below 25 keep their value, and the others are ranked among the window's levels
    // above 25. Centre 50 is third of 30 to 90, so 3/7 of 255 = 109.3 gives 109.
    EXPECT_EQ(Rows(*out), (Rows2D{{10, 20, 85}, {64, 109, 153}, {191, 213, 255}}));
    auto inPlace = MakeImage(kRamp3);
    // The in-place run must match the separate target, which would fail if a window read a level
    // that had already been rewritten.
    ASSERT_EQ(Tahe(inPlace->View(), inPlace->Target(), 3, 25), 1);
    EXPECT_EQ(Rows(*inPlace), Rows(*out));
}

TEST(TaheTest, UniformImageDependsOnThreshold)
{
    struct Case {
        int level;
        int threshold;
        int expected;
    };
    // A level above the threshold ties with its whole window and becomes 255. A level at or below
    // it stays, including 0 with threshold 0.
    for (const Case c :
         {Case{37, 10, 255}, Case{11, 10, 255}, Case{10, 10, 10}, Case{5, 10, 5}, Case{0, 0, 0}, Case{1, 0, 255}}) {
        const auto image = MakeUniform(6, 9, static_cast<std::uint8_t>(c.level));
        const auto out = Into(*image, [&c](GrayView s, GrayTarget o) { return Tahe(s, o, 3, c.threshold); });
        EXPECT_EQ(Pixels(*out), std::vector<std::uint8_t>(54, static_cast<std::uint8_t>(c.expected)))
            << "level " << c.level << " threshold " << c.threshold;
    }
}

// The pixels at or below the threshold keep their levels, in a separate
// target too; for windows of every walk.
TEST(TaheTest, Threshold255LeavesEveryPixel)
{
    const auto image = MakeRandom(41, 37, 7);
    // No level lies above 255, so for both window sizes the output must copy the source exactly.
    for (int n : {5, 21}) {
        const auto out = Into(*image, [n](GrayView s, GrayTarget o) { return Tahe(s, o, n, 255); });
        EXPECT_EQ(Pixels(*out), Pixels(*image)) << "window " << n;
    }
}

TEST(TaheTest, OnlyTheLowEightBitsOfTheThresholdCount)
{
    const auto image = MakeRandom(17, 12, 8);
    const auto ten = Into(*image, [](GrayView s, GrayTarget o) { return Tahe(s, o, 5, 10); });
    // 266 and -246 are 10 in their low byte.
    for (int threshold : {266, -246}) {
        const auto out = Into(*image, [threshold](GrayView s, GrayTarget o) { return Tahe(s, o, 5, threshold); });
        EXPECT_EQ(Pixels(*out), Pixels(*ten)) << threshold;
    }
}

TEST(AheTest, RejectsInadequateWindows)
{
    struct Case {
        int width;
        int height;
        int window;
    };
    // The refused windows are those below 3, even ones, ones larger than the shorter side (9 on
    // 9x7 and 7x9, 7 on 5x5) and the int extremes.
    const Case cases[] = {{9, 7, 1}, {9, 7, 2}, {9, 7, 4},  {9, 7, 0}, {9, 7, -3},      {9, 7, 6},
                          {9, 7, 9}, {7, 9, 9}, {9, 7, 11}, {5, 5, 7}, {9, 7, INT_MIN}, {9, 7, INT_MAX}};
    for (const Case& c : cases) {
        // op 0 runs Ahe and op 1 runs Tahe, each on a fresh image.
        for (int op = 0; op < 2; ++op) {
            auto image = MakeRandom(c.width, c.height, 3);
            const auto before = Pixels(*image);
            CMessageCapture messages;
            const int result = op == 0 ? Ahe(image->View(), image->Target(), c.window)
                                       : Tahe(image->View(), image->Target(), c.window, 10);
            EXPECT_EQ(result, 0) << c.width << "x" << c.height << " window " << c.window;
            // Each refusal posts exactly one message and writes nothing.
            EXPECT_EQ(messages.Messages(), std::vector<std::string>{msg::kWindowNotAdequate});
            EXPECT_EQ(Pixels(*image), before);
        }
    }
}

TEST(AheTest, ImageWithoutPixelsFailsSilently)
{
    CDibImage empty;
    CMessageCapture messages;
    EXPECT_EQ(Ahe(empty.View(), empty.Target(), 3), 0);
    EXPECT_EQ(Tahe(empty.View(), empty.Target(), 3, 10), 0);
    EXPECT_EQ(Ahe(empty.View(), empty.Target(), 2), 0);  // the missing buffer is found before the window
    EXPECT_TRUE(messages.Messages().empty());
}

}  // namespace
