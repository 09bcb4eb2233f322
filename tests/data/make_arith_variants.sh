#!/usr/bin/env bash
# Makes the arithmetic-coded JPEG variants of jpeg_variants/ from the photos
# (libjpeg-turbo's cjpeg from Debian's libjpeg-turbo-progs, ImageMagick's convert).
set -euo pipefail
cd "$(dirname "$0")"
cjpeg -quality 90 -arithmetic -restart 5B photos/chelsea_451x300.bmp > jpeg_variants/chelsea_arith_restart5.jpg
cjpeg -quality 90 -arithmetic -progressive photos/chelsea_451x300.bmp > jpeg_variants/chelsea_arith_progressive.jpg
# The bottom nine tenths made black: valid data that ends long before the last row.
convert photos/camera_512x512.bmp -fill black -draw "rectangle 0,51 511,511" pgm:- |
  cjpeg -quality 90 -arithmetic -grayscale > jpeg_variants/camera_dark90_arith.jpg
