// The bytes PYXPrtImageIterator delivers for an L, LA, RGB or RGBA image,
// taken straight from the pixel buffer a span at a time, for the encoders
// that want every byte and would otherwise make one call per byte.
//
// Same order and same flattening as the iterator: rows top-down or
// bottom-up, each left to right, each pixel's bytes in buffer order; with
// alpha mode 1 an LA or RGBA pixel gives its colour bytes only, 255 where
// its alpha is at most 126. An image without a pixel buffer gives zero
// bytes (the iterator leaves its output untouched there, and the encoders
// start from zeroed bytes). Offsets are 64-bit, so that an image of 4 GiB or
// more gives its true bytes, where the iterator's 32-bit offsets would wrap.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "PYXPixelImage.h"

namespace PYXInternal {

class PYXPrtImageBytes {
 public:
  /// iImage is borrowed and must be L, LA, RGB or RGBA.
  PYXPrtImageBytes(const PYXPixelImage& iImage, int iBottomUp, int iAlphaMode);

  /// The number of bytes the walk gives: pixels x bytes per pixel, less one
  /// per pixel when flattening.
  uint64_t Size() const { return _size; }

  /// Sets oData and oLength (never 0) to the next bytes and returns true;
  /// false at the end. The bytes stay valid until the next call.
  bool Next(const unsigned char*& oData, size_t& oLength);

 private:
  // Flattened or missing pixels are made in pieces of at most this many.
  static constexpr size_t kPiecePixels = 1024;

  const unsigned char* _pixels;
  size_t _width;
  size_t _height;
  size_t _bytesPerPixel;
  bool _bottomUp;
  bool _flatten;
  uint64_t _size;
  size_t _rowsDone = 0;     // rows given whole, in walk order
  size_t _columnsDone = 0;  // pixels given of the current row
  std::array<unsigned char, kPiecePixels * 3> _piece;
};

}  // namespace PYXInternal
