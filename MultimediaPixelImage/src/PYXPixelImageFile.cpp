// Reading PNG and TIFF files and writing TIFF files, on libpng and libtiff.
//
// What CreateFromFile reads (the first image of the file):
// - PNG of every kind: grey to L, grey with alpha to LA, RGB to RGB, RGBA
//   to RGBA; palette images to RGB (RGBA when the palette has
//   transparency), a transparency chunk on grey or RGB adds an alpha
//   channel, grey of 1, 2 or 4 bits is scaled to 8 bits, and 16-bit samples
//   are rounded to the nearest 8-bit value. Gamma and colour chunks are
//   ignored: samples are taken as they are stored.
// - TIFF, chunky (contiguous samples) in strips or tiles, under any
//   compression libtiff decodes: 8-bit grey (black or white is zero), with
//   or without an alpha sample, to L or LA; 8-bit RGB and RGBA to RGB and
//   RGBA; 32-bit float RGB and RGBA to RGBFloat and RGBAFloat (float grey,
//   with or without alpha, to the same with the grey in R, G and B); 1-bit
//   grey to Bilevel. Premultiplied alpha is divided out. Every other kind
//   libtiff can turn into 8-bit RGBA (palette, 16-bit, CMYK, YCbCr, planar
//   8-bit) comes as RGBA when it has an alpha sample, else RGB, turned to
//   the top-left orientation; the kinds above are read without applying
//   the orientation tag (rows are taken top first, as nearly all files
//   store them).
// - Anything else, and any file libpng or libtiff reports an error for
//   (truncated, corrupt, not an image), gives null. No message is printed:
//   both libraries' error and warning output is caught per file.
// - Images whose pixels would take more than kMaxPixelBytes are refused, and
//   so are files too short to hold the pixels their header announces under
//   the best ratio their compression can reach (PNG's deflate, and TIFF's
//   none, PackBits, LZW and deflate), so that a small hostile file cannot
//   ask for an enormous buffer. Bilevel files of more than kMaxBilevelRows
//   rows are refused too, as every row costs a buffer of its own.
//
// What WriteToFile("TIFF") writes: one TIFF image, chunky, top row first,
// LZW-compressed (CCITT Group 4 for Bilevel): L and LA as 8-bit grey, RGB
// and RGBA as 8-bit RGB, RGBFloat and RGBAFloat as 32-bit IEEE float RGB,
// alpha always as an unassociated extra sample, Bilevel as 1-bit with zero
// for white. Images of more than 2 GiB are written as BigTIFF, which
// classic TIFF cannot hold. The file is written through PYXAtomicFile: it
// takes its name only when complete, and a failure leaves neither a partial
// file nor a temporary one, and an existing file of the name unchanged.
// On failure errno holds the system's reason where a system call failed.
// Results: 0, or one of the small codes of WriteResult below.
#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "CCITT.h"
#include "PYXAtomicFile.h"
#include "PYXPixelImage.h"
#include "PYXReference.h"

namespace {

/// The largest pixel buffer a file may ask for (2 GiB - 1).
constexpr size_t kMaxPixelBytes = static_cast<size_t>(INT_MAX);

/// The most rows a Bilevel file may have. Each row of a Bilevel image is a
/// buffer of its own, so a tiny file announcing millions of rows of a few
/// pixels (which deflate codes in a few bytes) would cost a large amount of
/// memory and time before anything is decoded. 2^22 rows is more than 3 km
/// of plot at 1200 dpi.
constexpr uint32_t kMaxBilevelRows = 1u << 22;

/// Slack for the headers and chunks around the compressed data in the
/// file-size bounds below.
constexpr uint64_t kFileOverhead = 65536;

/// Most bytes that deflate can expand one coded byte to (the longest match,
/// 258 bytes, coded in under 2 bits: 1032 to 1 at best).
constexpr uint64_t kDeflateExpansion = 1032;

/// Whether a file of iFileBytes can hold iRawBytes of data compressed at
/// up to iExpansion to 1; iExpansion 0 means no bound is known.
bool FileCanHold(uint64_t iRawBytes, uint64_t iFileBytes, uint64_t iExpansion)
{
  if (iExpansion == 0) return true;
  const uint64_t room = iFileBytes > kFileOverhead ? iFileBytes : kFileOverhead;
  return iRawBytes / iExpansion <= room;
}

std::string NativePath(const char* iPath)
{
  std::string path(iPath);
#if !defined(_WIN32)
  // Names are often built with the Windows separator; here it would become
  // part of a file name instead of naming a folder.
  for (char& c : path)
    if (c == '\\') c = '/';
#endif
  return path;
}

/// Bytes of a width x height x bytes-per-pixel buffer, or 0 when the size
/// is empty, overflows or passes kMaxPixelBytes.
size_t CheckedPixelBytes(uint64_t iWidth, uint64_t iHeight, uint64_t iBytesPerPixel)
{
  if (iWidth == 0 || iHeight == 0 || iWidth > INT_MAX || iHeight > INT_MAX) return 0;
  const uint64_t bytes = iWidth * iHeight;  // below 2^62: both factors below 2^31
  if (bytes > kMaxPixelBytes / iBytesPerPixel) return 0;
  return static_cast<size_t>(bytes * iBytesPerPixel);
}

bool EqualsIgnoringCase(const char* iLeft, const char* iRight)
{
  for (; *iLeft && *iRight; ++iLeft, ++iRight) {
    char l = *iLeft, r = *iRight;
    if (l >= 'a' && l <= 'z') l = static_cast<char>(l - 'a' + 'A');
    if (r >= 'a' && r <= 'z') r = static_cast<char>(r - 'a' + 'A');
    if (l != r) return false;
  }
  return *iLeft == *iRight;
}

using ImagePtr = PYXReference<PYXPixelImage>;

struct FileCloser {
  void operator()(FILE* iFile) const { std::fclose(iFile); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

unsigned char* BytePixels(PYXPixelImage& iImage)
{
  const PYXPixelImageFormat format = iImage.GetFormat();
  if (format == RGBFloat || format == RGBAFloat) return reinterpret_cast<unsigned char*>(iImage.GetFloatingPixelsToModify());
  return iImage.GetPixelsToModify();
}

// ---------------------------------------------------------------------------
// PNG

struct PngReader {
  FILE* file = nullptr;
  uint64_t fileBytes = 0;
  png_structp png = nullptr;
  png_infop info = nullptr;
  ImagePtr image;
  std::vector<png_bytep> rows;

  ~PngReader() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

[[noreturn]] void PngError(png_structp iPng, png_const_charp)
{
  png_longjmp(iPng, 1);
}

void PngWarning(png_structp, png_const_charp) {}

// Everything that libpng may abort with longjmp happens in here, and nothing
// in this frame has a destructor: the state lives in ioReader, whose owner
// cleans up whichever way this returns.
bool DecodePng(PngReader& ioReader)
{
  png_structp png = ioReader.png;
  png_infop info = ioReader.info;
  if (setjmp(png_jmpbuf(png))) return false;

  png_init_io(png, ioReader.file);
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
  if (!FileCanHold(storedRowBytes * height, ioReader.fileBytes, kDeflateExpansion)) return false;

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
  const size_t bytes = CheckedPixelBytes(width, height, static_cast<uint64_t>(channels));
  const size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(channels);
  if (bytes == 0 || png_get_rowbytes(png, info) != rowBytes) return false;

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

PYXPixelImage* ReadPng(FILE* iFile, uint64_t iFileBytes)
{
  PngReader reader;
  reader.file = iFile;
  reader.fileBytes = iFileBytes;
  reader.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
  if (!reader.png) return nullptr;
  reader.info = png_create_info_struct(reader.png);
  if (!reader.info) return nullptr;
  if (!DecodePng(reader)) return nullptr;
  return reader.image.release();
}

// ---------------------------------------------------------------------------
// TIFF

int SilentTiffHandler(TIFF*, void*, const char*, const char*, va_list)
{
  return 1;  // handled: libtiff's process-wide handler is not called
}

struct TiffCloser {
  void operator()(TIFF* iTiff) const { TIFFClose(iTiff); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

TIFF* OpenTiff(const std::string& iPath, const char* iMode)
{
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (!options) return nullptr;
  TIFFOpenOptionsSetErrorHandlerExtR(options, SilentTiffHandler, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, SilentTiffHandler, nullptr);
  TIFF* tiff = TIFFOpenExt(iPath.c_str(), iMode, options);
  TIFFOpenOptionsFree(options);
  return tiff;
}

/// What a TIFF's first image holds, as far as the direct readers care.
struct TiffLayout {
  uint32_t width = 0;
  uint32_t height = 0;
  uint16_t samples = 1;
  uint16_t bits = 1;
  uint16_t sampleFormat = SAMPLEFORMAT_UINT;
  uint16_t photometric = PHOTOMETRIC_MINISBLACK;
  uint16_t planar = PLANARCONFIG_CONTIG;
  uint16_t compression = COMPRESSION_NONE;
  bool associatedAlpha = false;
  bool hasAlpha = false;
};

TiffLayout ReadTiffLayout(TIFF* iTiff)
{
  TiffLayout layout;
  TIFFGetField(iTiff, TIFFTAG_IMAGEWIDTH, &layout.width);
  TIFFGetField(iTiff, TIFFTAG_IMAGELENGTH, &layout.height);
  TIFFGetFieldDefaulted(iTiff, TIFFTAG_SAMPLESPERPIXEL, &layout.samples);
  TIFFGetFieldDefaulted(iTiff, TIFFTAG_BITSPERSAMPLE, &layout.bits);
  TIFFGetFieldDefaulted(iTiff, TIFFTAG_SAMPLEFORMAT, &layout.sampleFormat);
  TIFFGetFieldDefaulted(iTiff, TIFFTAG_PLANARCONFIG, &layout.planar);
  TIFFGetFieldDefaulted(iTiff, TIFFTAG_COMPRESSION, &layout.compression);
  if (!TIFFGetField(iTiff, TIFFTAG_PHOTOMETRIC, &layout.photometric))
    layout.photometric = layout.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
  uint16_t extraCount = 0;
  uint16_t* extraTypes = nullptr;
  if (TIFFGetField(iTiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes) && extraCount > 0 && extraTypes) {
    layout.hasAlpha = true;
    layout.associatedAlpha = extraTypes[0] == EXTRASAMPLE_ASSOCALPHA;
  }
  return layout;
}

/// The best expansion ratio of a TIFF compression, 0 when it has no useful
/// bound (fax codes, JPEG, LZMA and the like).
uint64_t TiffExpansion(uint16_t iCompression)
{
  switch (iCompression) {
    case COMPRESSION_NONE: return 1;
    case COMPRESSION_PACKBITS: return 64;   // a 2-byte run stands for 128 bytes
    case COMPRESSION_LZW: return 4096;      // a 9- to 12-bit code for at most 4096 bytes
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE: return kDeflateExpansion;
    default: return 0;
  }
}

/// The format the direct readers give for a layout, or Unsupported.
PYXPixelImageFormat DirectFormat(const TiffLayout& iLayout)
{
  if (iLayout.planar != PLANARCONFIG_CONTIG && iLayout.samples > 1) return Unsupported;
  const bool grey = iLayout.photometric == PHOTOMETRIC_MINISBLACK || iLayout.photometric == PHOTOMETRIC_MINISWHITE;
  const bool rgb = iLayout.photometric == PHOTOMETRIC_RGB;
  const bool integer = iLayout.sampleFormat == SAMPLEFORMAT_UINT || iLayout.sampleFormat == SAMPLEFORMAT_VOID;
  if (iLayout.bits == 1 && integer && grey && iLayout.samples == 1) return Bilevel;
  if (iLayout.bits == 8 && integer) {
    if (grey && iLayout.samples == 1) return L;
    if (grey && iLayout.samples == 2) return LA;
    if (rgb && iLayout.samples == 3) return RGB;
    if (rgb && iLayout.samples == 4) return RGBA;
  }
  if (iLayout.bits == 32 && iLayout.sampleFormat == SAMPLEFORMAT_IEEEFP) {
    const bool blackIsZero = iLayout.photometric == PHOTOMETRIC_MINISBLACK;
    if ((blackIsZero && iLayout.samples == 1) || (rgb && iLayout.samples == 3)) return RGBFloat;
    if ((blackIsZero && iLayout.samples == 2) || (rgb && iLayout.samples == 4)) return RGBAFloat;
  }
  return Unsupported;
}

/// Turns one row of file samples into one row of the image's format.
class TiffRowConverter {
 public:
  TiffRowConverter(const TiffLayout& iLayout, PYXPixelImageFormat iFormat)
      : _layout(iLayout), _format(iFormat), _width(iLayout.width)
  {
  }

  void Convert(const unsigned char* iSamples, unsigned char* oRow) const
  {
    if (_format == Bilevel) {
      const size_t bytes = (static_cast<size_t>(_width) + 7) / 8;
      // The image holds 1 = black, which is what a white-is-zero file stores.
      const unsigned char flip = _layout.photometric == PHOTOMETRIC_MINISWHITE ? 0x00 : 0xFF;
      for (size_t i = 0; i < bytes; ++i) oRow[i] = static_cast<unsigned char>(iSamples[i] ^ flip);
    } else if (_format == RGBFloat || _format == RGBAFloat) {
      ConvertFloats(iSamples, reinterpret_cast<float*>(oRow));
    } else {
      ConvertBytes(iSamples, oRow);
    }
  }

 private:
  void ConvertBytes(const unsigned char* iSamples, unsigned char* oRow) const
  {
    const size_t channels = _layout.samples;
    const size_t count = static_cast<size_t>(_width) * channels;
    std::memcpy(oRow, iSamples, count);
    if (_layout.photometric == PHOTOMETRIC_MINISWHITE)
      for (size_t i = 0; i < count; i += channels) oRow[i] = static_cast<unsigned char>(255 - oRow[i]);
    if (_layout.associatedAlpha && (channels == 2 || channels == 4)) {
      for (size_t i = 0; i < count; i += channels) {
        const unsigned int alpha = oRow[i + channels - 1];
        if (alpha == 0) continue;
        for (size_t c = 0; c + 1 < channels; ++c) {
          const unsigned int value = (oRow[i + c] * 255u + alpha / 2) / alpha;
          oRow[i + c] = static_cast<unsigned char>(value > 255 ? 255 : value);
        }
      }
    }
  }

  void ConvertFloats(const unsigned char* iSamples, float* oRow) const
  {
    const size_t inChannels = _layout.samples;
    const size_t outChannels = _format == RGBAFloat ? 4 : 3;
    const bool grey = inChannels <= 2;
    for (size_t x = 0; x < _width; ++x) {
      // The samples are bytes libtiff wrote; copied out, not reinterpreted.
      float in[4];
      std::memcpy(in, iSamples + x * inChannels * sizeof(float), inChannels * sizeof(float));
      float* out = oRow + x * outChannels;
      if (grey) {
        out[0] = out[1] = out[2] = in[0];
      } else {
        out[0] = in[0];
        out[1] = in[1];
        out[2] = in[2];
      }
      if (outChannels == 4) {
        const float alpha = in[inChannels - 1];
        out[3] = alpha;
        if (_layout.associatedAlpha && alpha != 0.0f)
          for (int c = 0; c < 3; ++c) out[c] = out[c] / alpha;
      }
    }
  }

  TiffLayout _layout;
  PYXPixelImageFormat _format;
  uint32_t _width;
};

/// Stores a decoded bit row as row iRow of a Bilevel image.
void StoreBilevelRow(PYXPixelImage& ioImage, int iRow, const unsigned char* iBits, unsigned int iWidth)
{
  unsigned char* coded = nullptr;
  const unsigned int length = CCITT::encode(coded, iBits, iWidth);
  unsigned char*& runs = ioImage.GetPixelsRuns(iRow);
  ::operator delete(runs);
  runs = coded;
  ioImage.GetPixelsRunsLength(iRow) = length;
}

PYXPixelImage* ReadTiffDirect(TIFF* iTiff, const TiffLayout& iLayout, PYXPixelImageFormat iFormat)
{
  const uint64_t sampleBits = static_cast<uint64_t>(iLayout.samples) * iLayout.bits;
  const size_t fileRowBytes = static_cast<size_t>((static_cast<uint64_t>(iLayout.width) * sampleBits + 7) / 8);
  const size_t imageRowBytes = iFormat == Bilevel ? (static_cast<size_t>(iLayout.width) + 7) / 8
                               : iFormat == RGBFloat ? static_cast<size_t>(iLayout.width) * 12
                               : iFormat == RGBAFloat ? static_cast<size_t>(iLayout.width) * 16
                                                      : fileRowBytes;
  const size_t outBytesPerPixel = iFormat == Bilevel ? 1 : imageRowBytes / iLayout.width;
  if (CheckedPixelBytes(iLayout.width, iLayout.height, outBytesPerPixel) == 0) return nullptr;
  if (CheckedPixelBytes(iLayout.width, iLayout.height, (sampleBits + 7) / 8) == 0) return nullptr;

  const int width = static_cast<int>(iLayout.width);
  const int height = static_cast<int>(iLayout.height);
  ImagePtr image(new PYXPixelImage(width, height, iFormat));
  unsigned char* pixels = iFormat == Bilevel ? nullptr : BytePixels(*image);
  if (iFormat != Bilevel && !pixels) return nullptr;
  const TiffRowConverter converter(iLayout, iFormat);
  std::vector<unsigned char> bitRow(iFormat == Bilevel ? imageRowBytes : 0);
  auto storeRow = [&](uint32_t iRow, const unsigned char* iSamples) {
    if (iFormat == Bilevel) {
      converter.Convert(iSamples, bitRow.data());
      StoreBilevelRow(*image, static_cast<int>(iRow), bitRow.data(), iLayout.width);
    } else {
      converter.Convert(iSamples, pixels + static_cast<size_t>(iRow) * imageRowBytes);
    }
  };

  if (TIFFIsTiled(iTiff)) {
    uint32_t tileWidth = 0;
    uint32_t tileHeight = 0;
    if (!TIFFGetField(iTiff, TIFFTAG_TILEWIDTH, &tileWidth) || !TIFFGetField(iTiff, TIFFTAG_TILELENGTH, &tileHeight) ||
        tileWidth == 0 || tileHeight == 0)
      return nullptr;
    const tmsize_t tileSize = TIFFTileSize(iTiff);
    const tmsize_t tileRowSize = TIFFTileRowSize(iTiff);
    const size_t tileRowBytes = static_cast<size_t>((static_cast<uint64_t>(tileWidth) * sampleBits + 7) / 8);
    if (tileSize <= 0 || tileRowSize <= 0 || static_cast<size_t>(tileRowSize) < tileRowBytes ||
        static_cast<uint64_t>(tileSize) < static_cast<uint64_t>(tileRowSize) * tileHeight)
      return nullptr;
    // Bit rows of tiles would need shifting when a tile starts inside a
    // byte; 1-bit tiled files are rare enough to go through whole rows of
    // tiles only when the tile width is a multiple of 8.
    if (sampleBits % 8 != 0 && tileWidth % 8 != 0) return nullptr;
    std::vector<unsigned char> tile(static_cast<size_t>(tileSize));
    std::vector<unsigned char> band(fileRowBytes * tileHeight);
    for (uint32_t top = 0; top < iLayout.height; top += tileHeight) {
      const uint32_t rows = std::min(tileHeight, iLayout.height - top);
      for (uint32_t left = 0; left < iLayout.width; left += tileWidth) {
        if (TIFFReadTile(iTiff, tile.data(), left, top, 0, 0) < 0) return nullptr;
        const size_t offset = static_cast<size_t>((static_cast<uint64_t>(left) * sampleBits) / 8);
        const size_t copy = std::min(tileRowBytes, fileRowBytes - offset);
        for (uint32_t r = 0; r < rows; ++r)
          std::memcpy(band.data() + r * fileRowBytes + offset, tile.data() + r * static_cast<size_t>(tileRowSize), copy);
      }
      for (uint32_t r = 0; r < rows; ++r) storeRow(top + r, band.data() + r * fileRowBytes);
    }
  } else {
    const tmsize_t scanlineSize = TIFFScanlineSize(iTiff);
    if (scanlineSize <= 0 || static_cast<size_t>(scanlineSize) < fileRowBytes) return nullptr;
    std::vector<unsigned char> scanline(static_cast<size_t>(scanlineSize));
    for (uint32_t row = 0; row < iLayout.height; ++row) {
      if (TIFFReadScanline(iTiff, scanline.data(), row, 0) < 0) return nullptr;
      storeRow(row, scanline.data());
    }
  }
  return image.release();
}

/// Everything else libtiff can decode, through its 8-bit RGBA reader.
PYXPixelImage* ReadTiffAsRGBA(TIFF* iTiff, const TiffLayout& iLayout)
{
  char message[1024] = {};
  if (!TIFFRGBAImageOK(iTiff, message)) return nullptr;
  const PYXPixelImageFormat format = iLayout.hasAlpha ? RGBA : RGB;
  if (CheckedPixelBytes(iLayout.width, iLayout.height, 4) == 0) return nullptr;
  std::vector<uint32_t> raster(static_cast<size_t>(iLayout.width) * iLayout.height);
  if (!TIFFReadRGBAImageOriented(iTiff, iLayout.width, iLayout.height, raster.data(), ORIENTATION_TOPLEFT, 1))
    return nullptr;
  ImagePtr image(new PYXPixelImage(static_cast<int>(iLayout.width), static_cast<int>(iLayout.height), format));
  unsigned char* out = image->GetPixelsToModify();
  if (!out) return nullptr;
  for (uint32_t pixel : raster) {
    unsigned int r = TIFFGetR(pixel), g = TIFFGetG(pixel), b = TIFFGetB(pixel);
    const unsigned int a = TIFFGetA(pixel);
    // The RGBA reader premultiplies by alpha; images hold straight alpha.
    if (format == RGBA && a != 0 && a != 255) {
      r = std::min(255u, (r * 255u + a / 2) / a);
      g = std::min(255u, (g * 255u + a / 2) / a);
      b = std::min(255u, (b * 255u + a / 2) / a);
    }
    *out++ = static_cast<unsigned char>(r);
    *out++ = static_cast<unsigned char>(g);
    *out++ = static_cast<unsigned char>(b);
    if (format == RGBA) *out++ = static_cast<unsigned char>(a);
  }
  return image.release();
}

PYXPixelImage* ReadTiff(const std::string& iPath, uint64_t iFileBytes)
{
  // "m": no memory mapping, so that a file shortened while it is read gives
  // a read error instead of a bus error.
  TiffPtr tiff(OpenTiff(iPath, "rm"));
  if (!tiff) return nullptr;
  const TiffLayout layout = ReadTiffLayout(tiff.get());
  // A compression this libtiff cannot decode would only fail after the
  // pixel buffer was allocated.
  if (layout.width == 0 || layout.height == 0 || !TIFFIsCODECConfigured(layout.compression)) return nullptr;
  const uint64_t storedBytes =
      (static_cast<uint64_t>(layout.width) * layout.samples * layout.bits + 7) / 8 * layout.height;
  if (!FileCanHold(storedBytes, iFileBytes, TiffExpansion(layout.compression))) return nullptr;
  const PYXPixelImageFormat format = DirectFormat(layout);
  if (format == Bilevel && layout.height > kMaxBilevelRows) return nullptr;
  if (format != Unsupported) return ReadTiffDirect(tiff.get(), layout, format);
  return ReadTiffAsRGBA(tiff.get(), layout);
}

// ---------------------------------------------------------------------------
// Writing

struct TiffFormatTags {
  uint16_t samples;
  uint16_t bits;
  uint16_t sampleFormat;
  uint16_t photometric;
  bool alpha;
};

bool TagsOf(PYXPixelImageFormat iFormat, TiffFormatTags& oTags)
{
  switch (iFormat) {
    case L: oTags = {1, 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_MINISBLACK, false}; return true;
    case LA: oTags = {2, 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_MINISBLACK, true}; return true;
    case RGB: oTags = {3, 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_RGB, false}; return true;
    case RGBA: oTags = {4, 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_RGB, true}; return true;
    case RGBFloat: oTags = {3, 32, SAMPLEFORMAT_IEEEFP, PHOTOMETRIC_RGB, false}; return true;
    case RGBAFloat: oTags = {4, 32, SAMPLEFORMAT_IEEEFP, PHOTOMETRIC_RGB, true}; return true;
    case Bilevel: oTags = {1, 1, SAMPLEFORMAT_UINT, PHOTOMETRIC_MINISWHITE, false}; return true;
    default: return false;
  }
}

bool WriteTiffTags(TIFF* iTiff, uint32_t iWidth, uint32_t iHeight, const TiffFormatTags& iTags)
{
  bool ok = TIFFSetField(iTiff, TIFFTAG_IMAGEWIDTH, iWidth) && TIFFSetField(iTiff, TIFFTAG_IMAGELENGTH, iHeight) &&
            TIFFSetField(iTiff, TIFFTAG_SAMPLESPERPIXEL, iTags.samples) &&
            TIFFSetField(iTiff, TIFFTAG_BITSPERSAMPLE, iTags.bits) &&
            TIFFSetField(iTiff, TIFFTAG_SAMPLEFORMAT, iTags.sampleFormat) &&
            TIFFSetField(iTiff, TIFFTAG_PHOTOMETRIC, iTags.photometric) &&
            TIFFSetField(iTiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
            TIFFSetField(iTiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
            TIFFSetField(iTiff, TIFFTAG_COMPRESSION, iTags.bits == 1 ? COMPRESSION_CCITTFAX4 : COMPRESSION_LZW);
  if (ok && iTags.alpha) {
    const uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
    ok = TIFFSetField(iTiff, TIFFTAG_EXTRASAMPLES, 1, extra);
  }
  return ok && TIFFSetField(iTiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(iTiff, 0));
}

}  // namespace

PYXPixelImage* PYXPixelImage::CreateFromFile(const PYXString& iPath, PYXReadOnlyState iState, int iFlags)
{
  (void)iState;  // images read from files are always independent copies
  (void)iFlags;
  const char* path = iPath;
  if (!path || !*path) return nullptr;
  const std::string native = NativePath(path);
  FilePtr file(std::fopen(native.c_str(), "rb"));
  if (!file) return nullptr;
  unsigned char signature[8] = {};
  if (std::fread(signature, 1, sizeof(signature), file.get()) != sizeof(signature)) return nullptr;
  if (std::fseek(file.get(), 0, SEEK_END) != 0) return nullptr;
  const long size = std::ftell(file.get());
  if (size < 0) return nullptr;
  const uint64_t fileBytes = static_cast<uint64_t>(size);
  std::rewind(file.get());
  if (png_sig_cmp(signature, 0, sizeof(signature)) == 0) return ReadPng(file.get(), fileBytes);
  const bool tiff = (signature[0] == 'I' && signature[1] == 'I' && (signature[2] == 42 || signature[2] == 43) &&
                     signature[3] == 0) ||
                    (signature[0] == 'M' && signature[1] == 'M' && signature[2] == 0 &&
                     (signature[3] == 42 || signature[3] == 43));
  file.reset();
  return tiff ? ReadTiff(native, fileBytes) : nullptr;
}

int PYXPixelImage::WriteToFile(const char* iType, const char* iPath) const
{
  if (!iType || !iPath || !*iPath || !EqualsIgnoringCase(iType, "TIFF")) return PYXWriteToFileBadArguments;
  TiffFormatTags tags{};
  if (!TagsOf(_format, tags) || _width <= 0 || _height <= 0) return PYXWriteToFileBadImage;
  const unsigned char* pixels = nullptr;
  size_t rowBytes = (static_cast<size_t>(_width) + 7) / 8;
  if (_format != Bilevel) {
    pixels = (_format == RGBFloat || _format == RGBAFloat) ? reinterpret_cast<const unsigned char*>(GetFloatingPixelsToRead())
                                                           : GetPixelsToRead();
    if (!pixels) return PYXWriteToFileBadImage;
    rowBytes = static_cast<size_t>(_width) * static_cast<size_t>(GetbytesPerPixel());
  }

  PYXAtomicFile file;
  if (file.Open(NativePath(iPath)) != 0) return PYXWriteToFileCannotCreate;
  // Compressing may change the row it is handed, so every row is copied
  // into one buffer that is reused.
  std::vector<unsigned char> row(rowBytes);
  int result = PYXWriteToFileSuccess;
  {
    const bool big = static_cast<uint64_t>(rowBytes) * static_cast<uint64_t>(_height) > kMaxPixelBytes;
    TiffPtr tiff(OpenTiff(file.WritePath(), big ? "w8" : "w"));
    if (!tiff) return PYXWriteToFileCannotCreate;
    if (!WriteTiffTags(tiff.get(), static_cast<uint32_t>(_width), static_cast<uint32_t>(_height), tags))
      result = PYXWriteToFileFailed;
    for (int y = 0; y < _height && result == PYXWriteToFileSuccess; ++y) {
      if (_format == Bilevel) {
        std::memset(row.data(), 0, rowBytes);
        PYXPixelImage& self = const_cast<PYXPixelImage&>(*this);  // the run accessors are not const; nothing is changed
        if (CCITT::decode(row.data(), self.GetPixelsRuns(y), GetPixelsRunsLength(y), static_cast<unsigned int>(_width)) != 0) {
          result = PYXWriteToFileBadImage;
          break;
        }
      } else {
        std::memcpy(row.data(), pixels + static_cast<size_t>(y) * rowBytes, rowBytes);
      }
      if (TIFFWriteScanline(tiff.get(), row.data(), static_cast<uint32_t>(y), 0) < 0) result = PYXWriteToFileFailed;
    }
    if (result == PYXWriteToFileSuccess && !TIFFWriteDirectory(tiff.get())) result = PYXWriteToFileFailed;
  }
  if (result == PYXWriteToFileSuccess && file.Commit() != 0) result = PYXWriteToFileCannotRename;
  return result;  // an uncommitted file is discarded, errno kept
}
