#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>

#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "TempFiles.h"
#include "PYXMMediaPixelImage.h"
#include "TestImages.h"

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------------------
// Helpers

/// A fresh, empty folder per test, removed afterwards.
class FileTest : public ::testing::Test {
 protected:
  std::string PathOf(const std::string& iName) const { return _folder / iName; }
  std::vector<std::string> FilesInDir() const { return _folder.Names(); }

  TempFolder _folder;
  const fs::path _dir{_folder.path()};
};

void WriteAll(const std::string& iPath, const std::vector<unsigned char>& iBytes)
{
  std::ofstream out(iPath, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(iBytes.data()), static_cast<std::streamsize>(iBytes.size()));
}

/// Reads a file with the library, checking that nothing is printed.
PYXPixelImage* ReadQuietly(const std::string& iPath)
{
  ::testing::internal::CaptureStderr();
  ::testing::internal::CaptureStdout();
  PYXPixelImage* image = PYXPixelImage::CreateFromFile(PYXString(iPath.c_str()), PYXReadOnly, 0);
  const std::string err = ::testing::internal::GetCapturedStderr();
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ("", err) << iPath;
  EXPECT_EQ("", out) << iPath;
  return image;
}

/// The decoded bit rows of a Bilevel image, one (width + 7) / 8 byte row each.
std::vector<unsigned char> BilevelBits(PYXPixelImage& iImage)
{
  int width = 0;
  int height = 0;
  iImage.GetSize(width, height);
  const size_t rowBytes = (static_cast<size_t>(width) + 7) / 8;
  std::vector<unsigned char> bits(rowBytes * height, 0);
  for (int y = 0; y < height; ++y)
    EXPECT_EQ(0, CCITT::decode(bits.data() + y * rowBytes, iImage.GetPixelsRuns(y), iImage.GetPixelsRunsLength(y),
                               static_cast<unsigned int>(width)));
  return bits;
}

/// A Bilevel image whose pixel (x, y) is black when (x * 3 + y * 5) % 7 < 3.
ImagePtr MakeBilevelImage(int iWidth, int iHeight)
{
  return MakeBilevel(iWidth, iHeight, [](int x, int y) { return (x * 3 + y * 5) % 7 < 3; });
}

int QuietTiffHandler(TIFF*, void*, const char*, const char*, va_list) { return 1; }

/// Opens a TIFF with libtiff, keeping its messages off the test output.
TIFF* OpenTiffQuietly(const std::string& iPath, const char* iMode)
{
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetErrorHandlerExtR(options, QuietTiffHandler, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, QuietTiffHandler, nullptr);
  TIFF* tiff = TIFFOpenExt(iPath.c_str(), iMode, options);
  TIFFOpenOptionsFree(options);
  return tiff;
}

// ---------------------------------------------------------------------------
// TIFF writing and round trips

struct TiffKind {
  PYXPixelImageFormat format;
  uint16_t samples;
  uint16_t bits;
  uint16_t sampleFormat;
  uint16_t photometric;
  bool alpha;
};
const TiffKind kTiffKinds[] = {
    {L, 1, 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_MINISBLACK, false},
    {LA, 2, 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_MINISBLACK, true},
    {RGB, 3, 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_RGB, false},
    {RGBA, 4, 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_RGB, true},
    {RGBFloat, 3, 32, SAMPLEFORMAT_IEEEFP, PHOTOMETRIC_RGB, false},
    {RGBAFloat, 4, 32, SAMPLEFORMAT_IEEEFP, PHOTOMETRIC_RGB, true},
};

TEST_F(FileTest, EveryFormatRoundTripsThroughTiff)
{
  for (const TiffKind& kind : kTiffKinds) {
    SCOPED_TRACE(kind.format);
    // Odd sizes, and one tall enough to need several strips.
    for (auto [width, height] : {std::pair{7, 5}, {1, 1}, {333, 97}}) {
      SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
      ImagePtr image(MakePatternImage(width, height, kind.format));
      const std::string path = PathOf("roundtrip.tif");
      ASSERT_EQ(PYXWriteToFileSuccess, image->WriteToFile("TIFF", path.c_str()));
      ImagePtr back(ReadQuietly(path));
      ASSERT_TRUE(back);
      EXPECT_EQ(kind.format, back->GetFormat());
      int backWidth = 0;
      int backHeight = 0;
      back->GetSize(backWidth, backHeight);
      EXPECT_EQ(width, backWidth);
      EXPECT_EQ(height, backHeight);
      EXPECT_EQ(PixelBytes(*image), PixelBytes(*back));
    }
  }
}

TEST_F(FileTest, BilevelRoundTripsThroughTiff)
{
  ImagePtr image(MakeBilevelImage(13, 6));
  const std::string path = PathOf("bilevel.tif");
  ASSERT_EQ(PYXWriteToFileSuccess, image->WriteToFile("TIFF", path.c_str()));
  ImagePtr back(ReadQuietly(path));
  ASSERT_TRUE(back);
  ASSERT_EQ(Bilevel, back->GetFormat());
  EXPECT_EQ(BilevelBits(*image), BilevelBits(*back));
}

TEST_F(FileTest, LibtiffReadsWhatIsWritten)
{
  for (const TiffKind& kind : kTiffKinds) {
    SCOPED_TRACE(kind.format);
    const int width = 9;
    const int height = 4;
    ImagePtr image(MakePatternImage(width, height, kind.format));
    const std::string path = PathOf("peer.tif");
    ASSERT_EQ(PYXWriteToFileSuccess, image->WriteToFile("TIFF", path.c_str()));
    TIFF* tiff = OpenTiffQuietly(path, "r");
    ASSERT_NE(nullptr, tiff);
    uint32_t tiffWidth = 0, tiffHeight = 0;
    uint16_t samples = 0, bits = 0, sampleFormat = 0, photometric = 0, planar = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &tiffWidth);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &tiffHeight);
    TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &sampleFormat);
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    EXPECT_EQ(static_cast<uint32_t>(width), tiffWidth);
    EXPECT_EQ(static_cast<uint32_t>(height), tiffHeight);
    EXPECT_EQ(kind.samples, samples);
    EXPECT_EQ(kind.bits, bits);
    EXPECT_EQ(kind.sampleFormat, sampleFormat);
    EXPECT_EQ(kind.photometric, photometric);
    EXPECT_EQ(PLANARCONFIG_CONTIG, planar);
    uint16_t extraCount = 0;
    uint16_t* extraTypes = nullptr;
    const bool hasExtra = TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes) && extraCount > 0;
    EXPECT_EQ(kind.alpha, hasExtra);
    if (hasExtra) {
      EXPECT_EQ(EXTRASAMPLE_UNASSALPHA, extraTypes[0]);
    }
    // The samples, row by row, are the image's bytes.
    const std::vector<unsigned char> expected = PixelBytes(*image);
    const size_t rowBytes = expected.size() / height;
    ASSERT_EQ(static_cast<tmsize_t>(rowBytes), TIFFScanlineSize(tiff));
    std::vector<unsigned char> row(rowBytes);
    for (int y = 0; y < height; ++y) {
      ASSERT_EQ(1, TIFFReadScanline(tiff, row.data(), static_cast<uint32_t>(y), 0));
      EXPECT_TRUE(std::equal(row.begin(), row.end(), expected.begin() + y * rowBytes)) << "row " << y;
    }
    TIFFClose(tiff);
  }
}

TEST_F(FileTest, LibtiffToolsAcceptWrittenFiles)
{
  if (std::system("command -v tiffinfo >/dev/null 2>&1 && command -v tiffdump >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "tiffinfo and tiffdump (libtiff-tools) are not installed";
  std::vector<ImagePtr> images;
  for (const TiffKind& kind : kTiffKinds) images.push_back(MakePatternImage(11, 7, kind.format));
  images.push_back(MakeBilevelImage(11, 7));
  for (const ImagePtr& image : images) {
    SCOPED_TRACE(image->GetFormat());
    const std::string path = PathOf("tool.tif");
    const std::string log = PathOf("tool.log");
    ASSERT_EQ(PYXWriteToFileSuccess, image->WriteToFile("TIFF", path.c_str()));
    // -D decodes the image data too, so a broken strip is caught.
    for (const std::string tool : {"tiffinfo -D", "tiffdump"}) {
      const std::string command = tool + " '" + path + "' >'" + log + "' 2>&1";
      EXPECT_EQ(0, std::system(command.c_str())) << command;
      const std::vector<unsigned char> bytes = ReadFile(log);
      const std::string output(bytes.begin(), bytes.end());
      EXPECT_EQ(std::string::npos, output.find("rror")) << output;
      EXPECT_EQ(std::string::npos, output.find("arning")) << output;
    }
  }
}

TEST_F(FileTest, WriteLeavesOnlyTheFinalFile)
{
  ImagePtr image(MakePatternImage(5, 4, RGB));
  const std::string path = PathOf("final.tif");
  ASSERT_EQ(PYXWriteToFileSuccess, image->WriteToFile("TIFF", path.c_str()));
  // Writing over an existing file replaces it.
  ImagePtr other(MakePatternImage(3, 2, L));
  ASSERT_EQ(PYXWriteToFileSuccess, other->WriteToFile("tiff", path.c_str()));
  EXPECT_EQ(std::vector<std::string>{"final.tif"}, FilesInDir());
  ImagePtr back(ReadQuietly(path));
  ASSERT_TRUE(back);
  EXPECT_EQ(L, back->GetFormat());
}

TEST_F(FileTest, FailedWritesLeaveNothingBehind)
{
  ImagePtr image(MakePatternImage(5, 4, RGBA));
  // Failing writes print nothing either.
  ::testing::internal::CaptureStderr();
  // A folder sits under the final name: the rename fails after the data
  // was written, and the temporary file must go.
  fs::create_directories(_dir / "taken" / "inside");
  EXPECT_NE(PYXWriteToFileSuccess, image->WriteToFile("TIFF", PathOf("taken").c_str()));
  EXPECT_EQ(std::vector<std::string>{"taken"}, FilesInDir());
  // A folder that does not exist, an unknown type, no path.
  EXPECT_NE(PYXWriteToFileSuccess, image->WriteToFile("TIFF", PathOf("missing/x.tif").c_str()));
  EXPECT_NE(PYXWriteToFileSuccess, image->WriteToFile("GIF", PathOf("x.gif").c_str()));  // read only
  EXPECT_NE(PYXWriteToFileSuccess, image->WriteToFile(nullptr, PathOf("x.tif").c_str()));
  EXPECT_NE(PYXWriteToFileSuccess, image->WriteToFile("TIFF", nullptr));
  EXPECT_NE(PYXWriteToFileSuccess, image->WriteToFile("TIFF", ""));
  // Images that cannot be written: no pixels, Unsupported.
  ImagePtr empty(new PYXPixelImage(0, 3, RGB));
  ImagePtr unsupported(new PYXPixelImage(3, 3, Unsupported));
  EXPECT_NE(PYXWriteToFileSuccess, empty->WriteToFile("TIFF", PathOf("empty.tif").c_str()));
  EXPECT_NE(PYXWriteToFileSuccess, unsupported->WriteToFile("TIFF", PathOf("unsupported.tif").c_str()));
  EXPECT_EQ("", ::testing::internal::GetCapturedStderr());
  EXPECT_EQ(std::vector<std::string>{"taken"}, FilesInDir());
  // The image is left as it was.
  ImagePtr reference(MakePatternImage(5, 4, RGBA));
  EXPECT_EQ(PixelBytes(*reference), PixelBytes(*image));
}

TEST_F(FileTest, FailureHalfwayKeepsTheOldFile)
{
  const std::string path = PathOf("kept.tif");
  ImagePtr old(MakePatternImage(6, 5, RGB));
  ASSERT_EQ(PYXWriteToFileSuccess, old->WriteToFile("TIFF", path.c_str()));
  const std::vector<unsigned char> oldBytes = ReadFile(path);
  // A Bilevel image whose third row holds bytes that do not decode: the
  // writer finds out after the first rows went to the temporary file.
  ImagePtr image(MakeBilevelImage(20, 6));
  unsigned char* bad = static_cast<unsigned char*>(::operator new(3));
  bad[0] = bad[1] = bad[2] = 0;
  ::operator delete(image->GetPixelsRuns(2));
  image->GetPixelsRuns(2) = bad;
  image->GetPixelsRunsLength(2) = 3;
  std::vector<unsigned char> row(3, 0);
  ASSERT_NE(0, CCITT::decode(row.data(), bad, 3, 20));
  ::testing::internal::CaptureStderr();
  EXPECT_NE(PYXWriteToFileSuccess, image->WriteToFile("TIFF", path.c_str()));
  EXPECT_EQ("", ::testing::internal::GetCapturedStderr());
  EXPECT_EQ(std::vector<std::string>{"kept.tif"}, FilesInDir());
  EXPECT_EQ(oldBytes, ReadFile(path));
}

TEST_F(FileTest, BackslashIsASeparator)
{
  fs::create_directories(_dir / "sub");
  ImagePtr image(MakePatternImage(4, 3, LA));
  const std::string windowsPath = _dir.string() + "\\sub\\back.tif";
  ASSERT_EQ(PYXWriteToFileSuccess, image->WriteToFile("TIFF", windowsPath.c_str()));
  EXPECT_TRUE(fs::exists(_dir / "sub" / "back.tif"));
  ImagePtr back(ReadQuietly(windowsPath));
  ASSERT_TRUE(back);
  EXPECT_EQ(PixelBytes(*image), PixelBytes(*back));
}

// ---------------------------------------------------------------------------
// TIFF kinds written by libtiff itself

/// Writes a TIFF with libtiff: the tags given, then the rows (or tiles).
struct TiffFixture {
  uint32_t width;
  uint32_t height;
  uint16_t samples;
  uint16_t bits;
  uint16_t sampleFormat;
  uint16_t photometric;
  uint16_t planar = PLANARCONFIG_CONTIG;
  uint16_t extra = 0xFFFF;  // the type of one extra sample, or none
  uint32_t tile = 0;        // tile width and height, 0 for strips
  std::vector<uint16_t> colormap = {};  // 3 x 2^bits entries for palette files

  bool Write(const std::string& iPath, const std::vector<unsigned char>& iSamples) const
  {
    TIFF* tiff = OpenTiffQuietly(iPath, "w");
    if (!tiff) return false;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, sampleFormat);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, planar);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    if (extra != 0xFFFF) {
      const uint16_t types[1] = {extra};
      TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, types);
    }
    if (!colormap.empty()) {
      const size_t n = colormap.size() / 3;
      TIFFSetField(tiff, TIFFTAG_COLORMAP, colormap.data(), colormap.data() + n, colormap.data() + 2 * n);
    }
    bool ok = true;
    const size_t pixelBits = static_cast<size_t>(bits) * (planar == PLANARCONFIG_CONTIG ? samples : 1);
    if (tile) {
      TIFFSetField(tiff, TIFFTAG_TILEWIDTH, tile);
      TIFFSetField(tiff, TIFFTAG_TILELENGTH, tile);
      const size_t rowBytes = width * pixelBits / 8;
      const size_t tileRowBytes = tile * pixelBits / 8;
      std::vector<unsigned char> buffer(static_cast<size_t>(TIFFTileSize(tiff)), 0);
      for (uint32_t top = 0; top < height; top += tile)
        for (uint32_t left = 0; left < width; left += tile) {
          std::fill(buffer.begin(), buffer.end(), 0);
          for (uint32_t r = 0; r < tile && top + r < height; ++r) {
            const size_t offset = left * pixelBits / 8;
            const size_t copy = std::min(tileRowBytes, rowBytes - offset);
            std::memcpy(buffer.data() + r * tileRowBytes, iSamples.data() + (top + r) * rowBytes + offset, copy);
          }
          ok = ok && TIFFWriteTile(tiff, buffer.data(), left, top, 0, 0) >= 0;
        }
    } else {
      TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 2u);
      const size_t rowBytes = (width * pixelBits + 7) / 8;
      const int planes = planar == PLANARCONFIG_CONTIG ? 1 : samples;
      std::vector<unsigned char> row(rowBytes);
      for (int plane = 0; plane < planes; ++plane)
        for (uint32_t y = 0; y < height; ++y) {
          std::memcpy(row.data(), iSamples.data() + (plane * height + y) * rowBytes, rowBytes);
          ok = ok && TIFFWriteScanline(tiff, row.data(), y, static_cast<uint16_t>(plane)) >= 0;
        }
    }
    TIFFClose(tiff);
    return ok;
  }
};

std::vector<unsigned char> FloatsAsBytes(const std::vector<float>& iValues)
{
  std::vector<unsigned char> bytes(iValues.size() * 4);
  std::memcpy(bytes.data(), iValues.data(), bytes.size());
  return bytes;
}

TEST_F(FileTest, ReadsTheTiffKindsLibtiffWrites)
{
  struct Case {
    const char* name;
    TiffFixture fixture;
    std::vector<unsigned char> samples;
    PYXPixelImageFormat format;
    std::vector<unsigned char> expected;  // the image's bytes
  };
  const std::vector<unsigned char> rgb3x2 = {10, 20, 30, 40, 50, 60, 70, 80, 90, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  const std::vector<Case> cases = {
      // White-is-zero grey is turned round.
      {"miniswhite", {3, 1, 1, 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_MINISWHITE}, {0, 55, 255}, L, {255, 200, 0}},
      // Premultiplied grey and alpha: 64 at alpha 100 is 163.2 straight,
      // rounded to 163; alpha 0 keeps its 0.
      {"associated LA",
       {2, 1, 2, 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_MINISBLACK, PLANARCONFIG_CONTIG, EXTRASAMPLE_ASSOCALPHA},
       {64, 100, 0, 0},
       LA,
       {163, 100, 0, 0}},
      // Tiles of 16 over a 3 x 2 image: the padding is cut away.
      {"tiled RGB", {3, 2, 3, 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_RGB, PLANARCONFIG_CONTIG, 0xFFFF, 16}, rgb3x2, RGB, rgb3x2},
      // Separate planes go through the RGBA reader, unchanged for 8 bits.
      {"planar RGB",
       {3, 2, 3, 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_RGB, PLANARCONFIG_SEPARATE},
       {10, 40, 70, 1, 4, 7, 20, 50, 80, 2, 5, 8, 30, 60, 90, 3, 6, 9},
       RGB,
       rgb3x2},
      // 16-bit samples that are multiples of 257 map to exact bytes.
      {"16-bit RGB",
       {2, 1, 3, 16, SAMPLEFORMAT_UINT, PHOTOMETRIC_RGB},
       [] {
         const uint16_t values[6] = {0, 257 * 100, 65535, 257 * 7, 257 * 200, 257 * 33};
         std::vector<unsigned char> bytes(12);
         std::memcpy(bytes.data(), values, 12);
         return bytes;
       }(),
       RGB,
       {0, 100, 255, 7, 200, 33}},
      // A palette image comes as RGB.
      {"palette",
       {3, 1, 1, 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_PALETTE, PLANARCONFIG_CONTIG, 0xFFFF, 0,
        [] {
          std::vector<uint16_t> map(3 * 256, 0);
          map[1] = 257 * 255;            // entry 1: red
          map[256 + 2] = 257 * 255;      // entry 2: green
          map[512 + 0] = 257 * 9;        // entry 0: dark blue
          return map;
        }()},
       {1, 2, 0},
       RGB,
       {255, 0, 0, 0, 255, 0, 0, 0, 9}},
      // Float grey and alpha becomes RGBAFloat with the grey in R, G, B.
      {"float grey alpha",
       {1, 1, 2, 32, SAMPLEFORMAT_IEEEFP, PHOTOMETRIC_MINISBLACK, PLANARCONFIG_CONTIG, EXTRASAMPLE_UNASSALPHA},
       FloatsAsBytes({0.25f, 0.75f}),
       RGBAFloat,
       FloatsAsBytes({0.25f, 0.25f, 0.25f, 0.75f})},
      // Premultiplied float RGBA is divided out.
      {"associated float RGBA",
       {1, 1, 4, 32, SAMPLEFORMAT_IEEEFP, PHOTOMETRIC_RGB, PLANARCONFIG_CONTIG, EXTRASAMPLE_ASSOCALPHA},
       FloatsAsBytes({0.25f, 0.125f, 0.5f, 0.5f}),
       RGBAFloat,
       FloatsAsBytes({0.5f, 0.25f, 1.0f, 0.5f})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = PathOf("kind.tif");
    ASSERT_TRUE(c.fixture.Write(path, c.samples));
    ImagePtr image(ReadQuietly(path));
    ASSERT_TRUE(image);
    EXPECT_EQ(c.format, image->GetFormat());
    int width = 0;
    int height = 0;
    image->GetSize(width, height);
    EXPECT_EQ(static_cast<int>(c.fixture.width), width);
    EXPECT_EQ(static_cast<int>(c.fixture.height), height);
    EXPECT_EQ(c.expected, PixelBytes(*image));
  }
}

TEST_F(FileTest, ReadsOneBitTiffAsBilevel)
{
  // 10 x 2, black is zero: bits 1 are white. Row 0 alternates, row 1 is
  // black but for its last pixel.
  TiffFixture fixture{10, 2, 1, 1, SAMPLEFORMAT_UINT, PHOTOMETRIC_MINISBLACK};
  const std::string path = PathOf("bits.tif");
  ASSERT_TRUE(fixture.Write(path, {0xAA, 0x80, 0x00, 0x40}));
  ImagePtr image(ReadQuietly(path));
  ASSERT_TRUE(image);
  ASSERT_EQ(Bilevel, image->GetFormat());
  // In the image 1 is black; the padding bits stay 0.
  EXPECT_EQ((std::vector<unsigned char>{0x55, 0x40, 0xFF, 0x80}), BilevelBits(*image));
}

// ---------------------------------------------------------------------------
// PNG reading

/// Writes a PNG with libpng from rows of samples as the file stores them.
bool WritePng(const std::string& iPath, uint32_t iWidth, uint32_t iHeight, int iDepth, int iColorType,
              const std::vector<unsigned char>& iRows, bool iInterlaced = false,
              const std::vector<png_color>& iPalette = {}, const std::vector<unsigned char>& iPaletteAlpha = {},
              const png_color_16* iTransparent = nullptr)
{
  FILE* file = std::fopen(iPath.c_str(), "wb");
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, iWidth, iHeight, iDepth, iColorType,
               iInterlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!iPalette.empty()) png_set_PLTE(png, info, iPalette.data(), static_cast<int>(iPalette.size()));
  if (!iPaletteAlpha.empty())
    png_set_tRNS(png, info, iPaletteAlpha.data(), static_cast<int>(iPaletteAlpha.size()), nullptr);
  if (iTransparent) png_set_tRNS(png, info, nullptr, 0, iTransparent);
  png_write_info(png, info);
  if (iDepth == 16) png_set_swap(png);  // the rows are given in native (little-endian) order
  const size_t rowBytes = iRows.size() / iHeight;
  std::vector<png_bytep> rows(iHeight);
  for (uint32_t y = 0; y < iHeight; ++y) rows[y] = const_cast<png_bytep>(iRows.data() + y * rowBytes);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
  return true;
}

TEST_F(FileTest, ReadsPngKinds)
{
  struct Case {
    const char* name;
    uint32_t width;
    uint32_t height;
    int depth;
    int colorType;
    std::vector<unsigned char> rows;
    PYXPixelImageFormat format;
    std::vector<unsigned char> expected;
    bool interlaced = false;
    std::vector<png_color> palette = {};
    std::vector<unsigned char> paletteAlpha = {};
    bool transparentGrey = false;
  };
  // A 5 x 3 RGBA picture whose pixels all differ, and its other forms.
  std::vector<unsigned char> rgba;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x)
      for (int c = 0; c < 4; ++c) rgba.push_back(PatternByte(x, y, c));
  std::vector<unsigned char> rgb, grey, greyAlpha;
  for (size_t i = 0; i < rgba.size(); i += 4) {
    rgb.insert(rgb.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
    grey.push_back(rgba[i]);
    greyAlpha.insert(greyAlpha.end(), {rgba[i], rgba[i + 3]});
  }
  // 16-bit RGB: each byte v stored as v * 257 + 100, whose nearest byte is v.
  std::vector<unsigned char> rgb16;
  for (unsigned char v : rgb) {
    const uint16_t wide = static_cast<uint16_t>(v * 257 + (v == 255 ? 0 : 100));
    rgb16.push_back(static_cast<unsigned char>(wide & 0xFF));
    rgb16.push_back(static_cast<unsigned char>(wide >> 8));
  }
  const std::vector<Case> cases = {
      {"grey", 5, 3, 8, PNG_COLOR_TYPE_GRAY, grey, L, grey},
      {"grey alpha", 5, 3, 8, PNG_COLOR_TYPE_GRAY_ALPHA, greyAlpha, LA, greyAlpha},
      {"RGB", 5, 3, 8, PNG_COLOR_TYPE_RGB, rgb, RGB, rgb},
      {"RGBA", 5, 3, 8, PNG_COLOR_TYPE_RGBA, rgba, RGBA, rgba},
      {"interlaced RGBA", 5, 3, 8, PNG_COLOR_TYPE_RGBA, rgba, RGBA, rgba, true},
      {"16-bit RGB", 5, 3, 16, PNG_COLOR_TYPE_RGB, rgb16, RGB, rgb},
      // 2-bit grey 0, 1, 2, 3 scaled to 0, 85, 170, 255; packed 00 01 10 11.
      {"2-bit grey", 4, 1, 2, PNG_COLOR_TYPE_GRAY, {0x1B}, L, {0, 85, 170, 255}},
      // Palette entries 2, 0, 1.
      {"palette", 3, 1, 8, PNG_COLOR_TYPE_PALETTE, {2, 0, 1}, RGB, {7, 8, 9, 1, 2, 3, 4, 5, 6}, false,
       {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}},
      {"palette with alpha", 3, 1, 8, PNG_COLOR_TYPE_PALETTE, {2, 0, 1}, RGBA,
       {7, 8, 9, 255, 1, 2, 3, 0, 4, 5, 6, 128}, false, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, {0, 128}},
      // Grey 50 is the transparent level.
      {"grey with transparent level", 3, 1, 8, PNG_COLOR_TYPE_GRAY, {50, 51, 50}, LA, {50, 0, 51, 255, 50, 0}, false,
       {}, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = PathOf("kind.png");
    png_color_16 transparent{};
    transparent.gray = 50;
    ASSERT_TRUE(WritePng(path, c.width, c.height, c.depth, c.colorType, c.rows, c.interlaced, c.palette,
                         c.paletteAlpha, c.transparentGrey ? &transparent : nullptr));
    ImagePtr image(ReadQuietly(path));
    ASSERT_TRUE(image);
    EXPECT_EQ(c.format, image->GetFormat());
    int width = 0;
    int height = 0;
    image->GetSize(width, height);
    EXPECT_EQ(static_cast<int>(c.width), width);
    EXPECT_EQ(static_cast<int>(c.height), height);
    EXPECT_EQ(c.expected, PixelBytes(*image));
  }
}

// ---------------------------------------------------------------------------
// Files that cannot be read

TEST_F(FileTest, TruncatedFilesGiveNull)
{
  const std::string png = PathOf("whole.png");
  std::vector<unsigned char> rgb;
  for (int i = 0; i < 40 * 30 * 3; ++i) rgb.push_back(static_cast<unsigned char>(i * 7 + i / 13));
  ASSERT_TRUE(WritePng(png, 40, 30, 8, PNG_COLOR_TYPE_RGB, rgb));
  const std::string tiff = PathOf("whole.tif");
  ImagePtr image(MakePatternImage(40, 30, RGB));
  ASSERT_EQ(PYXWriteToFileSuccess, image->WriteToFile("TIFF", tiff.c_str()));
  // Every short length up to 64 bytes (headers and signatures), then every
  // 17th (inside the data and the trailing chunks or directory).
  for (const std::string& whole : {png, tiff}) {
    const std::vector<unsigned char> bytes = ReadFile(whole);
    ASSERT_GT(bytes.size(), 100u);
    ImagePtr full(ReadQuietly(whole));
    ASSERT_TRUE(full);
    const std::string cut = PathOf("cut.bin");
    for (size_t length = 0; length < bytes.size(); length += (length < 64 ? 1 : 17)) {
      SCOPED_TRACE(whole + " cut to " + std::to_string(length));
      WriteAll(cut, std::vector<unsigned char>(bytes.begin(), bytes.begin() + static_cast<long>(length)));
      ImagePtr image(ReadQuietly(cut));
      EXPECT_FALSE(image);
    }
  }
}

/// A little-endian, uncompressed 8-bit grey TIFF with its directory before
/// its single strip, built byte by byte so that the directory survives when
/// the data is cut off.
std::vector<unsigned char> DirectoryFirstTiff(uint32_t iWidth, uint32_t iHeight, const std::vector<unsigned char>& iGrey)
{
  std::vector<unsigned char> out = {'I', 'I', 42, 0, 8, 0, 0, 0};
  auto put16 = [&](uint32_t iValue) {
    out.push_back(static_cast<unsigned char>(iValue));
    out.push_back(static_cast<unsigned char>(iValue >> 8));
  };
  auto put32 = [&](uint32_t iValue) {
    put16(iValue & 0xFFFF);
    put16(iValue >> 16);
  };
  const uint16_t kEntries = 8;
  const uint32_t dataOffset = 8 + 2 + kEntries * 12 + 4;
  const uint32_t entries[kEntries][3] = {
      // tag, type (3 SHORT, 4 LONG), value
      {256, 4, iWidth}, {257, 4, iHeight}, {258, 3, 8}, {259, 3, 1},
      {262, 3, 1}, {273, 4, dataOffset}, {278, 4, iHeight}, {279, 4, static_cast<uint32_t>(iGrey.size())},
  };
  put16(kEntries);
  for (const auto& entry : entries) {
    put16(entry[0]);
    put16(entry[1]);
    put32(1);
    if (entry[1] == 3) {
      put16(entry[2]);
      put16(0);
    } else {
      put32(entry[2]);
    }
  }
  put32(0);  // no further directory
  out.insert(out.end(), iGrey.begin(), iGrey.end());
  return out;
}

TEST_F(FileTest, TiffWithDataPastTheEndGivesNull)
{
  std::vector<unsigned char> grey(16 * 16);
  for (size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<unsigned char>(i * 5);
  const std::vector<unsigned char> whole = DirectoryFirstTiff(16, 16, grey);
  const std::string path = PathOf("directory-first.tif");
  // The whole file reads (the builder is right)...
  WriteAll(path, whole);
  ImagePtr image(ReadQuietly(path));
  ASSERT_TRUE(image);
  EXPECT_EQ(grey, PixelBytes(*image));
  // ...and with its directory intact but its strip cut short it does not.
  const size_t directoryEnd = whole.size() - grey.size();
  for (size_t keep : {size_t{0}, size_t{1}, grey.size() / 2, grey.size() - 1}) {
    SCOPED_TRACE(keep);
    WriteAll(path, std::vector<unsigned char>(whole.begin(), whole.begin() + static_cast<long>(directoryEnd + keep)));
    ImagePtr cut(ReadQuietly(path));
    EXPECT_FALSE(cut);
  }
}

uint32_t Crc32(const unsigned char* iBytes, size_t iCount)
{
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < iCount; ++i) {
    crc ^= iBytes[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

/// A PNG of the given header followed by the start of its image data, so
/// that libpng accepts the header and the reader must judge the size.
std::vector<unsigned char> PngWithHeader(uint32_t iWidth, uint32_t iHeight)
{
  std::vector<unsigned char> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  auto put32 = [&](uint32_t iValue) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(iValue >> shift));
  };
  auto chunk = [&](const char* iType, const std::vector<unsigned char>& iData) {
    put32(static_cast<uint32_t>(iData.size()));
    const size_t start = out.size();
    out.insert(out.end(), iType, iType + 4);
    out.insert(out.end(), iData.begin(), iData.end());
    put32(Crc32(out.data() + start, out.size() - start));
  };
  std::vector<unsigned char> header;
  for (uint32_t value : {iWidth, iHeight})
    for (int shift = 24; shift >= 0; shift -= 8) header.push_back(static_cast<unsigned char>(value >> shift));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, not interlaced
  chunk("IHDR", header);
  chunk("IDAT", {0x78, 0x9C});
  chunk("IEND", {});
  return out;
}

TEST_F(FileTest, OversizedHeadersGiveNullWithoutAllocating)
{
  // Headers that ask for terabytes from a file of a few dozen bytes: the
  // size check must refuse them before any pixel buffer is allocated (an
  // attempt would throw std::bad_alloc out of the reader).
  const std::string path = PathOf("huge.bin");
  WriteAll(path, PngWithHeader(1000000, 1000000));
  EXPECT_FALSE(ImagePtr(ReadQuietly(path)));
  WriteAll(path, DirectoryFirstTiff(1000000, 1000000, std::vector<unsigned char>(64, 0)));
  EXPECT_FALSE(ImagePtr(ReadQuietly(path)));
  // Headers that ask for a buffer under the size limit (300 MB) that a file
  // of this length cannot fill under any ratio its compression reaches:
  // refused before the buffer is allocated.
  ResetLargestAllocation();
  WriteAll(path, PngWithHeader(10000, 10000));
  EXPECT_FALSE(ImagePtr(ReadQuietly(path)));
  WriteAll(path, DirectoryFirstTiff(10000, 10000, std::vector<unsigned char>(64, 0)));
  EXPECT_FALSE(ImagePtr(ReadQuietly(path)));
  EXPECT_LT(LargestAllocation(), size_t{1} << 20);
  // The same builders with a sane size do read, so the refusal is the size's.
  WriteAll(path, DirectoryFirstTiff(8, 8, std::vector<unsigned char>(64, 9)));
  EXPECT_TRUE(ImagePtr(ReadQuietly(path)));
}

TEST_F(FileTest, CorruptFilesGiveNull)
{
  // A PNG with one byte of its image data changed: the chunk's CRC fails.
  const std::string png = PathOf("good.png");
  std::vector<unsigned char> grey(16 * 16);
  for (size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<unsigned char>(i);
  ASSERT_TRUE(WritePng(png, 16, 16, 8, PNG_COLOR_TYPE_GRAY, grey));
  std::vector<unsigned char> bytes = ReadFile(png);
  const auto idat = std::search(bytes.begin(), bytes.end(), std::begin("IDAT"), std::begin("IDAT") + 4);
  ASSERT_NE(bytes.end(), idat);
  std::vector<unsigned char> badCrc = bytes;
  badCrc[static_cast<size_t>(idat - bytes.begin()) + 6] ^= 0x5A;
  // A PNG whose header claims a width of 0.
  std::vector<unsigned char> zeroWidth = bytes;
  std::fill(zeroWidth.begin() + 16, zeroWidth.begin() + 20, 0);
  // A TIFF whose first directory offset points past the file.
  std::vector<unsigned char> badIfd = {'I', 'I', 42, 0, 0xF0, 0xFF, 0xFF, 0x0F, 0, 0, 0, 0};
  // A TIFF header followed by garbage.
  std::vector<unsigned char> garbageTiff = {'M', 'M', 0, 42, 0, 0, 0, 8};
  for (int i = 0; i < 200; ++i) garbageTiff.push_back(static_cast<unsigned char>(i * 73 + 11));
  const std::vector<unsigned char> text = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e', '\n'};

  struct Case {
    const char* name;
    std::vector<unsigned char> bytes;
  };
  const Case cases[] = {{"bad CRC", badCrc}, {"zero width", zeroWidth}, {"bad directory offset", badIfd},
                        {"garbage TIFF", garbageTiff}, {"text", text}, {"empty", {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = PathOf("bad.bin");
    WriteAll(path, c.bytes);
    ImagePtr image(ReadQuietly(path));
    EXPECT_FALSE(image);
  }
  EXPECT_FALSE(ImagePtr(ReadQuietly(PathOf("does-not-exist.png"))));
  EXPECT_FALSE(ImagePtr(ReadQuietly(_dir.string())));
  EXPECT_FALSE(ImagePtr(PYXPixelImage::CreateFromFile(PYXString(nullptr), PYXReadOnly, 0)));
}

}  // namespace
