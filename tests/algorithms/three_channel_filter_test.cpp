/*
 * Tests the three channel filter. It mixes each pixel with its 7 by 7 and 25 by 25 box means under
 * weights K, K1 and K2 divided by their sum, and can then pass the mix through a smoothed level
 * stretch table. ReferenceTcf writes both steps out pixel by pixel, and both definitions must
 * equal it byte for byte. Further tests check the refusals, the stretch table and the two mix
 * kernels, one dividing by the weight sum and one multiplying by its inverse.
 */
#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "algorithms/operations.h"
#include "algorithms/three_channel_stretch.h"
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

// The mix and the stretch written out plainly, pixel by pixel.
std::vector<std::uint8_t> ReferenceTcf(CDibImage& image, float K, float K1, float K2, bool nonlinear, int blow, int bhi)
{
    const std::size_t n = image.PixelCount();
    const auto p7 = BoxFilter(image.View(), 7);
    const auto p25 = BoxFilter(image.View(), 25);
    // The weight sum is added in double and then rounded to float, and that float divides each
    // mix. The kernel test below forms its sum the same way.
    const float S = static_cast<float>(static_cast<double>(K) + static_cast<double>(K1) + static_cast<double>(K2));
    CDibImage mixed;
    mixed.CopyFrom(&image);
    for (std::size_t i = 0; i < n; ++i) {
        // The terms are summed in the order level, 25 by 25 mean, then 7 by 7 mean, as in the
        // kernel test below. Floating-point sums depend on order, and a value near a half level
        // could round the other way if the order changed.
        const double value = ((image.m_pBits[i] * static_cast<double>(K) + p25[i] * static_cast<double>(K2)) +
                              p7[i] * static_cast<double>(K1)) /
                             static_cast<double>(S);
        mixed.m_pBits[i] = ClampToByte(static_cast<float>(value));
    }
    if (!nonlinear)
        return Pixels(mixed);
    mixed.ComputeRange();
    // The two middle bounds of the table are the lowest and highest of the 25 by 25 means of the
    // mixed image, not of its levels.
    const auto q = BoxFilter(mixed.View(), 25);
    int mn = 255, mx = 0;
    for (std::size_t i = 0; i < n; ++i) {
        mn = std::min<int>(mn, q[i]);
        mx = std::max<int>(mx, q[i]);
    }
    // The table is built, smoothed in place and then indexed by each mixed level. Its entries are
    // floats and are clamped to bytes only on lookup.
    std::array<float, 256> T{};
    tcf_detail::BuildStretchTable(mixed.m_nMinLevel, mixed.m_nMaxLevel, mn, mx, blow, bhi, T);
    tcf_detail::SmoothTableInPlace(T);
    std::vector<std::uint8_t> out(n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = ClampToByte(T[mixed.m_pBits[i]]);
    return out;
}

using Definition = int (*)(GrayView, GrayTarget, float, float, float, bool, std::uint8_t, std::uint8_t);
const std::pair<const char*, Definition> kDefinitions[] = {{"selected", ThreeChannelFilter},
                                                           {"plain", plain::ThreeChannelFilter}};

}  // namespace

TEST(ThreeChannelFilter, RefusesImagesSmallerThan25)
{
    for (const auto& [name, filter] : kDefinitions) {
        // 24 pixels in either direction is smaller than the 25 by 25 window. Each shape must be
        // refused with the size message, leave the pixels unchanged and get no histogram.
        for (auto [w, h] : {std::pair{24, 100}, std::pair{100, 24}}) {
            auto image = MakeRandom(w, h, 1);
            const auto before = Pixels(*image);
            CMessageCapture capture;
            EXPECT_EQ(filter(image->View(), image->Target(), 2.0f, -0.2f, -0.4f, true, 30, 100), 0) << name;
            EXPECT_EQ(capture.Messages(), std::vector<std::string>{msg::kImageTooSmallToFilter});
            EXPECT_EQ(Pixels(*image), before);
            EXPECT_EQ(image->m_pHistogram, nullptr);
        }
        // A target that does not fit is refused without a message.
        auto image = MakeRandom(30, 30, 2);
        CDibImage other;
        ASSERT_TRUE(other.AllocateGray(30, 31));
        CMessageCapture capture;
        EXPECT_EQ(filter(image->View(), other.Target(), 2.0f, -0.2f, -0.4f, true, 30, 100), 0) << name;
        EXPECT_TRUE(capture.Messages().empty());
    }
}

TEST(ThreeChannelFilter, FlatImageStaysFlatWithDefaults)
{
    for (const auto& [name, filter] : kDefinitions) {
        for (bool nonlinear : {false, true}) {
            auto image = MakeUniform(25, 25, 90);
            ASSERT_EQ(filter(image->View(), image->Target(), 2.0f, -0.2f, -0.4f, nonlinear, 30, 100), 1);
            // With the stretch on, even a flat image may move to another level, so the result is
            // compared to the reference run on a fresh copy of the same flat image.
            if (!nonlinear)
                EXPECT_EQ(Pixels(*image), std::vector<std::uint8_t>(625, 90)) << name;
            else
                EXPECT_EQ(Pixels(*image), ReferenceTcf(*MakeUniform(25, 25, 90), 2.0f, -0.2f, -0.4f, true, 30, 100)) << name;
        }
    }
}

TEST(ThreeChannelFilter, WeightsSummingToZeroSaturate)
{
    for (const auto& [name, filter] : kDefinitions) {
        auto image = MakePhotoLike(40, 30, 2);
        auto copy = MakePhotoLike(40, 30, 2);
        // These weights sum to zero, so each mix divides by zero and must saturate. A positive
        // numerator gives 255, and a negative one, or 0 / 0, gives 0.
        ASSERT_EQ(filter(image->View(), image->Target(), 1.0f, -0.5f, -0.5f, false, 0, 0), 1);
        const auto p7 = BoxFilter(copy->View(), 7);
        const auto p25 = BoxFilter(copy->View(), 25);
        for (std::size_t i = 0; i < copy->PixelCount(); ++i) {
            const double sum = (copy->m_pBits[i] * 1.0 + p25[i] * -0.5) + p7[i] * -0.5;
            ASSERT_EQ(image->m_pBits[i], sum > 0 ? 255 : 0) << name << " at " << i;
        }
    }
}

TEST(ThreeChannelFilter, StretchOffIgnoresBlowAndBhi)
{
    auto a = MakePhotoLike(60, 45, 3);
    auto b = MakePhotoLike(60, 45, 3);
    ASSERT_EQ(ThreeChannelFilter(a->View(), a->Target(), 2.0f, -0.2f, -0.4f, false, 30, 100), 1);
    // blow 200 and bhi 3 would build a very different table, so equal outputs show that both are
    // unused when the stretch is off.
    ASSERT_EQ(ThreeChannelFilter(b->View(), b->Target(), 2.0f, -0.2f, -0.4f, false, 200, 3), 1);
    EXPECT_EQ(Pixels(*a), Pixels(*b));
}

// Each definition against the mix and the stretch written out above, and the
// fast schedule against the plain definition with 1 to 3 workers, in place and
// into a target of its own. The tall image splits into several row bands, each
// streaming its own means; the stretch needs the 25 x 25 means of mixed rows
// across the band edges. Weights of every sign, a zero weight sum, and weights
// whose quotients fall exactly on half levels.
TEST(ThreeChannelFilter, MatchesThePlainComputation)
{
    struct Case {
        int w, h;
        float K, K1, K2;
        bool nonlinear;
        std::uint8_t blow, bhi;
    };
    // The cases cover the smallest accepted size and the default weights with and without the
    // stretch. They also cover a 530-row image that splits into bands, a zero weight sum, and
    // weights summing to 4 and 0.5 so quotients fall on half levels. The last ones have table ends
    // that cross (100, 20) or coincide (255, 255).
    const Case cases[] = {
        {25, 25, 2.0f, -0.2f, -0.4f, false, 30, 100}, {61, 33, 2.0f, -0.2f, -0.4f, true, 30, 100},
        {40, 77, 1.5f, 0.3f, -0.9f, true, 100, 20},   {97, 26, 12.5f, -3.0f, -4.0f, true, 0, 255},
        {33, 41, 2.0f, -0.2f, -0.4f, true, 255, 255}, {61, 530, 2.0f, -0.2f, -0.4f, false, 30, 100},
        {61, 530, 2.0f, -0.2f, -0.4f, true, 30, 100}, {43, 37, 1.0f, -0.5f, -0.5f, true, 30, 100},
        {29, 51, 1.0f, 1.0f, 2.0f, true, 60, 200},    {35, 26, 0.25f, 0.25f, 0.0f, false, 0, 0},
    };
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.w) + "x" + std::to_string(c.h) + " K=" + std::to_string(c.K) +
                                 (c.nonlinear ? " stretched" : "");
        // The two 61 by 530 cases share one picture and differ only in whether the stretch runs.
        auto source = MakePhotoLike(c.w, c.h, static_cast<unsigned>(c.w));
        const auto expected = ReferenceTcf(*source, c.K, c.K1, c.K2, c.nonlinear, c.blow, c.bhi);
        EXPECT_EQ(PlainResult(
                      *source,
                      [&](GrayView s, GrayTarget o) {
                          return plain::ThreeChannelFilter(s, o, c.K, c.K1, c.K2, c.nonlinear, c.blow, c.bhi);
                      },
                      what),
                  expected)
            << what;
        ExpectPlainBytes(
            *source,
            [&](GrayView s, GrayTarget o) { return ThreeChannelFilter(s, o, c.K, c.K1, c.K2, c.nonlinear, c.blow, c.bhi); },
            [&](GrayView s, GrayTarget o) {
                return plain::ThreeChannelFilter(s, o, c.K, c.K1, c.K2, c.nonlinear, c.blow, c.bhi);
            },
            what);
    }
}

TEST(ThreeChannelStretch, TableBeforeSmoothing)
{
    std::array<float, 256> T{};
    // Level 35 lies halfway along 10..60, which maps to 0..30, giving 15. Level 120 lies halfway
    // along 60..180, mapped to 30..100, giving 65. Level 210 lies halfway along 180..240, mapped
    // to 100..255, giving 177.5. Below lo the entry is 0, and above hi it keeps its level.
    tcf_detail::BuildStretchTable(10, 240, 60, 180, 30, 100, T);
    EXPECT_FLOAT_EQ(T[5], 0.0f);
    EXPECT_FLOAT_EQ(T[35], 15.0f);
    EXPECT_FLOAT_EQ(T[120], 65.0f);
    EXPECT_FLOAT_EQ(T[210], 177.5f);
    EXPECT_FLOAT_EQ(T[240], 255.0f);
    EXPECT_FLOAT_EQ(T[250], 250.0f);
}

TEST(ThreeChannelStretch, EmptySegmentsAndTheTopLevelMean)
{
    std::array<float, 256> T{};
    // mn == lo: levels from lo start in the middle segment at BLOW.
    tcf_detail::BuildStretchTable(10, 200, 10, 100, 30, 100, T);
    EXPECT_FLOAT_EQ(T[10], 30.0f);
    // mx == hi: the single top level takes BHI, and nothing is NaN.
    tcf_detail::BuildStretchTable(50, 50, 50, 50, 30, 100, T);
    EXPECT_FLOAT_EQ(T[50], 100.0f);
    tcf_detail::SmoothTableInPlace(T);
    for (float v : T)
        EXPECT_FALSE(std::isnan(v));
}

TEST(ThreeChannelStretch, SmoothingUsesAlreadySmoothedEntries)
{
    std::array<float, 256> T{};
    T[0] = 13.0f;
    tcf_detail::SmoothTableInPlace(T);
    // T[0] = 13 / 13 = 1; T[1] then averages the new T[0] = 1 over 14 entries.
    EXPECT_FLOAT_EQ(T[0], 1.0f);
    EXPECT_FLOAT_EQ(T[1], static_cast<float>(1.0 / 14));
}

TEST(ThreeChannelFilter, MultiplyingByTheInverseWeightSumGivesTheDividedLevels)
{
    // Random levels under weights of every kind, and weights whose quotients
    // fall exactly on half levels (S = 2, 4, 0.5), where the division decides.
    std::mt19937 rng(5);
    std::vector<std::uint8_t> p(4099), b(4099), a(4099);
    struct Weights {
        float K, K1, K2;
    };
    std::vector<Weights> weights{{2.0f, -0.2f, -0.4f}, {1.0f, 1.0f, 0.0f},   {1.0f, 1.0f, 2.0f},  {0.25f, 0.25f, 0.0f},
                                 {3.0f, -1.0f, -1.5f}, {-2.0f, 0.5f, 0.25f}, {1e-6f, 0.0f, 0.0f}, {7.3f, -3.1f, -4.19999f}};
    // Forty random weight triples from -4 to 4 follow the fixed ones. The generator is shared with
    // the level draws and seeded with 5, so every run draws the same sequence.
    for (int r = 0; r < 40; ++r) {
        std::uniform_real_distribution<float> w(-4.0f, 4.0f);
        weights.push_back({w(rng), w(rng), w(rng)});
    }
    for (const Weights& c : weights) {
        for (std::size_t i = 0; i < p.size(); ++i) {
            p[i] = static_cast<std::uint8_t>(rng());
            b[i] = static_cast<std::uint8_t>(rng());
            a[i] = static_cast<std::uint8_t>(rng());
        }
        // S is the weight sum rounded to float and then widened to double, matching the float sum
        // ReferenceTcf divides by.
        const double S = static_cast<float>(static_cast<double>(c.K) + c.K1 + c.K2);
        std::vector<std::uint8_t> rule(p.size());
        for (std::size_t i = 0; i < p.size(); ++i) {
            const double value = ((p[i] * static_cast<double>(c.K) + a[i] * static_cast<double>(c.K2)) +
                                  b[i] * static_cast<double>(c.K1)) /
                                 S;
            rule[i] = ClampToByte(static_cast<float>(value));
        }
        std::vector<std::uint8_t> exact(p.size());
        // MixChannels takes p, b and a in that order, with b weighted by K1 and a by K2, as the
        // rule's terms show.
        tcf_detail::MixChannels(p.data(), b.data(), a.data(), p.size(), c.K, c.K1, c.K2, S, exact.data());
        ASSERT_EQ(exact, rule) << "scalar kernel, " << c.K << " " << c.K1 << " " << c.K2;
        // The AVX-512 kernel runs only where the processor has it.
#if defined(__x86_64__)
        if (dispatch::Avx512() && tcf_detail::HasFiniteInverse(S)) {
            auto fast = p;  // in place
            tcf_detail::MixChannelsByInverse(fast.data(), b.data(), a.data(), fast.size(), c.K, c.K1, c.K2, S, fast.data());
            ASSERT_EQ(fast, rule) << "AVX-512 kernel, " << c.K << " " << c.K1 << " " << c.K2;
        }
#endif
    }
    // A zero weight sum has no inverse: the division it is.
    EXPECT_FALSE(tcf_detail::HasFiniteInverse(0.0));
    EXPECT_TRUE(tcf_detail::HasFiniteInverse(1.4));
}
