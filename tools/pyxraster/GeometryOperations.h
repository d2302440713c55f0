// The geometry operations behind resize, crop and fit, shared with the demo.
// Each throws ToolError with a one-line message on failure.
#pragma once

#include <string>

#include "PYXMMediaRasterProcessor.h"
#include "PYXPixelImage.h"
#include "PYXReference.h"

/// iImage resampled to iWidth x iHeight with the ready kernel named iKernel
/// (box, triangle, catmull-rom, mitchell, lanczos3), with a progress bar. L
/// and Bilevel images come back as L, LA as RGBA.
PYXReference<PYXPixelImage> ResizeImage(const PYXPixelImage& iImage, int iWidth, int iHeight, const std::string& iKernel);

/// The same bytes as PYXMMResizeEngine(iKernel).scale(&iSource, iWidth,
/// iHeight), for an RGB, RGBA, RGBFloat or RGBAFloat iSource. With
/// iProgress, the engine's two passes, in the order it chooses, each run on
/// pieces of rows or columns, so that iProgress hears how far the work is;
/// without, one call of scale.
/// Throws ToolError for another format or when memory runs out.
PYXReference<PYXPixelImage> ResizeWithEngine(PYXPixelImage& iSource, PYXMMGenericFilter* iKernel, int iWidth,
                                             int iHeight, PYXMMIProgress iProgress);

/// The part of iImage (L, LA, RGB or RGBA) left when borders of one colour
/// are cut away: iColour as ParseColour reads it, or, when empty, the colour
/// the corners agree on. An image without such a border (the corners
/// disagree, nothing to cut, or every pixel of the colour) comes back as an
/// unchanged copy and oCut false. oReport receives what was kept, or why
/// nothing was cut.
PYXReference<PYXPixelImage> CropImage(PYXPixelImage& iImage, const std::string& iColour, std::string& oReport,
                                      bool& oCut);

/// iImage scaled into iWidth x iHeight with its aspect ratio kept and
/// centred. With iBackground (a colour) the margins are painted in it and
/// the result is grey or colour, with or without alpha, as the image and
/// the colour need; without, they are black with alpha 0.
PYXReference<PYXPixelImage> FitImage(PYXPixelImage& iImage, int iWidth, int iHeight, const std::string& iBackground);
