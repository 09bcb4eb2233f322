/*
 * Checks Ghe and Tghe, which equalise over the whole image, together with the other table
 * operations. Worked one-row examples pin exact levels. A case table holds each selected schedule
 * to its plain definition, both into separate targets and in place, across several sizes. Further
 * checks show that a wrongly sized, empty or partly overlapping target returns 0 without writing.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "algorithms/operations.h"
#include "core/dib_image.h"
#include "tests/support/test_images.h"

using namespace testing_support;

TEST(Ghe, WorkedExamples)
{
    struct Case {
        std::vector<int> in, out;
    };
    // Each level maps to the share of pixels at or below it, times 255 and rounded. In the first
    // row, 128 has 3 of 4 at or below it, so 191.25 gives 191; a uniform row maps to 255.
    const Case cases[] = {
        {{0, 0, 128, 255}, {128, 128, 191, 255}},
        {{0, 1, 2, 3, 4, 5, 6}, {36, 73, 109, 146, 182, 219, 255}},
        {{9, 9, 9, 9}, {255, 255, 255, 255}},
    };
    for (const Case& c : cases) {
        auto image = MakeImage({c.in});
        ASSERT_EQ(Ghe(image->View(), image->Target()), 1);
        EXPECT_EQ(Rows(*image)[0], c.out);
    }
}

TEST(Tghe, WorkedExamples)
{
    struct Case {
        int threshold;
        std::vector<int> in, out;
    };
    // Levels at or below the threshold stay, and the rest take their share among pixels above it.
    // With threshold 10, the level 11 is first of 11, 20 and 200, so 1/3 of 255 gives 85.
    const Case cases[] = {
        {10, {5, 20, 20, 200}, {5, 170, 170, 255}}, {10, {5, 11, 20, 200}, {5, 85, 170, 255}},
        {266, {5, 11, 20, 200}, {5, 85, 170, 255}},                                             // only the low 8 bits count
        {255, {5, 11, 20, 200}, {5, 11, 20, 200}},  {250, {5, 11, 20, 200}, {5, 11, 20, 200}},  // nothing above: unchanged
    };
    for (const Case& c : cases) {
        auto image = MakeImage({c.in});
        ASSERT_EQ(Tghe(image->View(), image->Target(), c.threshold), 1);
        EXPECT_EQ(Rows(*image)[0], c.out) << c.threshold;
    }
}

// The four table operations share one form: the source is only read, a
// separate target or the source itself receives the same levels, the plain
// definition agrees with the selected schedule, and a target that does not fit
// is refused without a write.
TEST(TableOperations, SourceTargetAndPlainAgree)
{
    struct Case {
        const char* name;
        // Each case binds its parameters in a captureless lambda, which converts to a plain
        // function pointer.
        int (*run)(GrayView, GrayTarget);
        int (*plain)(GrayView, GrayTarget);
    };
    const Case cases[] = {
        {"stretch 10", [](GrayView s, GrayTarget o) { return Stretch(s, o, 10); },
         [](GrayView s, GrayTarget o) { return plain::Stretch(s, o, 10); }},
        {"gamma 2.3", [](GrayView s, GrayTarget o) { return GammaCorrect(s, o, 2.3f); },
         [](GrayView s, GrayTarget o) { return plain::GammaCorrect(s, o, 2.3f); }},
        {"ghe", [](GrayView s, GrayTarget o) { return Ghe(s, o); }, [](GrayView s, GrayTarget o) { return plain::Ghe(s, o); }},
        {"tghe 40", [](GrayView s, GrayTarget o) { return Tghe(s, o, 40); },
         [](GrayView s, GrayTarget o) { return plain::Tghe(s, o, 40); }},
        {"tghe 255", [](GrayView s, GrayTarget o) { return Tghe(s, o, 255); },
         [](GrayView s, GrayTarget o) { return plain::Tghe(s, o, 255); }},
    };
    // 257 x 301 crosses the 64-byte vector width and the 64 KiB band chunks.
    for (const auto& [width, height] : {std::pair{17, 3}, std::pair{1, 1}, std::pair{257, 301}}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(width) + "x" + std::to_string(height));
            auto source = MakeRandom(width, height, 2);
            // The source bytes are copied before any write, to show that the separate-target run
            // only reads them.
            const std::vector<std::uint8_t> before(source->m_pBits.get(), source->m_pBits.get() + source->PixelCount());

            CDibImage separate;
            ASSERT_TRUE(separate.AllocateGray(width, height));
            ASSERT_EQ(c.run(source->View(), separate.Target()), 1);
            EXPECT_TRUE(std::equal(before.begin(), before.end(), source->m_pBits.get()));

            CDibImage plain;
            ASSERT_TRUE(plain.AllocateGray(width, height));
            ASSERT_EQ(c.plain(source->View(), plain.Target()), 1);
            EXPECT_TRUE(std::equal(plain.m_pBits.get(), plain.m_pBits.get() + plain.PixelCount(), separate.m_pBits.get()));

            // The in-place run comes last because it overwrites the source that the earlier runs
            // read.
            ASSERT_EQ(c.run(source->View(), source->Target()), 1);
            EXPECT_TRUE(std::equal(plain.m_pBits.get(), plain.m_pBits.get() + plain.PixelCount(), source->m_pBits.get()));

            CDibImage wrongSize;
            // This target is one column wider than the source. Both forms must refuse it, and
            // every byte must still be zero afterwards.
            ASSERT_TRUE(wrongSize.CreateGray(width + 1, height));
            EXPECT_EQ(c.run(plain.View(), wrongSize.Target()), 0);
            EXPECT_EQ(c.plain(plain.View(), wrongSize.Target()), 0);
            EXPECT_EQ(std::count(wrongSize.m_pBits.get(), wrongSize.m_pBits.get() + wrongSize.PixelCount(), 0),
                      static_cast<std::ptrdiff_t>(wrongSize.PixelCount()));

            CDibImage empty;
            EXPECT_EQ(c.run(empty.View(), empty.Target()), 0);
        }
    }
}

TEST(TableOperations, OverlappingBuffersAreRefused)
{
    auto image = MakeRandom(16, 4, 9);
    const std::vector<std::uint8_t> before(image->m_pBits.get(), image->m_pBits.get() + image->PixelCount());
    // The source spans rows 0 and 1 of the 16-wide buffer, and the target starts 8 bytes in. The
    // two partly overlap, so both forms must refuse and leave all 64 bytes as they were.
    const GrayView source{image->m_pBits.get(), 16, 2};
    const GrayTarget shifted{image->m_pBits.get() + 8, 16, 2};
    EXPECT_EQ(Ghe(source, shifted), 0);
    EXPECT_EQ(plain::Ghe(source, shifted), 0);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), image->m_pBits.get()));
}
