// SaveAsPng: the gray face as an 8-bit one-channel PNG file.
//
// IHDR: width, height, bit depth 8, colour type 0 (gray), not interlaced;
// then the picture's rows from the top (buffer row height - 1) down, filtered
// and compressed with libpng's defaults (adaptive filters, zlib level 6), and
// IEND. No other chunk. The file is made in memory and written through a
// temporary file like every export (core/atomic_save.h).
//
// libpng reports a fatal error by longjmp; the function that calls setjmp
// holds no C++ objects, and the output buffer belongs to the caller.
#include <png.h>

#include <csetjmp>
#include <new>
#include <vector>

#include "core/atomic_save.h"
#include "core/dib_image.h"

namespace {

struct PngWriteState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<std::uint8_t>* bytes = nullptr;
};

void WriteToMemory(png_structp png, png_bytep data, png_size_t count)
{
    auto* state = static_cast<PngWriteState*>(png_get_io_ptr(png));
    bool stored = true;
    try {
        state->bytes->insert(state->bytes->end(), data, data + count);
    } catch (const std::bad_alloc&) {
        stored = false;
    }
    if (!stored)
        png_error(png, "Out of memory");
}

void FlushNothing(png_structp)
{
}

// Jumps back to the setjmp in EncodeRows; were it to return, libpng would
// print the message to stderr before jumping.
[[noreturn]] void OnError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp)
{
}

bool EncodeRows(PngWriteState& s, const std::uint8_t* bits, int width, int height)
{
    if (setjmp(png_jmpbuf(s.png)))
        return false;
    png_set_write_fn(s.png, &s, WriteToMemory, FlushNothing);
    png_set_IHDR(s.png, s.info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_GRAY,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(s.png, s.info);
    for (int y = height - 1; y >= 0; --y)
        png_write_row(s.png, bits + static_cast<std::size_t>(y) * width);
    png_write_end(s.png, nullptr);
    return true;
}

// The whole file in memory; false when libpng failed (out of memory).
bool EncodePng(const std::uint8_t* bits, int width, int height, std::vector<std::uint8_t>& bytes)
{
    bytes.reserve(static_cast<std::size_t>(width) * height / 2 + 4096);
    PngWriteState state;
    state.bytes = &bytes;
    state.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, OnError, OnWarning);
    if (state.png)
        state.info = png_create_info_struct(state.png);
    const bool encoded = state.info != nullptr && EncodeRows(state, bits, width, height);
    png_destroy_write_struct(&state.png, state.info ? &state.info : nullptr);
    return encoded;
}

}  // namespace

bool CDibImage::SaveAsPng(const std::string& path) const
{
    // PNG holds pictures of at least one pixel.
    if (!m_pBits || m_nWidth <= 0 || m_nHeight <= 0)
        return false;
    return SaveEncodedFile(
        path, [this](std::vector<std::uint8_t>& bytes) { return EncodePng(m_pBits.get(), m_nWidth, m_nHeight, bytes); });
}
