#!/usr/bin/env python3
"""Times the Python peers (Pillow, scikit-image) on the inputs the C++
benchmarks use, made by the same generator, and prints their medians as
JSON: {"benchmarks": [{"name": ..., "median_ns": ...}]}.

Single-threaded: the scientific libraries are held to one thread by the
caller's environment (OMP_NUM_THREADS=1 and friends).
"""
import argparse
import io
import json
import statistics
import time

import numpy as np
from PIL import Image


def lcg_noise(count):
    """The noise sequence of the C++ generator: state = state * 1664525 +
    1013904223 (mod 2^32) from 12345, each value (state >> 27) - 16.
    Computed a block at a time: one block sequentially, then every further
    block from the previous by the same affine map applied `block` times."""
    mask = 0xFFFFFFFF
    block = 1 << 16
    first = np.empty(block, dtype=np.uint64)
    state = 12345
    for i in range(block):
        state = (state * 1664525 + 1013904223) & mask
        first[i] = state
    multiplier, increment = 1, 0
    for _ in range(block):
        multiplier = (multiplier * 1664525) & mask
        increment = (increment * 1664525 + 1013904223) & mask
    states = np.empty(count, dtype=np.uint64)
    current = first
    for start in range(0, count, block):
        end = min(start + block, count)
        states[start:end] = current[: end - start]
        current = (current * np.uint64(multiplier) + np.uint64(increment)) & np.uint64(mask)
    return (states >> np.uint64(27)).astype(np.int64) - 16


def photo_rgba(width, height):
    """The photo-like image of bench/support/BenchImages.cpp, bit for bit."""
    noise = lcg_noise(width * height * 4).reshape(height, width, 4)
    x = np.arange(width)[None, :]
    y = np.arange(height)[:, None]
    image = np.empty((height, width, 4), dtype=np.int64)
    image[..., 0] = x * 255 // max(width - 1, 1) + noise[..., 0]
    image[..., 1] = y * 255 // max(height - 1, 1) + noise[..., 1]
    image[..., 2] = (x + y) * 255 // max(width + height - 2, 1) + noise[..., 2]
    image[..., 3] = 200 + noise[..., 3] * 3
    return np.clip(image, 0, 255).astype(np.uint8)


def luma(rgba):
    r, g, b = (rgba[..., i].astype(np.int64) for i in range(3))
    return ((2125 * r + 7154 * g + 721 * b) // 10000).astype(np.uint8)


def median_ns(function, repetitions):
    times = []
    for _ in range(repetitions):
        start = time.perf_counter_ns()
        function()
        times.append(time.perf_counter_ns() - start)
    return statistics.median(times)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--repetitions", type=int, default=5)
    args = parser.parse_args()
    results = []

    grey = Image.fromarray(luma(photo_rgba(4096, 4096)), mode="L")
    results.append({"name": "pillow:dither_floyd_steinberg",
                    "median_ns": median_ns(lambda: grey.convert("1"), args.repetitions)})

    rgb = photo_rgba(2048, 2048)[..., :3].copy()
    image = Image.fromarray(rgb, mode="RGB")

    def sgi_round_trip():
        buffer = io.BytesIO()
        image.save(buffer, format="SGI")
        buffer.seek(0)
        Image.open(buffer).load()

    results.append({"name": "pillow:sgi_round_trip", "median_ns": median_ns(sgi_round_trip, args.repetitions)})

    from skimage.color import deltaE_ciede2000, rgb2lab

    other = np.clip(rgb.astype(np.int64) + 3, 0, 255).astype(np.uint8)

    def lab_compare():
        deltaE_ciede2000(rgb2lab(rgb), rgb2lab(other))

    results.append({"name": "skimage:lab_compare", "median_ns": median_ns(lab_compare, args.repetitions)})
    print(json.dumps({"benchmarks": results}))


if __name__ == "__main__":
    main()
