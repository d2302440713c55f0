"""Shared fixtures: the tool as the oracle and small asymmetric test images."""

import os
import subprocess

import numpy as np
import pytest


@pytest.fixture(scope="session")
def tool():
    """Runs the pyxraster tool; returns the finished process (never raises on its status)."""
    path = os.environ.get("PYXRASTER_TOOL")
    if not path or not os.access(path, os.X_OK):
        pytest.fail("PYXRASTER_TOOL must name the built pyxraster tool")

    def run(*arguments):
        return subprocess.run([path, *map(str, arguments)], capture_output=True, text=True, timeout=120)

    return run


def letter_f(channels=3):
    """A 6 x 5 red letter F on blue: flips, transposes and channel swaps show at a glance."""
    rows = ["######",
            "#.....",
            "####..",
            "#.....",
            "#....."]
    ink = np.array([255, 0, 0, 255][:channels] if channels >= 3 else [200, 255][:channels], np.uint8)
    paper = np.array([0, 0, 255, 128][:channels] if channels >= 3 else [40, 128][:channels], np.uint8)
    image = np.array([[ink if c == "#" else paper for c in row] for row in rows], np.uint8)
    return image[:, :, 0] if channels == 1 else image


def photo(channels=3, width=23, height=17, seed=7):
    """An odd-sized picture with gradients, an off-centre square and noise, in every byte format."""
    rng = np.random.default_rng(seed)
    y, x = np.mgrid[0:height, 0:width]
    base = np.stack([x * 255 // (width - 1), y * 255 // (height - 1), (x + y) * 255 // (width + height - 2),
                     255 - x * 100 // width], axis=-1)
    base[3:9, 4:12] = (250, 240, 20, 200)
    noisy = np.clip(base + rng.integers(-20, 21, base.shape), 0, 255).astype(np.uint8)
    if channels == 1:
        return noisy[:, :, 0].copy()
    if channels == 2:
        return noisy[:, :, [0, 3]].copy()
    return noisy[:, :, :channels].copy()


def layouts(array):
    """The same pixels in every layout a caller may hand over: (name, array)."""
    fortran = np.asfortranarray(array)
    wide = np.repeat(array, 2, axis=1)
    strided = wide[:, ::2]
    reversed_twice = array[::-1][::-1]
    negative = np.ascontiguousarray(array[::-1])[::-1]
    read_only = array.copy()
    read_only.setflags(write=False)
    return [("contiguous", array), ("fortran", fortran), ("strided", strided), ("negative-strides", negative),
            ("reversed-view", reversed_twice), ("read-only", read_only)]
