// The library's own pixel format enumeration and the translations between
// formats and sizes.
#pragma once

#include "PYXMMediaRasterProcessorExport.h"
#include "PYXPixelImage.h"

enum PYXMMediaImagePixelFormat : int32_t {
  Invalid = -1,
  Bilevel1 = 0,
  Grey8 = 1,
  GreyAlpha16 = 2,
  RGB24 = 3,
  RGBA32 = 4,
  // 16 bits per pixel.
  PixelFormat16_5 = 5,
  PixelFormat16_6 = 6,
  PixelFormat16_7 = 7,
  PixelFormat16_8 = 8,
  PixelFormat16_9 = 9,
  PixelFormat16_10 = 10,
  PixelFormat16_11 = 11,
  PixelFormat16_12 = 12,
  PixelFormat16_13 = 13,
  PixelFormat16_14 = 14,
  PixelFormat16_15 = 15,
  PixelFormat16_16 = 16,
  PixelFormat16_17 = 17,
  // 24 bits per pixel.
  PixelFormat24_18 = 18,
  // 32 bits per pixel.
  PixelFormat32_19 = 19,
  PixelFormat32_20 = 20,
  PixelFormat32_21 = 21,
};

/// Bits per pixel of iFormat; 0 for Invalid and any value outside -1..21.
PYXMMRP_EXPORT int PYXMMediaImageGetBitPerPixel(PYXMMediaImagePixelFormat iFormat);

/// L, LA, RGB, RGBA and Bilevel map to Grey8, GreyAlpha16, RGB24, RGBA32 and
/// Bilevel1; everything else (Unsupported, the float formats) to Invalid.
PYXMMRP_EXPORT PYXMMediaImagePixelFormat PYXMMediaImageGetPixelFormat(PYXPixelImageFormat iFormat);

/// Bytes the image's pixels occupy: bytes per pixel x width x height for
/// the byte formats; 136 plus the coded length of every row for Bilevel;
/// 136 for every other format. A size beyond the range of int is given as
/// INT_MAX, never wrapped.
PYXMMRP_EXPORT int PYXMMediaImageGetBitmapSize(const PYXPixelImage& iImage);

/// Marker: always 1. Lets a host check that the library is loaded.
extern "C" PYXMMRP_EXPORT int PYXMMediaRasterProcessorIsPresent();
