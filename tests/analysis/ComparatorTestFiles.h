// Files for the comparator tests: a temporary folder, input files written
// with libpng and libtiff, and written pictures read back with libtiff.
#pragma once

#include <png.h>
#include <stdlib.h>
#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "TempFiles.h"

/// Writes 8-bit pixels (1 grey, 3 RGB or 4 RGBA channels) as PNG.
inline bool WritePng(const std::string& iPath, int iWidth, int iHeight, int iChannels,
                     const std::vector<unsigned char>& iPixels)
{
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(iWidth);
  image.height = static_cast<png_uint_32>(iHeight);
  image.format = iChannels == 1 ? PNG_FORMAT_GRAY : iChannels == 3 ? PNG_FORMAT_RGB : PNG_FORMAT_RGBA;
  return png_image_write_to_file(&image, iPath.c_str(), 0, iPixels.data(), 0, nullptr) != 0;
}

/// Writes 32-bit float RGB (3 channels) or RGBA (4) pixels as TIFF.
inline bool WriteFloatTiff(const std::string& iPath, int iWidth, int iHeight, int iChannels,
                           const std::vector<float>& iPixels)
{
  TIFF* tiff = TIFFOpen(iPath.c_str(), "w");
  if (!tiff) return false;
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(iWidth));
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(iHeight));
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(iChannels));
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(32));
  TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, static_cast<uint16_t>(SAMPLEFORMAT_IEEEFP));
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, static_cast<uint16_t>(PHOTOMETRIC_RGB));
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, static_cast<uint16_t>(PLANARCONFIG_CONTIG));
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(iHeight));
  if (iChannels == 4) {
    const uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, static_cast<uint16_t>(1), extra);
  }
  std::vector<float> row(static_cast<size_t>(iWidth) * iChannels);
  bool ok = true;
  for (int y = 0; y < iHeight && ok; ++y) {
    std::copy_n(iPixels.begin() + static_cast<std::ptrdiff_t>(row.size()) * y, row.size(), row.begin());
    ok = TIFFWriteScanline(tiff, row.data(), static_cast<uint32_t>(y), 0) == 1;
  }
  TIFFClose(tiff);
  return ok;
}

using RGBPixel = std::array<int, 3>;

/// Reads an 8-bit RGB TIFF as written by the comparator. Empty when the
/// file is missing or is not 8-bit RGB of three samples.
inline std::vector<RGBPixel> ReadRGBTiff(const std::string& iPath, int& oWidth, int& oHeight)
{
  std::vector<RGBPixel> pixels;
  TIFF* tiff = TIFFOpen(iPath.c_str(), "r");
  if (!tiff) return pixels;
  uint32_t width = 0, height = 0;
  uint16_t samples = 0, bits = 0;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
  std::vector<uint32_t> raster(static_cast<size_t>(width) * height);
  if (samples == 3 && bits == 8 &&
      TIFFReadRGBAImageOriented(tiff, width, height, raster.data(), ORIENTATION_TOPLEFT, 0)) {
    for (const uint32_t value : raster)
      pixels.push_back({static_cast<int>(TIFFGetR(value)), static_cast<int>(TIFFGetG(value)),
                        static_cast<int>(TIFFGetB(value))});
    oWidth = static_cast<int>(width);
    oHeight = static_cast<int>(height);
  }
  TIFFClose(tiff);
  return pixels;
}
