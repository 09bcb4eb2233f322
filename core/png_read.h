// Reader of PNG files, through libpng, into the gray face of a raster
// (core/rgb_raster.h).
//
// Every colour type and depth of the format is read: gray (1, 2, 4, 8 and
// 16 bits), gray with alpha, RGB and RGBA (8 and 16 bits), palette (1, 2, 4
// and 8 bits, with or without a tRNS chunk); interlaced (Adam7) or not.
//
// Rules where the format leaves a choice:
//  - Alpha and tRNS are ignored: the colour samples are used as they are
//    stored, never blended with a background.
//  - Samples below 8 bits are widened by the sample rule (core/sample_widen.h),
//    which for 1, 2 and 4 bits is libpng's bit replication; 16-bit samples
//    become round(v * 255 / 65535). The colour is then weighed by the gray rule
//    (core/gray_weights.h); a gray sample is its own gray level.
//  - gAMA, cHRM, sRGB, iCCP and sBIT do not change a pixel. Text, ICC, EXIF and
//    other ancillary chunks are skipped unread.
//  - Damage is refused, never half shown: a bad CRC in a critical chunk, a
//    truncated or corrupt compressed stream, missing image data or a file that
//    ends before IEND. A bad ancillary chunk is dropped (libpng's default).
//  - The picture must fit the pixel budget of its file length (decode_limits.h):
//    PNG compresses flat pictures far beyond what the file length can vouch for.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/rgb_raster.h"

// True when the bytes start with the eight-byte PNG signature.
bool HasPngSignature(const std::uint8_t* data, std::size_t size);

// Decodes a whole PNG file held in memory. On failure returns false and out
// is unspecified. Never writes to stderr and never ends the process.
bool DecodePng(const std::uint8_t* data, std::size_t size, CRgbRaster& out);
