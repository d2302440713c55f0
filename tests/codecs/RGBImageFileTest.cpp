// SGI image files: the written layout, round trips, crafted and damaged
// files, and ImageMagick as a peer reader and writer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "PYXRGBImageFile.h"
#include "PYXReference.h"
#include "TempFiles.h"
#include "TestImages.h"

// The codes are part of the interface: callers store and compare them.
static_assert(PYXWriteRGBSuccess == 0 && PYXWriteRGBCannotCreate == 1 && PYXWriteRGBShortWrite == 2 &&
              PYXWriteRGBNothingWritten == -1);

namespace {

using Bytes = std::vector<unsigned char>;

// An asymmetric image: flat runs (so that run-length coding repeats) next to
// noise (so that it copies), different in every channel.
ImagePtr MakeRunsAndNoise(int iWidth, int iHeight, PYXPixelImageFormat iFormat)
{
  ImagePtr image(new PYXPixelImage(iWidth, iHeight, iFormat));
  unsigned char* pixels = image->GetPixelsToModify();
  const int channels = PYXChannelCount(iFormat);
  for (int y = 0; y < iHeight; ++y)
    for (int x = 0; x < iWidth; ++x)
      for (int c = 0; c < channels; ++c) {
        const bool flat = (x / 7 + y) % 3 == 0;
        const unsigned value = flat ? 40u * unsigned(c + 1) + unsigned(y) : (unsigned(x) * 31u + unsigned(y) * 17u + unsigned(c) * 101u) * 2654435761u >> 24;
        pixels[(size_t(y) * iWidth + x) * channels + c] = static_cast<unsigned char>(value);
      }
  return image;
}

// --- crafted files ---------------------------------------------------------

void PutBig16(Bytes& ioBytes, size_t iAt, unsigned iValue)
{
  ioBytes[iAt] = static_cast<unsigned char>(iValue >> 8);
  ioBytes[iAt + 1] = static_cast<unsigned char>(iValue);
}

void PutBig32(Bytes& ioBytes, size_t iAt, uint32_t iValue)
{
  for (int i = 0; i < 4; ++i) ioBytes[iAt + size_t(i)] = static_cast<unsigned char>(iValue >> (24 - 8 * i));
}

Bytes Header(int iStorage, int iBytes, unsigned iXSize, unsigned iYSize, unsigned iZSize)
{
  Bytes header(512, 0);
  PutBig16(header, 0, 474);
  header[2] = static_cast<unsigned char>(iStorage);
  header[3] = static_cast<unsigned char>(iBytes);
  PutBig16(header, 4, 3);
  PutBig16(header, 6, iXSize);
  PutBig16(header, 8, iYSize);
  PutBig16(header, 10, iZSize);
  return header;
}

// A run-length file whose rows (index z * ysize + y) are stored as given;
// rows equal to an earlier one share its bytes.
Bytes RunLengthFile(unsigned iXSize, unsigned iYSize, unsigned iZSize, const std::vector<Bytes>& iRows, int iBytes = 1)
{
  Bytes file = Header(1, iBytes, iXSize, iYSize, iZSize);
  const size_t entries = size_t(iYSize) * iZSize;
  file.resize(512 + 8 * entries, 0);
  for (size_t i = 0; i < entries; ++i) {
    size_t start = file.size();
    for (size_t j = 0; j < i; ++j)
      if (iRows[j] == iRows[i]) {
        start = 0;
        for (size_t k = 0; k < 4; ++k) start = (start << 8) | file[512 + 4 * j + k];
        break;
      }
    if (start == file.size()) file.insert(file.end(), iRows[i].begin(), iRows[i].end());
    PutBig32(file, 512 + 4 * i, uint32_t(start));
    PutBig32(file, 512 + 4 * entries + 4 * i, uint32_t(iRows[i].size()));
  }
  return file;
}

ImagePtr ReadBytes(const Bytes& iFile, const char* iName)
{
  const std::string path = TempPath(iName);
  WriteFile(path, iFile);
  ImagePtr image(ReadRGB(path.c_str()));
  std::remove(path.c_str());
  return image;
}

void ExpectImage(const PYXPixelImage* iImage, PYXPixelImageFormat iFormat, int iWidth, int iHeight,
                 const Bytes& iPixels)
{
  ASSERT_NE(iImage, nullptr);
  int width = 0;
  int height = 0;
  iImage->GetSize(width, height);
  EXPECT_EQ(iImage->GetFormat(), iFormat);
  EXPECT_EQ(width, iWidth);
  EXPECT_EQ(height, iHeight);
  EXPECT_EQ(PixelBytes(*iImage), iPixels);
}

// --- writing ---------------------------------------------------------------

TEST(RGBImageFile, GreyImageIsWrittenAsThreePlanes)
{
  ImagePtr grey(new PYXPixelImage(2, 1, L));
  grey->GetPixelsToModify()[0] = 10;
  grey->GetPixelsToModify()[1] = 200;
  const std::string path = TempPath("grey.rgb");
  ASSERT_EQ(WriteRGB(path.c_str(), grey.get()), PYXWriteRGBSuccess);
  const Bytes file = ReadFile(path);
  std::remove(path.c_str());
  ASSERT_EQ(file.size(), 518u);
  Bytes expected = Header(0, 1, 2, 1, 3);
  expected[19] = 255;  // maximum pixel value
  expected[24] = 'Q';
  expected[25] = 'X';
  for (int plane = 0; plane < 3; ++plane) expected.insert(expected.end(), {10, 200});
  EXPECT_EQ(file, expected);
}

TEST(RGBImageFile, RoundTrips)
{
  const struct {
    PYXPixelImageFormat format;
    PYXPixelImageFormat readBack;
  } cases[] = {
      {RGB, RGB},
      {RGBA, RGBA},
      {LA, RGBA},  // written with alpha, read back as RGBA
      {L, RGB},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    const ImagePtr image = MakeRunsAndNoise(6, 5, c.format);
    const std::string path = TempPath("roundtrip.rgb");
    ASSERT_EQ(WriteRGB(path.c_str(), image.get()), PYXWriteRGBSuccess);
    EXPECT_EQ(ReadFile(path).size(), 512u + 6 * 5 * PYXChannelCount(c.readBack));
    const ImagePtr back(ReadRGB(path.c_str()));
    std::remove(path.c_str());
    // What the conversion gives, as the pixel image library makes it.
    const ImagePtr expected(c.format == c.readBack ? image->Duplicate() : image->Duplicate(c.readBack));
    ExpectImage(back.get(), c.readBack, 6, 5, PixelBytes(*expected));
  }
}

// Whole planes are moved a block of pixels at a time and (de)interleaved by
// vector code: the file and the pixels must still be laid out exactly as
// the format says, at sizes that cross blocks and fill no vector evenly.
TEST(RGBImageFile, PlanesMatchThePlainLayoutAtAnySize)
{
  const struct {
    int width, height;
  } sizes[] = {{1, 1}, {33, 7}, {17, 4000}, {300, 500}, {65535, 2}};
  for (const auto& size : sizes) {
    for (unsigned zsize : {1u, 2u, 3u, 4u}) {
      SCOPED_TRACE(::testing::Message() << size.width << " x " << size.height << ", zsize " << zsize);
      const PYXPixelImageFormat format = zsize == 1 ? L : zsize == 2 ? LA : zsize == 3 ? RGB : RGBA;
      const ImagePtr image = MakeRunsAndNoise(size.width, size.height, format);
      const Bytes pixels = PixelBytes(*image);
      const size_t count = size_t(size.width) * size_t(size.height);
      // The plain layout: plane z holds channel z of every pixel in order.
      Bytes file = Header(0, 1, unsigned(size.width), unsigned(size.height), zsize);
      for (size_t z = 0; z < zsize; ++z)
        for (size_t i = 0; i < count; ++i) file.push_back(pixels[i * zsize + z]);
      ExpectImage(ReadBytes(file, "plain.rgb").get(), format, size.width, size.height, pixels);
      // Cut inside the last plane: what is missing reads as 0.
      Bytes cut(file.begin(), file.end() - std::ptrdiff_t(count / 2 + 1));
      Bytes cutPixels = pixels;
      for (size_t i = count - (count / 2 + 1); i < count; ++i) cutPixels[i * zsize + zsize - 1] = 0;
      ExpectImage(ReadBytes(cut, "cut.rgb").get(), format, size.width, size.height, cutPixels);
      // Two bytes per sample: the most significant one is kept.
      Bytes wide = Header(0, 2, unsigned(size.width), unsigned(size.height), zsize);
      for (size_t i = 512; i < file.size(); ++i) wide.insert(wide.end(), {file[i], static_cast<unsigned char>(~file[i])});
      ExpectImage(ReadBytes(wide, "wide.rgb").get(), format, size.width, size.height, pixels);
      if (zsize < 3) continue;
      // What WriteRGB writes is that layout, with its header fields.
      const std::string path = TempPath("layout.rgb");
      ASSERT_EQ(WriteRGB(path.c_str(), image.get()), PYXWriteRGBSuccess);
      file[19] = 255;
      file[24] = 'Q';
      file[25] = 'X';
      EXPECT_TRUE(ReadFile(path) == file);
      std::remove(path.c_str());
    }
  }
}

TEST(RGBImageFile, WriteFailures)
{
  const ImagePtr image = MakeRunsAndNoise(3, 2, RGB);
  EXPECT_EQ(WriteRGB(TempPath("null.rgb").c_str(), nullptr), PYXWriteRGBNothingWritten);
  const ImagePtr unsupported(new PYXPixelImage(3, 2, Unsupported));
  const std::string path = TempPath("unsupported.rgb");
  EXPECT_EQ(WriteRGB(path.c_str(), unsupported.get()), PYXWriteRGBNothingWritten);
  EXPECT_NE(access(path.c_str(), F_OK), 0) << "nothing is written";
  // The header holds 16-bit sizes.
  const ImagePtr wide(new PYXPixelImage(65536, 1, L));
  EXPECT_EQ(WriteRGB(path.c_str(), wide.get()), PYXWriteRGBNothingWritten);
  EXPECT_NE(access(path.c_str(), F_OK), 0);
  EXPECT_EQ(WriteRGB((TempPath("no-such-folder") + "/x.rgb").c_str(), image.get()), PYXWriteRGBCannotCreate);
  // Writes to /dev/full fail when the buffered bytes are flushed.
  if (access("/dev/full", W_OK) == 0) {
    EXPECT_EQ(WriteRGB("/dev/full", image.get()), PYXWriteRGBShortWrite);
  }
}

// --- reading crafted files -------------------------------------------------

TEST(RGBImageFile, RunLengthFiles)
{
  // Rows of 4 pixels: repeat 3 of 7 then copy 1; copy 4; repeat 4 of 9.
  const Bytes rowA = {0x03, 7, 0x81, 42, 0x00};
  const Bytes rowB = {0x84, 1, 2, 3, 4, 0x00};
  const Bytes rowC = {0x04, 9, 0x00};
  const Bytes shortRow = {0x02, 5, 0x00};  // 2 pixels, the rest reads as 0
  const Bytes noEnd = {0x81, 6, 0x03, 8};   // ends with its bytes, not with a 0 count
  {
    SCOPED_TRACE("zsize 1");
    const ImagePtr image = ReadBytes(RunLengthFile(4, 2, 1, {rowA, rowB}), "rle1.rgb");
    ExpectImage(image.get(), L, 4, 2, {7, 7, 7, 42, 1, 2, 3, 4});
  }
  {
    SCOPED_TRACE("zsize 3, shared rows");
    const ImagePtr image = ReadBytes(RunLengthFile(4, 2, 3, {rowA, rowB, rowC, rowA, shortRow, noEnd}), "rle3.rgb");
    ExpectImage(image.get(), RGB, 4, 2,
                {7, 9, 5, 7, 9, 5, 7, 9, 0, 42, 9, 0,     // row 0: R rowA, G rowC, B shortRow
                 1, 7, 6, 2, 7, 8, 3, 7, 8, 4, 42, 8});  // row 1: R rowB, G rowA, B noEnd
  }
  {
    SCOPED_TRACE("zsize 2 reads as grey and alpha");
    const ImagePtr image = ReadBytes(RunLengthFile(4, 1, 2, {rowA, rowC}), "rle2.rgb");
    ExpectImage(image.get(), LA, 4, 1, {7, 9, 7, 9, 7, 9, 42, 9});
  }
  {
    SCOPED_TRACE("zsize 5 reads the first three planes");
    const ImagePtr image = ReadBytes(RunLengthFile(4, 1, 5, {rowA, rowB, rowC, rowB, rowB}), "rle5.rgb");
    ExpectImage(image.get(), RGB, 4, 1, {7, 1, 9, 7, 2, 9, 7, 3, 9, 42, 4, 9});
  }
  {
    SCOPED_TRACE("two bytes per channel keep the high byte");
    const Bytes wideRow = {0x00, 0x82, 0x12, 0x34, 0xAB, 0xCD, 0x00, 0x02, 0x77, 0x01, 0x00, 0x00};
    const ImagePtr image = ReadBytes(RunLengthFile(4, 1, 1, {wideRow}, 2), "rle16.rgb");
    ExpectImage(image.get(), L, 4, 1, {0x12, 0xAB, 0x77, 0x77});
  }
}

// Found by fuzzing (read_rgb_fuzz): every row stored with length 0, which
// left the reader with an empty stored-row buffer to read into.
TEST(RGBImageFile, RunLengthRowsOfLengthZero)
{
  Bytes file = Header(1, 1, 130, 1, 1);
  PutBig16(file, 16, 0);
  file[19] = 255;
  file[24] = 'Q';
  file[25] = 'X';
  file.resize(638, 0);  // both row tables (offset 0, length 0), then bytes no row uses
  const Bytes tail = {0x00, 0x02, 0x08, 0x00, 0x00, 0x00, 0x07, 0x7F, 0x09, 0x83, 0x09, 0x09, 0x01, 0x00};
  std::copy(tail.begin(), tail.end(), file.end() - std::ptrdiff_t(tail.size()));
  const ImagePtr image = ReadBytes(file, "empty_rows.rgb");
  ExpectImage(image.get(), L, 130, 1, Bytes(130, 0));
  // Rows of length 0 in a three-plane file: the image is black.
  const ImagePtr planes = ReadBytes(RunLengthFile(3, 2, 3, std::vector<Bytes>(6)), "empty_rows3.rgb");
  ExpectImage(planes.get(), RGB, 3, 2, Bytes(18, 0));
}

TEST(RGBImageFile, UncompressedFiles)
{
  {
    SCOPED_TRACE("zsize 4, storage byte other than 1");
    Bytes file = Header(7, 1, 2, 2, 4);
    for (unsigned char b = 1; b <= 16; ++b) file.push_back(b);
    const ImagePtr image = ReadBytes(file, "raw4.rgb");
    // Planes of 4 bytes: R 1-4, G 5-8, B 9-12, A 13-16; row 0 first.
    ExpectImage(image.get(), RGBA, 2, 2, {1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16});
  }
  {
    SCOPED_TRACE("cut short: the missing bytes read as 0");
    Bytes file = Header(0, 1, 2, 2, 3);
    for (unsigned char b = 1; b <= 7; ++b) file.push_back(b);
    const ImagePtr image = ReadBytes(file, "short.rgb");
    ExpectImage(image.get(), RGB, 2, 2, {1, 5, 0, 2, 6, 0, 3, 7, 0, 4, 0, 0});
  }
  {
    SCOPED_TRACE("two bytes per channel");
    Bytes file = Header(0, 2, 3, 1, 1);
    file.insert(file.end(), {0x10, 0xFF, 0x20, 0x00, 0xFE, 0x01});
    const ImagePtr image = ReadBytes(file, "raw16.rgb");
    ExpectImage(image.get(), L, 3, 1, {0x10, 0x20, 0xFE});
  }
}

TEST(RGBImageFile, RefusedFiles)
{
  const Bytes rowA = {0x03, 7, 0x81, 42, 0x00};
  const Bytes good = RunLengthFile(4, 1, 1, {rowA});
  struct Case {
    const char* what;
    Bytes file;
  };
  std::vector<Case> cases;
  Bytes badMagic = good;
  PutBig16(badMagic, 0, 0x01DB);
  cases.push_back({"magic 0x01DB", badMagic});
  cases.push_back({"shorter than the first fields", Bytes(good.begin(), good.begin() + 11)});
  for (int bytes : {0, 3}) {
    Bytes file = good;
    file[3] = static_cast<unsigned char>(bytes);
    cases.push_back({"bytes per channel neither 1 nor 2", file});
  }
  for (size_t field : {6, 8, 10}) {
    Bytes file = Header(0, 1, 2, 2, 1);
    file.resize(600, 0);
    PutBig16(file, field, 0);
    cases.push_back({"a size of 0", file});
  }
  cases.push_back({"row tables beyond the file", Bytes(good.begin(), good.begin() + 515)});
  Bytes pastEnd = good;
  PutBig32(pastEnd, 512, uint32_t(good.size()));  // the row starts at the end
  cases.push_back({"row beyond the end of the file", pastEnd});
  Bytes tooLong = good;
  PutBig32(tooLong, 516, uint32_t(rowA.size() + 1));
  cases.push_back({"row length beyond the end of the file", tooLong});
  Bytes huge = RunLengthFile(1, 1, 1, {Bytes(257, 0)});
  cases.push_back({"row longer than 256 x xsize", huge});
  cases.push_back({"repeat beyond xsize", RunLengthFile(4, 1, 1, {{0x05, 1, 0x00}})});
  cases.push_back({"copy beyond xsize", RunLengthFile(4, 1, 1, {{0x83, 1, 2, 3, 0x82, 4, 5, 0x00}})});
  cases.push_back({"copy beyond the stored row", RunLengthFile(4, 1, 1, {{0x84, 1, 2}})});
  cases.push_back({"repeat without its value", RunLengthFile(4, 1, 1, {{0x01, 7, 0x02}})});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ReadBytes(c.file, "refused.rgb"), nullptr);
  }
  EXPECT_EQ(ReadRGB(TempPath("missing.rgb").c_str()), nullptr);
  // The unchanged file is read, so that each case above fails for its own reason.
  EXPECT_NE(ReadBytes(good, "good.rgb"), nullptr);
}

// --- ImageMagick as the peer -------------------------------------------------

bool HaveConvert()
{
  std::FILE* pipe = popen("convert -version 2>/dev/null", "r");
  if (!pipe) return false;
  char line[256] = {};
  const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
  const int status = pclose(pipe);
  return read && status == 0 && std::string(line).find("ImageMagick") != std::string::npos;
}

int RunCommand(const std::string& iCommand) { return std::system((iCommand + " 2>&1").c_str()); }

// The image's rows in reverse order: the other tool's row 0 is the bottom.
Bytes Flipped(const Bytes& iPixels, int iWidth, int iHeight, int iChannels)
{
  Bytes flipped(iPixels.size());
  const size_t stride = size_t(iWidth) * iChannels;
  for (int y = 0; y < iHeight; ++y)
    std::copy_n(iPixels.begin() + std::ptrdiff_t(y * stride), stride, flipped.begin() + std::ptrdiff_t((iHeight - 1 - y) * stride));
  return flipped;
}

TEST(RGBImageFile, FilesOfAnotherToolReadCorrectly)
{
  if (!HaveConvert()) GTEST_SKIP() << "ImageMagick's convert is not installed (Debian package imagemagick)";
  const int width = 37;
  const int height = 23;
  const struct {
    const char* what;
    PYXPixelImageFormat format;
    const char* input;   // how convert reads the raw bytes
    const char* options;
    int storage;  // what the file must hold, so that each path is exercised
    int bytes;
  } cases[] = {
      {"RGB uncompressed", RGB, "rgb", "-depth 8 -compress None", 0, 1},
      {"RGB run-length", RGB, "rgb", "-depth 8 -compress RLE", 1, 1},
      {"RGBA uncompressed", RGBA, "rgba", "-depth 8 -compress None", 0, 1},
      {"RGBA run-length", RGBA, "rgba", "-depth 8 -compress RLE", 1, 1},
      {"grey run-length", L, "gray", "-depth 8 -compress RLE", 1, 1},
      {"RGB 16 bits per channel", RGB, "rgb", "-depth 16 -compress None", 0, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ImagePtr image = MakeRunsAndNoise(width, height, c.format);
    const std::string raw = TempPath("peer.raw");
    const std::string sgi = TempPath("peer.sgi");
    WriteFile(raw, PixelBytes(*image));
    ASSERT_EQ(RunCommand("convert -size " + std::to_string(width) + "x" + std::to_string(height) + " -depth 8 " + c.input +
                  ":" + raw + " " + c.options + " sgi:" + sgi),
              0);
    const Bytes file = ReadFile(sgi);
    ASSERT_GE(file.size(), 12u);
    EXPECT_EQ(file[2], c.storage);
    EXPECT_EQ(file[3], c.bytes);
    const ImagePtr read(ReadRGB(sgi.c_str()));
    std::remove(raw.c_str());
    std::remove(sgi.c_str());
    ExpectImage(read.get(), c.format, width, height, Flipped(PixelBytes(*image), width, height, PYXChannelCount(c.format)));
  }
}

TEST(RGBImageFile, OurFilesReadCorrectlyInAnotherTool)
{
  if (!HaveConvert()) GTEST_SKIP() << "ImageMagick's convert is not installed (Debian package imagemagick)";
  const int width = 29;
  const int height = 17;
  for (PYXPixelImageFormat format : {RGB, RGBA}) {
    SCOPED_TRACE(format);
    const ImagePtr image = MakeRunsAndNoise(width, height, format);
    const std::string sgi = TempPath("ours.sgi");
    const std::string raw = TempPath("ours.raw");
    ASSERT_EQ(WriteRGB(sgi.c_str(), image.get()), PYXWriteRGBSuccess);
    const char* output = format == RGBA ? "rgba" : "rgb";
    ASSERT_EQ(RunCommand("convert sgi:" + sgi + " -depth 8 " + output + ":" + raw), 0);
    const Bytes read = ReadFile(raw);
    std::remove(raw.c_str());
    std::remove(sgi.c_str());
    EXPECT_EQ(read, Flipped(PixelBytes(*image), width, height, PYXChannelCount(format)));
  }
}

}  // namespace
