// Entry points of the operations still written as members of CDibImage, until
// each moves to the source-and-target form: the source copied into a working
// image, the member run there, the result copied out.
#include <cstring>

#include "algorithms/operations.h"
#include "core/dib_image.h"

namespace {

template <class Member>
int ThroughWorkingCopy(GrayView source, GrayTarget out, Member member)
{
    if (!FitsTarget(source, out))
        return 0;
    CDibImage work;
    if (!work.AllocateGray(source.width, source.height))
        return 0;
    std::memcpy(work.m_pBits.get(), source.bits, source.PixelCount());
    if (!member(work))
        return 0;
    std::memcpy(out.bits, work.m_pBits.get(), source.PixelCount());
    return 1;
}

}  // namespace

int UnsharpMask(GrayView source, GrayTarget out, int maskSize, float gain)
{
    return ThroughWorkingCopy(source, out, [&](CDibImage& work) { return work.UnsharpMask(maskSize, gain); });
}

int ThreeChannelFilter(GrayView source, GrayTarget out, float K, float K1, float K2, bool nonlinear,
                       std::uint8_t BLOW, std::uint8_t BHI)
{
    return ThroughWorkingCopy(source, out, [&](CDibImage& work) {
        return work.ThreeChannelFilter(K, K1, K2, nonlinear ? 1 : 0, BLOW, BHI);
    });
}

int Jgace(GrayView source, GrayTarget out, int d, int JND0, float gamma)
{
    return ThroughWorkingCopy(source, out, [&](CDibImage& work) { return work.Jgace(d, JND0, gamma); });
}
