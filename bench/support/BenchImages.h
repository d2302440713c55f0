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

/// Uniformly random bytes, the high byte of each state of the generator
/// state = state * 1664525 + 1013904223 (mod 2^32) started from iSeed, row
/// by row and channel by channel, as an RGB image. Two of them from
/// different seeds pair nearly every pixel with a pair of colours seen
/// nowhere else.
PYXPixelImage* MakeRandomRGBImage(int iWidth, int iHeight, uint32_t iSeed);

/// A maze of iSide x iSide RGBA pixels: one-pixel corridors of kMazeFloor
/// on the odd rows and columns between walls of kMazeWall, every corridor
/// cell joined to the cell above or to its right (the binary-tree maze), so
/// that all corridors form one winding region that a fill from (1, 1)
/// covers, about half of the image.
PYXPixelImage* MakeMazeImage(int iSide);
inline constexpr unsigned int kMazeFloor = 0xFFFFFFFFu;
inline constexpr unsigned int kMazeWall = 0xFF000000u;
