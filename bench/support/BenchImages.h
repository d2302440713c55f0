// Deterministic inputs shared by every benchmark, made in memory.
#pragma once

#include <cstdint>
#include <vector>

#include "PYXPixelImage.h"

/// A photo-like image: smooth gradients plus fixed pseudo-random noise, in
/// any byte or float format. Same bytes in every run and on every machine.
PYXPixelImage* MakePhotoImage(int iWidth, int iHeight, PYXPixelImageFormat iFormat);

/// A text-like bitmap: rows of dark "glyph" rectangles on white, packed one
/// bit per pixel with no padding between rows (1 = black), as the Group 4
/// codec takes it. A4 at 300 dpi is 2480 x 3508.
std::vector<unsigned char> MakeTextBitmap(int iWidth, int iHeight);
