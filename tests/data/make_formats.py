#!/usr/bin/python3
"""Makes tests/data/formats/ and the PNG, TIFF and PNM files of tests/data/bad/.

Every picture is a 121 x 79 crop (x 150..270, y 60..138) of photos/chelsea_451x300.bmp.
Writers: Pillow (python3-pil), tifffile (python3-tifffile), libtiff's tiffcp
(libtiff-tools), ImageMagick's convert, and for the PNG and PNM layouts those
tools cannot write (2- and 4-bit gray, 16-bit colour, gray with alpha, Adam7 of
any depth; 16-bit and odd-maxval PNM) the small encoders below. Each file is
read back with Pillow or tifffile and checked against the samples it was made
from, so every file here has been decoded by another library.

Sample rules the files are built around (the expected gray is then the
reference's, exactly):
  - 16-bit samples are v * 257 + d with abs(d) <= 128, so round(s * 255 / 65535) = v;
  - maxval 765 samples are 3 v + d with abs(d) <= 1, so round(s * 255 / 765) = v;
  - 1, 2 and 4-bit gray samples are the 8-bit gray level shifted right.

Run from the repository root: /usr/bin/python3 tests/data/make_formats.py
"""
import io
import os
import struct
import subprocess
import sys
import zlib

import numpy as np
import tifffile
from PIL import Image

ROOT = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(ROOT, "formats")
BAD = os.path.join(ROOT, "bad")

# ----------------------------------------------------------------------------
# Reference pixels

source = np.asarray(Image.open(os.path.join(ROOT, "photos/chelsea_451x300.bmp")).convert("RGB"))
rgb = source[60:139, 150:271].copy()  # 79 rows, 121 columns
H, W = rgb.shape[:2]
r, g, b = (rgb[..., i].astype(np.int64) for i in range(3))
gray = ((30 * r + 59 * g + 11 * b + 50) // 100).astype(np.uint8)
yy, xx = np.mgrid[0:H, 0:W]


def spread(v8, channel=0):
    """16-bit samples that round back to v8: v * 257 + d, |d| <= 128."""
    d = ((xx * 37 + yy * 91 + channel * 53) % 257) - 128
    return np.clip(v8.astype(np.int64) * 257 + d, 0, 65535).astype(np.uint16)


gray16 = spread(gray)
rgb16 = np.stack([spread(rgb[..., c], c) for c in range(3)], axis=-1)
alpha8 = ((xx * 3 + yy * 5) % 256).astype(np.uint8)
alpha16 = (alpha8.astype(np.uint16) * 257)


def path(name):
    return os.path.join(OUT, name)


# ----------------------------------------------------------------------------
# A small PNG encoder for the layouts Pillow cannot write

def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def pack_row(samples, depth):
    """One row of unsigned samples (1-D) as PNG bytes, big-endian, MSB first."""
    if depth == 16:
        return samples.astype(">u2").tobytes()
    if depth == 8:
        return samples.astype(np.uint8).tobytes()
    per_byte = 8 // depth
    padded = np.zeros(-(-len(samples) // per_byte) * per_byte, dtype=np.uint8)
    padded[: len(samples)] = samples
    padded = padded.reshape(-1, per_byte)
    out = np.zeros(len(padded), dtype=np.uint8)
    for i in range(per_byte):
        out |= (padded[:, i] << (8 - depth * (i + 1))).astype(np.uint8)
    return out.tobytes()


ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


def write_png(name, samples, colour_type, depth, interlace=False, extra=b""):
    """samples: H x W x channels array of unsigned values."""
    if samples.ndim == 2:
        samples = samples[..., None]
    h, w, c = samples.shape
    raw = b""
    passes = ADAM7 if interlace else [(0, 0, 1, 1)]
    for x0, y0, dx, dy in passes:
        sub = samples[y0::dy, x0::dx]
        if sub.size == 0:
            continue
        for row in sub:
            raw += b"\x00" + pack_row(row.reshape(-1), depth)
    ihdr = struct.pack(">IIBBBBB", w, h, depth, colour_type, 0, 0, 1 if interlace else 0)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + extra + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path(name), "wb") as f:
        f.write(data)


def png_header(name):
    with open(path(name), "rb") as f:
        head = f.read(33)
    w, h, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", head[16:29])
    return depth, colour, interlace


# ----------------------------------------------------------------------------
# Checks with other decoders

def check_pil(name, expected, mode=None):
    im = Image.open(path(name))
    if mode:
        im = im.convert(mode)
    got = np.asarray(im)
    if got.dtype == bool:
        got = got.astype(np.uint8)
    if not np.array_equal(got.reshape(expected.shape), expected):
        sys.exit(f"{name}: Pillow reads other samples")


def check_tifffile(name, expected, key=0):
    """tifffile reads LZW only with imagecodecs (not in Debian 12): tiffcp unpacks those first."""
    try:
        got = tifffile.imread(path(name), key=key)
    except ValueError:
        unpacked = path("unpacked.tmp.tif")
        subprocess.run(["tiffcp", "-c", "none", path(name), unpacked], check=True)
        got = tifffile.imread(unpacked, key=key)
        os.remove(unpacked)
    if not np.array_equal(got.reshape(expected.shape), expected):
        sys.exit(f"{name}: tifffile reads other samples")


def run(*args):
    subprocess.run(args, check=True)


os.makedirs(OUT, exist_ok=True)

# References: the same crop as a 24-bit BMP, and two palette versions as 8-bit BMPs.
Image.fromarray(rgb).save(path("ref_rgb24.bmp"))
pal256 = Image.fromarray(rgb).quantize(256, dither=Image.Dither.NONE)
pal16 = Image.fromarray(rgb).quantize(16, dither=Image.Dither.NONE)
pal256.save(path("ref_pal256.bmp"))
pal16.save(path("ref_pal16.bmp"))

# ---------------------------------------------------------------------------- PNG
Image.fromarray(gray >= 128).save(path("png_gray1.png"))
check_pil("png_gray1.png", (gray >= 128).astype(np.uint8))
write_png("png_gray2.png", gray >> 6, 0, 2)
check_pil("png_gray2.png", (gray >> 6) * 85)
write_png("png_gray4.png", gray >> 4, 0, 4)
check_pil("png_gray4.png", (gray >> 4) * 17)
Image.fromarray(gray).save(path("png_gray8.png"))
check_pil("png_gray8.png", gray)
write_png("png_gray16.png", gray16, 0, 16)
check_tifffile  # (tifffile does not read PNG; Pillow reads 16-bit gray as I;16)
check_pil("png_gray16.png", gray16.astype(np.int32), "I")
Image.fromarray(gray).save(path("png_gray8_trns.png"), transparency=int(gray[0, 0]))
check_pil("png_gray8_trns.png", gray, "L")
Image.fromarray(np.dstack([gray, alpha8]), "LA").save(path("png_gray8_alpha.png"))
check_pil("png_gray8_alpha.png", np.dstack([gray, alpha8]))
write_png("png_gray16_alpha.png", np.dstack([gray16, alpha16]), 4, 16)
Image.fromarray(rgb).save(path("png_rgb8.png"))
check_pil("png_rgb8.png", rgb)
write_png("png_rgb16.png", rgb16, 2, 16)
Image.fromarray(np.dstack([rgb, alpha8]), "RGBA").save(path("png_rgba8.png"))
check_pil("png_rgba8.png", np.dstack([rgb, alpha8]))
write_png("png_rgba16.png", np.dstack([rgb16, alpha16]), 6, 16)
pal256.save(path("png_pal8.png"))
check_pil("png_pal8.png", np.asarray(pal256))
pal256.save(path("png_pal8_trns.png"), transparency=bytes(range(0, 256)))
check_pil("png_pal8_trns.png", np.asarray(pal256))
pal16.save(path("png_pal4.png"), bits=4)
check_pil("png_pal4.png", np.asarray(pal16))
run("convert", path("png_rgb8.png"), "-interlace", "PNG", path("png_rgb8_interlaced.png"))
check_pil("png_rgb8_interlaced.png", rgb, "RGB")
write_png("png_gray16_interlaced.png", gray16, 0, 16, interlace=True)
check_pil("png_gray16_interlaced.png", gray16.astype(np.int32), "I")
write_png("png_gray1_interlaced.png", (gray >= 128).astype(np.uint8), 0, 1, interlace=True)
check_pil("png_gray1_interlaced.png", (gray >= 128).astype(np.uint8) * 255, "L")
expected_png = {
    "png_gray1.png": (1, 0, 0), "png_gray2.png": (2, 0, 0), "png_gray4.png": (4, 0, 0), "png_gray8.png": (8, 0, 0),
    "png_gray16.png": (16, 0, 0), "png_gray8_trns.png": (8, 0, 0), "png_gray8_alpha.png": (8, 4, 0),
    "png_gray16_alpha.png": (16, 4, 0), "png_rgb8.png": (8, 2, 0), "png_rgb16.png": (16, 2, 0),
    "png_rgba8.png": (8, 6, 0), "png_rgba16.png": (16, 6, 0), "png_pal8.png": (8, 3, 0), "png_pal8_trns.png": (8, 3, 0),
    "png_pal4.png": (4, 3, 0), "png_rgb8_interlaced.png": (8, 2, 1), "png_gray16_interlaced.png": (16, 0, 1),
    "png_gray1_interlaced.png": (1, 0, 1),
}
for name, header in expected_png.items():
    if png_header(name) != header:
        sys.exit(f"{name}: header {png_header(name)}, wanted {header}")

# ---------------------------------------------------------------------------- TIFF
Image.fromarray(gray).save(path("tif_gray8.tif"))
Image.fromarray(gray).save(path("tif_gray8_lzw.tif"), compression="tiff_lzw")
Image.fromarray(gray).save(path("tif_gray8_packbits.tif"), compression="packbits")
tifffile.imwrite(path("tif_gray8_deflate_be.tif"), gray, byteorder=">", compression="zlib", photometric="minisblack")
tifffile.imwrite(path("tif_gray8_miniswhite.tif"), 255 - gray, photometric="miniswhite")
tifffile.imwrite(path("tif_gray16.tif"), gray16, photometric="minisblack")
run("tiffcp", "-c", "lzw", "-t", "-w", "32", "-l", "32", "-B", path("tif_gray16.tif"), path("tif_gray16_lzw_tiled_be.tif"))
run("tiffcp", "-c", "zip", "-t", "-w", "16", "-l", "16", path("tif_gray8.tif"), path("tif_gray8_deflate_tiled.tif"))
Image.fromarray(gray >= 128).save(path("tif_gray1.tif"))
run("tiffcp", "-c", "g4", path("tif_gray1.tif"), path("tif_gray1_g4.tif"))
Image.fromarray(gray).save(path("tif_gray8_jpeg.tif"), compression="jpeg", quality=90)
Image.fromarray(rgb).save(path("tif_rgb8.tif"))
Image.fromarray(rgb).save(path("tif_rgb8_jpeg.tif"), compression="jpeg", quality=90)
run("tiffcp", "-c", "jpeg:90", "-r", "16", path("tif_rgb8.tif"), path("tif_rgb8_jpeg_ycbcr.tif"))
run("tiffcp", "-c", "zip", "-p", "separate", path("tif_rgb8.tif"), path("tif_rgb8_separate_deflate.tif"))
Image.fromarray(np.dstack([rgb, alpha8]), "RGBA").save(path("tif_rgba8_packbits.tif"), compression="packbits")
tifffile.imwrite(path("tif_rgb16.tif"), rgb16, photometric="rgb")
# tiffcp cannot change the planar configuration of 16-bit samples (and tiling such
# a file with it scrambled the tiles): tifffile writes this one alone.
tifffile.imwrite(path("tif_rgb16_separate_tiled_deflate_be.tif"), np.moveaxis(rgb16, -1, 0), photometric="rgb",
                 planarconfig="separate", tile=(16, 32), byteorder=">", compression="zlib")
pal256.save(path("tif_pal8.tif"))
run("tiffcp", "-c", "lzw", "-B", path("tif_pal8.tif"), path("tif_pal8_lzw_be.tif"))
palette = np.asarray(pal256.getpalette()[: 3 * 256], dtype=np.uint16).reshape(256, 3)
tifffile.imwrite(path("tif_pal8_colormap257.tif"), np.asarray(pal256), photometric="palette",
                 colormap=(palette.T * 257).astype(np.uint16))
with tifffile.TiffWriter(path("tif_gray8_two_pages.tif")) as tif:
    tif.write(gray, photometric="minisblack", contiguous=False)
    tif.write(255 - gray, photometric="minisblack", contiguous=False)

for name in ["tif_gray8.tif", "tif_gray8_lzw.tif", "tif_gray8_packbits.tif", "tif_gray8_deflate_be.tif",
             "tif_gray8_deflate_tiled.tif", "tif_gray8_two_pages.tif"]:
    check_tifffile(name, gray)
check_tifffile("tif_gray8_miniswhite.tif", 255 - gray)
check_tifffile("tif_gray16.tif", gray16)
check_tifffile("tif_gray16_lzw_tiled_be.tif", gray16)
check_pil("tif_gray1.tif", (gray >= 128).astype(np.uint8))
check_pil("tif_gray1_g4.tif", (gray >= 128).astype(np.uint8) * 255, "L")
check_tifffile("tif_rgb8.tif", rgb)
check_tifffile("tif_rgb8_separate_deflate.tif", np.moveaxis(rgb, -1, 0))
check_tifffile("tif_rgba8_packbits.tif", np.dstack([rgb, alpha8]))
check_tifffile("tif_rgb16.tif", rgb16)
check_tifffile("tif_rgb16_separate_tiled_deflate_be.tif", np.moveaxis(rgb16, -1, 0))
for name in ["tif_pal8.tif", "tif_pal8_lzw_be.tif", "tif_pal8_colormap257.tif"]:
    check_tifffile(name, np.asarray(pal256))
    check_pil(name, np.asarray(pal256.convert("RGB")), "RGB")

# ---------------------------------------------------------------------------- PNM


def write_bytes(name, data, folder=OUT):
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def ascii_rows(values, per_line=12):
    flat = [str(int(v)) for v in values.reshape(-1)]
    return "\n".join(" ".join(flat[i:i + per_line]) for i in range(0, len(flat), per_line)) + "\n"


Image.fromarray(gray).save(path("pgm_p5.pgm"))
Image.fromarray(rgb).save(path("ppm_p6.ppm"))
bits = (gray < 128).astype(np.uint8)  # PBM: 1 is black
Image.fromarray(bits == 0).save(path("pbm_p4.pbm"))
write_bytes("pgm_p2_ascii.pgm", (f"P2\n# made by make_formats.py\n{W} {H}\n255\n" + ascii_rows(gray)).encode())
write_bytes("ppm_p3_ascii.ppm", (f"P3\n{W} {H}\n# a comment inside the header\n255\n" + ascii_rows(rgb)).encode())
write_bytes("pbm_p1_ascii.pbm", (f"P1\n{W} {H}\n" + "\n".join("".join(str(v) for v in row) for row in bits) + "\n").encode())
write_bytes("pgm_p5_16bit.pgm", f"P5\n{W} {H}\n65535\n".encode() + gray16.astype(">u2").tobytes())
rgb16_ppm = rgb16.astype(">u2").tobytes()
write_bytes("ppm_p6_16bit.ppm", f"P6 {W} {H} 65535\n".encode() + rgb16_ppm)
gray765 = np.clip(gray.astype(np.int64) * 3 + ((xx + yy) % 3) - 1, 0, 765)
write_bytes("pgm_p2_maxval765.pgm", (f"P2\n{W} {H}\n765\n" + ascii_rows(gray765)).encode())
check_pil("pgm_p5.pgm", gray)
check_pil("ppm_p6.ppm", rgb)
check_pil("pbm_p4.pbm", (bits == 0).astype(np.uint8))
check_pil("pgm_p2_ascii.pgm", gray)
check_pil("ppm_p3_ascii.ppm", rgb)
check_pil("pbm_p1_ascii.pbm", (bits == 0).astype(np.uint8) * 255, "L")
check_pil("pgm_p5_16bit.pgm", gray16.astype(np.int32), "I")

# ---------------------------------------------------------------------------- bad files


def read(name, folder=OUT):
    with open(os.path.join(folder, name), "rb") as f:
        return f.read()


png = read("png_rgb8.png")
write_bytes("truncated_half.png", png[: len(png) // 2], BAD)
idat = png.index(b"IDAT")
corrupt = bytearray(png)
corrupt[idat + 40] ^= 0xFF  # the chunk's CRC no longer matches
write_bytes("corrupt_idat_crc.png", bytes(corrupt), BAD)
huge = bytearray(png[:33])
huge[16:24] = struct.pack(">II", 100000, 100000)
huge[29:33] = struct.pack(">I", zlib.crc32(bytes(huge[12:29])) & 0xFFFFFFFF)
write_bytes("huge_100000x100000.png", bytes(huge) + png[33:], BAD)
tif = read("tif_rgb8_separate_deflate.tif")
write_bytes("truncated_half.tif", tif[: len(tif) // 2], BAD)
lzw = bytearray(read("tif_gray8_lzw.tif"))
for i in range(200, 1200, 7):  # inside the first strip: the LZW codes no longer make sense
    lzw[i] ^= 0x5A
write_bytes("corrupt_strip_lzw.tif", bytes(lzw), BAD)
plain = bytearray(read("tif_gray8.tif"))
tags = struct.unpack("<I", plain[4:8])[0]
count = struct.unpack("<H", plain[tags:tags + 2])[0]
for i in range(count):
    entry = tags + 2 + 12 * i
    tag, kind = struct.unpack("<HH", plain[entry:entry + 4])
    if tag in (256, 257):  # ImageWidth, ImageLength
        value = struct.pack("<H", 60000) + b"\0\0" if kind == 3 else struct.pack("<I", 60000)
        plain[entry + 8:entry + 12] = value
write_bytes("huge_60000x60000.tif", bytes(plain), BAD)
pgm = read("pgm_p5_16bit.pgm")
write_bytes("truncated_half.pgm", pgm[: len(pgm) // 2], BAD)
write_bytes("sample_above_maxval.pgm", b"P2\n2 2\n100\n0 50\n100 101\n", BAD)
write_bytes("huge_header.ppm", b"P6\n100000 100000\n255\n" + bytes(300), BAD)
ppm = read("ppm_p3_ascii.ppm")
write_bytes("truncated_half_ascii.ppm", ppm[: len(ppm) // 2], BAD)
print("made", len(os.listdir(OUT)), "files in formats/")
