/*
 * Tests pixel colours as pairs of a reference-counted colour spec, which stands for a pixel format
 * and a colour space, and the raw bytes of one pixel's channels. The tests start with specs alone,
 * go on to colours built from a spec and bytes, and end with colours read out of images by
 * coordinates. ColorOf and FloatBytes supply the hand-made colours that results are compared with.
 * Specs are held in ColorSpecPtr except in the reference-count test, which calls Release itself so
 * that the exact counts can be followed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "PYXMMediaPixelImage.h"
#include "TestImages.h"

namespace {

// No length reaches the constructor, so iBytes must hold at least channels x bytes per channel of
// iSpec: 3 for RGB, 16 for RGBAFloat. Callers pass temporaries that are gone once the colour is
// built, so later comparisons work only if the colour keeps its own bytes.
PYXMMPIPixelColor ColorOf(PYXMMPIPixelColorSpec* iSpec, const std::vector<unsigned char>& iBytes)
{
  return PYXMMPIPixelColor(iSpec, iBytes.data());
}

// Copies the floats in native byte order, 4 bytes each. memcpy keeps the bit patterns, which the
// NaN and -0.0f cases depend on.
std::vector<unsigned char> FloatBytes(std::initializer_list<float> iValues)
{
  std::vector<unsigned char> bytes(iValues.size() * 4);
  size_t i = 0;
  for (float value : iValues) std::memcpy(bytes.data() + 4 * i++, &value, 4);
  return bytes;
}

TEST(PixelColorSpec, ChannelLayoutOfEachFormat)
{
  struct Case {
    PYXPixelImageFormat format;
    int channels;
    int bytesPerChannel;
  };
  const Case cases[] = {{L, 1, 1}, {LA, 2, 1}, {RGB, 3, 1}, {RGBA, 4, 1}, {RGBFloat, 3, 4}, {RGBAFloat, 4, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    ColorSpecPtr colorSpec(PYXMMPIPixelColorSpec::CreatePixelColorSpec(c.format, nullptr));
    ASSERT_NE(nullptr, colorSpec.get());
    EXPECT_EQ(c.format, colorSpec->GetFormat());
    EXPECT_EQ(c.channels, colorSpec->GetChannelCount());
    EXPECT_EQ(c.bytesPerChannel, colorSpec->GetBytesPerChannel());
    // Comparing with 0 turns the results into bools. Together the two checks require each listed
    // format to be either float or base, not both: RGBAFloat with 4 bytes must give true here and
    // false below.
    EXPECT_EQ(c.bytesPerChannel == 4, PYXMMPIPixelColorSpec::UsingFloatFormat(c.format) != 0);
    EXPECT_EQ(c.bytesPerChannel == 1, PYXMMPIPixelColorSpec::UsingBaseFormat(c.format) != 0);
  }
}

TEST(PixelColorSpec, NoSpecForFormatsWithoutPixelColors)
{
  for (int format : {4, 5, 6, 12, 13, -1}) {
    SCOPED_TRACE(format);
    EXPECT_EQ(nullptr, PYXMMPIPixelColorSpec::CreatePixelColorSpec(static_cast<PYXPixelImageFormat>(format), nullptr));
  }
  // Bilevel is tried through an image, so the second way to obtain a spec must give null as well.
  ImagePtr bilevel(new PYXPixelImage(3, 2, Bilevel));
  EXPECT_EQ(nullptr, PYXMMPIPixelColorSpec::BuildOrRetrievePixelColorSpecFromPixelImage(*bilevel));
}

TEST(PixelColorSpec, SameSpecNeedsSameFormatAndSpaceMode)
{
  ColorSpecPtr rgb(PYXMMPIPixelColorSpec::CreatePixelColorSpec(RGB, nullptr));
  ColorSpecPtr rgb2(PYXMMPIPixelColorSpec::CreatePixelColorSpec(RGB, nullptr));
  ColorSpecPtr rgba(PYXMMPIPixelColorSpec::CreatePixelColorSpec(RGBA, nullptr));
  PYXMMPIColorSpace* xyz = PYXMMPIColorSpace::CreateColorSpaceW();
  xyz->SetMode(PYXMMPIColorSpace::ModeXYZ_D65);
  ColorSpecPtr rgbXyz(PYXMMPIPixelColorSpec::CreatePixelColorSpec(RGB, xyz));
  // The colour space stays the caller's to delete. It goes before the comparisons below, so rgbXyz
  // has to work without it.
  delete xyz;
  EXPECT_TRUE(rgb->HasSameSpecThan(*rgb2.get()));
  EXPECT_FALSE(rgb->HasSameSpecThan(*rgba.get()));
  EXPECT_FALSE(rgb->HasSameSpecThan(*rgbXyz.get()));

  // An image's colorSpec is the plain colorSpec of its format, which is what
  // centre-and-fit relies on to recognise a background's format.
  ImagePtr image(new PYXPixelImage(2, 2, RGBA));
  ColorSpecPtr fromImage(PYXMMPIPixelColorSpec::BuildOrRetrievePixelColorSpecFromPixelImage(*image));
  ASSERT_NE(nullptr, fromImage.get());
  EXPECT_TRUE(fromImage->HasSameSpecThan(*rgba.get()));
  EXPECT_FALSE(fromImage->HasSameSpecThan(*rgb.get()));
}

TEST(PixelColor, ComparisonsOfSpecAndChannels)
{
  ColorSpecPtr rgb(PYXMMPIPixelColorSpec::CreatePixelColorSpec(RGB, nullptr));
  ColorSpecPtr rgbOther(PYXMMPIPixelColorSpec::CreatePixelColorSpec(RGB, nullptr));
  ColorSpecPtr rgba(PYXMMPIPixelColorSpec::CreatePixelColorSpec(RGBA, nullptr));
  const PYXMMPIPixelColor red = ColorOf(rgb.get(), {255, 0, 0});
  // Same format and bytes but another spec object: equality must go by what the spec describes,
  // not by its address.
  const PYXMMPIPixelColor redOtherSpecObject = ColorOf(rgbOther.get(), {255, 0, 0});
  const PYXMMPIPixelColor green = ColorOf(rgb.get(), {0, 255, 0});
  const PYXMMPIPixelColor redOpaque = ColorOf(rgba.get(), {255, 0, 0, 255});
  const PYXMMPIPixelColor none;

  EXPECT_TRUE(red.HasSameSpecAndColorThan(redOtherSpecObject));
  EXPECT_TRUE(red.HasSameColorWithSameSpecThan(redOtherSpecObject));
  EXPECT_FALSE(red.HasSameSpecAndColorThan(green));
  EXPECT_TRUE(red.HasSameSpecThan(green));
  // The first three bytes agree with red, so only the spec can tell these two apart.
  EXPECT_FALSE(red.HasSameSpecThan(redOpaque));
  EXPECT_FALSE(red.HasSameSpecAndColorThan(redOpaque));
  EXPECT_FALSE(red.HasSameColorWithSameSpecThan(redOpaque));
  // The last channel alone tells RGBA colours apart.
  EXPECT_FALSE(redOpaque.HasSameSpecAndColorThan(ColorOf(rgba.get(), {255, 0, 0, 254})));
  // A colour without a colorSpec equals nothing, not even itself.
  EXPECT_FALSE(none.HasSameSpecAndColorThan(none));
  EXPECT_FALSE(none.HasSameSpecThan(red));
  EXPECT_FALSE(red.HasSameColorWithSameSpecThan(none));
}

TEST(PixelColor, GetUCHARiOfBytesAndFloats)
{
  ColorSpecPtr la(PYXMMPIPixelColorSpec::CreatePixelColorSpec(LA, nullptr));
  const PYXMMPIPixelColor grey = ColorOf(la.get(), {17, 200});
  EXPECT_EQ(17, grey.GetUCHARi(0));
  EXPECT_EQ(200, grey.GetUCHARi(1));
  // LA has channels 0 and 1 only; an index outside that range reads 0 instead of failing.
  EXPECT_EQ(0, grey.GetUCHARi(2));
  EXPECT_EQ(0, grey.GetUCHARi(-1));

  ColorSpecPtr rgbaF(PYXMMPIPixelColorSpec::CreatePixelColorSpec(RGBAFloat, nullptr));
  // 0.5 x 255 = 127.5 rounds up; out-of-range values clamp; NaN reads 0.
  const PYXMMPIPixelColor floats =
      ColorOf(rgbaF.get(), FloatBytes({0.5f, -0.25f, 7.0f, std::numeric_limits<float>::quiet_NaN()}));
  EXPECT_EQ(128, floats.GetUCHARi(0));
  EXPECT_EQ(0, floats.GetUCHARi(1));
  EXPECT_EQ(255, floats.GetUCHARi(2));
  EXPECT_EQ(0, floats.GetUCHARi(3));
  EXPECT_EQ(0, floats.GetUCHARi(4));

  // The float-to-byte rule agrees with the image's own conversion.
  ImagePtr image(new PYXPixelImage(256, 1, RGBFloat));
  float* values = image->GetFloatingPixelsToModify();
  // Value i stands for i / 3 of a byte step, so the ramp tests rounding both ways: i = 4 is 1.33
  // and gives 1, i = 5 is 1.67 and gives 2. The last two values exceed 1.0; 767 is 255.67 and must
  // clamp to 255.
  for (int i = 0; i < 3 * 256; ++i) values[i] = static_cast<float>(i) / 765.0f;
  ImagePtr bytes(image->Duplicate(RGB));
  ASSERT_TRUE(bytes);
  for (int x = 0; x < 256; ++x) {
    PYXMMPIPixelColor color;
    ASSERT_EQ(1, PYXMMPIPixelImageAccess::GetPixelImageColorAt(*image, x, 0, color));
    for (int c = 0; c < 3; ++c) EXPECT_EQ(bytes->GetPixelsToRead()[3 * x + c], color.GetUCHARi(c)) << x << "," << c;
  }
}

TEST(PixelColor, CopiesShareTheSpecByReference)
{
  // Creation hands over one reference. Each colour below adds its own, hence 2 with a, 3 with b
  // and 4 with c.
  PYXMMPIPixelColorSpec* colorSpec = PYXMMPIPixelColorSpec::CreatePixelColorSpec(RGB, nullptr);
  const unsigned char bytes[3] = {1, 2, 3};
  {
    PYXMMPIPixelColor a(colorSpec, bytes);
    EXPECT_EQ(2u, colorSpec->GetRefCount());
    PYXMMPIPixelColor b(a);
    EXPECT_EQ(3u, colorSpec->GetRefCount());
    PYXMMPIPixelColor c;
    c = b;
    // Assigning c to itself must leave the count at 4 and the colour intact.
    PYXMMPIPixelColor& alias = c;
    c = alias;
    EXPECT_EQ(4u, colorSpec->GetRefCount());
    EXPECT_TRUE(c.HasSameSpecAndColorThan(a));
    // GetColorSpec adds a reference that the caller must release: 4 becomes 5, then 4 again after
    // Release.
    PYXMMPIPixelColorSpec* got = c.GetColorSpec();
    EXPECT_EQ(colorSpec, got);
    EXPECT_EQ(5u, colorSpec->GetRefCount());
    got->Release();
    // Clearing c gives up its reference, leaving a, b and the creator: 3.
    c.Set(nullptr, nullptr);
    EXPECT_EQ(3u, colorSpec->GetRefCount());
    EXPECT_EQ(nullptr, c.GetColorSpec());
  }
  EXPECT_EQ(1u, colorSpec->GetRefCount());
  colorSpec->Release();
}

TEST(PixelColor, FloatChannelsCompareBitForBit)
{
  ColorSpecPtr rgbF(PYXMMPIPixelColorSpec::CreatePixelColorSpec(RGBFloat, nullptr));
  const PYXMMPIPixelColor zero = ColorOf(rgbF.get(), FloatBytes({0.0f, 0.25f, 1.0f}));
  EXPECT_TRUE(zero.HasSameSpecAndColorThan(ColorOf(rgbF.get(), FloatBytes({0.0f, 0.25f, 1.0f}))));
  // 0.0f == -0.0f holds as numbers, but the sign bit differs, so the colours do too. The nextafter
  // case below differs from 1.0f by a single last bit.
  EXPECT_FALSE(zero.HasSameSpecAndColorThan(ColorOf(rgbF.get(), FloatBytes({-0.0f, 0.25f, 1.0f}))));
  EXPECT_FALSE(zero.HasSameSpecAndColorThan(ColorOf(rgbF.get(), FloatBytes({0.0f, 0.25f, std::nextafter(1.0f, 2.0f)}))));
}

TEST(PixelImageAccess, ColorAtEveryPixelAndOutside)
{
  for (PYXPixelImageFormat format : kPixelFormats) {
    SCOPED_TRACE(format);
    ImagePtr image(MakePatternImage(5, 3, format));
    ColorSpecPtr colorSpec(PYXMMPIPixelColorSpec::CreatePixelColorSpec(format, nullptr));
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x) {
        PYXMMPIPixelColor color;
        ASSERT_EQ(1, PYXMMPIPixelImageAccess::GetPixelImageColorAt(*image, x, y, color));
        EXPECT_TRUE(color.HasSameSpecAndColorThan(ColorOf(colorSpec.get(), PatternPixel(format, x, y)))) << x << "," << y;
      }
    // A known starting value shows whether a failed read leaves the output colour untouched.
    const PYXMMPIPixelColor before = ColorOf(colorSpec.get(), PatternPixel(format, 1, 1));
    // One step past each edge: x = 5 and y = 3 are the first indices outside a 5 x 3 image.
    for (auto [x, y] : {std::pair{-1, 0}, {5, 0}, {0, -1}, {0, 3}}) {
      PYXMMPIPixelColor color = before;
      EXPECT_EQ(0, PYXMMPIPixelImageAccess::GetPixelImageColorAt(*image, x, y, color));
      EXPECT_TRUE(color.HasSameSpecAndColorThan(before));
    }
  }
  ImagePtr bilevel(new PYXPixelImage(3, 2, Bilevel));
  PYXMMPIPixelColor color;
  // Position (0, 0) lies inside the image, so the 0 comes from the format.
  EXPECT_EQ(0, PYXMMPIPixelImageAccess::GetPixelImageColorAt(*bilevel, 0, 0, color));
}

}  // namespace
