// Rendering an array of triangles into a new image of their own size.
#pragma once

#include "PYXMMITriangle2DP.h"
#include "PYXMMediaRasterProcessorExport.h"
#include "PYXPixelImage.h"

/// Creates an RGBA image just large enough for iTriangles scaled by iFactor
/// and draws them into it, in array order, as PYXMMIHelperRGBA::Draw does.
///
/// The image is (max x - min x) * iFactor + 0.5 by (max y - min y) * iFactor
/// + 0.5 pixels, truncated, over all vertices of all triangles; each vertex
/// is moved by (-min x, -min y) and then scaled by iFactor (u, v and
/// colours unchanged). The caller's triangles are not changed.
///
/// iTexture (may be null) is used by the textured triangles; it is taken
/// only when it is a non-empty RGBA image, and textured triangles draw
/// nothing without it.
///
/// Surprise: pixels outside the triangles are not cleared; they are what a
/// new image holds (zero: black with alpha 0).
///
/// Returns a new image that the caller owns (give it up with Release), or
/// null when iTriangles is null, iCount < 1, iFactor is 0 or not a number,
/// or the size comes out empty, negative or beyond the int range, or has
/// more pixels than an image may have (INT_MAX) or than memory holds.
PYXMMRP_EXPORT PYXPixelImage* PYXMMICreateImage(const PYXMMITriangle2DP* iTriangles, int iCount, float iFactor,
                                                const PYXPixelImage* iTexture);
