"""Every function against the tool on the same files: the same bytes out, the same statistics."""

import json
import os

import numpy as np
import pytest
from PIL import Image

import pyxraster
from conftest import letter_f, photo

SCENE = """size 31 21 white
line 1 19 29 2 black disc4
rect 3 3 12 9 #e03c31 filled
circle 20 10 6 0,0,255
polygon #f6a800 2 18 9 12 14 19
triangle 16 16 red 29 15 green 26 20 blue
"""


@pytest.fixture(scope="module")
def files(tmp_path_factory):
    """Input files written by Pillow (a peer writer): RGB, RGBA, L, LA and a mask."""
    folder = tmp_path_factory.mktemp("inputs")
    paths = {}
    for name, channels, mode in [("rgb", 3, "RGB"), ("rgba", 4, "RGBA"), ("l", 1, "L"), ("la", 2, "LA")]:
        paths[name] = str(folder / f"{name}.png")
        Image.fromarray(photo(channels), mode).save(paths[name])
    paths["mask"] = str(folder / "mask.png")
    Image.fromarray(photo(4, seed=3)[::-1].copy(), "RGBA").save(paths["mask"])
    paths["framed"] = str(folder / "framed.png")
    framed = np.zeros((19, 25, 3), np.uint8)
    framed[:] = (0, 0, 255)
    framed[4:9, 7:13] = letter_f(3)
    Image.fromarray(framed, "RGB").save(paths["framed"])
    paths["scene"] = str(folder / "chart.scene")
    with open(paths["scene"], "w") as scene:
        scene.write(SCENE)
    return paths


# (case, input, tool arguments after input and output, the same call in Python)
CASES = [
    ("tone-brightness", "rgb", ["tone", "brightness", "0.2", "-c", "rgb"],
     lambda a: pyxraster.tone(a, "brightness", 0.2, channels="rgb")),
    ("tone-contrast-alpha", "rgba", ["tone", "contrast", "-0.3", "-c", "a"],
     lambda a: pyxraster.tone(a, "contrast", -0.3, channels="a")),
    ("tone-gamma-grey", "l", ["tone", "gamma", "1.8"], lambda a: pyxraster.tone(a, "gamma", 1.8)),
    ("tone-negative", "la", ["tone", "negative"], lambda a: pyxraster.tone(a, "negative")),
    ("tone-posterize", "rgb", ["tone", "posterize", "4"], lambda a: pyxraster.tone(a, "posterize", 4)),
    ("tone-solarize", "rgb", ["tone", "solarize", "0.5"], lambda a: pyxraster.tone(a, "solarize", 0.5)),
    ("tone-balance", "rgba", ["tone", "balance", "0.1", "0", "-0.2"],
     lambda a: pyxraster.tone(a, "balance", 0.1, 0, -0.2)),
    ("tone-stretch", "l", ["tone", "stretch"], lambda a: pyxraster.tone(a, "stretch")),
    ("grey-luma", "rgb", ["grey"], lambda a: pyxraster.grey(a)),
    ("grey-lightness", "rgba", ["grey", "-t", "lightness"], lambda a: pyxraster.grey(a, "lightness")),
    ("dither-floyd", "rgb", ["dither", "floyd-steinberg"], lambda a: pyxraster.dither(a, "floyd-steinberg")),
    ("dither-threshold", "l", ["dither", "threshold", "--threshold", "90"],
     lambda a: pyxraster.dither(a, "threshold", threshold=90)),
    ("dither-bilevel", "rgb", ["dither", "stucki", "--bilevel"],
     lambda a: pyxraster.dither(a, "stucki", bilevel=True)),
    ("filter-mean", "rgb", ["filter", "mean"], lambda a: pyxraster.filter(a, "mean")),
    ("filter-sobel", "rgba", ["filter", "sobel"], lambda a: pyxraster.filter(a, "sobel")),
    ("filter-mean-passes", "rgb", ["filter", "mean", "--passes", "2"],
     lambda a: pyxraster.filter(a, "mean", passes=2)),
    ("filter-median", "rgb", ["filter", "median"], lambda a: pyxraster.filter(a, "median")),
    ("filter-erode", "l", ["filter", "erode"], lambda a: pyxraster.filter(a, "erode")),
    ("convolve", "rgb", ["convolve", "-m", "1,2,1;2,4,2;1,2,1"],
     lambda a: pyxraster.convolve(a, [[1, 2, 1], [2, 4, 2], [1, 2, 1]])),
    ("resize-lanczos", "rgb", ["resize", "41x9"], lambda a: pyxraster.resize(a, (41, 9))),
    ("resize-box-grey", "l", ["resize", "11x30", "-k", "box"], lambda a: pyxraster.resize(a, "11x30", "box")),
    ("resize-mitchell-la", "la", ["resize", "30x30", "-k", "mitchell"],
     lambda a: pyxraster.resize(a, (30, 30), "mitchell")),
    ("resize-triangle", "rgba", ["resize", "12x8", "-k", "triangle"],
     lambda a: pyxraster.resize(a, (12, 8), "triangle")),
    ("resize-catmull-rom", "rgb", ["resize", "50x40", "-k", "catmull-rom"],
     lambda a: pyxraster.resize(a, (50, 40), "catmull-rom")),
    ("fit-plain", "rgb", ["fit", "40x20"], lambda a: pyxraster.fit(a, (40, 20))),
    ("fit-background", "l", ["fit", "20x40", "-b", "#e03c31"], lambda a: pyxraster.fit(a, (20, 40), "#e03c31")),
    ("fit-channels", "rgba", ["fit", "30x30", "-b", "10,20,30,40"],
     lambda a: pyxraster.fit(a, "30x30", (10, 20, 30, 40))),
    ("mirror-horizontal", "rgb", ["mirror", "horizontal"], lambda a: pyxraster.mirror(a, "horizontal")),
    ("mirror-vertical", "la", ["mirror", "vertical"], lambda a: pyxraster.mirror(a, "vertical")),
    ("mirror-both", "rgba", ["mirror", "both"], lambda a: pyxraster.mirror(a, "both")),
    ("crop-corners", "framed", ["crop"], lambda a: pyxraster.crop(a)),
    ("crop-colour", "framed", ["crop", "-c", "blue"], lambda a: pyxraster.crop(a, "blue")),
]


@pytest.mark.parametrize("case,source,arguments,call", CASES, ids=[c[0] for c in CASES])
@pytest.mark.parametrize("extension", ["png", "tif"])
def test_same_file_as_the_tool(tool, files, tmp_path, case, source, arguments, call, extension):
    expected = tmp_path / f"tool.{extension}"
    got = tmp_path / f"python.{extension}"
    command, rest = arguments[0], arguments[1:]
    run = tool(command, files[source], expected, *rest)
    assert run.returncode == 0, f"{case}: the tool failed: {run.stderr}"
    result = call(pyxraster.read(files[source]))
    pyxraster.write(result, str(got))
    assert got.read_bytes() == expected.read_bytes(), f"{case}: the files differ"
    if extension == "png":
        shown_by_pillow = Image.open(expected)
        # A bilevel image is a 1-bit PNG, which Pillow reads with True as white.
        if shown_by_pillow.mode == "1":
            shown_by_pillow = shown_by_pillow.convert("L")
        peer = np.asarray(shown_by_pillow)
        shown = result if result.dtype != bool else np.where(result, 0, 255).astype(np.uint8)
        assert np.array_equal(peer, shown), f"{case}: Pillow reads other pixels from the tool's file"


def test_mask_as_the_tool(tool, files, tmp_path):
    run = tool("mask", files["rgba"], files["mask"], tmp_path / "tool.png", "-t", "luminance-alpha")
    assert run.returncode == 0, run.stderr
    result = pyxraster.mask(pyxraster.read(files["rgba"]), pyxraster.read(files["mask"]))
    pyxraster.write(result, str(tmp_path / "python.png"))
    assert (tmp_path / "python.png").read_bytes() == (tmp_path / "tool.png").read_bytes()


def test_draw_as_the_tool(tool, files, tmp_path):
    run = tool("draw", files["scene"], tmp_path / "tool.png")
    assert run.returncode == 0, run.stderr
    pyxraster.write(pyxraster.draw(SCENE), str(tmp_path / "python.png"))
    assert (tmp_path / "python.png").read_bytes() == (tmp_path / "tool.png").read_bytes()


@pytest.mark.parametrize("source", ["rgb", "l"])
def test_group4_as_the_tool(tool, files, tmp_path, source):
    run = tool("g4", "encode", files[source], tmp_path / "tool.g4")
    assert run.returncode == 0, run.stderr
    data = pyxraster.g4_encode(pyxraster.read(files[source]))
    assert data == (tmp_path / "tool.g4").read_bytes()
    run = tool("g4", "decode", tmp_path / "tool.g4", tmp_path / "tool.png", "--size", "23x17")
    assert run.returncode == 0, run.stderr
    pyxraster.write(pyxraster.g4_decode(data, (23, 17)), str(tmp_path / "python.png"))
    assert (tmp_path / "python.png").read_bytes() == (tmp_path / "tool.png").read_bytes()


@pytest.mark.parametrize("options,keywords", [([], {}), (["--rle"], {"rle": True}),
                                              (["--mask", "--dpi", "150"], {"mask": True, "dpi": 150})])
def test_eps_as_the_tool(tool, files, tmp_path, options, keywords):
    run = tool("ps", files["rgba"], tmp_path / "tool.eps", *options)
    assert run.returncode == 0, run.stderr
    text = pyxraster.eps(pyxraster.read(files["rgba"]), title="rgba.png", **keywords)
    assert text == (tmp_path / "tool.eps").read_bytes()


def test_bmp_as_the_tool(tool, files, tmp_path):
    run = tool("bmp", files["la"], tmp_path / "tool.bmp")
    assert run.returncode == 0, run.stderr
    assert pyxraster.bmp(pyxraster.read(files["la"])) == (tmp_path / "tool.bmp").read_bytes()
    peer = np.asarray(Image.open(tmp_path / "tool.bmp").convert("L"))
    assert np.array_equal(peer, pyxraster.read(files["la"])[:, :, 0])


@pytest.mark.parametrize("first,second,threshold", [("rgb", "rgba", "1e-9"), ("rgb", "mask", "2.5"),
                                                    ("l", "la", "0.5"), ("float", "float2", "0.01")])
def test_compare_statistics_as_the_tool(tool, files, tmp_path, first, second, threshold):
    paths = dict(files)
    import tifffile  # a peer writer of float TIFF
    for name, seed in [("float", 1), ("float2", 2)]:
        paths[name] = str(tmp_path / f"{name}.tif")
        tifffile.imwrite(paths[name], (photo(3, seed=seed) / 255).astype(np.float32), photometric="rgb")
    run = tool("compare", paths[first], paths[second], "--json", "-t", threshold)
    assert run.returncode in (0, 1), run.stderr
    expected = json.loads(run.stdout)
    got = pyxraster.compare(pyxraster.read(paths[first]), pyxraster.read(paths[second]), threshold=float(threshold))
    for key in ["width", "height", "format", "threshold", "count", "percent", "mean", "stddev", "max", "median",
                "differ"]:
        assert getattr(got, key) == expected[key], f"{key}: {getattr(got, key)} against the tool's {expected[key]}"
    assert bool(got) == (run.returncode == 1)
    assert got.differences.shape == (got.height, got.width)
    assert int(np.count_nonzero(got.differences)) == got.count


@pytest.mark.parametrize("source,extension", [("rgb", "rgb"), ("la", "tif"), ("rgba", "png")])
def test_read_what_the_tool_writes(tool, files, tmp_path, source, extension):
    """The tool converts to SGI, TIFF and PNG; read gives back the pixels Pillow wrote."""
    converted = tmp_path / f"copy.{extension}"
    assert tool("mirror", files[source], converted, "both").returncode == 0
    expected = np.asarray(Image.open(files[source]))[::-1, ::-1]
    image = pyxraster.read(str(converted))
    if extension == "rgb" and expected.ndim == 3 and expected.shape[2] == 2:
        expected = expected[:, :, [0, 0, 0, 1]]
    assert np.array_equal(image, expected)


def test_read_float_tiff_from_a_peer(tmp_path):
    pixels = (photo(4) / 255).astype(np.float32)
    import tifffile
    tifffile.imwrite(tmp_path / "f.tif", pixels, photometric="rgb", extrasamples=["unassalpha"])
    image = pyxraster.read(str(tmp_path / "f.tif"))
    assert image.dtype == np.float32 and np.array_equal(image, pixels)


@pytest.mark.parametrize("options,keywords", [
    ([], {}),
    (["--relative", "--colour-scale", "--scale", "5", "--outliers", "2"],
     {"relative": True, "colour_scale": True, "scale": 5.0, "outliers": 2}),
    (["--relative"], {"relative": True, "float": True}),
])
def test_compare_pictures_as_the_tool(tool, tmp_path, options, keywords):
    keywords = dict(keywords)
    if keywords.pop("float", False):
        import tifffile
        images = [(photo(4, seed=s) / 255).astype(np.float32) for s in (1, 2)]
        for name, image in zip(["first", "second"], images):
            tifffile.imwrite(tmp_path / f"{name}.tif", image, photometric="rgb", extrasamples=["unassalpha"])
        paths = [tmp_path / "first.tif", tmp_path / "second.tif"]
    else:
        images = [photo(3, seed=1), photo(3, seed=2)]
        paths = [tmp_path / "first.png", tmp_path / "second.png"]
        for path, image in zip(paths, images):
            Image.fromarray(image, "RGB").save(path)
    run = tool("compare", *paths, "-d", tmp_path / "tool", "--json", *options)
    assert run.returncode == 1, run.stderr
    expected = json.loads(run.stdout)
    got = pyxraster.compare(*images, pictures=str(tmp_path / "python"), **keywords)
    assert [os.path.basename(p) for p in got.pictures] == [os.path.basename(p) for p in expected["pictures"]]
    for ours, theirs in zip(got.pictures, expected["pictures"]):
        with open(ours, "rb") as a, open(theirs, "rb") as b:
            assert a.read() == b.read(), os.path.basename(ours)
    for key in ["count", "percent", "mean", "stddev", "max"]:
        assert getattr(got, key) == expected[key], key


def test_compare_scale_and_folder_errors(tool, tmp_path):
    with pytest.raises(ValueError, match="scale: bad value .0.: use a number above 0 up to 1000000"):
        pyxraster.compare(photo(3), photo(3), scale=0)
    (tmp_path / "file").write_text("")
    with pytest.raises(OSError, match="cannot write pictures into '.*file': not a folder"):
        pyxraster.compare(photo(3), photo(3), pictures=str(tmp_path / "file"))
