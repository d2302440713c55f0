// Byte-by-byte walk over an image in the order a printer stream wants it.
//
// The iterator hands out the bytes of an L, LA, RGB or RGBA image one at a
// time: pixel after pixel, each pixel's bytes in buffer order, rows either
// from row 0 down (top-down) or from the last row up (bottom-up), each row
// left to right. For devices without transparency it can flatten an image
// with alpha (alpha mode 1): the alpha byte is dropped and the colour bytes
// of every pixel whose alpha is at most 126 are delivered as 255 (white).
// Note the threshold: alpha 126 turns white, alpha 127 keeps its colour; the
// colour is never blended.
//
// The image is borrowed: it is neither AddRef'ed nor released, and it must
// stay alive and unchanged (size, format, pixel buffer) while the iterator
// is used, since its size, format and buffer are taken once, at construction.
// Every buffer read is bounded by width x bytes per pixel x height, counted
// in 32 bits: images of 2^32 - 1 bytes or more are beyond this iterator.
#pragma once

#include <cstdint>

#include "PYXBaseUnknown.h"
#include "PYXMMediaRasterProcessorExport.h"
#include "PYXPixelImage.h"

class PYXMMRP_EXPORT PYXPrtImageIterator : public PYXBaseUnknown {
 public:
  /// Walks iImage (borrowed; may be null). iBottomUp nonzero walks the rows
  /// from the last to the first. iAlphaMode 1 flattens LA and RGBA images
  /// (see above); any other value delivers every byte, alpha included.
  /// Formats other than L, LA, RGB and RGBA have no bytes to deliver: each
  /// pixel then gives one NextChar call that returns 1 and leaves its
  /// argument untouched.
  PYXPrtImageIterator(const PYXPixelImage* iImage, int iBottomUp, int iAlphaMode);

  /// The copy shares the image and continues from the same position,
  /// independently of the original. Moving is the same copy.
  PYXPrtImageIterator(const PYXPrtImageIterator& iOther);
  PYXPrtImageIterator& operator=(const PYXPrtImageIterator& iOther);

  /// Does not release the image.
  ~PYXPrtImageIterator() override;

  const PYXMetaClass* GetMetaObject() const override;
  /// "PYXPrtImageIterator".
  const char* IsA() const override;
  /// Nonzero for "PYXPrtImageIterator" and the names of its bases.
  int IsAKindOf(const char* iName) const override;

  /// The meta class, registered with the framework on first use.
  static const PYXMetaClass* MetaObject();
  /// "PYXPrtImageIterator".
  static const char* ClassName();
  static const GUID& ClassId();
  /// Always null: the class is not made through the framework's factory.
  static PYXBaseUnknown* CreateItself();

  /// Delivers the next byte into oChar and returns 1, or returns 0 at the end
  /// (oChar is then unchanged). Once it has returned 0 it keeps returning 0.
  /// An iterator on a null image, or on an image with no pixels (a width or
  /// a height of 0), returns 0 at once.
  int NextChar(unsigned char& oChar);

 private:
  // Moves to the next pixel in walk order; 1 if there is one, 0 at the end.
  int NextPixel();

  const PYXPixelImage* _image;
  int _bytesPerPixel;
  int _bottomUp;
  int _alphaMode;
  const unsigned char* _pixels;
  int _width;
  int _height;
  int _componentIndex;
  // row x width + column of the current pixel; kBeforeFirst before the walk.
  uint32_t _pixelIndex;
  uint32_t _totalBytes;
};
