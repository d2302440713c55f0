// Encapsulated PostScript of an image, with the library's print stream
// encoders.
//
// The file shows the image, bottom-up data with the matrix [W 0 0 H 0 0],
// at 72 / dpi points per pixel from the origin; %%BoundingBox is that area
// rounded up to whole points. Pixel data is ASCII85 text, optionally
// run-length coded first. L and LA images are grey (/DeviceGray), RGB and
// RGBA colour (/DeviceRGB); Bilevel images are written as grey and float
// images as 8-bit colour. Pixels whose alpha is at most 126 are written
// white, as the encoders flatten them. With the mask, pixels whose alpha is
// exactly 0 are not painted at all (a masked image, LanguageLevel 3, the
// mask read into strings row by row before the image); without it the file
// is LanguageLevel 2. The whole image is bracketed by save and restore, and
// ends with showpage so that the file also prints or views on its own.
#pragma once

#include <string>

#include "PYXPixelImage.h"

struct EpsOptions {
  bool runLength = false;  ///< run-length code the data before ASCII85
  bool mask = false;       ///< paint nothing where alpha is 0 (LA and RGBA only)
  double dpi = 72.0;       ///< pixels per inch, above 0
  std::string title;       ///< for %%Title
};

/// The EPS text showing iImage; throws ToolError for an image it cannot
/// write (no pixels, a mask without alpha, a mask row over 65535 bytes).
std::string MakeEps(const PYXPixelImage& iImage, const EpsOptions& iOptions);
