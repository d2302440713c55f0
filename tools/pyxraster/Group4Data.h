// Whole bitmaps and the library's Group 4 codec, for g4, dither and demo.
#pragma once

#include <string>
#include <vector>

#include "PYXPixelImage.h"
#include "PYXReference.h"

/// A packed bitmap as the Group 4 codec takes it: pixel (x, y) is bit
/// y * width + x from the most significant bit of byte 0, 1 black.
struct PackedBitmap {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> bits;
};

/// iImage as black and white: a grey level below 128 is black (the pixel
/// image library's rule for Bilevel); colour goes through its luma.
PackedBitmap PackImage(const PYXPixelImage& iImage);

/// The bitmap as a Bilevel image.
PYXReference<PYXPixelImage> UnpackImage(const PackedBitmap& iBitmap);

/// T.6 data of iBitmap, ending with the end-of-block code.
std::string EncodeGroup4(const PackedBitmap& iBitmap);

/// Decodes iData as a iWidth x iHeight bitmap; throws ToolError naming
/// iWhat when the data is damaged or ends early.
PackedBitmap DecodeGroup4(const std::string& iData, int iWidth, int iHeight, const std::string& iWhat);

/// Writes iData, the Group 4 data of iBitmap's size, as the single strip of
/// a 1-bit TIFF file (white is 0), atomically.
void WriteGroup4Tiff(const std::string& iPath, const PackedBitmap& iBitmap, const std::string& iData);
