// Image files: the one table of file formats the pixel image library reads
// and writes, and the reading and writing calls that go with it.
//
// Formats are recognised by their content (a signature, or for TGA a header
// that holds together), never by the file name; writing picks the format
// by name ("PNG") or by a file name's extension. Each format is decoded and
// encoded by its own library: libpng, libtiff, libjpeg-turbo, libwebp,
// giflib, and stb_image for BMP, PNM and TGA.
//
// What a file holds beside its pixels (page count, orientation tag, bits per
// sample as stored, resolution, ICC profile) comes back in PYXImageFileInfo;
// images themselves carry no metadata. Pixels are taken as stored: an
// orientation tag is reported, never applied.
//
// Sizes: every reader checks the size a header declares against the pixel
// limit (PYXPixelLimit.h) before it allocates anything, and files are read
// only when they are regular files (a FIFO, a device or a folder is refused
// before it is opened for reading, so a read never blocks on one).
//
// Threads: different files may be read and written from different threads
// at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "PYXPixelImage.h"

/// One row of the format table.
struct PYXImageFileFormat {
  const char* name;        // "PNG", "TIFF", "JPEG", ...
  const char* extensions;  // lower case, space separated, the usual one first: "tif tiff"
  bool canRead;
  bool canWrite;
  const char* note;        // what a reader should know, "" when nothing
};

/// The table, in the order formats are tried when reading.
const std::vector<PYXImageFileFormat>& PYXImageFileFormats();

/// The writable format whose extensions include iExtension (lower or upper
/// case, without the dot), or null.
const PYXImageFileFormat* PYXFindWritableFormat(const std::string& iExtension);

/// Why a file could not be read.
enum class PYXImageFileError : int {
  None = 0,
  CannotOpen,      // missing, or no permission
  NotRegularFile,  // a folder, a FIFO, a device
  UnknownFormat,   // the content matches no format of the table
  Truncated,       // the data ends before the image does
  Corrupt,         // the decoder refused the data
  Unsupported,     // a valid file of a kind this library does not read
  TooLarge,        // the declared size is over the pixel limit
  NoSuchPage,      // the page asked for is not in the file
};

/// What a reader reports beside the pixels.
struct PYXImageFileInfo {
  std::string format;        // the table name of the format read
  int pageCount = 1;         // pages (TIFF directories; 1 for other formats)
  int orientation = 0;       // EXIF / TIFF orientation 1-8; 0 when the file has none
  int bitsPerSample = 8;     // as stored: 1, 2, 4, 8, 16 or 32
  double xResolution = 0.0;  // pixels per inch; 0 when the file gives none
  double yResolution = 0.0;
  std::vector<unsigned char> iccProfile;  // empty when the file has none
};

/// How to read.
struct PYXImageReadOptions {
  int page = 0;  // the page of a multi-page file, counted from 0
};

/// Why a read failed: the kind and a sentence naming the cause, such as
/// "truncated JPEG data: Premature end of JPEG file".
struct PYXImageFileStatus {
  PYXImageFileError error = PYXImageFileError::None;
  std::string message;
};

/// Reads iPath. Returns the image (one reference for the caller) and fills
/// oInfo; or null with oStatus saying why. Never throws for a bad file.
/// "\\" in iPath is taken as a separator where the system's is "/".
PYXPixelImage* PYXReadImageFile(const char* iPath, const PYXImageReadOptions& iOptions, PYXImageFileInfo& oInfo,
                                PYXImageFileStatus& oStatus);

/// TIFF compressions for writing (Bilevel images are always Group 4).
enum class PYXTiffCompression : int { None, LZW, Deflate, ZSTD };

/// How to write, and the metadata to store where the format holds it.
struct PYXImageWriteOptions {
  int quality = 90;       // JPEG and lossy WebP, 1-100
  bool lossless = false;  // WebP
  PYXTiffCompression compression = PYXTiffCompression::Deflate;
  double xResolution = 0.0;  // pixels per inch; 0 writes none (TIFF, PNG, JPEG)
  double yResolution = 0.0;
  std::vector<unsigned char> iccProfile;  // written by TIFF, PNG and JPEG when not empty
  int orientation = 1;  // the Orientation tag TIFF stores, 1-8 (pixels are written as they are)
};

/// Writes iImage to iPath as iFormat (a table name, any case). Formats that
/// cannot hold the image's format get a converted copy: L and LA to RGB for
/// WebP, alpha dropped for JPEG, floats rounded to bytes for the byte-only
/// formats, Bilevel as 1-bit PNG or as grey for JPEG and WebP. The file is
/// written through PYXAtomicFile and takes the name iPath only when
/// complete, so no partial or temporary file is ever left and an existing
/// one stays as it was on failure. Returns PYXWriteToFileSuccess or another
/// PYXWriteToFileResult (PYXPixelImage.h), with errno set to the system's
/// reason when a system call failed.
int PYXWriteImageFile(const PYXPixelImage& iImage, const char* iFormat, const char* iPath,
                      const PYXImageWriteOptions& iOptions);
