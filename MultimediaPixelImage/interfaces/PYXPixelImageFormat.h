// Pixel formats of the pixel image library and the small enumerations that
// go with its images.
#pragma once

/// Pixel layouts. Byte formats hold their channels in the order of the name
/// (RGB: red first); Bilevel holds one bit per pixel, each row coded by the
/// CCITT row coder; the float formats hold 32-bit floats, nominally 0 to 1.
enum PYXPixelImageFormat : int {
  L = 0,
  LA = 1,
  RGB = 2,
  RGBA = 3,
  Bilevel = 4,
  Unsupported = 5,
  RGBFloat = 10,
  RGBAFloat = 11,
};

/// Format traits, the one place that knows them. Bilevel and Unsupported
/// have no byte layout: they count 0 channels and 0 bytes per pixel.
constexpr bool PYXIsByteFormat(PYXPixelImageFormat iFormat)
{
  return iFormat == L || iFormat == LA || iFormat == RGB || iFormat == RGBA;
}
constexpr bool PYXIsFloatFormat(PYXPixelImageFormat iFormat) { return iFormat == RGBFloat || iFormat == RGBAFloat; }

/// Channels per pixel: 1 (L), 2 (LA), 3 (RGB, RGBFloat), 4 (RGBA, RGBAFloat).
constexpr int PYXChannelCount(PYXPixelImageFormat iFormat)
{
  switch (iFormat) {
    case L: return 1;
    case LA: return 2;
    case RGB: case RGBFloat: return 3;
    case RGBA: case RGBAFloat: return 4;
    default: return 0;
  }
}

/// Bytes per pixel: one per channel, four per channel of the float formats.
constexpr int PYXBytesPerPixel(PYXPixelImageFormat iFormat)
{
  return PYXChannelCount(iFormat) * (PYXIsFloatFormat(iFormat) ? 4 : 1);
}

/// Who frees a pixel buffer handed to an image.
enum PYXDeallocatePixels : int {
  /// The buffer came from the global operator new; the image frees it with
  /// the global operator delete.
  PYXDeallocateWithDelete = 0,
  /// The buffer stays the caller's, who keeps it alive as long as the image.
  PYXDeallocateNever = 2,
};

/// How a file is opened by CreateFromFile. Images read from files are
/// always independent copies, so both values give the same result.
enum PYXReadOnlyState : int {
  PYXReadWrite = 0,
  PYXReadOnly = 1,
};
