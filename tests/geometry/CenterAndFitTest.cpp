/*
 * Checks the fitting of an image into a rectangle with its ratio kept and the rest of the canvas
 * left as margin. Expected canvases are put together apart from the tested routine: Composed fills
 * the margin and pastes a copy from CreateZoomedImage at an offset worked out by hand, and
 * PixelBytes makes both sides comparable as bytes. The result may be the source image itself with
 * one more reference, so reference counts are checked beside the pixels. Refusals must give null
 * and leave the source's bytes and count as they were.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "GeometryTestSupport.h"
#include "PYXMMIResize.h"
#include "PYXMMPIPixelColor.h"

namespace {

// An image whose every byte is nonzero and differs from its neighbours, so
// that the black margins of a canvas and any misplaced pixel show.
PYXPixelImage* PatternImage(int iWidth, int iHeight, PYXPixelImageFormat iFormat)
{
  auto* image = new PYXPixelImage(iWidth, iHeight, iFormat);
  unsigned char* bytes = image->GetPixelsToModify();
  const size_t count = static_cast<size_t>(iWidth) * iHeight * image->GetbytesPerPixel();
  // Values run from 40 to 239: i = 1 gives 77, and i = 6 gives 40 + 222 % 200 = 62. The null test
  // lets formats without byte pixels through unfilled, as the refusal cases need.
  for (size_t i = 0; bytes && i < count; ++i) bytes[i] = static_cast<unsigned char>(40 + (i * 37) % 200);
  return image;
}

PYXMMPIPixelColor MakeColor(PYXPixelImageFormat iFormat, std::vector<unsigned char> iChannels)
{
  PYXMMPIPixelColorSpec* colorSpec = PYXMMPIPixelColorSpec::CreatePixelColorSpec(iFormat, nullptr);
  // The channels came in by value, so they can be padded here to 16 bytes, room for a pixel of
  // four floats; an empty list becomes zeros.
  iChannels.resize(16, 0);
  PYXMMPIPixelColor color(colorSpec, iChannels.data());
  colorSpec->Release();
  return color;
}

// The canvas expected: iMargin everywhere, iInset's pixels at (iX, iY).
std::vector<unsigned char> Composed(int iWidth, int iHeight, int iBytesPerPixel, const std::vector<unsigned char>& iMargin,
                                    const PYXPixelImage& iInset, int iX, int iY)
{
  std::vector<unsigned char> canvas;
  // iMargin must be one pixel of iBytesPerPixel bytes, or the offsets below would miss their
  // pixels.
  for (int i = 0; i < iWidth * iHeight; ++i) canvas.insert(canvas.end(), iMargin.begin(), iMargin.end());
  int insetWidth = 0;
  int insetHeight = 0;
  iInset.GetSize(insetWidth, insetHeight);
  const std::vector<unsigned char> inset = PixelBytes(iInset);
  // Rows are copied one by one because the canvas may be wider than the inset. With width 4, 2
  // bytes per pixel, iX = 1 and iY = 0, row 1 starts at byte (1 x 4 + 1) x 2 = 10. Nothing is
  // clipped, so the inset must lie within the canvas.
  for (int y = 0; y < insetHeight; ++y)
    std::memcpy(&canvas[((static_cast<size_t>(iY) + y) * iWidth + iX) * iBytesPerPixel],
                &inset[static_cast<size_t>(y) * insetWidth * iBytesPerPixel],
                static_cast<size_t>(insetWidth) * iBytesPerPixel);
  return canvas;
}

// The last four numbers are the expected size of the scaled image and its top left corner on the
// canvas.
struct FitCase {
  const char* what;
  PYXPixelImageFormat format;
  int width, height, rectWidth, rectHeight;
  int fittedWidth, fittedHeight, x, y;
};

TEST(CenterAndFit, FitsAndCentres)
{
  // The tighter side fills the rectangle and the other follows by integer division: 200 x 100 in
  // 100 x 100 gives a height of 100 x 100 / 200 = 50 and a top margin of (100 - 50) / 2 = 25.
  const FitCase cases[] = {
      {"wider", RGB, 200, 100, 100, 100, 100, 50, 0, 25},
      {"taller", RGB, 100, 200, 100, 100, 50, 100, 25, 0},
      // 1 x 10 / 1000 is 0, raised to 1; (10 - 1) / 2 rounds down to 4.
      {"a line keeps one row", L, 1000, 1, 10, 10, 10, 1, 0, 4},
      // 50 x 100 / 101 = 49 by integer division; (100 - 49) / 2 = 25.
      {"odd width", RGBA, 101, 50, 100, 100, 100, 49, 0, 25},
      {"taller, odd margin", LA, 3, 7, 6, 5, 2, 5, 2, 0},
  };
  for (const FitCase& c : cases) {
    SCOPED_TRACE(c.what);
    ImagePtr image(PatternImage(c.width, c.height, c.format));
    const std::vector<unsigned char> before = PixelBytes(*image.get());
    ImagePtr result(
        PYXMMIResize::CenterAndFitInRectangleByKeepingRatio(*image.get(), c.rectWidth, c.rectHeight, nullptr));
    ASSERT_TRUE(result);
    EXPECT_EQ(1u, image->GetRefCount());
    EXPECT_EQ(before, PixelBytes(*image.get()));
    ASSERT_EQ(c.format, result->GetFormat());
    int width = 0;
    int height = 0;
    result->GetSize(width, height);
    ASSERT_EQ(c.rectWidth, width);
    ASSERT_EQ(c.rectHeight, height);
    // The inset comes from the image's own zoom, so this test judges size, place and margin, and
    // not the arithmetic of the zoom.
    ImagePtr zoomed(image->CreateZoomedImage(c.fittedWidth, c.fittedHeight, 3));
    const int bytesPerPixel = result->GetbytesPerPixel();
    EXPECT_EQ(Composed(width, height, bytesPerPixel, std::vector<unsigned char>(bytesPerPixel, 0), *zoomed.get(), c.x,
                       c.y),
              PixelBytes(*result.get()));
  }
}

TEST(CenterAndFit, SameSizeGivesTheImageItself)
{
  ImagePtr image(PatternImage(6, 4, RGB));
  PYXPixelImage* result = PYXMMIResize::CenterAndFitInRectangleByKeepingRatio(*image.get(), 6, 4, nullptr);
  EXPECT_EQ(image.get(), result);
  // Handing back the same object adds a reference, so a caller releases the result here just as it
  // releases a new image.
  EXPECT_EQ(2u, image->GetRefCount());
  if (result) result->Release();
  // A background of the image's own format changes nothing either.
  PYXMMPIPixelColor black = MakeColor(RGB, {0, 0, 0});
  result = PYXMMIResize::CenterAndFitInRectangleByKeepingRatio(*image.get(), 6, 4, &black);
  EXPECT_EQ(image.get(), result);
  if (result) result->Release();
  EXPECT_EQ(1u, image->GetRefCount());
}

TEST(CenterAndFit, SameRatioIsJustZoomed)
{
  // 6 x 6 equals 4 x 9, so no margin is left and the zoomed image is the whole result.
  ImagePtr image(PatternImage(6, 4, RGBA));
  ImagePtr result(PYXMMIResize::CenterAndFitInRectangleByKeepingRatio(*image.get(), 9, 6, nullptr));
  ASSERT_TRUE(result);
  EXPECT_NE(image.get(), result.get());
  ImagePtr zoomed(image->CreateZoomedImage(9, 6, 3));
  EXPECT_EQ(PixelBytes(*zoomed.get()), PixelBytes(*result.get()));
}

// background serves both as the colour passed in and as the expected margin, so its length must be
// the bytes per pixel of backgroundFormat.
struct BackgroundCase {
  const char* what;
  PYXPixelImageFormat imageFormat;
  int width, height, rectWidth, rectHeight;
  PYXPixelImageFormat backgroundFormat;
  std::vector<unsigned char> background;
  int fittedWidth, fittedHeight, x, y;
};

// The background names the canvas format; the canvas keeps its initial
// black, and an RGBA canvas takes the background's alpha.
TEST(CenterAndFit, BackgroundChoosesTheFormat)
{
  const BackgroundCase cases[] = {
      {"same size, RGBA canvas", RGB, 4, 3, 4, 3, RGBA, {0, 0, 0, 0}, 4, 3, 0, 0},
      {"RGBA canvas with the background's alpha", RGB, 4, 2, 4, 4, RGBA, {0, 0, 0, 128}, 4, 2, 0, 1},
      {"grey canvas", RGB, 6, 3, 4, 4, L, {0}, 4, 2, 0, 1},
      {"grey and alpha canvas", RGBA, 3, 6, 4, 4, LA, {0, 0}, 2, 4, 1, 0},
  };
  for (const BackgroundCase& c : cases) {
    SCOPED_TRACE(c.what);
    ImagePtr image(PatternImage(c.width, c.height, c.imageFormat));
    PYXMMPIPixelColor background = MakeColor(c.backgroundFormat, c.background);
    ImagePtr result(
        PYXMMIResize::CenterAndFitInRectangleByKeepingRatio(*image.get(), c.rectWidth, c.rectHeight, &background));
    ASSERT_TRUE(result);
    EXPECT_NE(image.get(), result.get());
    EXPECT_EQ(1u, image->GetRefCount());
    ASSERT_EQ(c.backgroundFormat, result->GetFormat());
    // The inset is the zoomed image converted to the canvas format.
    ImagePtr zoomed(image->CreateZoomedImage(c.fittedWidth, c.fittedHeight, 3));
    // Zooming comes before converting; the other order could round to different bytes.
    ImagePtr converted(zoomed->Duplicate(c.backgroundFormat));
    EXPECT_EQ(Composed(c.rectWidth, c.rectHeight, result->GetbytesPerPixel(), c.background, *converted.get(), c.x, c.y),
              PixelBytes(*result.get()));
  }
}

// Without withBackground a null pointer is passed, and the colour made from backgroundFormat goes
// unused.
struct RefusalCase {
  const char* what;
  PYXPixelImageFormat format;
  int width, height, rectWidth, rectHeight;
  bool withBackground;
  PYXPixelImageFormat backgroundFormat;
  std::vector<unsigned char> background;
};

TEST(CenterAndFit, RefusalsGiveNullAndTouchNothing)
{
  // Colours other than black are refused, since the canvas keeps its black. Alpha is accepted on
  // RGBA, as 128 is in the test above, but 9 is refused on LA.
  const RefusalCase cases[] = {
      {"rectangle 1 wide", RGB, 4, 4, 1, 5, false, RGB, {}},
      {"rectangle 1 high", RGB, 4, 4, 5, 1, false, RGB, {}},
      {"Bilevel", Bilevel, 4, 4, 8, 8, false, RGB, {}},
      {"float", RGBFloat, 4, 4, 8, 8, false, RGB, {}},
      {"Unsupported", Unsupported, 4, 4, 8, 8, false, RGB, {}},
      {"empty image", RGB, 0, 4, 8, 8, false, RGB, {}},
      {"background red differs", RGB, 4, 2, 4, 4, true, RGBA, {5, 0, 0, 0}},
      {"background grey differs", RGB, 4, 2, 4, 4, true, L, {3}},
      {"alpha differs on a grey canvas", RGB, 4, 2, 4, 4, true, LA, {0, 9}},
      {"background of a float format", RGB, 4, 2, 4, 4, true, RGBFloat, {}},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.what);
    ImagePtr image(PatternImage(c.width, c.height, c.format));
    const std::vector<unsigned char> before = PixelBytes(*image.get());
    PYXMMPIPixelColor background = MakeColor(c.backgroundFormat, c.background);
    EXPECT_EQ(nullptr, PYXMMIResize::CenterAndFitInRectangleByKeepingRatio(*image.get(), c.rectWidth, c.rectHeight,
                                                                          c.withBackground ? &background : nullptr));
    EXPECT_EQ(1u, image->GetRefCount());
    EXPECT_EQ(before, PixelBytes(*image.get()));
  }
  // A colour without a colorSpec names no format.
  ImagePtr image(PatternImage(4, 2, RGB));
  PYXMMPIPixelColor none;
  EXPECT_EQ(nullptr, PYXMMIResize::CenterAndFitInRectangleByKeepingRatio(*image.get(), 4, 4, &none));
}

// Cross products past 32 bits still compare right: 70000 x 40000 would
// wrap negative in 32 bits, and the wide image be taken for a tall one.
TEST(CenterAndFit, LargeRectanglesCompareWithoutOverflow)
{
  // 70000 x 40000 = 2,800,000,000 exceeds INT_MAX, 2,147,483,647, while the other product is 1 x 2
  // = 2.
  ImagePtr image(PatternImage(70000, 1, L));
  ImagePtr result(PYXMMIResize::CenterAndFitInRectangleByKeepingRatio(*image.get(), 2, 40000, nullptr));
  ASSERT_TRUE(result);
  int width = 0;
  int height = 0;
  result->GetSize(width, height);
  ASSERT_EQ(2, width);
  ASSERT_EQ(40000, height);
  // Fitted 2 x 1 (the height 2 / 70000 raised to 1) at (0, 19999).
  const std::vector<unsigned char> pixels = PixelBytes(*result.get());
  // The pattern holds no byte below 40, so a nonzero pixel is taken as part of the inset.
  for (int y = 0; y < height; ++y) {
    const bool inset = y == 19999;
    for (int x = 0; x < 2; ++x)
      ASSERT_EQ(inset, pixels[static_cast<size_t>(y) * 2 + x] != 0) << "pixel " << x << ", " << y;
  }
}

// Rectangles whose canvas could not be made give null, as promised, and
// not the allocation failure: more than INT_MAX pixels, or a canvas of the
// same ratio zoomed to that size.
TEST(CenterAndFit, RectanglesTooLargeForAnImageGiveNull)
{
  ImagePtr image(PatternImage(7, 5, RGB));
  // 65536 x 40000 = 2,621,440,000 pixels and 140000 x 100000 = 14,000,000,000, both above INT_MAX.
  // The last has the ratio 7 : 5 of the image and so needs no margins.
  const struct {
    const char* what;
    int width, height;
  } cases[] = {
      {"a new canvas of INT_MAX x INT_MAX", 0x7FFFFFFF, 0x7FFFFFFF},
      {"a new canvas of 65536 x 40000", 65536, 40000},
      {"the same ratio, zoomed", 7 * 20000, 5 * 20000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PYXPixelImage* result = nullptr;
    EXPECT_NO_THROW(result = PYXMMIResize::CenterAndFitInRectangleByKeepingRatio(*image.get(), c.width, c.height,
                                                                                   nullptr));
    EXPECT_EQ(result, nullptr);
  }
}

// The zoomed copy of a size no image may have is null.
TEST(CenterAndFit, ZoomBeyondTheImageSizeGivesNull)
{
  for (PYXPixelImageFormat format : {L, RGBA, Bilevel}) {
    SCOPED_TRACE(format);
    // PatternImage writes plain bytes, so the Bilevel image is made as L and then converted.
    ImagePtr image(PatternImage(3, 2, format == Bilevel ? L : format));
    if (format == Bilevel) ASSERT_EQ(image->ChangeFormat(Bilevel), 0);
    PYXPixelImage* zoomed = nullptr;
    EXPECT_NO_THROW(zoomed = image->CreateZoomedImage(0x7FFFFFFF, 0x7FFFFFFF, 3));
    EXPECT_EQ(zoomed, nullptr);
  }
}

}  // namespace
