// The format table against other programs: files made by ImageMagick,
// Pillow, cwebp and cjpeg read by us and compared with those programs' own
// decoding; files we write decoded by them; bad and hostile files refused
// with the right reason.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "PYXImageFile.h"
#include "PYXPixelLimit.h"
#include "TestImages.h"

namespace {

namespace fs = std::filesystem;

std::string ReadBytes(const fs::path& iPath)
{
  std::ifstream in(iPath, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// Pillow, through the system's Python, as the oracle for decoding and as a
// maker of files. Each helper script runs in the test's folder.
constexpr const char* kPython = "/usr/bin/python3";

class FormatsTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    char pattern[] = "/tmp/pyx-formats-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    _dir = pattern;
    if (std::system((std::string(kPython) + " -c 'import PIL' 2>/dev/null").c_str()) != 0)
      GTEST_SKIP() << "Pillow is not installed";
    // The base pictures: 37 x 23, smooth with noise, asymmetric, one
    // opaque and one with every alpha level in turn.
    Python(
        "import random\n"
        "random.seed(7)\n"
        "im = Image.new('RGB', (37, 23))\n"
        "im.putdata([((x * 7 + random.randint(0, 20)) % 256, (y * 11 + random.randint(0, 20)) % 256,"
        " (x * y + 60) % 256) for y in range(23) for x in range(37)])\n"
        "im.save('base.png')\n"
        "a = im.convert('RGBA')\n"
        "a.putalpha(Image.frombytes('L', (37, 23), bytes((i * 5) % 256 for i in range(37 * 23))))\n"
        "a.save('base_alpha.png')\n");
  }
  void TearDown() override
  {
    PYXSetPixelLimit(0);
    std::error_code ignored;
    fs::remove_all(_dir, ignored);
  }

  std::string At(const std::string& iName) const { return (_dir / iName).string(); }

  void Shell(const std::string& iCommand)
  {
    const std::string command = "cd '" + _dir.string() + "' && (" + iCommand + ") > shell.log 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << iCommand << "\n" << ReadBytes(_dir / "shell.log");
  }

  void Python(const std::string& iScript)
  {
    std::ofstream(_dir / "script.py") << "from PIL import Image\n" << iScript;
    Shell(std::string(kPython) + " script.py");
  }

  /// Pillow's decoding of iName converted to iMode ("L", "LA", "RGB", "RGBA").
  std::string PeerPixels(const std::string& iName, const std::string& iMode)
  {
    Python("im = Image.open('" + iName + "')\nim.seek(0)\nopen('peer.raw', 'wb').write(im.convert('" + iMode +
           "').tobytes())\n");
    return ReadBytes(_dir / "peer.raw");
  }

  PYXPixelImage* Read(const std::string& iName, PYXImageFileInfo& oInfo, PYXImageFileStatus& oStatus, int iPage = 0)
  {
    PYXImageReadOptions options;
    options.page = iPage;
    return PYXReadImageFile(At(iName).c_str(), options, oInfo, oStatus);
  }

  fs::path _dir;
};

std::string Pixels(const PYXPixelImage& iImage)
{
  int width = 0, height = 0;
  iImage.GetSize(width, height);
  const unsigned char* pixels = iImage.GetPixelsToRead();
  if (!pixels) return "";
  return std::string(reinterpret_cast<const char*>(pixels),
                     static_cast<size_t>(width) * height * static_cast<size_t>(iImage.GetbytesPerPixel()));
}

const char* ModeOf(PYXPixelImageFormat iFormat)
{
  switch (iFormat) {
    case L: return "L";
    case LA: return "LA";
    case RGB: return "RGB";
    default: return "RGBA";
  }
}

/// Largest channel difference, and where.
int MaxDifference(const std::string& iLeft, const std::string& iRight, size_t& oWhere)
{
  int largest = 0;
  oWhere = 0;
  for (size_t i = 0; i < std::min(iLeft.size(), iRight.size()); ++i) {
    const int difference = std::abs(static_cast<unsigned char>(iLeft[i]) - static_cast<unsigned char>(iRight[i]));
    if (difference > largest) {
      largest = difference;
      oWhere = i;
    }
  }
  return largest;
}

/// Mean channel difference.
double MeanDifference(const std::string& iLeft, const std::string& iRight)
{
  double sum = 0;
  const size_t count = std::min(iLeft.size(), iRight.size());
  for (size_t i = 0; i < count; ++i)
    sum += std::abs(static_cast<unsigned char>(iLeft[i]) - static_cast<unsigned char>(iRight[i]));
  return count ? sum / count : 0;
}

TEST_F(FormatsTest, ReadsWhatOtherProgramsWriteAsTheyDecodeIt)
{
  struct Case {
    const char* make;      // shell command making `file`
    const char* file;
    const char* peer;      // shell command decoding `file` to peer.png ("" : Pillow decodes `file` itself)
    const char* format;    // the table name we must report
    PYXPixelImageFormat pixels;
    int bits;              // bits per sample as stored
  };
  const Case cases[] = {
      // JPEG from cjpeg, decoded by djpeg (the same library: exact).
      {"convert base.png base.ppm && cjpeg -quality 80 base.ppm > x.jpg", "x.jpg", "djpeg -pnm x.jpg > peer.ppm", "JPEG",
       RGB, 8},
      // Progressive and grey JPEG.
      {"convert base.png base.ppm && cjpeg -progressive base.ppm > p.jpg", "p.jpg", "djpeg -pnm p.jpg > peer.ppm", "JPEG",
       RGB, 8},
      {"convert base.png base.ppm && cjpeg -grayscale base.ppm > g.jpg", "g.jpg", "djpeg -pnm g.jpg > peer.ppm", "JPEG", L,
       8},
      // JPEG from ImageMagick with 4:4:4 sampling.
      {"convert base.png -sampling-factor 1x1 -quality 95 m.jpg", "m.jpg", "djpeg -pnm m.jpg > peer.ppm", "JPEG", RGB, 8},
      // WebP lossy and lossless with alpha, decoded by dwebp (the same library: exact).
      {"cwebp -quiet -q 75 base.png -o x.webp", "x.webp", "dwebp -quiet x.webp -o peer.ppm -ppm", "WEBP", RGB, 8},
      {"cwebp -quiet -lossless -exact base_alpha.png -o a.webp", "a.webp", "dwebp -quiet a.webp -o peer.png", "WEBP",
       RGBA, 8},
      {"cwebp -quiet -q 60 -alpha_q 100 base_alpha.png -o la.webp", "la.webp", "dwebp -quiet la.webp -o peer.png",
       "WEBP", RGBA, 8},
      // GIF from Pillow (palette, a transparent index) and ImageMagick (interlaced).
      {"/usr/bin/python3 -c \"from PIL import Image; Image.open('base.png').quantize(200).save('t.gif', transparency=3)\"",
       "t.gif", "", "GIF", RGBA, 8},
      {"convert base.png -interlace GIF i.gif", "i.gif", "", "GIF", RGB, 8},
      // BMP: 24-bit and 8-bit palette from Pillow, 32-bit with alpha from ImageMagick.
      {"convert base.png BMP3:x.bmp", "x.bmp", "", "BMP", RGB, 8},
      {"/usr/bin/python3 -c \"from PIL import Image; Image.open('base.png').quantize(64).save('p.bmp')\"", "p.bmp", "",
       "BMP", RGB, 8},
      {"convert base_alpha.png a.bmp", "a.bmp", "", "BMP", RGBA, 8},
      // PNM: binary grey and colour.
      {"convert base.png -colorspace gray -depth 8 x.pgm", "x.pgm", "", "PNM", L, 8},
      {"convert base.png -depth 8 x.ppm", "x.ppm", "", "PNM", RGB, 8},
      // TGA: plain and run-length coded, with alpha.
      {"/usr/bin/python3 -c \"from PIL import Image; Image.open('base.png').save('x.tga')\"", "x.tga", "", "TGA", RGB, 8},
      {"/usr/bin/python3 -c \"from PIL import Image; Image.open('base_alpha.png').save('r.tga', compression='tga_rle')\"",
       "r.tga", "", "TGA", RGBA, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Shell(c.make);
    PYXImageFileInfo info;
    PYXImageFileStatus status;
    ImagePtr image(Read(c.file, info, status));
    ASSERT_TRUE(image) << status.message;
    EXPECT_EQ(info.format, c.format);
    EXPECT_EQ(info.bitsPerSample, c.bits);
    ASSERT_EQ(image->GetFormat(), c.pixels);
    std::string peer;
    if (*c.peer) {
      Shell(c.peer);
      peer = PeerPixels(fs::exists(_dir / "peer.png") ? "peer.png" : "peer.ppm", ModeOf(c.pixels));
      fs::remove(_dir / "peer.png");
      fs::remove(_dir / "peer.ppm");
    } else {
      peer = PeerPixels(c.file, ModeOf(c.pixels));
    }
    size_t where = 0;
    EXPECT_EQ(MaxDifference(Pixels(*image), peer, where), 0) << "at byte " << where;
    EXPECT_EQ(Pixels(*image).size(), peer.size());
  }
}

TEST_F(FormatsTest, SixteenBitSamplesKeepGreyAndRoundToEightBits)
{
  // Every 16-bit value that matters for rounding: the expected bytes are
  // computed here from the samples as v x 255 / 65535 to the nearest.
  Python(
      "import struct\n"
      "values = [0, 1, 128, 129, 257, 32767, 32768, 32896, 40000, 65407, 65408, 65534, 65535, 12345, 54321]\n"
      "open('values.txt', 'w').write(' '.join(map(str, values)))\n"
      "grey = Image.frombytes('I;16', (15, 1), struct.pack('<15H', *values))\n"
      "grey.save('g16.png')\n"
      "grey.save('g16.tif')\n");
  // Colour and grey with alpha, 16 bits, from ImageMagick.
  Shell("convert g16.png -depth 16 -define png:color-type=2 c16.png && convert c16.png -depth 16 -type TrueColor c16.tif"
        " && convert g16.png -depth 16 x.pgm");
  std::vector<unsigned> values;
  std::istringstream in(ReadBytes(_dir / "values.txt"));
  for (unsigned v; in >> v;) values.push_back(v);
  ASSERT_EQ(values.size(), 15u);
  struct Case {
    const char* file;
    PYXPixelImageFormat format;
  };
  const Case cases[] = {{"g16.png", L}, {"g16.tif", L}, {"c16.png", RGB}, {"c16.tif", RGB}, {"x.pgm", L}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    PYXImageFileInfo info;
    PYXImageFileStatus status;
    ImagePtr image(Read(c.file, info, status));
    ASSERT_TRUE(image) << status.message;
    EXPECT_EQ(info.bitsPerSample, 16);
    ASSERT_EQ(image->GetFormat(), c.format);
    const int channels = c.format == L ? 1 : 3;
    for (size_t i = 0; i < values.size(); ++i) {
      const int expected = static_cast<int>(std::lround(values[i] * 255.0 / 65535.0));
      for (int k = 0; k < channels; ++k)
        EXPECT_EQ(image->GetPixelsToRead()[i * channels + k], expected) << "sample " << values[i];
    }
  }
}

TEST_F(FormatsTest, TiffAlphaIsExactPlanarOrContiguousAndAssociatedAlphaRounds)
{
  // Straight alpha, planar and contiguous, strips and tiles: the bytes of
  // the source must come back as they are, whatever the alpha.
  Shell("convert base_alpha.png -depth 8 c.tif && tiffcp -p separate c.tif planar.tif"
        " && tiffcp -p separate -c lzw -t -w 16 -l 16 c.tif planar_tiles.tif");
  const std::string source = PeerPixels("base_alpha.png", "RGBA");
  for (const char* name : {"c.tif", "planar.tif", "planar_tiles.tif"}) {
    SCOPED_TRACE(name);
    PYXImageFileInfo info;
    PYXImageFileStatus status;
    ImagePtr image(Read(name, info, status));
    ASSERT_TRUE(image) << status.message;
    ASSERT_EQ(image->GetFormat(), RGBA);
    size_t where = 0;
    EXPECT_EQ(MaxDifference(Pixels(*image), source, where), 0) << "at byte " << where;
  }
  // Premultiplied samples: 65 at alpha 100 is 65 x 255 / 100 = 165.75, so
  // 166; 1 at alpha 3 is 85; 200 at alpha 255 stays.
  Python(
      "im = Image.frombytes('RGBA', (3, 1), bytes([65, 65, 65, 100, 1, 2, 3, 3, 200, 100, 50, 255]))\n"
      "im.save('assoc.tif')\n");
  // Pillow always writes straight alpha; libtiff's tiffset marks it premultiplied.
  Shell("tiffset -s 338 1 1 assoc.tif");
  PYXImageFileInfo info;
  PYXImageFileStatus status;
  ImagePtr image(Read("assoc.tif", info, status));
  ASSERT_TRUE(image) << status.message;
  ASSERT_EQ(image->GetFormat(), RGBA);
  const std::string expected = {char(166), char(166), char(166), char(100), char(85), char(170), char(255),
                                char(3),   char(200), char(100), char(50),  char(255)};
  EXPECT_EQ(Pixels(*image), expected);
}

TEST_F(FormatsTest, CielabTiffFollowsTheCieFormulas)
{
  // Pillow stores L*a*b* as 8-bit CIELab TIFF; the expected sRGB values are
  // computed here from the stored samples with the CIE formulas, D65 white.
  Python(
      "im = Image.open('base.png').convert('LAB')\n"
      "im.save('lab.tif')\n"
      "out = bytearray()\n"
      "wx, wy = 0.3127, 0.3290\n"
      "white = (wx / wy, 1.0, (1 - wx - wy) / wy)\n"
      "def finv(t):\n"
      "    return t ** 3 if t > 6 / 29 else 3 * (6 / 29) ** 2 * (t - 4 / 29)\n"
      "def gamma(c):\n"
      "    c = min(max(c, 0.0), 1.0)\n"
      "    return 12.92 * c if c <= 0.0031308 else 1.055 * c ** (1 / 2.4) - 0.055\n"
      "for l, a, b in im.getdata():\n"
      "    a, b = a - 128, b - 128\n"  // Pillow holds a* and b* offset by 128; TIFF stores them signed
      "    fy = (l * 100 / 255 + 16) / 116\n"
      "    x, y, z = (white[0] * finv(fy + a / 500), finv(fy), white[2] * finv(fy - b / 200))\n"
      "    rgb = (3.2406 * x - 1.5372 * y - 0.4986 * z, -0.9689 * x + 1.8758 * y + 0.0415 * z,"
      " 0.0557 * x - 0.2040 * y + 1.0570 * z)\n"
      "    out += bytes(round(gamma(c) * 255) for c in rgb)\n"
      "open('expected.raw', 'wb').write(out)\n");
  PYXImageFileInfo info;
  PYXImageFileStatus status;
  ImagePtr image(Read("lab.tif", info, status));
  ASSERT_TRUE(image) << status.message;
  ASSERT_EQ(image->GetFormat(), RGB);
  size_t where = 0;
  // 1: the two sides round doubles computed in different orders.
  EXPECT_LE(MaxDifference(Pixels(*image), ReadBytes(_dir / "expected.raw"), where), 1) << "at byte " << where;
}

TEST_F(FormatsTest, PagesOfAMultiPageTiff)
{
  Shell("convert base.png -depth 8 p0.png && convert base.png -negate -depth 8 p1.png"
        " && convert base.png -colorspace gray -depth 8 p2.png && convert p0.png p1.png p2.png pages.tif");
  const char* pages[] = {"p0.png", "p1.png", "p2.png"};
  for (int page = 0; page < 3; ++page) {
    SCOPED_TRACE(page);
    PYXImageFileInfo info;
    PYXImageFileStatus status;
    ImagePtr image(Read("pages.tif", info, status, page));
    ASSERT_TRUE(image) << status.message;
    EXPECT_EQ(info.pageCount, 3);
    EXPECT_EQ(Pixels(*image), PeerPixels(pages[page], ModeOf(image->GetFormat())));
  }
  PYXImageFileInfo info;
  PYXImageFileStatus status;
  EXPECT_FALSE(ImagePtr(Read("pages.tif", info, status, 3)));
  EXPECT_EQ(status.error, PYXImageFileError::NoSuchPage);
  EXPECT_NE(status.message.find("3 pages (0 to 2)"), std::string::npos) << status.message;
  EXPECT_FALSE(ImagePtr(Read("base.png", info, status, 1)));
  EXPECT_EQ(status.error, PYXImageFileError::NoSuchPage);
}

TEST_F(FormatsTest, WrittenFilesDecodeElsewhere)
{
  ImagePtr rgb = MakePatternImage(37, 23, RGB);
  ImagePtr rgba = MakePatternImage(37, 23, RGBA);
  ImagePtr grey = MakePatternImage(37, 23, L);
  // Lossy coders get a smooth picture with a little noise, like a photo:
  // the pattern changes every pixel, which no lossy coder is meant for.
  Python(
      "import random\n"
      "random.seed(3)\n"
      "im = Image.new('RGB', (37, 23))\n"
      "im.putdata([(x * 6 + random.randint(0, 6), y * 10 + random.randint(0, 6), 200 - x * 2 - y * 3)"
      " for y in range(23) for x in range(37)])\n"
      "im.save('smooth.png')\n"
      "im.convert('L').save('smooth_grey.png')\n");
  PYXImageFileInfo info;
  PYXImageFileStatus status;
  ImagePtr photo(Read("smooth.png", info, status));
  ImagePtr greyPhoto(Read("smooth_grey.png", info, status));
  ASSERT_TRUE(photo && greyPhoto);
  struct Case {
    PYXPixelImage* image;
    const char* format;
    const char* file;
    PYXImageWriteOptions options;
    const char* mode;
    int tolerance;  // largest channel difference allowed against our source
  };
  PYXImageWriteOptions lossless;
  lossless.lossless = true;
  PYXImageWriteOptions fine;
  fine.quality = 100;
  PYXImageWriteOptions none, lzw, zstd;
  none.compression = PYXTiffCompression::None;
  lzw.compression = PYXTiffCompression::LZW;
  zstd.compression = PYXTiffCompression::ZSTD;
  const Case cases[] = {
      {rgb.get(), "TIFF", "d.tif", {}, "RGB", 0},     // deflate with predictor, the default
      {rgb.get(), "TIFF", "n.tif", none, "RGB", 0},
      {rgba.get(), "TIFF", "l.tif", lzw, "RGBA", 0},
      {rgba.get(), "TIFF", "z.tif", zstd, "RGBA", 0},
      {rgba.get(), "PNG", "a.png", {}, "RGBA", 0},
      {grey.get(), "PNG", "g.png", {}, "L", 0},
      {rgba.get(), "WEBP", "a.webp", lossless, "RGBA", 0},
      // Lossy at the default quality 90, decoded by Pillow: about twice the
      // noise of the picture (up to 6), and chroma subsampling's edges in
      // colour (seen: 4 grey, 9 JPEG, 10 WebP).
      {greyPhoto.get(), "JPEG", "g.jpg", {}, "L", 8},
      {photo.get(), "JPEG", "c.jpg", {}, "RGB", 14},
      {photo.get(), "WEBP", "c.webp", {}, "RGB", 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_EQ(PYXWriteImageFile(*c.image, c.format, At(c.file).c_str(), c.options), PYXWriteToFileSuccess);
    const std::string peer = PeerPixels(c.file, c.mode);
    size_t where = 0;
    EXPECT_LE(MaxDifference(Pixels(*c.image), peer, where), c.tolerance) << "at byte " << where;
    EXPECT_EQ(Pixels(*c.image).size(), peer.size());
    // Lossy coding of this picture moves the samples by about 2 on average.
    EXPECT_LE(MeanDifference(Pixels(*c.image), peer), 3.0);
  }
  // The TIFF compressions asked for, with the horizontal predictor.
  Shell("tiffinfo d.tif | grep -q 'AdobeDeflate' && tiffinfo d.tif | grep -q 'Predictor: horizontal'"
        " && tiffinfo l.tif | grep -q 'LZW' && tiffinfo z.tif | grep -qi 'zstd' && tiffinfo n.tif | grep -q 'None'");
}

TEST_F(FormatsTest, BilevelPngIsOneBit)
{
  ImagePtr grey = MakePatternImage(13, 7, L);
  ImagePtr bilevel(grey->Duplicate(Bilevel));
  ASSERT_EQ(PYXWriteImageFile(*bilevel, "PNG", At("b.png").c_str(), {}), PYXWriteToFileSuccess);
  Python("im = Image.open('b.png')\nopen('mode.txt', 'w').write(im.mode)\n");
  EXPECT_EQ(ReadBytes(_dir / "mode.txt"), "1");
  ImagePtr expected(bilevel->Duplicate(L));
  EXPECT_EQ(PeerPixels("b.png", "L"), Pixels(*expected));
}

TEST_F(FormatsTest, ResolutionAndProfileSurviveEachFormat)
{
  const std::string profile = ReadBytes("/usr/share/color/icc/ghostscript/srgb.icc");
  if (profile.empty()) GTEST_SKIP() << "no ICC profile to carry";
  ImagePtr image = MakePatternImage(9, 5, RGB);
  PYXImageWriteOptions options;
  options.xResolution = 300;
  options.yResolution = 150;
  options.iccProfile.assign(profile.begin(), profile.end());
  for (const char* format : {"TIFF", "PNG", "JPEG"}) {
    SCOPED_TRACE(format);
    const std::string name = std::string("m.") + format;
    ASSERT_EQ(PYXWriteImageFile(*image, format, At(name).c_str(), options), PYXWriteToFileSuccess);
    // ImageMagick sees what we wrote...
    Shell("test \"$(identify -units PixelsPerInch -format '%[fx:round(resolution.x)] %[fx:round(resolution.y)]' " + name +
          ")\" = '300 150'"
          " && convert " + name + " out.icc && cmp out.icc /usr/share/color/icc/ghostscript/srgb.icc");
    // ... and so do we. PNG keeps whole pixels per metre: 150 dpi is
    // 5905.5 per metre, stored as 5906, 150.0124 dpi back.
    PYXImageFileInfo info;
    PYXImageFileStatus status;
    ImagePtr back(Read(name, info, status));
    ASSERT_TRUE(back) << status.message;
    EXPECT_NEAR(info.xResolution, 300, 0.02);
    EXPECT_NEAR(info.yResolution, 150, 0.02);
    EXPECT_EQ(std::string(info.iccProfile.begin(), info.iccProfile.end()), profile);
  }
}

TEST_F(FormatsTest, OrientationTagsAreReportedAndPixelsTakenAsStored)
{
  Shell("convert base.png -orient RightTop o.tif && convert base.png o.png");
  PYXImageFileInfo info;
  PYXImageFileStatus status;
  ImagePtr image(Read("o.tif", info, status));
  ASSERT_TRUE(image) << status.message;
  EXPECT_EQ(info.orientation, 6);
  EXPECT_EQ(Pixels(*image), PeerPixels("o.png", "RGB"));
}

TEST_F(FormatsTest, DamagedFilesAreNamedAsSuch)
{
  Shell("convert base.png x.jpg && cwebp -quiet base.png -o x.webp && convert base.png x.gif && convert base.png BMP3:x.bmp"
        " && convert base.png -depth 8 x.ppm && convert base.png x.tga && convert base.png x.png"
        " && convert base.png -compress none x.tif");
  struct Case {
    const char* file;
    const char* message;  // what the reason starts with
  };
  const Case cases[] = {{"x.jpg", "truncated JPEG data: Premature end of JPEG file"},
                        {"x.webp", "truncated WebP data"},
                        {"x.gif", "truncated GIF data"},
                        {"x.bmp", "truncated BMP data"},
                        {"x.ppm", "truncated PNM data"},
                        {"x.tga", "truncated TGA data"},
                        {"x.png", "truncated PNG data"},
                        {"x.tif", "truncated TIFF data"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Cut to two thirds: the header is whole, the pixels are not.
    const std::string whole = ReadBytes(_dir / c.file);
    std::ofstream(_dir / ("cut_" + std::string(c.file)), std::ios::binary) << whole.substr(0, whole.size() * 2 / 3);
    PYXImageFileInfo info;
    PYXImageFileStatus status;
    EXPECT_FALSE(ImagePtr(Read("cut_" + std::string(c.file), info, status)));
    EXPECT_EQ(status.error, PYXImageFileError::Truncated) << status.message;
    EXPECT_EQ(status.message.rfind(c.message, 0), 0u) << status.message;
  }
  // 21 bytes of TGA header declaring 5376 x 29807 grey pixels (a fuzzer's
  // find): refused before the picture is allocated.
  const unsigned char tga[] = {0x89, 0x00, 0x03, 0x36, 0x49, 0x3b, 0x73, 0x79, 0x47, 0x4e, 0x00,
                               0x00, 0x00, 0x15, 0x6f, 0x74, 0x20, 0x3a, 0x61, 0x67, 0x65};
  std::ofstream(_dir / "big.tga", std::ios::binary).write(reinterpret_cast<const char*>(tga), sizeof(tga));
  PYXImageFileInfo tgaInfo;
  PYXImageFileStatus tgaStatus;
  EXPECT_FALSE(ImagePtr(Read("big.tga", tgaInfo, tgaStatus)));
  EXPECT_EQ(tgaStatus.error, PYXImageFileError::Truncated) << tgaStatus.message;
  EXPECT_NE(tgaStatus.message.find("5376 x 29807 pixels cannot fit in a file of 21 bytes"), std::string::npos)
      << tgaStatus.message;
  // A PNM header number too long for an int (a fuzzer's find: stb_image
  // would overflow adding up its digits).
  std::ofstream(_dir / "long.pgm") << "P5\n4444444444444444444444 5\n255\nxxxxx";
  PYXImageFileInfo longInfo;
  PYXImageFileStatus longStatus;
  EXPECT_FALSE(ImagePtr(Read("long.pgm", longInfo, longStatus)));
  EXPECT_EQ(longStatus.error, PYXImageFileError::Corrupt) << longStatus.message;
  // Content decides, not the name: a PNG called .jpg is read as PNG; text is
  // no image.
  fs::copy_file(_dir / "x.png", _dir / "png.jpg");
  PYXImageFileInfo info;
  PYXImageFileStatus status;
  ImagePtr png(Read("png.jpg", info, status));
  ASSERT_TRUE(png) << status.message;
  EXPECT_EQ(info.format, "PNG");
  std::ofstream(_dir / "text.png") << "not an image at all, just some words";
  EXPECT_FALSE(ImagePtr(Read("text.png", info, status)));
  EXPECT_EQ(status.error, PYXImageFileError::UnknownFormat);
}

TEST_F(FormatsTest, SizesOverThePixelLimitAreRefusedForEveryFormat)
{
  Shell("convert -size 64x64 xc:red x.png && convert x.png x.jpg && cwebp -quiet x.png -o x.webp && convert x.png x.gif"
        " && convert x.png BMP3:x.bmp && convert x.png -depth 8 x.ppm && convert x.png x.tga && convert x.png x.tif");
  PYXSetPixelLimit(64 * 63);
  for (const char* file : {"x.png", "x.jpg", "x.webp", "x.gif", "x.bmp", "x.ppm", "x.tga", "x.tif"}) {
    SCOPED_TRACE(file);
    PYXImageFileInfo info;
    PYXImageFileStatus status;
    EXPECT_FALSE(ImagePtr(Read(file, info, status)));
    EXPECT_EQ(status.error, PYXImageFileError::TooLarge) << status.message;
    EXPECT_NE(status.message.find("64 x 64 pixels is over the limit of 4032 pixels"), std::string::npos)
        << status.message;
  }
  PYXSetPixelLimit(64 * 64);
  PYXImageFileInfo info;
  PYXImageFileStatus status;
  EXPECT_TRUE(ImagePtr(Read("x.tga", info, status))) << status.message;
}

TEST_F(FormatsTest, HostilePngChunkIsRefusedBeforeAllocating)
{
  // 1 x 1 grey PNG whose tEXt chunk claims 2^31 - 2 bytes; 44 bytes in all.
  // libpng would allocate the chunk before finding the file too short.
  const unsigned char file[] = {0x89, 'P',  'N',  'G',  '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D',
                                'R',  0,    0,    0,    1,    0,    0,    0,    1, 8, 0, 0,  0,   0,   0x3A,
                                0x7E, 0x9B, 0x55, 0x7F, 0xFF, 0xFF, 0xFE, 't',  'E', 'X', 't', 'a', 'b', 'c'};
  static_assert(sizeof(file) == 44);
  std::ofstream(_dir / "text.png", std::ios::binary).write(reinterpret_cast<const char*>(file), sizeof(file));
  PYXImageFileInfo info;
  PYXImageFileStatus status;
  EXPECT_FALSE(ImagePtr(Read("text.png", info, status)));
  EXPECT_EQ(status.error, PYXImageFileError::TooLarge) << status.message;
}

TEST_F(FormatsTest, OnlyRegularFilesAreOpened)
{
  ASSERT_EQ(mkfifo(At("fifo").c_str(), 0600), 0);
  fs::create_directory(_dir / "folder");
  // A FIFO without a writer would block a plain open for ever.
  for (const std::string& path : {At("fifo"), At("folder"), std::string("/dev/zero")}) {
    SCOPED_TRACE(path);
    PYXImageFileInfo info;
    PYXImageFileStatus status;
    EXPECT_FALSE(ImagePtr(PYXReadImageFile(path.c_str(), {}, info, status)));
    EXPECT_EQ(status.error, PYXImageFileError::NotRegularFile);
    EXPECT_FALSE(ImagePtr(PYXPixelImage::CreateFromFile(PYXString(path.c_str()), PYXReadOnly, 0)));
  }
}

TEST_F(FormatsTest, TheTableNamesEveryFormatOnce)
{
  std::vector<std::string> names;
  for (const PYXImageFileFormat& format : PYXImageFileFormats()) names.push_back(format.name);
  EXPECT_EQ(names, (std::vector<std::string>{"PNG", "TIFF", "JPEG", "WEBP", "GIF", "BMP", "PNM", "TGA"}));
  struct Case {
    const char* extension;
    const char* format;  // null: not writable
  };
  const Case cases[] = {{"tif", "TIFF"}, {"TIFF", "TIFF"}, {"png", "PNG"}, {"jpg", "JPEG"}, {"JPEG", "JPEG"},
                        {"webp", "WEBP"}, {"gif", nullptr}, {"bmp", nullptr}, {"xyz", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extension);
    const PYXImageFileFormat* format = PYXFindWritableFormat(c.extension);
    if (!c.format) {
      EXPECT_EQ(format, nullptr);
    } else {
      ASSERT_NE(format, nullptr);
      EXPECT_STREQ(format->name, c.format);
    }
  }
}

}  // namespace
