// Fitting an image into a rectangle of an exact size.
#pragma once

#include "PYXMMPIPixelColor.h"
#include "PYXMMediaRasterProcessorExport.h"
#include "PYXPixelImage.h"

class PYXMMRP_EXPORT PYXMMIResize {
 public:
  /// An image of exactly iWidth x iHeight showing iImage scaled to fit
  /// inside it with its aspect ratio kept, centred (offsets rounded down).
  /// Scaling is the pixel image library's CreateZoomedImage (method 3), not
  /// the resize engine. The fitted side along the relatively longer
  /// dimension is the rectangle's; the other is computed by integer
  /// division and is at least 1.
  ///
  /// The margins are never painted: they keep the new canvas's initial
  /// colour (black, alpha 0). iBackground (may be null) does not choose that
  /// colour; it chooses the result's format (L, LA, RGB or RGBA, by its
  /// colorSpec) and must equal the canvas's initial colour, except that
  /// for RGBA only its alpha may differ, and it is then applied to the
  /// whole canvas before the image is inserted. A background of another
  /// colour gives null.
  ///
  /// Without a background, or with one of the image's own format, an image
  /// of the same aspect ratio comes back without a new canvas: iImage itself
  /// with one more reference when the size is already right, otherwise its
  /// zoomed copy.
  ///
  /// The caller owns one reference to the result and gives it up with
  /// Release. Null, with nothing reported, for Bilevel, Unsupported and
  /// float images, iWidth or iHeight below 2, an empty image, a background
  /// with no matching format, and any failure of the pixel image library
  /// (a rectangle of more pixels than an image may have, or than memory
  /// holds, included).
  static PYXPixelImage* CenterAndFitInRectangleByKeepingRatio(PYXPixelImage& iImage, int iWidth, int iHeight,
                                                             PYXMMPIPixelColor* iBackground);

  /// The class holds no data: assignments do nothing.
  PYXMMIResize& operator=(const PYXMMIResize& iOther) = default;
  PYXMMIResize& operator=(PYXMMIResize&& iOther) = default;
};
