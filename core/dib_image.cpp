/*
 * Manages the gray pixel buffer of CDibImage: allocating it, copying it and counting its level
 * statistics. AllocateGray and CopyFrom build the new buffer before touching any member, so a
 * failed allocation leaves the image as it was, and both drop the colour raster and the cached
 * histogram. ComputeRange needs ComputeHistogram to find pixels to count.
 */
#include "core/dib_image.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/large_buffer.h"
#include "core/level_counts.h"
#include "core/message_texts.h"
#include "core/messages.h"

CDibImage::CDibImage() = default;

CDibImage::~CDibImage() = default;

void CDibImage::CopyPixelsTo(std::uint8_t* dst) const
{
    // The caller's buffer must hold at least PixelCount() bytes, and this image's buffer must
    // already exist.
    std::memcpy(dst, m_pBits.get(), PixelCount());
}

void CDibImage::CopyPixelsFrom(const std::uint8_t* src)
{
    std::memcpy(m_pBits.get(), src, PixelCount());
}

bool CDibImage::ComputeHistogram()
{
    if (!m_pBits) {
        ShowMessage(msg::kHistogramError);
        return false;
    }
    if (!m_pHistogram)
        m_pHistogram = std::make_unique<std::array<int, 256>>();
    CountLevels(m_pBits.get(), m_nWidth, m_nHeight, *m_pHistogram);
    return true;
}

void CDibImage::ComputeRange()
{
    if (!ComputeHistogram())
        return;
    const std::array<int, 256>& histogram = *m_pHistogram;
    // The first pixel's level is occupied, so it is a valid start for both bounds. For levels {5,
    // 2, 9}: start 5/5, i=2 sets min 2, i=9 sets max 9.
    m_nMaxLevel = m_pBits[0];
    m_nMinLevel = m_pBits[0];
    for (int i = 0; i < 256; ++i) {
        if (histogram[i] <= 0)
            continue;
        if (i > m_nMaxLevel)
            m_nMaxLevel = static_cast<std::uint8_t>(i);
        else if (i < m_nMinLevel)
            m_nMinLevel = static_cast<std::uint8_t>(i);
    }
}

bool CDibImage::CopyFrom(CDibImage* src)
{
    if (src == nullptr || src == this)
        return false;
    // Converting the source's colour raster may give it a gray face; if not, the copy fails below.
    if (!src->HasPixels())
        src->ConvertToGray();
    // A source that still has no gray face cannot be copied; the caller sees
    // the failure instead of an image whose buffer does not exist.
    if (!src->HasPixels())
        return false;

    std::unique_ptr<std::uint8_t[]> bits = TryMakeLargeArray<std::uint8_t>(src->PixelCount());
    if (!bits)
        return false;
    std::memcpy(bits.get(), src->m_pBits.get(), src->PixelCount());

    m_nWidth = src->m_nWidth;
    m_nHeight = src->m_nHeight;
    m_nMaxLevel = src->m_nMaxLevel;
    m_nMinLevel = src->m_nMinLevel;
    m_pBitmap.reset();
    m_pHistogram.reset();  // the copy recounts when asked
    m_pBits = std::move(bits);
    return true;
}

bool CDibImage::CreateGray(int width, int height)
{
    if (!AllocateGray(width, height))
        return false;
    std::fill_n(m_pBits.get(), PixelCount(), std::uint8_t{0});
    return true;
}

bool CDibImage::AllocateGray(int width, int height)
{
    // Only negative sizes are refused here; the product is formed in size_t, so 65536 x 65536 does
    // not overflow int.
    if (width < 0 || height < 0)
        return false;
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    std::unique_ptr<std::uint8_t[]> bits = TryMakeLargeArray<std::uint8_t>(count);
    if (!bits)
        return false;
    m_pBitmap.reset();
    m_pHistogram.reset();
    m_pBits = std::move(bits);
    m_nWidth = width;
    m_nHeight = height;
    // The new levels are not yet written, so the range is reset rather than kept; call
    // ComputeRange once they are.
    m_nMinLevel = 0;
    m_nMaxLevel = 0;
    return true;
}
