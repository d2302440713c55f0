/*
 * Converts NumPy arrays to library images and library images to arrays. On the way in, the
 * ArrayImage constructor checks dtype and shape, fixes format and size, and settles on a buffer of
 * contiguous rows. The first Image() call then wraps that buffer or, for bool arrays, codes a copy
 * of it. On the way out, ArrayFromImage allocates the array with the GIL held and releases the GIL
 * while it fills in the pixels. The casts, loops and copies for incoming arrays rely on the limits
 * FormatOfArray enforces.
 */
#include "ArrayImage.h"

#include <climits>
#include <cstring>

#include "ToolError.h"

namespace pyxraster {

namespace {

// NPY_ARRAY_ALIGNED: float pixels are read as floats, so the buffer must be
// aligned for them; pybind11 names no constant for it.
constexpr int kAligned = 0x0100;

// Writes the shape as Python prints a tuple, so one dimension keeps its trailing comma: (5,) but
// (2, 3).
std::string ShapeText(const py::array& iArray)
{
  std::string text = "(";
  for (py::ssize_t i = 0; i < iArray.ndim(); ++i) text += (i ? ", " : "") + std::to_string(iArray.shape(i));
  return text + (iArray.ndim() == 1 ? ",)" : ")");
}

}  // namespace

py::array AsArray(const py::handle& iObject)
{
  // ensure() clears Python's own error when the conversion fails and returns an empty array, so
  // the failure has to be raised here.
  py::array array = py::array::ensure(iObject);
  if (!array) throw py::value_error("bad image: not an array");
  return array;
}

PYXPixelImageFormat FormatOfArray(const py::array& iArray, const std::string& iWhat)
{
  const py::dtype dtype = iArray.dtype();
  const int ndim = static_cast<int>(iArray.ndim());
  const py::ssize_t channels = ndim == 3 ? iArray.shape(2) : 1;
  const std::string bad = "bad " + iWhat + ": ";
  PYXPixelImageFormat format = Unsupported;
  // is() compares object identity. NumPy keeps one descriptor per built-in type, so a byte-swapped
  // float32 is a different object and ends in the last branch.
  if (dtype.is(py::dtype::of<uint8_t>())) {
    if (ndim == 2) format = L;
    // One channel must come as (h, w): a shape of (4, 4, 1) leaves the format Unsupported and is
    // refused.
    if (ndim == 3 && channels >= 2 && channels <= 4) format = channels == 2 ? LA : channels == 3 ? RGB : RGBA;
    if (format == Unsupported)
      throw py::value_error(bad + "a uint8 image has the shape (h, w) or (h, w, 2|3|4), not " + ShapeText(iArray));
  } else if (dtype.is(py::dtype::of<float>())) {
    if (ndim == 3 && (channels == 3 || channels == 4)) format = channels == 3 ? RGBFloat : RGBAFloat;
    if (format == Unsupported)
      throw py::value_error(bad + "a float32 image has the shape (h, w, 3|4), not " + ShapeText(iArray));
  } else if (dtype.is(py::dtype::of<bool>())) {
    if (ndim == 2) format = Bilevel;
    if (format == Unsupported)
      throw py::value_error(bad + "a bool (Bilevel) image has the shape (h, w), not " + ShapeText(iArray));
  } else {
    throw py::value_error(bad + "dtype " + dtype.attr("name").cast<std::string>() +
                          " is not an image type (use uint8, float32 or bool)");
  }
  // Only arrays of two or three dimensions get this far, so both indices exist.
  const py::ssize_t height = iArray.shape(0), width = iArray.shape(1);
  // Must come before the size check, which divides by height. That check divides because the
  // product could overflow: for 50000 x 50000, INT_MAX / 50000 is 42949, so the width is too
  // large.
  if (width < 1 || height < 1) throw py::value_error(bad + "the image " + ShapeText(iArray) + " has no pixels");
  // The library counts pixels in an int.
  if (width > INT_MAX / height) throw py::value_error(bad + "the image " + ShapeText(iArray) + " is too large");
  return format;
}

bool HasLibraryLayout(const py::array& iArray)
{
  // Contiguous alone is not enough: a float array laid over bytes at an odd offset can be
  // contiguous and still misaligned.
  return (iArray.flags() & py::array::c_style) && (iArray.flags() & kAligned);
}

ArrayImage::ArrayImage(const py::handle& iObject, const std::string& iWhat)
{
  py::array array = AsArray(iObject);
  _format = FormatOfArray(array, iWhat);
  // The casts cannot cut anything off, as FormatOfArray has already refused sizes whose pixel
  // count passes INT_MAX.
  _height = static_cast<int>(array.shape(0));
  _width = static_cast<int>(array.shape(1));
  // A copy only when the layout is not the library's (strided, Fortran
  // order, negative strides, unaligned); read-only arrays are used as they
  // are, since nothing writes through this buffer unless the caller asked
  // for a writable one.
  _buffer = HasLibraryLayout(array) ? array : py::array::ensure(array, py::array::c_style | kAligned);
  if (!_buffer) throw py::error_already_set();
}

PYXPixelImage& ArrayImage::Image()
{
  // Later calls return the same image, so changes made through it stay.
  if (_image) return *_image;
  if (_format == Bilevel) {
    PYXReference<PYXPixelImage> grey(new PYXPixelImage(_width, _height, L));
    unsigned char* pixels = grey->GetPixelsToModify();
    const bool* black = static_cast<const bool*>(_buffer.data());
    const size_t count = static_cast<size_t>(_width) * static_cast<size_t>(_height);
    // True becomes 0 (black) and False 255, the inverse of the test in ArrayFromImage.
    for (size_t i = 0; i < count; ++i) pixels[i] = black[i] ? 0 : 255;
    // _image is set only after this succeeds, so a failed call leaves it empty.
    if (grey->ChangeFormat(Bilevel) != 0) throw ToolError("cannot make a Bilevel image");
    _image = std::move(grey);
  } else {
    // The array keeps ownership of the memory, hence PYXDeallocateNever. _buffer is declared
    // before _image in the class, so the image is destroyed before the pixels it points to.
    _image.reset(new PYXPixelImage(_width, _height, _format,
                                   static_cast<unsigned char*>(const_cast<void*>(_buffer.data())), PYXDeallocateNever));
  }
  return *_image;
}

std::vector<py::ssize_t> ShapeOf(PYXPixelImageFormat iFormat, int iWidth, int iHeight)
{
  switch (iFormat) {
    case L: case Bilevel: return {iHeight, iWidth};
    case LA: return {iHeight, iWidth, 2};
    case RGB: case RGBFloat: return {iHeight, iWidth, 3};
    // Also catches formats without a layout. ArrayFromImage calls this first and refuses those in
    // its own switch.
    default: return {iHeight, iWidth, 4};
  }
}

py::array ArrayFromImage(const PYXPixelImage& iImage)
{
  int width = 0, height = 0;
  iImage.GetSize(width, height);
  const PYXPixelImageFormat format = iImage.GetFormat();
  const std::vector<py::ssize_t> shape = ShapeOf(format, width, height);
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  switch (format) {
    case L: case LA: case RGB: case RGBA: {
      py::array_t<uint8_t> array(shape);
      const unsigned char* pixels = iImage.GetPixelsToRead();
      if (!pixels) throw py::value_error("the image has no pixels");
      // Declared after the array, so the GIL is held again before the array's destructor can run.
      py::gil_scoped_release release;
      std::memcpy(array.mutable_data(), pixels, count * static_cast<size_t>(iImage.GetbytesPerPixel()));
      return array;
    }
    case RGBFloat: case RGBAFloat: {
      py::array_t<float> array(shape);
      const float* pixels = iImage.GetFloatingPixelsToRead();
      if (!pixels) throw py::value_error("the image has no pixels");
      py::gil_scoped_release release;
      std::memcpy(array.mutable_data(), pixels, count * static_cast<size_t>(iImage.GetbytesPerPixel()));
      return array;
    }
    case Bilevel: {
      py::array_t<bool> array(shape);
      bool* black = array.mutable_data();
      // Carries the outcome out of the block, so that the error is raised with the GIL held.
      bool converted = false;
      {
        py::gil_scoped_release release;
        PYXReference<PYXPixelImage> grey(iImage.Duplicate(L));
        if (grey && grey->GetPixelsToRead()) {
          const unsigned char* pixels = grey->GetPixelsToRead();
          // Grey 127 gives True and 128 gives False.
          for (size_t i = 0; i < count; ++i) black[i] = pixels[i] < 128;
          converted = true;
        }
      }
      if (!converted) throw py::value_error("cannot decode the Bilevel image");
      return array;
    }
    default:
      throw py::value_error("the image's format has no array layout");
  }
}

}  // namespace pyxraster
