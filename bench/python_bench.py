"""pyxraster.resize and pyxraster.compare from Python against Pillow, OpenCV and scikit-image.

Every library works on the same NumPy arrays, single-threaded, in steady state (inputs made
outside the timing; each side converts what it must inside it, as a caller would). Prints one
line per case with the medians and the ratio, the call overhead at 64 x 64 and what a second
thread adds. Usage: PYTHONPATH=build/bench/python python3 bench/python_bench.py [--repetitions N]
"""

import argparse
import statistics
import threading
import time

import numpy as np

import pyxraster


def median_time(function, repetitions, minimum=0.2):
    """Median seconds per call over repetitions, each repeating the call for at least minimum s."""
    function()
    calls = 1
    while True:
        start = time.perf_counter()
        for _ in range(calls):
            function()
        if time.perf_counter() - start >= minimum / 4:
            break
        calls *= 2
    samples = []
    for _ in range(repetitions):
        start = time.perf_counter()
        for _ in range(calls):
            function()
        samples.append((time.perf_counter() - start) / calls)
    return statistics.median(samples)


def peers():
    found = {}
    try:
        from PIL import Image
        found["Pillow"] = Image
    except ImportError:
        print("Pillow not installed: its cases are left out")
    try:
        import cv2
        cv2.setNumThreads(1)
        found["OpenCV"] = cv2
    except ImportError:
        print("OpenCV's Python binding not installed: its cases are left out")
    try:
        import skimage.color
        import skimage.transform
        found["scikit-image"] = skimage
    except ImportError:
        print("scikit-image not installed: its cases are left out")
    return found


def resize_peers(found, width, height):
    calls = {}
    if "Pillow" in found:
        Image = found["Pillow"]
        calls["Pillow"] = lambda a: np.asarray(Image.fromarray(a).resize((width, height), Image.LANCZOS))
    if "OpenCV" in found:
        cv2 = found["OpenCV"]
        calls["OpenCV"] = lambda a: cv2.resize(a, (width, height), interpolation=cv2.INTER_LANCZOS4)
    if "scikit-image" in found:
        transform = found["scikit-image"].transform
        calls["scikit-image"] = lambda a: transform.resize(a, (height, width), order=3, anti_aliasing=False,
                                                           preserve_range=True).astype(np.uint8)
    return calls


def compare_peers(found):
    calls = {}
    if "scikit-image" in found:
        color = found["scikit-image"].color
        calls["scikit-image"] = lambda a, b: color.deltaE_ciede2000(color.rgb2lab(a), color.rgb2lab(b))
    if "OpenCV" in found:
        cv2 = found["OpenCV"]
        # OpenCV has no CIEDE2000: its nearest call, the Lab conversion and a plain distance.
        calls["OpenCV"] = lambda a, b: cv2.norm(cv2.cvtColor(a, cv2.COLOR_RGB2Lab), cv2.cvtColor(b, cv2.COLOR_RGB2Lab))
    if "Pillow" in found:
        from PIL import ImageChops
        Image = found["Pillow"]
        calls["Pillow"] = lambda a, b: np.asarray(ImageChops.difference(Image.fromarray(a), Image.fromarray(b)))
    return calls


def photo(width, height, seed=1):
    rng = np.random.default_rng(seed)
    y, x = np.mgrid[0:height, 0:width]
    base = np.stack([x * 255 // width, y * 255 // height, (x ^ y) & 255], axis=-1)
    return np.clip(base + rng.integers(-12, 13, base.shape), 0, 255).astype(np.uint8)


def line(case, ours, peer, seconds):
    print(f"{case:<44} {ours * 1e3:10.3f} ms {peer:<13} {seconds * 1e3:10.3f} ms   ratio {ours / seconds:6.2f}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--repetitions", type=int, default=5)
    repetitions = parser.parse_args().repetitions
    found = peers()
    print(f"{'case':<44} {'pyxraster':>13} {'peer':<13} {'peer time':>13}   (ratio: ours / peer)")
    for (width, height), (new_width, new_height) in [((1024, 768), (512, 384)), ((512, 384), (1024, 768)),
                                                     ((64, 64), (48, 48))]:
        image = photo(width, height)
        ours = median_time(lambda: pyxraster.resize(image, (new_width, new_height), "lanczos3"), repetitions)
        for name, call in resize_peers(found, new_width, new_height).items():
            peer = median_time(lambda: call(image), repetitions)
            line(f"resize lanczos3 {width}x{height} -> {new_width}x{new_height}", ours, name, peer)
    for width, height in [(1024, 768), (64, 64)]:
        first = photo(width, height, 1)
        second = photo(width, height, 2)
        ours = median_time(lambda: pyxraster.compare(first, second), repetitions)
        for name, call in compare_peers(found).items():
            peer = median_time(lambda: call(first, second), repetitions)
            line(f"compare CIEDE2000 {width}x{height}", ours, name, peer)

    # Call overhead: mirror of a 64 x 64 image does almost no pixel work, so its time is what
    # every call pays for checking, wrapping and copying arrays and for crossing into C++.
    small = photo(64, 64)
    overhead = median_time(lambda: pyxraster.mirror(small, "vertical"), repetitions)
    inplace = median_time(lambda: pyxraster.mirror(small, "vertical", inplace=True), repetitions)
    print(f"call overhead at 64x64 RGB: {overhead * 1e6:.1f} us with a new result, {inplace * 1e6:.1f} us in place")

    # Threads: with the GIL released, two threads resizing run side by side. Each thread does
    # several resizes so that starting it is no part of the figure. On a busy machine the wall
    # clock says little; the overlap (CPU time of both threads over the wall time, 2 at best,
    # 1 when they take turns) shows whether they ran at once.
    image = photo(2000, 1500)
    cpu = {}

    def resizes(index, count):
        start = time.thread_time()
        for _ in range(count):
            pyxraster.resize(image, (1400, 1000), "lanczos3")
        cpu[index] = time.thread_time() - start

    def two_threads():
        threads = [threading.Thread(target=resizes, args=(i, 4)) for i in range(2)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()

    one = median_time(lambda: resizes(0, 8), repetitions)
    two = median_time(two_threads, repetitions)
    start = time.perf_counter()
    two_threads()
    overlap = (cpu[0] + cpu[1]) / (time.perf_counter() - start)
    print(f"eight resizes 2000x1500 -> 1400x1000: {one * 1e3:.1f} ms on one thread, {two * 1e3:.1f} ms on two "
          f"(speed-up {one / two:.2f}, CPU overlap {overlap:.2f})")

if __name__ == "__main__":
    main()
