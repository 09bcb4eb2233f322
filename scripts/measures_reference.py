#!/usr/bin/python3
"""Reference values of the image statistics and quality measures, for the tests.

Runs lumivex-cli on two real photos to get each photo's gray image and one
command's result, reads both 8-bit BMPs with Pillow, and computes every number
with NumPy and scikit-image from the definitions in measures/image_measures.h:
SSIM is skimage.metrics.structural_similarity(gaussian_weights=True, sigma=1.5,
use_sample_covariance=False, data_range=255), PSNR skimage's
peak_signal_noise_ratio(data_range=255), entropy skimage.measure.shannon_entropy
(base 2); EME has no library and is written here with NumPy. Prints the rows of
the table in tests/measures/image_measures_test.cpp.

    /usr/bin/python3 scripts/measures_reference.py build/cli/lumivex-cli

Needs Debian's python3-skimage (which brings NumPy, SciPy and Pillow); the
tests themselves need none of it.
"""
import os
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image
from skimage.measure import shannon_entropy
from skimage.metrics import peak_signal_noise_ratio, structural_similarity

HERE = os.path.dirname(os.path.abspath(__file__))
PHOTOS = os.path.join(HERE, "..", "tests", "data", "photos")
CASES = [("camera_512x512.bmp", "ghe"), ("chelsea_451x300.bmp", "clhe")]


def read_gray_bmp(path):
    """The gray levels of an 8-bit BMP, top row first, through its palette."""
    image = Image.open(path)
    assert image.mode in ("P", "L"), image.mode
    levels = np.array(image)
    if image.mode == "P":
        palette = np.array(image.getpalette()[:768], dtype=np.uint8).reshape(-1, 3)
        assert (palette[:, 0] == palette[:, 1]).all() and (palette[:, 1] == palette[:, 2]).all()
        levels = palette[levels, 0]
    return levels.astype(np.uint8)


def eme(levels, block=8):
    height, width = levels.shape
    down, across = height // block, width // block
    if down == 0 or across == 0:
        return 0.0
    blocks = levels[: down * block, : across * block].astype(np.float64)
    blocks = blocks.reshape(down, block, across, block)
    most = blocks.max(axis=(1, 3))
    least = blocks.min(axis=(1, 3))
    return float(np.mean(20 * np.log10((most + 1) / (least + 1))))


def statistics(levels):
    values = levels.astype(np.float64)
    return dict(width=levels.shape[1], height=levels.shape[0], mean=values.mean(), std=values.std(),
                median=float(np.median(values)), min=int(levels.min()), max=int(levels.max()),
                entropy=shannon_entropy(levels, base=2), eme=eme(levels))


def cpp_stats(s):
    return "{%d, %d, %r, %r, %r, %d, %d, %r, %r}" % (
        s["width"], s["height"], s["mean"], s["std"], s["median"], s["min"], s["max"], s["entropy"], s["eme"])


def main():
    cli = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "build", "cli", "lumivex-cli")
    with tempfile.TemporaryDirectory() as folder:
        for photo, command in CASES:
            source_bmp = os.path.join(folder, "source.bmp")
            result_bmp = os.path.join(folder, "result.bmp")
            subprocess.run([cli, "gray", os.path.join(PHOTOS, photo), source_bmp], check=True, capture_output=True)
            subprocess.run([cli, command, os.path.join(PHOTOS, photo), result_bmp], check=True,
                           capture_output=True)
            source = read_gray_bmp(source_bmp)
            result = read_gray_bmp(result_bmp)
            s, r = statistics(source), statistics(result)
            ambe = abs(r["mean"] - s["mean"])
            psnr = peak_signal_noise_ratio(source, result, data_range=255)
            ssim = structural_similarity(source, result, gaussian_weights=True, sigma=1.5,
                                         use_sample_covariance=False, data_range=255)
            print('    {"%s", "%s",\n     %s,\n     %s,\n     %r, %r, %r},' % (
                photo, command, cpp_stats(s), cpp_stats(r), ambe, psnr, ssim))


if __name__ == "__main__":
    main()
