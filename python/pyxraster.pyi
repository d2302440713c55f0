"""The raster-image library on NumPy arrays.

Images are arrays: uint8 (h, w) L, (h, w, 2) LA, (h, w, 3) RGB, (h, w, 4)
RGBA; float32 (h, w, 3|4) RGBFloat/RGBAFloat; bool (h, w) Bilevel with True
black. Functions are named as the pyxraster tool's commands and take the
same parameters; errors raise ValueError, OSError or MemoryError with the
tool's words. Results are new arrays; the in-place operations also take
out= or inplace=True.
"""

from typing import Callable, List, Optional, Sequence, Tuple, Union

import numpy as np
import numpy.typing as npt

__version__: str

Image = npt.NDArray[Union[np.uint8, np.float32, np.bool_]]
Size = Union[str, Tuple[int, int]]
Colour = Union[str, Sequence[int]]
Kernel = Union[str, Callable[[float], float], Tuple[Callable[[float], float], float]]

def read(path: str) -> Image:
    """Reads PNG, TIFF, JPEG, WebP, GIF, BMP, PNM, TGA, SGI (by content) or ICR (.icr); OSError
    naming the file when it cannot, or when its header declares more pixels than the pixel limit."""

def set_pixel_limit(pixels: Optional[int]) -> None:
    """The largest width x height read accepts from a file's header, process-wide (the tool's
    --max-pixels); None restores the default, 2**28."""

def get_pixel_limit() -> int:
    """The largest width x height read accepts from a file's header."""

def write(image: npt.ArrayLike, path: str) -> None:
    """Writes by extension (.tif/.tiff, .png, .jpg, .webp, .rgb/.sgi/.rgba/.bw), atomically; ValueError for an
    unknown extension, OSError when writing fails."""

def tone(image: npt.ArrayLike, operation: str, *values: float, channels: str = "all",
         out: Optional[np.ndarray] = None, inplace: bool = False) -> Image:
    """brightness L (-1 to 1), contrast K (-1 to 1), gamma G (0.0001 to 3), negative, posterize N
    (2 to 255), solarize T (a fraction 0 to 1, or a level above 1 up to 255), balance R G B (each -1
    to 1), stretch, on an 8-bit image; channels: letters l r g b a, or all."""

def grey(image: npt.ArrayLike, type: Optional[str] = None, *, out: Optional[np.ndarray] = None,
         inplace: bool = False) -> Image:
    """Colour or Bilevel to grey (uint8 (h, w)); type: luma, green, average, lightness, luma-b,
    luma-alt, luma-c (None: luma), smoothed (Bilevel only, which takes no other type)."""

def dither(image: npt.ArrayLike, method: str, *, threshold: Optional[int] = None, bilevel: bool = False,
           out: Optional[np.ndarray] = None, inplace: bool = False) -> Image:
    """Black and white: uint8 (h, w) of 0 and 255, or bool (h, w) with bilevel. method:
    floyd-steinberg, shiau-fan, jarvis, stucki, variable (compare with 128), threshold (its level
    0-255, default 127; the other methods take no threshold)."""

def mask(image: npt.ArrayLike, mask: npt.ArrayLike, type: str = "luminance-alpha") -> Image:
    """RGBA copy of image with alpha scaled by mask (same size); type: luminance-alpha or alpha."""

def filter(image: npt.ArrayLike, name: str, *, passes: Optional[int] = None, out: Optional[np.ndarray] = None,
           inplace: bool = False) -> Image:
    """3 x 3 filter, edge detector (result grey), median or morphology (grey only); passes (1 to
    1000, default 1) only for the kernel filters."""

def convolve(image: npt.ArrayLike, matrix: npt.ArrayLike, *, out: Optional[np.ndarray] = None,
             inplace: bool = False) -> Image:
    """Square odd-sized matrix, as a correlation, normalised by its sum; the result is RGBA."""

def resize(image: npt.ArrayLike, size: Size, kernel: Kernel = "lanczos3") -> Image:
    """Exact size, aspect ratio not kept. kernel: box, triangle, catmull-rom, mitchell, lanczos3,
    a callable with a width attribute (support half-width), or (callable, width)."""

def fit(image: npt.ArrayLike, size: Size, background: Optional[Colour] = None) -> Image:
    """Into a rectangle (at least 2 x 2), aspect kept, centred; margins background or black/alpha 0."""

def mirror(image: npt.ArrayLike, direction: str, *, out: Optional[np.ndarray] = None,
           inplace: bool = False) -> Image:
    """horizontal, vertical or both; float images flip vertically only."""

def crop(image: npt.ArrayLike, colour: Optional[Colour] = None) -> Image:
    """Cuts away uniform borders of colour, or of the colour the corners agree on."""

class CompareResult:
    """Statistics of compare; differences is float64 (h, w): the difference where it is at least
    the threshold, else 0, or 1000 for an outlier. True when the images differ."""
    width: int
    height: int
    format: str
    threshold: float
    count: int
    percent: float
    mean: float
    stddev: float
    max: float
    median: Optional[float]
    differ: bool
    differences: npt.NDArray[np.float64]
    pictures: List[str]
    def __bool__(self) -> bool: ...

def compare(first: npt.ArrayLike, second: npt.ArrayLike, *, threshold: float = 1e-9, outliers: int = 0,
            pictures: Optional[str] = None, scale: float = 10.0, colour_scale: bool = False,
            relative: bool = False) -> CompareResult:
    """CIEDE2000 (8-bit, alpha ignored) or Euclidean (float) differences of two images of one size;
    with pictures, the tool's difference pictures for images named first and second go there."""

def draw(scene: str, name: str = "scene") -> Image:
    """Renders scene text (the tool's scene file format) into a new RGBA array."""

def g4_encode(image: npt.ArrayLike) -> bytes:
    """Raw Group 4 data of the image as black and white (True or grey below 128 is black)."""

def g4_decode(data: bytes, size: Size) -> npt.NDArray[np.bool_]:
    """Decodes raw Group 4 data of the given size into bool (h, w)."""

def eps(image: npt.ArrayLike, *, rle: bool = False, mask: bool = False, dpi: float = 72.0,
        title: str = "") -> bytes:
    """Encapsulated PostScript showing the image."""

def bmp(image: npt.ArrayLike) -> bytes:
    """A 24-bit .bmp file made through the bitmap handle export."""

def ascii85_encode(data: bytes) -> bytes:
    """ASCII85 text as the print stream writer makes it (no '~>' marker)."""

def ascii85_decode(text: bytes) -> bytes:
    """The bytes of ASCII85 text."""

def rle_encode(image: npt.ArrayLike) -> bytes:
    """Pixel bytes (L, LA, RGB, RGBA), top row first, run-length coded, then ASCII85 encoded."""

def rle_decode(data: bytes) -> bytes:
    """The bytes of raw run-length data (decode the ASCII85 text first)."""
