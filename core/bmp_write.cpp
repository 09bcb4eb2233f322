// SaveAsBmp: the gray face as an uncompressed 8-bit BMP file.
//
// Byte layout, all fields little-endian, S = the width rounded up to a
// multiple of 4, H = the height:
//   0   "BM", bfSize = 1078 + S * H, two reserved 0 words, bfOffBits = 1078
//   14  BITMAPINFOHEADER: 40, width, +H (rows bottom-up), 1 plane, 8 bits,
//       BI_RGB, biSizeImage = S * H, 0 and 0 pixels per metre, 256 colours used, 0 important
//   54  256 colour-table entries i = (blue i, green i, red i, 0): the gray ramp,
//       so each pixel byte is its gray level
//   1078  H rows of S bytes, buffer row 0 (the bottom of the picture) first,
//       each the row's levels followed by S - width zero bytes; nothing after.
// A 4 x 2 image gives 1086 bytes; a 5 x 3 image 1102 bytes with 3 zero bytes
// closing each row.
//
// The file is written through a temporary file like every export
// (core/atomic_save.h): a failed save leaves an existing file untouched.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <vector>

#include "core/atomic_save.h"
#include "core/dib_image.h"
#include "core/file_error.h"

namespace {

constexpr std::uint32_t kHeadersBytes = 14 + 40 + 4 * 256;

void PutU16(std::uint8_t* p, std::uint32_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

void PutU32(std::uint8_t* p, std::uint32_t v)
{
    PutU16(p, v & 0xFFFF);
    PutU16(p + 2, v >> 16);
}

std::array<std::uint8_t, kHeadersBytes> MakeHeaders(int width, int height, std::uint32_t imageBytes)
{
    std::array<std::uint8_t, kHeadersBytes> h{};
    h[0] = 'B';
    h[1] = 'M';
    PutU32(&h[2], kHeadersBytes + imageBytes);           // bfSize
    PutU32(&h[10], kHeadersBytes);                       // bfOffBits
    PutU32(&h[14], 40);                                  // biSize
    PutU32(&h[18], static_cast<std::uint32_t>(width));   // biWidth
    PutU32(&h[22], static_cast<std::uint32_t>(height));  // biHeight
    PutU16(&h[26], 1);                                   // biPlanes
    PutU16(&h[28], 8);                                   // biBitCount
    PutU32(&h[34], imageBytes);                          // biSizeImage
    PutU32(&h[46], 256);                                 // biClrUsed
    for (int i = 0; i < 256; ++i) {
        std::uint8_t* entry = &h[54 + 4 * i];
        entry[0] = entry[1] = entry[2] = static_cast<std::uint8_t>(i);
    }
    return h;
}

// The whole file to fd; returns 0 or the errno to report.
int WriteBmp(int fd, const std::uint8_t* bits, int width, int height, std::uint32_t stride)
{
    const std::uint32_t imageBytes = stride * static_cast<std::uint32_t>(height);
    const auto headers = MakeHeaders(width, height, imageBytes);
    if (const int error = WriteAll(fd, headers.data(), headers.size()))
        return error;

    // Whole padded rows, about 1 MiB at a time; the padding stays zero.
    const std::size_t rowsPerChunk = std::max<std::size_t>(1, (std::size_t{1} << 20) / stride);
    std::vector<std::uint8_t> chunk(std::min<std::size_t>(rowsPerChunk, static_cast<std::size_t>(height)) * stride, 0);
    for (int y = 0; y < height;) {
        const int rows = static_cast<int>(std::min<std::size_t>(rowsPerChunk, static_cast<std::size_t>(height - y)));
        for (int r = 0; r < rows; ++r)
            std::copy_n(bits + static_cast<std::size_t>(y + r) * width, width,
                        chunk.data() + static_cast<std::size_t>(r) * stride);
        if (const int error = WriteAll(fd, chunk.data(), static_cast<std::size_t>(rows) * stride))
            return error;
        y += rows;
    }
    return 0;
}

}  // namespace

bool CDibImage::SaveAsBmp(const std::string& path) const
{
    if (!m_pBits || m_nWidth < 0 || m_nHeight < 0)
        return false;
    const std::uint64_t stride = (static_cast<std::uint64_t>(m_nWidth) * 8 + 31) / 32 * 4;
    // bfSize is a 32-bit field: larger pictures cannot be written as BMP.
    if (kHeadersBytes + stride * static_cast<std::uint64_t>(m_nHeight) > std::numeric_limits<std::uint32_t>::max()) {
        ReportFileError(EFBIG, path);
        return false;
    }
    return SaveFileAtomically(path, [this, stride](int fd) {
        return WriteBmp(fd, m_pBits.get(), m_nWidth, m_nHeight, static_cast<std::uint32_t>(stride));
    });
}
