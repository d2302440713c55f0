// The pixel iterator of the byte and float formats: a cursor over an image
// whose rows lie one after another in one buffer. Internal to the library;
// callers see it as a PYXMMPIImagePixelIterator.
#pragma once

#include <cstddef>

#include "PYXMMPIImagePixelIterator.h"

class PYXPixelImage;

namespace PYXInternal {

/// Walks the pixels in raster order: stepping right past the end of a row
/// lands on the first pixel of the next row (IsRowEnd then true), stepping
/// left past the start of a row lands on the last pixel of the row above
/// (IsRowStart then true). Past the last or the first pixel it is done and
/// further steps in that direction do nothing. No step allocates: the
/// current colour is updated in place, sharing one colorSpec.
class PYXMMPIBufferPixelIterator final : public PYXMMPIImagePixelIterator {
 public:
  /// iImage must be of a byte or float format and outlive the iterator.
  explicit PYXMMPIBufferPixelIterator(const PYXPixelImage& iImage);
  ~PYXMMPIBufferPixelIterator() override;
  PYXMMPIBufferPixelIterator(const PYXMMPIBufferPixelIterator&) = delete;
  PYXMMPIBufferPixelIterator& operator=(const PYXMMPIBufferPixelIterator&) = delete;

  int IsDone() const override;
  int IsRowEnd() const override;
  int IsRowStart() const override;
  int MoveTo(int iX, int iY) override;
  void NextInRow() override;
  void PreviousInRow() override;
  int NextInColumn() override;
  int CompareRows(int iRow, int iRefRow) override;
  const PYXMMPIPixelColor& GetCurrentColor() override;

 private:
  void LoadColor();

  const unsigned char* _pixels = nullptr;
  int _width = 0;
  int _height = 0;
  size_t _bytesPerPixel = 0;
  size_t _rowBytes = 0;
  int _x = 0;
  int _y = 0;
  bool _done = true;
  bool _rowEnd = false;
  bool _rowStart = false;
  PYXMMPIPixelColorSpec* _spec = nullptr;
  PYXMMPIPixelColor _color;
};

}  // namespace PYXInternal
