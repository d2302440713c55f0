#include "PYXMMICropping.h"

#include <memory>
#include <utility>

#include "PYXMMPIPixelColorSpec.h"
#include "PYXMMPIPixelImageAccess.h"

namespace {

// The census reads the corners of every byte format the iterator knows and
// of the two extra iterator-only formats; float corners are left out.
bool HasCornerCensusFormat(PYXPixelImageFormat iFormat)
{
  const int format = static_cast<int>(iFormat);
  return format == L || format == LA || format == RGB || format == RGBA || format == 12 || format == 13;
}

}  // namespace

PYXMMICropping::PYXMMICropping(PYXPixelImage& iImage)
    : _image(&iImage),
      _bytesPerPixel(iImage.GetbytesPerPixel()),
      _pixels(iImage.GetPixelsToRead()),
      _iterator(PYXMMPIPixelImageAccess::GetIterator(iImage))
{
  iImage.GetSize(_width, _height);
  _valid = _iterator != nullptr && !_iterator->IsDone() ? 1 : 0;
}

PYXMMICropping::~PYXMMICropping()
{
  delete _iterator;
  _iterator = nullptr;
}

unsigned char PYXMMICropping::IsValid() const { return _valid == 1 ? 1 : 0; }

bool PYXMMICropping::HasPixelImageRowSameColorThan_Forward(const PYXMMPIPixelColor& iColor)
{
  if (!IsValid() || _iterator->IsDone()) return false;
  const PYXMMPIPixelColor& current = _iterator->GetCurrentColor();
  do {
    if (!current.HasSameColorWithSameSpecThan(iColor)) return false;
    _iterator->NextInRow();
  } while (!_iterator->IsRowEnd());
  return true;
}

bool PYXMMICropping::HasPixelImageRowSameColorThan_Backward(const PYXMMPIPixelColor& iColor)
{
  if (!IsValid() || _iterator->IsDone()) return false;
  const PYXMMPIPixelColor& current = _iterator->GetCurrentColor();
  do {
    if (!current.HasSameColorWithSameSpecThan(iColor)) return false;
    _iterator->PreviousInRow();
  } while (!_iterator->IsRowStart());
  return true;
}

// The iterator can only walk down a column, so both column tests walk down:
// the right pass differs from the left one only in where it starts.
bool PYXMMICropping::HasPixelImageColumnSameColorThan_Forward(const PYXMMPIPixelColor& iColor)
{
  if (!IsValid() || _iterator->IsDone()) return false;
  const PYXMMPIPixelColor& current = _iterator->GetCurrentColor();
  do {
    if (!current.HasSameColorWithSameSpecThan(iColor)) return false;
  } while (_iterator->NextInColumn());
  return true;
}

bool PYXMMICropping::HasPixelImageColumnSameColorThan_Backward(const PYXMMPIPixelColor& iColor)
{
  return HasPixelImageColumnSameColorThan_Forward(iColor);
}

unsigned char PYXMMICropping::ComputeCroppingAreaFromTrimmingColor(const PYXMMPIPixelColor& iColor, int& oLeft,
                                                                   int& oTop, int& oRight, int& oBottom)
{
  if (!IsValid()) return 0;
  oLeft = 0;
  oTop = 0;
  oRight = _width - 1;
  oBottom = _height - 1;
  bool found = false;
  if (!_iterator->MoveTo(0, 0)) return 0;

  // Once one row is known to be all trimming colour, the iterator compares
  // every further row with it in one call; a row is scanned pixel by pixel
  // only while no such reference exists or when the comparison cannot tell.
  // Each scan first moves to its row: rows settled by comparison leave the
  // iterator where it was.
  int reference = -1;
  int row = 0;
  while (row < _height) {
    if (reference >= 0) {
      const int comparison = _iterator->CompareRows(row, reference);
      if (comparison > 0) break;
      if (comparison == 0) {
        ++oTop;
        found = true;
        ++row;
        continue;
      }
    }
    if (!_iterator->MoveTo(0, row) || !HasPixelImageRowSameColorThan_Forward(iColor)) break;
    ++oTop;
    found = true;
    if (reference < 0) reference = row;
    ++row;
  }

  // An area of a single row is answered as (0, 0, 0, 0): callers take an
  // all-zero area as "nothing worth keeping". When every row was cut, oTop
  // is height (past oBottom) and the passes below only trim columns.
  if (oTop == _height - 1) {
    oLeft = oTop = oRight = oBottom = 0;
    return found ? 1 : 0;
  }
  row = _height - 1;
  while (row > oTop) {
    if (reference >= 0) {
      const int comparison = _iterator->CompareRows(row, reference);
      if (comparison > 0) break;
      if (comparison == 0) {
        --oBottom;
        found = true;
        --row;
        continue;
      }
    }
    if (!_iterator->MoveTo(_width - 1, row) || !HasPixelImageRowSameColorThan_Backward(iColor)) break;
    --oBottom;
    found = true;
    if (reference < 0) reference = row;
    --row;
  }

  if (oTop == oBottom) {
    oLeft = oTop = oRight = oBottom = 0;
    return found ? 1 : 0;
  }

  // The columns are scanned over the whole height: the rows cut above are
  // all trimming colour and cannot stop a column. The left pass keeps the
  // last column even when everything is trimming colour.
  int col = 0;
  while (col < _width - 1) {
    if (!_iterator->MoveTo(col, 0) || !HasPixelImageColumnSameColorThan_Forward(iColor)) break;
    found = true;
    ++oLeft;
    ++col;
  }
  col = _width - 1;
  while (col > oLeft) {
    if (!_iterator->MoveTo(col, 0) || !HasPixelImageColumnSameColorThan_Backward(iColor)) break;
    found = true;
    --oRight;
    --col;
  }
  return found ? 1 : 0;
}

int PYXMMICropping::RetrieveCornersColors(int oCornerIndices[4], PYXMMPIPixelColor*& oColors)
{
  oColors = nullptr;
  if (!IsValid() || !HasCornerCensusFormat(_image->GetFormat())) return 0;
  oColors = new PYXMMPIPixelColor[4];
  PYXMMPIPixelColorSpec* colorSpec = PYXMMPIPixelColorSpec::BuildOrRetrievePixelColorSpecFromPixelImage(*_image);
  if (!colorSpec) return 0;
  colorSpec->Release();

  const int cornerX[4] = {0, _width - 1, _width - 1, 0};
  const int cornerY[4] = {0, 0, _height - 1, _height - 1};
  int counts[4] = {0, 0, 0, 0};
  for (int corner = 0; corner < 4; ++corner) {
    if (!_iterator->MoveTo(cornerX[corner], cornerY[corner])) return 0;
    _color = _iterator->GetCurrentColor();
    // Slots fill in order, so the first empty slot follows every used one.
    int slot = 0;
    while (counts[slot] != 0 && !oColors[slot].HasSameSpecAndColorThan(_color)) ++slot;
    if (counts[slot] == 0) oColors[slot] = _color;
    ++counts[slot];
    oCornerIndices[corner] = slot;
  }

  // Selection sort by count, largest first; the first slot wins a tie, so
  // equally frequent colours keep the order in which the corners showed
  // them. The corners follow their colour to its new slot.
  for (int pos = 0; pos < 3; ++pos) {
    int largest = pos;
    for (int slot = pos + 1; slot < 4; ++slot)
      if (counts[slot] > counts[largest]) largest = slot;
    if (largest == pos) continue;
    std::swap(counts[pos], counts[largest]);
    std::swap(oColors[pos], oColors[largest]);
    for (int corner = 0; corner < 4; ++corner) {
      if (oCornerIndices[corner] == pos)
        oCornerIndices[corner] = largest;
      else if (oCornerIndices[corner] == largest)
        oCornerIndices[corner] = pos;
    }
  }
  return counts[0];
}

unsigned char PYXMMICropping::EvalTrimmingColorOnCornersStrategy(PYXMMPIPixelColor& oColor)
{
  if (!IsValid()) return 0;
  int indices[4];
  PYXMMPIPixelColor* colors = nullptr;
  const int most = RetrieveCornersColors(indices, colors);
  const std::unique_ptr<PYXMMPIPixelColor[]> owner(colors);
  if (most >= 3) {
    oColor = colors[0];
    return 1;
  }
  if (most != 2) return 0;
  int secondCount = 0;
  for (const int index : indices) secondCount += index == 1 ? 1 : 0;
  // Two colours on two corners each give no answer; otherwise the pair of
  // the most frequent colour must share a side to be taken for a border.
  if (secondCount >= 2) return 0;
  for (int corner = 0; corner < 4; ++corner) {
    if (indices[corner] == indices[(corner + 1) % 4]) {
      oColor = colors[indices[corner]];
      return 1;
    }
  }
  return 0;
}

unsigned char PYXMMICropping::ComputeCroppingAreaFromTrimmingColor(PYXPixelImage& iImage,
                                                                   const PYXMMPIPixelColor& iColor, int& oLeft,
                                                                   int& oTop, int& oRight, int& oBottom)
{
  PYXMMICropping cropping(iImage);
  return cropping.ComputeCroppingAreaFromTrimmingColor(iColor, oLeft, oTop, oRight, oBottom);
}

unsigned char PYXMMICropping::EvalTrimmingColorOnCornersStrategy(PYXPixelImage& iImage, PYXMMPIPixelColor& oColor)
{
  PYXMMICropping cropping(iImage);
  return cropping.EvalTrimmingColorOnCornersStrategy(oColor);
}

int PYXMMICropping::RetrieveCornersColors(PYXPixelImage& iImage, int oCornerIndices[4], PYXMMPIPixelColor*& oColors)
{
  PYXMMICropping cropping(iImage);
  return cropping.RetrieveCornersColors(oCornerIndices, oColors);
}
