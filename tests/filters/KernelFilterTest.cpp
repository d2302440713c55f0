// The 3 x 3 kernel filters of Filter, checked against a literal per-pixel
// computation, and the raw RGBA kernel helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "PYXMMediaRasterProcessor.h"
#include "ProgressRecorder.h"
#include "RandomBytes.h"
#include "TestImages.h"

namespace {

using Weights = std::array<float, 9>;

// The tables written from their fractions, independently of the library's
// hexadecimal constants, and checked against the bit patterns that define them.
const float kNinth = 1.0f / 9.0f;
const float kSixth = 1.0f / 6.0f;
const float kFiveThirds = 5.0f / 3.0f;
const float kRootHalf = std::sqrt(0.5f);
// Given as bits because the table value is not the float nearest to -(4 + 4 sqrt(0.5)): that one
// is a step further from zero, and computing the formula could land on it.
const float kLaplacianCentre = std::bit_cast<float>(0xC0DA8279u);

// The reference filter uses these constants, so they have to equal the table floats bit for bit. A
// difference in the last bit can move a sum across a whole number and change a truncated byte, and
// the engine tests would then fail for a reason outside the engine.
TEST(KernelTables, FractionsAreTheTableFloats)
{
  EXPECT_EQ(0x3DE38E39u, std::bit_cast<std::uint32_t>(kNinth));
  EXPECT_EQ(0x3DCCCCCDu, std::bit_cast<std::uint32_t>(0.1f));
  EXPECT_EQ(0x3E4CCCCDu, std::bit_cast<std::uint32_t>(0.2f));
  EXPECT_EQ(0x3E2AAAABu, std::bit_cast<std::uint32_t>(kSixth));
  EXPECT_EQ(0x3FD55555u, std::bit_cast<std::uint32_t>(kFiveThirds));
  EXPECT_EQ(0x3F3504F3u, std::bit_cast<std::uint32_t>(kRootHalf));
  // The Laplacian's centre is within one step of -(4 + 4 sqrt(0.5)).
  EXPECT_NEAR(-(4.0 + 4.0 * std::sqrt(0.5)), kLaplacianCentre, 5e-7);
}

struct TableCase {
  PYXMMIFilterType type;
  Weights weights;
  bool toGrey;  // the type converts the image to L first
};

// Weights are listed row by row from the top left, the order in which ReferenceKernel consumes
// them. The rows that keep the format sum to 1 and the toGrey rows to 0, apart from rounding; the
// one-pixel test depends on that split.
const TableCase kTables[] = {
    {FilterMean, {kNinth, kNinth, kNinth, kNinth, kNinth, kNinth, kNinth, kNinth, kNinth}, false},
    {FilterSmoothLight, {0.1f, 0.1f, 0.1f, 0.1f, 0.2f, 0.1f, 0.1f, 0.1f, 0.1f}, false},
    {FilterGaussian, {0.0625f, 0.125f, 0.0625f, 0.125f, 0.25f, 0.125f, 0.0625f, 0.125f, 0.0625f}, false},
    {FilterSoften, {0.0625f, 0.0625f, 0.0625f, 0.0625f, 0.5f, 0.0625f, 0.0625f, 0.0625f, 0.0625f}, false},
    {FilterSharpenLight, {0, -0.0625f, 0, -0.0625f, 1.25f, -0.0625f, 0, -0.0625f, 0}, false},
    {FilterSharpenMedium, {0, -kSixth, 0, -kSixth, kFiveThirds, -kSixth, 0, -kSixth, 0}, false},
    {FilterSharpen, {0, -1, 0, -1, 5, -1, 0, -1, 0}, false},
    {FilterSharpenStrong, {1, -2, 1, -2, 5, -2, 1, -2, 1}, false},
    {FilterAntialias, {0.0625f, 0.125f, 0.0625f, 0.125f, 0.25f, 0.125f, 0.0625f, 0.125f, 0.0625f}, false},
    {FilterSharpenAll, {-1, -1, -1, -1, 9, -1, -1, -1, -1}, false},
    {FilterSobelHorizontal, {1, 2, 1, 0, 0, 0, -1, -2, -1}, true},
    {FilterSobelVertical, {-1, 0, 1, -2, 0, 2, -1, 0, 1}, true},
    {FilterPrewittHorizontal, {1, 1, 1, 0, 0, 0, -1, -1, -1}, true},
    {FilterPrewittVertical, {1, 0, -1, 1, 0, -1, 1, 0, -1}, true},
    {FilterLaplacian, {kRootHalf, 1, kRootHalf, 1, kLaplacianCentre, 1, kRootHalf, 1, kRootHalf}, true},
};

// The engine written out literally, one pixel at a time: the nine
// samples with the edge repeated, each product rounded to single
// precision and added in table order, then clamped and truncated.
std::vector<unsigned char> ReferenceKernel(std::vector<unsigned char> ioPixels, int iWidth, int iHeight, int iChannels,
                                           const Weights& iWeights, int iPasses)
{
  for (int pass = 0; pass < iPasses; ++pass) {
    // Every pass reads from a copy of the finished previous pass. Reading ioPixels directly would
    // mix in pixels already rewritten in this pass, above and to the left.
    const std::vector<unsigned char> input = ioPixels;
    for (int y = 0; y < iHeight; ++y) {
      for (int x = 0; x < iWidth; ++x) {
        for (int c = 0; c < iChannels; ++c) {
          float sum = 0.0f;
          int i = 0;
          for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
              // Coordinates outside are pulled back to the nearest row or column. At x = 0 the
              // left sample is the pixel itself, and in a 1 x 1 image all nine samples are the
              // same pixel. The RGBA helpers tested further down leave such samples out instead.
              const int sy = std::clamp(y + dy, 0, iHeight - 1);
              const int sx = std::clamp(x + dx, 0, iWidth - 1);
              // The running index matches the loops only while dy is the outer one: it equals (dy
              // + 1) x 3 + dx + 1, so index 5 is the right neighbour.
              const float product = iWeights[i++] * static_cast<float>(input[(sy * iWidth + sx) * iChannels + c]);
              sum = sum + product;
            }
          }
          // Negative sums keep this 0. A sum of exactly 255 takes the truncating branch and stays
          // 255, and 254.99998 becomes 254. There is no divisor, so the weights alone set the
          // brightness.
          unsigned char out = 0;
          if (sum > 255.0f) {
            out = 255;
          } else if (sum >= 0.0f) {
            out = static_cast<unsigned char>(std::trunc(sum));
          }
          ioPixels[(y * iWidth + x) * iChannels + c] = out;
        }
      }
    }
  }
  // The pixels came in by value, so the caller's vector still holds the unfiltered input.
  return ioPixels;
}

struct Geometry {
  int width;
  int height;
};

// Odd sizes, a single pixel, a single row and column, and rows longer than
// the engine's blocks of 32 samples (width times channels) with and
// without a tail.
const Geometry kGeometries[] = {{1, 1}, {7, 1}, {1, 6}, {2, 2}, {17, 5}, {16, 3}, {11, 2}, {33, 2}, {40, 4}};

TEST(KernelEngine, MatchesLiteralComputationForEveryTableFormatAndPassCount)
{
  unsigned seed = 1;
  for (const TableCase& table : kTables) {
    for (PYXPixelImageFormat format : {L, LA, RGB, RGBA}) {
      // The grey-converting types are checked on grey input here, and on
      // colour input below.
      if (table.toGrey && format != L) continue;
      for (const Geometry& size : kGeometries) {
        // Up to three passes make the output of one pass the input of the next, which catches an
        // engine that reads the wrong buffer on an odd or an even pass.
        for (int passes = 1; passes <= 3; ++passes) {
          // Only 0 and 255 give the largest sums of either sign.
          const bool extremes = passes == 2;
          SCOPED_TRACE(testing::Message() << "type " << table.type << " format " << format << " size " << size.width
                                          << "x" << size.height << " passes " << passes
                                          << (extremes ? " values 0 and 255" : ""));
          const int channels = PYXChannelCount(format);
          std::vector<unsigned char> input =
              RandomBytes(static_cast<size_t>(size.width) * size.height * channels, seed++);
          // Bytes below 128 become 0 and the rest 255. Under FilterSharpenAll a 255 among zeros
          // sums to 9 x 255 = 2295, and a 0 among 255s to -8 x 255 = -2040, so both clamps are
          // driven to their limits.
          if (extremes)
            for (unsigned char& v : input) v = v < 128 ? 0 : 255;
          // The image gets its own copy of the bytes; input must stay as it is for the reference
          // computation after Filter has rewritten the image.
          ImagePtr image = MakeImage(size.width, size.height, format, input);
          ASSERT_EQ(S_OK, PYXMMediaImageProcessor::Filter(*image, table.type, passes, nullptr, 1));
          EXPECT_EQ(format, image->GetFormat());
          EXPECT_EQ(ReferenceKernel(input, size.width, size.height, channels, table.weights, passes), PixelBytes(*image));
        }
      }
    }
  }
}

TEST(KernelEngine, SignedEdgeTypesFilterTheGreyOfAColourImage)
{
  unsigned seed = 500;
  for (const TableCase& table : kTables) {
    if (!table.toGrey) continue;
    for (PYXPixelImageFormat format : {LA, RGB, RGBA}) {
      SCOPED_TRACE(testing::Message() << "type " << table.type << " format " << format);
      ImagePtr image = MakeImage(9, 4, format, RandomBytes(9 * 4 * PYXChannelCount(format), seed++));
      // The grey copy has to be made before the call, because Filter replaces the colour pixels
      // with L. The test expects the conversion inside Filter to give the same grey as Duplicate.
      ImagePtr grey(image->Duplicate(L));
      // With two passes the second one works on the L result of the first, so the reference runs
      // both passes on one channel.
      ASSERT_EQ(S_OK, PYXMMediaImageProcessor::Filter(*image, table.type, 2, nullptr, 1));
      EXPECT_EQ(L, image->GetFormat());
      EXPECT_EQ(ReferenceKernel(PixelBytes(*grey), 9, 4, 1, table.weights, 2), PixelBytes(*image));
    }
  }
}

TEST(KernelEngine, SignedEdgeTypesConvertBilevelToGreyAndFilterIt)
{
  // Row 2 is white right across, so the black area has horizontal borders as well as the vertical
  // one at x = 4.
  ImagePtr image = MakeBilevel(11, 5, [](int x, int y) { return x >= 4 && y != 2; });
  ImagePtr grey(image->Duplicate(L));
  ASSERT_EQ(S_OK, PYXMMediaImageProcessor::Filter(*image, FilterPrewittVertical, 1, nullptr, 1));
  EXPECT_EQ(L, image->GetFormat());
  const Weights prewittVertical{1, 0, -1, 1, 0, -1, 1, 0, -1};
  // Element 3 is the pixel at x = 3, y = 0. The column to its left is white and the one to its
  // right black in all three sampled rows, so the sum is 3 x 255 - 3 x 0 = 765, which is clamped
  // to 255.
  const std::vector<unsigned char> expected = ReferenceKernel(PixelBytes(*grey), 11, 5, 1, prewittVertical, 1);
  EXPECT_EQ(expected, PixelBytes(*image));
  // White on the left of the black area: the left side is brighter there.
  EXPECT_EQ(255, expected[3]);
}

TEST(KernelEngine, WorkedExamples)
{
  struct Case {
    const char* what;
    PYXMMIFilterType type;
    PYXPixelImageFormat format;
    unsigned char flat;      // every byte of the 3 x 2 input
    unsigned char expected;  // every byte of the output
  } cases[] = {
      // 255 x 9 x 0x3DE38E39 sums to 254.99998 in single precision.
      {"flat 255 under the mean, alpha too", FilterMean, RGBA, 255, 254},
      {"flat 200 under the mean sums to 200.00003", FilterMean, LA, 200, 200},
      {"flat 255 under the light smoothing", FilterSmoothLight, RGB, 255, 255},
      {"flat 200 under the light smoothing", FilterSmoothLight, L, 200, 200},
      {"flat area under an edge table", FilterSobelHorizontal, L, 90, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t count = 3 * 2 * PYXChannelCount(c.format);
    // With the edge repeated, a flat image gives every pixel the same nine samples, so one
    // expected byte describes the whole output, borders included.
    ImagePtr image = MakeImage(3, 2, c.format, std::vector<unsigned char>(count, c.flat));
    ASSERT_EQ(S_OK, PYXMMediaImageProcessor::Filter(*image, c.type, 1, nullptr, 1));
    EXPECT_EQ(std::vector<unsigned char>(count, c.expected), PixelBytes(*image));
  }
}

TEST(KernelEngine, SharpenPeakClampsAndItsSideNeighboursFallToZero)
{
  std::vector<unsigned char> input(5 * 5, 100);
  // The peak sits two pixels from every border, so neither it nor its neighbours are affected by
  // the repeated edge.
  input[2 * 5 + 2] = 200;
  ImagePtr image = MakeImage(5, 5, L, input);
  ASSERT_EQ(S_OK, PYXMMediaImageProcessor::Filter(*image, FilterSharpen, 1, nullptr, 1));
  // 5 x 200 - 4 x 100 = 600 at the peak; 5 x 100 - 200 - 3 x 100 = 0 beside
  // it; every other pixel sees a flat 100 (diagonal neighbours included).
  std::vector<unsigned char> expected(5 * 5, 100);
  expected[2 * 5 + 2] = 255;
  for (int side : {1 * 5 + 2, 3 * 5 + 2, 2 * 5 + 1, 2 * 5 + 3}) expected[side] = 0;
  EXPECT_EQ(expected, PixelBytes(*image));
}

TEST(KernelEngine, OnePixelGivesThePixelTimesTheTableSum)
{
  for (const TableCase& table : kTables) {
    SCOPED_TRACE(table.type);
    ImagePtr image = MakeImage(1, 1, L, {180});
    ASSERT_EQ(S_OK, PYXMMediaImageProcessor::Filter(*image, table.type, 1, nullptr, 1));
    // All nine samples are the single 180, so the result is 180 times the sum of the weights. The
    // Laplacian's weights do not cancel exactly, but the tiny remainder is lost in truncation or
    // clamping.
    if (table.toGrey) {
      EXPECT_EQ(0, PixelBytes(*image)[0]);  // the edge tables sum to 0
    } else {
      EXPECT_NEAR(180, PixelBytes(*image)[0], 1);  // the others sum to 1, within rounding
    }
  }
}

// Between passes the values are clamped and truncated to bytes. This table often leaves the byte
// range, so an engine that carried unclamped sums into the second pass would differ from two
// separate calls.
TEST(KernelEngine, TwoPassesEqualTwoSinglePasses)
{
  const std::vector<unsigned char> input = RandomBytes(6 * 5 * 4, 77);
  ImagePtr twice = MakeImage(6, 5, RGBA, input);
  ImagePtr once = MakeImage(6, 5, RGBA, input);
  ASSERT_EQ(S_OK, PYXMMediaImageProcessor::Filter(*twice, FilterSharpenStrong, 2, nullptr, 1));
  ASSERT_EQ(S_OK, PYXMMediaImageProcessor::Filter(*once, FilterSharpenStrong, 1, nullptr, 1));
  ASSERT_EQ(S_OK, PYXMMediaImageProcessor::Filter(*once, FilterSharpenStrong, 1, nullptr, 1));
  EXPECT_EQ(PixelBytes(*once), PixelBytes(*twice));
}

TEST(KernelEngine, ReportsEveryRowOfEveryPass)
{
  gProgress.clear();
  ImagePtr image = MakeImage(4, 3, RGB, RandomBytes(4 * 3 * 3, 5));
  ASSERT_EQ(S_OK, PYXMMediaImageProcessor::Filter(*image, FilterGaussian, 2, RecordProgress, 1));
  // Two passes over 3 rows make six steps of 1/6. The fraction runs on across the passes instead
  // of starting again with the second.
  EXPECT_EQ(ExpectedProgress(6, 1.0f / 6.0f), gProgress);
}

// The protected raw-buffer helpers.
struct RawHelpers : PYXMMediaImageProcessor {
  using PYXMMediaImageProcessor::ApplyKernelRGBA;
  using PYXMMediaImageProcessor::GetPixelRGBA;
};

// The kernel helper written out plainly: the weights in order, every one in the
// divisor, only samples inside the image in the sums.
std::array<unsigned char, 4> ReferenceApplyKernel(int iRow, int iCol, int iWidth, int iHeight, int iSize,
                                                  const std::vector<float>& iKernel,
                                                  const std::vector<unsigned char>& iPixels)
{
  float sums[4] = {};
  float total = 0.0f;
  // A half of 1 for size 3 puts the middle weight on the pixel at iRow, iCol; as in the filter
  // itself, the size has to be odd.
  const int half = iSize / 2;
  for (int i = 0; i < iSize; ++i) {
    for (int j = 0; j < iSize; ++j) {
      const float w = iKernel[i * iSize + j];
      // Counted before the range test, so weights whose samples fall outside still enlarge the
      // divisor and darken the border.
      total = total + w;
      const int r = iRow - half + i;
      const int c = iCol - half + j;
      if (r < 0 || r >= iHeight || c < 0 || c >= iWidth) continue;
      for (int k = 0; k < 4; ++k) sums[k] = sums[k] + w * static_cast<float>(iPixels[(r * iWidth + c) * 4 + k]);
    }
  }
  std::array<unsigned char, 4> out{};
  for (int k = 0; k < 4; ++k) {
    const float v = sums[k] / total;
    // The order of the comparisons settles the quotients of a zero total: +inf exceeds 255 and
    // gives 255, while -inf and NaN fail both tests and give 0. Converting NaN to a byte directly
    // would be undefined.
    out[k] = v > 255.0f ? 255 : v >= 0.0f ? static_cast<unsigned char>(std::trunc(v)) : 0;
  }
  return out;
}

TEST(ApplyKernelRGBA, MatchesLiteralComputationAtEveryPixel)
{
  const int width = 6;
  const int height = 5;
  const std::vector<unsigned char> pixels = RandomBytes(width * height * 4, 31);
  // An asymmetric 3 x 3 with a negative weight, and a 5 x 5 of ramps.
  std::vector<float> kernel5(25);
  // The weights run from 0.25 to 1 in steps of 0.125, all exact in binary. The cycle of 7 does not
  // fit the row length of 5, so the rows differ from one another.
  for (int i = 0; i < 25; ++i) kernel5[i] = 0.25f + 0.125f * static_cast<float>(i % 7);
  const std::vector<float> kernels[] = {{1, 2, 0.5f, -1, 4, 3, 0.25f, 1, 2}, kernel5};
  for (const std::vector<float>& kernel : kernels) {
    const int size = kernel.size() == 9 ? 3 : 5;
    for (int row = 0; row < height; ++row) {
      for (int col = 0; col < width; ++col) {
        SCOPED_TRACE(testing::Message() << "size " << size << " at " << row << "," << col);
        std::vector<unsigned char> input = pixels;
        // The filler makes stray writes visible: the helper computes one pixel per call and may
        // touch only its four bytes.
        std::vector<unsigned char> output(pixels.size(), 0xA5);
        ASSERT_EQ(S_OK, RawHelpers::ApplyKernelRGBA(row, col, width, height, size, kernel.data(), input.data(),
                                                    output.data()));
        const std::array<unsigned char, 4> expected =
            ReferenceApplyKernel(row, col, width, height, size, kernel, pixels);
        std::vector<unsigned char> expectedOutput(pixels.size(), 0xA5);
        // Only the four bytes at the pixel's own offset are replaced; for row 1, column 2 of this
        // 6-wide image that is byte 32.
        std::copy(expected.begin(), expected.end(), expectedOutput.begin() + (row * width + col) * 4);
        EXPECT_EQ(expectedOutput, output);
        // The input must stay unchanged, because neighbouring pixels computed by later calls still
        // need the original samples.
        EXPECT_EQ(pixels, input);
      }
    }
  }
}

TEST(ApplyKernelRGBA, CornerDarkensToFourNinths)
{
  std::vector<unsigned char> pixels(3 * 3 * 4, 90);
  std::vector<unsigned char> output(pixels.size(), 0);
  const float ones[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
  ASSERT_EQ(S_OK, RawHelpers::ApplyKernelRGBA(0, 0, 3, 3, 3, ones, pixels.data(), output.data()));
  // Four of the nine samples lie inside: 4 x 90 / 9 = 40, alpha included.
  EXPECT_EQ((std::vector<unsigned char>{40, 40, 40, 40}),
            std::vector<unsigned char>(output.begin(), output.begin() + 4));
  // At the centre all nine samples are inside, so 9 x 90 / 9 gives the full 90 back.
  ASSERT_EQ(S_OK, RawHelpers::ApplyKernelRGBA(1, 1, 3, 3, 3, ones, pixels.data(), output.data()));
  EXPECT_EQ(90, output[(1 * 3 + 1) * 4]);
}

TEST(ApplyKernelRGBA, RefusalsAndUnwrittenOutputs)
{
  std::vector<unsigned char> pixels = RandomBytes(4 * 3 * 4, 8);
  const float ones[25] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  // A bad size, a missing kernel or missing pixels fail. A missing output or a position without a
  // pixel returns S_OK and writes nothing. Row 2, column 4 of the 4 x 3 image is index 2 x 4 + 4 =
  // 12, one past the last pixel, 11.
  struct Case {
    const char* what;
    int row;
    int col;
    int size;
    const float* kernel;
    bool pixels;
    bool output;
    HRESULT result;
  } cases[] = {
      {"even size 2", 1, 1, 2, ones, true, true, E_FAIL},
      {"even size 4", 1, 1, 4, ones, true, true, E_FAIL},
      {"size 0", 1, 1, 0, ones, true, true, E_FAIL},
      {"negative size", 1, 1, -3, ones, true, true, E_FAIL},
      {"no kernel", 1, 1, 3, nullptr, true, true, E_FAIL},
      {"no pixels", 1, 1, 3, ones, false, true, E_FAIL},
      {"no output", 1, 1, 3, ones, true, false, S_OK},
      {"row past the last", 3, 0, 3, ones, true, true, S_OK},
      {"index past the end", 2, 4, 3, ones, true, true, S_OK},
      {"row before the first", -1, 2, 3, ones, true, true, S_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh filler for each case, so that S_OK without a write can be told from S_OK with one;
    // the return value alone does not show it.
    std::vector<unsigned char> output(pixels.size(), 0x5A);
    const std::vector<unsigned char> before = pixels;
    EXPECT_EQ(c.result,
              RawHelpers::ApplyKernelRGBA(c.row, c.col, 4, 3, c.size, c.kernel, c.pixels ? pixels.data() : nullptr,
                                          c.output ? output.data() : nullptr));
    EXPECT_EQ(std::vector<unsigned char>(pixels.size(), 0x5A), output);
    EXPECT_EQ(before, pixels);
  }
}

TEST(ApplyKernelRGBA, ZeroSumKernelGivesFullEmptyOrZero)
{
  // Right minus left: the divisor is 0, so the quotient is +inf, -inf or
  // NaN; they are stored as 255, 0 and 0.
  const float difference[9] = {0, 0, 0, -1, 0, 1, 0, 0, 0};
  std::vector<unsigned char> pixels = {10, 50, 30, 255, 0, 0, 0, 0, 50, 10, 30, 255};
  std::vector<unsigned char> output(pixels.size(), 0x77);
  // For the middle pixel the differences are 50 - 10 = 40, 10 - 50 = -40, 30 - 30 = 0 and 255 -
  // 255 = 0. Divided by 0 they become +inf, -inf, NaN and NaN.
  ASSERT_EQ(S_OK, RawHelpers::ApplyKernelRGBA(0, 1, 3, 1, 3, difference, pixels.data(), output.data()));
  EXPECT_EQ((std::vector<unsigned char>{255, 0, 0, 0}),
            std::vector<unsigned char>(output.begin() + 4, output.begin() + 8));
}

TEST(GetPixelRGBA, ReadsInsideAndGivesZerosOutside)
{
  std::vector<unsigned char> pixels = RandomBytes(3 * 2 * 4, 3);
  struct Case {
    const char* what;
    int row;
    int col;
    bool pixels;
    bool inside;
  } cases[] = {
      {"first pixel", 0, 0, true, true}, {"last pixel", 1, 2, true, true},     {"last row + 1", 2, 0, true, false},
      {"far row", 40, 1, true, false},   {"negative row", -1, 1, true, false}, {"no buffer", 0, 1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The channels start at -1, which no byte can give, so an expected 0 proves that the helper
    // wrote it.
    float channels[4] = {-1, -1, -1, -1};
    RawHelpers::GetPixelRGBA(c.row, c.col, 3, 2, c.pixels ? pixels.data() : nullptr, channels[0], channels[1],
                             channels[2], channels[3]);
    for (int k = 0; k < 4; ++k) {
      // The condition also protects the test's own lookup: row 40 would index byte 484 of a
      // 24-byte vector, so pixels is read only for the cases marked inside. Outside, alpha is 0
      // like the colours.
      EXPECT_EQ(c.inside ? static_cast<float>(pixels[(c.row * 3 + c.col) * 4 + k]) : 0.0f, channels[k]);
    }
  }
}

}  // namespace
