// Passing every byte of a pixel buffer through a 256-entry table chosen by
// the byte's place in its pixel (internal).
#pragma once

#include <cstddef>

#include "PYXPixelImage.h"

namespace PYXInternal {

/// Replaces each byte b of pixel p (of iBytesPerPixel bytes, 1 to 4) by
/// iTables[b][byte], over iPixelCount pixels in place. A null table leaves
/// its bytes as they are. The result is that of one look-up per byte; where
/// the machine has vector instructions, whole vectors of bytes are looked up
/// at once, once per distinct table, each byte taking the result of its own.
void PYXMMIMapPixelBytes(unsigned char* ioPixels, std::size_t iPixelCount, int iBytesPerPixel,
                         const unsigned char* const iTables[4]);

/// Width x height of iImage, 0 for an empty one: the pixel count that the
/// tone operations hand to PYXMMIMapPixelBytes.
inline std::size_t PYXMMIPixelCount(const PYXPixelImage& iImage)
{
  int width = 0;
  int height = 0;
  iImage.GetSize(width, height);
  if (width <= 0 || height <= 0) return 0;
  return static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
}

}  // namespace PYXInternal
