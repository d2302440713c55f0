/*
 * Checks the two-pass resize engine against a slow reference computed straight from the
 * definition. DefinitionWeights gives the weights of one axis, ReferencePass applies them along
 * that axis, and ReferenceResize picks the pass order and chains the passes, with StoreSample
 * rounding the samples in between. Comparisons are exact, so the reference has to round at the
 * same places as the engine. Other tests watch the engine through SpyFilter, whose recorded
 * arguments show which weights tables were built, or through a filter with chosen values, and the
 * rest cover refusals, extreme sizes and copied engines.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "PYXMMReadyFilters.h"
#include "CheckRecorder.h"
#include "GeometryTestSupport.h"
#include "PYXMMResizeEngine.h"
#include "PYXMMWeightsTable.h"

namespace {

// The reports of the engine carry this text as their file name, and the refusal table compares it
// exactly, together with the number beside it.
const char* const kEngineFile = "MultimediaRasterProcessor/PYXMMediaRasterProcessor_Base.m/src/PYXMMResizeEngine";

// Meant for the RGB and RGBA formats, byte or float; L or LA would be counted as 4 channels, so
// the helpers below must not be given those.
int Channels(PYXPixelImageFormat iFormat)
{
  return iFormat == RGB || iFormat == RGBFloat ? 3 : 4;
}

// A random image of a byte or float format (floats spread over -0.5..1.5).
PYXPixelImage* RandomImage(int iWidth, int iHeight, PYXPixelImageFormat iFormat, unsigned int iSeed)
{
  // The distributions may give other numbers with another standard library, so expected samples
  // are computed from the image and not written down.
  std::mt19937 random(iSeed);
  auto* image = new PYXPixelImage(iWidth, iHeight, iFormat);
  const size_t count = static_cast<size_t>(iWidth) * iHeight * Channels(iFormat);
  if (PYXIsFloatFormat(iFormat)) {
    std::uniform_real_distribution<float> value(-0.5f, 1.5f);
    float* pixels = image->GetFloatingPixelsToModify();
    for (size_t i = 0; i < count; ++i) pixels[i] = value(random);
  } else {
    std::uniform_int_distribution<int> value(0, 255);
    unsigned char* pixels = image->GetPixelsToModify();
    for (size_t i = 0; i < count; ++i) pixels[i] = static_cast<unsigned char>(value(random));
  }
  return image;
}

// The reference: every destination sample by definition, summing over
// every source index (the kernels used vanish beyond their width, so the
// extra terms add exact zeros), in double, in index order.
std::vector<std::vector<double>> DefinitionWeights(PYXMMGenericFilter& ioFilter, int iDst, int iSrc)
{
  const double scale = static_cast<double>(iDst) / iSrc;
  // When reducing, the kernel is stretched: fscale below 1 shrinks its argument, so more source
  // samples count. Enlarging keeps it at 1 and leaves the kernel as it is.
  const double fscale = scale < 1.0 ? scale : 1.0;
  std::vector<std::vector<double>> weights(iDst, std::vector<double>(iSrc));
  for (int u = 0; u < iDst; ++u) {
    // Pixel centres are aligned. For 4 to 2 samples, scale is 0.5 and u = 0 has its centre at 0 +
    // (1 - 0.5) = 0.5, between sources 0 and 1. An equal formula in another grouping could round
    // differently and break the exact comparison.
    const double centre = u / scale + (0.5 / scale - 0.5);
    double total = 0.0;
    for (int i = 0; i < iSrc; ++i) {
      // In that example a triangle gives 0.375, 0.375, 0.125 and 0 for i = 0 to 3; the total 0.875
      // then scales them to about 0.429, 0.429 and 0.143.
      weights[u][i] = fscale * ioFilter.Evaluate((centre - i) * fscale);
      total += weights[u][i];
    }
    // A total of 0 is left alone, which avoids a division by zero, and a total of exactly 1 needs
    // none.
    if (total > 0.0 && total != 1.0)
      for (double& weight : weights[u]) weight /= total;
  }
  return weights;
}

// Samples as doubles, row-major, channel-interleaved.
struct Plane {
  int width;
  int height;
  int channels;
  std::vector<double> samples;
  // With a width of 13 and 4 channels, (2, 1, 3) is sample (1 x 13 + 2) x 4 + 3 = 63. Indexes are
  // not checked.
  double& at(int iX, int iY, int iC) { return samples[(static_cast<size_t>(iY) * width + iX) * channels + iC]; }
};

Plane ToPlane(PYXPixelImage& iImage)
{
  int width = 0;
  int height = 0;
  iImage.GetSize(width, height);
  Plane plane{width, height, Channels(iImage.GetFormat()), {}};
  const size_t count = static_cast<size_t>(width) * height * plane.channels;
  // Bytes and floats convert to double without loss, so samples can be compared with !=.
  for (size_t i = 0; i < count; ++i)
    plane.samples.push_back(PYXIsFloatFormat(iImage.GetFormat()) ? iImage.GetFloatingPixelsToRead()[i]
                                                        : iImage.GetPixelsToRead()[i]);
  return plane;
}

// What a channel stores: bytes round half up and clamp, floats narrow.
double StoreSample(double iSum, bool iFloat)
{
  if (iFloat) return static_cast<float>(iSum);
  // 127.5 becomes 128, 255.7 becomes 256 and is clamped to 255, and -0.8 + 0.5 = -0.3 is cut to 0.
  const double truncated = std::trunc(iSum + 0.5);
  return std::clamp(truncated, 0.0, 255.0);
}

Plane ReferencePass(PYXMMGenericFilter& ioFilter, Plane& iIn, int iDstLength, bool iHorizontal, bool iFloat)
{
  const int srcLength = iHorizontal ? iIn.width : iIn.height;
  // An unchanged length is a copy and not a filtering: a kernel that is not 1 at 0 and 0 at the
  // other integers would blur even at scale 1.
  if (srcLength == iDstLength) return iIn;
  const auto weights = DefinitionWeights(ioFilter, iDstLength, srcLength);
  Plane out{iHorizontal ? iDstLength : iIn.width, iHorizontal ? iIn.height : iDstLength, iIn.channels, {}};
  out.samples.resize(static_cast<size_t>(out.width) * out.height * out.channels);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x)
      for (int c = 0; c < out.channels; ++c) {
        double sum = 0.0;
        for (int i = 0; i < srcLength; ++i)
          sum += (iHorizontal ? iIn.at(i, y, c) : iIn.at(x, i, c)) * weights[iHorizontal ? x : y][i];
        // Storing here rounds bytes between the passes too, since the second pass reads these
        // samples.
        out.at(x, y, c) = StoreSample(sum, iFloat);
      }
  return out;
}

Plane ReferenceResize(PYXMMGenericFilter& ioFilter, PYXPixelImage& iImage, int iDstWidth, int iDstHeight)
{
  Plane source = ToPlane(iImage);
  const bool isFloat = PYXIsFloatFormat(iImage.GetFormat());
  // The pass whose intermediate image is smaller runs first; ties go horizontal.
  const bool verticalFirst = static_cast<int64_t>(source.height) * iDstWidth >
                             static_cast<int64_t>(source.width) * iDstHeight;
  // Rows first leaves iDstWidth x source height pixels in between, columns first source width x
  // iDstHeight. For 13x7 to 29x3 that is 203 against 39, so columns go first. The order can change
  // the result for bytes, which are rounded between the passes.
  if (verticalFirst) {
    Plane middle = ReferencePass(ioFilter, source, iDstHeight, false, isFloat);
    return ReferencePass(ioFilter, middle, iDstWidth, true, isFloat);
  }
  Plane middle = ReferencePass(ioFilter, source, iDstWidth, true, isFloat);
  return ReferencePass(ioFilter, middle, iDstHeight, false, isFloat);
}

void ExpectMatchesReference(PYXMMGenericFilter& ioFilter, PYXPixelImageFormat iFormat, int iSrcWidth,
                            int iSrcHeight, int iDstWidth, int iDstHeight)
{
  SCOPED_TRACE(testing::Message() << "format " << iFormat << ", " << iSrcWidth << "x" << iSrcHeight << " to "
                                  << iDstWidth << "x" << iDstHeight);
  ImagePtr source(RandomImage(iSrcWidth, iSrcHeight, iFormat, 77u + iDstWidth * 31u + iDstHeight));
  const std::vector<unsigned char> before = PixelBytes(*source.get());
  PYXMMResizeEngine engine(&ioFilter);
  ImagePtr result(engine.scale(source.get(), iDstWidth, iDstHeight));
  ASSERT_TRUE(result);
  EXPECT_EQ(iFormat, result->GetFormat());
  int width = 0;
  int height = 0;
  result->GetSize(width, height);
  ASSERT_EQ(iDstWidth, width);
  ASSERT_EQ(iDstHeight, height);
  EXPECT_EQ(before, PixelBytes(*source.get())) << "the source changed";

  Plane expected = ReferenceResize(ioFilter, *source.get(), iDstWidth, iDstHeight);
  Plane actual = ToPlane(*result.get());
  size_t mismatches = 0;
  // Prints the first five differing samples but counts them all, since one wrong weight can spoil
  // a whole row.
  for (size_t i = 0; i < expected.samples.size(); ++i)
    if (expected.samples[i] != actual.samples[i] && mismatches++ < 5)
      ADD_FAILURE() << "sample " << i << ": expected " << expected.samples[i] << ", got " << actual.samples[i];
  EXPECT_EQ(0u, mismatches);
}

struct ResizeCase {
  const char* what;
  int srcWidth, srcHeight, dstWidth, dstHeight;
};

// Both pass orders occur: the reduction to 5 x 4 compares 7 x 5 = 35 with 13 x 4 = 52 and runs
// rows first, while the enlargement to 29 x 15 compares 7 x 29 = 203 with 13 x 15 = 195 and runs
// columns first.
const ResizeCase kResizeCases[] = {
    {"reduce both", 13, 7, 5, 4},
    {"enlarge both", 13, 7, 29, 15},
    {"wider and shorter, vertical first", 13, 7, 29, 3},
    {"narrower and taller, horizontal first", 13, 7, 6, 16},
    {"only the height", 13, 7, 13, 3},
    {"only the width", 13, 7, 20, 7},
    {"to a single pixel", 13, 7, 1, 1},
    {"from a single column", 1, 7, 5, 9},
};

// A random RGBA image through a triangle kernel equals the passes computed
// by definition in double precision, rounded to bytes between them.
TEST(PYXMMResizeEngine, TriangleOnRGBAMatchesDefinition)
{
  PYXMMTriangleFilter triangle;
  for (const ResizeCase& c : kResizeCases) {
    SCOPED_TRACE(c.what);
    ExpectMatchesReference(triangle, RGBA, c.srcWidth, c.srcHeight, c.dstWidth, c.dstHeight);
  }
}

TEST(PYXMMResizeEngine, OtherKernelsAndFormatsMatchDefinition)
{
  PYXMMMitchellNetravaliFilter mitchell;
  PYXMMCatmullRomFilter catmullRom;
  PYXMMLanczos3Filter lanczos;
  // These kernels have negative lobes. Bytes cut undershoot off after the first pass, while floats
  // carry it into the second.
  for (const ResizeCase& c : kResizeCases) {
    SCOPED_TRACE(c.what);
    ExpectMatchesReference(mitchell, RGB, c.srcWidth, c.srcHeight, c.dstWidth, c.dstHeight);
    ExpectMatchesReference(catmullRom, RGBAFloat, c.srcWidth, c.srcHeight, c.dstWidth, c.dstHeight);
    ExpectMatchesReference(lanczos, RGBFloat, c.srcWidth, c.srcHeight, c.dstWidth, c.dstHeight);
  }
}

// Records the arguments of every evaluation, in order, as a triangle.
class SpyFilter : public PYXMMGenericFilter {
 public:
  SpyFilter() : PYXMMGenericFilter(1.0) {}
  double Evaluate(double iX) override
  {
    arguments.push_back(iX);
    return std::fabs(iX) < 1.0 ? 1.0 - std::fabs(iX) : 0.0;
  }
  std::vector<double> arguments;
};

struct PassOrderCase {
  const char* what;
  int srcWidth, srcHeight, dstWidth, dstHeight;
  std::vector<std::pair<int, int>> tables;  // (dst, src) lengths, in the order built
};

// Which tables are built, and in which order, shows the pass order and the
// passes that are plain copies.
TEST(PYXMMResizeEngine, PassOrder)
{
  const PassOrderCase cases[] = {
      // 50 x 50 = 2500 is not greater than 100 x 100 = 10000: rows first.
      {"100x50 to 50x100", 100, 50, 50, 100, {{50, 100}, {100, 50}}},
      // 50 x 200 = 10000 is greater than 100 x 20 = 2000: columns first.
      {"100x50 to 200x20", 100, 50, 200, 20, {{20, 50}, {200, 100}}},
      // 2 x 2 = 4 x 1: a tie runs the rows first.
      {"4x2 to 2x1", 4, 2, 2, 1, {{2, 4}, {1, 2}}},
      {"only the height changes", 6, 4, 6, 9, {{9, 4}}},
      {"only the width changes", 6, 4, 3, 4, {{3, 6}}},
      {"same size", 6, 4, 6, 4, {}},
  };
  for (const PassOrderCase& c : cases) {
    SCOPED_TRACE(c.what);
    SpyFilter spy;
    ImagePtr source(RandomImage(c.srcWidth, c.srcHeight, RGB, 5));
    PYXMMResizeEngine engine(&spy);
    ImagePtr result(engine.scale(source.get(), c.dstWidth, c.dstHeight));
    ASSERT_TRUE(result);
    // Building the expected tables on a second spy records the arguments they ask for, in order.
    // Equal lists mean the same tables in the same order; a pass that is a copy builds none and
    // leaves no trace.
    SpyFilter expected;
    for (const auto& table : c.tables) PYXMMWeightsTable(&expected, table.first, table.second);
    EXPECT_EQ(expected.arguments, spy.arguments);
  }
}

// A resize to the source size copies every byte, whatever the kernel: the
// null kernel would turn every filtered channel to 0.
TEST(PYXMMResizeEngine, SameSizeIsAnExactCopy)
{
  const PYXPixelImageFormat formats[] = {RGB, RGBA, RGBFloat, RGBAFloat};
  for (PYXPixelImageFormat format : formats) {
    SCOPED_TRACE(format);
    ImagePtr source(RandomImage(7, 5, format, 9));
    PYXMMResizeEngine engine(nullptr);
    ImagePtr result(engine.scale(source.get(), 7, 5));
    ASSERT_TRUE(result);
    EXPECT_NE(source.get(), result.get());
    EXPECT_EQ(format, result->GetFormat());
    EXPECT_EQ(PixelBytes(*source.get()), PixelBytes(*result.get()));
  }
}

TEST(PYXMMResizeEngine, NullFilterGivesZeros)
{
  const PYXPixelImageFormat formats[] = {RGB, RGBA, RGBFloat, RGBAFloat};
  for (PYXPixelImageFormat format : formats) {
    SCOPED_TRACE(format);
    ImagePtr source(RandomImage(5, 3, format, 11));
    PYXMMResizeEngine engine(nullptr);
    ImagePtr result(engine.scale(source.get(), 8, 2));
    ASSERT_TRUE(result);
    int width = 0;
    int height = 0;
    result->GetSize(width, height);
    EXPECT_EQ(8, width);
    EXPECT_EQ(2, height);
    const std::vector<unsigned char> bytes = PixelBytes(*result.get());
    // The size is asserted first because all_of is true for an empty range. Comparing bytes also
    // excludes a float -0.0, whose sign bit is set.
    ASSERT_EQ(static_cast<size_t>(8 * 2 * result->GetbytesPerPixel()), bytes.size());
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](unsigned char b) { return b == 0; }));
  }
}

struct RoundingCase {
  const char* what;
  double p, q;  // kernel values at 0.25 and -0.25
  unsigned char left[4], right[4];
  unsigned char expected[4];
};

// 2x1 to 1x1 sums the two source pixels with the weights p and q (scaled by
// 0.5, then normalised unless their total is exactly 1), and the vertical
// pass is a copy: each channel shows how one sum is stored.
TEST(PYXMMResizeEngine, EightBitRounding)
{
  const RoundingCase cases[] = {
      // Weights 0.5 and 0.5 (total exactly 1): 127.5 -> 128, 0.5 -> 1, 100.5 -> 101, 255 stays.
      {"halves round up", 1.0, 1.0, {127, 0, 100, 255}, {128, 1, 101, 255}, {128, 1, 101, 255}},
      // Weights 0.7251 and 0.2749: 72.51 + 54.98 = 127.49 -> 127; 0 -> 0; 2.90 -> 3; 254.45 -> 254.
      {"below a half truncates", 1.4502, 0.5498, {100, 0, 4, 255}, {200, 0, 0, 253}, {127, 0, 3, 254}},
      // Weights 1.1 and -0.1: 264 - 8.3 = 255.7 -> 255; 0 - 20 -> 0; 2.2 - 3 = -0.8 -> 0; 11 - 1 = 10 -> 10.
      {"clamped at both ends", 2.2, -0.2, {240, 0, 2, 10}, {83, 200, 30, 10}, {255, 0, 0, 10}},
  };
  for (const RoundingCase& c : cases) {
    SCOPED_TRACE(c.what);
    // For 2 to 1 the centre is 0.5 and the scale 0.5, so the left pixel is evaluated at 0.25 and
    // gets p, the right one at -0.25 and gets q.
    FunctionFilter filter(0.5, [&c](double x) { return x > 0 ? c.p : c.q; });
    auto* pixels = new PYXPixelImage(2, 1, RGBA);
    ImagePtr source(pixels);
    std::memcpy(pixels->GetPixelsToModify(), c.left, 4);
    std::memcpy(pixels->GetPixelsToModify() + 4, c.right, 4);
    PYXMMResizeEngine engine(&filter);
    ImagePtr result(engine.scale(source.get(), 1, 1));
    ASSERT_TRUE(result);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(c.expected[k], result->GetPixelsToRead()[k]) << "channel " << k;
  }
}

// Floats are stored unclamped: a step through Catmull-Rom over- and
// undershoots.
TEST(PYXMMResizeEngine, FloatOutputKeepsNegativeLobes)
{
  ImagePtr source(new PYXPixelImage(4, 1, RGBFloat));
  float* pixels = source->GetFloatingPixelsToModify();
  const float step[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  // The three channels hold the same value, so looking at the first one below is enough.
  for (int x = 0; x < 4; ++x) pixels[3 * x] = pixels[3 * x + 1] = pixels[3 * x + 2] = step[x];
  PYXMMCatmullRomFilter catmullRom;
  PYXMMResizeEngine engine(&catmullRom);
  ImagePtr result(engine.scale(source.get(), 11, 1));
  ASSERT_TRUE(result);
  const float* out = result->GetFloatingPixelsToRead();
  float low = 0.0f;
  float high = 0.0f;
  for (int x = 0; x < 11; ++x) {
    low = std::min(low, out[3 * x]);
    high = std::max(high, out[3 * x]);
  }
  EXPECT_LT(low, 0.0f);
  EXPECT_GT(high, 1.0f);
  // The same with 8-bit channels clamps to 0..255.
  ImagePtr bytes(source->Duplicate(RGB));
  ImagePtr clamped(engine.scale(bytes.get(), 11, 1));
  ASSERT_TRUE(clamped);
  Plane expected = ReferenceResize(catmullRom, *bytes.get(), 11, 1);
  EXPECT_EQ(expected.samples, ToPlane(*clamped.get()).samples);
}

// reports lists the expected check reports in order; an empty list means a refusal without a
// report.
struct RefusalCase {
  const char* what;
  bool nullSource;
  PYXPixelImageFormat format;
  std::vector<CheckReport> reports;
};

TEST(PYXMMResizeEngine, RefusalsAndTheirReports)
{
  // The reporting rows follow the checks numbered 77 to 79. The first check to fail ends the call,
  // so a row lists one report at most.
  const RefusalCase cases[] = {
      {"null source", true, RGB, {{"Pointer", "src", kEngineFile, 77}}},
      {"unusable source", false, Unsupported, {{"Pointer", "src->getSpec()", kEngineFile, 78}}},
      {"Bilevel", false, Bilevel, {{"TRUE", "__DoesResizeSupportFormat(src->GetFormat())", kEngineFile, 79}}},
      {"LA", false, LA, {{"TRUE", "__DoesResizeSupportFormat(src->GetFormat())", kEngineFile, 79}}},
      {"L passes the check and is refused silently", false, L, {}},
  };
  PYXMMTriangleFilter triangle;
  PYXMMResizeEngine engine(&triangle);
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.what);
    ImagePtr source(c.nullSource ? nullptr : new PYXPixelImage(3, 2, c.format));
    const CheckRecorder recorder;
    EXPECT_EQ(nullptr, engine.scale(source.get(), 5, 4));
    EXPECT_EQ(c.reports, recorder.reports());
  }
}

// Sizes the pixel image library cannot hold give null, with no report.
TEST(PYXMMResizeEngine, EmptyOrHugeDestinationGivesNull)
{
  // The last two are beyond int: 0x80000000 is INT_MAX + 1, and as an int both would be negative.
  const unsigned int sizes[][2] = {{0, 4}, {4, 0}, {0x80000000u, 1}, {1, 0xFFFFFFFFu}};
  PYXMMTriangleFilter triangle;
  PYXMMResizeEngine engine(&triangle);
  ImagePtr source(RandomImage(3, 2, RGB, 3));
  for (const auto& size : sizes) {
    SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1]);
    const CheckRecorder recorder;
    EXPECT_EQ(nullptr, engine.scale(source.get(), size[0], size[1]));
    EXPECT_TRUE(recorder.reports().empty());
  }
}

// The engine only borrows its filter, and copies share it.
TEST(PYXMMResizeEngine, CopiesShareTheFilter)
{
  SpyFilter spy;
  PYXMMResizeEngine engine(&spy);
  PYXMMResizeEngine copy(engine);
  PYXMMResizeEngine assigned(nullptr);
  // The assigned engine started with a null filter; had the pointer not been taken over, its
  // result would be zeros and the spy would record nothing more.
  assigned = engine;
  ImagePtr source(RandomImage(4, 3, RGB, 1));
  ImagePtr a(copy.scale(source.get(), 2, 3));
  const size_t afterCopy = spy.arguments.size();
  EXPECT_GT(afterCopy, 0u);
  ImagePtr b(assigned.scale(source.get(), 2, 3));
  // Both calls build the same table anew, so the second adds as many evaluations as the first.
  EXPECT_EQ(2 * afterCopy, spy.arguments.size());
  EXPECT_EQ(PixelBytes(*a.get()), PixelBytes(*b.get()));
}

}  // namespace
