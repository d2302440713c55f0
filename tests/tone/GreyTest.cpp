// Grey conversion of colour and Bilevel images.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "PYXMMediaRasterProcessor.h"
#include "ProgressRecorder.h"
#include "RandomBytes.h"
#include "TestImages.h"

namespace {

// Whole-number division drops the fraction instead of rounding: for 10, 20, 30 GreyLuma gives
// 185960 / 10000 = 18, where rounding would give 19. The default 0 is not a real expectation,
// since the one caller passes only types from kFormulaTypes.
unsigned ReferenceGrey(PYXMMIGreyType iType, unsigned r, unsigned g, unsigned b)
{
  switch (iType) {
    case GreyLuma:
    case GreyLumaAlt: return (2125 * r + 7154 * g + 721 * b) / 10000;
    case GreyGreen: return g;
    case GreyAverage: return (r + g + b) / 3;
    case GreyLightness: return (std::min({r, g, b}) + std::max({r, g, b})) / 2;
    case GreyLumaB: return (2989 * r + 5866 * g + 1145 * b) / 10000;
    case GreyLumaC: return (222 * r + 707 * g + 71 * b) / 1000;
    default: return 0;
  }
}

// The types with a formula for colour pixels. GreySmoothed is left out because on RGB it answers
// E_NOTIMPL, which RefusalsLeaveTheImageAsItWas checks.
const PYXMMIGreyType kFormulaTypes[] = {GreyLuma,  GreyGreen,   GreyAverage, GreyLightness,
                                        GreyLumaB, GreyLumaAlt, GreyLumaC};

TEST(Grey, WorkedExamples)
{
  // The numeric value of the type indexes expected, so the columns must stay in enumerator order.
  // For 10, 20, 30 GreyLightness gives (10 + 30) / 2 = 20 and GreyLumaC gives 18490 / 1000 = 18.
  struct Case {
    unsigned char r, g, b;
    unsigned char expected[7];  // types 0 to 6
  } cases[] = {
      {10, 20, 30, {18, 20, 20, 20, 18, 18, 18}},
      {255, 255, 255, {255, 255, 255, 255, 255, 255, 255}},  // every weight set sums to its divisor
      {0, 0, 0, {0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    for (int type = 0; type <= 6; ++type) {
      SCOPED_TRACE(testing::Message() << int(c.r) << "," << int(c.g) << "," << int(c.b) << " type " << type);
      ImagePtr image = MakeImage(1, 1, RGB, {c.r, c.g, c.b});
      ASSERT_EQ(S_OK, PYXMMediaImageProcessor::Grey(*image, static_cast<PYXMMIGreyType>(type), nullptr, 1));
      EXPECT_EQ(L, image->GetFormat());
      EXPECT_EQ(std::vector<unsigned char>{c.expected[type]}, PixelBytes(*image));
    }
  }
}

TEST(Grey, EveryFormulaOnRandomColourImages)
{
  // The seed moves on with each format and type, so no two combinations share one.
  unsigned seed = 70;
  for (PYXPixelImageFormat format : {RGB, RGBA}) {
    for (PYXMMIGreyType type : kFormulaTypes) {
      SCOPED_TRACE(testing::Message() << "format " << format << " type " << type);
      const int step = PYXChannelCount(format);
      const std::vector<unsigned char> input = RandomBytes(9 * 4 * step, seed++);
      ImagePtr image = MakeImage(9, 4, format, input);
      // gProgress is shared state, so it is emptied before the call; the check at the end then
      // shows that Grey records no progress even when given a callback.
      gProgress.clear();
      ASSERT_EQ(S_OK, PYXMMediaImageProcessor::Grey(*image, type, RecordProgress, 1));
      std::vector<unsigned char> expected;
      // Steps by whole pixels, 3 or 4 bytes, so the alpha of an RGBA pixel never reaches the
      // reference.
      for (size_t i = 0; i < input.size(); i += step)
        expected.push_back(static_cast<unsigned char>(ReferenceGrey(type, input[i], input[i + 1], input[i + 2])));
      int width = 0;
      int height = 0;
      image->GetSize(width, height);
      EXPECT_EQ(9, width);
      EXPECT_EQ(4, height);
      EXPECT_EQ(L, image->GetFormat());
      EXPECT_EQ(expected, PixelBytes(*image));
      EXPECT_TRUE(gProgress.empty());
    }
  }
}

TEST(Grey, RefusalsLeaveTheImageAsItWas)
{
  // With apply 0 the call only asks whether the format can be converted. The type is not looked at
  // then, so type 8 on RGB gets S_OK when asking and E_NOTIMPL when applied. The type is held as
  // an int to allow values such as 8 and -1.
  struct Case {
    const char* what;
    PYXPixelImageFormat format;
    int type;
    unsigned char apply;
    HRESULT result;
  } cases[] = {
      {"L, applying", L, GreyLuma, 1, E_FAIL},
      {"L, answer only", L, GreyLuma, 0, E_FAIL},
      {"LA, answer only", LA, GreyLuma, 0, E_FAIL},
      {"Unsupported", Unsupported, GreyLuma, 1, E_FAIL},
      {"Unsupported, answer only", Unsupported, GreyLuma, 0, E_FAIL},
      {"RGB, answer only", RGB, GreyLuma, 0, S_OK},
      {"RGB, unknown type even when only asking", RGB, 8, 0, S_OK},
      {"Bilevel, answer only", Bilevel, GreySmoothed, 0, S_OK},
      {"float, answer only", RGBFloat, GreyLuma, 0, S_OK},
      {"float, applying", RGBFloat, GreyLuma, 1, E_FAIL},
      {"float with alpha, applying", RGBAFloat, GreyGreen, 1, E_FAIL},
      {"RGB, type 7", RGB, GreySmoothed, 1, E_NOTIMPL},
      {"RGB, type 8", RGB, 8, 1, E_NOTIMPL},
      {"RGBA, negative type", RGBA, -1, 1, E_NOTIMPL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImagePtr image = c.format == Bilevel ? MakeBilevel(6, 3, [](int x, int y) { return x == y; })
                                         : ImagePtr(new PYXPixelImage(6, 3, c.format));
    if (PYXIsByteFormat(c.format)) {
      const std::vector<unsigned char> bytes = RandomBytes(6 * 3 * PYXChannelCount(c.format), 12);
      std::copy(bytes.begin(), bytes.end(), image->GetPixelsToModify());
    }
    // Taken after the pixels are filled, so the comparison covers that content. The S_OK rows must
    // leave the image unchanged too, as they only ask.
    const ImageSnapshot before(*image);
    EXPECT_EQ(c.result, PYXMMediaImageProcessor::Grey(*image, static_cast<PYXMMIGreyType>(c.type), nullptr, c.apply));
    EXPECT_EQ(before, ImageSnapshot(*image));
  }
}

TEST(Grey, BilevelBecomesGreyAndIsSmoothedOnlyWhenAsked)
{
  auto pattern = [](int x, int y) { return x >= 3 && y >= 1; };
  ImagePtr plainGrey = MakeBilevel(7, 5, pattern);
  // Copied before the call, because Grey converts the image in place.
  ImagePtr expectedPlain(plainGrey->Duplicate(L));
  ASSERT_EQ(S_OK, PYXMMediaImageProcessor::Grey(*plainGrey, GreyLuma, nullptr, 1));
  EXPECT_EQ(ImageSnapshot(*expectedPlain), ImageSnapshot(*plainGrey));
  // Row 1, column 3 is the first pixel where the pattern holds, at index 10 with 7 bytes per row.
  EXPECT_EQ(0, PixelBytes(*plainGrey)[1 * 7 + 3]);  // black stays 0, white 255
  EXPECT_EQ(255, PixelBytes(*plainGrey)[0]);

  // A type the Bilevel path does not know still gives plain grey.
  ImagePtr unknownType = MakeBilevel(7, 5, pattern);
  ASSERT_EQ(S_OK, PYXMMediaImageProcessor::Grey(*unknownType, static_cast<PYXMMIGreyType>(42), nullptr, 1));
  EXPECT_EQ(ImageSnapshot(*expectedPlain), ImageSnapshot(*unknownType));

  ImagePtr smoothed = MakeBilevel(7, 5, pattern);
  ImagePtr expectedSmoothed(smoothed->Duplicate(L));
  ASSERT_EQ(S_OK, PYXMMediaImageProcessor::Filter(*expectedSmoothed, FilterSoften, 1, nullptr, 1));
  ASSERT_EQ(S_OK, PYXMMediaImageProcessor::Grey(*smoothed, GreySmoothed, nullptr, 1));
  EXPECT_EQ(L, smoothed->GetFormat());
  EXPECT_EQ(PixelBytes(*expectedSmoothed), PixelBytes(*smoothed));
  // Gives the check above its force: if softening left this pattern unchanged, a Grey that ignored
  // GreySmoothed would pass as well.
  EXPECT_NE(PixelBytes(*expectedPlain), PixelBytes(*smoothed));
}

TEST(Grey, RGBAImageLosesItsAlpha)
{
  // The alphas 0, 255, 7 and 99 must not affect the result: the last two pixels each sum to 60 and
  // give 20.
  ImagePtr image = MakeImage(2, 2, RGBA, {255, 255, 255, 0, 0, 0, 0, 255, 10, 20, 30, 7, 30, 20, 10, 99});
  ASSERT_EQ(S_OK, PYXMMediaImageProcessor::Grey(*image, GreyAverage, nullptr, 1));
  EXPECT_EQ(L, image->GetFormat());
  EXPECT_EQ(1, image->GetbytesPerPixel());
  EXPECT_EQ((std::vector<unsigned char>{255, 0, 20, 20}), PixelBytes(*image));
}

}  // namespace
