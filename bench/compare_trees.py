#!/usr/bin/python3
"""Folder comparison against the same work done one pair per process.

Makes two trees of 512 x 512 RGB PNG pictures (smooth gradients with
shapes, as renderings are), 10 % of the actual ones changed in a small
block, and times:
  - pyxraster compare EXPECTED ACTUAL (one process, one thread per core),
    and the same with -j 1, and with --report;
  - a shell loop running one `pyxraster compare` per pair;
  - a shell loop running one ImageMagick `compare -metric AE` per pair
    (its own defaults, threads included: the strongest call it offers).
The folder runs are repeated and the median taken; each loop, far slower,
runs once between them. Prints one table line per ratio; the target is
folders <= 0.2 x the loop of our own tool.

Usage: bench/compare_trees.py [--quick] [--pairs N] [--repetitions R] [--tool PYXRASTER]
Without --tool it installs what it needs from Debian and builds a release
pyxraster in build/bench-tools. --quick: 200 pairs, one repetition.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import numpy
from PIL import Image

SIZE = 512


def picture(seed):
    """A rendering-like picture: two gradients, a disc and a bar, varied by seed."""
    rng = numpy.random.default_rng(seed)
    y, x = numpy.mgrid[0:SIZE, 0:SIZE].astype(numpy.float64) / SIZE
    a, b, c = rng.uniform(0.2, 1.0, 3)
    pixels = numpy.stack([x * a, y * b, (x + y) * 0.5 * c], axis=-1) * 255
    cx, cy, r = rng.uniform(0.2, 0.8), rng.uniform(0.2, 0.8), rng.uniform(0.05, 0.2)
    pixels[(x - cx) ** 2 + (y - cy) ** 2 < r * r] = rng.integers(0, 256, 3)
    top = int(rng.integers(0, SIZE - 40))
    pixels[top:top + 32, 40:SIZE - 40] = rng.integers(0, 256, 3)
    return pixels.clip(0, 255).astype(numpy.uint8)


def make_trees(root, pairs):
    names = []
    for i in range(pairs):
        name = f"case{i // 100:02d}/picture{i:04d}.png"
        names.append(name)
        pixels = picture(i)
        for side in ("expected", "actual"):
            os.makedirs(os.path.join(root, side, os.path.dirname(name)), exist_ok=True)
        Image.fromarray(pixels).save(os.path.join(root, "expected", name))
        if i % 10 == 3:
            pixels = pixels.copy()
            pixels[100:124, 200:224, 0] ^= 0x28
        Image.fromarray(pixels).save(os.path.join(root, "actual", name))
    return names


def build_tool():
    source = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    subprocess.run([os.path.join(source, "tools", "install-missing-packages"), "cmake", "ninja-build", "g++",
                    "pkg-config", "libpng-dev", "libtiff-dev", "libcli11-dev", "nlohmann-json3-dev", "imagemagick",
                    "python3-numpy", "python3-pil"], check=True)
    build = os.path.join(source, "build", "bench-tools")
    subprocess.run(["cmake", "-S", source, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                    "-DPYX_BUILD_TESTS=OFF", "-DPYX_BUILD_TOOLS=ON"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build, "-j", str(os.cpu_count()), "--target", "pyxraster"], check=True,
                   stdout=subprocess.DEVNULL)
    return os.path.join(build, "tools", "pyxraster", "pyxraster")


def timed(command, cwd, env=None):
    start = time.perf_counter()
    done = subprocess.run(command, cwd=cwd, env=env, shell=isinstance(command, str), stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, text=True)
    elapsed = time.perf_counter() - start
    # compare answers 1 when pairs differ; anything else is a broken run.
    if done.returncode not in (0, 1):
        sys.exit(f"failed ({done.returncode}): {command}\n{done.stderr}")
    return elapsed


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--pairs", type=int)
    parser.add_argument("--repetitions", type=int)
    parser.add_argument("--tool")
    options = parser.parse_args()
    options.pairs = options.pairs or (200 if options.quick else 1000)
    options.repetitions = options.repetitions or (1 if options.quick else 3)
    tool = os.path.abspath(options.tool) if options.tool else build_tool()
    root = tempfile.mkdtemp(prefix="pyx-compare-trees-")
    try:
        names = make_trees(root, options.pairs)
        with open(os.path.join(root, "names"), "w", encoding="utf-8") as listing:
            listing.write("\n".join(names) + "\n")
        ours_loop = f"while read -r f; do '{tool}' compare \"expected/$f\" \"actual/$f\"; done < names"
        magick_loop = "while read -r f; do compare -metric AE \"expected/$f\" \"actual/$f\" null: 2>/dev/null; done < names"
        # ImageMagick's own thread setting, whatever the caller's runner set.
        magick_env = {k: v for k, v in os.environ.items() if k != "OMP_NUM_THREADS"}
        folders = {"all cores": [], "-j 1": [], "all cores, --report": []}
        loops = {}
        # Warm the file cache and the tool once before any timing.
        timed([tool, "compare", "expected", "actual"], root)
        for repetition in range(options.repetitions):
            folders["all cores"].append(timed([tool, "compare", "expected", "actual"], root))
            folders["-j 1"].append(timed([tool, "compare", "expected", "actual", "-j", "1"], root))
            shutil.rmtree(os.path.join(root, "report"), ignore_errors=True)
            folders["all cores, --report"].append(
                timed([tool, "compare", "expected", "actual", "--report", "report"], root))
            if repetition == 0:
                loops["shell loop of pyxraster compare"] = timed(ours_loop, root)
            elif repetition == 1 or options.repetitions == 1:
                loops["shell loop of ImageMagick compare -metric AE"] = timed(magick_loop, root, magick_env)
        if "shell loop of ImageMagick compare -metric AE" not in loops:
            loops["shell loop of ImageMagick compare -metric AE"] = timed(magick_loop, root, magick_env)
    finally:
        shutil.rmtree(root, ignore_errors=True)

    case = f"compare folders {options.pairs} x {SIZE}² RGB PNG, 10 % differ ({os.cpu_count()} cores)"
    rows = [("case", "ours", "peer", "peer time", "ours/peer", "target", "")]
    for variant, times in folders.items():
        ours = statistics.median(times)
        for peer, theirs in loops.items():
            target = 0.2 if peer.startswith("shell loop of pyxraster") and variant == "all cores" else None
            ratio = ours / theirs
            verdict = "" if target is None else ("met" if ratio <= target else "missed")
            rows.append((f"{case}, {variant}", f"{ours:.2f} s", peer, f"{theirs:.2f} s", f"{ratio:.3f}",
                         "-" if target is None else f"≤ {target:g}", verdict))
    widths = [max(len(row[i]) for row in rows) for i in range(len(rows[0]))]
    for row in rows:
        print("  ".join(cell.ljust(width) for cell, width in zip(row, widths)).rstrip())


if __name__ == "__main__":
    main()
