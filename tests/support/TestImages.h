// Images for the tests: owned references, images built in code, and exact
// snapshots of what an operation could change.
#pragma once

#include <cstring>
#include <vector>

#include "PYXMMPIPixelColorSpec.h"
#include "PYXPixelImage.h"
#include "PYXReference.h"

using ImagePtr = PYXReference<PYXPixelImage>;
using ColorSpecPtr = PYXReference<PYXMMPIPixelColorSpec>;

/// Every format with a byte or float layout.
inline const PYXPixelImageFormat kPixelFormats[] = {L, LA, RGB, RGBA, RGBFloat, RGBAFloat};

inline const char* FormatName(PYXPixelImageFormat iFormat)
{
  switch (iFormat) {
    case L: return "L";
    case LA: return "LA";
    case RGB: return "RGB";
    case RGBA: return "RGBA";
    case Bilevel: return "Bilevel";
    case RGBFloat: return "RGBFloat";
    case RGBAFloat: return "RGBAFloat";
    default: return "Unsupported";
  }
}

/// The buffer of a byte or float image as bytes; null for other formats.
inline unsigned char* BufferOf(PYXPixelImage& ioImage)
{
  if (PYXIsFloatFormat(ioImage.GetFormat())) return reinterpret_cast<unsigned char*>(ioImage.GetFloatingPixelsToModify());
  return ioImage.GetPixelsToModify();
}
inline const unsigned char* BufferOf(const PYXPixelImage& iImage)
{
  if (PYXIsFloatFormat(iImage.GetFormat())) return reinterpret_cast<const unsigned char*>(iImage.GetFloatingPixelsToRead());
  return iImage.GetPixelsToRead();
}

/// A new image of a byte or float format with iBytes (width x height x
/// bytes per pixel of them; for floats the bytes of the floats) copied into
/// its buffer, or with its zeroed pixels when iBytes is empty.
inline ImagePtr MakeImage(int iWidth, int iHeight, PYXPixelImageFormat iFormat,
                          const std::vector<unsigned char>& iBytes = {})
{
  ImagePtr image(new PYXPixelImage(iWidth, iHeight, iFormat));
  if (!iBytes.empty()) std::memcpy(BufferOf(*image), iBytes.data(), iBytes.size());
  return image;
}

/// A Bilevel image whose pixel (x, y) is black where iBlack(x, y) holds.
template <typename Predicate>
ImagePtr MakeBilevel(int iWidth, int iHeight, Predicate iBlack)
{
  std::vector<unsigned char> grey(static_cast<size_t>(iWidth) * iHeight);
  for (int y = 0; y < iHeight; ++y)
    for (int x = 0; x < iWidth; ++x) grey[static_cast<size_t>(y) * iWidth + x] = iBlack(x, y) ? 0 : 255;
  ImagePtr image = MakeImage(iWidth, iHeight, L, grey);
  image->ChangeFormat(Bilevel);
  return image;
}

/// The raw bytes of a byte or float image (empty for other formats).
inline std::vector<unsigned char> PixelBytes(const PYXPixelImage& iImage)
{
  int width = 0;
  int height = 0;
  iImage.GetSize(width, height);
  const unsigned char* pixels = BufferOf(iImage);
  if (!pixels) return {};
  return {pixels, pixels + static_cast<size_t>(width) * height * iImage.GetbytesPerPixel()};
}

/// Every byte of an image that an operation could change: size, format,
/// the byte or float buffer, and each coded Bilevel row.
struct ImageSnapshot {
  int width = 0;
  int height = 0;
  PYXPixelImageFormat format = Unsupported;
  std::vector<unsigned char> bytes;
  std::vector<std::vector<unsigned char>> runs;

  explicit ImageSnapshot(const PYXPixelImage& iImage) : format(iImage.GetFormat()), bytes(PixelBytes(iImage))
  {
    iImage.GetSize(width, height);
    if (format == Bilevel) {
      PYXPixelImage& image = const_cast<PYXPixelImage&>(iImage);
      for (int row = 0; row < height; ++row) {
        const unsigned char* coded = image.GetPixelsRuns(row);
        runs.emplace_back(coded, coded + iImage.GetPixelsRunsLength(row));
      }
    }
  }

  bool operator==(const ImageSnapshot&) const = default;
};

/// A pattern that differs at every pixel and channel and is not symmetric
/// under flips or transposes; for floats, exact binary fractions in 0..1.
inline unsigned char PatternByte(int iX, int iY, int iChannel)
{
  return static_cast<unsigned char>(iX * 37 + iY * 91 + iChannel * 13 + 1);
}
inline float PatternFloat(int iX, int iY, int iChannel)
{
  return static_cast<float>(PatternByte(iX, iY, iChannel)) / 256.0f;
}

/// The bytes of pixel (iX, iY) of the pattern in iFormat's layout.
inline std::vector<unsigned char> PatternPixel(PYXPixelImageFormat iFormat, int iX, int iY)
{
  std::vector<unsigned char> bytes(static_cast<size_t>(PYXBytesPerPixel(iFormat)));
  for (int c = 0; c < PYXChannelCount(iFormat); ++c) {
    if (PYXIsFloatFormat(iFormat)) {
      const float value = PatternFloat(iX, iY, c);
      std::memcpy(bytes.data() + 4 * c, &value, 4);
    } else {
      bytes[static_cast<size_t>(c)] = PatternByte(iX, iY, c);
    }
  }
  return bytes;
}

/// A new image of a byte or float format filled with the pattern.
inline ImagePtr MakePatternImage(int iWidth, int iHeight, PYXPixelImageFormat iFormat)
{
  ImagePtr image(new PYXPixelImage(iWidth, iHeight, iFormat));
  unsigned char* pixels = BufferOf(*image);
  const size_t bpp = static_cast<size_t>(PYXBytesPerPixel(iFormat));
  for (int y = 0; y < iHeight; ++y)
    for (int x = 0; x < iWidth; ++x) {
      const std::vector<unsigned char> pixel = PatternPixel(iFormat, x, y);
      std::memcpy(pixels + (static_cast<size_t>(y) * iWidth + x) * bpp, pixel.data(), bpp);
    }
  return image;
}
