// TIFF on libtiff.
//
// Reading (the page the options name, counted from 0), in strips or tiles,
// contiguous or planar, under any compression libtiff decodes:
// - 1-bit grey to Bilevel;
// - 8- and 16-bit grey (black or white is zero), with or without an alpha
//   sample, to L or LA; 8- and 16-bit RGB with or without alpha to RGB or
//   RGBA; 16-bit samples rounded to 8 bits (v x 255 / 65535 to the nearest);
// - 32-bit float grey or RGB, with or without alpha, to RGBFloat or
//   RGBAFloat (grey copied into R, G and B);
// - 8- and 16-bit CIELab to RGB (RGBA with alpha), through the CIE formulas
//   with the white point the file declares (D65, the TIFF default, when it
//   declares none), adapted to sRGB's D65 white by the Bradford transform;
// - every other kind libtiff's RGBA reader handles (palette, CMYK, YCbCr,
//   2- and 4-bit grey, ...) to RGB, or RGBA when the file has alpha.
// Associated (premultiplied) alpha is divided out, rounding to the nearest.
// Rows are taken as stored: the Orientation tag is reported, not applied.
//
// Writing: one image, contiguous, rows in the order the image holds them
// (under the Orientation tag the options give, top-left by default): L and LA as 8-bit grey, RGB
// and RGBA as 8-bit RGB, floats as 32-bit IEEE float RGB, alpha as an
// unassociated extra sample, Bilevel as 1-bit Group 4 with zero for white.
// Other images are compressed as the options say (deflate by default), with
// the horizontal predictor (the floating-point one for floats), in strips of
// about 64 KiB. Images of more than 2 GiB are written as BigTIFF.
#include <tiffio.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <vector>

#include <unistd.h>

#include "CCITT.h"
#include "PYXImageCodecs.h"
#include "PYXPixelLimit.h"

namespace pyx_codecs {
namespace {

/// The most rows a Bilevel file may have. Each row of a Bilevel image is a
/// buffer of its own, so a tiny file announcing millions of rows of a few
/// pixels (which deflate codes in a few bytes) would cost a large amount of
/// memory and time before anything is decoded. 2^22 rows is more than 3 km
/// of plot at 1200 dpi.
constexpr uint32_t kMaxBilevelRows = 1u << 22;

/// Slack for the headers and directories around the compressed data.
constexpr uint64_t kFileOverhead = 65536;

/// Strips of about this many bytes when writing.
constexpr uint64_t kStripBytes = 65536;

/// The best expansion ratio of a compression, 0 when it has no useful bound
/// (fax codes, JPEG, LZMA, ZSTD and the like).
uint64_t TiffExpansion(uint16_t iCompression)
{
  switch (iCompression) {
    case COMPRESSION_NONE: return 1;
    case COMPRESSION_PACKBITS: return 64;   // a 2-byte run stands for 128 bytes
    case COMPRESSION_LZW: return 4096;      // a 9- to 12-bit code for at most 4096 bytes
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE: return 1032;  // deflate's longest match, 258 bytes, in under 2 bits
    default: return 0;
  }
}

/// libtiff's first error message for one file, kept so that the failure
/// can name it; warnings are dropped.
struct TiffMessages {
  std::string error;
};

int KeepTiffError(TIFF*, void* iUser, const char*, const char* iFormat, va_list iArguments)
{
  auto* messages = static_cast<TiffMessages*>(iUser);
  if (messages && messages->error.empty()) {
    char text[512];
    std::vsnprintf(text, sizeof(text), iFormat, iArguments);
    messages->error = text;
  }
  return 1;  // handled: libtiff's process-wide handler is not called
}

int DropTiffWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCloser {
  void operator()(TIFF* iTiff) const { TIFFClose(iTiff); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

TIFFOpenOptions* QuietOptions(TiffMessages* iMessages)
{
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (!options) return nullptr;
  TIFFOpenOptionsSetErrorHandlerExtR(options, KeepTiffError, iMessages);
  TIFFOpenOptionsSetWarningHandlerExtR(options, DropTiffWarning, nullptr);
  return options;
}

/// What one page holds, as far as the readers care.
struct TiffLayout {
  uint32_t width = 0;
  uint32_t height = 0;
  uint16_t samples = 1;
  uint16_t bits = 1;
  uint16_t sampleFormat = SAMPLEFORMAT_UINT;
  uint16_t photometric = PHOTOMETRIC_MINISBLACK;
  uint16_t planar = PLANARCONFIG_CONTIG;
  uint16_t compression = COMPRESSION_NONE;
  uint16_t orientation = 0;  // 0: no tag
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
  TIFFGetField(iTiff, TIFFTAG_ORIENTATION, &layout.orientation);
  if (!TIFFGetField(iTiff, TIFFTAG_PHOTOMETRIC, &layout.photometric))
    layout.photometric = layout.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
  uint16_t extraCount = 0;
  uint16_t* extraTypes = nullptr;
  if (TIFFGetField(iTiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes) && extraCount > 0 && extraTypes) {
    layout.hasAlpha = extraTypes[0] == EXTRASAMPLE_ASSOCALPHA || extraTypes[0] == EXTRASAMPLE_UNASSALPHA;
    layout.associatedAlpha = extraTypes[0] == EXTRASAMPLE_ASSOCALPHA;
  }
  return layout;
}

void ReadTiffMetadata(TIFF* iTiff, const TiffLayout& iLayout, PYXImageFileInfo& oInfo)
{
  oInfo.bitsPerSample = iLayout.bits;
  oInfo.orientation = iLayout.orientation >= 1 && iLayout.orientation <= 8 ? iLayout.orientation : 0;
  float x = 0, y = 0;
  uint16_t unit = RESUNIT_INCH;
  TIFFGetFieldDefaulted(iTiff, TIFFTAG_RESOLUTIONUNIT, &unit);
  if (TIFFGetField(iTiff, TIFFTAG_XRESOLUTION, &x) && TIFFGetField(iTiff, TIFFTAG_YRESOLUTION, &y) && x > 0 &&
      y > 0 && std::isfinite(x) && std::isfinite(y) && unit != RESUNIT_NONE) {
    const double scale = unit == RESUNIT_CENTIMETER ? 2.54 : 1.0;
    oInfo.xResolution = x * scale;
    oInfo.yResolution = y * scale;
  }
  uint32_t profileBytes = 0;
  void* profile = nullptr;
  if (TIFFGetField(iTiff, TIFFTAG_ICCPROFILE, &profileBytes, &profile) && profile && profileBytes > 0) {
    const auto* bytes = static_cast<const unsigned char*>(profile);
    oInfo.iccProfile.assign(bytes, bytes + profileBytes);
  }
}

/// What the direct reader makes of a page.
enum class Kind { Other, Bilevel, Grey, Colour, Float, Lab };

Kind KindOf(const TiffLayout& iLayout)
{
  const bool grey = iLayout.photometric == PHOTOMETRIC_MINISBLACK || iLayout.photometric == PHOTOMETRIC_MINISWHITE;
  const bool integer = iLayout.sampleFormat == SAMPLEFORMAT_UINT || iLayout.sampleFormat == SAMPLEFORMAT_VOID;
  if (iLayout.bits == 1 && integer && grey && iLayout.samples == 1) return Kind::Bilevel;
  if ((iLayout.bits == 8 || iLayout.bits == 16) && integer) {
    if (grey) return Kind::Grey;
    if (iLayout.photometric == PHOTOMETRIC_RGB && iLayout.samples >= 3) return Kind::Colour;
    if (iLayout.photometric == PHOTOMETRIC_CIELAB && iLayout.samples >= 3) return Kind::Lab;
  }
  if (iLayout.bits == 32 && iLayout.sampleFormat == SAMPLEFORMAT_IEEEFP) {
    if (iLayout.photometric == PHOTOMETRIC_MINISBLACK) return Kind::Float;
    if (iLayout.photometric == PHOTOMETRIC_RGB && iLayout.samples >= 3) return Kind::Float;
  }
  return Kind::Other;
}

PYXPixelImageFormat FormatOf(Kind iKind, const TiffLayout& iLayout)
{
  const int colours = iLayout.photometric == PHOTOMETRIC_MINISBLACK || iLayout.photometric == PHOTOMETRIC_MINISWHITE ? 1 : 3;
  const bool alpha = iLayout.hasAlpha && iLayout.samples > colours;
  switch (iKind) {
    case Kind::Bilevel: return Bilevel;
    case Kind::Grey: return alpha ? LA : L;
    case Kind::Colour:
    case Kind::Lab: return alpha ? RGBA : RGB;
    case Kind::Float: return alpha ? RGBAFloat : RGBFloat;
    default: return Unsupported;
  }
}

/// CIE L*a*b* to 8-bit sRGB for one white point.
class LabToSrgb {
 public:
  explicit LabToSrgb(TIFF* iTiff)
  {
    // D65 as chromaticity, the default white and sRGB's own.
    constexpr double kD65[2] = {0.3127, 0.3290};
    double white[2] = {kD65[0], kD65[1]};
    float* declared = nullptr;
    if (TIFFGetField(iTiff, TIFFTAG_WHITEPOINT, &declared) && declared && declared[1] > 0 && declared[0] > 0 &&
        declared[0] + declared[1] < 1) {
      white[0] = declared[0];
      white[1] = declared[1];
    }
    _white[0] = white[0] / white[1];
    _white[1] = 1.0;
    _white[2] = (1.0 - white[0] - white[1]) / white[1];
    // Bradford adaptation from the file's white to D65, then XYZ (D65) to
    // linear sRGB (IEC 61966-2-1).
    static constexpr double kBradford[3][3] = {
        {0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}};
    static constexpr double kBradfordInverse[3][3] = {
        {0.9869929, -0.1470543, 0.1599627}, {0.4323053, 0.5183603, 0.0492912}, {-0.0085287, 0.0400428, 0.9684867}};
    static constexpr double kXyzToRgb[3][3] = {
        {3.2406, -1.5372, -0.4986}, {-0.9689, 1.8758, 0.0415}, {0.0557, -0.2040, 1.0570}};
    const double d65[3] = {kD65[0] / kD65[1], 1.0, (1.0 - kD65[0] - kD65[1]) / kD65[1]};
    double source[3], target[3];
    for (int i = 0; i < 3; ++i) {
      source[i] = kBradford[i][0] * _white[0] + kBradford[i][1] * _white[1] + kBradford[i][2] * _white[2];
      target[i] = kBradford[i][0] * d65[0] + kBradford[i][1] * d65[1] + kBradford[i][2] * d65[2];
    }
    double adapt[3][3];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        double sum = 0;
        for (int k = 0; k < 3; ++k) sum += kBradfordInverse[i][k] * (target[k] / source[k]) * kBradford[k][j];
        adapt[i][j] = sum;
      }
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        double sum = 0;
        for (int k = 0; k < 3; ++k) sum += kXyzToRgb[i][k] * adapt[k][j];
        _matrix[i][j] = sum;
      }
  }

  void Convert(double iL, double iA, double iB, unsigned char oRgb[3]) const
  {
    const double fy = (iL + 16.0) / 116.0;
    const double f[3] = {fy + iA / 500.0, fy, fy - iB / 200.0};
    double xyz[3];
    for (int i = 0; i < 3; ++i) {
      // The inverse of the CIE function, linear below 6/29.
      constexpr double kDelta = 6.0 / 29.0;
      const double t = f[i] > kDelta ? f[i] * f[i] * f[i] : 3.0 * kDelta * kDelta * (f[i] - 4.0 / 29.0);
      xyz[i] = _white[i] * t;
    }
    for (int i = 0; i < 3; ++i) {
      double c = _matrix[i][0] * xyz[0] + _matrix[i][1] * xyz[1] + _matrix[i][2] * xyz[2];
      c = std::clamp(c, 0.0, 1.0);
      c = c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
      oRgb[i] = static_cast<unsigned char>(std::lround(std::clamp(c, 0.0, 1.0) * 255.0));
    }
  }

 private:
  double _white[3];
  double _matrix[3][3];
};

/// Stores a decoded bit row as row iRow of a Bilevel image.
bool StoreBilevelRow(PYXPixelImage& ioImage, int iRow, const unsigned char* iBits, unsigned int iWidth)
{
  unsigned char* coded = nullptr;
  const unsigned int length = CCITT::encode(coded, iBits, iWidth);
  if (!coded) return false;
  unsigned char*& runs = ioImage.GetPixelsRuns(iRow);
  ::operator delete(runs);
  runs = coded;
  ioImage.GetPixelsRunsLength(iRow) = length;
  return true;
}

/// Reads a page band by band (a strip, or a row of tiles, per plane) and
/// turns each row into the image's format.
class DirectReader {
 public:
  DirectReader(TIFF* iTiff, const TiffLayout& iLayout, Kind iKind, PYXPixelImage& ioImage)
      : _tiff(iTiff), _layout(iLayout), _kind(iKind), _image(ioImage), _lab(iTiff)
  {
    _planes = iLayout.planar == PLANARCONFIG_SEPARATE ? iLayout.samples : 1;
    _samplesPerPlane = iLayout.planar == PLANARCONFIG_SEPARATE ? 1 : iLayout.samples;
    _planeRowBytes = (static_cast<uint64_t>(iLayout.width) * _samplesPerPlane * iLayout.bits + 7) / 8;
    _colours = iLayout.photometric == PHOTOMETRIC_MINISBLACK || iLayout.photometric == PHOTOMETRIC_MINISWHITE ? 1 : 3;
    const PYXPixelImageFormat format = ioImage.GetFormat();
    _alpha = format == LA || format == RGBA || format == RGBAFloat;
  }

  /// false with a reason in oMessage ("" when libtiff's own message says it).
  bool Read(std::string& oMessage)
  {
    uint32_t bandRows = 0;
    uint32_t tileWidth = 0;
    const bool tiled = TIFFIsTiled(_tiff);
    if (tiled) {
      uint32_t tileHeight = 0;
      if (!TIFFGetField(_tiff, TIFFTAG_TILEWIDTH, &tileWidth) || !TIFFGetField(_tiff, TIFFTAG_TILELENGTH, &tileHeight) ||
          tileWidth == 0 || tileHeight == 0 || !PYXIsWithinPixelLimit(tileWidth, tileHeight)) {
        oMessage = "bad tile size";
        return false;
      }
      // Tiles may overhang a small image (their sides are multiples of 16),
      // but a tile far larger than the image would cost its whole size for a
      // few pixels: more than four times the image and 2^20 pixels is refused.
      const uint64_t tilePixels = static_cast<uint64_t>(tileWidth) * tileHeight;
      const uint64_t imagePixels = static_cast<uint64_t>(_layout.width) * _layout.height;
      if (tilePixels > std::max<uint64_t>(4 * imagePixels, uint64_t{1} << 20)) {
        oMessage = "tiles of " + std::to_string(tileWidth) + " x " + std::to_string(tileHeight) +
                   " pixels for an image of " + std::to_string(_layout.width) + " x " + std::to_string(_layout.height);
        return false;
      }
      // Bit rows of tiles would need shifting when a tile starts inside a
      // byte; 1-bit tiled files are rare enough to be read only when the
      // tile width is a multiple of 8.
      if (_layout.bits * _samplesPerPlane % 8 != 0 && tileWidth % 8 != 0) {
        oMessage = "1-bit tiles of a width that is not a multiple of 8 are not supported";
        return false;
      }
      bandRows = tileHeight;
    } else {
      uint32_t rowsPerStrip = 0;
      TIFFGetFieldDefaulted(_tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
      bandRows = rowsPerStrip == 0 ? _layout.height : rowsPerStrip;
    }
    bandRows = std::min(bandRows, _layout.height);
    std::vector<std::vector<unsigned char>> bands(_planes, std::vector<unsigned char>(_planeRowBytes * bandRows));
    std::vector<unsigned char> tile;
    tmsize_t tileRowBytes = 0;
    if (tiled) {
      const tmsize_t tileBytes = TIFFTileSize(_tiff);
      tileRowBytes = TIFFTileRowSize(_tiff);
      if (tileBytes <= 0 || tileRowBytes <= 0 || static_cast<uint64_t>(tileBytes) > INT_MAX) {
        oMessage = "bad tile size";
        return false;
      }
      tile.resize(static_cast<size_t>(tileBytes));
    }
    std::vector<unsigned char> out(OutRowBytes());
    for (uint32_t top = 0; top < _layout.height; top += bandRows) {
      const uint32_t rows = std::min(bandRows, _layout.height - top);
      for (uint16_t plane = 0; plane < _planes; ++plane) {
        unsigned char* band = bands[plane].data();
        if (!tiled) {
          const tmsize_t want = static_cast<tmsize_t>(_planeRowBytes * rows);
          const uint32_t strip = TIFFComputeStrip(_tiff, top, plane);
          if (TIFFReadEncodedStrip(_tiff, strip, band, want) != want) return false;
          continue;
        }
        for (uint32_t left = 0; left < _layout.width; left += tileWidth) {
          if (TIFFReadTile(_tiff, tile.data(), left, top, 0, plane) < 0) return false;
          const uint64_t offset = static_cast<uint64_t>(left) * _samplesPerPlane * _layout.bits / 8;
          const size_t copy = static_cast<size_t>(std::min<uint64_t>(tileRowBytes, _planeRowBytes - offset));
          for (uint32_t r = 0; r < rows; ++r)
            std::memcpy(band + r * _planeRowBytes + offset, tile.data() + r * static_cast<size_t>(tileRowBytes), copy);
        }
      }
      for (uint32_t r = 0; r < rows; ++r)
        if (!StoreRow(top + r, bands, r * _planeRowBytes, out)) {
          oMessage = "out of memory";
          return false;
        }
    }
    return true;
  }

 private:
  size_t OutRowBytes() const
  {
    if (_kind == Kind::Bilevel) return (static_cast<size_t>(_layout.width) + 7) / 8;
    return static_cast<size_t>(_layout.width) * static_cast<size_t>(_image.GetbytesPerPixel());
  }

  /// Sample iSample of pixel iX, widened to unsigned (8 or 16 bits) or as a float.
  unsigned int Sample(const std::vector<std::vector<unsigned char>>& iBands, size_t iOffset, uint32_t iX,
                      unsigned iSample) const
  {
    const unsigned char* row = iBands[_planes == 1 ? 0 : iSample].data() + iOffset;
    const size_t index = _planes == 1 ? static_cast<size_t>(iX) * _layout.samples + iSample : iX;
    if (_layout.bits == 8) return row[index];
    uint16_t value;  // libtiff hands samples over in the machine's byte order
    std::memcpy(&value, row + 2 * index, 2);
    return value;
  }

  float FloatSample(const std::vector<std::vector<unsigned char>>& iBands, size_t iOffset, uint32_t iX,
                    unsigned iSample) const
  {
    const unsigned char* row = iBands[_planes == 1 ? 0 : iSample].data() + iOffset;
    const size_t index = _planes == 1 ? static_cast<size_t>(iX) * _layout.samples + iSample : iX;
    float value;  // copied out, not reinterpreted
    std::memcpy(&value, row + 4 * index, 4);
    return value;
  }

  bool StoreRow(uint32_t iRow, const std::vector<std::vector<unsigned char>>& iBands, size_t iOffset,
                std::vector<unsigned char>& ioOut)
  {
    if (_kind == Kind::Bilevel) {
      // The image holds 1 = black, which is what a white-is-zero file stores.
      const unsigned char flip = _layout.photometric == PHOTOMETRIC_MINISWHITE ? 0x00 : 0xFF;
      const unsigned char* bits = iBands[0].data() + iOffset;
      for (size_t i = 0; i < ioOut.size(); ++i) ioOut[i] = static_cast<unsigned char>(bits[i] ^ flip);
      return StoreBilevelRow(_image, static_cast<int>(iRow), ioOut.data(), _layout.width);
    }
    if (_kind == Kind::Float) {
      float* out = _image.GetFloatingScanLineToModify(static_cast<int>(iRow));
      const unsigned channels = _alpha ? 4 : 3;
      for (uint32_t x = 0; x < _layout.width; ++x, out += channels) {
        for (unsigned c = 0; c < 3; ++c) out[c] = FloatSample(iBands, iOffset, x, _colours == 1 ? 0 : c);
        if (!_alpha) continue;
        const float alpha = FloatSample(iBands, iOffset, x, _colours);
        out[3] = alpha;
        if (_layout.associatedAlpha && alpha != 0.0f)
          for (unsigned c = 0; c < 3; ++c) out[c] = out[c] / alpha;
      }
      return true;
    }
    unsigned char* out = _image.GetPixelsToModify() + static_cast<size_t>(iRow) * ioOut.size();
    const unsigned channels = _colours + (_alpha ? 1 : 0);
    const bool wide = _layout.bits == 16;
    const unsigned int top = wide ? 65535u : 255u;
    for (uint32_t x = 0; x < _layout.width; ++x, out += channels) {
      unsigned int values[4];
      for (unsigned c = 0; c < channels; ++c) values[c] = Sample(iBands, iOffset, x, c);
      if (_layout.photometric == PHOTOMETRIC_MINISWHITE) values[0] = top - values[0];
      if (_kind == Kind::Lab) {
        StoreLab(values, out);
        if (_alpha) out[3] = wide ? Round16To8(values[3]) : static_cast<unsigned char>(values[3]);
        continue;
      }
      const unsigned int alpha = _alpha ? values[_colours] : top;
      // Premultiplied colours are divided out at the file's precision and
      // rounded, before 16 bits are rounded to 8.
      if (_layout.associatedAlpha && _alpha && alpha != 0)
        for (unsigned c = 0; c < _colours; ++c)
          values[c] = std::min(top, static_cast<unsigned int>((static_cast<uint64_t>(values[c]) * top + alpha / 2) / alpha));
      for (unsigned c = 0; c < channels; ++c)
        out[c] = wide ? Round16To8(values[c]) : static_cast<unsigned char>(values[c]);
    }
    return true;
  }

  void StoreLab(const unsigned int iValues[4], unsigned char oRgb[3]) const
  {
    // L* is unsigned over 0-100, a* and b* signed: 8-bit samples in units of
    // one, 16-bit ones in units of 1/256.
    if (_layout.bits == 8) {
      _lab.Convert(iValues[0] * 100.0 / 255.0, static_cast<int8_t>(iValues[1]), static_cast<int8_t>(iValues[2]), oRgb);
    } else {
      _lab.Convert(iValues[0] * 100.0 / 65535.0, static_cast<int16_t>(iValues[1]) / 256.0,
                   static_cast<int16_t>(iValues[2]) / 256.0, oRgb);
    }
  }

  TIFF* _tiff;
  TiffLayout _layout;
  Kind _kind;
  PYXPixelImage& _image;
  LabToSrgb _lab;
  uint16_t _planes = 1;
  uint16_t _samplesPerPlane = 1;
  uint64_t _planeRowBytes = 0;
  unsigned _colours = 1;
  bool _alpha = false;
};

/// Everything else libtiff can decode, through its 8-bit RGBA reader, rows
/// as stored.
PYXPixelImage* ReadThroughRgba(TIFF* iTiff, const TiffLayout& iLayout, TiffMessages& ioMessages,
                               PYXImageFileStatus& oStatus)
{
  char message[1024] = {};
  if (!TIFFRGBAImageOK(iTiff, message))
    return Fail(oStatus, PYXImageFileError::Unsupported, std::string("unsupported TIFF image: ") + message);
  if (!CheckDeclaredSize(iLayout.width, iLayout.height, 4, "TIFF", oStatus)) return nullptr;
  const PYXPixelImageFormat format = iLayout.hasAlpha ? RGBA : RGB;
  std::vector<uint32_t> raster(static_cast<size_t>(iLayout.width) * iLayout.height);
  // Asking for the file's own orientation leaves the rows as stored.
  const int orientation = iLayout.orientation >= 1 && iLayout.orientation <= 8 ? iLayout.orientation : ORIENTATION_TOPLEFT;
  if (!TIFFReadRGBAImageOriented(iTiff, iLayout.width, iLayout.height, raster.data(), orientation, 1))
    return Fail(oStatus, PYXImageFileError::Corrupt, "corrupt TIFF data: " + ioMessages.error);
  ImagePtr image(new PYXPixelImage(static_cast<int>(iLayout.width), static_cast<int>(iLayout.height), format));
  unsigned char* out = image->GetPixelsToModify();
  if (!out) return Fail(oStatus, PYXImageFileError::TooLarge, "out of memory");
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

bool IsTruncation(const std::string& iMessage)
{
  // libtiff's words where the data ends before what the directory says,
  // or the directory itself lies past the end.
  for (const char* sign : {"Read error", "Not enough data", "Seek error", "Premature", "unexpected end", "short",
                           "Can not read TIFF directory", "Cannot read TIFF directory", "beyond end of file"})
    if (iMessage.find(sign) != std::string::npos) return true;
  return false;
}

PYXPixelImage* DecodeFailure(const TiffMessages& iMessages, const std::string& iOwn, PYXImageFileStatus& oStatus)
{
  const std::string reason = !iMessages.error.empty() ? iMessages.error : iOwn;
  if (IsTruncation(reason)) return Fail(oStatus, PYXImageFileError::Truncated, "truncated TIFF data: " + reason);
  return Fail(oStatus, PYXImageFileError::Corrupt, "corrupt TIFF data" + (reason.empty() ? "" : ": " + reason));
}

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

uint16_t CompressionTag(PYXTiffCompression iCompression)
{
  switch (iCompression) {
    case PYXTiffCompression::None: return COMPRESSION_NONE;
    case PYXTiffCompression::LZW: return COMPRESSION_LZW;
    case PYXTiffCompression::ZSTD: return COMPRESSION_ZSTD;
    default: return COMPRESSION_ADOBE_DEFLATE;
  }
}

bool WriteTiffTags(TIFF* iTiff, uint32_t iWidth, uint32_t iHeight, size_t iRowBytes, const TiffFormatTags& iTags,
                   const PYXImageWriteOptions& iOptions)
{
  const uint16_t compression = iTags.bits == 1 ? COMPRESSION_CCITTFAX4 : CompressionTag(iOptions.compression);
  if (!TIFFIsCODECConfigured(compression)) return false;
  bool ok = TIFFSetField(iTiff, TIFFTAG_IMAGEWIDTH, iWidth) && TIFFSetField(iTiff, TIFFTAG_IMAGELENGTH, iHeight) &&
            TIFFSetField(iTiff, TIFFTAG_SAMPLESPERPIXEL, iTags.samples) &&
            TIFFSetField(iTiff, TIFFTAG_BITSPERSAMPLE, iTags.bits) &&
            TIFFSetField(iTiff, TIFFTAG_SAMPLEFORMAT, iTags.sampleFormat) &&
            TIFFSetField(iTiff, TIFFTAG_PHOTOMETRIC, iTags.photometric) &&
            TIFFSetField(iTiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
            TIFFSetField(iTiff, TIFFTAG_ORIENTATION,
                         static_cast<uint16_t>(iOptions.orientation >= 1 && iOptions.orientation <= 8 ? iOptions.orientation
                                                                                                  : ORIENTATION_TOPLEFT)) &&
            TIFFSetField(iTiff, TIFFTAG_COMPRESSION, compression);
  // The predictor turns smooth rows into small differences, which is what
  // lets deflate, LZW and ZSTD beat the raw size on photographs.
  if (ok && compression != COMPRESSION_NONE && compression != COMPRESSION_CCITTFAX4)
    ok = TIFFSetField(iTiff, TIFFTAG_PREDICTOR,
                      iTags.sampleFormat == SAMPLEFORMAT_IEEEFP ? PREDICTOR_FLOATINGPOINT : PREDICTOR_HORIZONTAL);
  if (ok && iTags.alpha) {
    const uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
    ok = TIFFSetField(iTiff, TIFFTAG_EXTRASAMPLES, 1, extra);
  }
  if (ok && iOptions.xResolution > 0 && iOptions.yResolution > 0)
    ok = TIFFSetField(iTiff, TIFFTAG_XRESOLUTION, static_cast<float>(iOptions.xResolution)) &&
         TIFFSetField(iTiff, TIFFTAG_YRESOLUTION, static_cast<float>(iOptions.yResolution)) &&
         TIFFSetField(iTiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  if (ok && !iOptions.iccProfile.empty() && iOptions.iccProfile.size() <= UINT32_MAX)
    ok = TIFFSetField(iTiff, TIFFTAG_ICCPROFILE, static_cast<uint32_t>(iOptions.iccProfile.size()),
                      iOptions.iccProfile.data());
  const uint64_t rowsPerStrip = std::clamp<uint64_t>(kStripBytes / std::max<size_t>(iRowBytes, 1), 1, iHeight);
  return ok && TIFFSetField(iTiff, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(rowsPerStrip));
}

}  // namespace

PYXPixelImage* ReadTiff(Source& ioSource, PYXImageFileInfo& oInfo, PYXImageFileStatus& oStatus)
{
  TiffMessages messages;
  TIFFOpenOptions* options = QuietOptions(&messages);
  if (!options) return Fail(oStatus, PYXImageFileError::TooLarge, "out of memory for a TIFF reader");
  // libtiff closes the descriptor it is given; the caller keeps its own.
  const int fd = ::dup(::fileno(ioSource.file));
  // "m": no memory mapping, so that a file shortened while it is read gives
  // a read error instead of a bus error.
  TiffPtr tiff(fd >= 0 ? TIFFFdOpenExt(fd, ioSource.path.c_str(), "rm", options) : nullptr);
  TIFFOpenOptionsFree(options);
  if (!tiff) {
    if (fd >= 0) ::close(fd);  // libtiff keeps the descriptor only when it opens
    return DecodeFailure(messages, "no image directory", oStatus);
  }
  const tdir_t pages = TIFFNumberOfDirectories(tiff.get());
  oInfo.pageCount = pages;
  const int page = ioSource.options.page;
  if (page >= static_cast<int>(pages))
    return Fail(oStatus, PYXImageFileError::NoSuchPage,
                "page " + std::to_string(page) + " asked for, but the file has " + std::to_string(pages) +
                    (pages == 1 ? " page (0)" : " pages (0 to " + std::to_string(pages - 1) + ")"));
  if (page > 0 && !TIFFSetDirectory(tiff.get(), static_cast<tdir_t>(page)))
    return DecodeFailure(messages, "page " + std::to_string(page) + " cannot be read", oStatus);

  const TiffLayout layout = ReadTiffLayout(tiff.get());
  ReadTiffMetadata(tiff.get(), layout, oInfo);
  if (!CheckDeclaredSize(layout.width, layout.height, 1, "TIFF", oStatus)) return nullptr;
  // A compression this libtiff cannot decode would only fail after the
  // pixel buffer was allocated.
  if (!TIFFIsCODECConfigured(layout.compression))
    return Fail(oStatus, PYXImageFileError::Unsupported,
                "unsupported TIFF compression " + std::to_string(layout.compression));
  const uint64_t storedBytes =
      (static_cast<uint64_t>(layout.width) * layout.samples * layout.bits + 7) / 8 * layout.height;
  const uint64_t expansion = TiffExpansion(layout.compression);
  if (expansion != 0 && storedBytes / expansion > std::max(ioSource.bytes, kFileOverhead))
    return Fail(oStatus, PYXImageFileError::Truncated,
                "truncated TIFF data: " + std::to_string(layout.width) + " x " + std::to_string(layout.height) +
                    " pixels cannot fit in a file of " + std::to_string(ioSource.bytes) + " bytes");

  const Kind kind = KindOf(layout);
  if (kind == Kind::Other) return ReadThroughRgba(tiff.get(), layout, messages, oStatus);
  if (kind == Kind::Bilevel && layout.height > kMaxBilevelRows)
    return Fail(oStatus, PYXImageFileError::TooLarge,
                "TIFF Bilevel image of " + std::to_string(layout.height) + " rows is over the limit of " +
                    std::to_string(kMaxBilevelRows) + " rows");
  const PYXPixelImageFormat format = FormatOf(kind, layout);
  const int bytesPerPixel = format == RGBAFloat ? 16 : format == RGBFloat ? 12 : format == RGBA ? 4
                            : format == RGB ? 3 : format == LA ? 2 : 1;
  if (!CheckDeclaredSize(layout.width, layout.height, static_cast<uint64_t>(bytesPerPixel), "TIFF", oStatus))
    return nullptr;
  ImagePtr image(new PYXPixelImage(static_cast<int>(layout.width), static_cast<int>(layout.height), format));
  if (format != Bilevel && !image->GetPixelsToRead() && !image->GetFloatingPixelsToRead())
    return Fail(oStatus, PYXImageFileError::TooLarge, "out of memory");
  DirectReader reader(tiff.get(), layout, kind, *image);
  std::string own;
  if (!reader.Read(own)) return DecodeFailure(messages, own, oStatus);
  return image.release();
}

bool WriteTiff(const PYXPixelImage& iImage, const std::string& iPath, const PYXImageWriteOptions& iOptions)
{
  const PYXPixelImageFormat format = iImage.GetFormat();
  TiffFormatTags tags{};
  if (!TagsOf(format, tags)) return false;
  int width = 0, height = 0;
  iImage.GetSize(width, height);
  const unsigned char* pixels = nullptr;
  size_t rowBytes = (static_cast<size_t>(width) + 7) / 8;
  if (format != Bilevel) {
    pixels = (format == RGBFloat || format == RGBAFloat)
                 ? reinterpret_cast<const unsigned char*>(iImage.GetFloatingPixelsToRead())
                 : iImage.GetPixelsToRead();
    if (!pixels) return false;
    rowBytes = static_cast<size_t>(width) * static_cast<size_t>(iImage.GetbytesPerPixel());
  }
  TiffMessages messages;
  TIFFOpenOptions* options = QuietOptions(&messages);
  if (!options) return false;
  // Classic TIFF's offsets are 32-bit; BigTIFF holds the rest.
  const bool big = static_cast<uint64_t>(rowBytes) * static_cast<uint64_t>(height) > static_cast<uint64_t>(INT_MAX);
  TiffPtr tiff(TIFFOpenExt(iPath.c_str(), big ? "w8" : "w", options));
  TIFFOpenOptionsFree(options);
  if (!tiff) return false;
  if (!WriteTiffTags(tiff.get(), static_cast<uint32_t>(width), static_cast<uint32_t>(height), rowBytes, tags, iOptions))
    return false;
  // Compressing may change the row it is handed (the predictor works in
  // place), so every row is copied into one buffer that is reused.
  std::vector<unsigned char> row(rowBytes);
  for (int y = 0; y < height; ++y) {
    if (format == Bilevel) {
      std::memset(row.data(), 0, rowBytes);
      PYXPixelImage& self = const_cast<PYXPixelImage&>(iImage);  // the run accessors are not const; nothing is changed
      if (CCITT::decode(row.data(), self.GetPixelsRuns(y), iImage.GetPixelsRunsLength(y), static_cast<unsigned>(width)) != 0)
        return false;
    } else {
      std::memcpy(row.data(), pixels + static_cast<size_t>(y) * rowBytes, rowBytes);
    }
    if (TIFFWriteScanline(tiff.get(), row.data(), static_cast<uint32_t>(y), 0) < 0) return false;
  }
  return TIFFWriteDirectory(tiff.get()) != 0;
}

}  // namespace pyx_codecs
