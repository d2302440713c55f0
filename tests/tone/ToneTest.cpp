#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "PYXMMIColorRamp.h"
#include "PYXMMediaImageProcessor.h"
#include "RandomBytes.h"
#include "TestImages.h"
#include "VectorTargets.h"

namespace {

using P = PYXMMediaImageProcessor;

// The channel bit of each byte of a pixel, written out per format.
std::vector<int> ChannelBits(PYXPixelImageFormat iFormat)
{
  switch (iFormat) {
    case L: return {1};
    case LA: return {1, 16};
    case RGB: return {2, 4, 8};
    case RGBA: return {2, 4, 8, 16};
    default: return {};
  }
}

constexpr PYXPixelImageFormat kByteFormats[] = {L, LA, RGB, RGBA};
constexpr int kWidth = 3;
constexpr int kHeight = 2;

// A 3 x 2 image whose bytes all differ and cover the dark, middle and light
// levels, so that a byte mapped by the wrong channel or left out shows.
ImagePtr MakeTestImage(PYXPixelImageFormat iFormat)
{
  const size_t count = static_cast<size_t>(kWidth * kHeight) * ChannelBits(iFormat).size();
  std::vector<unsigned char> bytes(count);
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<unsigned char>((i * 67 + 5) % 256);
  return MakeImage(kWidth, kHeight, iFormat, bytes);
}

// What a one-ramp tone operation must make of the image: the bytes whose
// channel iChannels selects go through iRamp, the others stay.
std::vector<unsigned char> ExpectedAfterRamp(const std::vector<unsigned char>& iBefore, PYXPixelImageFormat iFormat,
                                             int iChannels, const PYXMMIColorRamp& iRamp)
{
  const std::vector<int> bits = ChannelBits(iFormat);
  std::vector<unsigned char> after = iBefore;
  for (size_t i = 0; i < after.size(); ++i) {
    if (iChannels & bits[i % bits.size()]) after[i] = iRamp.Pick(after[i]);
  }
  return after;
}

// Compares two buffers and names the first byte that differs, so that a
// failure on a large image stays readable.
void ExpectSameBytes(const std::vector<unsigned char>& iExpected, const std::vector<unsigned char>& iActual)
{
  ASSERT_EQ(iExpected.size(), iActual.size());
  for (size_t i = 0; i < iExpected.size(); ++i) {
    if (iExpected[i] != iActual[i]) {
      ADD_FAILURE() << "byte " << i << " is " << int(iActual[i]) << ", expected " << int(iExpected[i]);
      return;
    }
  }
}

bool SelectsAny(PYXPixelImageFormat iFormat, int iChannels)
{
  for (int bit : ChannelBits(iFormat)) {
    if (iChannels & bit) return true;
  }
  return false;
}

// Every channel-masked tone operation, with the ramp it must build.
struct ToneOperation {
  const char* name;
  std::function<HRESULT(PYXPixelImage&, int, unsigned char)> run;
  std::function<void(PYXMMIColorRamp&)> shape;
};

std::vector<ToneOperation> ToneOperations()
{
  return {
      {"Brightness", [](PYXPixelImage& i, int c, unsigned char a) { return P::Brightness(i, 0.3f, c, nullptr, a); },
       [](PYXMMIColorRamp& r) { r.ApplyBrightness(0.3f); }},
      // Levels that round to two neighbouring shifts, and the extremes.
      {"Brightness -0.1", [](PYXPixelImage& i, int c, unsigned char a) { return P::Brightness(i, -0.1f, c, nullptr, a); },
       [](PYXMMIColorRamp& r) { r.ApplyBrightness(-0.1f); }},
      {"Brightness 0.77", [](PYXPixelImage& i, int c, unsigned char a) { return P::Brightness(i, 0.77f, c, nullptr, a); },
       [](PYXMMIColorRamp& r) { r.ApplyBrightness(0.77f); }},
      {"Brightness 1", [](PYXPixelImage& i, int c, unsigned char a) { return P::Brightness(i, 1.0f, c, nullptr, a); },
       [](PYXMMIColorRamp& r) { r.ApplyBrightness(1.0f); }},
      {"Brightness -1", [](PYXPixelImage& i, int c, unsigned char a) { return P::Brightness(i, -1.0f, c, nullptr, a); },
       [](PYXMMIColorRamp& r) { r.ApplyBrightness(-1.0f); }},
      {"Contrast", [](PYXPixelImage& i, int c, unsigned char a) { return P::Contrast(i, 0.4f, c, nullptr, a); },
       [](PYXMMIColorRamp& r) { r.ApplyContrast(0.4f); }},
      {"Gamma", [](PYXPixelImage& i, int c, unsigned char a) { return P::Gamma(i, 2.2f, c, nullptr, a); },
       [](PYXMMIColorRamp& r) { r.ApplyGamma(2.2f); }},
      {"Negative", [](PYXPixelImage& i, int c, unsigned char a) { return P::Negative(i, c, nullptr, a); },
       [](PYXMMIColorRamp& r) { r.ApplyNegative(); }},
      {"Posterize", [](PYXPixelImage& i, int c, unsigned char a) { return P::Posterize(i, 3, c, nullptr, a); },
       [](PYXMMIColorRamp& r) { r.ApplyPosterize(3); }},
      {"Solarize", [](PYXPixelImage& i, int c, unsigned char a) { return P::Solarize(i, 0.3f, c, nullptr, a); },
       [](PYXMMIColorRamp& r) { r.ApplySolarize(0.3f); }},
      // The three curves in their fixed order: brightness, contrast, gamma.
      {"AdjustColor",
       [](PYXPixelImage& i, int c, unsigned char a) { return P::AdjustColor(i, 0.1f, 0.3f, 1.5f, c, nullptr, a); },
       [](PYXMMIColorRamp& r) {
         r.ApplyBrightness(0.1f);
         r.ApplyContrast(0.3f);
         r.ApplyGamma(1.5f);
       }},
      {"AdjustColor, gamma only",
       [](PYXPixelImage& i, int c, unsigned char a) { return P::AdjustColor(i, 0.0f, 0.0f, 0.6f, c, nullptr, a); },
       [](PYXMMIColorRamp& r) { r.ApplyGamma(0.6f); }},
  };
}

// Every mask from 0 to 31 on every byte format: exactly the selected bytes
// change; a mask that selects none of the format's channels fails and
// changes nothing.
TEST(PYXMMediaImageProcessorTone, ChannelMasksSelectExactlyTheirBytes)
{
  for (const ToneOperation& operation : ToneOperations()) {
    PYXMMIColorRamp ramp;
    operation.shape(ramp);
    for (PYXPixelImageFormat format : kByteFormats) {
      for (int channels = 0; channels < 32; ++channels) {
        SCOPED_TRACE(std::string(operation.name) + " on " + PYXFormatName(format) + " with mask " +
                     std::to_string(channels));
        ImagePtr image = MakeTestImage(format);
        const ImageSnapshot before(*image);
        const HRESULT result = operation.run(*image, channels, 1);
        if (SelectsAny(format, channels)) {
          EXPECT_EQ(S_OK, result);
          EXPECT_EQ(ExpectedAfterRamp(before.bytes, format, channels, ramp), PixelBytes(*image));
        } else {
          EXPECT_EQ(E_FAIL, result);
          EXPECT_TRUE(before == ImageSnapshot(*image));
        }
        EXPECT_EQ(format, image->GetFormat());
      }
    }
  }
}

// The stretch of a channel from its own minimum and maximum.
PYXMMIColorRamp StretchOfChannel(const std::vector<unsigned char>& iBytes, size_t iStep, size_t iByte)
{
  unsigned char low = 255;
  unsigned char high = 0;
  for (size_t i = iByte; i < iBytes.size(); i += iStep) {
    low = std::min(low, iBytes[i]);
    high = std::max(high, iBytes[i]);
  }
  PYXMMIColorRamp ramp;
  ramp.ApplyStretch(static_cast<float>(low) / 255.0f, static_cast<float>(high) / 255.0f);
  return ramp;
}

// The vector loops take whole vectors and blocks of them, with the last
// pixels one by one: these sizes give buffers shorter than a vector, with a
// tail after whole vectors, longer than a block, and large.
const std::pair<int, int> kMappingSizes[] = {{1, 1}, {7, 3}, {33, 2}, {131, 67}, {641, 479}};

// Random bytes, every level among them wherever the buffer has room, so
// that every entry of a table is used.
std::vector<unsigned char> MappingInput(size_t iCount, uint32_t iSeed)
{
  std::vector<unsigned char> bytes = RandomBytes(iCount, iSeed);
  for (size_t i = 0; i < 256 && i < iCount; ++i) bytes[(i * 97) % iCount] = static_cast<unsigned char>(i);
  return bytes;
}

// On every instruction set: each byte ends as one look-up in its channel's
// ramp makes it, for every operation, format, size and a few masks, and for
// operations with a ramp per channel (Balance, StretchHistogram).
TEST(PYXMMediaImageProcessorTone, EveryInstructionSetMapsEachByteThroughItsRamp)
{
  PYXForEachVectorTarget([] {
    uint32_t seed = 12345;
    for (const auto& [width, height] : kMappingSizes) {
      for (PYXPixelImageFormat format : kByteFormats) {
        const std::vector<int> bits = ChannelBits(format);
        const size_t step = bits.size();
        const std::vector<unsigned char> bytes = MappingInput(static_cast<size_t>(width) * height * step, seed++);
        const std::string where = std::string(PYXFormatName(format)) + " of " + std::to_string(width) + " x " +
                                  std::to_string(height);
        // The full mask, one channel, and every channel but the first.
        const int fullMask = format == L ? 1 : format == LA ? 17 : format == RGB ? 14 : 30;
        for (int channels : {fullMask, bits.back(), fullMask & ~bits.front()}) {
          if (channels == 0) continue;
          for (const ToneOperation& operation : ToneOperations()) {
            SCOPED_TRACE(std::string(operation.name) + " on " + where + " with mask " + std::to_string(channels));
            PYXMMIColorRamp ramp;
            operation.shape(ramp);
            ImagePtr image = MakeImage(width, height, format, bytes);
            ASSERT_EQ(S_OK, operation.run(*image, channels, 1));
            ExpectSameBytes(ExpectedAfterRamp(bytes, format, channels, ramp), PixelBytes(*image));
          }
        }
        if (format == RGB || format == RGBA) {
          // Three different shifts; two equal ones in different ramps; two
          // channels left as they are.
          for (const auto& [red, green, blue] :
               {std::tuple{0.2f, -0.3f, 0.6f}, std::tuple{-0.1f, -0.1f, 0.5f}, std::tuple{0.0f, 0.0f, 0.1f}}) {
            SCOPED_TRACE(testing::Message() << "Balance " << red << " " << green << " " << blue << " on " << where);
            PYXMMIColorRamp ramps[3];
            ramps[0].ApplyBrightness(red);
            ramps[1].ApplyBrightness(green);
            ramps[2].ApplyBrightness(blue);
            std::vector<unsigned char> expected = bytes;
            for (size_t i = 0; i < expected.size(); ++i) {
              if (i % step < 3) expected[i] = ramps[i % step].Pick(expected[i]);
            }
            ImagePtr image = MakeImage(width, height, format, bytes);
            ASSERT_EQ(S_OK, P::Balance(*image, red, green, blue, nullptr, 1));
            ExpectSameBytes(expected, PixelBytes(*image));
          }
        }
        {
          // A narrow range per channel, so that every channel has a
          // stretch of its own.
          SCOPED_TRACE("StretchHistogram on " + where);
          std::vector<unsigned char> narrow = bytes;
          for (size_t i = 0; i < narrow.size(); ++i)
            narrow[i] = static_cast<unsigned char>(30 * (i % step) + 20 + narrow[i] % (60 + 40 * (i % step)));
          std::vector<unsigned char> expected = narrow;
          for (size_t b = 0; b < step; ++b) {
            const PYXMMIColorRamp ramp = StretchOfChannel(narrow, step, b);
            for (size_t i = b; i < expected.size(); i += step) expected[i] = ramp.Pick(narrow[i]);
          }
          ImagePtr image = MakeImage(width, height, format, narrow);
          ASSERT_EQ(S_OK, P::StretchHistogram(*image, 31, nullptr, 1));
          ExpectSameBytes(expected, PixelBytes(*image));
        }
      }
    }
  });
}

// Bits foreign to the format are ignored, so 31 is every format's full mask.
TEST(PYXMMediaImageProcessorTone, NegativeWithEveryBitInvertsEveryByte)
{
  for (PYXPixelImageFormat format : kByteFormats) {
    SCOPED_TRACE(PYXFormatName(format));
    ImagePtr image = MakeTestImage(format);
    std::vector<unsigned char> expected = PixelBytes(*image);
    for (unsigned char& byte : expected) byte = static_cast<unsigned char>(255 - byte);
    EXPECT_EQ(S_OK, P::Negative(*image, 31, nullptr, 1));
    EXPECT_EQ(expected, PixelBytes(*image));
  }
}

TEST(PYXMMediaImageProcessorTone, AnswerOnlyChangesNothing)
{
  const PYXPixelImageFormat formats[] = {L, LA, RGB, RGBA, Bilevel, Unsupported, RGBFloat, RGBAFloat};
  for (const ToneOperation& operation : ToneOperations()) {
    for (PYXPixelImageFormat format : formats) {
      SCOPED_TRACE(std::string(operation.name) + " on " + PYXFormatName(format));
      ImagePtr image(new PYXPixelImage(kWidth, kHeight, format));
      if (image->GetPixelsToModify()) image = MakeTestImage(format);
      const ImageSnapshot before(*image);
      // The quick test: only Bilevel and Unsupported are refused; the mask
      // is not looked at.
      const HRESULT expected = (format == Bilevel || format == Unsupported) ? E_FAIL : S_OK;
      EXPECT_EQ(expected, operation.run(*image, 0, 0));
      EXPECT_TRUE(before == ImageSnapshot(*image));
    }
  }
}

// Formats without a byte buffer fail when applied, even where the quick test
// said yes (the float formats), and stay as they were.
TEST(PYXMMediaImageProcessorTone, ImagesWithoutByteBufferFail)
{
  for (const ToneOperation& operation : ToneOperations()) {
    for (PYXPixelImageFormat format : {Bilevel, Unsupported, RGBFloat, RGBAFloat}) {
      SCOPED_TRACE(std::string(operation.name) + " on " + PYXFormatName(format));
      ImagePtr image(new PYXPixelImage(kWidth, kHeight, format));
      if (float* floats = image->GetFloatingPixelsToModify()) {
        for (int i = 0; i < kWidth * kHeight * image->GetbytesPerPixel() / 4; ++i) floats[i] = 0.1f * i;
      }
      const ImageSnapshot before(*image);
      EXPECT_EQ(E_FAIL, operation.run(*image, 31, 1));
      EXPECT_TRUE(before == ImageSnapshot(*image));
    }
  }
}

// Neutral parameters succeed at once, whatever the image, Bilevel included.
TEST(PYXMMediaImageProcessorTone, NeutralParametersSucceedWithoutChange)
{
  const std::pair<const char*, std::function<HRESULT(PYXPixelImage&)>> neutral[] = {
      {"Brightness 0", [](PYXPixelImage& i) { return P::Brightness(i, 0.0f, 31, nullptr, 1); }},
      {"Contrast 0", [](PYXPixelImage& i) { return P::Contrast(i, 0.0f, 31, nullptr, 1); }},
      {"Gamma 1", [](PYXPixelImage& i) { return P::Gamma(i, 1.0f, 31, nullptr, 1); }},
      {"Posterize 255", [](PYXPixelImage& i) { return P::Posterize(i, 255, 31, nullptr, 1); }},
      {"AdjustColor 0 0 1", [](PYXPixelImage& i) { return P::AdjustColor(i, 0.0f, 0.0f, 1.0f, 31, nullptr, 1); }},
      // Neutral also with a mask that would fail.
      {"Brightness 0, empty mask", [](PYXPixelImage& i) { return P::Brightness(i, 0.0f, 0, nullptr, 1); }},
  };
  for (const auto& [what, run] : neutral) {
    for (PYXPixelImageFormat format : {L, LA, RGB, RGBA, Bilevel, RGBFloat}) {
      SCOPED_TRACE(std::string(what) + " on " + PYXFormatName(format));
      ImagePtr image(new PYXPixelImage(kWidth, kHeight, format));
      if (image->GetPixelsToModify()) image = MakeTestImage(format);
      const ImageSnapshot before(*image);
      EXPECT_EQ(S_OK, run(*image));
      EXPECT_TRUE(before == ImageSnapshot(*image));
    }
  }
}

// A NaN is not neutral: the curve is built, and its NaN values store 0.
TEST(PYXMMediaImageProcessorTone, AdjustColorCountsNaNAsSet)
{
  ImagePtr image = MakeImage(3, 1, L, {0, 100, 255});
  EXPECT_EQ(S_OK, P::AdjustColor(*image, std::numeric_limits<float>::quiet_NaN(), 0.0f, 1.0f, 1, nullptr, 1));
  EXPECT_EQ((std::vector<unsigned char>{0, 0, 0}), PixelBytes(*image));
}

TEST(PYXMMediaImageProcessorTone, PosterizeRefusesLevelCountsOutsideTwoTo255)
{
  for (unsigned int levels : {0u, 1u, 256u, 100000u}) {
    SCOPED_TRACE(levels);
    ImagePtr image = MakeTestImage(RGB);
    const ImageSnapshot before(*image);
    EXPECT_EQ(E_FAIL, P::Posterize(*image, levels, 14, nullptr, 1));
    EXPECT_TRUE(before == ImageSnapshot(*image));
  }
}

TEST(PYXMMediaImageProcessorTone, NegativeExamples)
{
  struct Case {
    const char* what;
    PYXPixelImageFormat format;
    int channels;
    std::vector<unsigned char> before;
    HRESULT result;
    std::vector<unsigned char> after;
  } cases[] = {
      {"RGBA colour only", RGBA, 14, {10, 20, 30, 40}, S_OK, {245, 235, 225, 40}},
      {"RGBA alpha only", RGBA, 16, {10, 20, 30, 40}, S_OK, {10, 20, 30, 215}},
      {"RGBA with the grey bit", RGBA, 1, {10, 20, 30, 40}, E_FAIL, {10, 20, 30, 40}},
      {"L with the red bit", L, 2, {10}, E_FAIL, {10}},
      {"L with the grey bit", L, 1, {10}, S_OK, {245}},
      {"LA with both bits", LA, 17, {10, 20}, S_OK, {245, 235}},
      {"LA with the grey bit", LA, 1, {10, 20}, S_OK, {245, 20}},
      {"RGB green and blue", RGB, 12, {10, 20, 30}, S_OK, {10, 235, 225}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImagePtr image = MakeImage(1, 1, c.format, c.before);
    EXPECT_EQ(c.result, P::Negative(*image, c.channels, nullptr, 1));
    EXPECT_EQ(c.after, PixelBytes(*image));
  }
}

TEST(PYXMMediaImageProcessorTone, BalanceShiftsEachColourByItsOwnLevel)
{
  ImagePtr rgb = MakeImage(2, 1, RGB, {10, 20, 30, 200, 100, 0});
  EXPECT_EQ(S_OK, P::Balance(*rgb, 0.5f, 0.0f, 0.0f, nullptr, 1));
  // 10 / 255 + 0.5 stored: 10 + 127.5 + 0.5 = 138; green and blue unchanged.
  EXPECT_EQ((std::vector<unsigned char>{138, 20, 30, 255, 100, 0}), PixelBytes(*rgb));

  ImagePtr rgba = MakeImage(2, 1, RGBA, {10, 20, 30, 40, 200, 100, 0, 255});
  EXPECT_EQ(S_OK, P::Balance(*rgba, 0.0f, -0.5f, 0.5f, nullptr, 1));
  EXPECT_EQ((std::vector<unsigned char>{10, 0, 158, 40, 200, 0, 128, 255}), PixelBytes(*rgba));
}

TEST(PYXMMediaImageProcessorTone, BalanceAnswersByFormatAndBufferEvenWhenApplying)
{
  for (PYXPixelImageFormat format : {L, LA, RGB, RGBA, Bilevel, Unsupported, RGBFloat, RGBAFloat}) {
    for (unsigned char apply : {0, 1}) {
      SCOPED_TRACE(std::string(PYXFormatName(format)) + (apply ? " applied" : " answer only"));
      ImagePtr image(new PYXPixelImage(kWidth, kHeight, format));
      if (image->GetPixelsToModify()) image = MakeTestImage(format);
      const ImageSnapshot before(*image);
      const bool colour = format == RGB || format == RGBA;
      const HRESULT result = P::Balance(*image, 0.5f, 0.5f, 0.5f, nullptr, apply);
      EXPECT_EQ(colour ? S_OK : E_FAIL, result);
      if (!(colour && apply)) {
        EXPECT_TRUE(before == ImageSnapshot(*image));
      }
    }
  }
}

// On a small image and on a large one.
TEST(PYXMMediaImageProcessorTone, StretchHistogramStretchesEachSelectedChannelOnItsOwn)
{
  for (const auto& size : {std::pair{kWidth, kHeight}, std::pair{641, 479}}) {
    const int width = size.first;
    const int height = size.second;
    for (PYXPixelImageFormat format : kByteFormats) {
      const std::vector<int> bits = ChannelBits(format);
      const size_t step = bits.size();
      // Each channel over its own narrow range, different per channel.
      std::vector<unsigned char> bytes(static_cast<size_t>(width) * height * step);
      for (size_t i = 0; i < bytes.size(); ++i) {
        const size_t channel = i % step;
        bytes[i] = static_cast<unsigned char>(40 * channel + 30 + (i * 7) % 23);
      }
      for (int channels = 0; channels < 32; ++channels) {
        SCOPED_TRACE(std::string(PYXFormatName(format)) + " of " + std::to_string(width) + " x " + std::to_string(height) +
                     " with mask " + std::to_string(channels));
        ImagePtr image = MakeImage(width, height, format, bytes);
        std::vector<unsigned char> expected = bytes;
        for (size_t b = 0; b < step; ++b) {
          if (!(channels & bits[b])) continue;
          const PYXMMIColorRamp ramp = StretchOfChannel(bytes, step, b);
          for (size_t i = b; i < expected.size(); i += step) expected[i] = ramp.Pick(bytes[i]);
        }
        const bool any = SelectsAny(format, channels);
        EXPECT_EQ(any ? S_OK : E_FAIL, P::StretchHistogram(*image, channels, nullptr, 1));
        ExpectSameBytes(expected, PixelBytes(*image));
      }
    }
  }
}

TEST(PYXMMediaImageProcessorTone, StretchHistogramExamples)
{
  struct Case {
    const char* what;
    std::vector<unsigned char> before;
    int channels;
    HRESULT result;
    std::vector<unsigned char> after;
  } cases[] = {
      {"middle range onto the full range", {64, 128, 192}, 1, S_OK, {0, 128, 255}},
      {"rising values, the first the minimum", {10, 20, 30}, 1, S_OK, {0, 128, 255}},
      {"falling values, the first the maximum", {30, 20, 10}, 1, S_OK, {255, 128, 0}},
      {"no channel", {64, 128, 192}, 0, E_FAIL, {64, 128, 192}},
      {"a flat image", {77, 77, 77}, 1, S_OK, {77, 77, 77}},
      {"already full range", {0, 100, 255}, 1, S_OK, {0, 100, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImagePtr image = MakeImage(3, 1, L, c.before);
    EXPECT_EQ(c.result, P::StretchHistogram(*image, c.channels, nullptr, 1));
    EXPECT_EQ(c.after, PixelBytes(*image));
  }
}

TEST(PYXMMediaImageProcessorTone, StretchHistogramLeavesFlatImagesAlone)
{
  for (PYXPixelImageFormat format : kByteFormats) {
    for (unsigned char level : {0, 90, 255}) {
      SCOPED_TRACE(std::string(PYXFormatName(format)) + " at " + std::to_string(level));
      const size_t count = static_cast<size_t>(kWidth * kHeight) * ChannelBits(format).size();
      ImagePtr image = MakeImage(kWidth, kHeight, format, std::vector<unsigned char>(count, level));
      const ImageSnapshot before(*image);
      EXPECT_EQ(S_OK, P::StretchHistogram(*image, 31, nullptr, 1));
      EXPECT_TRUE(before == ImageSnapshot(*image));
    }
  }
}

TEST(PYXMMediaImageProcessorTone, StretchHistogramAnswersYesForEveryFormatAndFailsWithoutBytes)
{
  for (PYXPixelImageFormat format : {Bilevel, Unsupported, RGBFloat, RGBAFloat}) {
    SCOPED_TRACE(PYXFormatName(format));
    ImagePtr image(new PYXPixelImage(kWidth, kHeight, format));
    const ImageSnapshot before(*image);
    EXPECT_EQ(S_OK, P::StretchHistogram(*image, 31, nullptr, 0));
    EXPECT_EQ(E_FAIL, P::StretchHistogram(*image, 31, nullptr, 1));
    EXPECT_TRUE(before == ImageSnapshot(*image));
  }
}

}  // namespace
