/*
 * Checks P::Mask, which combines two RGBA images of one size into a new one: the colour comes from
 * the source, and the source alpha is scaled by a factor taken from the mask. ExpectedAlpha
 * recomputes that alpha independently for the test that compares a whole image, while the
 * single-pixel cases use alphas worked out by hand. The last test covers pairs that must give a
 * null result.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "PYXMMediaImageProcessor.h"
#include "TestImages.h"

namespace {

using P = PYXMMediaImageProcessor;

// The alpha of a masked pixel, straight from its definition.
unsigned char ExpectedAlpha(PYXMMIMaskType iType, const unsigned char* iMask, unsigned char iSourceAlpha)
{
  double factor;
  if (iType == MaskLuminanceAlpha) {
    const double luminance = 0.2125 * iMask[0] + 0.7154 * iMask[1] + 0.0721 * iMask[2];
    factor = (iMask[3] / 255.0) * (luminance / 255.0);
  } else {
    // A step, not a scale: a mask alpha of 1 keeps the source alpha as fully as 255 does, and the
    // mask colour plays no part.
    factor = iMask[3] == 0 ? 0.0 : 1.0;
  }
  factor = std::clamp(factor, 0.0, 1.0);
  // The cast cuts off the fraction, so 39.37 becomes 39, and a factor slightly below 1 would turn
  // 200 into 199.
  return static_cast<unsigned char>(iSourceAlpha * factor);
}

TEST(PYXMMediaImageProcessorMask, Examples)
{
  struct Case {
    const char* what;
    PYXMMIMaskType type;
    std::vector<unsigned char> mask;
    unsigned char alpha;
  } cases[] = {
      // The luminance weights sum to 1, so white opaque keeps alpha exactly.
      {"white opaque mask keeps alpha", MaskLuminanceAlpha, {255, 255, 255, 255}, 200},
      // (128 / 255) x (100 / 255) x 200 = 39.37.
      {"grey half-transparent mask", MaskLuminanceAlpha, {100, 100, 100, 128}, 39},
      {"black mask", MaskLuminanceAlpha, {0, 0, 0, 255}, 0},
      {"transparent mask", MaskLuminanceAlpha, {255, 255, 255, 0}, 0},
      // 0.7154 x 200 = 143.08.
      {"pure green mask", MaskLuminanceAlpha, {0, 255, 0, 255}, 143},
      {"alpha 0 clears", MaskAlpha, {255, 255, 255, 0}, 0},
      {"alpha 1 keeps", MaskAlpha, {0, 0, 0, 1}, 200},
      {"alpha 255 keeps", MaskAlpha, {9, 9, 9, 255}, 200},
      {"an unknown type acts as alpha", static_cast<PYXMMIMaskType>(7), {0, 0, 0, 5}, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImagePtr source = MakeImage(1, 1, RGBA, {10, 20, 30, 200});
    ImagePtr mask = MakeImage(1, 1, RGBA, c.mask);
    ImagePtr result(P::Mask(*source, *mask, c.type, nullptr));
    ASSERT_NE(nullptr, result);
    EXPECT_EQ(RGBA, result->GetFormat());
    EXPECT_EQ((std::vector<unsigned char>{10, 20, 30, c.alpha}), PixelBytes(*result));
  }
}

// Every pixel of a 5 x 3 image against the definition; the sources stay as
// they were and the result is a new image of its own.
TEST(PYXMMediaImageProcessorMask, EveryPixelMatchesItsDefinition)
{
  std::vector<unsigned char> sourceBytes(60);
  std::vector<unsigned char> maskBytes(60);
  for (size_t i = 0; i < 60; ++i) {
    // Both multipliers are odd, so the 60 values generated for each buffer all differ and a byte
    // taken from the wrong channel or pixel shows.
    sourceBytes[i] = static_cast<unsigned char>((i * 89 + 13) % 256);
    maskBytes[i] = static_cast<unsigned char>((i * 151 + 7) % 256);
  }
  // Bytes 3 and 7 are the mask alphas of the first two pixels, set to both extremes. With
  // MaskAlpha the source alpha 24 of pixel 0 becomes 0, and the 124 of pixel 1 stays.
  maskBytes[3] = 0;
  maskBytes[7] = 255;
  for (PYXMMIMaskType type : {MaskLuminanceAlpha, MaskAlpha}) {
    SCOPED_TRACE(type);
    ImagePtr source = MakeImage(5, 3, RGBA, sourceBytes);
    ImagePtr mask = MakeImage(5, 3, RGBA, maskBytes);
    ImagePtr result(P::Mask(*source, *mask, type, nullptr));
    ASSERT_NE(nullptr, result);
    int width = 0;
    int height = 0;
    result->GetSize(width, height);
    EXPECT_EQ(5, width);
    EXPECT_EQ(3, height);
    EXPECT_EQ(1u, result->GetRefCount());
    std::vector<unsigned char> expected = sourceBytes;
    // Only the fourth byte of each pixel is replaced, so the colour must survive even where the
    // alpha falls to 0.
    for (size_t p = 0; p < 15; ++p) expected[4 * p + 3] = ExpectedAlpha(type, &maskBytes[4 * p], sourceBytes[4 * p + 3]);
    EXPECT_EQ(expected, PixelBytes(*result));
    EXPECT_EQ(sourceBytes, PixelBytes(*source));
    EXPECT_EQ(maskBytes, PixelBytes(*mask));
  }
}

TEST(PYXMMediaImageProcessorMask, RefusesAnythingButTwoRGBAImagesOfOneSize)
{
  // The transposed pair has 6 pixels in both images, so comparing buffer lengths alone would let
  // it through; width and height must each match.
  struct Case {
    const char* what;
    PYXPixelImageFormat sourceFormat;
    int sourceWidth;
    int sourceHeight;
    PYXPixelImageFormat maskFormat;
    int maskWidth;
    int maskHeight;
  } cases[] = {
      {"RGB source", RGB, 2, 2, RGBA, 2, 2},
      {"RGB mask", RGBA, 2, 2, RGB, 2, 2},
      {"LA mask", RGBA, 2, 2, LA, 2, 2},
      {"Bilevel source", Bilevel, 2, 2, RGBA, 2, 2},
      {"float source", RGBAFloat, 2, 2, RGBA, 2, 2},
      {"narrower mask", RGBA, 2, 2, RGBA, 1, 2},
      {"shorter mask", RGBA, 2, 2, RGBA, 2, 1},
      {"transposed mask", RGBA, 3, 2, RGBA, 2, 3},
      {"empty images have no buffer", RGBA, 0, 0, RGBA, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImagePtr source(new PYXPixelImage(c.sourceWidth, c.sourceHeight, c.sourceFormat));
    ImagePtr mask(new PYXPixelImage(c.maskWidth, c.maskHeight, c.maskFormat));
    for (PYXMMIMaskType type : {MaskLuminanceAlpha, MaskAlpha}) {
      EXPECT_EQ(nullptr, P::Mask(*source, *mask, type, nullptr));
    }
  }
}

}  // namespace
