#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include "PYXMMReadyFilters.h"
#include "GeometryTestSupport.h"
#include "PYXMMWeightsTable.h"

namespace {

// Returns 1 everywhere and records where it was asked.
class RecordingFilter : public PYXMMGenericFilter {
 public:
  explicit RecordingFilter(double iWidth) : PYXMMGenericFilter(iWidth) {}
  double Evaluate(double iX) override
  {
    arguments.push_back(iX);
    return 1.0;
  }
  std::vector<double> arguments;
};

struct SpanCase {
  const char* what;
  double width;
  int dst;
  int src;
  int maxTaps;
  std::vector<double> centres;
  std::vector<std::pair<int, int>> spans;
};

// Spans, centres and tap counts of small passes, worked out by hand from the
// pixel-centre mapping centre = (u + 0.5) / scale - 0.5.
TEST(PYXMMWeightsTable, SpansCentresAndTapCounts)
{
  const SpanCase cases[] = {
      // Enlargement keeps the width; spans of 4 candidates lose their left end.
      {"4 to 8, width 1", 1.0, 8, 4, 3,
       {-0.25, 0.25, 0.75, 1.25, 1.75, 2.25, 2.75, 3.25},
       {{0, 1}, {0, 2}, {0, 2}, {1, 3}, {1, 3}, {1, 3}, {1, 3}, {2, 3}}},
      // Reduction doubles the width.
      {"4 to 2, width 1", 1.0, 2, 4, 5, {0.5, 2.5}, {{0, 3}, {0, 3}}},
      {"4 to 2, width 0.5", 0.5, 2, 4, 3, {0.5, 2.5}, {{0, 2}, {1, 3}}},
      // Equal lengths: scale 1, centres on the source pixels.
      {"3 to 3, width 1.5", 1.5, 3, 3, 5, {0.0, 1.0, 2.0}, {{0, 2}, {0, 2}, {0, 2}}},
      // One destination pixel covering everything; the total is exactly 1.0.
      {"4 to 1, width 0.5", 0.5, 1, 4, 5, {1.5}, {{0, 3}}},
  };
  for (const SpanCase& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingFilter filter(c.width);
    const PYXMMWeightsTable table(&filter, c.dst, c.src);
    ASSERT_EQ(c.maxTaps, table.getMaxTaps());
    ASSERT_EQ(c.dst, table.getDstLength());
    const double scale = static_cast<double>(c.dst) / c.src;
    const double fscale = scale < 1.0 ? scale : 1.0;
    size_t call = 0;
    for (int u = 0; u < c.dst; ++u) {
      SCOPED_TRACE(u);
      const int left = table.getLeftBoundary(u);
      const int right = table.getRightBoundary(u);
      EXPECT_EQ(c.spans[u].first, left);
      EXPECT_EQ(c.spans[u].second, right);
      // The kernel sees (centre - index) in kernel units, left to right.
      for (int i = c.spans[u].first; i <= c.spans[u].second; ++i, ++call) {
        ASSERT_LT(call, filter.arguments.size());
        EXPECT_EQ((c.centres[u] - i) * fscale, filter.arguments[call]);
      }
      // A constant kernel gives equal weights, normalised or (total exactly 1) not.
      for (int k = 0; k <= right - left; ++k) EXPECT_DOUBLE_EQ(1.0 / (right - left + 1), table.getWeight(u, k));
    }
    EXPECT_EQ(call, filter.arguments.size());
  }
}

// Reduction stretches the argument and scales the values by the factor
// before normalising: a kernel that is not constant shows both.
TEST(PYXMMWeightsTable, ReductionStretchesTheKernel)
{
  PYXMMTriangleFilter triangle;
  const PYXMMWeightsTable table(&triangle, 2, 4);
  // Entry 0, centre 0.5: arguments 0.25, -0.25, -0.75, -1.25; values 0.75,
  // 0.75, 0.25, 0, halved; total 0.875. The trailing zero is trimmed.
  ASSERT_EQ(0, table.getLeftBoundary(0));
  ASSERT_EQ(2, table.getRightBoundary(0));
  EXPECT_DOUBLE_EQ(3.0 / 7.0, table.getWeight(0, 0));
  EXPECT_DOUBLE_EQ(3.0 / 7.0, table.getWeight(0, 1));
  EXPECT_DOUBLE_EQ(1.0 / 7.0, table.getWeight(0, 2));
  // Entry 1, centre 2.5: the leading zero stays.
  ASSERT_EQ(0, table.getLeftBoundary(1));
  ASSERT_EQ(3, table.getRightBoundary(1));
  EXPECT_EQ(0.0, table.getWeight(1, 0));
  EXPECT_DOUBLE_EQ(1.0 / 7.0, table.getWeight(1, 1));
  EXPECT_DOUBLE_EQ(3.0 / 7.0, table.getWeight(1, 2));
  EXPECT_DOUBLE_EQ(3.0 / 7.0, table.getWeight(1, 3));
}

struct NormalisationCase {
  const char* what;
  std::function<double(double)> kernel;
  int right;  // expected right boundary of entry 2 (left is always 1)
  std::vector<double> weights;
};

// Entry 2 of an equal-length 5 to 5 pass with width 1: centre 2, span 1..3,
// the kernel asked at 1, 0, -1.
TEST(PYXMMWeightsTable, NormalisationAndTrimming)
{
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const NormalisationCase cases[] = {
      {"total 2: normalised, trailing zero trimmed, leading zero kept",
       [](double x) { return std::fabs(x) <= 0.5 ? 2.0 : 0.0; }, 2, {0.0, 1.0}},
      {"total exactly 1: neither normalised nor trimmed",
       [](double x) { return std::fabs(x) <= 0.5 ? 1.0 : 0.0; }, 3, {0.0, 1.0, 0.0}},
      {"only the first weight: trimmed down to the left boundary",
       [](double x) { return x >= 0.5 ? 4.0 : 0.0; }, 1, {1.0}},
      {"asymmetric kernel sees centre minus index",
       [](double x) { return x <= -0.5 ? 3.0 : 0.0; }, 3, {0.0, 0.0, 1.0}},
      {"negative total: left alone", [](double) { return -0.5; }, 3, {-0.5, -0.5, -0.5}},
      {"zero total with a trailing zero: not trimmed", [](double x) { return x > 0.5 ? 1.0 : (x > -0.5 ? -1.0 : 0.0); },
       3, {1.0, -1.0, 0.0}},
      {"not a number: left alone", [nan](double) { return nan; }, 3, {nan, nan, nan}},
  };
  for (const NormalisationCase& c : cases) {
    SCOPED_TRACE(c.what);
    FunctionFilter filter(1.0, c.kernel);
    const PYXMMWeightsTable table(&filter, 5, 5);
    ASSERT_EQ(1, table.getLeftBoundary(2));
    ASSERT_EQ(c.right, table.getRightBoundary(2));
    for (int k = 0; k <= c.right - 1; ++k) {
      SCOPED_TRACE(k);
      if (std::isnan(c.weights[k]))
        EXPECT_TRUE(std::isnan(table.getWeight(2, k)));
      else
        EXPECT_EQ(c.weights[k], table.getWeight(2, k));
    }
  }
}

// Over many lengths and kernels: spans inside the source and within
// maxTaps, and positive-total entries summing to one.
TEST(PYXMMWeightsTable, SpansStayInsideTheSource)
{
  PYXMMTriangleFilter triangle;
  PYXMMLanczos3Filter lanczos;
  PYXMMBoxFilter box;
  PYXMMMitchellNetravaliFilter mitchell;
  PYXMMGenericFilter* filters[] = {&triangle, &lanczos, &box, &mitchell};
  for (PYXMMGenericFilter* filter : filters) {
    for (int src = 1; src <= 12; ++src) {
      for (int dst = 1; dst <= 12; ++dst) {
        SCOPED_TRACE(testing::Message() << "width " << filter->GetWidth() << ", " << src << " to " << dst);
        const PYXMMWeightsTable table(filter, dst, src);
        for (int u = 0; u < dst; ++u) {
          const int left = table.getLeftBoundary(u);
          const int right = table.getRightBoundary(u);
          ASSERT_GE(left, 0);
          ASSERT_LE(right, src - 1);
          ASSERT_LE(left, right);
          ASSERT_LE(right - left + 1, table.getMaxTaps());
          double total = 0.0;
          for (int k = 0; k <= right - left; ++k) total += table.getWeight(u, k);
          // Normalised weights sum to one up to the rounding of the division.
          EXPECT_NEAR(1.0, total, 1e-12);
        }
      }
    }
  }
}

TEST(PYXMMWeightsTable, EmptyDestinationHasNoEntries)
{
  PYXMMTriangleFilter triangle;
  const PYXMMWeightsTable empty(&triangle, 0, 7);
  EXPECT_EQ(0, empty.getDstLength());
  EXPECT_EQ(1, empty.getMaxTaps());
  const PYXMMWeightsTable negative(&triangle, -3, 7);
  EXPECT_EQ(-3, negative.getDstLength());
  // Copies of empty tables are empty and safe to destroy.
  const PYXMMWeightsTable copy(empty);
  EXPECT_EQ(0, copy.getDstLength());
}

TEST(PYXMMWeightsTable, NullFilterGivesOneTapOfZero)
{
  const int sizes[][2] = {{8, 4}, {4, 8}, {5, 5}, {1, 9}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(testing::Message() << size[1] << " to " << size[0]);
    const PYXMMWeightsTable table(nullptr, size[0], size[1]);
    EXPECT_EQ(1, table.getMaxTaps());
    for (int u = 0; u < size[0]; ++u) {
      const int left = table.getLeftBoundary(u);
      const int right = table.getRightBoundary(u);
      EXPECT_GE(left, 0);
      EXPECT_LE(right, size[1] - 1);
      EXPECT_LE(right - left + 1, 1);
      for (int k = 0; k <= right - left; ++k) EXPECT_EQ(0.0, table.getWeight(u, k));
    }
  }
}

// Copies own their arrays: destroying the original leaves the copy whole
// (the sanitizer build would catch a double free or a dangling read).
TEST(PYXMMWeightsTable, CopiesAreDeep)
{
  PYXMMCatmullRomFilter filter;
  auto* original = new PYXMMWeightsTable(&filter, 7, 3);
  const PYXMMWeightsTable reference(&filter, 7, 3);
  PYXMMWeightsTable copy(*original);
  PYXMMWeightsTable assigned(nullptr, 2, 2);
  assigned = *original;
  delete original;
  const PYXMMWeightsTable& self = assigned;
  assigned = self;  // self-assignment keeps the arrays
  for (const PYXMMWeightsTable* table : {&copy, &assigned}) {
    ASSERT_EQ(reference.getDstLength(), table->getDstLength());
    ASSERT_EQ(reference.getMaxTaps(), table->getMaxTaps());
    for (int u = 0; u < 7; ++u) {
      ASSERT_EQ(reference.getLeftBoundary(u), table->getLeftBoundary(u));
      ASSERT_EQ(reference.getRightBoundary(u), table->getRightBoundary(u));
      for (int k = 0; k <= reference.getRightBoundary(u) - reference.getLeftBoundary(u); ++k)
        EXPECT_EQ(reference.getWeight(u, k), table->getWeight(u, k));
    }
  }
}

// Widths that cannot make a table are an allocation failure, never an
// out-of-range conversion.
TEST(PYXMMWeightsTable, UnrepresentableWidthsThrowBadAlloc)
{
  const double widths[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 2e9};
  for (double width : widths) {
    SCOPED_TRACE(width);
    FunctionFilter filter(width, [](double) { return 1.0; });
    EXPECT_THROW(PYXMMWeightsTable(&filter, 4, 4), std::bad_alloc);
  }
  // A reduction stretches a modest width past what an int can count.
  FunctionFilter filter(1.0, [](double) { return 1.0; });
  EXPECT_THROW(PYXMMWeightsTable(&filter, 1, 2000000000), std::bad_alloc);
}

// Negative widths are kept: at most one tap per entry, none from -1 on.
TEST(PYXMMWeightsTable, NegativeWidthsGiveAtMostOneTap)
{
  const double widths[] = {-0.25, -0.5, -1.0, -7.5, -1e300};
  for (double width : widths) {
    SCOPED_TRACE(width);
    FunctionFilter filter(width, [](double) { return 2.0; });
    const PYXMMWeightsTable table(&filter, 9, 4);
    EXPECT_EQ(1, table.getMaxTaps());
    for (int u = 0; u < 9; ++u) {
      const int taps = table.getRightBoundary(u) - table.getLeftBoundary(u) + 1;
      EXPECT_LE(taps, width <= -1.0 ? 0 : 1);
      EXPECT_GE(table.getLeftBoundary(u), 0);
      EXPECT_LE(table.getRightBoundary(u), 3);
    }
  }
}

TEST(PYXMMGenericFilter, WidthIsStoredAndCopied)
{
  PYXMMTriangleFilter a;
  EXPECT_EQ(1.0, a.GetWidth());
  a.SetWidth(-3.5);
  EXPECT_EQ(-3.5, a.GetWidth());
  PYXMMTriangleFilter b(a);
  EXPECT_EQ(-3.5, b.GetWidth());
  PYXMMTriangleFilter c;
  c = a;
  EXPECT_EQ(-3.5, c.GetWidth());
}

}  // namespace
