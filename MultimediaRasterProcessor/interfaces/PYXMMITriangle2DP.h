// A triangle with per-vertex colours and texture coordinates, as the
// triangle rasteriser draws it (PYXMMIHelperRGBA::Draw, PYXMMICreateImage).
#pragma once

/// Flag bits of PYXMMITriangle2DP::flags; the other bits are ignored.
enum PYXMMITriangleFlags : unsigned int {
  /// Interpolate the vertex colours across the triangle; without it the
  /// triangle is flat, in the colour of vertex 0.
  PYXMMITriangleSmooth = 1,
  /// Take the colour from the texture at the interpolated (u, v).
  PYXMMITriangleTextured = 2,
};

/// One vertex: position in pixels of the target image (x to the right, y
/// down the rows), texture coordinates (0 to 1 spans the texture once) and
/// colour word (red in bits 0-7, green 8-15, blue 16-23, alpha 24-31).
struct PYXMMIVertex2DP {
  double x;
  double y;
  double u;
  double v;
  unsigned int color;
};

struct PYXMMITriangle2DP {
  /// PYXMMITriangleSmooth and PYXMMITriangleTextured bits.
  unsigned int flags;
  PYXMMIVertex2DP vertices[3];
};
