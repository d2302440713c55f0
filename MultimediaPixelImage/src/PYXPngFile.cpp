// PNG on libpng.
//
// Reading: grey to L, grey with alpha to LA, RGB to RGB, RGBA to RGBA;
// palette images to RGB (RGBA when the palette has transparency), a
// transparency chunk on grey or RGB adds an alpha channel, grey of 1, 2 or
// 4 bits is scaled to 8 bits, and 16-bit samples are rounded to the nearest
// 8-bit value. Gamma and colour chunks are ignored: samples are taken as
// they are stored. pHYs gives the resolution, iCCP the ICC profile.
//
// Writing: L, LA, RGB, RGBA as 8-bit; floats rounded to bytes; Bilevel as
// 1-bit grey (which PNG stores with 0 for black).
#include <png.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "CCITT.h"
#include "PYXImageCodecs.h"
#include "PYXPixelLimit.h"

namespace pyx_codecs {
namespace {

/// Slack for the headers and chunks around the compressed data.
constexpr uint64_t kFileOverhead = 65536;

/// Most bytes that deflate can expand one coded byte to (the longest match,
/// 258 bytes, coded in under 2 bits: 1032 to 1 at best).
constexpr uint64_t kDeflateExpansion = 1032;

/// The largest ancillary chunk libpng may allocate. ICC profiles, the
/// largest chunks real files carry, stay far below it; a header claiming
/// gigabytes for a text chunk is refused before anything is allocated.
constexpr png_alloc_size_t kMaxChunkBytes = 16u << 20;

constexpr double kMetresPerInch = 0.0254;

struct PngReader {
  Source* source = nullptr;
  PYXImageFileInfo* info = nullptr;
  png_structp png = nullptr;
  png_infop pngInfo = nullptr;
  ImagePtr image;
  std::vector<png_bytep> rows;
  char message[256] = {};
  bool tooLarge = false;

  ~PngReader() { png_destroy_read_struct(&png, pngInfo ? &pngInfo : nullptr, nullptr); }
};

[[noreturn]] void PngError(png_structp iPng, png_const_charp iMessage)
{
  auto* reader = static_cast<PngReader*>(png_get_error_ptr(iPng));
  if (reader && iMessage) std::snprintf(reader->message, sizeof(reader->message), "%s", iMessage);
  png_longjmp(iPng, 1);
}

// libpng reports a chunk longer than the chunk limit as a benign error, a
// warning by default, and then allocates it all the same: that one warning
// ends the read. Other benign errors (an ICC profile a little off, say)
// stay warnings, as other readers take such files.
void PngWarning(png_structp iPng, png_const_charp iMessage)
{
  if (iMessage && (std::strstr(iMessage, "too large") || std::strstr(iMessage, "insufficient memory")))
    png_error(iPng, iMessage);
}

bool IsTruncationMessage(const char* iMessage)
{
  return std::strstr(iMessage, "Read Error") || std::strstr(iMessage, "Not enough image data") ||
         std::strstr(iMessage, "unexpected end") || std::strstr(iMessage, "Premature end");
}

// Everything that libpng may abort with longjmp happens in here, and nothing
// in this frame has a destructor: the state lives in ioReader, whose owner
// cleans up whichever way this returns.
bool DecodePng(PngReader& ioReader, PYXImageFileStatus& oStatus)
{
  png_structp png = ioReader.png;
  png_infop info = ioReader.pngInfo;
  if (setjmp(png_jmpbuf(png))) return false;

  png_init_io(png, ioReader.source->file);
  png_read_info(png, info);
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int depth = 0;
  int colorType = 0;
  png_get_IHDR(png, info, &width, &height, &depth, &colorType, nullptr, nullptr, nullptr);
  // The filtered rows as stored: a filter byte and the packed samples each
  // (interlacing adds a few filter bytes, which the slack covers).
  const uint64_t storedRowBytes =
      (static_cast<uint64_t>(width) * png_get_channels(png, info) * static_cast<uint64_t>(depth) + 7) / 8 + 1;
  const uint64_t room = std::max(ioReader.source->bytes, kFileOverhead);
  if (storedRowBytes * height / kDeflateExpansion > room) {
    Fail(oStatus, PYXImageFileError::Truncated,
         "truncated PNG data: " + std::to_string(width) + " x " + std::to_string(height) +
             " pixels cannot fit in a file of " + std::to_string(ioReader.source->bytes) + " bytes");
    return false;
  }

  PYXImageFileInfo& fileInfo = *ioReader.info;
  fileInfo.bitsPerSample = depth;
  png_uint_32 xPerMetre = 0, yPerMetre = 0;
  int unit = 0;
  if (png_get_pHYs(png, info, &xPerMetre, &yPerMetre, &unit) && unit == PNG_RESOLUTION_METER) {
    fileInfo.xResolution = xPerMetre * kMetresPerInch;
    fileInfo.yResolution = yPerMetre * kMetresPerInch;
  }
  png_charp profileName = nullptr;
  int compression = 0;
  png_bytep profile = nullptr;
  png_uint_32 profileBytes = 0;
  if (png_get_iCCP(png, info, &profileName, &compression, &profile, &profileBytes) && profile && profileBytes > 0)
    fileInfo.iccProfile.assign(profile, profile + profileBytes);

  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colorType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  // Rounds to the nearest 8-bit value, where stripping the low byte would
  // truncate.
  if (depth == 16) png_set_scale_16(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);

  static constexpr PYXPixelImageFormat kByChannels[] = {Unsupported, L, LA, RGB, RGBA};
  const int channels = png_get_channels(png, info);
  if (channels < 1 || channels > 4 || png_get_bit_depth(png, info) != 8) return false;
  if (!CheckDeclaredSize(width, height, static_cast<uint64_t>(channels), "PNG", oStatus)) return false;
  const size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(channels);
  if (png_get_rowbytes(png, info) != rowBytes) return false;

  ioReader.image.reset(new PYXPixelImage(static_cast<int>(width), static_cast<int>(height), kByChannels[channels]));
  unsigned char* pixels = ioReader.image->GetPixelsToModify();
  if (!pixels) return false;
  ioReader.rows.resize(height);
  for (png_uint_32 row = 0; row < height; ++row) ioReader.rows[row] = pixels + row * rowBytes;
  png_read_image(png, ioReader.rows.data());
  // Reading to the end checks the CRCs of the trailing chunks and catches a
  // file cut short after its image data.
  png_read_end(png, nullptr);
  return true;
}

// The write counterpart: nothing in this frame changes after setjmp, and
// nothing has a destructor.
bool EncodePng(png_structp iPng, png_infop iInfo, FILE* iFile, int iWidth, int iHeight, int iDepth, int iColourType,
               const PYXImageWriteOptions& iOptions, png_bytepp iRows)
{
  if (setjmp(png_jmpbuf(iPng)) != 0) return false;
  png_init_io(iPng, iFile);
  png_set_IHDR(iPng, iInfo, static_cast<png_uint_32>(iWidth), static_cast<png_uint_32>(iHeight), iDepth, iColourType,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (iOptions.xResolution > 0 && iOptions.yResolution > 0) {
    const double x = std::round(iOptions.xResolution / kMetresPerInch);
    const double y = std::round(iOptions.yResolution / kMetresPerInch);
    if (x >= 1 && y >= 1 && x <= PNG_UINT_31_MAX && y <= PNG_UINT_31_MAX)
      png_set_pHYs(iPng, iInfo, static_cast<png_uint_32>(x), static_cast<png_uint_32>(y), PNG_RESOLUTION_METER);
  }
  if (!iOptions.iccProfile.empty() && iOptions.iccProfile.size() <= PNG_UINT_31_MAX)
    png_set_iCCP(iPng, iInfo, "ICC profile", PNG_COMPRESSION_TYPE_BASE, iOptions.iccProfile.data(),
                 static_cast<png_uint_32>(iOptions.iccProfile.size()));
  png_write_info(iPng, iInfo);
  png_write_image(iPng, iRows);
  png_write_end(iPng, nullptr);
  return true;
}

}  // namespace

PYXPixelImage* ReadPng(Source& ioSource, PYXImageFileInfo& oInfo, PYXImageFileStatus& oStatus)
{
  PngReader reader;
  reader.source = &ioSource;
  reader.info = &oInfo;
  reader.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reader, PngError, PngWarning);
  if (!reader.png) return Fail(oStatus, PYXImageFileError::TooLarge, "out of memory for a PNG reader");
  reader.pngInfo = png_create_info_struct(reader.png);
  if (!reader.pngInfo) return Fail(oStatus, PYXImageFileError::TooLarge, "out of memory for a PNG reader");
  // libpng refuses a larger width or height in the header itself; the
  // product is checked against the limit once both are known.
  const uint64_t limit = std::min<uint64_t>(PYXGetPixelLimit(), PNG_UINT_31_MAX);
  png_set_user_limits(reader.png, static_cast<png_uint_32>(limit), static_cast<png_uint_32>(limit));
  png_set_chunk_malloc_max(reader.png, kMaxChunkBytes);
  if (!DecodePng(reader, oStatus)) {
    if (oStatus.error != PYXImageFileError::None) return nullptr;
    const std::string message = reader.message;
    if (message.find("too large") != std::string::npos || message.find("exceeds") != std::string::npos)
      return Fail(oStatus, PYXImageFileError::TooLarge, "PNG data asks for too much memory: " + message);
    if (IsTruncationMessage(reader.message))
      return Fail(oStatus, PYXImageFileError::Truncated, "truncated PNG data: " + message);
    return Fail(oStatus, PYXImageFileError::Corrupt, "corrupt PNG data" + (message.empty() ? "" : ": " + message));
  }
  return reader.image.release();
}

bool WritePng(const PYXPixelImage& iImage, const std::string& iPath, const PYXImageWriteOptions& iOptions)
{
  int width = 0, height = 0;
  iImage.GetSize(width, height);
  ImagePtr holder;
  std::vector<unsigned char> bits;
  std::vector<png_bytep> rows(static_cast<size_t>(height));
  int depth = 8;
  int colourType = PNG_COLOR_TYPE_GRAY;
  if (iImage.GetFormat() == Bilevel) {
    // PNG's 1-bit grey has 0 for black, the image 1: every bit is turned over.
    depth = 1;
    const size_t rowBytes = (static_cast<size_t>(width) + 7) / 8;
    bits.assign(rowBytes * static_cast<size_t>(height), 0);
    PYXPixelImage& runs = const_cast<PYXPixelImage&>(iImage);  // the run accessors are not const; nothing is changed
    for (int y = 0; y < height; ++y) {
      unsigned char* row = bits.data() + rowBytes * static_cast<size_t>(y);
      if (CCITT::decode(row, runs.GetPixelsRuns(y), iImage.GetPixelsRunsLength(y), static_cast<unsigned>(width)) != 0)
        return false;
      for (size_t i = 0; i < rowBytes; ++i) row[i] = static_cast<unsigned char>(~row[i]);
      rows[static_cast<size_t>(y)] = row;
    }
  } else {
    const PYXPixelImage* image = ByteImage(iImage, holder);
    if (!image) return false;
    static constexpr int kColourTypes[] = {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                                           PNG_COLOR_TYPE_RGB_ALPHA};
    colourType = kColourTypes[image->GetFormat()];
    const size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(image->GetbytesPerPixel());
    for (int y = 0; y < height; ++y)
      rows[static_cast<size_t>(y)] = const_cast<png_bytep>(image->GetPixelsToRead() + rowBytes * static_cast<size_t>(y));
  }

  FILE* file = std::fopen(iPath.c_str(), "wb");
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
  // libpng refuses an ICC profile it finds inconsistent through a benign
  // error: as a warning, the profile is left out and the image written.
  if (png) png_set_benign_errors(png, 1);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  const bool written =
      png && info && EncodePng(png, info, file, width, height, depth, colourType, iOptions, rows.data());
  png_destroy_write_struct(&png, &info);
  return std::fclose(file) == 0 && written;
}

}  // namespace pyx_codecs
