// Netpbm reader; the rules are listed in pnm_read.h.
#include "core/pnm_read.h"

#include <algorithm>
#include <new>
#include <vector>

#include "core/decode_limits.h"
#include "core/gray_weights.h"
#include "core/sample_widen.h"

namespace {

// The six ASCII white-space bytes, tested directly so that no locale can change which bytes
// separate header fields and samples.
bool IsSpace(std::uint8_t c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool IsDigit(std::uint8_t c)
{
    return c >= '0' && c <= '9';
}

// A read position over the file's bytes: every method tests it against m_size before reading and
// reports failure instead of reading past the end.
class CCursor {
public:
    CCursor(const std::uint8_t* data, std::size_t size, std::size_t position) : m_data(data), m_size(size), m_pos(position) {}

    // A comment runs from '#' up to its line end, either '\n' or '\r'; that end byte is then
    // skipped on the next turn as white space.
    void SkipSpaceAndComments()
    {
        while (m_pos < m_size) {
            if (IsSpace(m_data[m_pos])) {
                ++m_pos;
            } else if (m_data[m_pos] == '#') {
                while (m_pos < m_size && m_data[m_pos] != '\n' && m_data[m_pos] != '\r')
                    ++m_pos;
            } else {
                break;
            }
        }
    }

    // A decimal number after white space and comments, at most limit.
    bool ReadNumber(std::uint32_t limit, std::uint32_t& value)
    {
        SkipSpaceAndComments();
        // A sign, a letter or the end of the file where a number belongs fails the read.
        if (m_pos >= m_size || !IsDigit(m_data[m_pos]))
            return false;
        std::uint64_t v = 0;
        while (m_pos < m_size && IsDigit(m_data[m_pos])) {
            v = v * 10 + (m_data[m_pos++] - '0');
            // Checked after every digit, so v never exceeds limit * 10 + 9 and cannot overflow;
            // with limit 255, "256" fails at its third digit while "0255" gives 255.
            if (v > limit)
                return false;
        }
        value = static_cast<std::uint32_t>(v);
        return true;
    }

    // One bitmap digit: ASCII bitmaps may run their 0s and 1s together.
    bool ReadBit(std::uint32_t& value)
    {
        SkipSpaceAndComments();
        // Each call takes one digit, so "101" gives 1, 0 and 1 in three calls.
        if (m_pos >= m_size || (m_data[m_pos] != '0' && m_data[m_pos] != '1'))
            return false;
        value = m_data[m_pos++] - '0';
        return true;
    }

    // The single white-space byte between a binary header and its raster.
    bool ReadRasterSeparator()
    {
        // No comment skipping here: the raster starts on the byte after this one, even when that
        // byte is itself white space or '#'.
        if (m_pos >= m_size || !IsSpace(m_data[m_pos]))
            return false;
        ++m_pos;
        return true;
    }

    std::size_t Position() const { return m_pos; }
    std::size_t Remaining() const { return m_size - m_pos; }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos;
};

struct PnmHeader {
    int type = 0;  // 1..6
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t maxval = 1;
    int channels = 1;
    bool Binary() const { return type >= 4; }
    bool Bitmap() const { return type == 1 || type == 4; }
};

// Binary rows: every byte must be in the file.
bool ReadBinary(const PnmHeader& h, const std::uint8_t* raster, std::size_t available, CRgbRaster& out)
{
    // Samples of maxval above 255 take two bytes, most significant first.
    const std::uint64_t bytesPerSample = h.maxval > 255 ? 2 : 1;
    // A bitmap row packs eight pixels per byte and pads its last byte: width 10 gives 2 bytes per
    // row.
    const std::uint64_t rowBytes = h.Bitmap() ? (std::uint64_t{h.width} + 7) / 8
                                              : std::uint64_t{h.width} * h.channels * bytesPerSample;
    // The whole raster must be in the file before the gray face is allocated, so a short file is
    // refused without spending memory.
    if (rowBytes * h.height > available || !MakeGrayFace(out, static_cast<int>(h.width), static_cast<int>(h.height)))
        return false;
    const std::vector<std::uint8_t> levels = WidenTable(h.maxval);
    std::vector<std::uint8_t> colour(h.channels == 3 ? std::size_t{h.width} * 3 : 0);
    for (std::uint32_t y = 0; y < h.height; ++y) {
        const std::uint8_t* row = raster + rowBytes * y;
        std::uint8_t* gray = out.GrayRow(static_cast<int>(y));
        if (h.Bitmap()) {
            // Most significant bit first: pixel 9 is bit 6 of the row's second byte, and a set bit
            // is black.
            for (std::uint32_t x = 0; x < h.width; ++x)
                gray[x] = (row[x >> 3] >> (7 - (x & 7))) & 1 ? 0 : 255;
            continue;
        }
        const std::size_t samples = std::size_t{h.width} * h.channels;
        std::uint8_t* target = h.channels == 3 ? colour.data() : gray;
        for (std::size_t i = 0; i < samples; ++i) {
            const std::uint32_t v = bytesPerSample == 1 ? row[i] : (std::uint32_t{row[2 * i]} << 8) | row[2 * i + 1];
            // levels holds only maxval + 1 entries, so v is checked before it indexes; with maxval
            // 100 a byte of 200 is refused.
            if (v > h.maxval)
                return false;
            target[i] = levels[v];
        }
        if (h.channels == 3)
            WeighRgbRow(colour.data(), h.width, gray);
    }
    return true;
}

// ASCII samples: each needs at least one byte of the file.
bool ReadAscii(const PnmHeader& h, CCursor& cursor, CRgbRaster& out)
{
    // Every ASCII sample takes at least one byte, so a count above the bytes left cannot be met
    // and is refused before any allocation.
    const std::uint64_t samples = std::uint64_t{h.width} * h.height * h.channels;
    if (samples > cursor.Remaining() || !MakeGrayFace(out, static_cast<int>(h.width), static_cast<int>(h.height)))
        return false;
    const std::vector<std::uint8_t> levels = WidenTable(h.maxval);
    std::vector<std::uint8_t> colour(std::size_t{h.width} * h.channels);
    for (std::uint32_t y = 0; y < h.height; ++y) {
        for (std::size_t i = 0; i < colour.size(); ++i) {
            std::uint32_t v = 0;
            if (h.Bitmap()) {
                if (!cursor.ReadBit(v))
                    return false;
                colour[i] = v ? 0 : 255;
            } else {
                if (!cursor.ReadNumber(h.maxval, v))
                    return false;
                colour[i] = levels[v];
            }
        }
        std::uint8_t* gray = out.GrayRow(static_cast<int>(y));
        if (h.channels == 3)
            WeighRgbRow(colour.data(), h.width, gray);
        else
            std::copy(colour.begin(), colour.end(), gray);
    }
    return true;
}

}  // namespace

// The third byte must be white space or '#', which turns away "P7" and longer magic such as "P10".
bool HasPnmSignature(const std::uint8_t* data, std::size_t size)
{
    return data != nullptr && size >= 3 && data[0] == 'P' && data[1] >= '1' && data[1] <= '6' &&
           (IsSpace(data[2]) || data[2] == '#');
}

bool DecodePnm(const std::uint8_t* data, std::size_t size, CRgbRaster& out)
{
    if (!HasPnmSignature(data, size))
        return false;
    PnmHeader h;
    h.type = data[1] - '0';
    h.channels = h.type == 3 || h.type == 6 ? 3 : 1;
    CCursor cursor(data, size, 2);
    if (!cursor.ReadNumber(UINT32_MAX, h.width) || !cursor.ReadNumber(UINT32_MAX, h.height))
        return false;
    // Bitmaps carry no maxval; maxval 0 is refused because the widening divides by it.
    if (!h.Bitmap() && (!cursor.ReadNumber(65535, h.maxval) || h.maxval == 0))
        return false;
    const std::uint64_t pixels = std::uint64_t{h.width} * h.height;
    // A zero side gives no picture; the cap bounds what the header may claim before any sample is
    // read.
    if (pixels == 0 || pixels > kMaxImagePixels)
        return false;
    // The tables and row buffers allocate, and running out of memory is refused like any other
    // failure.
    try {
        if (!h.Binary())
            return ReadAscii(h, cursor, out);
        if (!cursor.ReadRasterSeparator())
            return false;
        return ReadBinary(h, data + cursor.Position(), cursor.Remaining(), out);
    } catch (const std::bad_alloc&) {
        return false;
    }
}
