// The geometry operations behind resize, crop and fit, shared with the demo.
// Each throws ToolError with a one-line message on failure.
#pragma once

#include <string>

#include "ImageHandle.h"

/// iImage resampled to iWidth x iHeight with the ready kernel named iKernel
/// (box, triangle, catmull-rom, mitchell, lanczos3). L and Bilevel images
/// come back as L, LA as RGBA.
ImageHandle ResizeImage(const PYXPixelImage& iImage, int iWidth, int iHeight, const std::string& iKernel);

/// The part of iImage (L, LA, RGB or RGBA) left when borders of one colour
/// are cut away: iColour as ParseColour reads it, or, when empty, the colour
/// the corners agree on. oReport (may be null) receives what was kept.
ImageHandle CropImage(PYXPixelImage& iImage, const std::string& iColour, std::string* oReport);

/// iImage scaled into iWidth x iHeight with its aspect ratio kept and
/// centred. With iBackground (a colour) the margins are painted in it and
/// the result is grey or colour, with or without alpha, as the image and
/// the colour need; without, they are black with alpha 0.
ImageHandle FitImage(PYXPixelImage& iImage, int iWidth, int iHeight, const std::string& iBackground);
