// The engine's vectorised byte loops against a literal two-pass resize
// written here from the weights table: four double accumulators per pixel,
// taps from the left boundary to the right one, the vertical pass walking
// down each column. Sizes and kernels are chosen to reach the edges of the
// fast loops: widths that are not multiples of the vector or pixel-group
// width, rows wider than one strip of the column pass, spans that differ
// in length or start out of order, empty spans, and sums beyond 0..255;
// both orders of the passes, so that both passes at once are checked too.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "PYXMMReadyFilters.h"
#include "GeometryTestSupport.h"
#include "PYXMMResizeEngine.h"
#include "PYXMMWeightsTable.h"
#include "VectorTargets.h"

namespace {

struct Bytes {
  int width;
  int height;
  int channels;
  std::vector<unsigned char> samples;
};

unsigned char LiteralStore(double iSum)
{
  const double v = iSum + 0.5;
  if (v >= 255.0) return 255;
  if (v > 0.0) return static_cast<unsigned char>(static_cast<int>(v));
  return 0;
}

Bytes LiteralHorizontal(PYXMMGenericFilter& ioFilter, const Bytes& iIn, int iDstWidth)
{
  if (iDstWidth == iIn.width) return iIn;
  const PYXMMWeightsTable table(&ioFilter, iDstWidth, iIn.width);
  const int n = iIn.channels;
  Bytes out{iDstWidth, iIn.height, n, std::vector<unsigned char>(static_cast<size_t>(iDstWidth) * iIn.height * n)};
  for (int y = 0; y < iIn.height; ++y) {
    const unsigned char* row = &iIn.samples[static_cast<size_t>(y) * iIn.width * n];
    for (int x = 0; x < iDstWidth; ++x) {
      double sum[4] = {0.0, 0.0, 0.0, 0.0};
      const int left = table.getLeftBoundary(x);
      for (int i = left; i <= table.getRightBoundary(x); ++i) {
        const double w = table.getWeight(x, i - left);
        for (int k = 0; k < n; ++k) sum[k] += static_cast<double>(row[i * n + k]) * w;
      }
      for (int k = 0; k < n; ++k) out.samples[(static_cast<size_t>(y) * iDstWidth + x) * n + k] = LiteralStore(sum[k]);
    }
  }
  return out;
}

Bytes LiteralVertical(PYXMMGenericFilter& ioFilter, const Bytes& iIn, int iDstHeight)
{
  if (iDstHeight == iIn.height) return iIn;
  const PYXMMWeightsTable table(&ioFilter, iDstHeight, iIn.height);
  const int n = iIn.channels;
  const size_t stride = static_cast<size_t>(iIn.width) * n;
  Bytes out{iIn.width, iDstHeight, n, std::vector<unsigned char>(stride * iDstHeight)};
  for (int x = 0; x < iIn.width; ++x) {
    for (int y = 0; y < iDstHeight; ++y) {
      double sum[4] = {0.0, 0.0, 0.0, 0.0};
      const int left = table.getLeftBoundary(y);
      const unsigned char* sample = &iIn.samples[static_cast<size_t>(left) * stride + static_cast<size_t>(x) * n];
      for (int i = left; i <= table.getRightBoundary(y); ++i, sample += stride) {
        const double w = table.getWeight(y, i - left);
        for (int k = 0; k < n; ++k) sum[k] += static_cast<double>(sample[k]) * w;
      }
      for (int k = 0; k < n; ++k) out.samples[static_cast<size_t>(y) * stride + static_cast<size_t>(x) * n + k] = LiteralStore(sum[k]);
    }
  }
  return out;
}

Bytes LiteralResize(PYXMMGenericFilter& ioFilter, const Bytes& iIn, int iDstWidth, int iDstHeight)
{
  const uint32_t verticalFirst = static_cast<uint32_t>(iIn.height) * static_cast<uint32_t>(iDstWidth);
  const uint32_t horizontalFirst = static_cast<uint32_t>(iIn.width) * static_cast<uint32_t>(iDstHeight);
  if (verticalFirst > horizontalFirst)
    return LiteralHorizontal(ioFilter, LiteralVertical(ioFilter, iIn, iDstHeight), iDstWidth);
  return LiteralVertical(ioFilter, LiteralHorizontal(ioFilter, iIn, iDstWidth), iDstHeight);
}

enum class Content { Random, Extremes };

// Random bytes, or only 0 and 255 so that kernels with negative lobes
// push sums below 0 and above 255.
Bytes MakeBytes(int iWidth, int iHeight, int iChannels, Content iContent, unsigned int iSeed)
{
  std::mt19937 random(iSeed);
  Bytes bytes{iWidth, iHeight, iChannels, std::vector<unsigned char>(static_cast<size_t>(iWidth) * iHeight * iChannels)};
  for (unsigned char& b : bytes.samples)
    b = static_cast<unsigned char>(iContent == Content::Random ? random() & 255 : (random() & 1) * 255);
  return bytes;
}

// Kernels beyond the ready ones: one that looks only to one side, so that
// spans keep leading zeros and lose trailing ones; one that is zero in its
// middle, so that spans have zero weights inside; one whose sums overflow
// or are not a number; one of negative width, with empty spans.
double OneSided(double iX) { return iX >= 0.0 && iX < 2.0 ? 2.0 - iX : 0.0; }
double Hollow(double iX) { return std::fabs(iX) < 0.6 ? 0.0 : 1.0; }
double Wild(double iX)
{
  if (std::fabs(iX - 0.25) < 0.2) return std::numeric_limits<double>::quiet_NaN();
  return (iX < 0.0 ? -1e306 : 3e306) * (1.5 - std::fabs(iX));
}

struct FastPathCase {
  const char* what;
  int kernel;  // index into the kernels of the test
  int channels;
  Content content;
  int srcWidth, srcHeight, dstWidth, dstHeight;
};

TEST(PYXMMResizeEngine, ByteLoopsMatchTheLiteralPasses)
{
  PYXForEachVectorTarget([&] {
    PYXMMLanczos3Filter lanczos;
    PYXMMCatmullRomFilter catmullRom;
    PYXMMBoxFilter box;
    FunctionFilter oneSided(2.0, OneSided);
    FunctionFilter wild(1.5, Wild);
    FunctionFilter negative(-0.7, [](double) { return 1.0; });
    FunctionFilter hollow(1.5, Hollow);
    PYXMMGenericFilter* const kernels[] = {&lanczos, &catmullRom, &box, &oneSided, &wild, &negative, &hollow};
    const FastPathCase cases[] = {
        // The benchmark's reduction by 4, small: 25-tap spans, shorter at the edges.
        {"Lanczos reduction RGBA", 0, 4, Content::Random, 257, 131, 64, 33},
        {"Lanczos reduction RGB", 0, 3, Content::Random, 131, 257, 33, 63},
        {"Lanczos reduction, clamped both ways", 0, 4, Content::Extremes, 203, 97, 51, 25},
        // The benchmark's enlargement by 4, small: 5-tap spans with a zero tap.
        {"Catmull-Rom enlargement RGBA", 1, 4, Content::Extremes, 61, 45, 243, 181},
        {"Catmull-Rom enlargement RGB", 1, 3, Content::Random, 45, 61, 181, 243},
        // Rows of several column-pass strips plus a short one; few pixel groups.
        {"only the height, wide rows", 1, 4, Content::Random, 523, 40, 523, 97},
        {"only the height, wide RGB rows, reduction", 0, 3, Content::Extremes, 701, 90, 701, 17},
        {"only the height, rows wider than an enlarging strip", 1, 4, Content::Extremes, 1703, 3, 1703, 11},
        {"only the width, fewer than four pixels", 0, 4, Content::Random, 37, 9, 3, 9},
        {"only the width, one source column", 1, 3, Content::Random, 1, 5, 7, 5},
        {"odd factors both ways", 1, 4, Content::Extremes, 97, 89, 41, 150},
        // Both passes at once along rows first, with fewer source rows than
        // are filtered at once, and with three channels.
        {"along rows first, three source rows", 1, 3, Content::Extremes, 50, 3, 10, 7},
        {"along rows first, two source rows RGBA", 0, 4, Content::Random, 61, 2, 17, 5},
        {"to a single pixel", 0, 4, Content::Random, 29, 31, 1, 1},
        // Rows long enough that both passes at once go through several
        // bands of rows, the rows shared by neighbouring bands kept.
        {"Lanczos reduction through several bands", 0, 4, Content::Random, 2200, 400, 1100, 200},
        {"Catmull-Rom enlargement through several bands RGB", 1, 3, Content::Extremes, 300, 150, 1300, 700},
        {"box, spans of one and two taps", 2, 4, Content::Random, 50, 30, 77, 13},
        {"one-sided kernel", 3, 4, Content::Random, 40, 33, 67, 19},
        {"one-sided kernel RGB", 3, 3, Content::Extremes, 67, 19, 40, 33},
        {"sums that overflow or are not a number", 4, 4, Content::Random, 33, 21, 50, 14},
        {"negative width, empty spans", 5, 4, Content::Random, 30, 20, 45, 13},
        {"negative width RGB", 5, 3, Content::Random, 45, 13, 30, 20},
        {"zero weights inside spans", 6, 4, Content::Random, 23, 17, 71, 52},
        {"zero weights inside spans, reduction", 6, 3, Content::Random, 71, 52, 23, 17},
    };
    for (const FastPathCase& c : cases) {
      SCOPED_TRACE(testing::Message() << c.what << ": " << c.srcWidth << "x" << c.srcHeight << " to " << c.dstWidth
                                      << "x" << c.dstHeight << ", " << c.channels << " channels");
      const Bytes source = MakeBytes(c.srcWidth, c.srcHeight, c.channels, c.content, 1000u + c.dstWidth);
      ImagePtr image(new PYXPixelImage(c.srcWidth, c.srcHeight, c.channels == 4 ? RGBA : RGB));
      std::memcpy(image->GetPixelsToModify(), source.samples.data(), source.samples.size());
      PYXMMGenericFilter& kernel = *kernels[c.kernel];
      PYXMMResizeEngine engine(&kernel);
      ImagePtr result(engine.scale(image.get(), c.dstWidth, c.dstHeight));
      ASSERT_TRUE(result);
      const Bytes expected = LiteralResize(kernel, source, c.dstWidth, c.dstHeight);
      const std::vector<unsigned char> actual = PixelBytes(*result.get());
      ASSERT_EQ(expected.samples.size(), actual.size());
      size_t mismatches = 0;
      for (size_t i = 0; i < actual.size(); ++i)
        if (actual[i] != expected.samples[i] && mismatches++ < 5)
          ADD_FAILURE() << "sample " << i << " (pixel " << i / c.channels << ", channel " << i % c.channels
                        << "): expected " << int(expected.samples[i]) << ", got " << int(actual[i]);
      EXPECT_EQ(0u, mismatches);
    }
  });
}

// An empty source has no pixels to filter: the result has the requested
// size and every channel 0.
TEST(PYXMMResizeEngine, EmptySourceGivesZeros)
{
  const int sizes[][2] = {{0, 0}, {0, 4}, {5, 0}};
  PYXMMCatmullRomFilter catmullRom;
  PYXMMResizeEngine engine(&catmullRom);
  for (const auto& size : sizes) {
    SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1]);
    ImagePtr source(new PYXPixelImage(size[0], size[1], RGBA));
    ImagePtr result(engine.scale(source.get(), 7, 3));
    ASSERT_TRUE(result);
    const std::vector<unsigned char> bytes = PixelBytes(*result.get());
    ASSERT_EQ(7u * 3u * 4u, bytes.size());
    EXPECT_EQ(std::vector<unsigned char>(bytes.size(), 0), bytes);
  }
}

}  // namespace
