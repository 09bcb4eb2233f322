// Reader of Netpbm files (PBM, PGM, PPM) into the gray face of a raster
// (core/rgb_raster.h).
//
// Read: P1 and P4 (bitmap, ASCII and binary), P2 and P5 (gray map), P3 and P6
// (colour map), maxval 1 to 65535; binary samples of two bytes (maxval above
// 255) are big-endian. A file holding several pictures opens its first.
//
// Rules where the format leaves a choice:
//  - A sample v becomes round(v * 255 / maxval) (core/sample_widen.h), so
//    maxval 255 leaves samples unchanged; a colour is then weighed by the
//    gray rule (core/gray_weights.h). A bitmap's 1 is black, 0 white.
//  - Comments ("#" to the end of the line) are allowed wherever white space
//    is: in the header and, in the ASCII forms, between samples.
//  - A sample above maxval, a number that does not fit, a missing sample or
//    raster byte, or anything but white space and digits where a number belongs
//    is refused, never half shown. Bytes after the first picture are ignored.
//  - Every sample must have a byte of its own in the file, so the file's
//    length vouches for the picture's size (and kMaxImagePixels bounds it).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/rgb_raster.h"

// True when the bytes start like a PBM, PGM or PPM file ("P1" to "P6" and a
// white space or comment).
bool HasPnmSignature(const std::uint8_t* data, std::size_t size);

// Decodes a whole PBM, PGM or PPM file held in memory. On failure returns false
// and out is unspecified. Never reads outside [data, data + size).
bool DecodePnm(const std::uint8_t* data, std::size_t size, CRgbRaster& out);
