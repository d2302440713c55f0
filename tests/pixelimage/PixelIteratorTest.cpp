/*
 * Checks how a pixel iterator walks an image by rows, by columns and by direct moves, and what it
 * reports at the edges. The parameterised tests run per pixel format on a small patterned image
 * and compare the current colour with one rebuilt from the pattern. Row steps carry on into the
 * neighbouring row and raise a flag; column steps stop at the last row and return 0. The plain
 * tests cover allocation, formats without an iterator and images without pixels.
 */
#include <gtest/gtest.h>

#include <memory>

#include "AllocationCounter.h"
#include "PYXMMediaPixelImage.h"
#include "TestImages.h"

namespace {

using IteratorPtr = std::unique_ptr<PYXMMPIImagePixelIterator>;

// Holds a pattern image and the matching colorSpec for the format under test. SetUp builds both
// anew for each test, so CompareRows can overwrite pixels without disturbing the others.
class PixelIteratorTest : public ::testing::TestWithParam<PYXPixelImageFormat> {
 protected:
  // Width and height differ, so that a mix-up of x and y or of their bounds can show.
  static constexpr int kWidth = 4;
  static constexpr int kHeight = 3;

  void SetUp() override
  {
    _image = MakePatternImage(kWidth, kHeight, GetParam());
    _spec.reset(PYXMMPIPixelColorSpec::CreatePixelColorSpec(GetParam(), nullptr));
  }
  // Builds the expected colour from the pattern bytes of (iX, iY) and requires both spec and
  // colour to match. The bytes sit in a local so that they outlive the temporary colour made from
  // them.
  bool IsPatternAt(const PYXMMPIPixelColor& iColor, int iX, int iY) const
  {
    const std::vector<unsigned char> bytes = PatternPixel(GetParam(), iX, iY);
    return iColor.HasSameSpecAndColorThan(PYXMMPIPixelColor(_spec.get(), bytes.data()));
  }

  ImagePtr _image;
  ColorSpecPtr _spec;
};

TEST_P(PixelIteratorTest, ForwardWalkVisitsEveryPixelInRasterOrder)
{
  IteratorPtr it(PYXMMPIPixelImageAccess::GetIterator(*_image));
  ASSERT_NE(nullptr, it);
  // The colour object is taken once: it must follow the iterator.
  const PYXMMPIPixelColor& color = it->GetCurrentColor();
  EXPECT_FALSE(it->IsDone());
  EXPECT_FALSE(it->IsRowEnd());
  for (int y = 0; y < kHeight; ++y) {
    int x = 0;
    // The flag raised at the end of one row is still up when the next row begins, so it can only
    // be tested after a step; a plain while loop would skip the later rows.
    do {
      ASSERT_FALSE(it->IsDone());
      EXPECT_TRUE(IsPatternAt(color, x, y)) << x << "," << y;
      it->NextInRow();
      ++x;
      // The row-end flag rises exactly when the step leaves the row.
      EXPECT_EQ(x == kWidth, it->IsRowEnd() != 0) << x << "," << y;
    } while (!it->IsRowEnd());
    EXPECT_EQ(kWidth, x);
    EXPECT_EQ(y == kHeight - 1, it->IsDone() != 0);
  }
  // Done: further steps do nothing, and the colour stays the last pixel's.
  it->NextInRow();
  EXPECT_TRUE(it->IsDone());
  EXPECT_TRUE(IsPatternAt(color, kWidth - 1, kHeight - 1));
  // MoveTo also brings a finished iterator back into use.
  ASSERT_EQ(1, it->MoveTo(1, 1));
  EXPECT_FALSE(it->IsDone());
  EXPECT_FALSE(it->IsRowEnd());
  EXPECT_TRUE(IsPatternAt(color, 1, 1));
}

TEST_P(PixelIteratorTest, BackwardWalkFromTheLastPixel)
{
  IteratorPtr it(PYXMMPIPixelImageAccess::GetIterator(*_image));
  ASSERT_EQ(1, it->MoveTo(kWidth - 1, kHeight - 1));
  for (int y = kHeight - 1; y >= 0; --y) {
    int x = kWidth - 1;
    do {
      ASSERT_FALSE(it->IsDone());
      EXPECT_TRUE(IsPatternAt(it->GetCurrentColor(), x, y)) << x << "," << y;
      it->PreviousInRow();
      --x;
      // IsRowStart tells that a step left the row, not that x is 0: the step from 1 to 0 keeps it
      // down, and the next one, which makes x -1 here, raises it.
      EXPECT_EQ(x < 0, it->IsRowStart() != 0) << x << "," << y;
      EXPECT_FALSE(it->IsRowEnd());
    } while (!it->IsRowStart());
    EXPECT_EQ(y == 0, it->IsDone() != 0);
  }
  it->PreviousInRow();
  EXPECT_TRUE(it->IsDone());
  EXPECT_TRUE(IsPatternAt(it->GetCurrentColor(), 0, 0));
}

TEST_P(PixelIteratorTest, ColumnStepsAndMoveTo)
{
  IteratorPtr it(PYXMMPIPixelImageAccess::GetIterator(*_image));
  const PYXMMPIPixelColor& color = it->GetCurrentColor();
  for (int x = 0; x < kWidth; ++x) {
    ASSERT_EQ(1, it->MoveTo(x, 0));
    int y = 0;
    do {
      EXPECT_TRUE(IsPatternAt(color, x, y)) << x << "," << y;
      ++y;
    } while (it->NextInColumn());
    EXPECT_EQ(kHeight, y);
    // Still on the last row of the column, not done.
    EXPECT_FALSE(it->IsDone());
    EXPECT_TRUE(IsPatternAt(color, x, kHeight - 1));
  }
  // A failed MoveTo leaves the position (and colour) alone.
  ASSERT_EQ(1, it->MoveTo(2, 1));
  for (auto [x, y] : {std::pair{-1, 0}, {kWidth, 0}, {0, -1}, {0, kHeight}}) {
    EXPECT_EQ(0, it->MoveTo(x, y));
    EXPECT_TRUE(IsPatternAt(color, 2, 1));
  }
  // A row step after a column step goes on from the new position.
  it->NextInRow();
  EXPECT_TRUE(IsPatternAt(color, 3, 1));
  EXPECT_FALSE(it->IsRowEnd());
  // The flag of a row end is lowered by the next move.
  it->NextInRow();
  EXPECT_TRUE(it->IsRowEnd());
  EXPECT_TRUE(IsPatternAt(color, 0, 2));
  // A refused column step is no move, so the flag raised on arrival at (0, 2) stays up until the
  // row step below lowers it.
  EXPECT_EQ(1, it->NextInColumn() == 0);  // row 2 is the last
  EXPECT_TRUE(it->IsRowEnd());
  it->NextInRow();
  EXPECT_FALSE(it->IsRowEnd());
}

TEST_P(PixelIteratorTest, CompareRows)
{
  // Rows 0 and 2 made equal to row 1 except for the last byte of row 2.
  unsigned char* pixels = BufferOf(*_image);
  const size_t rowBytes = static_cast<size_t>(kWidth) * PYXBytesPerPixel(GetParam());
  std::memcpy(pixels, pixels + rowBytes, rowBytes);
  std::memcpy(pixels + 2 * rowBytes, pixels + rowBytes, rowBytes);
  // Rows are packed without padding, so this is the last byte of pixel (3, 2); with 3 bytes per
  // pixel it is byte 35.
  pixels[3 * rowBytes - 1] ^= 1;
  IteratorPtr it(PYXMMPIPixelImageAccess::GetIterator(*_image));
  ASSERT_EQ(1, it->MoveTo(3, 2));
  EXPECT_EQ(0, it->CompareRows(0, 1));
  EXPECT_EQ(0, it->CompareRows(1, 1));
  // Positive only says that the rows differ, whichever comes first; negative is kept for a row
  // index outside the image.
  EXPECT_GT(it->CompareRows(2, 1), 0);
  EXPECT_GT(it->CompareRows(0, 2), 0);
  EXPECT_LT(it->CompareRows(-1, 0), 0);
  EXPECT_LT(it->CompareRows(0, kHeight), 0);
  EXPECT_LT(it->CompareRows(kHeight, 0), 0);
  // Comparing rows does not move the iterator.
  const std::vector<unsigned char> last(pixels + 3 * rowBytes - PYXBytesPerPixel(GetParam()), pixels + 3 * rowBytes);
  // This pixel holds the flipped byte and no longer fits the pattern, so the expected colour comes
  // from the buffer.
  EXPECT_TRUE(it->GetCurrentColor().HasSameSpecAndColorThan(PYXMMPIPixelColor(_spec.get(), last.data())));
}

TEST_P(PixelIteratorTest, SingleColumnImageEndsEveryRowAtOnce)
{
  ImagePtr column(MakePatternImage(1, 3, GetParam()));
  IteratorPtr it(PYXMMPIPixelImageAccess::GetIterator(*column));
  for (int y = 0; y < 3; ++y) {
    EXPECT_TRUE(IsPatternAt(it->GetCurrentColor(), 0, y));
    it->NextInRow();
    EXPECT_TRUE(it->IsRowEnd());
  }
  EXPECT_TRUE(it->IsDone());
}

std::string ParamName(const ::testing::TestParamInfo<PYXPixelImageFormat>& iInfo) { return FormatName(iInfo.param); }

INSTANTIATE_TEST_SUITE_P(EveryFormat, PixelIteratorTest, ::testing::ValuesIn(kPixelFormats), ParamName);

TEST(PixelIterator, StepsDoNotAllocate)
{
  for (PYXPixelImageFormat format : kPixelFormats) {
    SCOPED_TRACE(format);
    ImagePtr image(MakePatternImage(64, 32, format));
    IteratorPtr it(PYXMMPIPixelImageAccess::GetIterator(*image));
    // Read once the image and iterator exist, so that only the walks are measured and not their
    // setup.
    const long before = AllocationCount();
    long visited = 0;
    unsigned int sum = 0;
    do {
      sum += it->GetCurrentColor().GetUCHARi(0);
      it->NextInRow();
      ++visited;
    } while (!it->IsDone());
    for (int x = 0; x < 64; ++x) {
      it->MoveTo(x, 0);
      while (it->NextInColumn()) sum += it->GetCurrentColor().GetUCHARi(0);
    }
    it->MoveTo(63, 31);
    while (!it->IsDone()) it->PreviousInRow();
    sum += static_cast<unsigned int>(it->CompareRows(0, 31));
    EXPECT_EQ(before, AllocationCount());
    EXPECT_EQ(64 * 32, visited);
    EXPECT_NE(0u, sum);
  }
}

TEST(PixelIterator, NoIteratorForBilevelOrUnsupported)
{
  ImagePtr bilevel(new PYXPixelImage(3, 2, Bilevel));
  ImagePtr unsupported(new PYXPixelImage(3, 2, Unsupported));
  EXPECT_EQ(nullptr, PYXMMPIPixelImageAccess::GetIterator(*bilevel));
  EXPECT_EQ(nullptr, PYXMMPIPixelImageAccess::GetIterator(*unsupported));
}

// An image without pixels still gets an iterator, but one that refuses moves and ignores steps.
// Its colour does not even match its own spec, so callers must test IsDone before using it.
TEST(PixelIterator, EmptyImageIsDoneFromTheStart)
{
  for (auto [width, height] : {std::pair{0, 0}, {3, 0}, {0, 3}}) {
    ImagePtr image(new PYXPixelImage(width, height, RGB));
    IteratorPtr it(PYXMMPIPixelImageAccess::GetIterator(*image));
    ASSERT_NE(nullptr, it);
    EXPECT_TRUE(it->IsDone());
    EXPECT_EQ(0, it->MoveTo(0, 0));
    EXPECT_EQ(0, it->NextInColumn());
    it->NextInRow();
    it->PreviousInRow();
    EXPECT_TRUE(it->IsDone());
    EXPECT_LT(it->CompareRows(0, 0), 0);
    EXPECT_FALSE(it->GetCurrentColor().HasSameSpecThan(it->GetCurrentColor()));
  }
}

}  // namespace
