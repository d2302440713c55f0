// .bmp files made through the library's bitmap handle export (bmp, demo).
#pragma once

#include <string>

#include "PYXPixelImage.h"
#include "PYXReference.h"

/// The bytes of a 24-bit .bmp file showing iImage upright, made through the
/// library's bitmap handle export (WritePixels2HBITMAP, then GetDIBits).
/// Throws ToolError when the image cannot be exported.
std::string ExportBmp(const PYXPixelImage& iImage);
