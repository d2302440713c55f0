/*
 * Steps a cursor over the pixel buffer of an image and keeps the colour under it in _color. The
 * constructor fixes the buffer, size and strides, then loads pixel (0, 0). Each successful move
 * updates _x, _y and the row flags before LoadColor copies the channels, so the colour matches the
 * position. The buffer is borrowed from the image, while the spec reference is held until
 * destruction.
 */
#include "PYXMMPIBufferPixelIterator.h"

#include <cstring>

#include "PYXPixelImage.h"

PYXInternal::PYXMMPIBufferPixelIterator::PYXMMPIBufferPixelIterator(const PYXPixelImage& iImage)
{
  _spec = PYXMMPIPixelColorSpec::BuildOrRetrievePixelColorSpecFromPixelImage(iImage);
  const bool isFloat = PYXMMPIPixelColorSpec::UsingFloatFormat(iImage.GetFormat());
  _pixels = isFloat ? reinterpret_cast<const unsigned char*>(iImage.GetFloatingPixelsToRead())
                    : iImage.GetPixelsToRead();
  iImage.GetSize(_width, _height);
  // An unusable image leaves a 0 by 0 walk with _done still true: steps return at once, MoveTo and
  // CompareRows reject every position, and _pixels is never read.
  if (!_spec || !_pixels || _width <= 0 || _height <= 0) {
    _width = 0;
    _height = 0;
    return;
  }
  _bytesPerPixel = static_cast<size_t>(iImage.GetbytesPerPixel());
  _rowBytes = _bytesPerPixel * static_cast<size_t>(_width);
  _done = false;
  LoadColor();
}

PYXInternal::PYXMMPIBufferPixelIterator::~PYXMMPIBufferPixelIterator()
{
  if (_spec) _spec->Release();
}

void PYXInternal::PYXMMPIBufferPixelIterator::LoadColor()
{
  // With 3 bytes per pixel and a width of 4, pixel (2, 1) starts at byte 1 * 12 + 2 * 3 = 18.
  _color.Set(_spec, _pixels + static_cast<size_t>(_y) * _rowBytes + static_cast<size_t>(_x) * _bytesPerPixel);
}

int PYXInternal::PYXMMPIBufferPixelIterator::IsDone() const { return _done; }
int PYXInternal::PYXMMPIBufferPixelIterator::IsRowEnd() const { return _rowEnd; }
int PYXInternal::PYXMMPIBufferPixelIterator::IsRowStart() const { return _rowStart; }

int PYXInternal::PYXMMPIBufferPixelIterator::MoveTo(int iX, int iY)
{
  if (iX < 0 || iY < 0 || iX >= _width || iY >= _height) return 0;
  _x = iX;
  _y = iY;
  // A valid move also revives a finished walk, in either direction.
  _done = false;
  _rowEnd = false;
  _rowStart = false;
  LoadColor();
  return 1;
}

void PYXInternal::PYXMMPIBufferPixelIterator::NextInRow()
{
  if (_done) return;
  _rowStart = false;
  _rowEnd = false;
  if (++_x < _width) {
    LoadColor();
    return;
  }
  _rowEnd = true;
  _x = 0;
  if (++_y < _height) {
    LoadColor();
  } else {
    // Past the last pixel: keep a position inside the image so that the
    // colour stays that of the last pixel read.
    _x = _width - 1;
    _y = _height - 1;
    _done = true;
  }
}

void PYXInternal::PYXMMPIBufferPixelIterator::PreviousInRow()
{
  if (_done) return;
  _rowStart = false;
  _rowEnd = false;
  if (--_x >= 0) {
    LoadColor();
    return;
  }
  _rowStart = true;
  _x = _width - 1;
  if (--_y >= 0) {
    LoadColor();
  } else {
    _x = 0;
    _y = 0;
    _done = true;
  }
}

int PYXInternal::PYXMMPIBufferPixelIterator::NextInColumn()
{
  // On the bottom row this returns 0 but changes neither position, flags nor _done.
  if (_done || _y + 1 >= _height) return 0;
  ++_y;
  _rowEnd = false;
  _rowStart = false;
  LoadColor();
  return 1;
}

int PYXInternal::PYXMMPIBufferPixelIterator::CompareRows(int iRow, int iRefRow)
{
  // Returns 0 for identical bytes, 1 for a difference and -1 for a row outside the image, so a
  // plain truth test also accepts -1.
  if (iRow < 0 || iRefRow < 0 || iRow >= _height || iRefRow >= _height) return -1;
  const unsigned char* row = _pixels + static_cast<size_t>(iRow) * _rowBytes;
  const unsigned char* refRow = _pixels + static_cast<size_t>(iRefRow) * _rowBytes;
  return std::memcmp(row, refRow, _rowBytes) != 0;
}

const PYXMMPIPixelColor& PYXInternal::PYXMMPIBufferPixelIterator::GetCurrentColor() { return _color; }
