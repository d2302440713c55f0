// The special filters of Filter: gradient magnitudes, medians, minimum and
// maximum, each against a slow reference and the worked examples.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "PYXMMediaRasterProcessor.h"
#include "ProgressRecorder.h"
#include "RandomBytes.h"
#include "TestImages.h"

namespace {

// The 3 x 3 neighbourhood of (x, y) with the edges repeated, in row order:
// row above left to right, own row, row below.
template <typename T>
std::array<T, 9> Neighbourhood(const std::vector<T>& iPixels, int iWidth, int iHeight, int x, int y)
{
  std::array<T, 9> samples{};
  int i = 0;
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      samples[i++] = iPixels[std::clamp(y + dy, 0, iHeight - 1) * iWidth + std::clamp(x + dx, 0, iWidth - 1)];
    }
  }
  return samples;
}

using Mask = std::array<int, 9>;

struct DetectorCase {
  PYXMMIFilterType type;
  Mask first;
  Mask second;
};

const DetectorCase kMaskDetectors[] = {
    {FilterSobel, {-1, 0, 1, -2, 0, 2, -1, 0, 1}, {1, 2, 1, 0, 0, 0, -1, -2, -1}},
    {FilterPrewitt, {-1, 0, 1, -1, 0, 1, -1, 0, 1}, {1, 1, 1, 0, 0, 0, -1, -1, -1}},
    {FilterPrewittCompass, {1, 1, 1, 1, -2, 1, -1, -1, -1}, {-1, 1, 1, -1, -2, 1, -1, 1, 1}},
    {FilterCompass, {-5, 3, 3, -5, 0, 3, -5, 3, 3}, {3, 3, 3, 3, 0, 3, -5, -5, -5}},
};

int Response(const Mask& iMask, const std::array<int, 9>& iSamples)
{
  int sum = 0;
  for (int i = 0; i < 9; ++i) sum += iMask[i] * iSamples[i];
  return sum;
}

// Every detector, written from its formula, over an L image.
std::vector<unsigned char> ReferenceDetector(PYXMMIFilterType iType, const std::vector<unsigned char>& iGrey,
                                             int iWidth, int iHeight)
{
  const std::vector<int> grey(iGrey.begin(), iGrey.end());
  std::vector<unsigned char> out(iGrey.size());
  for (int y = 0; y < iHeight; ++y) {
    for (int x = 0; x < iWidth; ++x) {
      const std::array<int, 9> n = Neighbourhood(grey, iWidth, iHeight, x, y);
      double magnitude = 0;
      if (iType == FilterIsotropic) {
        const float s = 1.41421354f;
        const float p = static_cast<float>(n[8]) - static_cast<float>(n[0]);
        const float q = static_cast<float>(n[2]) - static_cast<float>(n[6]);
        const float gx = ((static_cast<float>(n[5]) - static_cast<float>(n[3])) * s + p) + q;
        const float gy = (static_cast<float>(n[1]) - static_cast<float>(n[7])) * s + (q - p);
        magnitude = std::trunc(std::fabs(gx) + std::fabs(gy));
      } else if (iType == FilterRoberts) {
        // Own row and row below, the right neighbour repeated at the edge.
        magnitude = std::abs(n[8] - n[4]) + std::abs(n[7] - n[5]);
      } else {
        for (const DetectorCase& d : kMaskDetectors) {
          if (d.type == iType) magnitude = std::abs(Response(d.first, n)) + std::abs(Response(d.second, n));
        }
      }
      out[y * iWidth + x] = static_cast<unsigned char>(std::min(magnitude, 255.0));
    }
  }
  return out;
}

const PYXMMIFilterType kDetectors[] = {FilterSobel,          FilterPrewitt, FilterIsotropic,
                                       FilterPrewittCompass, FilterCompass, FilterRoberts};

struct Geometry {
  int width;
  int height;
};
// Rows go 32 samples at a time with the rest one by one: 32, 33 and 65
// wide meet the seams, 2 high the repeated edge rows.
const Geometry kGeometries[] = {{1, 1}, {1, 5}, {6, 1}, {2, 2}, {3, 3}, {19, 4}, {32, 3}, {33, 2}, {65, 3}};

TEST(EdgeDetectors, MatchTheirFormulasOnRandomImages)
{
  // Low contrast keeps many sums below the clamp; only 0 and 255 give the
  // largest responses, up to 15300 for FilterCompass.
  enum Values { kFullRange, kLowContrast, kExtremes };
  unsigned seed = 100;
  for (PYXMMIFilterType type : kDetectors) {
    for (const Geometry& size : kGeometries) {
      for (Values values : {kFullRange, kLowContrast, kExtremes}) {
        SCOPED_TRACE(testing::Message() << "type " << type << " size " << size.width << "x" << size.height
                                        << " values " << values);
        std::vector<unsigned char> input = RandomBytes(size.width * size.height, seed++);
        for (unsigned char& v : input) {
          if (values == kLowContrast) v = static_cast<unsigned char>(100 + v % 24);
          if (values == kExtremes) v = v < 128 ? 0 : 255;
        }
        ImagePtr image = MakeImage(size.width, size.height, L, input);
        ASSERT_EQ(S_OK, PYXMMediaImageProcessor::Filter(*image, type, 1, nullptr, 1));
        EXPECT_EQ(ReferenceDetector(type, input, size.width, size.height), PixelBytes(*image));
      }
    }
  }
}

TEST(EdgeDetectors, ConvertColourToGreyFirstAndMakeOnePass)
{
  for (PYXMMIFilterType type : kDetectors) {
    SCOPED_TRACE(type);
    ImagePtr image = MakeImage(7, 5, RGBA, RandomBytes(7 * 5 * 4, 7));
    ImagePtr grey(image->Duplicate(L));
    gProgress.clear();
    // The pass count is not read: three passes make one.
    ASSERT_EQ(S_OK, PYXMMediaImageProcessor::Filter(*image, type, 3, RecordProgress, 1));
    EXPECT_EQ(L, image->GetFormat());
    EXPECT_EQ(ReferenceDetector(type, PixelBytes(*grey), 7, 5), PixelBytes(*image));
    EXPECT_EQ(ExpectedProgress(5, 1.0f / 5.0f), gProgress);
  }
}

TEST(EdgeDetectors, StepResponses)
{
  // A vertical step from 0 (columns 0-2) to 100 (columns 3-5), 4 rows.
  struct Case {
    PYXMMIFilterType type;
    std::array<unsigned char, 6> row;  // every row of the output
  } cases[] = {
      {FilterSobel, {0, 0, 255, 255, 0, 0}},    // 400 beside the step
      {FilterPrewitt, {0, 0, 255, 255, 0, 0}},  // 300 beside the step
      {FilterRoberts, {0, 0, 200, 0, 0, 0}},    // 100 + 100, left of the step only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    std::vector<unsigned char> step;
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 6; ++x) step.push_back(x < 3 ? 0 : 100);
    ImagePtr image = MakeImage(6, 4, L, step);
    ASSERT_EQ(S_OK, PYXMMediaImageProcessor::Filter(*image, c.type, 1, nullptr, 1));
    std::vector<unsigned char> expected;
    for (int y = 0; y < 4; ++y) expected.insert(expected.end(), c.row.begin(), c.row.end());
    EXPECT_EQ(expected, PixelBytes(*image));
  }
}

TEST(EdgeDetectors, FlatAndSinglePixelImagesGiveZero)
{
  for (PYXMMIFilterType type : kDetectors) {
    for (const Geometry& size : {Geometry{5, 4}, Geometry{1, 1}}) {
      SCOPED_TRACE(testing::Message() << "type " << type << " size " << size.width << "x" << size.height);
      ImagePtr image = MakeImage(size.width, size.height, L, std::vector<unsigned char>(size.width * size.height, 173));
      ASSERT_EQ(S_OK, PYXMMediaImageProcessor::Filter(*image, type, 1, nullptr, 1));
      EXPECT_EQ(std::vector<unsigned char>(size.width * size.height, 0), PixelBytes(*image));
    }
  }
}

TEST(GreyMedian, IsTheFifthSmallestOfTheNine)
{
  unsigned seed = 300;
  for (const Geometry& size : kGeometries) {
    for (int levels : {256, 3}) {  // few levels: many ties
      SCOPED_TRACE(testing::Message() << size.width << "x" << size.height << " levels " << levels);
      std::vector<unsigned char> input = RandomBytes(size.width * size.height, seed++);
      for (unsigned char& v : input) v = static_cast<unsigned char>(v % levels);
      ImagePtr image = MakeImage(size.width, size.height, L, input);
      ASSERT_EQ(S_OK, PYXMMediaImageProcessor::Filter(*image, FilterMedian, 1, nullptr, 1));
      std::vector<unsigned char> expected(input.size());
      for (int y = 0; y < size.height; ++y) {
        for (int x = 0; x < size.width; ++x) {
          std::array<unsigned char, 9> n = Neighbourhood(input, size.width, size.height, x, y);
          std::sort(n.begin(), n.end());
          expected[y * size.width + x] = n[4];
        }
      }
      EXPECT_EQ(expected, PixelBytes(*image));
    }
  }
}

struct Colour {
  unsigned char r, g, b;
};

// The colour median written out plainly: the nine records in row order, sorted
// by key with insertion passes of gaps 3, 2 and 1, the middle one taken.
std::vector<unsigned char> ReferenceColourMedian(const std::vector<unsigned char>& iRGB, int iWidth, int iHeight)
{
  std::vector<Colour> colours(iWidth * iHeight);
  for (size_t i = 0; i < colours.size(); ++i) colours[i] = {iRGB[3 * i], iRGB[3 * i + 1], iRGB[3 * i + 2]};
  std::vector<unsigned char> out(iRGB.size());
  for (int y = 0; y < iHeight; ++y) {
    for (int x = 0; x < iWidth; ++x) {
      std::array<Colour, 9> n = Neighbourhood(colours, iWidth, iHeight, x, y);
      auto key = [](const Colour& c) { return 2220u * c.r + 7067u * c.g + 459u * c.b; };
      for (int gap : {3, 2, 1}) {
        for (int i = gap; i < 9; ++i) {
          const Colour moving = n[i];
          int j = i;
          while (j >= gap && key(n[j - gap]) > key(moving)) {
            n[j] = n[j - gap];
            j -= gap;
          }
          n[j] = moving;
        }
      }
      unsigned char* pixel = &out[3 * (y * iWidth + x)];
      pixel[0] = n[4].r;
      pixel[1] = n[4].g;
      pixel[2] = n[4].b;
    }
  }
  return out;
}

// Colours (21 k, 87 - 9 k, 37 k) share one key, since
// 2220 x 21 + 459 x 37 = 7067 x 9.
Colour SameKeyColour(int k)
{
  return {static_cast<unsigned char>(21 * k), static_cast<unsigned char>(87 - 9 * k),
          static_cast<unsigned char>(37 * k)};
}

TEST(ColourMedian, FollowsTheShellSortAmongEqualKeys)
{
  unsigned seed = 400;
  for (const Geometry& size : kGeometries) {
    SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
    // A palette of two keys, each carried by several colours, so that the
    // order among equal keys decides most pixels.
    const Colour palette[] = {SameKeyColour(0), SameKeyColour(1), SameKeyColour(2),
                              SameKeyColour(3), {65, 0, 0},       {0, 6, 222}};
    const std::vector<unsigned char> choice = RandomBytes(size.width * size.height, seed++);
    std::vector<unsigned char> input;
    for (unsigned char c : choice) {
      const Colour& colour = palette[c % 6];
      input.insert(input.end(), {colour.r, colour.g, colour.b});
    }
    ImagePtr image = MakeImage(size.width, size.height, RGB, input);
    ASSERT_EQ(S_OK, PYXMMediaImageProcessor::Filter(*image, FilterMedian, 1, nullptr, 1));
    EXPECT_EQ(ReferenceColourMedian(input, size.width, size.height), PixelBytes(*image));
  }
}

TEST(ColourMedian, MatchesTheReferenceOnRandomColours)
{
  const std::vector<unsigned char> input = RandomBytes(23 * 6 * 3, 401);
  ImagePtr image = MakeImage(23, 6, RGB, input);
  ASSERT_EQ(S_OK, PYXMMediaImageProcessor::Filter(*image, FilterMedian, 1, nullptr, 1));
  EXPECT_EQ(ReferenceColourMedian(input, 23, 6), PixelBytes(*image));
}

TEST(ColourMedian, AllKeysEqualKeepsEveryCentrePixel)
{
  // No record moves when no key is greater: the middle record is c(x).
  std::vector<unsigned char> input;
  for (int i = 0; i < 4 * 3; ++i) {
    const Colour c = SameKeyColour(i % 5);
    input.insert(input.end(), {c.r, c.g, c.b});
  }
  ImagePtr image = MakeImage(4, 3, RGB, input);
  ASSERT_EQ(S_OK, PYXMMediaImageProcessor::Filter(*image, FilterMedian, 1, nullptr, 1));
  EXPECT_EQ(input, PixelBytes(*image));
}

TEST(MinimumMaximum, MatchTheirNeighbourhoods)
{
  unsigned seed = 600;
  for (PYXMMIFilterType type : {FilterErode, FilterDilate}) {
    for (const Geometry& size : kGeometries) {
      SCOPED_TRACE(testing::Message() << "type " << type << " " << size.width << "x" << size.height);
      const std::vector<unsigned char> input = RandomBytes(size.width * size.height, seed++);
      ImagePtr image = MakeImage(size.width, size.height, L, input);
      ASSERT_EQ(S_OK, PYXMMediaImageProcessor::Filter(*image, type, 1, nullptr, 1));
      std::vector<unsigned char> expected(input.size());
      for (int y = 0; y < size.height; ++y) {
        for (int x = 0; x < size.width; ++x) {
          const std::array<unsigned char, 9> n = Neighbourhood(input, size.width, size.height, x, y);
          expected[y * size.width + x] =
              type == FilterErode ? *std::min_element(n.begin(), n.end()) : *std::max_element(n.begin(), n.end());
        }
      }
      EXPECT_EQ(expected, PixelBytes(*image));
    }
  }
}

// The byte filters run 32 columns at a time with the rest one by one, so
// widths around multiples of 32 (and below 32) meet every seam between the
// two, and heights 1 and 2 the repeated edge rows; values only 0 and 255
// test the ends of the byte range, where a signed comparison would fail.
TEST(RankFilters, MatchTheSortedNeighbourhoodAtEveryWidth)
{
  struct Rank {
    PYXMMIFilterType type;
    int index;  // of the sorted nine samples
  } ranks[] = {{FilterErode, 0}, {FilterMedian, 4}, {FilterDilate, 8}};
  enum Values { kFullRange, kExtremes, kFewLevels };
  unsigned seed = 700;
  for (const Rank& rank : ranks) {
    for (int width : {1, 2, 3, 4, 17, 31, 32, 33, 34, 63, 64, 65, 66, 97, 130}) {
      for (int height : {1, 2, 3, 5}) {
        for (Values values : {kFullRange, kExtremes, kFewLevels}) {
          SCOPED_TRACE(testing::Message() << "type " << rank.type << " " << width << "x" << height << " values "
                                          << values);
          std::vector<unsigned char> input = RandomBytes(width * height, seed++);
          for (unsigned char& v : input) {
            if (values == kExtremes) v = v < 128 ? 0 : 255;
            if (values == kFewLevels) v = static_cast<unsigned char>(v % 3 == 0 ? 0 : v % 3 == 1 ? 128 : 255);
          }
          ImagePtr image = MakeImage(width, height, L, input);
          ASSERT_EQ(S_OK, PYXMMediaImageProcessor::Filter(*image, rank.type, 1, nullptr, 1));
          std::vector<unsigned char> expected(input.size());
          for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
              std::array<unsigned char, 9> n = Neighbourhood(input, width, height, x, y);
              std::sort(n.begin(), n.end());
              expected[y * width + x] = n[rank.index];
            }
          }
          ASSERT_EQ(expected, PixelBytes(*image));
        }
      }
    }
  }
}

TEST(MinimumMaximum, IsolatedBlackPixel)
{
  // White 7 x 6 with one black pixel at (3, 2), away from the border.
  const int width = 7;
  const int height = 6;
  std::vector<unsigned char> isolated(width * height, 255);
  isolated[2 * width + 3] = 0;
  std::vector<unsigned char> block(width * height, 255);
  for (int y = 1; y <= 3; ++y)
    for (int x = 2; x <= 4; ++x) block[y * width + x] = 0;
  const std::vector<unsigned char> white(width * height, 255);
  struct Case {
    PYXMMIFilterType type;
    const std::vector<unsigned char>* expected;
  } cases[] = {
      {FilterErode, &block},    // the 3 x 3 neighbourhood turns black
      {FilterDilate, &white},   // the pixel vanishes
      {FilterOpen, &isolated},  // the block shrinks back to the pixel
      {FilterClose, &white},    // the pixel is removed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    ImagePtr image = MakeImage(width, height, L, isolated);
    ASSERT_EQ(S_OK, PYXMMediaImageProcessor::Filter(*image, c.type, 1, nullptr, 1));
    EXPECT_EQ(*c.expected, PixelBytes(*image));
  }
}

TEST(MinimumMaximum, OpenAndCloseReportEachStep)
{
  for (PYXMMIFilterType type : {FilterOpen, FilterClose}) {
    SCOPED_TRACE(type);
    ImagePtr image = MakeImage(3, 4, L, RandomBytes(12, 9));
    gProgress.clear();
    ASSERT_EQ(S_OK, PYXMMediaImageProcessor::Filter(*image, type, 5, RecordProgress, 1));
    std::vector<float> expected = ExpectedProgress(4, 0.25f);
    const std::vector<float> step = expected;
    expected.insert(expected.end(), step.begin(), step.end());
    EXPECT_EQ(expected, gProgress);
  }
}

TEST(NonLinearFilters, FlatImagesStayFlatUnderMedianAndMinMax)
{
  for (PYXMMIFilterType type : {FilterMedian, FilterErode, FilterDilate, FilterOpen, FilterClose}) {
    SCOPED_TRACE(type);
    const std::vector<unsigned char> flat(9 * 4, 61);
    ImagePtr image = MakeImage(9, 4, L, flat);
    ASSERT_EQ(S_OK, PYXMMediaImageProcessor::Filter(*image, type, 1, nullptr, 1));
    EXPECT_EQ(flat, PixelBytes(*image));
  }
  const std::vector<unsigned char> flatColour(9 * 4 * 3, 201);
  ImagePtr colour = MakeImage(9, 4, RGB, flatColour);
  ASSERT_EQ(S_OK, PYXMMediaImageProcessor::Filter(*colour, FilterMedian, 1, nullptr, 1));
  EXPECT_EQ(flatColour, PixelBytes(*colour));
}

}  // namespace
