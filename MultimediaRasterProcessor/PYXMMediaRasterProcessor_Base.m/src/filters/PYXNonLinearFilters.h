// The non-linear filters behind PYXMMediaImageProcessor::Filter: gradient
// magnitudes, medians, minimum and maximum. Internal to the library; Filter
// checks the pass count and picks the routine.
//
// Shared behaviour: each routine makes exactly one pass over the image's own
// pixels, in place. The 3 x 3 neighbourhood of a pixel is read from a window
// of copies of the row above, its own row and the row below, taken before
// the row is overwritten, so every output depends on the input of the pass
// only. Outside the image the edge pixels repeat: the row above row 0 is
// row 0, the row below the last row is the last row, and column -1 and
// column width repeat the first and last pixel of the row.
//
// Results: S_OK; E_FAIL for a format the routine does not take (image
// unchanged), no pixel buffer or an empty image. The window comes from the
// global operator new; an allocation failure propagates as std::bad_alloc.
//
// Progress: iProgress (may be null) gets 0.0, after each row the running
// single-precision sum of 1 / height, and 1.0 at the end.
#pragma once

#include "PYXMMediaImageProcessor.h"

namespace PYXInternal {

// Gradient magnitudes of a grey image. Each converts the image to L first
// (ChangeFormat; that conversion stays when a later step fails, and a
// failed conversion gives E_FAIL), then stores the sum of the absolute
// responses of two masks, clamped to 255.

/// gx = -1 0 1 / -2 0 2 / -1 0 1, gy = 1 2 1 / 0 0 0 / -1 -2 -1
/// (row above / own row / row below).
HRESULT PYXFilterSobel(PYXPixelImage& ioImage, PYXMMIProgress iProgress);
/// gx = -1 0 1 / -1 0 1 / -1 0 1, gy = 1 1 1 / 0 0 0 / -1 -1 -1.
HRESULT PYXFilterPrewitt(PYXPixelImage& ioImage, PYXMMIProgress iProgress);
/// The Sobel pair with sqrt(2) (the float 0x3FB504F3) in place of 2, in
/// single precision; the sum is truncated.
HRESULT PYXFilterIsotropic(PYXPixelImage& ioImage, PYXMMIProgress iProgress);
/// m1 = 1 1 1 / 1 -2 1 / -1 -1 -1, m2 = -1 1 1 / -1 -2 1 / -1 1 1.
HRESULT PYXFilterPrewittCompass(PYXPixelImage& ioImage, PYXMMIProgress iProgress);
/// m1 = -5 3 3 / -5 0 3 / -5 3 3, m2 = 3 3 3 / 3 0 3 / -5 -5 -5.
HRESULT PYXFilterCompass(PYXPixelImage& ioImage, PYXMMIProgress iProgress);
/// |b(x+1) - c(x)| + |b(x) - c(x+1)| over the pixel's own row c and the
/// row below b only.
HRESULT PYXFilterRoberts(PYXPixelImage& ioImage, PYXMMIProgress iProgress);

/// The fifth smallest of the nine grey levels; E_FAIL unless the image is L.
HRESULT PYXFilterMedianGrey(PYXPixelImage& ioImage, PYXMMIProgress iProgress);
/// The colour of the neighbourhood whose key 2220 R + 7067 G + 459 B is the
/// median, where ties are decided by a shell sort (gaps 3, 2, 1) of the
/// nine pixels listed row by row: the output is always one of the nine
/// input colours. E_FAIL unless the image is RGB.
HRESULT PYXFilterMedianRGB(PYXPixelImage& ioImage, PYXMMIProgress iProgress);

/// The minimum of the nine grey levels; E_FAIL unless the image is L.
HRESULT PYXFilterErode(PYXPixelImage& ioImage, PYXMMIProgress iProgress);
/// The maximum of the nine grey levels; E_FAIL unless the image is L.
HRESULT PYXFilterDilate(PYXPixelImage& ioImage, PYXMMIProgress iProgress);

}  // namespace PYXInternal
