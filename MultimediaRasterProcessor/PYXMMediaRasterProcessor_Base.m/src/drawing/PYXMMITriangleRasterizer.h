// Scan conversion of one triangle at a time into 32-bit RGBA pixel words,
// shared by PYXMMIHelperRGBA::Draw and PYXMMICreateImage. Internal.
//
// A triangle is clipped to the window [0, W] x [0, H] in x and y only;
// colours and texture coordinates are never clipped but evaluated from
// their gradients over the whole triangle, so clipping does not change
// them. Rows are walked from edge to edge: a row is the integer part of y,
// and a pixel is written when the ceiling of the left edge's x <= column <
// the ceiling of the right edge's x. All arithmetic is double precision.
#pragma once

#include <cstdint>

#include "PYXMMITriangle2DP.h"
#include "PYXPixelImage.h"

namespace PYXInternal {

class PYXMMITriangleRasterizer {
 public:
  /// Draws into iWidth x iHeight words at ioPixels (row y, column x at word
  /// y * iWidth + x); the buffer must stay alive while drawing.
  PYXMMITriangleRasterizer(uint32_t* ioPixels, int iWidth, int iHeight);

  /// Takes iTexture (borrowed, may be null) for textured triangles when it
  /// is an RGBA image of at least 1 x 1 with pixels; otherwise there is no
  /// texture and textured triangles draw nothing.
  void SetTexture(const PYXPixelImage* iTexture);

  /// Fills one triangle (a copy: the caller's is not touched).
  void Draw(PYXMMITriangle2DP iTriangle);

 private:
  struct Point {
    double x;
    double y;
  };

  // Attributes in interpolation order: red, green, blue, alpha, u, v.
  static constexpr int kAttributes = 6;
  static constexpr int kU = 4;
  static constexpr int kV = 5;

  struct Edge {
    int row;   // current row
    int rows;  // rows remaining
    double x;
    double dx;  // per row
    double value[kAttributes];
    double step[kAttributes];  // per row
  };

  // Sutherland-Hodgman against one boundary, from iSource into _polygon.
  // iAxis 0 clips x, 1 clips y; iKeepAbove keeps coordinates >= iLimit,
  // otherwise <= iLimit.
  void ClipAgainst(int iAxis, double iLimit, bool iKeepAbove);
  bool ClipToWindow();
  void SetUpEdge(Edge& oEdge, const Point& iUpper, const Point& iLower) const;
  template <int kShading>
  void WalkRows();
  template <int kShading>
  void DrawSpan(int iRow, const Edge& iLeft, const Edge& iRight) const;

  uint32_t* _pixels;
  int _width;
  int _height;
  double _clipRight;   // W, for polygon clipping
  double _clipBottom;  // H

  const uint32_t* _texels = nullptr;
  int _textureWidth = 0;
  int _textureHeight = 0;

  uint32_t _flatColor = 0;
  bool _smooth = false;
  bool _textured = false;
  // Gradient block: the attributes at the reference point and their
  // derivatives along x and y.
  Point _reference{};
  double _base[kAttributes] = {};
  double _ddx[kAttributes] = {};
  double _ddy[kAttributes] = {};

  // A clipped triangle has at most 7 vertices; rounding may make it very
  // slightly non-convex, when one boundary can at worst double the count,
  // so the tables are sized for that worst case (3 * 2^4).
  static constexpr int kMaxVertices = 48;
  Point _polygon[kMaxVertices];
  Point _scratch[kMaxVertices];
  int _count = 0;
  Edge _left[kMaxVertices];
  Edge _right[kMaxVertices];
  int _leftCount = 0;
  int _rightCount = 0;
};

}  // namespace PYXInternal
