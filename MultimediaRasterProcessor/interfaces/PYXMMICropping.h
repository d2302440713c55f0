// Auto-crop: the area that remains when uniform borders of one colour (the
// trimming colour) are cut away, and a trimming colour proposed from the
// image's four corners.
//
// Pixels are read only through the pixel image library's generic iterator,
// so every format that has an iterator works (L, LA, RGB, RGBA and the float
// formats); Bilevel and Unsupported images have none, and every operation
// then returns 0. Nothing is changed: the operations only report bounds and
// colours.
//
// Corners are numbered 0 top-left (0, 0), 1 top-right (width - 1, 0),
// 2 bottom-right (width - 1, height - 1), 3 bottom-left (0, height - 1);
// corners i and (i + 1) mod 4 share a side.
#pragma once

#include "PYXMMPIImagePixelIterator.h"
#include "PYXMMPIPixelColor.h"
#include "PYXMMediaRasterProcessorExport.h"
#include "PYXPixelImage.h"

class PYXMMRP_EXPORT PYXMMICropping {
 public:
  /// Borrows iImage (not released; it must outlive this object and stay
  /// unchanged while it is used) and takes an iterator over it. The object
  /// is unusable (every operation returns 0) when the image has no iterator
  /// or no pixel.
  explicit PYXMMICropping(PYXPixelImage& iImage);
  virtual ~PYXMMICropping();
  PYXMMICropping(const PYXMMICropping&) = delete;
  PYXMMICropping& operator=(const PYXMMICropping&) = delete;

  /// The bounds, inclusive, of what is left when every outer row and column
  /// made only of iColor is cut away: rows oTop to oBottom, columns oLeft to
  /// oRight. Returns nonzero when at least one row or column was cut.
  /// Colours are compared channel by channel (alpha included); a colour of
  /// another colorSpec than the image's (another format) matches no pixel.
  /// Watch out: when only one row is left (the trimming stops on the last
  /// row, or the top and bottom passes meet), all four bounds are set to 0,
  /// the same as a one-pixel area at the origin; a single column is
  /// reported as it is. When every
  /// pixel is iColor the area is empty, oTop > oBottom: oTop = height,
  /// oBottom = height - 1, oLeft = oRight = width - 1, and the result is
  /// nonzero. An unusable object returns 0 with the bounds untouched.
  unsigned char ComputeCroppingAreaFromTrimmingColor(const PYXMMPIPixelColor& iColor, int& oLeft, int& oTop,
                                                     int& oRight, int& oBottom);

  /// Proposes a trimming colour from the corners: the colour of three or
  /// four corners, or that of two corners sharing a side when the other two
  /// differ from it and from each other. Returns nonzero with the colour in
  /// oColor, or 0 (oColor untouched) when the corners give no clear answer:
  /// all different, two diagonal corners alike, two colours on two corners
  /// each, or an image without iterator or of a float format.
  unsigned char EvalTrimmingColorOnCornersStrategy(PYXMMPIPixelColor& oColor);

  /// The census of the corner colours. On success oColors receives a new
  /// array of four colours (release it with delete[]), holding the distinct
  /// corner colours by number of corners, most frequent first (ties in
  /// corner order) and default colours in unused slots; oCornerIndices[i]
  /// is the slot of corner i's colour. Returns the number of corners that
  /// share the most frequent colour (1 to 4).
  /// Returns 0 for an image without iterator or of a format other than L,
  /// LA, RGB and RGBA, with oColors null and oCornerIndices untouched; a
  /// corner that cannot be read also gives 0, after the array was made.
  /// Either way delete[] oColors is always right.
  int RetrieveCornersColors(int oCornerIndices[4], PYXMMPIPixelColor*& oColors);

  /// The same three operations on a temporary cropping object over iImage.
  static unsigned char ComputeCroppingAreaFromTrimmingColor(PYXPixelImage& iImage, const PYXMMPIPixelColor& iColor,
                                                            int& oLeft, int& oTop, int& oRight, int& oBottom);
  static unsigned char EvalTrimmingColorOnCornersStrategy(PYXPixelImage& iImage, PYXMMPIPixelColor& oColor);
  static int RetrieveCornersColors(PYXPixelImage& iImage, int oCornerIndices[4], PYXMMPIPixelColor*& oColors);

 private:
  unsigned char IsValid() const;
  // Each compares the pixels from the iterator's position onward with
  // iColor: rightwards to the end of the row, leftwards to its start, or
  // downwards to the last row. False when unusable or off the image.
  bool HasPixelImageRowSameColorThan_Forward(const PYXMMPIPixelColor& iColor);
  bool HasPixelImageRowSameColorThan_Backward(const PYXMMPIPixelColor& iColor);
  bool HasPixelImageColumnSameColorThan_Forward(const PYXMMPIPixelColor& iColor);
  bool HasPixelImageColumnSameColorThan_Backward(const PYXMMPIPixelColor& iColor);

  PYXPixelImage* _image;
  int _width = 0;
  int _height = 0;
  // Recorded with the image for callers of the class layout; the operations
  // read pixels through the iterator only.
  [[maybe_unused]] int _bytesPerPixel = 0;
  [[maybe_unused]] const unsigned char* _pixels = nullptr;
  int _valid = 0;  // 1 usable, 0 not: set once by the constructor
  PYXMMPIPixelColor _color;
  PYXMMPIImagePixelIterator* _iterator = nullptr;
};
