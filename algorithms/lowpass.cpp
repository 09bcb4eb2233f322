// Lowpass filtering: every pixel becomes its n x n box mean (core/box_filter.cpp
// holds the rules of the mean, the border band's included). Size 0 gives the
// plane of zeros of that rule; sizes beyond the image, or negative, are refused.
//
// The fast schedule writes the means straight into a target of its own; in
// place it streams them a row at a time (core/box_rows.h), each mean row
// replacing its image row once the sums no longer need it: no mean plane, and
// none of the page faults of a fresh one.
#include <array>
#include <cstring>

#include "algorithms/operations.h"
#include "algorithms/unsharp_step.h"
#include "core/box_rows.h"
#include "core/cpu_dispatch.h"
#include "core/neighbourhood.h"

namespace plain {

int Lowpass(GrayView source, GrayTarget out, int maskSize)
{
    if (!unsharp_detail::MaskFits(source, maskSize) || !FitsTarget(source, out))
        return 0;
    const auto mean = plain::BoxFilter(source, maskSize);
    std::memcpy(out.bits, mean.get(), source.PixelCount());
    return 1;
}

}  // namespace plain

int Lowpass(GrayView source, GrayTarget out, int maskSize)
{
    if (dispatch::PlainOnly())
        return plain::Lowpass(source, out, maskSize);
    if (!unsharp_detail::MaskFits(source, maskSize) || !FitsTarget(source, out))
        return 0;
    if (!InPlace(source, out)) {
        BoxFilter(source, maskSize, out.bits);
        return 1;
    }
    const std::size_t width = static_cast<std::size_t>(source.width);
    const std::array<int, 1> masks{maskSize};
    StreamBoxMeans(source, out, masks, [width](int, int) -> BoxRowConsumer {
        return [width](int, const std::uint8_t* const* means, const std::uint8_t*, std::uint8_t* to) {
            std::memcpy(to, means[0], width);
        };
    });
    return 1;
}
