// The readers and writers behind the format table (internal, not installed).
//
// A reader gets an open regular file and fills the image, the info and, on
// failure, the status; it returns null on failure. A writer gets a path to
// create (the temporary name; renaming is the caller's) and returns false
// on failure. Helpers shared by several codecs live here too.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "PYXImageFile.h"
#include "PYXReference.h"

namespace pyx_codecs {

using ImagePtr = PYXReference<PYXPixelImage>;

/// An open regular file, at offset 0.
struct Source {
  std::string path;  // as the system names it
  FILE* file;
  uint64_t bytes;    // the file's size
  const PYXImageReadOptions& options;
};

using Reader = PYXPixelImage* (*)(Source&, PYXImageFileInfo&, PYXImageFileStatus&);
using Writer = bool (*)(const PYXPixelImage&, const std::string&, const PYXImageWriteOptions&);

PYXPixelImage* ReadPng(Source&, PYXImageFileInfo&, PYXImageFileStatus&);
PYXPixelImage* ReadTiff(Source&, PYXImageFileInfo&, PYXImageFileStatus&);
PYXPixelImage* ReadJpeg(Source&, PYXImageFileInfo&, PYXImageFileStatus&);
PYXPixelImage* ReadWebp(Source&, PYXImageFileInfo&, PYXImageFileStatus&);
PYXPixelImage* ReadGif(Source&, PYXImageFileInfo&, PYXImageFileStatus&);
/// BMP, PNM and TGA, through stb_image.
PYXPixelImage* ReadStb(Source&, PYXImageFileInfo&, PYXImageFileStatus&);

bool WritePng(const PYXPixelImage&, const std::string&, const PYXImageWriteOptions&);
bool WriteTiff(const PYXPixelImage&, const std::string&, const PYXImageWriteOptions&);
bool WriteJpeg(const PYXPixelImage&, const std::string&, const PYXImageWriteOptions&);
bool WriteWebp(const PYXPixelImage&, const std::string&, const PYXImageWriteOptions&);

/// Sets oStatus and returns null, so that a reader can `return Fail(...)`.
PYXPixelImage* Fail(PYXImageFileStatus& oStatus, PYXImageFileError iError, const std::string& iMessage);

/// Whether iWidth x iHeight may be allocated: both at least 1, within the
/// pixel limit, and width x height x iBytesPerPixel within the largest
/// buffer an image may have (2 GiB - 1). Sets oStatus when not.
bool CheckDeclaredSize(uint64_t iWidth, uint64_t iHeight, uint64_t iBytesPerPixel, const char* iFormat,
                       PYXImageFileStatus& oStatus);

/// The whole file in memory (files over 2 GiB are refused as too large).
bool ReadWholeSource(Source& ioSource, const char* iFormat, std::vector<unsigned char>& oBytes,
                     PYXImageFileStatus& oStatus);

/// A 16-bit sample rounded to 8 bits: v x 255 / 65535 to the nearest.
inline unsigned char Round16To8(unsigned int iValue)
{
  // 65535 is odd, so v x 255 / 65535 is never exactly half-way.
  return static_cast<unsigned char>((iValue * 255u + 32767u) / 65535u);
}

/// The orientation (1-8) of an EXIF block (with or without its "Exif\0\0"
/// header), 0 when it has none.
int ExifOrientation(const unsigned char* iData, size_t iBytes);

/// A byte image that a byte-only encoder can take: iImage itself, or a
/// converted copy kept in oHolder (floats rounded to bytes, Bilevel to L).
/// Null when the image has no pixels.
const PYXPixelImage* ByteImage(const PYXPixelImage& iImage, ImagePtr& oHolder);

}  // namespace pyx_codecs
