// Convolution of RGBA images by a caller matrix.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "PYXMMediaRasterProcessor.h"
#include "ProgressRecorder.h"
#include "RandomBytes.h"
#include "TestImages.h"

namespace {

// These tests run LinearConvolveMatrix in place on small images and compare the resulting bytes
// either with ReferenceConvolve or with values worked out by hand. Inputs come from seeded random
// bytes and are kept in a separate vector, because the call overwrites the image it is given.
// RawConvolve lifts the raw-buffer helper into public reach, so null pointers and zero sizes can
// be passed without building an image. Refusals are checked with a snapshot taken before the call,
// since a failed or ignored request must leave the image as it was.
struct RawConvolve : PYXMMediaImageProcessor {
  using PYXMMediaImageProcessor::LinearConvolveMatrixRGBA;
};

// The convolution written out plainly, pixel by pixel: the matrix in its own
// orientation, every weight in the divisor, samples outside the image left
// out of the sums.
std::vector<unsigned char> ReferenceConvolve(const std::vector<unsigned char>& iPixels, int iWidth, int iHeight,
                                             int iSize, const std::vector<float>& iMatrix)
{
  // Results go to a separate buffer, so each sample is read from the original input and never from
  // a pixel already computed.
  std::vector<unsigned char> out(iPixels.size());
  // For size 5 this is 2, so columns 0 to 4 map to offsets -2 to 2. The centring works for odd
  // sizes only.
  const int k = iSize / 2;
  for (int y = 0; y < iHeight; ++y) {
    for (int x = 0; x < iWidth; ++x) {
      float sums[4] = {};
      float total = 0.0f;
      for (int r = 0; r < iSize; ++r) {
        for (int c = 0; c < iSize; ++c) {
          const float w = iMatrix[r * iSize + c];
          // The weight is added before the range test below. Added after it, the border would be
          // normalised by the inside weights alone, and a corner of a uniform 90 under nine ones
          // would stay 90 instead of falling to 40.
          total = total + w;
          const int sx = x - k + c;
          const int sy = y - k + r;
          if (sx < 0 || sx >= iWidth || sy < 0 || sy >= iHeight) continue;
          // Single-precision addition depends on order, so the samples are summed in matrix order;
          // the test compares bytes exactly.
          for (int ch = 0; ch < 4; ++ch)
            sums[ch] = sums[ch] + w * static_cast<float>(iPixels[(sy * iWidth + sx) * 4 + ch]);
        }
      }
      for (int ch = 0; ch < 4; ++ch) {
        // The total must not be 0 here. The matrices passed to this function have positive totals,
        // 12.75 for the asymmetric 3 x 3 for instance, and zero-sum matrices are tested against
        // literal bytes instead.
        const float v = sums[ch] / total;
        out[(y * iWidth + x) * 4 + ch] = v < 0.0f ? 0 : v > 255.0f ? 255 : static_cast<unsigned char>(std::trunc(v));
      }
    }
  }
  return out;
}

TEST(LinearConvolveMatrix, MatchesLiteralComputation)
{
  std::vector<float> ramp5(25);
  // The weights run unevenly from -0.75 at index 0 to 1.65 at index 24, with -0.35 at index 4, so
  // a flipped or transposed matrix would give other bytes.
  for (int i = 0; i < 25; ++i) ramp5[i] = static_cast<float>(i % 4) - 0.75f + 0.1f * static_cast<float>(i);
  std::vector<float> wide7(49, 0.5f);
  // Index 3 is the top row, three rows above the centre. In an image of 3 rows that sample is
  // always outside, so the heavier weight shows only in the divisor: 48 x 0.5 + 3 = 27.
  wide7[3] = 3.0f;
  struct Case {
    const char* what;
    int size;
    std::vector<float> matrix;
    int width;
    int height;
  } cases[] = {
      {"3 x 3 asymmetric, odd image", 3, {1, 2, 0.5f, -1, 4, 3, 0.25f, 1, 2}, 7, 5},
      {"5 x 5 with negative weights", 5, ramp5, 9, 6},
      {"7 x 7 wider than the image", 7, wide7, 4, 3},
      {"1 x 1", 1, {0.75f}, 3, 2},
  };
  unsigned seed = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<unsigned char> input = RandomBytes(c.width * c.height * 4, seed++);
    ImagePtr image = MakeImage(c.width, c.height, RGBA, input);
    ASSERT_EQ(S_OK, PYXMMediaImageProcessor::LinearConvolveMatrix(*image, c.size, c.matrix.data()));
    EXPECT_EQ(ReferenceConvolve(input, c.width, c.height, c.size, c.matrix), PixelBytes(*image));
  }
}

TEST(LinearConvolveMatrix, MatrixIsNotFlipped)
{
  // Only the top-left weight: each pixel takes the one up and to the left,
  // and the first row and column, whose sample lies outside, become 0.
  const float topLeft[9] = {1, 0, 0, 0, 0, 0, 0, 0, 0};
  const std::vector<unsigned char> input = RandomBytes(4 * 3 * 4, 3);
  ImagePtr image = MakeImage(4, 3, RGBA, input);
  ASSERT_EQ(S_OK, PYXMMediaImageProcessor::LinearConvolveMatrix(*image, 3, topLeft));
  std::vector<unsigned char> expected(input.size(), 0);
  // The divisor is 1, so the copy is exact. Pixel (1, 1) starts at byte 20 and takes the bytes
  // from 0 on; a flipped matrix would take the lower right neighbour instead.
  for (int y = 1; y < 3; ++y)
    for (int x = 1; x < 4; ++x)
      for (int ch = 0; ch < 4; ++ch) expected[(y * 4 + x) * 4 + ch] = input[((y - 1) * 4 + x - 1) * 4 + ch];
  EXPECT_EQ(expected, PixelBytes(*image));
}

TEST(LinearConvolveMatrix, WorkedExamples)
{
  const float ones[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
  // The pixel is multiplied by 2 and divided by the total of 2, which is exact in single
  // precision.
  const float two[1] = {2.0f};
  {
    SCOPED_TRACE("size 1 with 2.0 keeps every pixel");
    const std::vector<unsigned char> input = RandomBytes(5 * 3 * 4, 1);
    ImagePtr image = MakeImage(5, 3, RGBA, input);
    ASSERT_EQ(S_OK, PYXMMediaImageProcessor::LinearConvolveMatrix(*image, 1, two));
    EXPECT_EQ(input, PixelBytes(*image));
  }
  {
    SCOPED_TRACE("one pixel under nine ones: eight samples outside");
    // 100 / 9 = 11.1 and 255 / 9 = 28.3 are truncated, and alpha is treated like the colours.
    ImagePtr image = MakeImage(1, 1, RGBA, {100, 100, 100, 255});
    ASSERT_EQ(S_OK, PYXMMediaImageProcessor::LinearConvolveMatrix(*image, 3, ones));
    EXPECT_EQ((std::vector<unsigned char>{11, 11, 11, 28}), PixelBytes(*image));
  }
  {
    SCOPED_TRACE("uniform 90: centre kept, corners 4 x 90 / 9, edges 6 x 90 / 9");
    ImagePtr image = MakeImage(3, 3, RGBA, std::vector<unsigned char>(36, 90));
    ASSERT_EQ(S_OK, PYXMMediaImageProcessor::LinearConvolveMatrix(*image, 3, ones));
    const unsigned char levels[9] = {40, 60, 40, 60, 90, 60, 40, 60, 40};
    std::vector<unsigned char> expected;
    for (unsigned char v : levels) expected.insert(expected.end(), {v, v, v, v});
    EXPECT_EQ(expected, PixelBytes(*image));
  }
}

TEST(LinearConvolveMatrix, ZeroSumMatrixGivesFullEmptyOrZero)
{
  // Right minus left: +inf, -inf and NaN quotients store 255, 0 and 0.
  const float difference[9] = {0, 0, 0, -1, 0, 1, 0, 0, 0};
  // The sums at the three pixels: (5, 0, 0, 0), (40, -40, 0, 0), (-5, 0, 0, 0).
  ImagePtr image = MakeImage(3, 1, RGBA, {10, 50, 30, 255, 5, 0, 0, 0, 50, 10, 30, 255});
  // The middle 255 also needs the left pixel's original 10: with its new value 255, 50 - 255 would
  // be negative and store 0.
  ASSERT_EQ(S_OK, PYXMMediaImageProcessor::LinearConvolveMatrix(*image, 3, difference));
  EXPECT_EQ((std::vector<unsigned char>{255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0}), PixelBytes(*image));
}

TEST(LinearConvolveMatrix, ResultsAndUntouchedImages)
{
  // Twenty-five ones are enough for every size in the table, including the 16 weights of the
  // refused size 4.
  const float ones[25] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  struct Case {
    const char* what;
    PYXPixelImageFormat format;
    int size;
    const float* matrix;
    HRESULT result;
  } cases[] = {
      {"size 2", RGBA, 2, ones, E_FAIL},
      {"size 4", RGBA, 4, ones, E_FAIL},
      {"size 0", RGBA, 0, ones, E_FAIL},
      {"negative odd size", RGBA, -3, ones, E_FAIL},
      {"no matrix", RGBA, 3, nullptr, E_FAIL},
      {"L is left alone", L, 3, ones, S_OK},
      {"LA is left alone", LA, 3, ones, S_OK},
      {"RGB is left alone", RGB, 3, ones, S_OK},
      {"RGB without a matrix is left alone too", RGB, 3, nullptr, S_OK},
      {"RGB with an even size", RGB, 2, ones, E_FAIL},
      {"Bilevel", Bilevel, 3, ones, E_FAIL},
      {"Unsupported", Unsupported, 3, ones, E_FAIL},
      {"float", RGBAFloat, 3, ones, E_FAIL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImagePtr image(new PYXPixelImage(4, 3, c.format));
    // Only byte formats have byte pixels to fill; the others keep what the constructor gives them.
    if (PYXIsByteFormat(c.format)) {
      const std::vector<unsigned char> bytes = RandomBytes(4 * 3 * PYXChannelCount(c.format), 5);
      std::copy(bytes.begin(), bytes.end(), image->GetPixelsToModify());
    }
    const ImageSnapshot before(*image);
    // The RGB rows pin down which checks apply to a format that is left alone: an even size still
    // fails, while a missing matrix does not.
    EXPECT_EQ(c.result, PYXMMediaImageProcessor::LinearConvolveMatrix(*image, c.size, c.matrix));
    EXPECT_EQ(before, ImageSnapshot(*image));
  }
  // An image without pixels fails here, although the raw helper below accepts zero dimensions with
  // S_OK.
  ImagePtr empty(new PYXPixelImage(0, 0, RGBA));
  EXPECT_EQ(E_FAIL, PYXMMediaImageProcessor::LinearConvolveMatrix(*empty, 3, ones));
}

TEST(LinearConvolveMatrixRGBA, RawBufferEdges)
{
  const float ones[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
  // No pixels: nothing is computed, so no matrix is needed.
  EXPECT_EQ(S_OK, RawConvolve::LinearConvolveMatrixRGBA(nullptr, 0, 0, 3, nullptr));
  EXPECT_EQ(S_OK, RawConvolve::LinearConvolveMatrixRGBA(nullptr, 5, 0, 3, ones));
  std::vector<unsigned char> pixels = RandomBytes(2 * 2 * 4, 6);
  const std::vector<unsigned char> before = pixels;
  EXPECT_EQ(E_FAIL, RawConvolve::LinearConvolveMatrixRGBA(pixels.data(), 2, 2, 3, nullptr));
  EXPECT_EQ(E_FAIL, RawConvolve::LinearConvolveMatrixRGBA(nullptr, 2, 2, 3, ones));
  // An even size would read nine weights of a four-weight matrix.
  EXPECT_EQ(E_FAIL, RawConvolve::LinearConvolveMatrixRGBA(pixels.data(), 2, 2, 2, ones));
  // This comparison has to precede the successful call, which overwrites the same buffer.
  EXPECT_EQ(before, pixels);
  ASSERT_EQ(S_OK, RawConvolve::LinearConvolveMatrixRGBA(pixels.data(), 2, 2, 3, ones));
  EXPECT_EQ(ReferenceConvolve(before, 2, 2, 3, std::vector<float>(ones, ones + 9)), pixels);
}

}  // namespace
