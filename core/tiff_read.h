// Reader of TIFF files, through libtiff, into a raster (core/rgb_raster.h).
//
// Read: the first page (image file directory) of a classic or BigTIFF file,
// little- or big-endian; gray (min-is-black and min-is-white) and palette
// pictures of 1, 2, 4, 8 or 16 bits, RGB of 8 or 16 bits, unsigned integer
// samples; contiguous or separate planes; strips or tiles; every compression
// libtiff decodes (none, LZW, Deflate, PackBits, JPEG, CCITT, ...) except the
// old-style JPEG of TIFF 6.0, with any predictor. JPEG-compressed YCbCr is
// converted to RGB by libjpeg.
//
// Rules where the format leaves a choice:
//  - Extra samples (alpha, or anything else after the colour) are ignored.
//  - Samples other than 8 bits are widened by the sample rule
//    (core/sample_widen.h): 16-bit samples become round(v * 255 / 65535). A
//    min-is-white sample v is read as maxval - v. A gray picture is its own
//    gray face; an RGB or palette colour is weighed by the gray rule.
//  - Palette colours are stored as 16-bit values; each becomes its high byte,
//    as libtiff's own RGBA reader takes them, so the maps writers make (v * 257
//    or v * 256 for an 8-bit colour v) both give v. A map whose entries all lie
//    below 256 was written as 8-bit values by mistake and is taken as it is.
//  - Orientation, resolution and colorimetry tags are ignored: the picture is
//    the stored grid, as for JPEG's EXIF orientation.
//  - Damage is refused, never half shown: any error from libtiff, and any
//    warning while the pixel data is read, fails the decoding.
//  - The picture, padded to whole tiles, must fit the pixel budget of its file
//    length (decode_limits.h); one strip row or tile is held at a time, at most
//    256 MiB, and libtiff's own allocations are capped at the same size.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/rgb_raster.h"

// True when the bytes start with a TIFF or BigTIFF header, either byte order.
bool HasTiffSignature(const std::uint8_t* data, std::size_t size);

// Decodes the first page of a whole TIFF file held in memory. On failure
// returns false and out is unspecified. Never writes to stderr.
bool DecodeTiff(const std::uint8_t* data, std::size_t size, CRgbRaster& out);
