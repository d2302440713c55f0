#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "PYXMMediaImageProcessor.h"
#include "TestImages.h"
#include "tone/PYXMMIVariableDitherTable.h"

namespace {

using P = PYXMMediaImageProcessor;

constexpr PYXMMIDitherType kDiffusionTypes[] = {DitherFloydSteinberg, DitherShiauFan, DitherJarvis, DitherStucki,
                                                DitherVariable};

// The threshold is process-wide: every test here leaves it at its start value.
class PYXMMediaImageProcessorDither : public ::testing::Test {
 protected:
  void TearDown() override { P::SetDitherThreshold(127); }
};

// Kernel weights laid out as they spread: rows this, next and the one after;
// columns from three to the left to three to the right of the pixel.
struct Kernel {
  int divisor;
  int weights[3][7];
};

Kernel KernelOf(PYXMMIDitherType iType)
{
  switch (iType) {
    case DitherFloydSteinberg: return {16, {{0, 0, 0, 0, 7, 0, 0}, {0, 0, 3, 5, 1, 0, 0}, {}}};
    case DitherShiauFan: return {16, {{0, 0, 0, 0, 8, 0, 0}, {1, 1, 2, 4, 0, 0, 0}, {}}};
    case DitherJarvis: return {48, {{0, 0, 0, 0, 7, 5, 0}, {0, 3, 5, 7, 5, 3, 0}, {0, 1, 3, 5, 3, 1, 0}}};
    case DitherStucki: return {42, {{0, 0, 0, 0, 8, 4, 0}, {0, 2, 4, 8, 4, 2, 0}, {0, 1, 2, 4, 2, 1, 0}}};
    default: return {1, {}};
  }
}

// Error diffusion the slow way: one 64-bit error per pixel of the whole
// image, with margins wide enough for every kernel's reach.
std::vector<unsigned char> ReferenceFixed(std::vector<unsigned char> ioGrey, int iWidth, int iHeight,
                                          PYXMMIDitherType iType)
{
  const Kernel kernel = KernelOf(iType);
  const int stride = iWidth + 6;
  std::vector<int64_t> error(static_cast<size_t>((iHeight + 2) * stride), 0);
  for (int y = 0; y < iHeight; ++y) {
    for (int x = 0; x < iWidth; ++x) {
      const int64_t total = int64_t{kernel.divisor} * ioGrey[y * iWidth + x] + error[y * stride + x + 3];
      const int64_t corrected = total / kernel.divisor;  // toward zero
      const int64_t output = total >= 128 * kernel.divisor ? 255 : 0;
      ioGrey[y * iWidth + x] = static_cast<unsigned char>(output);
      for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 7; ++c) error[(y + r) * stride + x + c] += kernel.weights[r][c] * (corrected - output);
      }
    }
  }
  return ioGrey;
}

// A 64-bit value reduced to the 32-bit two's-complement value it stands
// for, as 32-bit arithmetic would have left it.
int64_t As32Bits(int64_t iValue, int& ioWraps)
{
  const int64_t reduced = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(iValue)));
  if (reduced != iValue) ++ioWraps;
  return reduced;
}

// The serpentine variable method the slow way, in 64 bits reduced to the 32
// bits the method works in; oWraps counts the values that did not fit.
std::vector<unsigned char> ReferenceVariable(std::vector<unsigned char> ioGrey, int iWidth, int iHeight,
                                             int& oWraps)
{
  oWraps = 0;
  const int stride = iWidth + 2;
  std::vector<int64_t> error(static_cast<size_t>((iHeight + 1) * stride), 0);
  auto spread = [&](int64_t& ioSlot, int64_t iWeight, int64_t iError) {
    ioSlot = As32Bits(ioSlot + As32Bits(iWeight * iError, oWraps), oWraps);
  };
  for (int y = 0; y < iHeight; ++y) {
    const int direction = y % 2 == 0 ? 1 : -1;
    for (int i = 0; i < iWidth; ++i) {
      const int x = direction > 0 ? i : iWidth - 1 - i;
      const int level = ioGrey[y * iWidth + x];
      const int64_t total = As32Bits(int64_t{level} * 4194304 + error[y * stride + x + 1], oWraps);
      const int64_t corrected = total >= 0 ? total / 4194304 : -((-total + 4194303) / 4194304);  // floor
      const int64_t output = corrected > 127 ? 255 : 0;
      ioGrey[y * iWidth + x] = static_cast<unsigned char>(output);
      const int32_t* weights = PYXInternal::kPYXMMIVariableDitherTable[level <= 127 ? level : 255 - level];
      const int64_t e = corrected - output;
      spread(error[y * stride + x + direction + 1], weights[0], e);
      spread(error[(y + 1) * stride + x - direction + 1], weights[1], e);
      spread(error[(y + 1) * stride + x + 1], weights[2], e);
    }
  }
  return ioGrey;
}

std::vector<unsigned char> Reference(const std::vector<unsigned char>& iGrey, int iWidth, int iHeight,
                                     PYXMMIDitherType iType)
{
  if (iType == DitherVariable) {
    int wraps = 0;
    std::vector<unsigned char> result = ReferenceVariable(iGrey, iWidth, iHeight, wraps);
    EXPECT_EQ(0, wraps) << "an ordinary image keeps the variable method within 32 bits";
    return result;
  }
  return ReferenceFixed(iGrey, iWidth, iHeight, iType);
}

TEST_F(PYXMMediaImageProcessorDither, VariableTableHoldsTheListedRows)
{
  struct Row {
    int level;
    int32_t right;
    int32_t behind;
    int32_t below;
  } rows[] = {
      {0, 3029219, 0, 1165085},        {2, 381300, 0, 3813004},         {10, 2258471, 967916, 967917},
      {22, 2097152, 1398101, 699051},  {64, 2097152, 2097152, 0},       {77, 2796202, 699050, 699052},
      {95, 2097152, 1258291, 838861},  {108, 2132105, 1230329, 831870}, {127, 2796202, 699050, 699052},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.level);
    EXPECT_EQ(row.right, PYXInternal::kPYXMMIVariableDitherTable[row.level][0]);
    EXPECT_EQ(row.behind, PYXInternal::kPYXMMIVariableDitherTable[row.level][1]);
    EXPECT_EQ(row.below, PYXInternal::kPYXMMIVariableDitherTable[row.level][2]);
  }
}

TEST_F(PYXMMediaImageProcessorDither, BilevelImagesAreLeftAlone)
{
  for (unsigned int type = 0; type <= 6; ++type) {
    for (unsigned char makeBilevel : {0, 1}) {
      SCOPED_TRACE("type " + std::to_string(type) + ", make bilevel " + std::to_string(makeBilevel));
      ImagePtr image(new PYXPixelImage(5, 3, Bilevel));
      const ImageSnapshot before(*image);
      const PYXMMIDitherType dither = static_cast<PYXMMIDitherType>(type);
      EXPECT_EQ(S_OK, P::Dither(*image, dither, nullptr, makeBilevel, 1));
      EXPECT_TRUE(before == ImageSnapshot(*image));
      EXPECT_EQ(E_FAIL, P::Dither(*image, dither, nullptr, makeBilevel, 0));
      EXPECT_TRUE(before == ImageSnapshot(*image));
    }
  }
}

TEST_F(PYXMMediaImageProcessorDither, MidLevelSplitsAt128)
{
  for (PYXMMIDitherType type : kDiffusionTypes) {
    SCOPED_TRACE(type);
    ImagePtr high = MakeImage(1, 1, L, {128});
    EXPECT_EQ(S_OK, P::Dither(*high, type, nullptr, 0, 1));
    EXPECT_EQ(std::vector<unsigned char>{255}, PixelBytes(*high));
    ImagePtr low = MakeImage(1, 1, L, {127});
    EXPECT_EQ(S_OK, P::Dither(*low, type, nullptr, 0, 1));
    EXPECT_EQ(std::vector<unsigned char>{0}, PixelBytes(*low));
  }
}

// 3 x 2 images of grey 100 (50 for the variable method), worked by hand.
// Errors are in units of 1/D (1/2^22 for the variable method); t = D p + a,
// q = t / D, e = q - output.
TEST_F(PYXMMediaImageProcessorDither, SmallImagesWorkedByHand)
{
  struct Case {
    const char* what;
    PYXMMIDitherType type;
    unsigned char level;
    std::vector<unsigned char> expected;
  } cases[] = {
      // Floyd-Steinberg, D 16. Row 0: t 1600 -> 0, e 100; 1600 + 700 = 2300 -> 255, e 143 - 255 = -112;
      // 1600 - 784 = 816 -> 0, e 51. Row 1: (0,1) gets 5 x 100 + 3 x -112 = 164: 1764 -> 0, e 110;
      // (1,1) gets 100 - 560 + 153 + 7 x 110 = 463: 2063 -> 255, e -127;
      // (2,1) gets -112 + 255 - 889 = -746: 854 -> 0.
      {"Floyd-Steinberg", DitherFloydSteinberg, 100, {0, 255, 0, 0, 255, 0}},
      // Shiau-Fan, D 16. Row 0: 1600 -> 0, e 100; 1600 + 800 -> 255, e 150 - 255 = -105; 1600 - 840 = 760
      // -> 0, e 47. (0,1) gets 4 x 100 + 2 x -105 + 1 x 47 = 237: 1837 -> 0, e 114;
      // (1,1) gets 4 x -105 + 2 x 47 + 8 x 114 = 586: 2186 -> 255, e -119;
      // (2,1) gets 4 x 47 + 8 x -119 = -764: 836 -> 0.
      {"Shiau-Fan", DitherShiauFan, 100, {0, 255, 0, 0, 255, 0}},
      // Jarvis, D 48, level 6144. Row 0: 4800 -> 0, e 100; 4800 + 700 = 5500 -> 0, e 114;
      // 4800 + 500 + 798 = 6098 -> 0, e 127. (0,1): 7 x 100 + 5 x 114 + 3 x 127 = 1651: 6451 -> 255,
      // e 134 - 255 = -121; (1,1): 500 + 798 + 635 - 847 = 1086: 5886 -> 0, e 122;
      // (2,1): 300 + 570 + 889 - 605 + 854 = 2008: 6808 -> 255.
      {"Jarvis", DitherJarvis, 100, {0, 0, 0, 255, 0, 255}},
      // Stucki, D 42, level 5376. Row 0: 4200 -> 0, e 100; 4200 + 800 = 5000 -> 0, e 119;
      // 4200 + 400 + 952 = 5552 -> 255, e 132 - 255 = -123. (0,1): 800 + 476 - 246 = 1030: 5230 -> 0,
      // e 124; (1,1): 400 + 952 - 492 + 992 = 1852: 6052 -> 255, e -111;
      // (2,1): 200 + 476 - 984 + 496 - 888 = -700: 3500 -> 0.
      {"Stucki", DitherStucki, 100, {0, 0, 255, 0, 255, 0}},
      // Variable, level 50: weights 1928631 right, 1554139 behind, 711534 below; 50 << 22 = 209715200.
      // Row 0 left to right: e 50, then t 209715200 + 96431550 -> q 72, e 72, then t 209715200 +
      // 138861432 -> q 83, e 83. Row 1 right to left: (2,1) gets 83 x 711534 = 59057322 -> q 64, e 64;
      // (1,1) gets 72 x 711534 + 83 x 1554139 + 64 x 1928631 = 303656369 -> q 122, e 122;
      // (0,1) gets 50 x 711534 + 72 x 1554139 + 122 x 1928631 = 382767690 -> q 141 -> 255.
      // Scanned left to right instead, row 1 would stay black.
      {"variable, serpentine", DitherVariable, 50, {0, 0, 0, 255, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImagePtr image = MakeImage(3, 2, L, std::vector<unsigned char>(6, c.level));
    EXPECT_EQ(S_OK, P::Dither(*image, c.type, nullptr, 0, 1));
    EXPECT_EQ(c.expected, PixelBytes(*image));
  }
}

TEST_F(PYXMMediaImageProcessorDither, FloydSteinbergRowExamples)
{
  ImagePtr pair = MakeImage(2, 1, L, {100, 100});
  EXPECT_EQ(S_OK, P::Dither(*pair, DitherFloydSteinberg, nullptr, 0, 1));
  EXPECT_EQ((std::vector<unsigned char>{0, 255}), PixelBytes(*pair));
  // t = 1600; 1600 + 700 = 2300; 1600 - 784 = 816; 1600 + 357 = 1957.
  ImagePtr row = MakeImage(4, 1, L, {100, 100, 100, 100});
  EXPECT_EQ(S_OK, P::Dither(*row, DitherFloydSteinberg, nullptr, 0, 1));
  EXPECT_EQ((std::vector<unsigned char>{0, 255, 0, 0}), PixelBytes(*row));
}

// Random images of several shapes against the slow references: single rows
// and columns (errors at every edge), odd sizes, and wider images in which
// the row buffers are recycled many times.
TEST_F(PYXMMediaImageProcessorDither, DiffusionMatchesReferenceOnRandomImages)
{
  const std::pair<int, int> sizes[] = {{1, 1}, {7, 1}, {1, 6}, {2, 2}, {7, 5}, {16, 9}, {33, 17}};
  std::mt19937 random(20261222);
  for (const auto& [width, height] : sizes) {
    std::vector<unsigned char> grey(static_cast<size_t>(width * height));
    for (unsigned char& level : grey) level = static_cast<unsigned char>(random() % 256);
    for (PYXMMIDitherType type : kDiffusionTypes) {
      SCOPED_TRACE("type " + std::to_string(type) + " on " + std::to_string(width) + " x " + std::to_string(height));
      ImagePtr image = MakeImage(width, height, L, grey);
      EXPECT_EQ(S_OK, P::Dither(*image, type, nullptr, 0, 1));
      EXPECT_EQ(Reference(grey, width, height, type), PixelBytes(*image));
    }
  }
}

// Floyd-Steinberg diffuses several rows at a time, each a little behind the
// one above, so every way the rows can fall into those groups (a whole
// number of groups, a few rows left over, fewer rows than a group) meets
// every way a row can be narrower or wider than the stagger. Two kinds of
// content: random levels, and only the extremes and the two levels beside
// the split, which push the errors furthest.
TEST_F(PYXMMediaImageProcessorDither, FloydSteinbergMatchesReferenceForEveryRowGrouping)
{
  const int widths[] = {1, 2, 3, 5, 6, 7, 8, 13, 301};
  std::mt19937 random(20261224);
  for (int width : widths) {
    for (int height = 1; height <= 11; ++height) {
      for (bool extremes : {false, true}) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height) + (extremes ? ", extremes" : ", random"));
        std::vector<unsigned char> grey(static_cast<size_t>(width * height));
        for (unsigned char& level : grey) {
          constexpr unsigned char kExtremes[] = {0, 127, 128, 255};
          level = extremes ? kExtremes[random() % 4] : static_cast<unsigned char>(random() % 256);
        }
        ImagePtr image = MakeImage(width, height, L, grey);
        EXPECT_EQ(S_OK, P::Dither(*image, DitherFloydSteinberg, nullptr, 0, 1));
        EXPECT_EQ(ReferenceFixed(grey, width, height, DitherFloydSteinberg), PixelBytes(*image));
      }
    }
  }
}

// The variable method's weights into one pixel can add up to more than one,
// so an unlucky image (this one was found by a search for the largest error)
// drives its errors past 32 bits. They wrap as 32-bit values do, without
// undefined behaviour, and the result stays two-level.
TEST_F(PYXMMediaImageProcessorDither, VariableErrorsPast32BitsWrap)
{
  const std::vector<unsigned char> grey = {
    177, 182, 176, 190, 249, 135, 175,  86, 219,  31,  29, 103, 105,  44,
     80, 240,  87,  75, 121, 125, 209, 120,  77, 238, 242, 237,  29, 211,
    184, 136, 101,   7, 103, 113, 105, 138,  36,  58, 176, 176, 128,  22,
    223, 179,  93, 104, 127, 157, 124, 229, 154,  85,  28, 235, 191, 185,
    232, 114,  72,  15, 183,  80, 204, 194,  34, 228, 230, 159,  67, 253,
    107,  43, 208,  27,  19,  63,   7, 104, 104,  48, 186, 123, 208, 227,
      6, 204, 153,  14, 108, 220, 245, 107, 135, 253, 127, 100,  31, 164,
     60,  48,  35,  90,  16, 163, 121, 252, 185,  62, 207, 243,  52, 172,
    188, 198, 139, 124,   2, 202, 118, 230, 235, 114, 134,  62,  16,  88,
    210, 159, 163, 197,   9, 178, 170, 114, 200,  68,  76,  54, 168, 239,
     58,  60, 140,  86, 236, 144,  35,  39, 129, 246,  73,  58, 198, 208,
    170,  52, 139, 187, 167,  70, 157, 189,  97, 203,  17, 106, 105,  18,
    111, 188,  74, 135, 207,  84, 253,  67, 102, 106, 141,  58,  10,  72,
    184, 188,  10,  11,   8, 131, 247,  81, 225, 115, 112, 113, 198,   2,
  };
  int wraps = 0;
  const std::vector<unsigned char> expected = ReferenceVariable(grey, 14, 14, wraps);
  EXPECT_GT(wraps, 0);
  ImagePtr image = MakeImage(14, 14, L, grey);
  EXPECT_EQ(S_OK, P::Dither(*image, DitherVariable, nullptr, 0, 1));
  EXPECT_EQ(expected, PixelBytes(*image));
}

TEST_F(PYXMMediaImageProcessorDither, ThresholdComparesWithTheSetLevel)
{
  struct Case {
    const char* what;
    int threshold;  // -1: the start value
    std::vector<unsigned char> before;
    std::vector<unsigned char> after;
  } cases[] = {
      {"start value 127", -1, {0, 127, 128, 255}, {0, 0, 255, 255}},
      {"300 keeps its low byte, 44", 300, {44, 45, 0, 255}, {0, 255, 0, 255}},
      {"255 blacks out everything", 255, {0, 128, 254, 255}, {0, 0, 0, 0}},
      {"0 whitens all but black", 0, {0, 1, 128, 255}, {0, 255, 255, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.threshold >= 0) P::SetDitherThreshold(c.threshold);
    ImagePtr image = MakeImage(4, 1, L, c.before);
    EXPECT_EQ(S_OK, P::Dither(*image, DitherThreshold, nullptr, 0, 1));
    EXPECT_EQ(c.after, PixelBytes(*image));
  }
}

TEST_F(PYXMMediaImageProcessorDither, FlatImagesStayFlat)
{
  for (unsigned int type = 0; type <= 5; ++type) {
    for (unsigned char level : {0, 255}) {
      SCOPED_TRACE("type " + std::to_string(type) + " at " + std::to_string(level));
      const std::vector<unsigned char> flat(35, level);
      ImagePtr image = MakeImage(7, 5, L, flat);
      EXPECT_EQ(S_OK, P::Dither(*image, static_cast<PYXMMIDitherType>(type), nullptr, 0, 1));
      EXPECT_EQ(flat, PixelBytes(*image));
    }
  }
}

// A colour image is first made grey; iApply is not read for it.
TEST_F(PYXMMediaImageProcessorDither, ColourImagesAreDitheredThroughGrey)
{
  std::vector<unsigned char> colour(4 * 3 * 3);
  for (size_t i = 0; i < colour.size(); ++i) colour[i] = static_cast<unsigned char>((i * 53 + 11) % 256);
  for (unsigned char apply : {0, 1}) {
    SCOPED_TRACE(apply);
    ImagePtr image = MakeImage(4, 3, RGB, colour);
    ImagePtr grey(image->Duplicate(L));
    ASSERT_NE(nullptr, grey);
    EXPECT_EQ(S_OK, P::Dither(*image, DitherStucki, nullptr, 0, apply));
    EXPECT_EQ(L, image->GetFormat());
    EXPECT_EQ(Reference(PixelBytes(*grey), 4, 3, DitherStucki), PixelBytes(*image));
  }
}

TEST_F(PYXMMediaImageProcessorDither, MakeBilevelPacksTheDitheredImage)
{
  std::vector<unsigned char> colour(5 * 4 * 4);
  for (size_t i = 0; i < colour.size(); ++i) colour[i] = static_cast<unsigned char>((i * 29 + 3) % 256);
  for (PYXMMIDitherType type : kDiffusionTypes) {
    SCOPED_TRACE(type);
    ImagePtr image = MakeImage(5, 4, RGBA, colour);
    ImagePtr expected(image->Duplicate(L));
    ASSERT_NE(nullptr, expected);
    ASSERT_EQ(S_OK, P::Dither(*expected, type, nullptr, 0, 1));
    ASSERT_EQ(0, expected->ChangeFormat(Bilevel));
    EXPECT_EQ(S_OK, P::Dither(*image, type, nullptr, 1, 1));
    EXPECT_EQ(Bilevel, image->GetFormat());
    EXPECT_TRUE(ImageSnapshot(*expected) == ImageSnapshot(*image));
  }
}

// An unknown type fails after the grey conversion, which stays, as does the
// packing when asked for.
TEST_F(PYXMMediaImageProcessorDither, UnknownTypeFailsAfterConvertingToGrey)
{
  for (int type : {6, -1, 1000}) {
    for (unsigned char makeBilevel : {0, 1}) {
      SCOPED_TRACE("type " + std::to_string(type) + ", make bilevel " + std::to_string(makeBilevel));
      ImagePtr image = MakeImage(3, 2, RGB, {200, 10, 10, 10, 200, 10, 10, 10, 200, 90, 90, 90, 255, 255, 255, 0, 0, 0});
      ImagePtr expected(image->Duplicate(L));
      ASSERT_NE(nullptr, expected);
      if (makeBilevel) {
        ASSERT_EQ(0, expected->ChangeFormat(Bilevel));
      }
      EXPECT_EQ(E_FAIL, P::Dither(*image, static_cast<PYXMMIDitherType>(type), nullptr, makeBilevel, 1));
      EXPECT_TRUE(ImageSnapshot(*expected) == ImageSnapshot(*image));
    }
  }
}

TEST_F(PYXMMediaImageProcessorDither, ImagesWithoutGreyBufferFail)
{
  ImagePtr unsupported(new PYXPixelImage(3, 2, Unsupported));
  const ImageSnapshot before(*unsupported);
  EXPECT_EQ(E_FAIL, P::Dither(*unsupported, DitherFloydSteinberg, nullptr, 1, 1));
  EXPECT_TRUE(before == ImageSnapshot(*unsupported));

  ImagePtr empty(new PYXPixelImage(0, 0, RGB));
  EXPECT_EQ(E_FAIL, P::Dither(*empty, DitherFloydSteinberg, nullptr, 0, 1));
}

TEST_F(PYXMMediaImageProcessorDither, FloatImagesAreDitheredThroughGrey)
{
  ImagePtr image(new PYXPixelImage(2, 1, RGBFloat));
  float* floats = image->GetFloatingPixelsToModify();
  ASSERT_NE(nullptr, floats);
  for (int i = 0; i < 6; ++i) floats[i] = 1.0f;
  EXPECT_EQ(S_OK, P::Dither(*image, DitherThreshold, nullptr, 0, 1));
  EXPECT_EQ(L, image->GetFormat());
  EXPECT_EQ((std::vector<unsigned char>{255, 255}), PixelBytes(*image));
}

}  // namespace
