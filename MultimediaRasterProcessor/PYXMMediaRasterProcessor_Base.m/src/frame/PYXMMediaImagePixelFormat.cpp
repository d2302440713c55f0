#include "PYXMMediaImagePixelFormat.h"

#include <climits>
#include <cstdint>

namespace {

// Bits per pixel of values -1 to 21, indexed by value + 1.
constexpr int kBitsPerPixel[23] = {
    0,                                               // -1 Invalid
    1,  8,  16, 24, 32,                              // 0..4
    16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16,  // 5..17
    24,                                              // 18
    32, 32, 32,                                      // 19..21
};

// A Bilevel or unknown image still takes a fixed header of this many bytes.
constexpr int kBitmapHeaderBytes = 136;

// Sizes are summed in 64 bits; a total beyond int is reported as INT_MAX
// rather than wrapped into a negative or small number.
int ClampToInt(int64_t iSize) { return iSize > INT_MAX ? INT_MAX : static_cast<int>(iSize); }

}  // namespace

int PYXMMediaImageGetBitPerPixel(PYXMMediaImagePixelFormat iFormat)
{
  const int value = static_cast<int>(iFormat);
  if (value < -1 || value > 21) return 0;
  return kBitsPerPixel[value + 1];
}

PYXMMediaImagePixelFormat PYXMMediaImageGetPixelFormat(PYXPixelImageFormat iFormat)
{
  switch (iFormat) {
    case L: return Grey8;
    case LA: return GreyAlpha16;
    case RGB: return RGB24;
    case RGBA: return RGBA32;
    case Bilevel: return Bilevel1;
    default: return Invalid;
  }
}

int PYXMMediaImageGetBitmapSize(const PYXPixelImage& iImage)
{
  int width = 0;
  int height = 0;
  iImage.GetSize(width, height);
  switch (iImage.GetFormat()) {
    case L:
    case LA:
    case RGB:
    case RGBA:
      return ClampToInt(static_cast<int64_t>(iImage.GetbytesPerPixel()) * width * height);
    case Bilevel: {
      int64_t size = kBitmapHeaderBytes;
      for (int row = 0; row < height; ++row) size += iImage.GetPixelsRunsLength(row);
      return ClampToInt(size);
    }
    default:
      return kBitmapHeaderBytes;
  }
}

int PYXMMediaRasterProcessorIsPresent() { return 1; }
