/*
 * Checks that Mirror flips an image in place, for byte, float and Bilevel formats, and that
 * refused calls leave it as it was. The contents are copied before the call and then compared with
 * a flip computed pixel by pixel in FlippedBytes or ReversedRow, or with the copy itself where
 * nothing may change. Bilevel rows are held coded, so they are written with CCITT::encode and read
 * back with CCITT::decode, while CodedRows compares them undecoded. The last argument of Mirror is
 * 1 to apply the flip and 0 to ask for an answer alone.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "CCITT.h"
#include "GeometryTestSupport.h"
#include "PYXMMediaImageProcessor.h"

namespace {

// An image of iFormat whose every byte differs from its neighbours, so
// that any misplaced byte shows.
PYXPixelImage* NumberedImage(int iWidth, int iHeight, PYXPixelImageFormat iFormat)
{
  auto* image = new PYXPixelImage(iWidth, iHeight, iFormat);
  unsigned char* bytes = image->GetPixelsToModify();
  // Float images give no byte pointer and are filled through their float memory instead. Odd float
  // values do no harm, as the bytes are compared and not the numbers.
  if (!bytes) bytes = reinterpret_cast<unsigned char*>(image->GetFloatingPixelsToModify());
  const size_t count = static_cast<size_t>(iWidth) * iHeight * image->GetbytesPerPixel();
  // The values repeat after 256 bytes; the largest image made here, 3 x 4 with 16 bytes per pixel,
  // has 192, so its bytes are all different.
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<unsigned char>(i * 7 + 1);
  return image;
}

// Pixel (x, y) of the result comes from the source pixel the flip maps it to.
std::vector<unsigned char> FlippedBytes(const std::vector<unsigned char>& iBytes, int iWidth, int iHeight,
                                        int iBytesPerPixel, bool iHorizontal, bool iVertical)
{
  std::vector<unsigned char> out(iBytes.size());
  for (int y = 0; y < iHeight; ++y)
    for (int x = 0; x < iWidth; ++x) {
      // With a width of 5, x = 0 comes from 4 and the middle x = 2 from itself. Whole pixels are
      // copied, so the channels keep their order.
      const int fromX = iHorizontal ? iWidth - 1 - x : x;
      const int fromY = iVertical ? iHeight - 1 - y : y;
      std::memcpy(&out[(static_cast<size_t>(y) * iWidth + x) * iBytesPerPixel],
                  &iBytes[(static_cast<size_t>(fromY) * iWidth + fromX) * iBytesPerPixel], iBytesPerPixel);
    }
  return out;
}

TEST(Mirror, BytePathMovesEveryPixelWhereItBelongs)
{
  const PYXPixelImageFormat formats[] = {L, LA, RGB, RGBA};
  // One row, one column, and odd and even sides, so flips run with and without a middle row or
  // column that must stay in place.
  const int shapes[][2] = {{3, 1}, {1, 4}, {5, 3}, {4, 2}, {6, 5}};
  const PYXMMIMirrorType types[] = {MirrorNone, MirrorHorizontal, MirrorVertical, MirrorBoth};
  for (PYXPixelImageFormat format : formats)
    for (const auto& shape : shapes)
      for (PYXMMIMirrorType type : types) {
        SCOPED_TRACE(testing::Message() << "format " << format << ", " << shape[0] << "x" << shape[1] << ", type "
                                        << type);
        ImagePtr image(NumberedImage(shape[0], shape[1], format));
        const std::vector<unsigned char> before = PixelBytes(*image.get());
        ASSERT_EQ(S_OK, PYXMMediaImageProcessor::Mirror(*image.get(), type, nullptr, 1));
        const bool horizontal = type == MirrorHorizontal || type == MirrorBoth;
        const bool vertical = type == MirrorVertical || type == MirrorBoth;
        EXPECT_EQ(FlippedBytes(before, shape[0], shape[1], image->GetbytesPerPixel(), horizontal, vertical),
                  PixelBytes(*image.get()));
      }
}

TEST(Mirror, ThreePixelRow)
{
  ImagePtr image(new PYXPixelImage(3, 1, RGB));
  const unsigned char abc[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  std::memcpy(image->GetPixelsToModify(), abc, 9);
  // With one row a vertical flip has nothing to exchange; the horizontal one swaps pixels 0 and 2
  // around the middle.
  ASSERT_EQ(S_OK, PYXMMediaImageProcessor::Mirror(*image.get(), MirrorVertical, nullptr, 1));
  EXPECT_EQ(std::vector<unsigned char>(abc, abc + 9), PixelBytes(*image.get()));
  ASSERT_EQ(S_OK, PYXMMediaImageProcessor::Mirror(*image.get(), MirrorHorizontal, nullptr, 1));
  EXPECT_EQ((std::vector<unsigned char>{7, 8, 9, 4, 5, 6, 1, 2, 3}), PixelBytes(*image.get()));
}

// Float pixels are 12 or 16 bytes: rows may be exchanged, pixels not swapped.
TEST(Mirror, FloatImagesFlipVerticallyOnly)
{
  const PYXPixelImageFormat formats[] = {RGBFloat, RGBAFloat};
  for (PYXPixelImageFormat format : formats) {
    SCOPED_TRACE(format);
    ImagePtr image(NumberedImage(3, 4, format));
    const std::vector<unsigned char> before = PixelBytes(*image.get());
    EXPECT_EQ(E_NOTIMPL, PYXMMediaImageProcessor::Mirror(*image.get(), MirrorHorizontal, nullptr, 1));
    EXPECT_EQ(before, PixelBytes(*image.get()));
    // MirrorBoth is refused as a whole: the comparison after it would show a vertical half that
    // had been carried out.
    EXPECT_EQ(E_NOTIMPL, PYXMMediaImageProcessor::Mirror(*image.get(), MirrorBoth, nullptr, 1));
    EXPECT_EQ(before, PixelBytes(*image.get()));
    EXPECT_EQ(S_OK, PYXMMediaImageProcessor::Mirror(*image.get(), MirrorVertical, nullptr, 1));
    EXPECT_EQ(FlippedBytes(before, 3, 4, image->GetbytesPerPixel(), false, true), PixelBytes(*image.get()));
  }
}

// A Bilevel image with random rows of iWidth pixels, and those rows.
PYXPixelImage* RandomBilevel(int iWidth, int iHeight, std::mt19937& ioRandom,
                             std::vector<std::vector<unsigned char>>& oRows)
{
  auto* image = new PYXPixelImage(iWidth, iHeight, Bilevel);
  oRows.clear();
  for (int y = 0; y < iHeight; ++y) {
    std::vector<unsigned char> row((iWidth + 7) / 8, 0);
    // Pixels are packed from the high bit down: pixel 9 is mask 0x40 in byte 1. Padding bits stay
    // 0, so rows can be compared as whole bytes.
    for (int x = 0; x < iWidth; ++x)
      if (ioRandom() & 1) row[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
    // coded is a reference to the image's own row pointer. The old buffer is freed before the
    // pointer is cleared, or it would leak; encode then puts the new buffer there, and its length
    // must be stored with it for decoding.
    unsigned char*& coded = image->GetPixelsRuns(y);
    ::operator delete(coded);
    coded = nullptr;
    image->GetPixelsRunsLength(y) = CCITT::encode(coded, row.data(), iWidth);
    oRows.push_back(row);
  }
  return image;
}

std::vector<unsigned char> DecodedRow(PYXPixelImage& iImage, int iRow, int iWidth)
{
  std::vector<unsigned char> row((iWidth + 7) / 8, 0);
  EXPECT_EQ(0, CCITT::decode(row.data(), iImage.GetPixelsRuns(iRow), iImage.GetPixelsRunsLength(iRow), iWidth));
  return row;
}

std::vector<unsigned char> ReversedRow(const std::vector<unsigned char>& iRow, int iWidth)
{
  std::vector<unsigned char> out(iRow.size(), 0);
  // With a width of 10, pixel 0 moves from mask 0x80 of byte 0 to pixel 9, mask 0x40 of byte 1.
  // Reversing bytes and bits alone would leave the 6 padding bits in front.
  for (int x = 0; x < iWidth; ++x)
    if (iRow[x / 8] & (0x80 >> (x % 8))) out[(iWidth - 1 - x) / 8] |= static_cast<unsigned char>(0x80 >> ((iWidth - 1 - x) % 8));
  return out;
}

// Every width from 1 to 17 covers whole bytes and every amount of padding.
TEST(Mirror, BilevelRowsOfEveryWidth)
{
  std::mt19937 random(42);
  const PYXMMIMirrorType types[] = {MirrorHorizontal, MirrorVertical, MirrorBoth};
  for (int width = 1; width <= 17; ++width)
    for (PYXMMIMirrorType type : types) {
      SCOPED_TRACE(testing::Message() << "width " << width << ", type " << type);
      const int height = 3;
      std::vector<std::vector<unsigned char>> rows;
      ImagePtr image(RandomBilevel(width, height, random, rows));
      ASSERT_EQ(S_OK, PYXMMediaImageProcessor::Mirror(*image.get(), type, nullptr, 1));
      for (int y = 0; y < height; ++y) {
        // A vertical flip takes row 0 from row 2; MirrorBoth does the same and reverses the pixels
        // as well.
        const auto& from = rows[type == MirrorHorizontal ? y : height - 1 - y];
        const auto expected = type == MirrorVertical ? from : ReversedRow(from, width);
        // The decoded row also shows the padding bits, which must stay zero.
        EXPECT_EQ(expected, DecodedRow(*image.get(), y, width)) << "row " << y;
      }
    }
}

TEST(Mirror, BilevelSinglePixels)
{
  struct Case {
    int width;
    std::vector<unsigned char> row, expected;
  } cases[] = {
      {10, {0x80, 0x00}, {0x00, 0x40}},  // pixel 0 -> pixel 9
      {16, {0xC0, 0x00}, {0x00, 0x03}},  // pixels 0 and 1 -> 14 and 15
      {1, {0x80}, {0x80}},               // a single pixel stays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    ImagePtr image(new PYXPixelImage(c.width, 1, Bilevel));
    unsigned char*& coded = image->GetPixelsRuns(0);
    ::operator delete(coded);
    coded = nullptr;
    image->GetPixelsRunsLength(0) = CCITT::encode(coded, c.row.data(), c.width);
    ASSERT_EQ(S_OK, PYXMMediaImageProcessor::Mirror(*image.get(), MirrorHorizontal, nullptr, 1));
    EXPECT_EQ(c.expected, DecodedRow(*image.get(), 0, c.width));
  }
}

// Copies the coded bytes without decoding, so it also works for a row that cannot be decoded.
std::vector<std::vector<unsigned char>> CodedRows(PYXPixelImage& iImage, int iHeight)
{
  std::vector<std::vector<unsigned char>> rows;
  for (int y = 0; y < iHeight; ++y) {
    const unsigned char* coded = iImage.GetPixelsRuns(y);
    rows.emplace_back(coded, coded + iImage.GetPixelsRunsLength(y));
  }
  return rows;
}

// A row that cannot be decoded fails the flip before any row is replaced.
TEST(Mirror, MalformedBilevelRowFailsWithTheImageUnchanged)
{
  std::mt19937 random(7);
  std::vector<std::vector<unsigned char>> rows;
  ImagePtr image(RandomBilevel(12, 3, random, rows));
  // Row 1 says nothing at all: its 12 pixels are missing.
  image->GetPixelsRunsLength(1) = 0;
  // The copy is taken after row 1 is damaged. Row 0 is intact and comes first, so a flip that
  // replaced rows as it went could show there.
  const auto before = CodedRows(*image.get(), 3);
  EXPECT_EQ(E_FAIL, PYXMMediaImageProcessor::Mirror(*image.get(), MirrorHorizontal, nullptr, 1));
  EXPECT_EQ(before, CodedRows(*image.get(), 3));
}

// type is an int so that the table can hold values outside the enumeration, such as 4 and -1;
// apply is the last argument of Mirror.
struct ResultCase {
  const char* what;
  PYXPixelImageFormat format;
  int type;
  unsigned char apply;
  HRESULT expected;
};

// Result codes, each with the image byte-identical afterwards.
TEST(Mirror, ResultCodesThatChangeNothing)
{
  // The same unknown type 4 gives E_NOTIMPL on RGB but S_OK on Bilevel, where the coded rows must
  // still be untouched.
  const ResultCase cases[] = {
      {"answer-only on Bilevel", Bilevel, MirrorHorizontal, 0, S_OK},
      {"answer-only on Unsupported", Unsupported, MirrorHorizontal, 0, E_FAIL},
      {"applying on Unsupported", Unsupported, MirrorVertical, 1, E_FAIL},
      {"answer-only on RGB", RGB, MirrorBoth, 0, S_OK},
      {"type 0", RGB, MirrorNone, 1, S_OK},
      {"type 4 on RGB", RGB, 4, 1, E_NOTIMPL},
      {"type -1 on RGBA", RGBA, -1, 1, E_NOTIMPL},
      {"type 4 on Bilevel", Bilevel, 4, 1, S_OK},
  };
  for (const ResultCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::mt19937 random(3);
    std::vector<std::vector<unsigned char>> rows;
    ImagePtr image(c.format == Bilevel ? RandomBilevel(9, 4, random, rows) : NumberedImage(5, 4, c.format));
    const auto bytes = PixelBytes(*image.get());
    // Bilevel contents are in the coded rows and byte contents in the pixels, so both are
    // compared.
    const auto coded = CodedRows(*image.get(), 4);
    EXPECT_EQ(c.expected,
              PYXMMediaImageProcessor::Mirror(*image.get(), static_cast<PYXMMIMirrorType>(c.type), nullptr, c.apply));
    EXPECT_EQ(bytes, PixelBytes(*image.get()));
    EXPECT_EQ(coded, CodedRows(*image.get(), 4));
  }
}

// A byte image without pixels has nothing to flip.
TEST(Mirror, EmptyImageFails)
{
  ImagePtr image(new PYXPixelImage(0, 3, RGB));
  EXPECT_EQ(E_FAIL, PYXMMediaImageProcessor::Mirror(*image.get(), MirrorHorizontal, nullptr, 1));
  EXPECT_EQ(E_FAIL, PYXMMediaImageProcessor::Mirror(*image.get(), MirrorVertical, nullptr, 1));
  // Bilevel rows of no pixels, and no rows, are reversed without harm.
  const int shapes[][2] = {{0, 3}, {5, 0}};
  // The 0 x 3 shape that fails as RGB succeeds here.
  for (const auto& shape : shapes) {
    ImagePtr bilevel(new PYXPixelImage(shape[0], shape[1], Bilevel));
    EXPECT_EQ(S_OK, PYXMMediaImageProcessor::Mirror(*bilevel.get(), MirrorBoth, nullptr, 1));
  }
}

}  // namespace
