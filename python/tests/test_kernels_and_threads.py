"""Python kernels for the resize engine, and work running with the GIL released."""

import math
import threading
import time

import numpy as np
import pytest

import pyxraster
from conftest import photo


def triangle(x):
    x = abs(x)
    return 1.0 - x if x < 1.0 else 0.0


class CatmullRom:
    """The cubic of B = 0, C = 1/2, written in the built-in kernel's order of operations."""
    width = 2.0

    def __call__(self, x):
        b, c = 0.0, 0.5
        x = abs(x)
        if x < 1.0:
            return ((12.0 - 9.0 * b - 6.0 * c) * x * x * x + (-18.0 + 12.0 * b + 6.0 * c) * x * x +
                    (6.0 - 2.0 * b)) / 6.0
        if x < 2.0:
            return ((-b - 6.0 * c) * x * x * x + (6.0 * b + 30.0 * c) * x * x + (-12.0 * b - 48.0 * c) * x +
                    (8.0 * b + 24.0 * c)) / 6.0
        return 0.0


def lanczos3(x):
    x = abs(x)
    if x >= 3.0:
        return 0.0
    if x < 1e-12:
        return 1.0
    a = math.pi * x
    b = a / 3.0
    return (math.sin(a) / a) * (math.sin(b) / b)


KERNELS = [("triangle", (triangle, 1.0)), ("catmull-rom", CatmullRom()), ("lanczos3", (lanczos3, 3.0)),
           ("box", (lambda x: 1.0 if -0.5 <= x < 0.5 else 0.0, 0.5))]


@pytest.mark.parametrize("name,kernel", KERNELS, ids=[k[0] for k in KERNELS])
@pytest.mark.parametrize("image", [photo(3), photo(1), photo(4), (photo(3) / 255).astype(np.float32)],
                         ids=["rgb", "l", "rgba", "float"])
def test_python_kernel_gives_the_builtin_result(name, kernel, image):
    for size in [(41, 9), (7, 30), (23, 17)]:
        expected = pyxraster.resize(image, size, name)
        got = pyxraster.resize(image, size, kernel)
        assert got.dtype == expected.dtype and np.array_equal(got, expected), (name, size)


def test_a_failing_kernel_raises_its_own_error():
    def broken(x):
        return 1.0 / 0.0

    with pytest.raises(ZeroDivisionError):
        pyxraster.resize(photo(3), (10, 10), (broken, 1.0))
    with pytest.raises(TypeError):
        pyxraster.resize(photo(3), (10, 10), (lambda x: "one", 1.0))
    # Nothing is left pending: the next call works.
    assert pyxraster.resize(photo(3), (10, 10), (triangle, 1.0)).shape == (10, 10, 3)


def test_python_kernels_from_several_threads():
    image = photo(3, 64, 48)
    expected = pyxraster.resize(image, (90, 70), "catmull-rom")
    results = [None] * 4

    def work(i):
        results[i] = pyxraster.resize(image, (90, 70), CatmullRom())

    threads = [threading.Thread(target=work, args=(i,)) for i in range(4)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert all(np.array_equal(r, expected) for r in results)


@pytest.mark.parametrize("call", [
    lambda a: pyxraster.resize(a, (1900, 1500), "lanczos3"),
    lambda a: pyxraster.compare(a, a[::-1]),
    lambda a: pyxraster.filter(a, "mean", passes=6),
], ids=["resize", "compare", "filter"])
def test_other_threads_run_during_a_long_call(call):
    """While one thread is inside a long call, another runs Python code: the GIL is released.

    With the GIL held the other thread could run nothing between the call's start and its end, so
    this looks for its progress in the middle half of the call, whatever the machine's speed."""
    image = photo(3, 1200, 1000)
    span = {}

    def work():
        span["start"] = time.perf_counter()
        call(image)
        span["end"] = time.perf_counter()

    worker = threading.Thread(target=work)
    beats = []
    worker.start()
    while worker.is_alive():
        beats.append(time.perf_counter())
        time.sleep(0.0005)
    worker.join()
    start, end = span["start"], span["end"]
    quarter = (end - start) / 4
    middle = [t for t in beats if start + quarter <= t <= end - quarter]
    assert len(middle) >= 3, f"{len(middle)} steps of the other thread during the middle of a {end - start:.3f} s call"
