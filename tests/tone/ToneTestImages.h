// Small images built in code, and exact snapshots of them, for the tone tests.
#pragma once

#include <cstring>
#include <memory>
#include <vector>

#include "PYXPixelImage.h"
#include "PYXReference.h"

using ImagePtr = PYXReference<PYXPixelImage>;

/// A new image of the format with iBytes copied into its buffer (which must
/// be width x height x bytes per pixel long).
inline ImagePtr MakeImage(int iWidth, int iHeight, PYXPixelImageFormat iFormat,
                          const std::vector<unsigned char>& iBytes)
{
  ImagePtr image(new PYXPixelImage(iWidth, iHeight, iFormat));
  if (!iBytes.empty()) std::memcpy(image->GetPixelsToModify(), iBytes.data(), iBytes.size());
  return image;
}

/// Every byte of an image that a processing operation could change: size,
/// format, the byte or float buffer, and each coded Bilevel row.
struct ImageSnapshot {
  int width = 0;
  int height = 0;
  PYXPixelImageFormat format = Unsupported;
  std::vector<unsigned char> bytes;
  std::vector<std::vector<unsigned char>> runs;

  explicit ImageSnapshot(const PYXPixelImage& iImage)
  {
    iImage.GetSize(width, height);
    format = iImage.GetFormat();
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (const unsigned char* pixels = iImage.GetPixelsToRead()) {
      bytes.assign(pixels, pixels + count * static_cast<size_t>(iImage.GetbytesPerPixel()));
    } else if (const float* floats = iImage.GetFloatingPixelsToRead()) {
      const unsigned char* first = reinterpret_cast<const unsigned char*>(floats);
      bytes.assign(first, first + count * static_cast<size_t>(iImage.GetbytesPerPixel()));
    }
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

/// The byte buffer of an L, LA, RGB or RGBA image.
inline std::vector<unsigned char> BytesOf(const PYXPixelImage& iImage) { return ImageSnapshot(iImage).bytes; }
