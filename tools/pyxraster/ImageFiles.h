// Reading and writing image files.
//
// Reading, by content first and extension second: SGI files (magic number
// 474, any extension) through the library's SGI reader; ICR files (.icr)
// through the library's ICR reader, as RGB; everything else (PNG, TIFF)
// through the pixel image library.
// Writing, by extension: .tif/.tiff through the pixel image library (LZW;
// Group 4 for Bilevel images), .png with libpng (8-bit; Bilevel as grey,
// float images rounded to bytes), .rgb/.sgi/.rgba/.bw through the library's
// SGI writer (RGB or RGBA). There is no ICR writer.
//
// SGI rows: the format stores the bottom row first, and the library reads
// and writes file row y as image row y. The tool turns the rows over on
// both ways, so that SGI files made by other programs show upright and the
// files it writes show upright elsewhere; a file written and read back by
// the tool is unchanged either way.
//
// Every output is written through PYXAtomicFile: it takes its name only when
// complete, so a failure or an interrupt never leaves a half-written or a
// temporary file and never touches an existing one (nor the input, even
// when it is the output). libpng's and libtiff's messages never reach the
// terminal; a failure is one ToolError with the system's reason.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "PYXPixelImage.h"
#include "PYXReference.h"

/// Loads iPath; throws ToolError naming the file when it is missing, is no
/// regular file, cannot be read, or holds more pixels than the pixel limit
/// (PYXPixelLimit.h; for SGI and ICR files checked from the header, before
/// the picture is read).
PYXReference<PYXPixelImage> LoadImage(const std::string& iPath);

/// Throws ToolError "iWhat: W x H pixels is more than the limit of N
/// pixels ..." unless iWidth x iHeight is within the pixel limit.
void CheckPixelLimit(int64_t iWidth, int64_t iHeight, const std::string& iWhat);

/// Writes iImage to iPath in the format its extension names; throws
/// ToolError for an unknown extension or a failed write.
void SaveImage(const PYXPixelImage& iImage, const std::string& iPath);

/// Runs iWrite on a path that writes the atomic file of iPath and gives it
/// the name iPath when iWrite returns true. iWrite returns false on failure,
/// with errno set by the failing system call or else a reason in words in
/// its second argument. Throws ToolError with the reason on failure.
void WriteAtomically(const std::string& iPath, const std::function<bool(const std::string&, std::string&)>& iWrite);

/// Writes iBytes to iPath atomically (see WriteAtomically).
void WriteFileAtomically(const std::string& iPath, const std::string& iBytes);

/// The whole content of iPath; throws ToolError when it cannot be read.
std::string ReadWholeFile(const std::string& iPath);

/// The lower-case extension of iPath, without the dot ("" when none).
std::string ExtensionOf(const std::string& iPath);

/// A readable name of a pixel format.
const char* FormatName(PYXPixelImageFormat iFormat);

/// Throws ToolError unless iPath names an image format SaveImage writes in a
/// folder that can be written (CheckOutputFolder). Commands call it before
/// any work, so that a bad output name fails fast.
void CheckOutputName(const std::string& iPath);

/// Throws ToolError with the system's reason unless iPath's folder exists
/// and can be written and iPath is not a folder.
void CheckOutputFolder(const std::string& iPath);
