// CDibImage: the one image type of Lumivex.
//
// An image holds a single 8-bit grayscale picture as a packed buffer of gray
// levels, m_nWidth x m_nHeight bytes with no row padding. Row 0 is the BOTTOM
// row of the picture and row indices grow upward; column 0 is the left edge.
// The level of column x in row y is m_pBits[y * m_nWidth + x]. The
// enhancement operations (algorithms/operations.h) read one image's buffer
// through View() and write another's through Target().
//
// Before its gray face exists (after LoadFromFile, before ConvertToGray) the
// image holds the decoded colour raster in m_pBitmap, so a picture whose gray
// conversion failed can still be shown.
//
// Operations return non-zero for success and 0 for failure; a failure the
// user must see is reported through ShowMessage (core/messages.h) where it is
// detected. Nothing here throws to the caller.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "core/clamp_to_byte.h"
#include "core/gray_view.h"
#include "core/image_file_type.h"
#include "core/rgb_raster.h"

class CDibImage {
public:
    CDibImage();
    virtual ~CDibImage();
    CDibImage(const CDibImage&) = delete;  // copies go through CopyFrom
    CDibImage& operator=(const CDibImage&) = delete;

    // --- Pixel store (dib_image.cpp) -------------------------------------
    bool HasPixels() const { return m_pBits != nullptr; }
    // No bounds check: 0 <= x < m_nWidth, 0 <= y < m_nHeight (y = 0 is the bottom row).
    std::uint8_t GetPixel(int x, int y) const { return m_pBits[static_cast<std::size_t>(y) * m_nWidth + x]; }
    void CopyPixelsTo(std::uint8_t* dst) const;
    void CopyPixelsFrom(const std::uint8_t* src);
    std::size_t PixelCount() const { return static_cast<std::size_t>(m_nWidth) * static_cast<std::size_t>(m_nHeight); }
    // Recounts m_pHistogram from the current pixels; "Histogram error" without pixels.
    bool ComputeHistogram();
    // Histogram, then the lowest and highest occupied levels.
    void ComputeRange();
    // Makes this image an independent gray copy of src (converting src first if needed).
    bool CopyFrom(CDibImage* src);
    // Gives the image a gray face of the given size, all levels 0 (for tests, benches, tools).
    bool CreateGray(int width, int height);
    // Gives the image a gray face of the given size whose levels are left for an
    // operation to write (no pass over the buffer); false when memory runs out.
    bool AllocateGray(int width, int height);
    // The gray face as an operation reads it, and as an operation writes it (core/gray_view.h).
    GrayView View() const { return {m_pBits.get(), m_nWidth, m_nHeight}; }
    GrayTarget Target() { return {m_pBits.get(), m_nWidth, m_nHeight}; }

    // --- Import (image_import.cpp) ---------------------------------------
    // Reads and decodes a BMP, JPEG, PNG, TIFF or PBM/PGM/PPM file into the
    // colour raster, the decoder chosen by the file's content. At most once per image.
    bool LoadFromFile(const std::string& path);
    // Decodes an in-memory image file into the colour raster (what LoadFromFile does after reading).
    bool LoadFromMemory(const std::uint8_t* data, std::size_t size);
    // Weighs the colour raster into the gray face: ClampToByte(float(s * 0.01f * 255 / 255)).
    bool ConvertToGray();

    // --- Export (bmp_write.cpp, png_write.cpp, tiff_write.cpp, image_export.cpp)
    // Every writer goes through a temporary file that replaces path on success
    // (core/atomic_save.h), so it never leaves a partial file, and reports a
    // failure with the texts of core/file_error.h.
    // Writes an 8-bit gray BMP, bottom-up rows padded to 4 bytes.
    bool SaveAsBmp(const std::string& path) const;
    // Writes an 8-bit one-channel gray PNG, not interlaced, zlib level 6.
    bool SaveAsPng(const std::string& path) const;
    // Writes a one-page 8-bit one-channel min-is-black TIFF, Deflate-compressed
    // with horizontal prediction, strips of about 64 KiB.
    bool SaveAsTiff(const std::string& path) const;
    // The writer of type.
    bool SaveAs(const std::string& path, ImageFileType type) const;

    // --- Members ---------------------------------------------------------
    // The decoded colour picture until the gray face replaces it; null otherwise.
    std::unique_ptr<CRgbRaster> m_pBitmap;
    // Packed gray levels, row 0 at the bottom; null until the gray face exists.
    std::unique_ptr<std::uint8_t[]> m_pBits;
    int m_nWidth = 0;
    int m_nHeight = 0;
    // 256 counts, allocated by the first ComputeHistogram and reused afterwards.
    std::unique_ptr<std::array<int, 256>> m_pHistogram;
    std::uint8_t m_nMaxLevel = 0;
    std::uint8_t m_nMinLevel = 0;

private:
    // True once LoadFromFile has been tried: an image is loaded at most once.
    bool m_bLoadTried = false;
};
