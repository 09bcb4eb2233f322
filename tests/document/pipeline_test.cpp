/*
 * Runs commands through RunCommand and checks the result: a new image built without touching the
 * source, a title extended by the command's label, elapsed time, and nothing but a message when
 * the work is refused or the source has no pixels. The Combination tests cover three commands that
 * apply TGHE with threshold 10 to dark images. For other images they keep the gray image, the
 * three-channel-filtered one, or whichever a sum rule picks. Mix builds images near IsDarkImage's
 * boundaries.
 */
#include <gtest/gtest.h>

#include "algorithms/operations.h"
#include "core/message_texts.h"
#include "core/messages.h"
#include "document/commands/command_table.h"
#include "document/commands/pipeline.h"
#include "tests/support/test_images.h"

using namespace testing_support;

TEST(Pipeline, RunsOnACopyAndNamesTheResult)
{
    auto source = MakeRandom(40, 30, 1);
    // before is kept to prove that RunCommand leaves the source's pixels untouched.
    const auto before = Pixels(*source);
    const CommandSpec& stretch = *FindCommandByCliName("stretch");
    // The default percentage shows as 10% in the title, matching the direct Stretch call with 10
    // that builds expected.
    auto result = RunCommand(stretch, *source, "photo", stretch.Defaults());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->title, "photo - Stretch(10%)");
    EXPECT_EQ(Pixels(*source), before);
    auto expected = MakeRandom(40, 30, 1);
    Stretch(expected->View(), expected->Target(), 10);
    EXPECT_EQ(Pixels(*result->image), Pixels(*expected));
    EXPECT_GE(result->elapsedTicks, 0);
    // The elapsed text has exactly three digits after its point: its length equals the point's
    // index plus four.
    EXPECT_EQ(result->elapsed.size(), result->elapsed.find('.') + 4);

    // Titles accumulate over commands.
    const CommandSpec& ghe = *FindCommandByCliName("ghe");
    // The second run starts from the first result's image and title, so labels join with " - " in
    // the order the commands ran.
    auto second = RunCommand(ghe, *result->image, result->title, {});
    ASSERT_TRUE(second);
    EXPECT_EQ(second->title, "photo - Stretch(10%) - GHE");
}

TEST(Pipeline, RefusalYieldsNothingAndShowsTheMessage)
{
    auto source = MakeRandom(10, 10, 2);
    const CommandSpec& lowpass = *FindCommandByCliName("lowpass");
    // The capture collects the messages shown while it exists, so the refusal text can be
    // compared.
    CMessageCapture capture;
    // lowpass with its defaults on a 10 x 10 image is refused: the optional is empty and
    // kMaskNotAdequate is the only message.
    EXPECT_FALSE(RunCommand(lowpass, *source, "small", lowpass.Defaults()));
    EXPECT_EQ(capture.Messages(), std::vector<std::string>{msg::kMaskNotAdequate});
}

TEST(Pipeline, SourceWithoutPixelsYieldsNothing)
{
    // A default-built CDibImage has no pixels, so the gray conversion fails before any work, and
    // only that message is shown.
    CDibImage empty;
    CMessageCapture capture;
    EXPECT_FALSE(RunCommand(*FindCommandByCliName("ghe"), empty, "x", {}));
    EXPECT_EQ(capture.Messages(), std::vector<std::string>{msg::kGrayConversionFailed});
}

namespace {

// A 10 x 10 image with the given numbers of pixels at a dark level (40), a
// bright level (200) and the rest at a middle level (120).
std::unique_ptr<CDibImage> Mix(int dark, int bright)
{
    // Dark pixels fill the buffer from index 0 upward and bright ones from index 99 downward, so
    // they stay apart while dark + bright <= 100.
    auto image = MakeUniform(10, 10, 120);
    for (int i = 0; i < dark; ++i)
        image->m_pBits[i] = 40;
    for (int i = 0; i < bright; ++i)
        image->m_pBits[99 - i] = 200;
    return image;
}

}  // namespace

TEST(Combination, DarkTestIsStrict)
{
    // Read together: 70 dark pixels are too few, and 71 dark pass only while the bright count is 9
    // rather than 10.
    EXPECT_FALSE(IsDarkImage(Mix(70, 0)->View()));
    EXPECT_FALSE(IsDarkImage(Mix(71, 10)->View()));
    EXPECT_TRUE(IsDarkImage(Mix(71, 9)->View()));
    // Levels 81..155 count neither way; 80 is dark and 156 bright.
    auto edges = MakeUniform(10, 10, 80);
    EXPECT_TRUE(IsDarkImage(edges->View()));
    auto middle = MakeUniform(10, 10, 81);
    EXPECT_FALSE(IsDarkImage(middle->View()));
}

TEST(Combination, DarkImagesGetTgheTenUnderAllThree)
{
    // Levels are cut to 0..59 with % 60, all at or below the dark level 80, so the dark branch is
    // certain.
    auto tghe = MakeRandom(30, 30, 3);
    for (std::size_t i = 0; i < tghe->PixelCount(); ++i)
        tghe->m_pBits[i] = static_cast<std::uint8_t>(tghe->m_pBits[i] % 60);
    // expected is TGHE with threshold 10 on a copy, and each of the three combination commands
    // must give exactly these pixels.
    auto expected = std::make_unique<CDibImage>();
    expected->CopyFrom(tghe.get());
    Tghe(expected->View(), expected->Target(), 10);
    for (const char* name : {"gray-tghe", "tcf-tghe", "gray-or-tcf-tghe"}) {
        auto result = RunCommand(*FindCommandByCliName(name), *tghe, "dark", {});
        ASSERT_TRUE(result);
        EXPECT_EQ(Pixels(*result->image), Pixels(*expected)) << name;
    }
}

TEST(Combination, NotDarkBranches)
{
    // Asserting not dark makes the checks below follow the bright branches.
    auto source = MakePhotoLike(60, 50, 4);
    ASSERT_FALSE(IsDarkImage(source->View()));

    auto gray = RunCommand(*FindCommandByCliName("gray-tghe"), *source, "p", {});
    ASSERT_TRUE(gray);
    // On a bright image gray-tghe returns the gray pixels unchanged, under the label GRAY+TGHE.
    EXPECT_EQ(Pixels(*gray->image), Pixels(*source));
    EXPECT_EQ(gray->title, "p - GRAY+TGHE");

    auto filteredExpected = MakePhotoLike(60, 50, 4);
    // These arguments (weights 2.0, -0.2, -0.4 with false, 0 and 0) are the ones tcf-tghe must
    // reproduce on a bright image.
    ThreeChannelFilter(filteredExpected->View(), filteredExpected->Target(), 2.0f, -0.2f, -0.4f, false, 0, 0);
    auto tcf = RunCommand(*FindCommandByCliName("tcf-tghe"), *source, "p", {});
    ASSERT_TRUE(tcf);
    EXPECT_EQ(Pixels(*tcf->image), Pixels(*filteredExpected));

    // The choosing command keeps whichever image has the larger sum of squares.
    auto choice = RunCommand(*FindCommandByCliName("gray-or-tcf-tghe"), *source, "p", {});
    ASSERT_TRUE(choice);
    // Each square is at most 255 * 255 = 65025, so 3000 pixels sum to at most 195075000.
    long long sumGray = 0, sumFiltered = 0;
    for (std::size_t i = 0; i < source->PixelCount(); ++i) {
        sumGray += source->m_pBits[i] * source->m_pBits[i];
        sumFiltered += filteredExpected->m_pBits[i] * filteredExpected->m_pBits[i];
    }
    // A tie here goes to the filtered image.
    EXPECT_EQ(Pixels(*choice->image), sumGray > sumFiltered ? Pixels(*source) : Pixels(*filteredExpected));
    // This title joins with "-" and no spaces, unlike the " - " of the single commands.
    EXPECT_EQ(choice->title, "p-GRAY_TCF+TGHE");
}

// The choice by the rule as written: double sums of m^2 - g^2 and m^2 - f^2,
// m the mean of the two levels rounded half up, gray kept when its sum is the
// smaller. Images on both sides of the choice.
TEST(Combination, ChoiceFollowsTheSumsAsWritten)
{
    // Both flags must end true, so the seeds must put at least one image on each side of the
    // choice.
    bool keptGray = false;
    bool keptFiltered = false;
    for (unsigned seed = 1; seed <= 12; ++seed) {
        // Multiples of 3 use noise and the rest use photo-like content; multiples of 4 (4, 8, 12)
        // are replaced by the speckled ground below.
        auto source = seed % 3 == 0 ? MakeRandom(61, 47, seed) : MakePhotoLike(61, 47, seed);
        if (seed % 4 == 0) {
            // Bright ground with dark specks: the filter cannot lift the ground
            // past 255 but darkens the specks, so the filtered squares sum lower
            // when the specks are as many as the ground.
            source = MakeUniform(61, 47, 250);
            // Every second pixel, starting at index seed % 2, becomes a speck at level 90.
            for (std::size_t i = seed % 2; i < source->PixelCount(); i += 2)
                source->m_pBits[i] = 90;
        }
        // Dark images go to TGHE and involve no choice, so they are skipped.
        if (IsDarkImage(source->View()))
            continue;
        CDibImage copy;
        ASSERT_TRUE(copy.CopyFrom(source.get()));
        CDibImage* filtered = &copy;
        ThreeChannelFilter(filtered->View(), filtered->Target(), 2.0f, -0.2f, -0.4f, false, 0, 0);
        double sumGray = 0.0;
        double sumFiltered = 0.0;
        for (std::size_t i = 0; i < source->PixelCount(); ++i) {
            const int g = source->m_pBits[i];
            const int f = filtered->m_pBits[i];
            // m is the mean of g and f taken through a float 0.5 and clamped to a byte. For g =
            // 100 and f = 131, 115.5 gives m = 116 under the half-up rounding.
            const int m = ClampDoubleToByte(static_cast<double>(g + f) * 0.5f);
            // Because m lies between g and f, gray's term is positive exactly when f > g.
            sumGray += m * m - g * g;
            sumFiltered += m * m - f * f;
        }
        // Gray needs a strictly smaller sum, so a tie keeps the filtered image.
        const bool gray = sumGray < sumFiltered;
        (gray ? keptGray : keptFiltered) = true;
        auto choice = RunCommand(*FindCommandByCliName("gray-or-tcf-tghe"), *source, "p", {});
        ASSERT_TRUE(choice);
        EXPECT_EQ(Pixels(*choice->image), gray ? Pixels(*source) : Pixels(*filtered)) << "seed " << seed;
    }
    EXPECT_TRUE(keptGray);
    EXPECT_TRUE(keptFiltered);
}

TEST(Combination, SmallNotDarkImagesStillYieldADocument)
{
    // The 20 x 20 image at level 150 is too small for the filter, yet both commands still return a
    // document with the source's pixels and the single message.
    auto source = MakeUniform(20, 20, 150);
    for (const char* name : {"tcf-tghe", "gray-or-tcf-tghe"}) {
        // A fresh capture inside the loop keeps each message list to its own run.
        CMessageCapture capture;
        auto result = RunCommand(*FindCommandByCliName(name), *source, "s", {});
        ASSERT_TRUE(result) << name;
        EXPECT_EQ(Pixels(*result->image), Pixels(*source));
        EXPECT_EQ(capture.Messages(), std::vector<std::string>{msg::kImageTooSmallToFilter});
    }
}
