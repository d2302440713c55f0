/*
 * Walks an image's pixel buffer and hands out its bytes in runs, with the constructor fixing the
 * geometry and Next advancing through it. Unflattened pixels are lent directly from the buffer;
 * flattened or missing ones are built in _piece, which each such call overwrites. _rowsDone and
 * _columnsDone carry the position between calls, so one object serves one walk.
 */
#include "print/PYXPrtImageBytes.h"

#include <algorithm>
#include <cassert>

namespace {

// Alpha at or below this turns a flattened pixel white.
constexpr unsigned char kTransparentAlpha = 126;

// Colour bytes of iCount pixels of iBytesPerPixel (2 or 4) bytes, alpha last.
void Flatten(const unsigned char* iPixels, size_t iCount, size_t iBytesPerPixel, unsigned char* oBytes)
{
  if (iBytesPerPixel == 2) {
    for (size_t p = 0; p < iCount; ++p) {
      // OR with 255 forces white and OR with 0 keeps the colour: alpha 126 gives 255, alpha 127
      // leaves the byte as it is.
      const unsigned char white = iPixels[2 * p + 1] <= kTransparentAlpha ? 255 : 0;
      oBytes[p] = iPixels[2 * p] | white;
    }
    return;
  }
  for (size_t p = 0; p < iCount; ++p) {
    const unsigned char* pixel = iPixels + 4 * p;
    const unsigned char white = pixel[3] <= kTransparentAlpha ? 255 : 0;
    oBytes[3 * p] = pixel[0] | white;
    oBytes[3 * p + 1] = pixel[1] | white;
    oBytes[3 * p + 2] = pixel[2] | white;
  }
}

}  // namespace

// Keeps only the pixel pointer, so the buffer must outlive the walk.
PYXInternal::PYXPrtImageBytes::PYXPrtImageBytes(const PYXPixelImage& iImage, int iBottomUp, int iAlphaMode)
    : _pixels(iImage.GetPixelsToRead()),
      _width(0),
      _height(0),
      _bytesPerPixel(static_cast<size_t>(iImage.GetbytesPerPixel())),
      _bottomUp(iBottomUp != 0),
      _flatten(iAlphaMode == 1 && (iImage.GetFormat() == LA || iImage.GetFormat() == RGBA)),
      _size(0)
{
  assert(_bytesPerPixel >= 1 && _bytesPerPixel <= 4);
  int width = 0;
  int height = 0;
  iImage.GetSize(width, height);
  // The sizes stay 0 here, so the first Next returns false.
  if (width <= 0 || height <= 0) return;
  _width = static_cast<size_t>(width);
  _height = static_cast<size_t>(height);
  // Widening before multiplying keeps the product in 64 bits: 40000 x 30000 RGBA pixels give
  // 4,800,000,000 bytes.
  _size = static_cast<uint64_t>(_width) * _height * (_flatten ? _bytesPerPixel - 1 : _bytesPerPixel);
}

bool PYXInternal::PYXPrtImageBytes::Next(const unsigned char*& oData, size_t& oLength)
{
  if (_rowsDone >= _height) return false;
  const size_t rowBytes = _width * _bytesPerPixel;
  const size_t row = _bottomUp ? _height - 1 - _rowsDone : _rowsDone;
  const unsigned char* rowStart = _pixels ? _pixels + row * rowBytes : nullptr;
  if (rowStart && !_flatten) {
    // Top-down, the rows follow each other in the buffer: one span is all.
    const size_t rows = _bottomUp ? 1 : _height;
    oData = rowStart;
    oLength = rows * rowBytes;
    _rowsDone += rows;
    return true;
  }
  const size_t outBytesPerPixel = _flatten ? _bytesPerPixel - 1 : _bytesPerPixel;
  // A piece stops at the row's end, since bottom-up the next row lies earlier in the buffer. A
  // flattened RGBA row of 2500 pixels comes as 1024, 1024 and 452.
  const size_t count = std::min(_width - _columnsDone, _piece.size() / outBytesPerPixel);
  if (rowStart) {
    Flatten(rowStart + _columnsDone * _bytesPerPixel, count, _bytesPerPixel, _piece.data());
  } else {
    std::fill_n(_piece.data(), count * outBytesPerPixel, 0);
  }
  oData = _piece.data();
  oLength = count * outBytesPerPixel;
  _columnsDone += count;
  // Resetting at the row's end keeps _columnsDone below _width, so count is never 0.
  if (_columnsDone == _width) {
    _columnsDone = 0;
    ++_rowsDone;
  }
  return true;
}
