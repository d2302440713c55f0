/*
 * Checks the library's 8-bit, float and file comparisons. Images are built from functions of x, y
 * and channel, from lists of floats, or as PNG and TIFF files, and go through the Outputs wrapper,
 * which holds what the comparator wrote. Results are then held against a slow reference for the
 * 8-bit route, against hand-computed values for the float route and the pictures, and against each
 * other where two routes must agree. Most numbers are compared exactly, so the reference has to do
 * its arithmetic in a fixed order. Refused pairs must return 0 and leave the preset outputs and
 * the output folder untouched.
 */
#include "PYXPixelImageComparator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "AnalysisTestSupport.h"
#include "ComparatorTestFiles.h"
#include "PYXMath3x3Matrix.h"

namespace {

using ByteFunction = std::function<int(int x, int y, int c)>;

// Fills the buffer row by row with interleaved channels, calling iValue once per channel. The
// caller owns the new image; the tests hand it to an ImagePtr.
PYXPixelImage* ByteImage(PYXPixelImageFormat iFormat, int iWidth, int iHeight, const ByteFunction& iValue)
{
  PYXPixelImage* image = new PYXPixelImage(iWidth, iHeight, iFormat);
  unsigned char* pixels = image->GetPixelsToModify();
  const int channels = PYXChannelCount(iFormat);
  // The cast keeps the low 8 bits, so a function may return more than 255: 300 is stored as 44.
  for (int y = 0; y < iHeight; ++y)
    for (int x = 0; x < iWidth; ++x)
      for (int c = 0; c < channels; ++c) *pixels++ = static_cast<unsigned char>(iValue(x, y, c));
  return image;
}

// iValues must hold exactly width x height x channels floats, since its length alone decides how
// many are copied: 4 x 1 RGBFloat needs 12.
PYXPixelImage* FloatImage(PYXPixelImageFormat iFormat, int iWidth, int iHeight, const std::vector<float>& iValues)
{
  PYXPixelImage* image = new PYXPixelImage(iWidth, iHeight, iFormat);
  std::copy(iValues.begin(), iValues.end(), image->GetFloatingPixelsToModify());
  return image;
}

// Depends on the channel index but not on the channel count, so an RGB and an RGBA image made from
// it have the same colours. Pattern(1, 0, 0) is 48, and Pattern(6, 4, 2) is 703 % 256 = 191.
int Pattern(int x, int y, int c) { return (x * 37 + y * 91 + c * 53 + 11) % 256; }

// The per-pixel difference the comparator must give, built from the pixel
// image library's public transforms with the published sRGB (D65) matrix.
double ReferenceDeltaE(const unsigned char* iPixel1, const unsigned char* iPixel2)
{
  const PYXMath3x3Matrix toXYZ(0.4124564, 0.3575761, 0.1804375, 0.2126729, 0.7151522, 0.072175, 0.0193339, 0.119192,
                               0.9503041);
  PYXMMPIColorSpace space;
  space.SetMode(PYXMMPIColorSpace::ModeXYZ_D65);
  // Zeroed so that the difference is still computed from defined values if a transform fails; the
  // EXPECT below records the failure without leaving the function.
  double lab[2][3] = {};
  const unsigned char* pixels[2] = {iPixel1, iPixel2};
  for (int i = 0; i < 2; ++i) {
    const PYXMathVector xyz = toXYZ * PYXMathVector(pixels[i][0], pixels[i][1], pixels[i][2]);
    // Divided by 255 after the matrix product, not before. The two orders can round differently,
    // and the tests compare the resulting doubles with EXPECT_EQ.
    const double input[3] = {xyz[0] / 255.0, xyz[1] / 255.0, xyz[2] / 255.0};
    EXPECT_EQ(PYXMMColorTransform::DoTransformToLab(&space, input, lab[i]), 0);
  }
  const double weights[3] = {1.0, 1.0, 1.0};
  double delta = 0.0;
  PYXMMColorTransform::ComputeDeltaE(lab[0], lab[1], DELTA_E_CIEDE2000, delta, 3.0, weights);
  return delta;
}

// The zero defaults are also the expected result when no pixel reaches the threshold. The entries
// vector has one value per pixel: its difference, 0 when below the threshold, or 1000 when marked
// as an outlier.
struct Statistics {
  double mean = 0, percent = 0, stdDev = 0, max = 0, median = 0;
  int count = 0;
  std::vector<double> entries;
};

// The 8-bit statistics done the slow, obvious way.
Statistics ReferenceLabStatistics(const PYXPixelImage& iImage1, const PYXPixelImage& iImage2, double iThreshold,
                                  int iOutlierFactor)
{
  int width = 0, height = 0;
  iImage1.GetSize(width, height);
  // Each image is read with its own bytes per pixel (RGB against RGBA).
  const size_t step1 = static_cast<size_t>(iImage1.GetbytesPerPixel());
  const size_t step2 = static_cast<size_t>(iImage2.GetbytesPerPixel());
  const std::vector<unsigned char> bytes1 = PixelBytes(iImage1), bytes2 = PixelBytes(iImage2);
  Statistics s;
  std::vector<double> selection;
  for (int i = 0; i < width * height; ++i) {
    const double d = ReferenceDeltaE(&bytes1[static_cast<size_t>(i) * step1], &bytes2[static_cast<size_t>(i) * step2]);
    // The threshold is inclusive, so 0 selects identical pixels as well (0 >= 0), and a negative
    // threshold selects the whole image.
    const bool selected = d >= iThreshold;
    if (selected) selection.push_back(d);
    // A pixel that is not selected still gets an entry, so that the index in the entries stays the
    // pixel's index.
    s.entries.push_back(selected ? d : 0.0);
  }
  s.count = static_cast<int>(selection.size());
  // An empty selection leaves the zeros in place and avoids dividing by a count of 0.
  if (!selection.empty()) {
    double sum = 0, squares = 0;
    // Summed in pixel order, before any sorting: floating-point addition depends on the order, and
    // the mean must match to the last bit.
    for (const double d : selection) sum += d;
    s.mean = sum / s.count;
    for (const double d : selection) squares += (d - s.mean) * (d - s.mean);
    // The sum of squares is divided by the full count, not by count - 1. The pow call is part of
    // the exact match, as sqrt may round differently.
    s.stdDev = std::pow(squares / s.count, 0.5);
    s.percent = s.count * 100.0 / (width * height);
    // Sorts a copy; only the maximum and the median are read from it.
    std::vector<double> sorted = selection;
    std::sort(sorted.begin(), sorted.end());
    s.max = sorted.back();
    const size_t n = sorted.size();
    // Three values give the one at index 1; four give the average of those at indices 1 and 2.
    s.median = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
  }
  // Marks outliers after the other statistics are done, so mean, deviation, count, percent and
  // median still include them and only the maximum is formed again. The pass covers unselected
  // entries too. With differences 0, 1, 2, 9, threshold 0.5 and factor 1, the mean is 4 and the
  // deviation about 3.56, so the entries become 1000, 1, 2, 1000 and the maximum 2.
  if (iOutlierFactor != 0) {
    s.max = 0;
    for (double& d : s.entries) {
      // Strictly greater, so with deviation 0 an entry equal to the mean is kept. An image pair
      // with nothing selected has mean 0 and keeps its zeros.
      if (std::fabs(d - s.mean) > iOutlierFactor * s.stdDev)
        d = 1000.0;
      else
        s.max = std::max(s.max, d);
    }
  }
  return s;
}

// Outputs preset to values no comparison gives, to see what was written.
struct Outputs {
  double mean = -1, percent = -1, stdDev = -1, max = -1, median = -1;
  int count = -1;
  double* differences = nullptr;
  // Frees the array held at the end, so a test makes a new Outputs for each comparison. An Outputs
  // must not be copied, or two destructors would free one array.
  ~Outputs() { ::operator delete(differences); }

  // Returns the comparator's own result, 1 for a comparison done and 0 for a refused pair. The
  // folder argument is a dummy string, as these tests look at numbers only.
  unsigned char Lab(PYXPixelImage* iImage1, PYXPixelImage* iImage2, double iThreshold, int iOutlierFactor)
  {
    return PYXPixelImageComparator::ImageLabCompare(iImage1, iImage2, "unused", iThreshold, iOutlierFactor, mean,
                                                    count, percent, stdDev, max, median, differences);
  }
  // iFolder receives the two preview pictures, so tests pass a TempFolder and can list what was
  // written.
  unsigned char HDR(PYXPixelImage* iImage1, PYXPixelImage* iImage2, const std::string& iFolder, double iThreshold,
                    int iOutlierFactor)
  {
    return PYXPixelImageComparator::ImageHDRCompare(iImage1, iImage2, iFolder.c_str(), iThreshold, iOutlierFactor,
                                                    mean, count, percent, stdDev, max, median, differences);
  }
  // The file comparison has no parameter for the difference array, so differences stays null and
  // Entries must not be called after it.
  unsigned char Files(const std::string& iFile1, const std::string& iFile2, const std::string& iFolder,
                      double iThreshold, int iOutlierFactor, double iScale, bool iColourScale, bool iRelative)
  {
    return PYXPixelImageComparator::ImageCompare(iFile1.c_str(), iFile2.c_str(), iFolder.c_str(), iThreshold,
                                                 iOutlierFactor, iScale, mean, count, percent, stdDev, max, median,
                                                 iColourScale, iRelative);
  }
  // Works because no statistic can be -1: a refused comparison that cleared its outputs to 0 would
  // fail here as well.
  void ExpectUntouched() const
  {
    EXPECT_EQ(mean, -1);
    EXPECT_EQ(percent, -1);
    EXPECT_EQ(stdDev, -1);
    EXPECT_EQ(max, -1);
    EXPECT_EQ(median, -1);
    EXPECT_EQ(count, -1);
    EXPECT_EQ(differences, nullptr);
  }
  // The array carries no length, so the caller gives the pixel count. Call it only after a
  // comparison that returned 1; until then the pointer is null.
  std::vector<double> Entries(int iCount) const { return std::vector<double>(differences, differences + iCount); }
};

// Every output of an 8-bit comparison against the reference, and the first
// pixel whose entry differs.
void ExpectStatistics(const Outputs& iOut, const Statistics& iExpected, int iPixels)
{
  // Exact equality on purpose: the reference repeats the arithmetic, so even a change in the last
  // bit is reported.
  EXPECT_EQ(iOut.count, iExpected.count);
  EXPECT_EQ(iOut.percent, iExpected.percent);
  EXPECT_EQ(iOut.mean, iExpected.mean);
  EXPECT_EQ(iOut.stdDev, iExpected.stdDev);
  EXPECT_EQ(iOut.max, iExpected.max);
  EXPECT_EQ(iOut.median, iExpected.median);
  const std::vector<double> entries = iOut.Entries(iPixels);
  // Must come before std::mismatch, which reads as many elements from the second range as the
  // first one has. The assertion leaves this helper only; the calling test goes on.
  ASSERT_EQ(entries.size(), iExpected.entries.size());
  const auto mismatch = std::mismatch(entries.begin(), entries.end(), iExpected.entries.begin());
  // The text dereferences both iterators, which is valid because GoogleTest evaluates it only when
  // the check fails, and then neither is at its end.
  EXPECT_TRUE(mismatch.first == entries.end())
      << "pixel " << (mismatch.first - entries.begin()) << ": " << *mismatch.first << " instead of "
      << *mismatch.second;
}

TEST(LabCompare, IdenticalImagesGiveZeroStatistics)
{
  ImagePtr image1(ByteImage(RGB, 7, 5, Pattern));
  ImagePtr image2(ByteImage(RGB, 7, 5, Pattern));
  Outputs out;
  // Threshold 1 selects nothing, yet factor 2 still asks for outliers. With mean and deviation 0,
  // |0 - 0| > 0 is false, so the entries must stay 0 and not turn into 1000.
  ASSERT_EQ(out.Lab(image1.get(), image2.get(), 1.0, 2), 1);
  EXPECT_EQ(out.count, 0);
  EXPECT_EQ(out.percent, 0);
  EXPECT_EQ(out.mean, 0);
  EXPECT_EQ(out.stdDev, 0);
  EXPECT_EQ(out.max, 0);
  EXPECT_EQ(out.median, 0);
  EXPECT_EQ(out.Entries(35), std::vector<double>(35, 0.0));
}

// A published landmark rather than the transforms' own output: sRGB white
// is L = 100 and black L = 0, so their CIEDE2000 difference is 100 (the
// lightness weight is 1 at mid-grey). Tolerance: the matrix rows sum to the
// D65 white only to 7 digits.
TEST(LabCompare, WhiteAgainstBlackIsAHundred)
{
  ImagePtr white(ByteImage(RGB, 1, 1, [](int, int, int) { return 255; }));
  ImagePtr black(ByteImage(RGB, 1, 1, [](int, int, int) { return 0; }));
  Outputs out;
  // ASSERT and not EXPECT: after a refusal the array pointer is still null, and the next line
  // reads from it.
  ASSERT_EQ(out.Lab(white.get(), black.get(), 0.0, 0), 1);
  EXPECT_NEAR(out.differences[0], 100.0, 1e-3);
}

// The last two members have defaults, so a row names them only when it needs them; a row that sets
// format2 must also spell out flat.
struct LabCase {
  const char* what;
  PYXPixelImageFormat format;
  int width, height;
  double threshold;
  int outlierFactor;
  bool flat = false;  // image 1 of one colour, image 2 in runs: repeated pairs
  PYXPixelImageFormat format2 = Unsupported;  // the second image's, when not format
};

// Image 2 is image 1 with some pixels changed by various amounts and, for
// RGBA, every alpha changed (alpha must not count).
const LabCase kLabCases[] = {
    {"RGB, every difference selected", RGB, 6, 4, 0.0, 0},
    {"RGB, threshold 3", RGB, 6, 4, 3.0, 0},
    {"RGB, threshold above every difference", RGB, 6, 4, 1e9, 0},
    {"RGB, outliers beyond one deviation", RGB, 6, 4, 3.0, 1},
    {"RGBA, alpha ignored, outliers beyond two deviations", RGBA, 5, 3, 0.5, 2},
    {"RGB, one row", RGB, 9, 1, 1.0, 0},
    {"RGB, flat image against runs of colours", RGB, 7, 3, 0.0, 0, true},
    {"RGBA, flat image against runs of colours", RGBA, 7, 3, 0.0, 0, true},
    // A reference saved without alpha against a rendering with it, both ways.
    {"RGB against RGBA", RGB, 6, 4, 0.0, 0, false, RGBA},
    {"RGBA against RGB, outliers beyond one deviation", RGBA, 5, 3, 3.0, 1, false, RGB},
    {"RGB against RGBA, flat image against runs", RGB, 7, 3, 0.0, 0, true, RGBA},
};

TEST(LabCompare, StatisticsFollowTheReference)
{
  for (const LabCase& test : kLabCases) {
    SCOPED_TRACE(test.what);
    // Gives 90, 60, 30 for the colours and 0 for alpha.
    const ByteFunction flat = [](int, int, int c) { return 90 - 30 * c; };
    // Row y changes channel y % 3 by 10 for every two pixels. Pixel (2, 1) is (90, 70, 30) against
    // the flat (90, 60, 30), and the first two pixels of a row are unchanged.
    const ByteFunction runs = [](int x, int y, int c) {
      if (c == 3) return 17 * x + y;  // alpha
      return 90 - 30 * c + (c == y % 3 ? 10 * (x / 2) : 0);  // pairs of equal pixels, each channel in turn
    };
    const ByteFunction changed = [](int x, int y, int c) {
      if (c == 3) return 17 * x + y;  // alpha
      // About one pixel in five stays equal, such as (0, 0). Others move by an amount that grows
      // with x, y and c: red at (1, 0) goes from 48 to 57.
      const int change = (x * 7 + y * 3) % 5 == 0 ? 0 : (x + 2 * y + c) * 9;
      return (Pattern(x, y, c) + change) % 256;
    };
    ImagePtr image1(ByteImage(test.format, test.width, test.height, test.flat ? flat : ByteFunction(Pattern)));
    // Unsupported stands for "same as the first image" here; it is never passed on as a format.
    const PYXPixelImageFormat format2 = test.format2 == Unsupported ? test.format : test.format2;
    ImagePtr image2(ByteImage(format2, test.width, test.height, test.flat ? runs : changed));
    const Statistics expected = ReferenceLabStatistics(*image1, *image2, test.threshold, test.outlierFactor);
    Outputs out;
    ASSERT_EQ(out.Lab(image1.get(), image2.get(), test.threshold, test.outlierFactor), 1);
    ExpectStatistics(out, expected, test.width * test.height);
    // Checks directly that factor 0 turns marking off, without relying on the reference.
    if (test.outlierFactor == 0) {
      for (const double d : out.Entries(test.width * test.height)) EXPECT_NE(d, 1000.0);
    }
  }
}

// A fixed pseudo-random byte for (x, y, c) and a seed: the same images on
// every run.
int Scrambled(int x, int y, int c, unsigned iSeed)
{
  // Unsigned arithmetic, so the products wrap in a defined way. Each coordinate has its own
  // multiplier, so that swapping x and y generally changes the value, and the seed separates one
  // image's bytes from another's.
  unsigned h = (static_cast<unsigned>(x) * 73856093u) ^ (static_cast<unsigned>(y) * 19349663u) ^
               (static_cast<unsigned>(c) * 83492791u) ^ (iSeed * 2654435761u);
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return static_cast<int>(h & 0xFF);
}

// Both functions fill images of the same format and size; formats are mixed only in LabCase.
struct RepeatCase {
  const char* what;
  PYXPixelImageFormat format;
  int width, height;
  ByteFunction first, second;
};

// The comparison remembers the difference of every colour pair it has met
// and converts a colour once when both pixels hold it; these images give
// it pairs met again far apart, pairs never met again (64 x 64 distinct
// pairs fill its memory), extreme channels, unchanged pixels, and images
// large enough for it to give up a memory that finds nothing. Each is
// held to the literal per-pixel reference, bit for bit.
TEST(LabCompare, RepeatedAndNewPairsFollowTheReference)
{
  const ByteFunction random1 = [](int x, int y, int c) { return Scrambled(x, y, c, 1); };
  const ByteFunction random2 = [](int x, int y, int c) { return Scrambled(x, y, c, 2); };
  static constexpr int kPalette[5][3] = {{0, 0, 0}, {255, 255, 255}, {200, 30, 40}, {12, 180, 90}, {60, 60, 250}};
  // The palette index is drawn with channel 0 for the whole pixel, so that the three channels come
  // from one colour. Alpha is handled first because a palette row has only three values. The
  // second image uses another seed, which gives 5 x 5 = 25 possible pairs.
  const ByteFunction fewColours1 = [](int x, int y, int c) {
    return c == 3 ? Scrambled(x, y, c, 3) : kPalette[Scrambled(x, y, 0, 4) % 5][c];
  };
  const ByteFunction fewColours2 = [](int x, int y, int c) {
    return c == 3 ? Scrambled(x, y, c, 5) : kPalette[Scrambled(x, y, 0, 6) % 5][c];
  };
  // Here the channel takes part in the draw, so one pixel can mix low and high values, such as (0,
  // 255, 1).
  const ByteFunction extremes1 = [](int x, int y, int c) {
    static constexpr int kValues[4] = {0, 1, 254, 255};
    return kValues[Scrambled(x, y, c, 7) % 4];
  };
  const ByteFunction extremes2 = [](int x, int y, int c) {
    static constexpr int kValues[4] = {0, 1, 254, 255};
    return kValues[Scrambled(x, y, c, 8) % 4];
  };
  // Uses the seed of random1, so each channel is that image's value plus 3: 250 becomes 253 and
  // 254 becomes 255. Without the clamp it would wrap to a small value.
  const ByteFunction raised = [](int x, int y, int c) { return std::min(Scrambled(x, y, c, 1) + 3, 255); };
  // The choice is made with channel 0, so a pixel changes as a whole. Pixels left alone use seed 1
  // and so equal random1.
  const ByteFunction fewChanged = [](int x, int y, int c) {
    return Scrambled(x, y, 0, 9) % 7 == 0 ? Scrambled(x, y, c, 10) : Scrambled(x, y, c, 1);
  };
  // One pair for the whole image: (30, 100, 170) against (200, 140, 80).
  const ByteFunction uniform1 = [](int, int, int c) { return 30 + 70 * c; };
  const ByteFunction uniform2 = [](int, int, int c) { return 200 - 60 * c; };
  // Row 220 repeats row 0, and so on. In a 320-wide image the repeat starts after 220 x 320 =
  // 70,400 pixels, beyond the 65,536 look-ups named below; a smaller width or row number could
  // bring it too early.
  const ByteFunction lateRepeat1 = [](int x, int y, int c) { return Scrambled(x, y < 220 ? y : y - 220, c, 1); };
  const ByteFunction lateRepeat2 = [](int x, int y, int c) { return Scrambled(x, y < 220 ? y : y - 220, c, 2); };
  // The 33 is the width of the case that uses it, so runs carry on across row ends: pixel 99 is
  // (0, 3) and still in run 0, and (1, 3) starts run 1. Change both together.
  const ByteFunction runs1 = [](int x, int y, int c) { return Scrambled((y * 33 + x) / 100, 0, c, 11); };
  const ByteFunction runs2 = [](int x, int y, int c) { return Scrambled((y * 33 + x) / 100, 0, c, 12); };
  const RepeatCase cases[] = {
      {"random colours, RGB 61 x 37", RGB, 61, 37, random1, random2},
      {"random colours, RGBA 64 x 64: every pair new, the memory fills", RGBA, 64, 64, random1, random2},
      {"five colours in each image: 25 pairs, met again all over", RGB, 53, 29, fewColours1, fewColours2},
      {"five colours, RGBA with random alpha", RGBA, 31, 17, fewColours1, fewColours2},
      {"channels 0, 1, 254 and 255 only", RGB, 47, 23, extremes1, extremes2},
      {"a copy raised by 3, clamped at 255", RGB, 59, 41, random1, raised},
      {"one pixel in seven changed, the rest equal", RGB, 43, 37, random1, fewChanged},
      {"one pair throughout, past the first few hundred pixels", RGB, 40, 20, uniform1, uniform2},
      {"runs of 100 pixels of one random pair", RGBA, 33, 31, runs1, runs2},
      // Past the 65,536 look-ups after which a table that finds almost
      // nothing is no longer used, and, in the second image, rows from 220
      // on repeating the first rows' pairs after that point.
      {"random colours, RGB 320 x 256: the table given up", RGB, 320, 256, random1, random2},
      {"random colours, RGB 320 x 300, the first rows met again late", RGB, 320, 300, lateRepeat1, lateRepeat2},
      {"five colours, RGB 320 x 256: the table kept", RGB, 320, 256, fewColours1, fewColours2},
  };
  struct Settings {
    double threshold;
    int outlierFactor;
  };
  // Thresholds 0 and -1 select every pixel, 2 and 1 can leave some out; the last two also mark
  // outliers.
  const Settings settings[] = {{0.0, 0}, {2.0, 0}, {1.0, 1}, {-1.0, 2}};
  for (const RepeatCase& test : cases) {
    SCOPED_TRACE(test.what);
    ImagePtr image1(ByteImage(test.format, test.width, test.height, test.first));
    ImagePtr image2(ByteImage(test.format, test.width, test.height, test.second));
    for (const Settings& setting : settings) {
      SCOPED_TRACE(testing::Message() << "threshold " << setting.threshold << ", outlier factor "
                                      << setting.outlierFactor);
      const Statistics expected =
          ReferenceLabStatistics(*image1, *image2, setting.threshold, setting.outlierFactor);
      Outputs out;
      ASSERT_EQ(out.Lab(image1.get(), image2.get(), setting.threshold, setting.outlierFactor), 1);
      ExpectStatistics(out, expected, test.width * test.height);
    }
  }
}

TEST(LabCompare, MedianOfOddAndEvenSelections)
{
  // Pixel 0 identical; the others differ by growing amounts of red.
  for (const int differing : {3, 4}) {
    SCOPED_TRACE(differing);
    ImagePtr image1(ByteImage(RGB, differing + 1, 1, [](int, int, int) { return 40; }));
    // Red is 40, 70, 100, 130 and, with four differing pixels, 160.
    ImagePtr image2(ByteImage(RGB, differing + 1, 1, [](int x, int, int c) { return c == 0 ? 40 + 30 * x : 40; }));
    Outputs out;
    // Threshold 0.5 drops the identical pixel 0, so the selection has exactly 3 or 4 entries;
    // threshold 0 would count it too and shift the median.
    ASSERT_EQ(out.Lab(image1.get(), image2.get(), 0.5, 0), 1);
    ASSERT_EQ(out.count, differing);
    std::vector<double> d = out.Entries(differing + 1);
    EXPECT_EQ(d[0], 0.0);
    // Growing red gives growing differences, so the entries are sorted.
    ASSERT_TRUE(std::is_sorted(d.begin() + 1, d.end()));
    // The selection starts at index 1: three values have their middle at d[2], four have theirs
    // between d[2] and d[3].
    const double median = differing == 3 ? d[2] : (d[2] + d[3]) / 2;
    EXPECT_EQ(out.median, median);
    EXPECT_EQ(out.max, d[differing]);
  }
}

// The pointers are plain ones, created with the table and owned by nobody until the loop wraps
// them. An image may therefore stand in one place of the table only.
struct RefusedCase {
  const char* what;
  PYXPixelImage* image1;
  PYXPixelImage* image2;
};

TEST(LabCompare, RefusedPairsWriteNothing)
{
  // Byte images share one value, so a refusal can come only from the null, the size or the format.
  const ByteFunction grey = [](int, int, int) { return 90; };
  const RefusedCase cases[] = {
      {"first image null", nullptr, ByteImage(RGB, 3, 2, grey)},
      {"second image null", ByteImage(RGB, 3, 2, grey), nullptr},
      {"second image taller", ByteImage(RGB, 3, 2, grey), ByteImage(RGB, 3, 3, grey)},
      {"second image narrower", ByteImage(RGB, 3, 2, grey), ByteImage(RGB, 2, 2, grey)},
      {"grey images have no R, G and B", ByteImage(L, 3, 2, grey), ByteImage(L, 3, 2, grey)},
      {"RGB against L", ByteImage(RGB, 3, 2, grey), ByteImage(L, 3, 2, grey)},
      {"LA against RGBA", ByteImage(LA, 3, 2, grey), ByteImage(RGBA, 3, 2, grey)},
      {"RGB against RGBFloat: byte against float", ByteImage(RGB, 3, 2, grey),
       FloatImage(RGBFloat, 3, 2, std::vector<float>(6 * 3, 0.5f))},
      {"Bilevel images have no byte buffer", new PYXPixelImage(3, 2, Bilevel), new PYXPixelImage(3, 2, Bilevel)},
      {"float images", new PYXPixelImage(3, 2, RGBFloat), new PYXPixelImage(3, 2, RGBFloat)},
      {"empty images have no buffer", new PYXPixelImage(0, 0, RGB), new PYXPixelImage(0, 0, RGB)},
  };
  // Uses EXPECT throughout: an ASSERT would leave the test early and leak the images of the
  // remaining rows.
  for (const RefusedCase& test : cases) {
    SCOPED_TRACE(test.what);
    ImagePtr image1(test.image1), image2(test.image2);
    Outputs out;
    EXPECT_EQ(out.Lab(image1.get(), image2.get(), 0.0, 1), 0);
    out.ExpectUntouched();
  }
}

TEST(HDRCompare, DistancesOneTwoAndNine)
{
  TempFolder folder;
  // Pixel 0 identical; pixels 1 to 3 differ by 1 in red, 2 in green, 9 in blue.
  ImagePtr image1(FloatImage(RGBFloat, 4, 1, {0.25f, 0.5f, 0.75f, 1, 0, 0, 0, 2.5f, 0, 0, 0, 9.5f}));
  ImagePtr image2(FloatImage(RGBFloat, 4, 1, {0.25f, 0.5f, 0.75f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0.5f}));
  struct Case {
    int outlierFactor;
    std::vector<double> entries;
    double max;
  };
  // Mean 4 and deviation sqrt(38 / 3) = 3.56: one deviation marks 9, and
  // the unchanged pixel too (|0 - 4| > 3.56).
  const Case cases[] = {{0, {0, 1, 2, 9}, 9}, {1, {1000, 1, 2, 1000}, 2}, {2, {0, 1, 2, 9}, 9}};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.outlierFactor);
    Outputs out;
    // Threshold 0.5 leaves out pixel 0: three of four pixels are 75 percent, with mean (1 + 2 + 9)
    // / 3 = 4.
    ASSERT_EQ(out.HDR(image1.get(), image2.get(), folder.path(), 0.5, test.outlierFactor), 1);
    EXPECT_EQ(out.count, 3);
    EXPECT_EQ(out.percent, 75.0);
    EXPECT_EQ(out.mean, 4.0);
    // The deviation is formed with pow(x, 0.5), which may differ from
    // sqrt in the last bit.
    EXPECT_DOUBLE_EQ(out.stdDev, std::sqrt(38.0 / 3.0));
    EXPECT_EQ(out.max, test.max);
    EXPECT_EQ(out.median, -1) << "the float comparison has no median";
    EXPECT_EQ(out.Entries(4), test.entries);
  }
}

TEST(HDRCompare, AlphaCountsAndSumsAreSinglePrecision)
{
  TempFolder folder;
  // Pixel 0: red 3, alpha 4 apart: distance 5. Pixel 1: 1e-4 in red and 1
  // in green: 1 + 1e-8 is 1 in single precision, so the distance is 1
  // exactly (sqrt(1 + 1e-8) in double would not be).
  ImagePtr image1(FloatImage(RGBAFloat, 2, 1, {3, 0, 0, 4, 1e-4f, 1, 0, 1}));
  ImagePtr image2(FloatImage(RGBAFloat, 2, 1, {0, 0, 0, 0, 0, 0, 0, 1}));
  Outputs out;
  // Threshold 0 selects both pixels, so the mean below is (5 + 1) / 2 = 3.
  ASSERT_EQ(out.HDR(image1.get(), image2.get(), folder.path(), 0.0, 0), 1);
  EXPECT_EQ(out.Entries(2), (std::vector<double>{5.0, 1.0}));
  EXPECT_EQ(out.mean, 3.0);
  EXPECT_EQ(out.max, 5.0);
}

TEST(HDRCompare, PreviewsHoldRedGreenAndBlueOfEachImage)
{
  TempFolder folder;
  // Values below 0, 0, between, exactly 1, above 1; alpha differs and must
  // not appear. 0.2f * 255 is 51.0000008 in single precision: 51.
  ImagePtr image1(FloatImage(RGBAFloat, 2, 1, {-0.5f, 0.0f, 0.5f, 0.3f, 1.0f, 1.5f, 0.2f, 0.9f}));
  ImagePtr image2(FloatImage(RGBAFloat, 2, 1, {0.2f, 1.0f, 7.0f, 1.0f, 0.1f, 0.0f, -3.0f, 0.0f}));
  Outputs out;
  ASSERT_EQ(out.HDR(image1.get(), image2.get(), folder.path(), 0.0, 0), 1);
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"iLDR1.TIFF", "iLDR2.TIFF"}));
  int width = 0, height = 0;
  // Values are clamped to 0 to 1, multiplied by 255 and cut, not rounded: 0.5 gives 127.5 and so
  // 127, -0.5 gives 0 and 1.5 gives 255.
  EXPECT_EQ(ReadRGBTiff(folder / "iLDR1.TIFF", width, height),
            (std::vector<RGBPixel>{{0, 0, 127}, {255, 255, 51}}));
  EXPECT_EQ(width, 2);
  EXPECT_EQ(height, 1);
  // Here 0.1 gives 25.5 and so 25, while 7 and -3 are clamped to 255 and 0.
  EXPECT_EQ(ReadRGBTiff(folder / "iLDR2.TIFF", width, height),
            (std::vector<RGBPixel>{{51, 255, 255}, {25, 0, 0}}));
}

TEST(HDRCompare, RefusedPairsWriteNothing)
{
  // Six pixels of three or four channels, enough for both 3 x 2 and 2 x 3.
  const std::vector<float> pixels3(6 * 3, 0.5f), pixels4(6 * 4, 0.5f);
  const RefusedCase cases[] = {
      {"first image null", nullptr, FloatImage(RGBFloat, 3, 2, pixels3)},
      {"second image null", FloatImage(RGBFloat, 3, 2, pixels3), nullptr},
      {"second image taller", FloatImage(RGBFloat, 3, 2, pixels3), FloatImage(RGBFloat, 2, 3, pixels3)},
      {"RGBFloat against RGBAFloat", FloatImage(RGBFloat, 3, 2, pixels3), FloatImage(RGBAFloat, 3, 2, pixels4)},
      {"RGBAFloat against RGBFloat", FloatImage(RGBAFloat, 3, 2, pixels4), FloatImage(RGBFloat, 3, 2, pixels3)},
      {"RGBFloat against RGB: float against byte", FloatImage(RGBFloat, 3, 2, pixels3), new PYXPixelImage(3, 2, RGB)},
      {"byte images have no float buffer", new PYXPixelImage(3, 2, RGB), new PYXPixelImage(3, 2, RGB)},
      {"empty images have no buffer", new PYXPixelImage(0, 0, RGBFloat), new PYXPixelImage(0, 0, RGBFloat)},
  };
  for (const RefusedCase& test : cases) {
    SCOPED_TRACE(test.what);
    // A new folder for each row, so that a preview written by one pair is not blamed on another.
    // It must stay empty: the refusal has to come before the previews are written.
    TempFolder folder;
    ImagePtr image1(test.image1), image2(test.image2);
    Outputs out;
    EXPECT_EQ(out.HDR(image1.get(), image2.get(), folder.path(), 0.0, 1), 0);
    out.ExpectUntouched();
    EXPECT_TRUE(folder.Names().empty());
  }
}

// The same channel order as ByteImage, as a byte list for the PNG writer. The three- and
// four-channel lists agree in red, green and blue.
std::vector<unsigned char> PatternBytes(int iWidth, int iHeight, int iChannels)
{
  std::vector<unsigned char> bytes;
  for (int y = 0; y < iHeight; ++y)
    for (int x = 0; x < iWidth; ++x)
      for (int c = 0; c < iChannels; ++c) bytes.push_back(static_cast<unsigned char>(Pattern(x, y, c)));
  return bytes;
}

// A reference saved without alpha against a rendering with alpha: the
// colours are the same, the alpha varies, so nothing differs.
TEST(ImageCompare, RGBFileAgainstRGBAFileComparesTheColoursOnly)
{
  TempFolder input;
  std::vector<unsigned char> rgba = PatternBytes(7, 5, 4);
  // Overwrites alpha alone, at indices 3, 7, 11 and so on, with 39, 91, 143, wrapping at 256.
  for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = static_cast<unsigned char>(i * 13);
  ASSERT_TRUE(WritePng(input / "reference.png", 7, 5, 3, PatternBytes(7, 5, 3)));
  ASSERT_TRUE(WritePng(input / "rendering.png", 7, 5, 4, rgba));
  // Both orders, because each image must be stepped through with its own pixel size.
  for (const bool rgbFirst : {true, false}) {
    SCOPED_TRACE(rgbFirst ? "RGB first" : "RGBA first");
    TempFolder output;
    const std::string first = input / (rgbFirst ? "reference.png" : "rendering.png");
    const std::string second = input / (rgbFirst ? "rendering.png" : "reference.png");
    Outputs out;
    ASSERT_EQ(out.Files(first, second, output.path(), 0.0, 0, 10.0, false, false), 1);
    EXPECT_EQ(out.count, 35) << "threshold 0 selects every pixel";
    EXPECT_EQ(out.max, 0);
    EXPECT_EQ(out.mean, 0);
    // One picture only: no relative one was asked for, and byte files give no previews.
    ASSERT_EQ(output.Names().size(), 1u);
    int width = 0, height = 0;
    EXPECT_EQ(ReadRGBTiff(output / output.Names()[0], width, height), std::vector<RGBPixel>(35, RGBPixel{255, 255, 255}));
  }
}

TEST(ImageCompare, IdenticalFilesGiveAWhitePicture)
{
  TempFolder input, output;
  ASSERT_TRUE(WritePng(input / "img1.png", 7, 5, 3, PatternBytes(7, 5, 3)));
  ASSERT_TRUE(WritePng(input / "img2.png", 7, 5, 3, PatternBytes(7, 5, 3)));
  // Both runs write to the same folder and file name, so the second replaces the first and the
  // folder still lists one picture. Zero must be white in the colour scale too, not its blue end.
  for (const bool colour : {false, true}) {
    SCOPED_TRACE(colour ? "colour scale" : "grey");
    Outputs out;
    ASSERT_EQ(out.Files(input / "img1.png", input / "img2.png", output.path(), 1.0, 0, 10.0, colour, false), 1);
    EXPECT_EQ(out.count, 0);
    EXPECT_EQ(out.percent, 0);
    EXPECT_EQ(out.mean, 0);
    EXPECT_EQ(out.stdDev, 0);
    EXPECT_EQ(out.max, 0);
    EXPECT_EQ(out.median, 0);
    EXPECT_EQ(output.Names(), (std::vector<std::string>{"xAbsolutediff_img1_img2.TIFF"}));
    int width = 0, height = 0;
    EXPECT_EQ(ReadRGBTiff(output / "xAbsolutediff_img1_img2.TIFF", width, height),
              std::vector<RGBPixel>(35, RGBPixel{255, 255, 255}));
    EXPECT_EQ(width, 7);
    EXPECT_EQ(height, 5);
  }
}

// Both routes to the 8-bit comparison agree, and the grey picture is the
// mapping of the difference array.
TEST(ImageCompare, FilesAreComparedAsTheirImages)
{
  TempFolder input, output;
  std::vector<unsigned char> changed = PatternBytes(6, 4, 4);
  // A step of 7 over four-channel pixels moves through the channels: red of pixel 0, alpha of
  // pixel 1, blue of pixel 3, green of pixel 5. The pixels with only alpha changed must not count
  // as different.
  for (size_t i = 0; i < changed.size(); i += 7) changed[i] = static_cast<unsigned char>(changed[i] + 60);
  ASSERT_TRUE(WritePng(input / "first.png", 6, 4, 4, PatternBytes(6, 4, 4)));
  ASSERT_TRUE(WritePng(input / "second.png", 6, 4, 4, changed));
  const double scale = 20.0;
  Outputs byFiles;
  ASSERT_EQ(byFiles.Files(input / "first.png", input / "second.png", output.path(), 2.0, 0, scale, false, false), 1);

  ImagePtr image1(PYXPixelImage::CreateFromFile((input / "first.png").c_str(), PYXReadOnly, 0));
  ImagePtr image2(PYXPixelImage::CreateFromFile((input / "second.png").c_str(), PYXReadOnly, 0));
  ASSERT_NE(image1.get(), nullptr);
  ASSERT_NE(image2.get(), nullptr);
  Outputs byImages;
  ASSERT_EQ(byImages.Lab(image1.get(), image2.get(), 2.0, 0), 1);
  // Guards against an empty comparison, in which the equalities below would hold without showing
  // anything.
  EXPECT_GT(byImages.count, 0);
  EXPECT_EQ(byFiles.count, byImages.count);
  EXPECT_EQ(byFiles.mean, byImages.mean);
  EXPECT_EQ(byFiles.stdDev, byImages.stdDev);
  EXPECT_EQ(byFiles.max, byImages.max);
  EXPECT_EQ(byFiles.median, byImages.median);
  EXPECT_EQ(byFiles.percent, byImages.percent);

  std::vector<RGBPixel> expected;
  for (const double d : byImages.Entries(24)) {
    // With scale 20 a difference of 5 gives 0.75 x 255 = 191.25, cut to 191, and 20 or more gives
    // 0. Differences under the threshold of 2 are stored as 0 and so are white.
    const int grey = d == 0 ? 255 : static_cast<int>((1 - std::min(d / scale, 1.0)) * 255);
    expected.push_back({grey, grey, grey});
  }
  int width = 0, height = 0;
  EXPECT_EQ(ReadRGBTiff(output / "xAbsolutediff_first_second.TIFF", width, height), expected);
}

// Differences of exactly 0, 2.5, 5, 7.5, 10 and 20 (float files, red only);
// the relative picture is scaled by their maximum, 20.
struct PictureCase {
  const char* what;
  bool colour;
  double scale;
  std::vector<RGBPixel> absolute;
  std::vector<RGBPixel> relative;
};

const RGBPixel W{255, 255, 255};
// Fractions of the maximum 20, cut to whole numbers: 2.5 gives 0.875 x 255 = 223.125 and so 223;
// 10 gives 127.5 and so 127.
const std::vector<RGBPixel> kGreyRelative = {W, {223, 223, 223}, {191, 191, 191}, {159, 159, 159},
                                             {127, 127, 127}, {0, 0, 0}};
// Blue turns to green over the first half of the range and green to red over the second. 2.5 of 20
// is a quarter of the first half: green 63.75, blue 191.25, both cut. Zero is white, outside the
// scale.
const std::vector<RGBPixel> kColourRelative = {W, {0, 63, 191}, {0, 127, 127}, {0, 191, 63}, {0, 255, 0},
                                               {255, 0, 0}};

// The relative picture ignores the scale argument, so it is the same in rows that differ in scale
// alone. With a scale of 0 or less, any difference above 0 takes the end colour while 0 stays
// white.
const PictureCase kPictureCases[] = {
    {"grey, scale 10: 5 is half grey, 10 and beyond black",
     false,
     10.0,
     {W, {191, 191, 191}, {127, 127, 127}, {63, 63, 63}, {0, 0, 0}, {0, 0, 0}},
     kGreyRelative},
    {"colour, scale 10: blue to green up to 5, green to red up to 10, then red",
     true,
     10.0,
     {W, {0, 127, 127}, {0, 255, 0}, {127, 127, 0}, {255, 0, 0}, {255, 0, 0}},
     kColourRelative},
    {"grey, scale 0 saturates", false, 0.0, {W, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
     kGreyRelative},
    {"colour, negative scale saturates",
     true,
     -4.0,
     {W, {255, 0, 0}, {255, 0, 0}, {255, 0, 0}, {255, 0, 0}, {255, 0, 0}},
     kColourRelative},
};

TEST(ImageCompare, DifferencePicturesMapEachDifference)
{
  TempFolder input;
  const std::vector<float> reds = {0, 2.5f, 5, 7.5f, 10, 20};
  std::vector<float> pixels1, pixels2;
  for (const float red : reds) {
    // The offsets and differences are exact in binary, so subtracting them as floats gives
    // precisely 2.5, 5 and so on, and the expected colours do not hang on rounding.
    pixels1.insert(pixels1.end(), {red + 0.25f, 0.5f, 0.125f});
    pixels2.insert(pixels2.end(), {0.25f, 0.5f, 0.125f});
  }
  ASSERT_TRUE(WriteFloatTiff(input / "hdr1.tif", 6, 1, 3, pixels1));
  ASSERT_TRUE(WriteFloatTiff(input / "hdr2.tif", 6, 1, 3, pixels2));
  for (const PictureCase& test : kPictureCases) {
    SCOPED_TRACE(test.what);
    TempFolder output;
    Outputs out;
    // Threshold 0.1 leaves out the pixel with difference 0, which makes the count 5 of 6.
    ASSERT_EQ(out.Files(input / "hdr1.tif", input / "hdr2.tif", output.path(), 0.1, 0, test.scale, test.colour, true),
              1);
    EXPECT_EQ(out.count, 5);
    EXPECT_EQ(out.max, 20.0);
    // Float input adds the two previews to the difference pictures; the relative one is there
    // because the last argument asks for it.
    EXPECT_EQ(output.Names(), (std::vector<std::string>{"iLDR1.TIFF", "iLDR2.TIFF", "xAbsolutediff_hdr1_hdr2.TIFF",
                                                        "xRelativediff_hdr1_hdr2.TIFF"}));
    int width = 0, height = 0;
    EXPECT_EQ(ReadRGBTiff(output / "xAbsolutediff_hdr1_hdr2.TIFF", width, height), test.absolute);
    EXPECT_EQ(ReadRGBTiff(output / "xRelativediff_hdr1_hdr2.TIFF", width, height), test.relative);
  }
}

// Seven unchanged pixels and one 9 apart: mean 9, deviation 0, so with one
// deviation every unchanged pixel is an outlier and is drawn black.
TEST(ImageCompare, OutliersAreBlack)
{
  TempFolder input;
  std::vector<float> pixels1(8 * 3, 0.5f), pixels2(8 * 3, 0.5f);
  pixels1[7 * 3] = 9.5f;
  ASSERT_TRUE(WriteFloatTiff(input / "a.tif", 8, 1, 3, pixels1));
  ASSERT_TRUE(WriteFloatTiff(input / "b.tif", 8, 1, 3, pixels2));
  const RGBPixel K{0, 0, 0};
  struct Case {
    bool colour;
    RGBPixel absolute, relative;  // of the pixel 9 apart, scale 10, maximum 9
  };
  // At scale 10, 9 is 0.9 of the range: grey 25.5 cut to 25; in colour 0.8 of the way from green
  // to red, so 204 and 51. On the relative scale it is the maximum, which is black or red. Only
  // the colour run tells it apart from the black outliers there.
  const Case cases[] = {{false, {25, 25, 25}, {0, 0, 0}}, {true, {204, 51, 0}, {255, 0, 0}}};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.colour ? "colour scale" : "grey");
    TempFolder output;
    Outputs out;
    ASSERT_EQ(out.Files(input / "a.tif", input / "b.tif", output.path(), 0.5, 1, 10.0, test.colour, true), 1);
    // The maximum must leave out the 1000 marks, as it scales the relative picture: divided by
    // 1000, the difference of 9 would be almost white.
    EXPECT_EQ(out.max, 9.0);
    std::vector<RGBPixel> absolute(7, K), relative(7, K);
    absolute.push_back(test.absolute);
    relative.push_back(test.relative);
    int width = 0, height = 0;
    EXPECT_EQ(ReadRGBTiff(output / "xAbsolutediff_a_b.TIFF", width, height), absolute);
    EXPECT_EQ(ReadRGBTiff(output / "xRelativediff_a_b.TIFF", width, height), relative);
  }
}

TEST(ImageCompare, StemsStopAtTheLastDot)
{
  TempFolder input, output;
  ASSERT_TRUE(WritePng(input / "a.b.png", 3, 2, 3, PatternBytes(3, 2, 3)));
  ASSERT_TRUE(WritePng(input / "second", 3, 2, 3, PatternBytes(3, 2, 3)));  // PNG without extension
  Outputs out;
  // The images are identical and the maximum is 0, yet the relative picture must still be written.
  ASSERT_EQ(out.Files(input / "a.b.png", input / "second", output.path(), 1.0, 0, 10.0, false, true), 1);
  // Cutting at the first dot would give "a" instead of "a.b"; a name with no dot is kept whole.
  EXPECT_EQ(output.Names(),
            (std::vector<std::string>{"xAbsolutediff_a.b_second.TIFF", "xRelativediff_a.b_second.TIFF"}));
}

TEST(ImageCompare, RefusedFilesWriteNothing)
{
  TempFolder input;
  ASSERT_TRUE(WritePng(input / "10x10.png", 10, 10, 3, PatternBytes(10, 10, 3)));
  ASSERT_TRUE(WritePng(input / "10x12.png", 10, 12, 3, PatternBytes(10, 12, 3)));
  ASSERT_TRUE(WritePng(input / "grey1.png", 10, 10, 1, PatternBytes(10, 10, 1)));
  ASSERT_TRUE(WritePng(input / "grey2.png", 10, 10, 1, PatternBytes(10, 10, 1)));
  struct Case {
    const char* what;
    const char* file1;
    const char* file2;
  };
  // The rows cover files that load but do not match, formats that are not compared, and a missing
  // file on either side.
  const Case cases[] = {
      {"sizes differ", "10x10.png", "10x12.png"},
      {"grey files are not compared", "grey1.png", "grey2.png"},
      {"RGB against grey", "10x10.png", "grey1.png"},
      {"first file missing", "missing.png", "10x10.png"},
      {"second file missing", "10x10.png", "missing.png"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    TempFolder output;
    Outputs out;
    // Both pictures are asked for, so an empty folder afterwards shows that neither was started
    // before the refusal.
    EXPECT_EQ(out.Files(input / test.file1, input / test.file2, output.path(), 1.0, 1, 10.0, true, true), 0);
    out.ExpectUntouched();
    EXPECT_TRUE(output.Names().empty());
  }
}

}  // namespace
