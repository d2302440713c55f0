// Reading and writing image files.
//
// The formats are the pixel image library's table (PYXImageFile.h: PNG,
// TIFF, JPEG, WebP, GIF, BMP, PNM, TGA) and two of the raster processor's
// own: SGI (recognised by its magic number 474, any extension) and ICR
// (.icr, read only). Help texts and output checks come from that list.
// Reading is by content; writing is by the output's extension.
//
// What a file says beside its pixels (page count, orientation, stored bits,
// resolution, ICC profile) is kept in ImageFileInfo beside the image: the
// library's images carry none of it. Commands that read an image take the
// same two options, --page N and --auto-orient, through AddInputOptions.
// Without --auto-orient pixels are taken as stored; with it the EXIF or TIFF
// orientation tag is applied and the image comes out upright.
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

#include <CLI/CLI.hpp>

#include "PYXImageFile.h"
#include "PYXPixelImage.h"
#include "PYXReference.h"

using ImageFileInfo = PYXImageFileInfo;

/// How commands read their input (--page, --auto-orient).
struct InputOptions {
  int page = 0;
  bool autoOrient = false;
};

/// Adds --page and --auto-orient to iCommand, stored in ioOptions.
void AddInputOptions(CLI::App* iCommand, InputOptions& ioOptions);

/// An image and what its file says beside the pixels.
struct LoadedImage {
  PYXReference<PYXPixelImage> image;
  ImageFileInfo info;
};

/// Loads iPath; throws ToolError naming the file and the reason (missing,
/// not a file, truncated or corrupt data with the decoder's words, no such
/// page, more pixels than the pixel limit of PYXPixelLimit.h: for SGI and
/// ICR files checked from the header, before the picture is read), with the
/// system's reason for a file that cannot be opened. With
/// iOptions.autoOrient the image is turned upright and info.orientation
/// becomes 1.
LoadedImage LoadImageFile(const std::string& iPath, const InputOptions& iOptions);

/// The image alone, as LoadImageFile gives it.
PYXReference<PYXPixelImage> LoadImage(const std::string& iPath, const InputOptions& iOptions = InputOptions());

/// Writes iImage to iPath in the format its extension names, with iOptions
/// where the format uses them; throws ToolError for an unknown extension or
/// a failed write.
void SaveImage(const PYXPixelImage& iImage, const std::string& iPath,
               const PYXImageWriteOptions& iOptions = PYXImageWriteOptions());

/// iImage turned as EXIF / TIFF orientation iOrientation (1-8) asks, so that
/// it shows upright: a copy, or null for orientation 1 (nothing to do).
/// Throws ToolError when the image cannot be copied.
PYXReference<PYXPixelImage> OrientUpright(const PYXPixelImage& iImage, int iOrientation);

/// Throws ToolError "iWhat: W x H pixels is more than the limit of N
/// pixels ..." unless iWidth x iHeight is within the pixel limit.
void CheckPixelLimit(int64_t iWidth, int64_t iHeight, const std::string& iWhat);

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

/// "PNG, TIFF, ..." : the formats read (iWritable false) or written.
std::string FormatList(bool iWritable);

/// One line per format: name, extensions, read/write, note (for --help).
std::string FormatTable();

/// Throws ToolError unless iPath names an image format SaveImage writes in a
/// folder that can be written (CheckOutputFolder). Commands call it before
/// any work, so that a bad output name fails fast.
void CheckOutputName(const std::string& iPath);

/// The format half of CheckOutputName: throws ToolError unless iPath's
/// extension names a format SaveImage writes.
void CheckOutputFormat(const std::string& iPath);

/// Throws ToolError with the system's reason unless iPath's folder exists
/// and can be written and iPath is not a folder.
void CheckOutputFolder(const std::string& iPath);
