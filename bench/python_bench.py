"""Times the Python module against lumivex-cli's own operation time, and scikit-image's rank equalization.

    PYTHONPATH=build/python /usr/bin/python3 bench/python_bench.py [--repeat 5] [--threads 1]

On a 4000 x 3000 photo-like image (a real photo tiled, with a little noise so
no tile repeats another), for every command with its defaults:
  - cli: the seconds lumivex-cli reports for the operation alone (--report json),
    the median of --repeat runs, each a fresh process;
  - module: the wall time of one lumivex.<command>(image) call from Python,
    everything included (the rows turned bottom-up where the command depends on
    their order, the operation writing the returned array, its rows turned
    top-down), the median of --repeat calls;
  - ratio module / cli: the median of each repetition's own ratio (the two
    sides alternate, so load that comes and goes weighs on both alike).
Then scikit-image's exact sliding-window equalization
(skimage.filters.rank.equalize with a 45 x 45 square, one run) beside
lumivex.ahe(window=45), when scikit-image is installed.
"""

import argparse
import json
import os
import pathlib
import statistics
import subprocess
import tempfile
import time

import numpy as np

import lumivex

ROOT = pathlib.Path(__file__).resolve().parents[1]


def photo_like(height=3000, width=4000):
    tile = lumivex.read(ROOT / "tests" / "data" / "photos" / "camera_512x512.bmp")
    reps = (-(-height // tile.shape[0]), -(-width // tile.shape[1]))
    image = np.tile(tile, reps)[:height, :width].astype(np.int16)
    image += np.random.default_rng(7).integers(-3, 4, image.shape, dtype=np.int16)
    return np.clip(image, 0, 255).astype(np.uint8)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--threads", type=int, default=None, help="worker threads for both (default: all cores)")
    parser.add_argument("--cli", default=str(ROOT / "build" / "cli" / "lumivex-cli"))
    args = parser.parse_args()

    image = photo_like()
    threads = ["--threads", str(args.threads)] if args.threads else []
    print(f"{image.shape[1]} x {image.shape[0]}, threads {args.threads or os.cpu_count()}, median of {args.repeat}")
    print(f"{'command':18} {'cli op (ms)':>12} {'module (ms)':>12} {'module/cli':>11}")
    with tempfile.TemporaryDirectory() as folder:
        source = os.path.join(folder, "photo.bmp")
        lumivex.write(source, image)
        for command in lumivex.commands():
            name = command["name"]
            function = getattr(lumivex, name)
            function(image, threads=args.threads)  # warm-up
            # The two sides alternate, so load that comes and goes on the machine
            # weighs on both alike; the ratio is the median of each pair's own.
            cli_times, module_times, ratios = [], [], []
            for _ in range(args.repeat):
                done = subprocess.run([args.cli, command["cli"], *threads, "--report", "json", source,
                                       os.path.join(folder, "out.bmp")], capture_output=True, text=True, check=True)
                cli_times.append(json.loads(done.stdout)["seconds"])
                start = time.perf_counter()
                function(image, threads=args.threads)
                module_times.append(time.perf_counter() - start)
                if cli_times[-1] > 0:
                    ratios.append(module_times[-1] / cli_times[-1])
            cli_ms = statistics.median(cli_times) * 1e3
            module_ms = statistics.median(module_times) * 1e3
            ratio = f"{statistics.median(ratios):11.2f}" if ratios else f"{'-':>11}"
            print(f"{name:18} {cli_ms:12.2f} {module_ms:12.2f} {ratio}")

    try:
        from skimage.filters import rank
        from skimage.morphology import square
    except ImportError:
        print("scikit-image not installed: rank equalization not timed")
        return
    start = time.perf_counter()
    rank.equalize(image, footprint=square(45))
    skimage_s = time.perf_counter() - start
    start = time.perf_counter()
    lumivex.ahe(image, window=45, threads=args.threads)
    ours_s = time.perf_counter() - start
    print(f"skimage.filters.rank.equalize 45 x 45: {skimage_s * 1e3:.0f} ms; "
          f"lumivex.ahe(window=45): {ours_s * 1e3:.1f} ms; {skimage_s / ours_s:.0f} times faster")


if __name__ == "__main__":
    main()
