// TIFF reader over libtiff; the rules are listed in tiff_read.h.
//
// The file is read from memory through libtiff's client procedures, with
// error and warning handlers of this decoding's own (libtiff's process-wide
// handlers, which print to stderr, are silenced once). libtiff returns its
// errors, so the decoding may hold C++ objects; allocation failures throw
// std::bad_alloc and are refused like any other failure.
#include "core/tiff_read.h"

#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "core/decode_limits.h"
#include "core/large_buffer.h"
#include "core/sample_widen.h"

namespace {

// One strip row or tile, and libtiff's own largest single allocation.
constexpr std::uint64_t kMaxBufferBytes = std::uint64_t{256} << 20;

// The file as libtiff sees it, and what its handlers have reported.
struct MemoryFile {
    const std::uint8_t* data = nullptr;
    std::uint64_t size = 0;
    // SeekProc may set this past size; ReadProc then returns 0 bytes.
    std::uint64_t position = 0;
    // Raised by CTiffPicture::Read just before the pixels are read; from then on a warning counts
    // as damage.
    bool readingPixels = false;
    // Set by OnError at any time and by OnWarning during pixel reading; checked after opening and
    // after every row or tile.
    bool failed = false;
};

// Copies at most the bytes left, so a read running past the end comes back short; a non-positive
// count or a position at or past the end gives 0.
tmsize_t ReadProc(thandle_t handle, void* target, tmsize_t count)
{
    auto* file = static_cast<MemoryFile*>(handle);
    if (count <= 0 || file->position >= file->size)
        return 0;
    const std::uint64_t n = std::min<std::uint64_t>(static_cast<std::uint64_t>(count), file->size - file->position);
    std::memcpy(target, file->data + file->position, n);
    file->position += n;
    return static_cast<tmsize_t>(n);
}

tmsize_t WriteProc(thandle_t, void*, tmsize_t)
{
    return -1;
}

// Sets the position from the start, the current position or the end; an unknown whence gives -1.
toff_t SeekProc(thandle_t handle, toff_t offset, int whence)
{
    auto* file = static_cast<MemoryFile*>(handle);
    std::uint64_t base = 0;
    if (whence == SEEK_CUR)
        base = file->position;
    else if (whence == SEEK_END)
        base = file->size;
    else if (whence != SEEK_SET)
        return static_cast<toff_t>(-1);
    // A position that would wrap past UINT64_MAX is refused; one merely past the end is allowed
    // and reads nothing.
    if (offset > UINT64_MAX - base)
        return static_cast<toff_t>(-1);
    file->position = base + offset;
    return file->position;
}

int CloseProc(thandle_t)
{
    return 0;
}

toff_t SizeProc(thandle_t handle)
{
    return static_cast<MemoryFile*>(handle)->size;
}

// Returning 0 refuses mapping, in line with the "m" flag given at opening.
int MapProc(thandle_t, void**, toff_t*)
{
    return 0;
}

void UnmapProc(thandle_t, void*, toff_t)
{
}

// Records the failure in this decoding's MemoryFile, passed as user, so decodings running at the
// same time keep their own flags.
int OnError(TIFF*, void* user, const char*, const char*, va_list)
{
    static_cast<MemoryFile*>(user)->failed = true;
    return 1;  // handled: nothing reaches the process-wide handler
}

// Unknown tags and the like are reported while the directory is read and
// change no pixel; a warning about the pixel data means it is damaged.
int OnWarning(TIFF*, void* user, const char*, const char*, va_list)
{
    auto* file = static_cast<MemoryFile*>(user);
    if (file->readingPixels)
        file->failed = true;
    return 1;
}

// Clears libtiff's global handlers once per process, even with several threads decoding at the
// same time; the handlers set per file in DecodeTiff are separate from these.
void SilenceProcessWideHandlers()
{
    static std::once_flag once;
    std::call_once(once, [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
    });
}

// Deleters for unique_ptr, so the TIFF handle and the open options are released on every return
// and on a thrown bad_alloc.
struct TiffCloser {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};

struct OptionsFreer {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

// Gray pixels go straight into the gray face; Rgb and Palette pixels fill the top-down colour
// rows.
enum class Kind { Gray, Rgb, Palette };

// One sample of a decoded row: the index-th sample of the row's samples.
inline std::uint32_t SampleAt(const std::uint8_t* row, std::uint64_t index, int bits)
{
    // Samples of 1, 2 and 4 bits are packed most significant first; for 4 bits, index 3 is bit 12,
    // the low nibble of byte 1 (shift 8 - 4 - 4 = 0, mask 15).
    switch (bits) {
    case 8:
        return row[index];
    case 16: {
        std::uint16_t v;
        std::memcpy(&v, row + 2 * index, 2);  // libtiff has put it in host order
        return v;
    }
    default: {
        const std::uint64_t bit = index * static_cast<std::uint64_t>(bits);
        return (row[bit >> 3] >> (8 - bits - static_cast<int>(bit & 7))) & ((1u << bits) - 1);
    }
    }
}

// The first page's pixels into a raster, strip row by strip row or tile by tile.
class CTiffPicture {
public:
    CTiffPicture(TIFF* tif, MemoryFile& file, CRgbRaster& out) : m_tif(tif), m_file(file), m_out(out) {}

    // Order matters: the tables need the bit depth and kind from the layout, and readingPixels is
    // raised only after the header work so that directory warnings stay harmless.
    bool Read()
    {
        if (!ReadLayout() || !MakeTables() || !MakeRaster())
            return false;
        m_file.readingPixels = true;
        const bool read = TIFFIsTiled(m_tif) ? ReadTiles() : ReadStrips();
        // A warning raised during the last row or tile is caught here even when the read call
        // itself succeeded.
        return read && !m_file.failed;
    }

private:
    bool ReadLayout()
    {
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::uint16_t photometric = 0;
        std::uint16_t compression = COMPRESSION_NONE;
        std::uint16_t sampleFormat = SAMPLEFORMAT_UINT;
        std::uint16_t planar = PLANARCONFIG_CONTIG;
        // Width, height and photometric must be present; the other tags fall back to libtiff's
        // defaults.
        if (!TIFFGetField(m_tif, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(m_tif, TIFFTAG_IMAGELENGTH, &height) ||
            !TIFFGetField(m_tif, TIFFTAG_PHOTOMETRIC, &photometric))
            return false;
        TIFFGetFieldDefaulted(m_tif, TIFFTAG_BITSPERSAMPLE, &m_bits);
        TIFFGetFieldDefaulted(m_tif, TIFFTAG_SAMPLESPERPIXEL, &m_samplesPerPixel);
        TIFFGetFieldDefaulted(m_tif, TIFFTAG_SAMPLEFORMAT, &sampleFormat);
        TIFFGetFieldDefaulted(m_tif, TIFFTAG_PLANARCONFIG, &planar);
        TIFFGetFieldDefaulted(m_tif, TIFFTAG_COMPRESSION, &compression);
        const std::uint64_t pixels = std::uint64_t{width} * height;
        // The budget ties the picture to its file length; only unsigned integer samples are read,
        // so float and signed samples are refused.
        if (pixels == 0 || pixels > PixelBudgetForFile(m_file.size) || sampleFormat != SAMPLEFORMAT_UINT)
            return false;
        // Old-style JPEG and any codec not built into this libtiff are refused up front.
        if (compression == COMPRESSION_OJPEG || !TIFFIsCODECConfigured(compression))
            return false;
        if (m_bits != 1 && m_bits != 2 && m_bits != 4 && m_bits != 8 && m_bits != 16)
            return false;

        switch (photometric) {
        case PHOTOMETRIC_MINISBLACK:
        case PHOTOMETRIC_MINISWHITE:
            m_kind = Kind::Gray;
            m_minIsWhite = photometric == PHOTOMETRIC_MINISWHITE;
            m_colourSamples = 1;
            break;
        case PHOTOMETRIC_PALETTE:
            m_kind = Kind::Palette;
            m_colourSamples = 1;
            break;
        case PHOTOMETRIC_RGB:
            m_kind = Kind::Rgb;
            m_colourSamples = 3;
            if (m_bits != 8 && m_bits != 16)
                return false;
            break;
        case PHOTOMETRIC_YCBCR:
            // Only inside JPEG, where libjpeg turns it into RGB rows.
            if (compression != COMPRESSION_JPEG || m_bits != 8 || planar != PLANARCONFIG_CONTIG ||
                !TIFFSetField(m_tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB))
                return false;
            m_kind = Kind::Rgb;
            m_colourSamples = 3;
            break;
        default:
            return false;
        }
        // Extra samples such as alpha may follow the colour samples; fewer than the colour needs
        // is refused.
        if (m_samplesPerPixel < m_colourSamples)
            return false;
        // With a single sample per pixel the two planar layouts store the same bytes, so only
        // several samples count as separate.
        m_separate = planar == PLANARCONFIG_SEPARATE && m_samplesPerPixel > 1;
        m_width = width;
        m_height = height;
        return true;
    }

    // Sample value -> 8-bit level (gray and RGB) or colour (palette).
    bool MakeTables()
    {
        const std::uint32_t maxval = (1u << m_bits) - 1;
        if (m_kind != Kind::Palette) {
            m_levels = WidenTable(maxval);
            // Reversing maps v to the level of maxval - v: at 1 bit the table {0, 255} becomes
            // {255, 0}, so a 0 sample is white.
            if (m_minIsWhite)
                std::reverse(m_levels.begin(), m_levels.end());
            return true;
        }
        std::uint16_t* maps[3] = {};
        // All three channel maps must be present; each is then read for maxval + 1 entries.
        if (!TIFFGetField(m_tif, TIFFTAG_COLORMAP, &maps[0], &maps[1], &maps[2]) || !maps[0] || !maps[1] || !maps[2])
            return false;
        const std::size_t entries = std::size_t{maxval} + 1;
        // Maps whose every entry is below 256 are taken as 8-bit values; otherwise each 16-bit
        // entry keeps its high byte, so 65535 becomes 255 and 32768 becomes 128.
        bool eightBit = true;
        for (const std::uint16_t* map : maps)
            eightBit = eightBit && std::all_of(map, map + entries, [](std::uint16_t v) { return v < 256; });
        for (int c = 0; c < 3; ++c) {
            m_palette[c].resize(entries);
            for (std::size_t i = 0; i < entries; ++i)
                m_palette[c][i] = static_cast<std::uint8_t>(eightBit ? maps[c][i] : maps[c][i] >> 8);
        }
        return true;
    }

    // Gray pictures get the gray face; the others get width * height * 3 colour bytes with gray
    // dropped, the colour form that Complete() accepts.
    bool MakeRaster()
    {
        if (m_kind == Kind::Gray)
            return MakeGrayFace(m_out, static_cast<int>(m_width), static_cast<int>(m_height));
        m_out.width = static_cast<int>(m_width);
        m_out.height = static_cast<int>(m_height);
        m_out.gray.reset();
        ResizeLarge(m_out.rgb, m_out.PixelCount() * 3);
        return true;
    }

    // count pixels of a decoded row, the first at column x of picture row y.
    // plane is the sample a separate plane holds, or -1 for contiguous samples.
    void Store(const std::uint8_t* row, std::uint32_t x, std::uint32_t count, std::uint32_t y, int plane)
    {
        // Contiguous pixels sit samplesPerPixel samples apart, extra samples skipped; a separate
        // plane holds one sample per pixel. For 8-bit RGBA, pixel 2's blue is sample 2 * 4 + 2 =
        // 10.
        const std::uint64_t stride = plane < 0 ? m_samplesPerPixel : 1;
        if (m_kind == Kind::Gray) {
            if (plane > 0)
                return;
            std::uint8_t* gray = m_out.GrayRow(static_cast<int>(y)) + x;
            for (std::uint32_t i = 0; i < count; ++i)
                gray[i] = m_levels[SampleAt(row, i * stride, m_bits)];
            return;
        }
        std::uint8_t* rgb = m_out.Row(static_cast<int>(y)) + std::size_t{x} * 3;
        if (m_kind == Kind::Palette) {
            if (plane > 0)
                return;
            for (std::uint32_t i = 0; i < count; ++i) {
                const std::uint32_t index = SampleAt(row, i * stride, m_bits);
                for (int c = 0; c < 3; ++c)
                    rgb[3 * i + c] = m_palette[c][index];
            }
            return;
        }
        // Contiguous rows fill channels 0 to 2 at once; a separate plane fills its own channel,
        // plane 1 giving green, and a plane past 2 fills none.
        const int first = plane < 0 ? 0 : plane;
        const int last = plane < 0 ? 2 : std::min(plane, 2);
        for (int c = first; c <= last; ++c) {
            const std::uint64_t offset = plane < 0 ? static_cast<std::uint64_t>(c) : 0;
            for (std::uint32_t i = 0; i < count; ++i)
                rgb[3 * i + c] = m_levels[SampleAt(row, i * stride + offset, m_bits)];
        }
    }

    // Separate layouts read one plane per colour sample; planes of extra samples are never read.
    int Planes() const { return m_separate ? m_colourSamples : 1; }

    bool ReadStrips()
    {
        // One decoded row sizes the buffer; a zero or oversized size from the header is refused
        // before allocating.
        const std::uint64_t rowBytes = TIFFScanlineSize64(m_tif);
        if (rowBytes == 0 || rowBytes > kMaxBufferBytes)
            return false;
        std::vector<std::uint8_t> row(rowBytes);
        // Each plane is read in turn with its rows from the top, and every read is followed by a
        // check of the handler flag.
        for (int plane = 0; plane < Planes(); ++plane) {
            for (std::uint32_t y = 0; y < m_height; ++y) {
                if (TIFFReadScanline(m_tif, row.data(), y, static_cast<std::uint16_t>(plane)) < 0 || m_file.failed)
                    return false;
                Store(row.data(), 0, m_width, y, m_separate ? plane : -1);
            }
        }
        return true;
    }

    bool ReadTiles()
    {
        std::uint32_t tileWidth = 0;
        std::uint32_t tileHeight = 0;
        if (!TIFFGetField(m_tif, TIFFTAG_TILEWIDTH, &tileWidth) || !TIFFGetField(m_tif, TIFFTAG_TILELENGTH, &tileHeight) ||
            tileWidth == 0 || tileHeight == 0)
            return false;
        // Tiles cover the picture rounded up: width 100 in 64-wide tiles gives 2 across, the
        // second tile holding 36 real columns.
        const std::uint64_t across = (std::uint64_t{m_width} + tileWidth - 1) / tileWidth;
        const std::uint64_t down = (std::uint64_t{m_height} + tileHeight - 1) / tileHeight;
        const std::uint64_t tileBytes = TIFFTileSize64(m_tif);
        const std::uint64_t tileRowBytes = TIFFTileRowSize64(m_tif);
        // Every tile decodes at its full size even at the right and bottom edges, so the padded
        // area is held to the budget; tileRowBytes * tileHeight within tileBytes keeps each row
        // taken below inside the tile buffer.
        if (across * tileWidth * down * tileHeight > PixelBudgetForFile(m_file.size) || tileBytes == 0 ||
            tileBytes > kMaxBufferBytes || tileRowBytes == 0 || tileRowBytes * tileHeight > tileBytes)
            return false;
        std::vector<std::uint8_t> tile(tileBytes);
        for (int plane = 0; plane < Planes(); ++plane) {
            for (std::uint32_t y = 0; y < m_height; y += tileHeight) {
                for (std::uint32_t x = 0; x < m_width; x += tileWidth) {
                    if (TIFFReadTile(m_tif, tile.data(), x, y, 0, static_cast<std::uint16_t>(plane)) < 0 || m_file.failed)
                        return false;
                    // Edge tiles are clipped to the picture; their padding columns and rows are
                    // decoded but never stored.
                    const std::uint32_t columns = std::min(tileWidth, m_width - x);
                    const std::uint32_t rows = std::min(tileHeight, m_height - y);
                    for (std::uint32_t r = 0; r < rows; ++r)
                        Store(tile.data() + r * tileRowBytes, x, columns, y + r, m_separate ? plane : -1);
                }
            }
        }
        return true;
    }

    TIFF* m_tif;
    MemoryFile& m_file;
    CRgbRaster& m_out;
    std::uint32_t m_width = 0;
    std::uint32_t m_height = 0;
    std::uint16_t m_bits = 1;
    std::uint16_t m_samplesPerPixel = 1;
    int m_colourSamples = 1;
    Kind m_kind = Kind::Gray;
    bool m_minIsWhite = false;
    bool m_separate = false;
    std::vector<std::uint8_t> m_levels;
    std::array<std::vector<std::uint8_t>, 3> m_palette;
};

}  // namespace

// "II" marks little-endian and "MM" big-endian byte order, followed by 42 for classic TIFF or 43
// for BigTIFF in that order.
bool HasTiffSignature(const std::uint8_t* data, std::size_t size)
{
    if (data == nullptr || size < 4)
        return false;
    const bool little = data[0] == 'I' && data[1] == 'I' && (data[2] == 42 || data[2] == 43) && data[3] == 0;
    const bool big = data[0] == 'M' && data[1] == 'M' && data[2] == 0 && (data[3] == 42 || data[3] == 43);
    return little || big;
}

bool DecodeTiff(const std::uint8_t* data, std::size_t size, CRgbRaster& out)
{
    if (!HasTiffSignature(data, size))
        return false;
    SilenceProcessWideHandlers();
    MemoryFile file;
    file.data = data;
    file.size = size;
    try {
        std::unique_ptr<TIFFOpenOptions, OptionsFreer> options(TIFFOpenOptionsAlloc());
        if (!options)
            return false;
        // Bounds any single allocation libtiff makes for this file, the same limit as the row and
        // tile buffers.
        TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), static_cast<tmsize_t>(kMaxBufferBytes));
        TIFFOpenOptionsSetErrorHandlerExtR(options.get(), OnError, &file);
        TIFFOpenOptionsSetWarningHandlerExtR(options.get(), OnWarning, &file);
        // "m": no memory mapping, so libtiff never works inside the caller's bytes.
        std::unique_ptr<TIFF, TiffCloser> tif(TIFFClientOpenExt("image", "rm", &file, ReadProc, WriteProc, SeekProc, CloseProc,
                                                                SizeProc, MapProc, UnmapProc, options.get()));
        // Directory errors reach OnError, possibly while a handle still comes back, so both are
        // checked.
        if (!tif || file.failed)
            return false;
        // The directory TIFFClientOpenExt has read is the first, so only the first page is
        // decoded.
        return CTiffPicture(tif.get(), file, out).Read();
    } catch (const std::bad_alloc&) {
        return false;
    }
}
