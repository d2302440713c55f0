"""Arrays of every format and layout in, arrays that own their memory out, and the errors."""

import numpy as np
import pytest
from PIL import Image

import pyxraster
from conftest import layouts, letter_f, photo


def every_format():
    """(name, array) for every image layout the module takes."""
    formats = [(f"uint8x{c}", photo(c)) for c in (1, 2, 3, 4)]
    formats += [("float32x3", (photo(3) / 255).astype(np.float32)),
                ("float32x4", (photo(4) / 255).astype(np.float32)),
                ("bool", photo(1) < 100)]
    return formats


NUMPY_MIRRORS = {"horizontal": lambda a: a[:, ::-1], "vertical": lambda a: a[::-1],
                 "both": lambda a: a[::-1, ::-1]}


@pytest.mark.parametrize("name,image", every_format(), ids=[f[0] for f in every_format()])
def test_every_layout_gives_the_same_result(name, image):
    """mirror against NumPy's own flips, for every format and layout (float flips vertically only)."""
    for layout, array in layouts(image):
        for direction, flip in NUMPY_MIRRORS.items():
            if name.startswith("float") and direction != "vertical":
                with pytest.raises(ValueError, match="mirror failed: it is not available for a RGBA?Float image"):
                    pyxraster.mirror(array, direction)
                continue
            result = pyxraster.mirror(array, direction)
            assert result.dtype == image.dtype and result.shape == image.shape, (layout, direction)
            assert np.array_equal(result, flip(image)), (layout, direction)
            assert result.flags.owndata and result.flags.writeable and result.flags.c_contiguous
            assert not np.shares_memory(result, array)


@pytest.mark.parametrize("name,image", every_format()[:4], ids=[f[0] for f in every_format()[:4]])
def test_files_round_trip_against_pillow(tmp_path, name, image):
    """write gives files Pillow reads back unchanged, and read gives back what Pillow wrote."""
    for layout, array in layouts(image):
        pyxraster.write(array, str(tmp_path / "ours.png"))
        assert np.array_equal(np.asarray(Image.open(tmp_path / "ours.png")), image), layout
    mode = {1: "L", 2: "LA", 3: "RGB", 4: "RGBA"}[1 if image.ndim == 2 else image.shape[2]]
    Image.fromarray(image, mode).save(tmp_path / "peer.png")
    Image.fromarray(image, mode).save(tmp_path / "peer.tif")
    assert np.array_equal(pyxraster.read(str(tmp_path / "peer.png")), image)
    assert np.array_equal(pyxraster.read(str(tmp_path / "peer.tif")), image)


def test_bilevel_round_trip_through_a_group4_tiff(tmp_path):
    bits = photo(1) < 100
    pyxraster.write(bits, str(tmp_path / "bits.tif"))
    # Pillow's mode "1" is True for white; ours is True for black.
    assert np.array_equal(~np.asarray(Image.open(tmp_path / "bits.tif")), bits)
    assert np.array_equal(pyxraster.read(str(tmp_path / "bits.tif")), bits)


def test_inplace_works_on_the_callers_buffer():
    image = photo(3)
    expected = image[:, ::-1].copy()
    result = pyxraster.mirror(image, "horizontal", inplace=True)
    assert result is image and np.array_equal(image, expected)
    # A view that is not contiguous is changed through the view.
    base = np.repeat(photo(3), 2, axis=1)
    view = base[:, ::2]
    expected = view[::-1].copy()
    assert pyxraster.mirror(view, "vertical", inplace=True) is view
    assert np.array_equal(base[:, ::2], expected)
    # A Bilevel array too, although the library codes it.
    bits = photo(1) < 100
    expected = bits[::-1, ::-1].copy()
    assert pyxraster.mirror(bits, "both", inplace=True) is bits and np.array_equal(bits, expected)


def test_out_receives_the_result():
    image = photo(4)
    for out in [np.empty_like(image), np.asfortranarray(np.empty_like(image))]:
        assert pyxraster.tone(image, "negative", out=out) is out
        assert np.array_equal(out[:, :, :3], 255 - image[:, :, :3]) and np.array_equal(out[:, :, 3], 255 - image[:, :, 3])
    grey = np.empty(image.shape[:2], np.uint8)
    assert pyxraster.filter(image, "sobel", out=grey) is grey
    assert np.array_equal(grey, pyxraster.filter(image, "sobel"))


@pytest.mark.parametrize("call,message", [
    (lambda a: pyxraster.filter(a, "sobel", inplace=True), "filter: cannot work in place: the result is L"),
    (lambda a: pyxraster.grey(a, out=np.empty((17, 23), np.float32)), "grey: the result is L"),
    (lambda a: pyxraster.tone(a, "negative", out=np.empty((3, 3, 3), np.uint8)), "negative: the result is RGB"),
    (lambda a: pyxraster.tone(a, "negative", out=a, inplace=True), "not both"),
    (lambda a: pyxraster.mirror(a.tolist(), "vertical", inplace=True), "the image is not a NumPy array"),
])
def test_inplace_refusals_leave_the_image_alone(call, message):
    image = photo(3)
    before = image.copy()
    with pytest.raises(ValueError, match=message):
        call(image)
    assert np.array_equal(image, before)


def test_read_only_arrays_are_read_but_never_written():
    image = photo(3)
    image.setflags(write=False)
    assert np.array_equal(pyxraster.tone(image, "negative"), 255 - image)
    with pytest.raises(ValueError, match="cannot work in place: the array is read-only"):
        pyxraster.tone(image, "negative", inplace=True)
    out = np.zeros_like(image)
    out.setflags(write=False)
    with pytest.raises(ValueError, match="out= is read-only"):
        pyxraster.tone(image, "negative", out=out)


@pytest.mark.parametrize("array,message", [
    (np.zeros((4, 5), np.int16), "dtype int16 is not an image type"),
    (np.zeros((4, 5, 3), np.float64), "dtype float64 is not an image type"),
    (np.zeros((5,), np.uint8), r"shape \(h, w\) or \(h, w, 2\|3\|4\), not \(5,\)"),
    (np.zeros((4, 5, 5), np.uint8), r"not \(4, 5, 5\)"),
    (np.zeros((4, 5), np.float32), r"a float32 image has the shape \(h, w, 3\|4\)"),
    (np.zeros((4, 5, 3), bool), r"a bool \(Bilevel\) image has the shape \(h, w\)"),
    (np.zeros((0, 5, 3), np.uint8), "has no pixels"),
    ("not an image", "dtype str384 is not an image type"),
])
def test_wrong_arrays_are_refused(array, message):
    with pytest.raises(ValueError, match=message):
        pyxraster.mirror(array, "vertical")


# Parameters out of range: (call, message, tool arguments). Where the checks
# are the tool's own, the tool refuses the same mistake with the message in
# its one error line, "pyxraster: COMMAND: ...".
RANGES = [
    (lambda a: pyxraster.resize(a, (0, 5)), "bad size '0x5': each side must be 1 to 1000000 pixels",
     ["resize", "IN", "OUT.png", "0x5"]),
    (lambda a: pyxraster.resize(a, "12by5"), "bad size '12by5'", ["resize", "IN", "OUT.png", "12by5"]),
    (lambda a: pyxraster.fit(a, (1, 9)), "the rectangle must be at least 2 x 2", ["fit", "IN", "OUT.png", "1x9"]),
    (lambda a: pyxraster.fit(a, (9, 9), "#12"), "bad background '#12'", ["fit", "IN", "OUT.png", "9x9", "-b", "#12"]),
    (lambda a: pyxraster.crop(a, (1, 2, 300)), "bad colour '1,2,300'", ["crop", "IN", "OUT.png", "-c", "1,2,300"]),
    (lambda a: pyxraster.tone(a, "brightness", 0.1, channels="xyz"), "bad channels 'xyz'",
     ["tone", "IN", "OUT.png", "brightness", "0.1", "-c", "xyz"]),
    (lambda a: pyxraster.tone(a, "balance", 1), "balance takes 3 values, got 1",
     ["tone", "IN", "OUT.png", "balance", "1"]),
    (lambda a: pyxraster.tone(a, "posterize", -2), "bad posterize value '-2': use a whole number from 2 to 255",
     ["tone", "IN", "OUT.png", "posterize", "-2"]),
    (lambda a: pyxraster.tone(a, "gamma", 0), "bad gamma value '0': use a number from 0.0001 to 3",
     ["tone", "IN", "OUT.png", "gamma", "0"]),
    (lambda a: pyxraster.tone(a, "solarize", 256), "bad solarize value '256'",
     ["tone", "IN", "OUT.png", "solarize", "256"]),
    (lambda a: pyxraster.tone(a.astype(np.float32), "negative"), "negative needs an 8-bit image", None),
    (lambda a: pyxraster.grey(a[:, :, 0]), "this one is L, grey already", ["grey", "GREY", "OUT.png"]),
    (lambda a: pyxraster.compare(a, a, threshold=0), "bad value '0': use a number above 0 up to 1000000",
     ["compare", "IN", "IN", "-t", "0"]),
    (lambda a: pyxraster.compare(a, a, outliers=-1), "bad value '-1': use a whole number from 0 to 1000",
     ["compare", "IN", "IN", "--outliers", "-1"]),
    (lambda a: pyxraster.compare(a, a[1:]), "compare: the images differ in size: 23 x 17 and 23 x 16", None),
    (lambda a: pyxraster.eps(a, dpi=0), "bad dpi: it must be a number above 0", None),
    (lambda a: pyxraster.eps(a[:, :, :3], mask=True), "--mask needs an image with alpha", None),
    (lambda a: pyxraster.g4_decode(b"\x00\x01", (8, 8)), "cannot decode 'data': damaged Group 4 data", None),
    (lambda a: pyxraster.draw("size 4 4\nline 1 2 red"), "scene:2:", None),
    (lambda a: pyxraster.dither(a, "threshold", threshold=256), "bad value '256': use a whole number from 0 to 255",
     ["dither", "IN", "OUT.png", "threshold", "--threshold", "256"]),
    (lambda a: pyxraster.dither(a, "floyd-steinberg", threshold=100),
     "--threshold applies only to the threshold method, not to floyd-steinberg",
     ["dither", "IN", "OUT.png", "floyd-steinberg", "--threshold", "100"]),
    (lambda a: pyxraster.filter(a, "mean", passes=0), "bad value '0': use a whole number from 1 to 1000",
     ["filter", "IN", "OUT.png", "mean", "--passes", "0"]),
    (lambda a: pyxraster.filter(a[:, :, :3], "median", passes=2), "--passes does not apply to median",
     ["filter", "IN", "OUT.png", "median", "--passes", "2"]),
    (lambda a: pyxraster.filter(a, "erode"), "erode needs a grey (L) image; this one is RGBA",
     ["filter", "IN", "OUT.png", "erode"]),
    (lambda a: pyxraster.filter(a, "blur"), "bad filter 'blur': use", None),
    (lambda a: pyxraster.resize(a, (5, 5), "cubic"), "bad kernel 'cubic': use box", None),
    (lambda a: pyxraster.resize(a, (5, 5), (abs, 0)), "bad kernel width", None),
    (lambda a: pyxraster.convolve(a, [[1, 2], [3, 4]]), "bad matrix: it must be square with an odd number of rows",
     ["convolve", "IN", "OUT.png", "-m", "1,2;3,4"]),
    (lambda a: pyxraster.write(a, "/tmp/x.jpeg2000"), "cannot write '/tmp/x.jpeg2000': unknown output format",
     ["mirror", "IN", "/tmp/x.jpeg2000", "both"]),
]


@pytest.mark.parametrize("call,message,arguments", RANGES, ids=[r[1][:30] for r in RANGES])
def test_bad_parameters_raise_the_tools_words(tool, tmp_path, call, message, arguments):
    image = photo(4)
    with pytest.raises(ValueError) as error:
        call(image)
    assert message in str(error.value)
    if arguments:
        Image.fromarray(image, "RGBA").save(tmp_path / "in.png")
        Image.fromarray(image[:, :, 0], "L").save(tmp_path / "grey.png")
        files = {"IN": tmp_path / "in.png", "GREY": tmp_path / "grey.png", "OUT.png": tmp_path / "OUT.png"}
        run = tool(*[str(files.get(a, a)) for a in arguments])
        lines = run.stderr.splitlines()
        assert run.returncode == 2 and len(lines) == 1, run.stderr
        assert lines[0].startswith(f"pyxraster: {arguments[0]}: ") and message in lines[0], run.stderr
        assert not (tmp_path / "OUT.png").exists()


def test_solarize_takes_a_fraction_or_a_level():
    image = photo(3)
    half = pyxraster.tone(image, "solarize", 0.5)
    assert np.array_equal(pyxraster.tone(image, "solarize", 127.5), half)
    assert not np.array_equal(half, image)


def test_file_errors_raise_oserror(tmp_path):
    with pytest.raises(OSError, match="cannot open '.*missing.png': No such file or directory"):
        pyxraster.read(str(tmp_path / "missing.png"))
    (tmp_path / "junk.png").write_bytes(b"not a picture")
    with pytest.raises(OSError, match="cannot read '.*junk.png'"):
        pyxraster.read(str(tmp_path / "junk.png"))
    with pytest.raises(OSError, match="cannot write"):
        pyxraster.write(photo(3), str(tmp_path / "no-such-folder" / "x.png"))
    assert sorted(p.name for p in tmp_path.iterdir()) == ["junk.png"]


def test_version_is_the_librarys():
    import pathlib
    import re
    cmake = (pathlib.Path(__file__).parents[2] / "CMakeLists.txt").read_text()
    assert pyxraster.__version__ == re.search(r"project\(\S+ VERSION (\S+)", cmake).group(1)


def test_letter_f_crop_and_fit():
    framed = np.zeros((19, 25, 3), np.uint8)
    framed[:] = (0, 0, 255)
    framed[4:9, 7:13] = letter_f(3)
    assert np.array_equal(pyxraster.crop(framed), framed[4:9, 7:13])
    fitted = pyxraster.fit(letter_f(3), (12, 20), "white")
    assert fitted.shape == (20, 12, 3) and np.all(fitted[0] == 255) and np.all(fitted[-1] == 255)


@pytest.mark.parametrize("call,message", [
    (lambda a: pyxraster.resize(a, ("wide", "tall")), "size: expected (width, height)"),
    (lambda a: pyxraster.tone(a, "brightness", "much"), "brightness: expected numbers, not str"),
    (lambda a: pyxraster.fit(a, (9, 9), [object()]), "colour: expected a string or channels"),
    (lambda a: pyxraster.resize(a, (5, 5), (abs, "wide")), "kernel width: expected a number"),
])
def test_values_of_the_wrong_type_raise_type_error(call, message):
    with pytest.raises(TypeError) as error:
        call(photo(3))
    assert message in str(error.value)


def test_every_function_has_a_docstring_and_a_stub():
    import ast
    import pathlib
    stub = ast.parse((pathlib.Path(__file__).parents[1] / "pyxraster.pyi").read_text())
    stubbed = {node.name for node in stub.body if isinstance(node, (ast.FunctionDef, ast.ClassDef))}
    public = {name for name in dir(pyxraster) if not name.startswith("_")}
    assert public == stubbed
    for name in public:
        doc = getattr(pyxraster, name).__doc__
        assert doc and len(doc) > 40, name


def test_arrays_in_the_librarys_layout_are_not_copied():
    """NumPy reports its allocations to tracemalloc; the library's own are not seen there."""
    import tracemalloc
    image = np.zeros((2000, 2000), np.uint8)
    image[::7, ::3] = 255
    peaks = {}
    for name, array in [("contiguous", image), ("fortran", np.asfortranarray(image))]:
        tracemalloc.start()
        pyxraster.g4_encode(array)
        peaks[name] = tracemalloc.get_traced_memory()[1]
        tracemalloc.stop()
    assert peaks["contiguous"] < image.nbytes // 10 <= image.nbytes <= peaks["fortran"], peaks


def test_pixel_limit_refuses_a_larger_file_and_is_restored(tmp_path):
    """The library's limit, as the tool's --max-pixels sets it: a file at the limit reads, one above
    is refused before its pixels are read, and None restores the default."""
    Image.fromarray(photo(3)).save(tmp_path / "photo.png")  # 23 x 17 = 391 pixels
    default = pyxraster.get_pixel_limit()
    assert default == 2 ** 28
    try:
        pyxraster.set_pixel_limit(391)
        assert pyxraster.read(str(tmp_path / "photo.png")).shape == (17, 23, 3)
        pyxraster.set_pixel_limit(390)
        assert pyxraster.get_pixel_limit() == 390
        with pytest.raises(OSError, match="photo.png.: PNG image of 23 x 17 pixels is over the limit of 390 pixels"):
            pyxraster.read(str(tmp_path / "photo.png"))
        with pytest.raises(ValueError, match="bad value '0'"):
            pyxraster.set_pixel_limit(0)
    finally:
        pyxraster.set_pixel_limit(None)
    assert pyxraster.get_pixel_limit() == default
