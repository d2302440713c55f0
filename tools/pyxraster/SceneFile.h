// Scene files: a picture described as text, one drawing command per line,
// rendered with the library's RGBA drawing helper and triangle rasteriser.
//
// Words are separated by blanks; a word that starts with "#" and is not a
// colour (#rrggbb, #rrggbbaa) starts a comment that runs to the end of the
// line; blank lines are skipped. Coordinates are pixels, x to the
// right and y down from the top-left pixel (0, 0); they are integers except
// in triangle, which takes decimals. A COLOUR is one word: #rrggbb,
// #rrggbbaa, R,G,B or R,G,B,A (0-255), or a name (white, black, red, green,
// blue, transparent); without alpha it is opaque.
//
//   size W H [COLOUR]                 first command: the canvas, W and H from
//                                     1 to 16384, cleared to COLOUR (white)
//   plot X Y COLOUR                   one pixel
//   line X0 Y0 X1 Y1 COLOUR [BRUSH]   both ends included; BRUSH is point
//                                     (default), disc4, disc7, square2,
//                                     square5, square7, pair-left, diagonal5,
//                                     diagonal9, pair-right, anti-diagonal5,
//                                     anti-diagonal9 or spray
//   rect X0 Y0 X1 Y1 COLOUR [filled]  corners included; outlined by default
//   circle X Y R COLOUR [filled]
//   ellipse X Y RX RY COLOUR [filled]
//   polygon COLOUR X Y X Y X Y ...    at least three corners, outlined and
//                                     filled by the even-odd rule
//   fill X Y COLOUR                   flood fill of the area around (X, Y)
//                                     that has the colour of (X, Y)
//   triangle X Y COLOUR X Y COLOUR X Y COLOUR
//                                     filled, colours blended between corners
//
// The library's drawing rules hold as they are: a filled rectangle of one
// row or one column and a horizontal span of one pixel draw nothing, a
// filled shape's single-pixel rows are left out, and drawing writes colours
// (alpha included) without blending. Everything is clipped to the canvas.
#pragma once

#include <string>

#include "PYXPixelImage.h"
#include "PYXReference.h"

/// Renders the scene iText into a new RGBA image. iName names the scene in
/// messages. Throws ToolError "NAME:LINE: what is wrong" for a bad line.
PYXReference<PYXPixelImage> RenderScene(const std::string& iText, const std::string& iName);
