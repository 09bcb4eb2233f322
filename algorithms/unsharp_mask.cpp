// Unsharp masking: every pixel moves away from its local mean by a gain.
//
// With m the n x n box mean (core/box_filter.cpp) and d = pixel - m, the pixel
// becomes ClampToByte(float(d * gain + m)), the product in double first.
// Gain 1 is the identity, 0 gives the mean image, above 1 sharpens. Example,
// gain 2: level 100 with mean 80 gives 120; gain 1.5: level 101 with mean 100
// gives 101.5, which rounds up to 102.
//
// The fast schedule streams the means a row at a time (core/box_rows.h) and
// mixes each row as soon as its means exist, so no mean plane is written and
// read back.
#include <array>

#include "algorithms/detail/gain_lanes.h"
#include "algorithms/operations.h"
#include "algorithms/unsharp_step.h"
#include "core/box_rows.h"
#include "core/clamp_to_byte.h"
#include "core/cpu_dispatch.h"
#include "core/message_texts.h"
#include "core/messages.h"
#include "core/multiversion.h"
#include "core/neighbourhood.h"
#include "core/simd_intrinsics.h"

namespace unsharp_detail {

bool MaskFits(GrayView source, int maskSize)
{
    // A negative size has no mean plane; it is refused like an oversized one.
    if (maskSize > source.width || maskSize > source.height || maskSize < 0) {
        ShowMessage(msg::kMaskNotAdequate);
        return false;
    }
    return true;
}

// Vector lanes where the processor has them: 8 doubles (AVX-512) or 4 (AVX2)
// at a time, each lane the same IEEE double product and sum as the plain rule
// (no contraction into a fused multiply-add), then the branch-free clamp.
// Functions other files call are plain wrappers around their cloned bodies:
// Clang gives a cloned function's dispatcher a symbol of its own, which a
// caller in another file would not find.
LUMIVEX_TARGET_CLONES("arch=x86-64-v4", "avx2", "default")
static void UnsharpRowClones(const std::uint8_t* source, const std::uint8_t* mean, int count, double gain, std::uint8_t* out)
{
    for (int i = 0; i < count; ++i) {
        const int m = mean[i];
        const int d = source[i] - m;
        out[i] = ClampToByteSelect(static_cast<float>(d * gain + m));
    }
}

void UnsharpRow(const std::uint8_t* source, const std::uint8_t* mean, int count, double gain, std::uint8_t* out)
{
    UnsharpRowClones(source, mean, count, gain, out);
}

#if defined(__x86_64__)
// The same step written out for AVX-512, 16 pixels at a time: (v - m) * gain + m
// is JGACE's D * g + M with one gain for every pixel.
__attribute__((target("avx512f,avx512vl,avx512dq"))) void
UnsharpRowAvx512(const std::uint8_t* source, const std::uint8_t* mean, int count, double gain, std::uint8_t* out)
{
    const __m512d g = _mm512_set1_pd(gain);
    int i = 0;
    for (; i + 16 <= count; i += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), DetailGainLevels(source + i, mean + i, g, g));
    UnsharpRow(source + i, mean + i, count - i, gain, out + i);
}
#endif

}  // namespace unsharp_detail

namespace plain {

int UnsharpMask(GrayView source, GrayTarget out, int maskSize, float gain)
{
    if (!unsharp_detail::MaskFits(source, maskSize) || !FitsTarget(source, out))
        return 0;
    const auto mean = plain::BoxFilter(source, maskSize);
    for (std::size_t i = 0; i < source.PixelCount(); ++i) {
        const int d = source.bits[i] - mean[i];
        out.bits[i] = ClampToByte(static_cast<float>(d * static_cast<double>(gain) + mean[i]));
    }
    return 1;
}

}  // namespace plain

int UnsharpMask(GrayView source, GrayTarget out, int maskSize, float gain)
{
    if (dispatch::PlainOnly())
        return plain::UnsharpMask(source, out, maskSize, gain);
    if (!unsharp_detail::MaskFits(source, maskSize) || !FitsTarget(source, out))
        return 0;
    const double g = gain;
    const int width = source.width;
#if defined(__x86_64__)
    const auto step = dispatch::Avx512() ? unsharp_detail::UnsharpRowAvx512 : unsharp_detail::UnsharpRow;
#else
    const auto step = unsharp_detail::UnsharpRow;
#endif
    const std::array<int, 1> masks{maskSize};
    StreamBoxMeans(source, out, masks, [step, g, width](int, int) -> BoxRowConsumer {
        return [step, g, width](int, const std::uint8_t* const* means, const std::uint8_t* from, std::uint8_t* to) {
            step(from, means[0], width, g, to);
        };
    });
    return 1;
}
