// Generic pixel access to images of any byte or float format.
#pragma once

#include "PYXMMPIImagePixelIterator.h"
#include "PYXMMPIPixelColor.h"

class PYXPixelImage;

class PYXMMPIPixelImageAccess {
 public:
  /// A new iterator over iImage positioned on pixel (0, 0), or null when
  /// the format has no iterator (Bilevel, Unsupported). Every byte and float
  /// format has one; over an image of 0 pixels it is done from the start.
  /// The caller deletes it.
  static PYXMMPIImagePixelIterator* GetIterator(PYXPixelImage& iImage);

  /// The colour of pixel (iX, iY) in oColor. Returns 1 on success, 0 (oColor
  /// unchanged) outside the image or for a format without pixel colours.
  static int GetPixelImageColorAt(const PYXPixelImage& iImage, int iX, int iY, PYXMMPIPixelColor& oColor);
};
