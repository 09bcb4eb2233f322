// The fast schedules of AHE, TAHE and CLHE against their plain definitions,
// on every walk this machine runs: the portable walk always, the AVX-512
// strip walk (default and narrow strips) where the processor has it. Each
// walk writes into a separate target and in place. The exact values of the
// rules themselves are pinned in ahe_test.cpp and clhe_test.cpp.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "algorithms/local_equalization.h"
#include "algorithms/operations.h"
#include "core/cpu_dispatch.h"
#include "core/dib_image.h"
#include "core/message_texts.h"
#include "core/messages.h"
#include "core/parallel.h"
#include "tests/support/test_images.h"

using local_equalization::Walk;
using testing_support::MakePhotoLike;
using testing_support::MakeRandom;
using testing_support::Pixels;

namespace {

struct NamedWalk {
    std::string name;
    Walk walk;
};

std::vector<NamedWalk> Walks()
{
    std::vector<NamedWalk> walks{{"portable walk", Walk{false, 0}}};
    if (dispatch::Avx512()) {
        walks.push_back({"strip walk", Walk{true, 0}});
        walks.push_back({"strips of 9 columns", Walk{true, 9}});
    }
    return walks;
}

// One operation with its parameters: plain, fast with a walk, and plain at one pixel.
struct Op {
    std::string name;
    std::function<int(GrayView, GrayTarget)> plain;
    std::function<int(GrayView, GrayTarget, Walk)> fast;
    std::function<std::uint8_t(int x, int y)> plainAt;
};

LevelHistogram HistogramOf(GrayView source)
{
    LevelHistogram counts{};
    for (std::size_t i = 0; i < source.PixelCount(); ++i)
        ++counts[source.bits[i]];
    return counts;
}

Op AheOp(GrayView source, int n)
{
    return {"AHE(" + std::to_string(n) + ")", [n](GrayView s, GrayTarget o) { return plain::Ahe(s, o, n); },
            [n](GrayView s, GrayTarget o, Walk w) { return local_equalization::FastAhe(s, o, n, w); },
            [source, n](int x, int y) { return local_equalization::PlainAheAt(source, n, x, y); }};
}

Op TaheOp(GrayView source, int n, int threshold)
{
    return {"TAHE(" + std::to_string(n) + "," + std::to_string(threshold) + ")",
            [=](GrayView s, GrayTarget o) { return plain::Tahe(s, o, n, threshold); },
            [=](GrayView s, GrayTarget o, Walk w) { return local_equalization::FastTahe(s, o, n, threshold, w); },
            [=](int x, int y) { return local_equalization::PlainTaheAt(source, n, threshold, x, y); }};
}

Op ClheOp(GrayView source, int n, float alpha)
{
    const LevelHistogram whole = HistogramOf(source);
    return {"CLHE(" + std::to_string(n) + "," + std::to_string(alpha) + ")",
            [=](GrayView s, GrayTarget o) { return plain::Clhe(s, o, n, alpha); },
            [=](GrayView s, GrayTarget o, Walk w) { return local_equalization::FastClhe(s, o, n, alpha, w); },
            [=](int x, int y) { return local_equalization::PlainClheAt(source, whole, n, alpha, x, y); }};
}

// Where two results first differ, for readable failures.
std::string FirstDifference(const std::vector<std::uint8_t>& expected, const std::vector<std::uint8_t>& actual, int width)
{
    if (expected.size() != actual.size())
        return "sizes differ";
    for (std::size_t i = 0; i < expected.size(); ++i)
        if (expected[i] != actual[i])
            return "first difference at x=" + std::to_string(i % width) + " y=" + std::to_string(i / width) + ": expected " +
                   std::to_string(expected[i]) + ", got " + std::to_string(actual[i]);
    return "identical";
}

std::unique_ptr<CDibImage> CopyOf(const CDibImage& image)
{
    auto copy = std::make_unique<CDibImage>();
    EXPECT_TRUE(copy->AllocateGray(image.m_nWidth, image.m_nHeight));
    std::memcpy(copy->m_pBits.get(), image.m_pBits.get(), image.PixelCount());
    return copy;
}

// The plain definition's bytes.
std::vector<std::uint8_t> PlainResult(const CDibImage& source, const Op& op)
{
    CDibImage out;
    EXPECT_TRUE(out.AllocateGray(source.m_nWidth, source.m_nHeight));
    EXPECT_EQ(op.plain(source.View(), out.Target()), 1) << op.name;
    return Pixels(out);
}

// Every walk, into a separate target (the source left as it was) and in
// place, gives expected.
void ExpectEveryWalkGives(const CDibImage& source, const Op& op, const std::vector<std::uint8_t>& expected,
                          const std::string& where)
{
    const auto before = Pixels(source);
    for (const NamedWalk& w : Walks()) {
        CDibImage out;
        ASSERT_TRUE(out.AllocateGray(source.m_nWidth, source.m_nHeight));
        ASSERT_EQ(op.fast(source.View(), out.Target(), w.walk), 1) << op.name << " " << where;
        EXPECT_EQ(Pixels(out), expected) << op.name << " " << where << ", " << w.name
                                         << ", separate target: " << FirstDifference(expected, Pixels(out), source.m_nWidth);
        ASSERT_EQ(Pixels(source), before) << op.name << " " << where << ", " << w.name << " changed its source";
        auto work = CopyOf(source);
        ASSERT_EQ(op.fast(work->View(), work->Target(), w.walk), 1) << op.name << " " << where;
        EXPECT_EQ(Pixels(*work), expected) << op.name << " " << where << ", " << w.name
                                           << ", in place: " << FirstDifference(expected, Pixels(*work), source.m_nWidth);
    }
}

void ExpectFastEqualsPlain(const CDibImage& source, const Op& op, const std::string& where)
{
    ExpectEveryWalkGives(source, op, PlainResult(source, op), where);
}

// The operations of one window with a spread of thresholds and alphas.
std::vector<Op> OperationsOf(GrayView source, int n, unsigned seed)
{
    std::vector<Op> ops{AheOp(source, n)};
    for (int threshold : {0, 90, 255, 266, static_cast<int>(seed % 300)})
        ops.push_back(TaheOp(source, n, threshold));
    for (float alpha : {0.0f, 0.3f, 0.7f, 1.0f})
        ops.push_back(ClheOp(source, n, alpha));
    return ops;
}

std::unique_ptr<CDibImage> Picture(int width, int height, unsigned seed)
{
    return seed % 2 ? MakeRandom(width, height, seed) : MakePhotoLike(width, height, seed);
}

// Odd and even sizes; the smallest windows and the largest each image allows
// (a window covering the whole image: one interior pixel, the rest cut);
// the last direct-count window (15) and the first of the column-histogram
// and strip walks (17).
TEST(LocalEqualization, FastEqualsPlainOnATableOfCases)
{
    struct Case {
        int width, height, n;
        unsigned seed;
    };
    const Case cases[] = {
        {3, 3, 3, 1},     {4, 3, 3, 2},     {3, 5, 3, 3},     {7, 7, 7, 4},     {9, 5, 5, 5},      {11, 13, 3, 6},
        {11, 13, 11, 7},  {16, 16, 15, 8},  {33, 17, 15, 9},  {17, 17, 17, 10}, {40, 23, 17, 11},  {41, 29, 19, 12},
        {45, 45, 45, 14}, {38, 61, 21, 15}, {97, 83, 45, 16}, {97, 83, 83, 17}, {101, 69, 67, 18}, {70, 19, 5, 19},
    };
    for (const Case& c : cases) {
        const auto source = Picture(c.width, c.height, c.seed);
        const std::string where = std::to_string(c.width) + "x" + std::to_string(c.height);
        for (const Op& op : OperationsOf(source->View(), c.n, c.seed))
            ExpectFastEqualsPlain(*source, op, where);
    }
}

TEST(LocalEqualization, FastEqualsPlainOnRandomSizes)
{
    std::mt19937 rng(2024);
    int compared = 0;
    for (int height = 3; height <= 40; height += 6) {
        for (int width = 3; width <= 40; width += (width < 8 ? 2 : 7)) {
            const unsigned seed = rng();
            const auto source = Picture(width, height, seed);
            const int limit = std::min(width, height);
            const int largest = limit % 2 ? limit : limit - 1;
            const int n = 3 + 2 * static_cast<int>(rng() % ((largest - 1) / 2));
            const float alpha = std::uniform_real_distribution<float>(0.0f, 1.0f)(rng);
            const std::string where = std::to_string(width) + "x" + std::to_string(height);
            for (const Op& op : {AheOp(source->View(), n), TaheOp(source->View(), n, static_cast<int>(rng() % 256)),
                                 ClheOp(source->View(), n, alpha)})
                ExpectFastEqualsPlain(*source, op, where);
            ++compared;
        }
    }
    EXPECT_GT(compared, 40);
}

// Flat columns change no count as rows move, and a bright stripe keeps the
// levels of one column group far from the others': the strip walk maps each
// row's pixels in pieces as their columns move.
TEST(LocalEqualization, FastEqualsPlainWhileRowsMoveInPieces)
{
    const int width = 613, height = 38;
    auto image = MakeRandom(width, height, 41);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t& pixel = image->m_pBits[static_cast<std::size_t>(y) * width + x];
            if (x >= 130 && x < 330)
                pixel = 77;
            else if (x >= 400 && x < 440)
                pixel = static_cast<std::uint8_t>(240 + pixel % 16);
        }
    }
    for (int n : {17, 35})
        for (const Op& op : {AheOp(image->View(), n), TaheOp(image->View(), n, 60), ClheOp(image->View(), n, 0.7f)})
            ExpectFastEqualsPlain(*image, op, "striped");
}

// On a larger image the count at the pixel's own level moves a CLHE result by
// little, and the strip walk settles most pixels without it: near alpha 1
// nearly all, at 0.6 few.
TEST(LocalEqualization, ClheFastEqualsPlainOnALargerImage)
{
    auto source = MakePhotoLike(240, 160, 41);
    for (float alpha : {0.97f, 0.6f})
        ExpectFastEqualsPlain(*source, ClheOp(source->View(), 17, alpha), "240x160");
}

// Bands start their own running state: the bytes never depend on the
// thread count.
TEST(LocalEqualization, SameBytesForAnyThreadCount)
{
    struct ThreadCountGuard {
        ~ThreadCountGuard() { SetWorkerThreadCount(0); }
    } guard;
    const auto source = MakePhotoLike(67, 1800, 5);  // tall enough for seven bands
    for (int n : {3, 17, 31}) {
        for (const Op& op : {AheOp(source->View(), n), TaheOp(source->View(), n, 90), ClheOp(source->View(), n, 0.7f)}) {
            SetWorkerThreadCount(1);
            const auto expected = PlainResult(*source, op);
            for (int threads : {1, 2, 7}) {
                SetWorkerThreadCount(threads);
                ExpectEveryWalkGives(*source, op, expected, std::to_string(threads) + " threads");
            }
        }
    }
}

// Windows too wide to compare every pixel with the plain definition: a
// spread of pixels, the borders and the extremes of every level among them.
void ExpectFastEqualsPlainAtSomePixels(const CDibImage& source, const Op& op, int modulus)
{
    const int width = source.m_nWidth, height = source.m_nHeight;
    struct Expected {
        int x, y;
        std::uint8_t level;
    };
    std::vector<Expected> expected;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint8_t v = source.GetPixel(x, y);
            const bool border = x == 0 || y == 0 || x == width - 1 || y == height - 1;
            if (border || v <= 1 || v >= 254 || (x * 7 + y * 13) % modulus == 0)
                expected.push_back({x, y, op.plainAt(x, y)});
        }
    }
    EXPECT_GT(expected.size(), 1000u);
    for (const NamedWalk& w : Walks()) {
        for (bool inPlace : {false, true}) {
            auto work = CopyOf(source);
            CDibImage separate;
            ASSERT_TRUE(separate.AllocateGray(width, height));
            CDibImage& out = inPlace ? *work : separate;
            ASSERT_EQ(op.fast(work->View(), out.Target(), w.walk), 1);
            for (const Expected& e : expected)
                ASSERT_EQ(out.GetPixel(e.x, e.y), e.level)
                    << op.name << ", " << w.name << (inPlace ? " in place" : "") << " at " << e.x << "," << e.y;
        }
    }
}

// 129 to 191 pixels a side: three 64-byte loads per level row of the strip walk.
TEST(LocalEqualization, FastEqualsPlainWithWindowsOfThreeLoads)
{
    const auto source = MakePhotoLike(171, 157, 33);
    const int n = 151;
    for (const Op& op : {AheOp(source->View(), n), TaheOp(source->View(), n, 90), ClheOp(source->View(), n, 0.6f)})
        ExpectFastEqualsPlainAtSomePixels(*source, op, 29);
}

// 255: the widest window of the strip walk and of 16-bit column counts; 257
// (66049 pixels) outgrows both.
TEST(LocalEqualization, FastEqualsPlainAtTheWidestWindows)
{
    const auto source = MakeRandom(263, 259, 11);
    for (int n : {255, 257})
        for (const Op& op : {AheOp(source->View(), n), TaheOp(source->View(), n, 10), ClheOp(source->View(), n, 0.7f)})
            ExpectFastEqualsPlainAtSomePixels(*source, op, 211);
}

// Windows that are even, below 3 or wider than either side are refused
// alike by the plain and the fast definitions, with the same message and
// nothing written.
TEST(LocalEqualization, FastAndPlainRefuseTheSameWindows)
{
    struct Case {
        int width, height, n;
    };
    const Case cases[] = {{9, 7, 1}, {9, 7, 2}, {9, 7, 0},  {9, 7, -3}, {9, 7, 6},
                          {9, 7, 9}, {7, 9, 9}, {9, 7, 11}, {5, 5, 7},  {2, 2, 3}};
    for (const Case& c : cases) {
        const auto source = MakeRandom(c.width, c.height, 3);
        for (const Op& op : {AheOp(source->View(), c.n), TaheOp(source->View(), c.n, 10), ClheOp(source->View(), c.n, 0.5f)}) {
            const std::string where = op.name + " on " + std::to_string(c.width) + "x" + std::to_string(c.height);
            std::vector<std::function<int(GrayView, GrayTarget)>> runs{op.plain};
            for (const NamedWalk& w : Walks())
                runs.push_back([&op, w](GrayView s, GrayTarget o) { return op.fast(s, o, w.walk); });
            for (const auto& run : runs) {
                auto work = CopyOf(*source);
                CMessageCapture messages;
                EXPECT_EQ(run(work->View(), work->Target()), 0) << where;
                EXPECT_EQ(messages.Messages(), std::vector<std::string>{msg::kWindowNotAdequate}) << where;
                EXPECT_EQ(Pixels(*work), Pixels(*source)) << where;
            }
        }
    }
}

// A target of another size, one overlapping the source without being it, or
// none at all is refused without a message and left as it was.
TEST(LocalEqualization, TargetsThatDoNotFitAreRefused)
{
    const auto source = MakeRandom(24, 20, 7);
    CDibImage smaller;
    ASSERT_TRUE(smaller.CreateGray(23, 20));
    CDibImage shorter;
    ASSERT_TRUE(shorter.CreateGray(24, 19));
    // A buffer holding the source's levels one row in, and a target starting
    // on the source's second pixel.
    CDibImage wide;
    ASSERT_TRUE(wide.CreateGray(24, 22));
    std::memcpy(wide.m_pBits.get() + 24, source->m_pBits.get(), source->PixelCount());
    const GrayView shifted{wide.m_pBits.get() + 24, 24, 20};
    const GrayTarget overlapping{wide.m_pBits.get() + 25, 24, 20};
    const GrayTarget none{nullptr, 24, 20};
    for (const Op& op : {AheOp(source->View(), 3), TaheOp(source->View(), 5, 10), ClheOp(source->View(), 17, 0.5f)}) {
        struct Refusal {
            const char* what;
            GrayView source;
            GrayTarget out;
        };
        const Refusal refusals[] = {{"narrower target", source->View(), smaller.Target()},
                                    {"shorter target", source->View(), shorter.Target()},
                                    {"overlapping target", shifted, overlapping},
                                    {"no target", source->View(), none},
                                    {"no source", GrayView{nullptr, 24, 20}, smaller.Target()}};
        for (const Refusal& r : refusals) {
            std::vector<std::function<int(GrayView, GrayTarget)>> runs{op.plain};
            for (const NamedWalk& w : Walks())
                runs.push_back([&op, w](GrayView s, GrayTarget o) { return op.fast(s, o, w.walk); });
            for (const auto& run : runs) {
                const auto wideBefore = Pixels(wide);
                const auto smallerBefore = Pixels(smaller);
                CMessageCapture messages;
                EXPECT_EQ(run(r.source, r.out), 0) << op.name << ", " << r.what;
                EXPECT_TRUE(messages.Messages().empty()) << op.name << ", " << r.what;
                EXPECT_EQ(Pixels(wide), wideBefore) << op.name << ", " << r.what;
                EXPECT_EQ(Pixels(smaller), smallerBefore) << op.name << ", " << r.what;
            }
        }
    }
}

// The entry points take the fast schedule, or the plain definition under
// LUMIVEX_PLAIN: the bytes are the plain definition's either way, and the
// plain definition's in place too.
TEST(LocalEqualization, EntryPointsGiveThePlainBytes)
{
    const auto source = MakePhotoLike(61, 47, 21);
    for (int n : {5, 21}) {
        struct Entry {
            Op op;
            std::function<int(GrayView, GrayTarget)> run;
        };
        const Entry entries[] = {
            {AheOp(source->View(), n), [n](GrayView s, GrayTarget o) { return Ahe(s, o, n); }},
            {TaheOp(source->View(), n, 70), [n](GrayView s, GrayTarget o) { return Tahe(s, o, n, 70); }},
            {ClheOp(source->View(), n, 0.7f), [n](GrayView s, GrayTarget o) { return Clhe(s, o, n, 0.7f); }},
        };
        for (const Entry& e : entries) {
            const auto expected = PlainResult(*source, e.op);
            CDibImage out;
            ASSERT_TRUE(out.AllocateGray(61, 47));
            ASSERT_EQ(e.run(source->View(), out.Target()), 1);
            EXPECT_EQ(Pixels(out), expected) << e.op.name;
            auto work = CopyOf(*source);
            ASSERT_EQ(e.run(work->View(), work->Target()), 1);
            EXPECT_EQ(Pixels(*work), expected) << e.op.name << " in place";
            auto plainWork = CopyOf(*source);
            ASSERT_EQ(e.op.plain(plainWork->View(), plainWork->Target()), 1);
            EXPECT_EQ(Pixels(*plainWork), expected) << e.op.name << " plain, in place";
        }
    }
}

}  // namespace
