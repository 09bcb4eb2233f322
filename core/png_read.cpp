// PNG reader over libpng; the rules are listed in png_read.h.
//
// libpng reports a fatal error by longjmp to the point set with setjmp. The
// jump must never skip a C++ destructor, so the function that calls setjmp
// keeps no C++ objects in its frame: what it allocates is recorded in a state
// the caller owns and frees on every path, and the raster's buffer is made by
// a helper that cannot throw.
#include "core/png_read.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "core/decode_limits.h"
#include "core/gray_weights.h"
#include "core/sample_widen.h"

namespace {

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// Ancillary chunks libpng would otherwise decode (and decompress) for nothing.
constexpr png_byte kSkippedChunks[] = {
    'i',  'C', 'C',  'P', '\0', 'z',  'T', 'X',  't', '\0', 'i',  'T', 'X',  't', '\0', 't',  'E',
    'X',  't', '\0', 's', 'P',  'L',  'T', '\0', 'e', 'X',  'I',  'f', '\0', 't', 'I',  'M',  'E',
    '\0', 'p', 'C',  'A', 'L',  '\0', 's', 'C',  'A', 'L',  '\0', 'h', 'I',  'S', 'T',  '\0',
};

// Everything a decoding allocates, freed by DecodePng whichever way it ends.
struct PngState {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t offset = 0;
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::uint8_t* rows = nullptr;     // one decoded row, or every row of an interlaced picture
    std::uint8_t* widened = nullptr;  // one row of 16-bit colour narrowed to 8 bits
    bool readingRows = false;
    bool damaged = false;
};

void ReadFromMemory(png_structp png, png_bytep target, png_size_t count)
{
    auto* state = static_cast<PngState*>(png_get_io_ptr(png));
    if (count > state->size - state->offset)
        png_error(png, "Read Error");
    std::memcpy(target, state->data + state->offset, count);
    state->offset += count;
}

// Jumps back to the setjmp in ReadPicture; were it to return, libpng would
// print the message to stderr before jumping.
[[noreturn]] void OnError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

// A warning while the rows are read means libpng has made up pixels.
void OnWarning(png_structp png, png_const_charp)
{
    auto* state = static_cast<PngState*>(png_get_error_ptr(png));
    if (state->readingRows)
        state->damaged = true;
}

std::uint8_t Narrow16(const std::uint8_t* bigEndian)
{
    return WidenSample((unsigned{bigEndian[0]} << 8) | bigEndian[1], 65535);
}

// One decoded row (gray or RGB, 8 or 16 bits) into its gray levels.
void RowToGray(const std::uint8_t* row, int width, int channels, int depth, std::uint8_t* widened, std::uint8_t* gray)
{
    const std::size_t count = static_cast<std::size_t>(width);
    if (channels == 1 && depth == 8) {
        std::memcpy(gray, row, count);
    } else if (channels == 1) {
        for (std::size_t x = 0; x < count; ++x)
            gray[x] = Narrow16(row + 2 * x);
    } else if (depth == 8) {
        WeighRgbRow(row, count, gray);
    } else {
        for (std::size_t i = 0; i < 3 * count; ++i)
            widened[i] = Narrow16(row + 2 * i);
        WeighRgbRow(widened, count, gray);
    }
}

// The decoding proper; false when libpng failed or the picture is refused.
bool ReadPicture(PngState& s, CRgbRaster& out)
{
    if (setjmp(png_jmpbuf(s.png)))
        return false;
    png_set_read_fn(s.png, &s, ReadFromMemory);
    png_set_user_limits(s.png, 0x7FFFFFFF, 0x7FFFFFFF);
    png_set_chunk_malloc_max(s.png, 16u << 20);
    png_set_keep_unknown_chunks(s.png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    png_set_keep_unknown_chunks(s.png, PNG_HANDLE_CHUNK_NEVER, kSkippedChunks, static_cast<int>(sizeof kSkippedChunks / 5));
    png_read_info(s.png, s.info);

    const png_uint_32 width = png_get_image_width(s.png, s.info);
    const png_uint_32 height = png_get_image_height(s.png, s.info);
    const std::uint64_t pixels = std::uint64_t{width} * height;
    if (pixels == 0 || pixels > PixelBudgetForFile(s.size))
        return false;

    // Palette to RGB, gray below 8 bits to 8, tRNS to alpha; then alpha dropped.
    png_set_expand(s.png);
    png_set_strip_alpha(s.png);
    const int passes = png_set_interlace_handling(s.png);
    png_read_update_info(s.png, s.info);
    const int channels = png_get_channels(s.png, s.info);
    const int depth = png_get_bit_depth(s.png, s.info);
    const std::size_t rowBytes = png_get_rowbytes(s.png, s.info);
    if ((channels != 1 && channels != 3) || (depth != 8 && depth != 16) ||
        rowBytes != std::size_t{width} * channels * (depth / 8))
        return false;
    if (!MakeGrayFace(out, static_cast<int>(width), static_cast<int>(height)))
        return false;
    if (channels == 3 && depth == 16) {
        s.widened = static_cast<std::uint8_t*>(std::malloc(std::size_t{width} * 3));
        if (!s.widened)
            return false;
    }

    s.readingRows = true;
    if (passes == 1) {
        s.rows = static_cast<std::uint8_t*>(std::malloc(rowBytes));
        if (!s.rows)
            return false;
        for (png_uint_32 y = 0; y < height; ++y) {
            png_read_row(s.png, s.rows, nullptr);
            RowToGray(s.rows, static_cast<int>(width), channels, depth, s.widened, out.GrayRow(static_cast<int>(y)));
        }
    } else {
        // Adam7 fills every row in each pass: the whole decoded picture is kept.
        s.rows = static_cast<std::uint8_t*>(std::malloc(rowBytes * height));
        if (!s.rows)
            return false;
        for (int pass = 0; pass < passes; ++pass)
            for (png_uint_32 y = 0; y < height; ++y)
                png_read_row(s.png, s.rows + rowBytes * y, nullptr);
        for (png_uint_32 y = 0; y < height; ++y)
            RowToGray(s.rows + rowBytes * y, static_cast<int>(width), channels, depth, s.widened,
                      out.GrayRow(static_cast<int>(y)));
    }
    if (s.damaged)
        return false;
    s.readingRows = false;
    // Reads on to IEND, so a file cut after its image data is seen too.
    png_read_end(s.png, nullptr);
    return true;
}

}  // namespace

bool HasPngSignature(const std::uint8_t* data, std::size_t size)
{
    return data != nullptr && size >= sizeof kSignature && std::memcmp(data, kSignature, sizeof kSignature) == 0;
}

bool DecodePng(const std::uint8_t* data, std::size_t size, CRgbRaster& out)
{
    if (!HasPngSignature(data, size))
        return false;
    PngState state;
    state.data = data;
    state.size = size;
    state.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, OnError, OnWarning);
    if (state.png)
        state.info = png_create_info_struct(state.png);
    const bool decoded = state.info != nullptr && ReadPicture(state, out);
    png_destroy_read_struct(&state.png, state.info ? &state.info : nullptr, nullptr);
    std::free(state.rows);
    std::free(state.widened);
    return decoded && !state.damaged;
}
