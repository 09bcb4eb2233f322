// BoxFilter: the n x n local mean of every pixel, as a new byte plane.
//
// Two rules meet here, and both are kept exactly:
//  - The central region (h <= y < H - h, h <= x < W - h, h = (n - 1) / 2) takes
//    the mean of an n x n mask, S / N formed in double with N as a float, rounded
//    to float and then half up by ClampToByte. For even n the mask reaches one
//    row and one column further on the side of the higher indices, and it stops
//    at the image edge, so the last central column (and row) repeats the one
//    before it.
//  - The border band takes the mean of the (n - 1) x (n - 1)-or-smaller mask
//    centred on the pixel and clipped to the image, with the remainder dropped.
//    A mean of 100.5 therefore gives 101 inside and 100 in the band.
//
// Worked example, n = 3 on a 3 x 3 image with 255 in the centre and 0 around:
// the centre gets 28 (255 / 9 = 28.33), each corner 63 (255 / 4 rounded down)
// and each edge middle 42 (255 / 6 rounded down).
//
// The plain definition takes every mask's sum from the sums of the rectangles
// that start at the image's origin (four of them per mask, exact integers).
// The fast schedule costs O(1)
// per pixel whatever n is: column sums over the mask rows are kept up to date
// as the rows advance, and a running sum along each row slides over them; the
// sums are exact integers, so the result equals the direct sums. The row-by-row
// machinery is in core/box_rows.cpp, shared with operations that consume each
// mean row at once.
//
// n = 0 gives zeros (every quotient is 0 / 0, which ClampToByte makes 0) and
// n = 1 reproduces the image. Sizes the callers must not pass (negative, or
// larger than the width or the height) give a plane of zeros for negative n and
// clipped-mask means with the band rule everywhere for oversized n, so nothing
// is ever read outside the image.
#include <algorithm>
#include <vector>

#include "core/box_rows.h"
#include "core/clamp_to_byte.h"
#include "core/cpu_dispatch.h"
#include "core/large_buffer.h"
#include "core/neighbourhood.h"
#include "core/parallel.h"

namespace plain {

std::unique_ptr<std::uint8_t[]> BoxFilter(GrayView source, int n)
{
    const int W = source.width;
    const int H = source.height;
    std::unique_ptr<std::uint8_t[]> plane = MakeLargeArray<std::uint8_t>(source.PixelCount());
    plane[0] = 0;
    // The sum of the levels in columns x0..x1 and rows y0..y1, from the sums of
    // every rectangle that starts at the origin (I[y][x]: columns < x, rows < y).
    std::vector<std::uint64_t> I(static_cast<std::size_t>(W + 1) * (H + 1), 0);
    auto at = [&](int x, int y) -> std::uint64_t& { return I[static_cast<std::size_t>(y) * (W + 1) + x]; };
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            at(x + 1, y + 1) = source.bits[static_cast<std::size_t>(y) * W + x] + at(x, y + 1) + at(x + 1, y) - at(x, y);
    auto sum = [&](int x0, int x1, int y0, int y1) {  // inclusive bounds
        return at(x1 + 1, y1 + 1) - at(x0, y1 + 1) - at(x1 + 1, y0) + at(x0, y0);
    };

    const int h = n > 0 ? (n - 1) / 2 : 0;
    const bool centralDefined = n > 0 && n <= W && n <= H;
    const double N = static_cast<float>(static_cast<double>(n) * n);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            std::uint8_t mean = 0;
            if (n <= 0) {
                mean = 0;
            } else if (centralDefined && y >= h && y < H - h && x >= h && x < W - h) {
                // The n x n mask from (x - h, y - h), held inside the image.
                const int x0 = std::min(x - h, W - n);
                const int y0 = std::min(y - h, H - n);
                mean = ClampToByte(static_cast<float>(static_cast<double>(sum(x0, x0 + n - 1, y0, y0 + n - 1)) / N));
            } else {
                // The mask of half-width h clipped to the image, its mean rounded down.
                const int x0 = std::max(0, x - h), x1 = std::min(W - 1, x + h);
                const int y0 = std::max(0, y - h), y1 = std::min(H - 1, y + h);
                const std::uint64_t count = static_cast<std::uint64_t>(x1 - x0 + 1) * (y1 - y0 + 1);
                mean = static_cast<std::uint8_t>(sum(x0, x1, y0, y1) / count);
            }
            plane[static_cast<std::size_t>(y) * W + x] = mean;
        }
    }
    return plane;
}

}  // namespace plain

void BoxFilter(GrayView source, int n, std::uint8_t* out)
{
    const std::size_t count = source.PixelCount();
    if (dispatch::PlainOnly()) {
        std::copy_n(plain::BoxFilter(source, n).get(), count, out);
        return;
    }
    if (n <= 0 || count == 0 || !source.bits) {
        std::fill_n(out, count, std::uint8_t{0});
        return;
    }
    const int W = source.width;
    const int H = source.height;
    const CBoxPlan plan(W, H, n);
    std::vector<const std::uint8_t*> rows(H);
    for (int r = 0; r < H; ++r)
        rows[r] = source.bits + static_cast<std::size_t>(r) * W;
    // Each band of rows keeps its own column sums, so the bands are independent
    // and the result does not depend on how the rows are split.
    ParallelForBands(H, std::max(64, 2 * n), [&](int yBegin, int yEnd) {
        CBoxRows stream(plan, rows.data(), yBegin);
        for (int y = yBegin; y < yEnd; ++y)
            stream.Next(out + static_cast<std::size_t>(y) * W);
    });
}

std::unique_ptr<std::uint8_t[]> BoxFilter(GrayView source, int n)
{
    if (dispatch::PlainOnly())
        return plain::BoxFilter(source, n);
    std::unique_ptr<std::uint8_t[]> plane = MakeLargeArray<std::uint8_t>(source.PixelCount());
    plane[0] = 0;
    BoxFilter(source, n, plane.get());
    return plane;
}
