// Drawing into an RGBA image: pixels, spans, lines with brushes,
// rectangles, ellipses, flood fill, polygons, blending and triangles.
//
// The helper works on the image's pixel words: the pixel at column x, row y
// is word y * width + x, row 0 first in memory. A colour is one such word,
// written unchanged: red in bits 0-7, green 8-15, blue 16-23, alpha 24-31
// (the bytes R, G, B, A in memory).
//
// Every write is clipped to the image, pixel by pixel or by clamping span
// ends; nothing is reported. An operation on a helper that is not attached
// draws nothing. No drawing operation allocates, except FillArea (its edge
// table).
//
// Threads: the helper writes into the image without locking; one helper
// per image at a time.
#pragma once

#include <cstdint>

#include "PYXMMIRectangle2DP.h"
#include "PYXMMITriangle2DP.h"
#include "PYXMMediaRasterProcessorExport.h"
#include "PYXPixelImage.h"
#include "PYXResult.h"

/// A fixed set of (dx, dy) offsets stamped around a point. Any value
/// outside 0..12 draws nothing.
enum PYXMMIBrush : int {
  /// (0, 0).
  PYXMMIBrushPoint = 0,
  /// 12 pixels, a disc of diameter 4: dy 2 and -1 with dx -1..0, dy 1 and 0 with dx -2..1.
  PYXMMIBrushDisc4 = 1,
  /// 37 pixels, a disc of diameter 7: dy +-3 with dx -1..1, dy +-2 with dx -2..2,
  /// dy -1..1 with dx -3..3.
  PYXMMIBrushDisc7 = 2,
  /// dx -1..0 by dy 0..1.
  PYXMMIBrushSquare2 = 3,
  /// dx -2..2 by dy -2..2.
  PYXMMIBrushSquare5 = 4,
  /// dx -3..3 by dy -3..3.
  PYXMMIBrushSquare7 = 5,
  /// (0, 1) and (-1, 0): (0, 0) itself is not stamped.
  PYXMMIBrushPairLeft = 6,
  /// (k, k) for k from -2 to 2.
  PYXMMIBrushDiagonal5 = 7,
  /// (k, k) for k from -4 to 4.
  PYXMMIBrushDiagonal9 = 8,
  /// (0, 1) and (1, 0): (0, 0) itself is not stamped.
  PYXMMIBrushPairRight = 9,
  /// (-k, k) for k from -2 to 2.
  PYXMMIBrushAntiDiagonal5 = 10,
  /// (-k, k) for k from -4 to 4.
  PYXMMIBrushAntiDiagonal9 = 11,
  /// 12 scattered pixels within -7..7: (0, 0), (1, -2), (2, 5), (3, -7), (5, 3),
  /// (7, -1), (-1, 2), (-3, -3), (-4, 6), (-5, -7), (-6, 4), (-7, -4).
  PYXMMIBrushSpray = 12,
};

class PYXMMRP_EXPORT PYXMMIHelperRGBA {
 public:
  /// Binds the helper to iImage (borrowed: it must outlive the helper, which
  /// never releases it) and attaches to it; when iImage cannot be attached
  /// (see Attach) the helper stays detached and draws nothing.
  explicit PYXMMIHelperRGBA(PYXPixelImage& iImage);
  /// Detaches; the image is not released.
  virtual ~PYXMMIHelperRGBA();

  /// Attaches the helper to iImage: later drawing goes into iImage's pixel
  /// buffer. E_FAIL, leaving the helper detached, when iImage is not RGBA,
  /// has no pixel buffer, or has both width and height below 1.
  ///
  /// Surprise: when iImage is not the image given to the constructor, that
  /// image is overwritten with a copy of iImage (size, format and pixels, as
  /// PYXPixelImage::operator= copies them); drawing still goes into iImage
  /// only, so the copy does not follow later drawing.
  HRESULT Attach(PYXPixelImage& iImage);

  /// Writes one pixel; nothing outside the image.
  void Plot(int iX, int iY, unsigned int iColor);
  /// The pixel word at (iX, iY); 0 outside the image or when detached.
  unsigned int Pick(int iX, int iY);
  /// Writes iColor to every pixel.
  void Clear(unsigned int iColor);

  /// Writes columns iX0..iX1 (either order, both included) of row iY. The
  /// ends are first clamped into the image's columns.
  /// Surprise: when the clamped ends coincide nothing is drawn, so a span of
  /// a single pixel, or one wholly left or right of the image, draws nothing.
  void HLine(int iY, int iX0, int iX1, unsigned int iColor);

  /// Line from (iX0, iY0) to (iX1, iY1), both ends included, by an integer
  /// walk along the longer axis (x on ties) that starts with half a step of
  /// error; brush iBrush is stamped at each point and clipped. The walk is
  /// not symmetric: the reversed line may take other pixels.
  void Line(int iX0, int iY0, int iX1, int iY1, unsigned int iColor, PYXMMIBrush iBrush);
  /// Stamps brush iBrush at (iX, iY), clipped.
  void Brush(int iX, int iY, unsigned int iColor, PYXMMIBrush iBrush);

  /// Rectangle with corners (iX0, iY0) and (iX1, iY1), both included.
  /// Outlined (iFilled zero): four single-pixel lines. Filled: HLine on each
  /// row from iY0 to iY1, the rows clamped into the image first.
  /// Surprise: a filled rectangle of one row or one column draws nothing
  /// (nor one lying wholly above, below, left or right of the image).
  void Rectangle(int iX0, int iY0, int iX1, int iY1, unsigned int iColor, unsigned char iFilled);
  /// Rectangle() of iRectangle: its corners truncated toward zero (values
  /// beyond the int range taken as its ends; a corner that is not a number
  /// draws nothing), its colour and fill flag.
  void Draw(const PYXMMIRectangle2DP& iRectangle);

  /// Ellipse(iX, iY, iRadius, iRadius, iColor, iFilled).
  void Circle(int iX, int iY, int iRadius, unsigned int iColor, unsigned char iFilled);
  /// Axis-aligned ellipse centred on (iX, iY) with radii iRadiusX and
  /// iRadiusY in pixels, by an exact integer midpoint walk. Filled ellipses
  /// are drawn as HLine spans, so their single-pixel rows are left out: a
  /// filled circle of radius 1 is its middle row of three pixels.
  /// iRadiusX 0 draws the centre (outlined) or nothing (filled); iRadiusY 0
  /// draws the row from iX - iRadiusX to iX + iRadiusX. A negative iRadiusY
  /// acts as its magnitude; a negative iRadiusX draws only the two points
  /// (iX -+ iRadiusX, iY), or the span between them when filled. Radii
  /// beyond 262144 in magnitude draw nothing (the walk would overflow its
  /// 64-bit arithmetic).
  void Ellipse(int iX, int iY, int iRadiusX, int iRadiusY, unsigned int iColor, unsigned char iFilled);

  /// Four-connected flood fill from (iX, iY): every pixel reachable through
  /// pixels whose whole word (alpha included) equals the seed's gets iColor.
  /// Nothing when the seed is outside or already iColor.
  /// Surprise: the fill keeps at most 10,000 pending row segments, without
  /// allocating; a region that needs more is left partly unfilled, silently.
  void Fill(int iX, int iY, unsigned int iColor);

  /// Outlines and fills iPolygonCount rings by the even-odd rule. Ring k has
  /// iVertexCounts[k] vertices, read from iCoordinates as x, y pairs, ring
  /// after ring. Each edge is drawn as a Line; the interior, row by row, as
  /// HLine spans between pairs of sorted crossings (edges cover rows from
  /// their upper y to below their lower y; the x of a crossing is truncated
  /// toward zero).
  /// Nothing at all (not even outlines) when iPolygonCount < 1, a count is
  /// below 3, or a pointer is null.
  void FillArea(int iPolygonCount, const int* iVertexCounts, const int* iCoordinates, unsigned int iColor);

  /// Blends the RGBA image iImage into the attached image with iImage's
  /// top-left corner at (iX, iY), clipped. For each covered pixel, with
  /// a = source alpha / 255 in single precision, each of red, green and blue
  /// becomes source + (destination - source) * a, truncated; the
  /// destination keeps its alpha.
  /// Surprise: the source alpha weighs the destination: 0 copies the source
  /// colour, 255 leaves the destination as it is.
  /// E_FAIL, changing nothing, when the helper is detached, iImage is not
  /// RGBA or has no pixels, iImage is the image given to the constructor, or
  /// iImage lies wholly outside the attached image.
  HRESULT Blend(PYXPixelImage& iImage, int iX, int iY);

  /// Fills iTriangle into the attached image (clipped to x 0..width, y
  /// 0..height), flat, smooth, textured or textured and smooth as its flags
  /// say; iTexture (may be null) is taken only when it is a non-empty RGBA
  /// image. A pixel is covered when its top-left corner lies in the
  /// triangle's row span: columns from the ceiling of the left edge's x to
  /// below the ceiling of the right edge's x. Rows run from the integer
  /// part of the top y to below the ceiling of the bottom y; two triangles
  /// inside the image that share an edge share no pixel and leave no gap.
  /// Surprise: where clipping bends an edge at a fractional y, both edges
  /// of the bend cover that row, and the rows after it take the other
  /// side's x of the row above (a pixel of drift along that side).
  /// Textured (alone): (u, v) repeats the texture. Textured and smooth: (u, v)
  /// is clamped to the texture, red, green and blue are the texel's times the
  /// interpolated colour / 255, alpha is the texel's. Smooth channels are
  /// clamped to 0..255 and truncated.
  /// Texture coordinates that are not numbers read texel column or row 0.
  /// Nothing is drawn for a degenerate triangle, one whose coordinates are
  /// not all finite or so large (around 1e300) that clipping them
  /// overflows, one wholly beyond one side of the image, or a textured one
  /// without a texture. The caller's triangle is not changed.
  void Draw(const PYXMMITriangle2DP& iTriangle, const PYXPixelImage* iTexture);

 private:
  void LineBrush(int iX0, int iY0, int iX1, int iY1, unsigned int iColor, PYXMMIBrush iBrush);

  PYXPixelImage* image;
  uint32_t* pixels;
  bool attached;
  int imageWidth;
  int imageHeight;
};
