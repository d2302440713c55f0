// Small images built in code for the analysis tests, drawn from character
// maps: one string per row, one character per pixel.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "PYXMMediaPixelImage.h"
#include "TestImages.h"

/// The channel values (0 to 255) that a map character stands for.
/// '.' is the trimming colour of the crop tests, 'x' differs from it in the
/// last channel only (alpha for RGBA) so that a test comparing too few
/// channels fails; the other letters are named colours.
inline std::vector<int> LetterChannels(PYXPixelImageFormat iFormat, char iLetter)
{
  int r = 0, g = 0, b = 0, grey = 0;
  switch (iLetter) {
    case '.': r = g = b = 250; grey = 200; break;
    case 'x': r = g = 250; b = 251; grey = 201; break;
    case 'w': r = g = b = 255; grey = 255; break;
    case 'k': r = g = b = 0; grey = 0; break;
    case 'r': r = 255; grey = 76; break;
    case 'g': g = 255; grey = 150; break;
    case 'b': b = 255; grey = 29; break;
    default: r = 10; g = 120; b = 70; grey = 99; break;  // 'z' and others: interior filler
  }
  switch (iFormat) {
    case L: return {grey};
    case LA: return {grey, iLetter == 'x' ? 254 : 255};
    case RGB:
    case RGBFloat: return {r, g, b};
    default: return {r, g, iLetter == 'x' ? 250 : b, iLetter == 'x' ? 254 : 255};
  }
}

/// The bytes of one pixel of iLetter in iFormat's layout (floats are the
/// channel values divided by 255).
inline std::vector<unsigned char> LetterBytes(PYXPixelImageFormat iFormat, char iLetter)
{
  const std::vector<int> channels = LetterChannels(iFormat, iLetter);
  std::vector<unsigned char> bytes;
  for (const int value : channels) {
    if (PYXIsFloatFormat(iFormat)) {
      const float f = static_cast<float>(value) / 255.0f;
      unsigned char raw[4];
      std::memcpy(raw, &f, 4);
      bytes.insert(bytes.end(), raw, raw + 4);
    } else {
      bytes.push_back(static_cast<unsigned char>(value));
    }
  }
  return bytes;
}

/// A new image drawn from iRows (all of one length) in iFormat.
inline PYXPixelImage* ImageFromMap(PYXPixelImageFormat iFormat, const std::vector<std::string>& iRows)
{
  const int height = static_cast<int>(iRows.size());
  const int width = height ? static_cast<int>(iRows[0].size()) : 0;
  PYXPixelImage* image = new PYXPixelImage(width, height, iFormat);
  unsigned char* pixels = BufferOf(*image);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::vector<unsigned char> bytes = LetterBytes(iFormat, iRows[y][x]);
      std::memcpy(pixels, bytes.data(), bytes.size());
      pixels += bytes.size();
    }
  }
  return image;
}

/// A colour of iLetter with the colorSpec of iImage's pixels.
inline PYXMMPIPixelColor LetterColor(const PYXPixelImage& iImage, char iLetter)
{
  PYXMMPIPixelColorSpec* colorSpec = PYXMMPIPixelColorSpec::BuildOrRetrievePixelColorSpecFromPixelImage(iImage);
  const std::vector<unsigned char> bytes = LetterBytes(iImage.GetFormat(), iLetter);
  PYXMMPIPixelColor color(colorSpec, bytes.data());
  if (colorSpec) colorSpec->Release();
  return color;
}
