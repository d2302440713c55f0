// An axis-aligned rectangle as PYXMMIHelperRGBA::Draw reads it.
#pragma once

/// A rectangle in pixel coordinates with its colour and fill flag. The first
/// field has the place of the flags word of PYXMMITriangle2DP so that both
/// structures start alike; drawing a rectangle does not read it.
struct PYXMMIRectangle2DP {
  unsigned int flags;
  /// Corners (x0, y0) and (x1, y1), in pixels; drawing truncates them toward zero.
  double x0;
  double y0;
  double x1;
  double y1;
  /// Colour word: red in bits 0-7, green 8-15, blue 16-23, alpha 24-31.
  unsigned int color;
  /// Nonzero: filled; zero: outlined.
  unsigned char filled;
};
