// What unsharp masking and lowpass filtering share, and the per-row step of
// unsharp masking, exposed for its tests.
#pragma once

#include <cstdint>

#include "core/gray_view.h"

namespace unsharp_detail {

// The mask-size rule of both operations: a mask larger than the image, or of
// negative size, is refused with "Size of mask is not adequate".
bool MaskFits(GrayView source, int maskSize);

// out[i] = ClampToByte(float((source[i] - mean[i]) * gain + mean[i])) for i < count;
// out may be source itself. The scalar fast kernel, for every processor.
void UnsharpRow(const std::uint8_t* source, const std::uint8_t* mean, int count, double gain, std::uint8_t* out);

#if defined(__x86_64__)
// The same in AVX-512 lanes; only where dispatch::Avx512().
void UnsharpRowAvx512(const std::uint8_t* source, const std::uint8_t* mean, int count, double gain, std::uint8_t* out);
#endif

}  // namespace unsharp_detail
