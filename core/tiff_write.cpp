// SaveAsTiff: the gray face as an 8-bit one-channel TIFF file.
//
// Classic little-endian TIFF, one page: width, height, 8 bits per sample, one
// sample per pixel, min-is-black, contiguous planes, Deflate compression
// (zlib level 6) with horizontal differencing (Predictor 2), strips of about
// 64 KiB from the top of the picture down. The file is made in memory by
// libtiff and written through a temporary file like every export
// (core/atomic_save.h).
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "core/atomic_save.h"
#include "core/dib_image.h"

namespace {

// A growing file in memory, as libtiff's client procedures see it.
struct MemoryOutput {
    explicit MemoryOutput(std::vector<std::uint8_t>& target) : bytes(target) {}
    std::vector<std::uint8_t>& bytes;
    std::uint64_t position = 0;
    bool failed = false;
};

tmsize_t ReadProc(thandle_t handle, void* target, tmsize_t count)
{
    auto* out = static_cast<MemoryOutput*>(handle);
    if (count <= 0 || out->position >= out->bytes.size())
        return 0;
    const std::uint64_t n = std::min<std::uint64_t>(static_cast<std::uint64_t>(count), out->bytes.size() - out->position);
    std::memcpy(target, out->bytes.data() + out->position, n);
    out->position += n;
    return static_cast<tmsize_t>(n);
}

tmsize_t WriteProc(thandle_t handle, void* data, tmsize_t count)
{
    auto* out = static_cast<MemoryOutput*>(handle);
    if (count < 0)
        return -1;
    try {
        const std::uint64_t end = out->position + static_cast<std::uint64_t>(count);
        if (end > out->bytes.size())
            out->bytes.resize(end);
        std::memcpy(out->bytes.data() + out->position, data, static_cast<std::size_t>(count));
        out->position = end;
        return count;
    } catch (const std::bad_alloc&) {
        out->failed = true;
        return -1;
    }
}

toff_t SeekProc(thandle_t handle, toff_t offset, int whence)
{
    auto* out = static_cast<MemoryOutput*>(handle);
    const std::uint64_t base = whence == SEEK_CUR ? out->position : whence == SEEK_END ? out->bytes.size() : 0;
    out->position = base + offset;
    return out->position;
}

int CloseProc(thandle_t)
{
    return 0;
}

toff_t SizeProc(thandle_t handle)
{
    return static_cast<MemoryOutput*>(handle)->bytes.size();
}

int MapProc(thandle_t, void**, toff_t*)
{
    return 0;
}

void UnmapProc(thandle_t, void*, toff_t)
{
}

int OnError(TIFF*, void* user, const char*, const char*, va_list)
{
    static_cast<MemoryOutput*>(user)->failed = true;
    return 1;
}

int OnWarning(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

struct OptionsFreer {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

bool EncodeTiff(const std::uint8_t* bits, int width, int height, std::vector<std::uint8_t>& bytes)
{
    MemoryOutput out(bytes);
    std::unique_ptr<TIFFOpenOptions, OptionsFreer> options(TIFFOpenOptionsAlloc());
    if (!options)
        return false;
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), OnError, &out);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), OnWarning, &out);
    out.bytes.reserve(static_cast<std::size_t>(width) * height / 2 + 4096);
    TIFF* tif = TIFFClientOpenExt("image", "wl", &out, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc, MapProc, UnmapProc,
                                  options.get());
    if (!tif)
        return false;
    const std::uint32_t rowsPerStrip = static_cast<std::uint32_t>(std::max(1, std::min(height, 65536 / width)));
    bool written = TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(width)) &&
                   TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(height)) &&
                   TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8) && TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1) &&
                   TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK) &&
                   TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
                   TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE) &&
                   TIFFSetField(tif, TIFFTAG_ZIPQUALITY, 6) && TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL) &&
                   TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    // libtiff's predictor works in place: each row goes through a copy.
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width));
    for (int y = 0; written && y < height; ++y) {
        const std::uint8_t* source = bits + static_cast<std::size_t>(height - 1 - y) * width;
        std::copy_n(source, width, row.data());
        written = TIFFWriteScanline(tif, row.data(), static_cast<std::uint32_t>(y), 0) == 1;
    }
    written = written && TIFFWriteDirectory(tif);
    TIFFClose(tif);
    return written && !out.failed;
}

}  // namespace

bool CDibImage::SaveAsTiff(const std::string& path) const
{
    // TIFF holds pictures of at least one pixel.
    if (!m_pBits || m_nWidth <= 0 || m_nHeight <= 0)
        return false;
    return SaveEncodedFile(
        path, [this](std::vector<std::uint8_t>& bytes) { return EncodeTiff(m_pBits.get(), m_nWidth, m_nHeight, bytes); });
}
