/*
 * Checks the percentage stretch and the gamma correction on small images, each run in place
 * through a CDibImage view and target. The single output row is compared with levels worked out by
 * hand, including the cases that leave the image as it was, blacken it or whiten it.
 */
#include <gtest/gtest.h>

#include "algorithms/operations.h"
#include "core/dib_image.h"
#include "tests/support/test_images.h"

using namespace testing_support;

namespace {

// An image holding each listed level once, in one row.
std::unique_ptr<CDibImage> Levels(const std::vector<int>& levels)
{
    return MakeImage({levels});
}

std::vector<int> Row(const CDibImage& image)
{
    return Rows(image)[0];
}

}  // namespace

TEST(Stretch, HundredLevelsTenPercent)
{
    std::vector<int> levels(100);
    for (int i = 0; i < 100; ++i)
        levels[i] = i;
    auto image = Levels(levels);
    ASSERT_EQ(Stretch(image->View(), image->Target(), 10), 1);
    const auto out = Row(*image);
    // The expected values lie on (level - 9) * 255 / 81, rounded and held at 0 and 255 outside
    // that span. Level 50 gives 41 * 255 / 81 = 129.07, so 129, and level 89 gives 251.85, so 252.
    const std::pair<int, int> expected[] = {{0, 0}, {9, 0}, {10, 3}, {11, 6}, {50, 129}, {89, 252}, {90, 255}, {99, 255}};
    for (auto [level, value] : expected)
        EXPECT_EQ(out[level], value) << level;
}

TEST(Stretch, CasesThatLeaveOrBlackenTheImage)
{
    auto random = MakeRandom(9, 11, 4);
    const auto before = Pixels(*random);
    ASSERT_EQ(Stretch(random->View(), random->Target(), 0), 1);
    EXPECT_EQ(Pixels(*random), before);

    auto small = MakeRandom(9, 11, 5);  // 99 pixels: 1 % gives q = 0
    const auto smallBefore = Pixels(*small);
    ASSERT_EQ(Stretch(small->View(), small->Target(), 1), 1);
    EXPECT_EQ(Pixels(*small), smallBefore);

    // When every pixel has one level, the stretch turns the image black rather than leaving it at
    // a middle level.
    auto uniform = MakeUniform(10, 10, 140);
    ASSERT_EQ(Stretch(uniform->View(), uniform->Target(), 10), 1);
    EXPECT_EQ(Pixels(*uniform), std::vector<std::uint8_t>(100, 0));
}

TEST(Stretch, WithoutPixelsFails)
{
    CDibImage image;
    EXPECT_EQ(Stretch(image.View(), image.Target(), 10), 0);
    EXPECT_EQ(GammaCorrect(image.View(), image.Target(), 2.0f), 0);
}

TEST(GammaCorrect, WorkedExamples)
{
    auto half = Levels({0, 1, 64, 128, 192, 255});
    ASSERT_EQ(GammaCorrect(half->View(), half->Target(), 0.5f), 1);
    // These follow 255 * (level / 255) ^ gamma, rounded. Level 64 under gamma 0.5 gives 255 *
    // 0.501 = 127.75, so 128, and level 1 gives 15.97, so 16.
    EXPECT_EQ(Row(*half), (std::vector<int>{0, 16, 128, 181, 221, 255}));

    auto dialogDefault = Levels({0, 1, 64, 128, 192, 254, 255});
    ASSERT_EQ(GammaCorrect(dialogDefault->View(), dialogDefault->Target(), 2.3f), 1);
    EXPECT_EQ(Row(*dialogDefault), (std::vector<int>{0, 0, 11, 52, 133, 253, 255}));
}

TEST(GammaCorrect, OneIsIdentityZeroIsWhite)
{
    std::vector<int> all(256);
    for (int i = 0; i < 256; ++i)
        all[i] = i;
    auto identity = Levels(all);
    ASSERT_EQ(GammaCorrect(identity->View(), identity->Target(), 1.0f), 1);
    EXPECT_EQ(Row(*identity), all);
    auto white = Levels(all);
    // Gamma 0 maps every level to 255, level 0 included.
    ASSERT_EQ(GammaCorrect(white->View(), white->Target(), 0.0f), 1);
    EXPECT_EQ(Row(*white), std::vector<int>(256, 255));
}
