#include "PYXPrtImageIterator.h"

#include <mutex>

namespace {

// The pixel index before the walk has started.
constexpr uint32_t kBeforeFirst = 0xFFFFFFFFu;

// Alpha at or below this turns a flattened pixel white.
constexpr unsigned char kTransparentAlpha = 126;

}  // namespace

PYXPrtImageIterator::PYXPrtImageIterator(const PYXPixelImage* iImage, int iBottomUp, int iAlphaMode)
    : _image(iImage),
      _bytesPerPixel(0),
      _bottomUp(iBottomUp),
      _alphaMode(iAlphaMode),
      _pixels(nullptr),
      _width(0),
      _height(0),
      _componentIndex(0),
      _pixelIndex(kBeforeFirst),
      _totalBytes(0)
{
  if (!_image) return;
  // Only the byte formats are walked; every other format has no bytes.
  const PYXPixelImageFormat format = _image->GetFormat();
  _bytesPerPixel = PYXIsByteFormat(format) ? PYXBytesPerPixel(format) : 0;
  _image->GetSize(_width, _height);
  _pixels = _image->GetPixelsToRead();
  if (_width > 0 && _height > 0)
    _totalBytes = static_cast<uint32_t>(_width) * static_cast<uint32_t>(_bytesPerPixel) * static_cast<uint32_t>(_height);
}

PYXPrtImageIterator::PYXPrtImageIterator(const PYXPrtImageIterator& iOther)
    : PYXBaseUnknown(iOther),
      _image(iOther._image),
      _bytesPerPixel(iOther._bytesPerPixel),
      _bottomUp(iOther._bottomUp),
      _alphaMode(iOther._alphaMode),
      _pixels(iOther._pixels),
      _width(iOther._width),
      _height(iOther._height),
      _componentIndex(iOther._componentIndex),
      _pixelIndex(iOther._pixelIndex),
      _totalBytes(iOther._totalBytes)
{
}

PYXPrtImageIterator& PYXPrtImageIterator::operator=(const PYXPrtImageIterator& iOther)
{
  PYXBaseUnknown::operator=(iOther);
  _image = iOther._image;
  _bytesPerPixel = iOther._bytesPerPixel;
  _bottomUp = iOther._bottomUp;
  _alphaMode = iOther._alphaMode;
  _pixels = iOther._pixels;
  _width = iOther._width;
  _height = iOther._height;
  _componentIndex = iOther._componentIndex;
  _pixelIndex = iOther._pixelIndex;
  _totalBytes = iOther._totalBytes;
  return *this;
}

PYXPrtImageIterator::~PYXPrtImageIterator() = default;

const PYXMetaClass* PYXPrtImageIterator::MetaObject()
{
  static const PYXMetaClass* const meta = [] {
    // The base registers itself under om_guard too, and the lock is not
    // recursive: fetch it before taking the lock.
    const PYXMetaClass* base = PYXBaseUnknown::MetaObject();
    std::lock_guard<std::mutex> lock(om_guard);
    return fct_RetrieveMetaObject("PYXPrtImageIterator", 1, base, "PYXNull", "MultimediaRasterProcessor",
                                  sizeof(PYXPrtImageIterator));
  }();
  return meta;
}

const PYXMetaClass* PYXPrtImageIterator::GetMetaObject() const { return MetaObject(); }

const char* PYXPrtImageIterator::ClassName() { return MetaObject()->GetClassName(); }

const char* PYXPrtImageIterator::IsA() const { return MetaObject()->GetClassName(); }

int PYXPrtImageIterator::IsAKindOf(const char* iName) const { return MetaObject()->IsAKindOf(iName); }

const GUID& PYXPrtImageIterator::ClassId() { return MetaObject()->GetClassId(); }

PYXBaseUnknown* PYXPrtImageIterator::CreateItself() { return nullptr; }

int PYXPrtImageIterator::NextPixel()
{
  _componentIndex = 0;
  // An image with no pixels ends the walk at once, also when only one of
  // its sizes is 0: stepping such an image would divide by a zero width.
  const uint32_t count = (_width > 0 && _height > 0)
                             ? static_cast<uint32_t>(_width) * static_cast<uint32_t>(_height)
                             : 0;
  if (_pixelIndex == kBeforeFirst) {
    if (count == 0) return 0;
    _pixelIndex = _bottomUp ? static_cast<uint32_t>(_height - 1) * static_cast<uint32_t>(_width) : 0;
    return 1;
  }
  if (_pixelIndex >= count) return 0;
  const uint32_t width = static_cast<uint32_t>(_width);
  const uint32_t column = _pixelIndex % width;
  // Leaving row 0 upwards wraps below zero, past the last pixel, and so
  // ends the bottom-up walk.
  const uint32_t next = (_bottomUp && column == width - 1) ? _pixelIndex - column - width : _pixelIndex + 1;
  if (next <= count - 1) {
    _pixelIndex = next;
    return 1;
  }
  // Park one past the last pixel, never on kBeforeFirst (where a one-pixel-
  // wide bottom-up walk would wrap to), so that the walk stays ended.
  _pixelIndex = count;
  return 0;
}

int PYXPrtImageIterator::NextChar(unsigned char& oChar)
{
  if (!_image) return 0;
  for (;;) {
    const PYXPixelImageFormat format = _image->GetFormat();
    if (_componentIndex >= _bytesPerPixel || _pixelIndex == kBeforeFirst) {
      if (!NextPixel()) return 0;
    } else if (_pixelIndex >= static_cast<uint32_t>(_width) * static_cast<uint32_t>(_height)) {
      return 0;  // NextPixel has parked the walk past its end
    }
    const uint32_t bytesPerPixel = static_cast<uint32_t>(_bytesPerPixel);
    const uint32_t index = _pixelIndex * bytesPerPixel + static_cast<uint32_t>(_componentIndex);
    if (_pixels && index < _totalBytes) oChar = _pixels[index];
    ++_componentIndex;
    if (_alphaMode != 1 || (format != LA && format != RGBA)) return 1;
    // Flattening: the alpha byte itself is skipped, so the call delivers the
    // first byte of the next pixel instead.
    if (_componentIndex == _bytesPerPixel) continue;
    const uint32_t alphaIndex = (_pixelIndex + 1) * bytesPerPixel - 1;
    if (_pixels && alphaIndex < _totalBytes && _pixels[alphaIndex] <= kTransparentAlpha) oChar = 255;
    return 1;
  }
}
