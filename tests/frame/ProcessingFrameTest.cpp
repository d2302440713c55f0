/*
 * Checks the format lookup and size functions of the raster processor, and the creating calls that
 * must give no image. Results are compared with fixed numbers, formats or null pointers. The tests
 * share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <vector>

#include "PYXMMediaRasterProcessor.h"
#include "TestImages.h"

namespace {

TEST(PYXMMediaImagePixelFormat, BitsPerPixel)
{
  // The integers are cast to the enum, so numbers such as -2 and 1000 can be tried too: they must
  // give 0 bits.
  struct Case {
    int value;
    int bits;
  } cases[] = {{-2, 0}, {-1, 0}, {0, 1}, {1, 8}, {2, 16}, {3, 24}, {4, 32}, {5, 16},
               {17, 16}, {18, 24}, {19, 32}, {21, 32}, {22, 0}, {1000, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(c.bits, PYXMMediaImageGetBitPerPixel(static_cast<PYXMMediaImagePixelFormat>(c.value)));
  }
}

TEST(PYXMMediaImagePixelFormat, FromPixelImageFormat)
{
  EXPECT_EQ(Grey8, PYXMMediaImageGetPixelFormat(L));
  EXPECT_EQ(GreyAlpha16, PYXMMediaImageGetPixelFormat(LA));
  EXPECT_EQ(RGB24, PYXMMediaImageGetPixelFormat(RGB));
  EXPECT_EQ(RGBA32, PYXMMediaImageGetPixelFormat(RGBA));
  EXPECT_EQ(Bilevel1, PYXMMediaImageGetPixelFormat(Bilevel));
  EXPECT_EQ(Invalid, PYXMMediaImageGetPixelFormat(Unsupported));
  EXPECT_EQ(Invalid, PYXMMediaImageGetPixelFormat(RGBFloat));
  EXPECT_EQ(Invalid, PYXMMediaImageGetPixelFormat(RGBAFloat));
}

TEST(PYXMMediaImagePixelFormat, BitmapSize)
{
  const ImagePtr rgb(new PYXPixelImage(3, 2, RGB));
  EXPECT_EQ(18, PYXMMediaImageGetBitmapSize(*rgb));

  const ImagePtr bilevel(new PYXPixelImage(8, 2, Bilevel));
  ::operator delete(bilevel->GetPixelsRuns(0));
  // The old run was freed first, since overwriting its pointer would lose it; pointer and length
  // must change together.
  bilevel->GetPixelsRuns(0) = static_cast<unsigned char*>(::operator new(5));
  bilevel->GetPixelsRunsLength(0) = 5;
  ::operator delete(bilevel->GetPixelsRuns(1));
  bilevel->GetPixelsRuns(1) = static_cast<unsigned char*>(::operator new(7));
  bilevel->GetPixelsRunsLength(1) = 7;
  // 148 is 136 plus the 12 bytes of the two runs, 5 + 7, so a changed run length changes the size.
  EXPECT_EQ(148, PYXMMediaImageGetBitmapSize(*bilevel));

  const ImagePtr floats(new PYXPixelImage(4, 4, RGBFloat));
  EXPECT_EQ(136, PYXMMediaImageGetBitmapSize(*floats));
}

TEST(PYXMMediaImageProcessorFrame, CreatingFrameRefusesBilevelAndUnsupported)
{
  for (PYXPixelImageFormat format : {Bilevel, Unsupported}) {
    const ImagePtr image(new PYXPixelImage(4, 4, format));
    EXPECT_EQ(nullptr, PYXMMediaImageProcessor::CreateFiltered(*image, FilterMean, 1, nullptr));
    EXPECT_EQ(nullptr, PYXMMediaImageProcessor::CreateAntialiased(*image, 0, nullptr));
    // A refused call must leave the reference count as it was, with the caller's one reference.
    EXPECT_EQ(1u, image->GetRefCount());
  }
}

TEST(PYXMMediaImageProcessorFrame, CreateResampledAlwaysGivesNull)
{
  const ImagePtr image(new PYXPixelImage(4, 4, RGB));
  EXPECT_EQ(nullptr, PYXMMediaImageProcessor::CreateResampled(*image, 2, 2, ResampleBilinear, nullptr));
}

TEST(PYXMMediaImageProcessorFrame, MarkerIsOne) { EXPECT_EQ(1, PYXMMediaRasterProcessorIsPresent()); }

}  // namespace
