/*
 * Tests the whole-histogram operations. The level tables of the stretch, GHE and TGHE must give
 * the bytes the operations themselves write, and an empty histogram must give the identity. CLHE
 * run on a cropped block, given a window's reach of context and the whole picture's histogram,
 * must match whole-picture CLHE inside the block. HistogramOf and Crop build these histograms and
 * blocks from test images.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "algorithms/operations.h"
#include "algorithms/whole_histogram.h"
#include "core/dib_image.h"
#include "core/message_texts.h"
#include "core/messages.h"
#include "tests/support/test_images.h"

using namespace testing_support;

namespace {

// Counts each pixel's level once, giving the histogram the table builders take.
LevelHistogram HistogramOf(const CDibImage& image)
{
    LevelHistogram histogram{};
    for (std::uint8_t level : Pixels(image))
        ++histogram[level];
    return histogram;
}

// The rows [y0, y0 + height) and columns [x0, x0 + width) of image, as an image of their own.
std::unique_ptr<CDibImage> Crop(const CDibImage& image, int x0, int y0, int width, int height)
{
    // Rows are read as packed, m_nWidth bytes apart in the source and width bytes apart in the new
    // image, so the block must lie wholly inside the source.
    auto part = std::make_unique<CDibImage>();
    part->CreateGray(width, height);
    for (int y = 0; y < height; ++y)
        std::memcpy(part->m_pBits.get() + static_cast<std::size_t>(y) * width,
                    image.m_pBits.get() + static_cast<std::size_t>(y0 + y) * image.m_nWidth + x0, width);
    return part;
}

}  // namespace

// The operations build their tables here, so a table sent over a copy gives the operation's bytes.
TEST(WholeHistogram, TablesGiveTheOperationsBytes)
{
    struct Case {
        const char* name;
        int (*run)(CDibImage&);
        LevelTable (*table)(const LevelHistogram&);
    };
    const Case cases[] = {
        {"stretch 10", [](CDibImage& i) { return Stretch(i.View(), i.Target(), 10); },
         [](const LevelHistogram& h) { return StretchTable(h, 10); }},
        {"stretch 0", [](CDibImage& i) { return Stretch(i.View(), i.Target(), 0); },
         [](const LevelHistogram& h) { return StretchTable(h, 0); }},
        {"ghe", [](CDibImage& i) { return Ghe(i.View(), i.Target()); }, [](const LevelHistogram& h) { return GheTable(h); }},
        {"tghe 60", [](CDibImage& i) { return Tghe(i.View(), i.Target(), 60); },
         [](const LevelHistogram& h) { return TgheTable(h, 60); }},
        {"tghe 255", [](CDibImage& i) { return Tghe(i.View(), i.Target(), 255); },
         [](const LevelHistogram& h) { return TgheTable(h, 255); }},
    };
    for (const Case& c : cases) {
        auto image = MakePhotoLike(61, 37, 5);
        // The table comes from the histogram taken before the operation runs, because the run
        // overwrites these pixels in place.
        const LevelTable table = c.table(HistogramOf(*image));
        std::vector<std::uint8_t> expected = Pixels(*image);
        for (std::uint8_t& level : expected)
            level = table[level];
        ASSERT_EQ(c.run(*image), 1) << c.name;
        EXPECT_EQ(Pixels(*image), expected) << c.name;
    }
}

TEST(WholeHistogram, EmptyHistogramsGiveTheIdentity)
{
    const LevelHistogram empty{};
    for (const LevelTable& table : {GheTable(empty), TgheTable(empty, 10)})
        for (int level = 0; level < 256; ++level)
            EXPECT_EQ(table[level], level);
}

// A block with a window's reach of context around it, and the whole picture's
// histogram, gives the whole picture's CLHE inside the reach.
TEST(WholeHistogram, ClheOfABlockEqualsTheWholePicture)
{
    auto whole = MakePhotoLike(97, 83, 11);
    const LevelHistogram histogram = HistogramOf(*whole);
    for (const int window : {3, 15, 31}) {
        auto expected = std::make_unique<CDibImage>();
        expected->CopyFrom(whole.get());
        ASSERT_EQ(Clhe(expected->View(), expected->Target(), window, 0.6f), 1);
        // For window 15 the reach is 7, so the inner block of 50 by 40 at 20, 25 is cropped from
        // 13, 18 to 77, 72, which gives a 64 by 54 block.
        const int reach = window / 2;
        // An inner block and one at the picture's corner (cut there, not padded).
        struct Block {
            int x0, y0, width, height;
        };
        for (const Block b : {Block{20, 25, 50, 40}, Block{0, 0, 40, 45}}) {
            const int gx0 = std::max(0, b.x0 - reach), gy0 = std::max(0, b.y0 - reach);
            const int gx1 = std::min(whole->m_nWidth, b.x0 + b.width + reach);
            const int gy1 = std::min(whole->m_nHeight, b.y0 + b.height + reach);
            auto block = Crop(*whole, gx0, gy0, gx1 - gx0, gy1 - gy0);
            // The whole picture's histogram is passed in, so levels outside the block still count
            // as they do for the whole image.
            ASSERT_EQ(ClheWithHistogram(*block, window, 0.6f, histogram), 1);
            // Only the block's own pixels are compared, since the ring of context around it is
            // there to fill the windows.
            for (int y = b.y0; y < b.y0 + b.height; ++y)
                for (int x = b.x0; x < b.x0 + b.width; ++x)
                    ASSERT_EQ(block->GetPixel(x - gx0, y - gy0), expected->GetPixel(x, y)) << window << " " << x << "," << y;
        }
    }
}

TEST(WholeHistogram, ClheOfABlockRefusesAsClhe)
{
    auto block = MakePhotoLike(20, 20, 3);
    const LevelHistogram histogram = HistogramOf(*block);
    CMessageCapture capture;
    // Window 21 is larger than the 20 by 20 block, and alpha 1.5 lies outside the accepted range.
    // Each refusal posts its own message, in the order of the calls.
    EXPECT_EQ(ClheWithHistogram(*block, 21, 0.5f, histogram), 0);
    EXPECT_EQ(ClheWithHistogram(*block, 5, 1.5f, histogram), 0);
    ASSERT_EQ(capture.Messages().size(), 2u);
    EXPECT_EQ(capture.Messages()[0], msg::kWindowNotAdequate);
    EXPECT_EQ(capture.Messages()[1], msg::kAlphaOutOfRange);
}
