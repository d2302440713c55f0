// NumPy arrays as library images and back.
//
// An image is an array of one of these layouts:
//   uint8 (h, w)            L
//   uint8 (h, w, 2)         LA
//   uint8 (h, w, 3)         RGB
//   uint8 (h, w, 4)         RGBA
//   float32 (h, w, 3)       RGBFloat
//   float32 (h, w, 4)       RGBAFloat
//   bool (h, w)             Bilevel, True black (a set bit of the coded rows)
// A byte or float array that is C-contiguous and aligned already has the
// library's layout (rows one after another, no padding) and is used as it
// is; any other array is copied first. Bilevel images are always copied, as
// the library codes their rows.
//
// The functions marked "with the GIL" touch Python objects and must be
// called with it held; the others work on plain memory and are called with
// it released.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <string>

#include "PYXPixelImage.h"
#include "PYXReference.h"

namespace pyxraster {

namespace py = pybind11;

/// The library format of an array, or ValueError (with the GIL) naming
/// iWhat when its dtype or shape is none of the layouts above.
PYXPixelImageFormat FormatOfArray(const py::array& iArray, const std::string& iWhat);

/// iObject as an array (no copy when it is one), with the GIL.
py::array AsArray(const py::handle& iObject);

/// True when iArray can be handed to the library without a copy.
bool HasLibraryLayout(const py::array& iArray);

/// An array's pixels as the library sees them: either a view of the array
/// (kept alive by this object) or a contiguous copy. Made with the GIL;
/// Image() is then used without it.
class ArrayImage {
 public:
  /// Throws ValueError naming iWhat for an array of no image layout.
  ArrayImage(const py::handle& iObject, const std::string& iWhat);

  /// The library image over the pixels (made on first use, without the
  /// GIL: a Bilevel image is coded here).
  PYXPixelImage& Image();
  /// The C-contiguous array the image is made from: for byte and float
  /// formats the image works on its buffer, for Bilevel on a coded copy.
  const py::array& Buffer() const { return _buffer; }
  PYXPixelImageFormat Format() const { return _format; }
  int Width() const { return _width; }
  int Height() const { return _height; }

 private:
  py::array _buffer;
  PYXPixelImageFormat _format;
  int _width = 0;
  int _height = 0;
  PYXReference<PYXPixelImage> _image;
};

/// The shape an image of iFormat and this size has as an array.
std::vector<py::ssize_t> ShapeOf(PYXPixelImageFormat iFormat, int iWidth, int iHeight);

/// A new array holding a copy of iImage's pixels, with the GIL (it is
/// released for the copy itself). ValueError for Unsupported images.
py::array ArrayFromImage(const PYXPixelImage& iImage);

}  // namespace pyxraster
