"""Properties for any input: the codecs decode what they encode, mirror twice is identity, crop never grows."""

import base64
import io

import numpy as np
import pytest
from hypothesis import given, settings, strategies as st
from hypothesis.extra import numpy as hnp
from PIL import Image

import pyxraster

# Derandomized: every run of the suite tries the same examples, so that a
# failure shows on every run, not now and then.
QUICK = settings(max_examples=150, deadline=None, derandomize=True, database=None)

bitmaps = hnp.arrays(bool, hnp.array_shapes(min_dims=2, max_dims=2, min_side=1, max_side=70))
byte_images = st.one_of(
    hnp.arrays(np.uint8, hnp.array_shapes(min_dims=2, max_dims=2, min_side=1, max_side=24)),
    hnp.arrays(np.uint8, st.tuples(st.integers(1, 24), st.integers(1, 24), st.integers(2, 4))))
# Few colours, so that uniform borders are common.
palette_images = hnp.arrays(np.uint8, st.tuples(st.integers(1, 12), st.integers(1, 12), st.just(3)),
                            elements=st.sampled_from([0, 255]))


@QUICK
@given(bitmaps)
def test_group4_decodes_what_it_encodes(bits):
    data = pyxraster.g4_encode(bits)
    assert np.array_equal(pyxraster.g4_decode(data, (bits.shape[1], bits.shape[0])), bits)


@settings(max_examples=25, deadline=None, derandomize=True, database=None)
@given(bitmaps)
def test_group4_decodes_what_libtiff_encodes(bits):
    """Pillow writes Group 4 TIFF through libtiff; its strip is raw T.6 data.

    T.6 codes the bit value 1 as black whatever the file's photometric tag says, so Pillow is
    handed the bits as they are (its True is white only in how it tags the file)."""
    buffer = io.BytesIO()
    Image.fromarray(bits).save(buffer, format="TIFF", compression="group4")
    buffer.seek(0)
    tiff = Image.open(buffer)
    offsets, counts = tiff.tag_v2[273], tiff.tag_v2[279]
    assert len(offsets) == 1
    strip = buffer.getvalue()[offsets[0]:offsets[0] + counts[0]]
    assert np.array_equal(pyxraster.g4_decode(strip, (bits.shape[1], bits.shape[0])), bits)


@QUICK
@given(st.binary(max_size=600))
def test_ascii85_decodes_what_it_encodes_and_agrees_with_python(data):
    text = pyxraster.ascii85_encode(data)
    assert pyxraster.ascii85_decode(text) == data
    assert base64.a85decode(text) == data
    assert pyxraster.ascii85_decode(base64.a85encode(data)) == data


def run_length_decode(data):
    """The PostScript /RunLengthDecode filter, slowly."""
    out, i = bytearray(), 0
    while i < len(data) and data[i] != 128:
        length = data[i]
        if length < 128:
            out += data[i + 1:i + 2 + length]
            i += 2 + length
        else:
            out += data[i + 1:i + 2] * (257 - length)
            i += 2
    return bytes(out)


@QUICK
@given(st.one_of(st.binary(min_size=1, max_size=1500),
                 st.lists(st.sampled_from([b"\x00" * 200, b"ab", b"\x07"]), min_size=1, max_size=20).map(b"".join)))
def test_run_length_stream_decodes_to_the_pixels(data):
    image = np.frombuffer(data, np.uint8).reshape(1, len(data))
    coded = pyxraster.ascii85_decode(pyxraster.rle_encode(image))
    assert coded.endswith(b"\x80")
    assert run_length_decode(coded) == data
    assert pyxraster.rle_decode(coded) == data


@QUICK
@given(byte_images)
def test_run_length_stream_of_any_image(image):
    coded = pyxraster.ascii85_decode(pyxraster.rle_encode(image))
    assert run_length_decode(coded) == image.tobytes()


@QUICK
@given(st.one_of(byte_images, bitmaps), st.sampled_from(["horizontal", "vertical", "both"]))
def test_mirror_twice_is_identity(image, direction):
    assert np.array_equal(pyxraster.mirror(pyxraster.mirror(image, direction), direction), image)


@QUICK
@given(palette_images, st.sampled_from([None, "black", "white"]))
def test_crop_never_grows_and_keeps_a_window(image, colour):
    try:
        result = pyxraster.crop(image, colour)
    except ValueError as error:
        assert "border colour" in str(error)
        return
    height, width = result.shape[:2]
    assert height <= image.shape[0] and width <= image.shape[1]
    windows = [(top, left) for top in range(image.shape[0] - height + 1) for left in range(image.shape[1] - width + 1)
               if np.array_equal(image[top:top + height, left:left + width], result)]
    assert windows, "the result is no part of the image"
