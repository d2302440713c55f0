// Reading and writing image files by their extension.
//
// Reading: PNG and TIFF through the pixel image library. Writing: TIFF
// (.tif, .tiff). Every output is written under a temporary name in the
// target folder and renamed into place, so a failure never leaves a
// half-written file and never touches an existing one.
#pragma once

#include <functional>
#include <string>

#include "ImageHandle.h"

/// Loads iPath; throws ToolError naming the file when it is missing or
/// cannot be read.
ImageHandle LoadImage(const std::string& iPath);

/// Writes iImage to iPath in the format its extension names; throws
/// ToolError for an unknown extension or a failed write.
void SaveImage(const PYXPixelImage& iImage, const std::string& iPath);

/// Runs iWrite on a temporary path beside iPath and renames the result to
/// iPath; iWrite returns false on failure (the temporary file is removed).
void WriteAtomically(const std::string& iPath, const std::function<bool(const std::string&)>& iWrite);

/// The lower-case extension of iPath, without the dot ("" when none).
std::string ExtensionOf(const std::string& iPath);

/// A readable name of a pixel format.
const char* FormatName(PYXPixelImageFormat iFormat);
