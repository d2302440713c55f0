#!/usr/bin/env python3
"""The Python peers (Pillow, scikit-image) of the C++ benchmarks, on the
inputs those use, made by the same generators.

Serving mode (--serve), as bench/support/BenchPairs.cpp runs it: reads one
case name per line and answers each with the nanoseconds of one run of
that case, on a line of its own. Inputs are made on a case's first run.
The thread count is the caller's: the scientific libraries follow
OMP_NUM_THREADS and friends.
"""
import argparse
import io
import sys
import time

import numpy as np
from PIL import Image


def lcg_states(count, seed):
    """The states of the C++ generator: state = state * 1664525 +
    1013904223 (mod 2^32) from seed, the first after one step. Computed a
    block at a time: one block sequentially, then every further block from
    the previous by the same affine map applied `block` times."""
    mask = 0xFFFFFFFF
    block = 1 << 16
    first = np.empty(block, dtype=np.uint64)
    state = seed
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
    return states


def lcg_noise(count):
    """The noise of the C++ photo generator: (state >> 27) - 16 from 12345."""
    return (lcg_states(count, 12345) >> np.uint64(27)).astype(np.int64) - 16


def random_rgb(width, height, seed):
    """MakeRandomRGBImage: the high byte of every state."""
    states = lcg_states(width * height * 3, seed)
    return (states >> np.uint64(24)).astype(np.uint8).reshape(height, width, 3)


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


def make_cases():
    """Case name -> function making the inputs and returning the call to time."""

    def dither():
        grey = Image.fromarray(luma(photo_rgba(4096, 4096)), mode="L")
        return lambda: grey.convert("1")

    def sgi_round_trip():
        image = Image.fromarray(photo_rgba(2048, 2048)[..., :3].copy(), mode="RGB")

        def run():
            buffer = io.BytesIO()
            image.save(buffer, format="SGI")
            buffer.seek(0)
            Image.open(buffer).load()

        return run

    def lab_compare(first, second):
        from skimage.color import deltaE_ciede2000, rgb2lab

        return lambda: deltaE_ciede2000(rgb2lab(first), rgb2lab(second))

    def lab_compare_photo():
        rgb = photo_rgba(2048, 2048)[..., :3].copy()
        other = np.clip(rgb.astype(np.int64) + 3, 0, 255).astype(np.uint8)
        return lab_compare(rgb, other)

    def lab_compare_random():
        return lab_compare(random_rgb(2048, 2048, 1), random_rgb(2048, 2048, 2))

    return {
        "dither_floyd_steinberg": dither,
        "sgi_round_trip": sgi_round_trip,
        "lab_compare_photo": lab_compare_photo,
        "lab_compare_random": lab_compare_random,
    }


def serve():
    makers = make_cases()
    calls = {}
    for line in sys.stdin:
        name = line.strip()
        if name not in calls:
            calls[name] = makers[name]()
        start = time.perf_counter_ns()
        calls[name]()
        print(time.perf_counter_ns() - start, flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--serve", action="store_true", required=True)
    parser.parse_args()
    serve()


if __name__ == "__main__":
    main()
