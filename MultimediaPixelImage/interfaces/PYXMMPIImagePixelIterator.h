// A cursor over the pixels of an image, for code that must work on every
// format without knowing its layout.
#pragma once

#include "PYXMMPIPixelColor.h"

/// The virtual operations are in a fixed slot order (destructor, IsDone,
/// IsRowEnd, IsRowStart, MoveTo, NextInRow, PreviousInRow, NextInColumn,
/// CompareRows, GetCurrentColor). Delete an iterator through its virtual
/// destructor. The image must stay alive and unchanged while it is used.
///
/// The row steps walk the image in raster order. NextInRow on the last
/// pixel of a row moves to the first pixel of the next row and raises
/// IsRowEnd; PreviousInRow on the first pixel of a row moves to the last
/// pixel of the row above and raises IsRowStart. Each flag stays up until
/// the next move of any kind (MoveTo, a step, a successful NextInColumn).
/// Stepping past the last (or, backwards, the first) pixel of the image
/// raises the flag and makes IsDone true; steps then do nothing until a
/// MoveTo. So a scan of the rest of a row reads
///     do { use(GetCurrentColor()); it->NextInRow(); } while (!it->IsRowEnd());
/// and leaves the iterator on the start of the next row, ready for the
/// same loop again. A freshly made iterator is on (0, 0) with both flags
/// down; over an image without pixels it is done from the start.
class PYXMMPIImagePixelIterator {
 public:
  virtual ~PYXMMPIImagePixelIterator() = default;

  /// True when there is no current pixel (empty image, or moved off it).
  virtual int IsDone() const = 0;
  /// After NextInRow: true once the last pixel of the row has been passed.
  virtual int IsRowEnd() const = 0;
  /// After PreviousInRow: true once the first pixel of the row has been passed.
  virtual int IsRowStart() const = 0;
  /// Positions on column iX of row iY; nonzero on success, 0 (position
  /// unchanged) outside the image.
  virtual int MoveTo(int iX, int iY) = 0;
  virtual void NextInRow() = 0;
  virtual void PreviousInRow() = 0;
  /// One row down in the same column; false (position unchanged) on the last row.
  virtual int NextInColumn() = 0;
  /// Compares two whole rows bit for bit: 0 equal, positive different,
  /// negative undecided (a row outside the image). The position is kept.
  virtual int CompareRows(int iRow, int iRefRow) = 0;
  /// The colour of the current pixel. The object belongs to the iterator
  /// and keeps following it as it moves; once the iterator is done it keeps
  /// the colour of the last pixel visited (no colour for an image without
  /// pixels).
  virtual const PYXMMPIPixelColor& GetCurrentColor() = 0;
};
