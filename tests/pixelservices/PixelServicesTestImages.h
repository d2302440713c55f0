// Small images built in code for the pixel services tests.
#pragma once

#include <cstring>
#include <vector>

#include "PYXMMediaPixelImage.h"

/// Owns one reference to an image and gives it up at scope exit.
class ImageRef {
 public:
  explicit ImageRef(PYXPixelImage* iImage = nullptr) : _image(iImage) {}
  ~ImageRef() { if (_image) _image->Release(); }
  ImageRef(const ImageRef&) = delete;
  ImageRef& operator=(const ImageRef&) = delete;
  PYXPixelImage* get() const { return _image; }
  PYXPixelImage* operator->() const { return _image; }
  PYXPixelImage& operator*() const { return *_image; }
  explicit operator bool() const { return _image != nullptr; }

 private:
  PYXPixelImage* _image;
};

/// Owns one reference to a colorSpec.
class SpecRef {
 public:
  explicit SpecRef(PYXMMPIPixelColorSpec* iSpec = nullptr) : _spec(iSpec) {}
  ~SpecRef() { if (_spec) _spec->Release(); }
  SpecRef(const SpecRef&) = delete;
  SpecRef& operator=(const SpecRef&) = delete;
  PYXMMPIPixelColorSpec* get() const { return _spec; }
  PYXMMPIPixelColorSpec* operator->() const { return _spec; }

 private:
  PYXMMPIPixelColorSpec* _spec;
};

inline bool IsFloatFormat(PYXPixelImageFormat iFormat) { return iFormat == RGBFloat || iFormat == RGBAFloat; }

inline int ChannelsOf(PYXPixelImageFormat iFormat)
{
  switch (iFormat) {
    case L: return 1;
    case LA: return 2;
    case RGB: case RGBFloat: return 3;
    default: return 4;
  }
}

inline int BytesPerPixelOf(PYXPixelImageFormat iFormat)
{
  return ChannelsOf(iFormat) * (IsFloatFormat(iFormat) ? 4 : 1);
}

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
  std::vector<unsigned char> bytes(static_cast<size_t>(BytesPerPixelOf(iFormat)));
  for (int c = 0; c < ChannelsOf(iFormat); ++c) {
    if (IsFloatFormat(iFormat)) {
      const float value = PatternFloat(iX, iY, c);
      std::memcpy(bytes.data() + 4 * c, &value, 4);
    } else {
      bytes[static_cast<size_t>(c)] = PatternByte(iX, iY, c);
    }
  }
  return bytes;
}

/// A new image of iFormat filled with the pattern.
inline PYXPixelImage* MakePatternImage(int iWidth, int iHeight, PYXPixelImageFormat iFormat)
{
  PYXPixelImage* image = new PYXPixelImage(iWidth, iHeight, iFormat);
  unsigned char* pixels = IsFloatFormat(iFormat) ? reinterpret_cast<unsigned char*>(image->GetFloatingPixelsToModify())
                                                 : image->GetPixelsToModify();
  const size_t bpp = static_cast<size_t>(BytesPerPixelOf(iFormat));
  for (int y = 0; y < iHeight; ++y)
    for (int x = 0; x < iWidth; ++x) {
      const std::vector<unsigned char> pixel = PatternPixel(iFormat, x, y);
      std::memcpy(pixels + (static_cast<size_t>(y) * iWidth + x) * bpp, pixel.data(), bpp);
    }
  return image;
}

/// The raw bytes of a byte or float image.
inline std::vector<unsigned char> PixelBytes(const PYXPixelImage& iImage)
{
  int width = 0;
  int height = 0;
  iImage.GetSize(width, height);
  const unsigned char* pixels = IsFloatFormat(iImage.GetFormat())
                                    ? reinterpret_cast<const unsigned char*>(iImage.GetFloatingPixelsToRead())
                                    : iImage.GetPixelsToRead();
  const size_t count = static_cast<size_t>(width) * height * iImage.GetbytesPerPixel();
  if (!pixels) return {};
  return std::vector<unsigned char>(pixels, pixels + count);
}

inline const PYXPixelImageFormat kPixelFormats[] = {L, LA, RGB, RGBA, RGBFloat, RGBAFloat};
