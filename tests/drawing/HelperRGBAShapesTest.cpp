// Ellipses, flood fill and polygons of PYXMMIHelperRGBA.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <deque>

#include "DrawingTestSupport.h"
#include "PYXMMIHelperRGBA.h"

using namespace drawing_test;

namespace {

// Both ends are included, so Row(2, 1, 3) holds columns 1, 2 and 3. When iTo is less than iFrom
// the set is empty.
PixelSet Row(int iY, int iFrom, int iTo)
{
  PixelSet set;
  for (int x = iFrom; x <= iTo; ++x) set.insert({x, iY});
  return set;
}

// The outline of a set of emitted offsets: the four mirrored pixels of each.
std::vector<Pixel> Mirrored(int iX, int iY, const std::vector<Pixel>& iOffsets)
{
  std::vector<Pixel> points;
  // An offset on an axis yields the same pixel twice: {5, 0} around (10, 8) gives (15, 8) and (5,
  // 8) two times each. Nothing is clipped here either, so the caller passes the result through
  // Clipped.
  for (const Pixel& o : iOffsets)
    for (int sx : {-1, 1})
      for (int sy : {-1, 1}) points.push_back({iX + sx * o.first, iY + sy * o.second});
  return points;
}

// The filled form: rows iY -+ dy spanned from iX - dx to iX + dx, clamped,
// a span whose clamped ends meet drawing nothing.
PixelSet Spanned(int iX, int iY, const std::vector<Pixel>& iOffsets, int iWidth, int iHeight)
{
  PixelSet set;
  for (const Pixel& o : iOffsets) {
    for (int y : {iY - o.second, iY + o.second}) {
      if (y < 0 || y >= iHeight) continue;
      // Clamping both ends sends a span lying wholly to one side of the image to a single border
      // column, where the next test drops it. The same test drops a span with dx = 0, such as the
      // one from {0, 3}.
      const int x0 = std::clamp(iX - o.first, 0, iWidth - 1), x1 = std::clamp(iX + o.first, 0, iWidth - 1);
      if (x0 == x1) continue;
      // A negative horizontal radius puts the ends in reverse order: for dx = -5 around x = 10, x0
      // is 15 and x1 is 5. Row would return nothing without the min and max.
      for (const Pixel& p : Row(y, std::min(x0, x1), std::max(x0, x1))) set.insert(p);
    }
  }
  return set;
}

// Offsets for one quadrant, running from (a, 0) to (0, b), with neighbours at most one pixel apart
// in each direction. A row may occur twice, as dy = 2 does here with dx = 4 and dx = 3; when
// filled, the wider span covers the narrower one.
const std::vector<Pixel> kOffsets5x3 = {{5, 0}, {5, 1}, {4, 2}, {3, 2}, {2, 3}, {1, 3}, {0, 3}};
const std::vector<Pixel> kOffsets4x4 = {{4, 0}, {4, 1}, {3, 2}, {3, 3}, {2, 3}, {1, 4}, {0, 4}};

TEST(HelperRGBAEllipse, OutlinesAndFillsFromTheEmittedOffsets)
{
  struct Case {
    const char* what;
    int x, y, a, b;
    std::vector<Pixel> offsets;  // the offsets the walk emits
  };
  // The unclipped cases are centred on (10, 8), the middle pixel of the 21 x 17 image, so the
  // shapes have room on all sides. The two clipped ones move the centre to (1, 1) and to the last
  // pixel, (20, 16), and reuse the same offsets.
  const Case cases[] = {
      {"a = 5, b = 3", 10, 8, 5, 3, kOffsets5x3},
      {"circle of radius 4", 10, 8, 4, 4, kOffsets4x4},
      {"b given negative", 10, 8, 5, -3, kOffsets5x3},
      {"circle of radius 1", 10, 8, 1, 1, {{1, 0}, {0, 1}}},
      {"horizontal radius 0", 10, 8, 0, 3, {{0, 0}}},
      {"vertical radius 0", 10, 8, 3, 0, {{3, 0}, {2, 0}, {1, 0}, {0, 0}}},
      {"a given negative: only (a, 0)", 10, 8, -5, 3, {{-5, 0}}},
      {"clipped at the top-left corner", 1, 1, 4, 4, kOffsets4x4},
      {"clipped at the bottom-right corner", 20, 16, 5, 3, kOffsets5x3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImagePtr outline = MakeImage(21, 17);
    PYXMMIHelperRGBA outlineHelper(*outline);
    outlineHelper.Ellipse(c.x, c.y, c.a, c.b, kInk, 0);
    ExpectExactly(*outline, Clipped(Mirrored(c.x, c.y, c.offsets), 21, 17));

    // The filled form gets an image of its own, since outline pixels left from the first call
    // would hide gaps in the fill.
    ImagePtr filled = MakeImage(21, 17);
    PYXMMIHelperRGBA filledHelper(*filled);
    filledHelper.Ellipse(c.x, c.y, c.a, c.b, kInk, 1);
    ExpectExactly(*filled, Spanned(c.x, c.y, c.offsets, 21, 17));
  }
}

TEST(HelperRGBAEllipse, FilledCircleOfRadiusOneIsItsMiddleRow)
{
  ImagePtr image = MakeImage(5, 5);
  PYXMMIHelperRGBA helper(*image);
  helper.Circle(2, 2, 1, kInk, 1);
  // The offsets are {1, 0} and {0, 1}. The first spans columns 1 to 3 on row 2; the second has
  // both ends at column 2 on rows 1 and 3, and such a span draws nothing.
  ExpectExactly(*image, Row(2, 1, 3));
}

TEST(HelperRGBAEllipse, LargerCircleStaysOnItsRadiusAndIsSymmetric)
{
  ImagePtr image = MakeImage(51, 51);
  PYXMMIHelperRGBA helper(*image);
  // The circle reaches from 5 to 45 in both directions, so it fits the 51 x 51 image and clipping
  // cannot disturb the symmetry checked below.
  helper.Circle(25, 25, 20, kInk, 0);
  const PixelSet drawn = InkPixels(*image);
  // With an empty set the loop below would pass without checking anything.
  ASSERT_FALSE(drawn.empty());
  for (const Pixel& p : drawn) {
    const int dx = p.first - 25, dy = p.second - 25;
    // A midpoint walk stays within one pixel of the true circle.
    EXPECT_LT(std::abs(std::sqrt(double(dx * dx + dy * dy)) - 20.0), 1.0) << dx << ", " << dy;
    // Testing the left-right and the top-bottom mirror image of each pixel is enough: the two
    // together also imply the point opposite the centre.
    EXPECT_EQ(drawn.count({25 - dx, 25 + dy}), 1u);
    EXPECT_EQ(drawn.count({25 + dx, 25 - dy}), 1u);
  }
  for (const Pixel& p : {Pixel{45, 25}, Pixel{5, 25}, Pixel{25, 45}, Pixel{25, 5}}) EXPECT_EQ(drawn.count(p), 1u);
}

TEST(HelperRGBAEllipse, LargestRadiusStaysExactAndLargerDrawsNothing)
{
  constexpr int kRadius = 262144;
  // The centre lies far left, so only the rightmost part of the circle
  // reaches the image, ending at column 3.
  for (unsigned char filled : {0, 1}) {
    SCOPED_TRACE(filled ? "filled" : "outline");
    ImagePtr image = MakeImage(10, 5);
    PYXMMIHelperRGBA helper(*image);
    // The centre is at column 3 - 262144 = -262141, so the rightmost point of the circle falls
    // exactly on column 3 of row 2.
    helper.Circle(3 - kRadius, 2, kRadius, kInk, filled);
    const PixelSet drawn = InkPixels(*image);
    EXPECT_EQ(drawn.count({3, 2}), 1u);
    for (const Pixel& p : drawn) EXPECT_LE(p.first, 3);
    if (filled) {
      // The left end of the middle span is far outside the image and is clamped to column 0, so
      // columns 0 to 3 must all be inked.
      for (const Pixel& p : Row(2, 0, 3)) EXPECT_EQ(drawn.count(p), 1u);
    }

    ImagePtr beyond = MakeImage(10, 5);
    PYXMMIHelperRGBA beyondHelper(*beyond);
    // The centre is again -262141, with a radius one larger. If this circle were drawn it would
    // touch (4, 2), so an empty image shows that it was rejected and not merely out of view.
    beyondHelper.Circle(4 - (kRadius + 1), 2, kRadius + 1, kInk, filled);
    ExpectExactly(*beyond, {});
  }
}

// The plain four-connected fill, breadth first.
PixelSet ReferenceFill(const std::vector<uint32_t>& iWords, int iWidth, int iHeight, int iX, int iY)
{
  PixelSet region;
  // The seed must lie inside the image, as it is not checked here. Callers pass known inside
  // points.
  const uint32_t old = iWords[iY * iWidth + iX];
  std::deque<Pixel> queue{{iX, iY}};
  region.insert({iX, iY});
  while (!queue.empty()) {
    const Pixel p = queue.front();
    queue.pop_front();
    const Pixel next[4] = {{p.first - 1, p.second}, {p.first + 1, p.second}, {p.first, p.second - 1}, {p.first, p.second + 1}};
    for (const Pixel& q : next) {
      // The bounds test has to come before the word is read: x = -1 would otherwise index the last
      // pixel of the row above, and the fill would leak around the edge.
      if (q.first < 0 || q.first >= iWidth || q.second < 0 || q.second >= iHeight) continue;
      if (iWords[q.second * iWidth + q.first] != old || region.count(q)) continue;
      // A pixel is marked when it is queued, not when it is taken out, so two neighbours cannot
      // queue it twice. The region therefore serves as the visited set as well as the result.
      region.insert(q);
      queue.push_back(q);
    }
  }
  return region;
}

// Every pixel in iRegion has iColor, every other one its word from iBefore.
void ExpectFilled(PYXPixelImage& iImage, const std::vector<uint32_t>& iBefore, const PixelSet& iRegion, uint32_t iColor)
{
  int width = 0, height = 0;
  iImage.GetSize(width, height);
  const uint32_t* words = Words(iImage);
  int wrong = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint32_t want = iRegion.count({x, y}) ? iColor : iBefore[y * width + x];
      // The counter goes up on each mismatch, but messages stop after ten, so a badly wrong fill
      // does not flood the log. The final check reports the full count.
      if (words[y * width + x] != want && ++wrong <= 10)
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") is 0x" << std::hex << words[y * width + x]
                      << ", expected 0x" << want;
    }
  EXPECT_EQ(wrong, 0);
}

TEST(HelperRGBAFill, FillsTheInsideOfAnOutline)
{
  constexpr uint32_t kWall = 0x00FF0000u;
  ImagePtr image = MakeImage(11, 8);
  PYXMMIHelperRGBA helper(*image);
  helper.Rectangle(2, 1, 8, 6, kWall, 0);
  // The snapshot is taken after the rectangle is drawn, so the wall counts as old content that the
  // fill must leave intact.
  const std::vector<uint32_t> before = Snapshot(*image);
  helper.Fill(4, 3, kInk);
  PixelSet inside;
  // The wall occupies columns 2 and 8 and rows 1 and 6, which leaves columns 3 to 7 on rows 2 to 5
  // inside.
  for (int y = 2; y <= 5; ++y)
    for (const Pixel& p : Row(y, 3, 7)) inside.insert(p);
  ExpectFilled(*image, before, inside, kInk);
}

TEST(HelperRGBAFill, StopsAtWordsThatDifferOnlyInAlpha)
{
  // The wall differs from the background in its alpha byte alone.
  constexpr uint32_t kWall = kBackground + 0x01000000u;
  ImagePtr image = MakeImage(9, 5);
  uint32_t* words = Words(*image);
  // Column 4 is walled over the full height, so the nine columns split into 0 to 3, which hold the
  // seed, and 5 to 8, which must stay as they are.
  for (int y = 0; y < 5; ++y) words[y * 9 + 4] = kWall;
  const std::vector<uint32_t> before = Snapshot(*image);
  PYXMMIHelperRGBA helper(*image);
  helper.Fill(1, 2, kInk);
  PixelSet left;
  for (int y = 0; y < 5; ++y)
    for (const Pixel& p : Row(y, 0, 3)) left.insert(p);
  ExpectFilled(*image, before, left, kInk);
}

TEST(HelperRGBAFill, LeavesTheImageAloneWhenThereIsNothingToFill)
{
  struct Case {
    const char* what;
    int x, y;
    uint32_t color;
  };
  const Case cases[] = {
      {"seed already has the colour", 2, 2, kBackground},
      {"seed left of the image", -1, 2, kInk},
      {"seed below the image", 2, 5, kInk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImagePtr image = MakeImage(6, 5);
    // Word 7 is pixel (1, 1) in a six-column image. An odd word among the background makes sure
    // the comparison covers more than a uniform image.
    Words(*image)[7] = 0x12345678u;
    const std::vector<uint32_t> before = Snapshot(*image);
    PYXMMIHelperRGBA helper(*image);
    helper.Fill(c.x, c.y, c.color);
    EXPECT_EQ(Snapshot(*image), before);
  }
}

TEST(HelperRGBAFill, MatchesABreadthFirstFillOnMazes)
{
  constexpr int kWidth = 37, kHeight = 23;
  // The fixed start value makes each run build the same mazes, so a failing maze number can be
  // reproduced. The state carries on from one maze to the next, which makes them differ.
  uint32_t state = 12345;
  for (int maze = 0; maze < 6; ++maze) {
    SCOPED_TRACE(::testing::Message() << "maze " << maze);
    ImagePtr image = MakeImage(kWidth, kHeight);
    uint32_t* words = Words(*image);
    // About 40 % walls, in two colours, so regions wind and split.
    for (int i = 0; i < kWidth * kHeight; ++i) {
      state = state * 1664525u + 1013904223u;
      const uint32_t r = state >> 24;
      // r is one of 256 values: 70 of them give the first wall colour and the next 32 the second,
      // 102 / 256 or about 40 % together. A seed may land on a wall, in which case the connected
      // wall of that colour is the region.
      if (r < 70) words[i] = 0x000000FFu;
      else if (r < 102) words[i] = 0x0000FF00u;
    }
    for (const Pixel& seed : {Pixel{0, 0}, Pixel{18, 11}, Pixel{36, 22}, Pixel{5, 17}}) {
      SCOPED_TRACE(::testing::Message() << "seed (" << seed.first << ", " << seed.second << ")");
      // The seeds work on the same image in turn, so the snapshot and the reference region must be
      // taken anew after each fill.
      const std::vector<uint32_t> before = Snapshot(*image);
      // Each seed gets its own colour, for example 18 * 64 + 11 = 1163 in the low half. A later
      // seed inside an already filled region thus still has something to repaint.
      const uint32_t color = 0xABCD0000u + static_cast<uint32_t>(seed.first * 64 + seed.second);
      const PixelSet region = ReferenceFill(before, kWidth, kHeight, seed.first, seed.second);
      PYXMMIHelperRGBA helper(*image);
      helper.Fill(seed.first, seed.second, color);
      ExpectFilled(*image, before, region, color);
    }
  }
}

// Row 0 open; below it, open columns at even x between walls at odd x.
ImagePtr Comb(int iTeeth, int iHeight)
{
  // iTeeth walls stand between iTeeth + 1 open columns, so both border columns are open. Row 0 is
  // the sole connection between the columns.
  const int width = 2 * iTeeth + 1;
  ImagePtr image = MakeImage(width, iHeight);
  uint32_t* words = Words(*image);
  for (int y = 1; y < iHeight; ++y)
    for (int x = 1; x < width; x += 2) words[y * width + x] = 0x00FF00FFu;
  return image;
}

TEST(HelperRGBAFill, MoreThanTenThousandPendingSegmentsLeavePartUnfilled)
{
  // Scanning row 1 leaves one pending segment per tooth before any is
  // taken back, so teeth beyond the table's 10,000 segments are dropped.
  struct Case {
    int teeth;
    bool complete;
  };
  // 2000 teeth leave 2001 open columns, well below the limit; 10500 leave 10501, which is above
  // it.
  for (const Case c : {Case{2000, true}, Case{10500, false}}) {
    SCOPED_TRACE(::testing::Message() << c.teeth << " teeth");
    ImagePtr image = Comb(c.teeth, 4);
    int width = 0, height = 0;
    image->GetSize(width, height);
    const std::vector<uint32_t> before = Snapshot(*image);
    const PixelSet region = ReferenceFill(before, width, height, 0, 0);
    PYXMMIHelperRGBA helper(*image);
    helper.Fill(0, 0, kInk);

    const PixelSet filled = InkPixels(*image);
    size_t outside = 0;
    for (const Pixel& p : filled) outside += region.count(p) == 0;
    EXPECT_EQ(outside, 0u) << "pixels filled outside the region";
    // Whatever is not filled keeps its old word.
    const uint32_t* words = Words(*image);
    size_t changed = 0;
    // A word may be the old one or the ink; anything else counts as damage.
    for (int i = 0; i < width * height; ++i) changed += words[i] != before[i] && words[i] != kInk;
    EXPECT_EQ(changed, 0u);
    if (c.complete) {
      // Since no filled pixel lies outside the region, equal sizes mean equal sets.
      EXPECT_EQ(filled.size(), region.size());
    } else {
      EXPECT_LT(filled.size(), region.size());
      // The part reached before the table filled up is done.
      for (const Pixel& p : Row(0, 0, width - 1)) EXPECT_EQ(filled.count(p), 1u);
    }
  }
}

TEST(HelperRGBAFillArea, NothingAtAllForTooFewVerticesOrNoRings)
{
  // The first four vertices form a square and the last two a ring that is too short, for the case
  // with counts {4, 2}. That case expects an empty image, so the counts of all rings must be
  // examined before the first ring is drawn.
  const int square[] = {0, 0, 4, 0, 4, 4, 0, 4, 1, 1, 2, 2};
  struct Case {
    const char* what;
    int rings;
    std::vector<int> counts;
    bool nullCoordinates;
  };
  const Case cases[] = {
      {"one ring of two vertices", 1, {2}, false},
      {"a good ring then one of two", 2, {4, 2}, false},
      {"no ring", 0, {4}, false},
      {"negative ring count", -1, {4}, false},
      {"no coordinates", 1, {4}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImagePtr image = MakeImage(7, 6);
    PYXMMIHelperRGBA helper(*image);
    helper.FillArea(c.rings, c.counts.data(), c.nullCoordinates ? nullptr : square, kInk);
    ExpectExactly(*image, {});
  }
}

TEST(HelperRGBAFillArea, FillsByTheEvenOddRuleWithOutlines)
{
  // The index into the spans is the image row, so a list starts at row 0 and rows past its end are
  // expected to be empty.
  auto rows = [](std::vector<std::pair<int, int>> iSpans) {
    PixelSet set;
    for (size_t y = 0; y < iSpans.size(); ++y)
      for (const Pixel& p : Row(static_cast<int>(y), iSpans[y].first, iSpans[y].second)) set.insert(p);
    return set;
  };
  struct Case {
    const char* what;
    std::vector<int> counts;
    std::vector<int> coordinates;
    PixelSet expected;  // worked by hand from the crossings and the outline walks
  };
  PixelSet holed = rows({{0, 8}, {0, 8}, {0, 8}, {0, 8}, {0, 8}, {0, 8}, {0, 8}, {0, 8}, {0, 8}});
  // The inner ring runs from 2 to 6 and its outline is inked, so the open part is just columns and
  // rows 3 to 5.
  for (int y = 3; y <= 5; ++y)
    for (int x = 3; x <= 5; ++x) holed.erase({x, y});
  const Case cases[] = {
      // Crossings 0 and 4 on rows 0..3; row 4 comes from the outline only.
      {"square", {4}, {0, 0, 4, 0, 4, 4, 0, 4}, rows({{0, 4}, {0, 4}, {0, 4}, {0, 4}, {0, 4}})},
      // Top and bottom rows are single vertices: their spans draw nothing, the outline one pixel.
      {"diamond", {4}, {3, 0, 6, 3, 3, 6, 0, 3}, rows({{3, 3}, {2, 4}, {1, 5}, {0, 6}, {1, 5}, {2, 4}, {3, 3}})},
      // Crossings 0,2,6,8 on rows 2..5 leave the inside of the inner ring open.
      {"square with a square hole", {4, 4}, {0, 0, 8, 0, 8, 8, 0, 8, 2, 2, 6, 2, 6, 6, 2, 6}, holed},
      // Row 3: crossings 0 and 3, the outline walk adds (4, 3).
      {"shallow edges", {3}, {0, 0, 6, 2, 0, 4}, rows({{0, 1}, {0, 4}, {0, 6}, {0, 4}, {0, 1}})},
      // The sloped edge is walked down from y = -4, crossing row 0 at x = 4.
      {"starting above the image", {3}, {0, -4, 8, 4, 0, 4}, rows({{0, 4}, {0, 5}, {0, 6}, {0, 7}, {0, 8}})},
      {"reaching beyond the right edge", {4}, {-5, -5, 20, -5, 20, 3, -5, 3}, rows({{0, 9}, {0, 9}, {0, 9}, {0, 9}})},
      {"a million pixels beyond every edge", {3}, {-1000000, -1000000, 1000000, -1000000, 0, 1000000},
       rows({{0, 9}, {0, 9}, {0, 9}, {0, 9}, {0, 9}, {0, 9}, {0, 9}, {0, 9}, {0, 9}, {0, 9}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImagePtr image = MakeImage(10, 10);
    PYXMMIHelperRGBA helper(*image);
    helper.FillArea(static_cast<int>(c.counts.size()), c.counts.data(), c.coordinates.data(), kInk);
    ExpectExactly(*image, c.expected);
  }
}

// The polygon fill as plainly as it can be put: every edge looked at on
// every row, its crossing rebuilt from ymin each time; outlines by the
// reference walk.
PixelSet ReferencePolygon(const std::vector<int>& iCounts, const std::vector<int>& iXY, int iWidth, int iHeight)
{
  struct Edge {
    int ymin, ymax;
    double slope, x;
  };
  std::vector<Edge> edges;
  std::vector<Pixel> outline;
  int largestY = INT_MIN;
  // Position of the current ring's first value in iXY. It counts integers, two per vertex, so
  // after a ring of four vertices the next begins at 8.
  size_t base = 0;
  for (int n : iCounts) {
    for (int i = 0; i < n; ++i) {
      const bool closing = i == n - 1;
      // The closing edge takes vertex 0 as its start and the last vertex as its end, yet its
      // outline is walked from last to first. The start matters below, where the crossing depends
      // on which end is called the start.
      const int s = closing ? 0 : i, e = closing ? n - 1 : i + 1;
      const int xS = iXY[base + 2 * s], yS = iXY[base + 2 * s + 1], xE = iXY[base + 2 * e], yE = iXY[base + 2 * e + 1];
      for (const Pixel& p : closing ? ReferenceWalk(xE, yE, xS, yS) : ReferenceWalk(xS, yS, xE, yE)) outline.push_back(p);
      largestY = std::max({largestY, yS, yE});
      // A horizontal edge has no crossing and its slope would divide by zero. Its pixels and its y
      // have been recorded by now, so it still counts for the outline and the lowest row.
      if (yS == yE) continue;
      const double slope = double(xE - xS) / double(yE - yS);
      // The crossing starts at the upper vertex, moved one to the right when the edge runs
      // downward with a slope above 1. From (0, 0) to (6, 2) the slope is 3 and x starts at 1; the
      // same edge given from (6, 2) to (0, 0) starts at 0.
      const double x = (yS < yE ? xS : xE) + ((yS < yE && slope > 1) ? 1 : 0);
      edges.push_back({std::min(yS, yE), std::max(yS, yE), slope, x});
    }
    base += 2 * static_cast<size_t>(n);
  }
  PixelSet set = Clipped(outline, iWidth, iHeight);
  // Rows above the image are skipped, but edges that begin there still take part, because their
  // crossing is stepped from ymin. If all vertices lie above row 0 the loop does not run.
  for (int y = 0; y <= std::min(iHeight - 1, largestY); ++y) {
    std::vector<int> crossings;
    for (const Edge& edge : edges) {
      // ymin is included and ymax is not, so a vertex where one edge ends and the next begins
      // counts once. That keeps the number of crossings on a row even, as the pairing below needs.
      if (edge.ymin > y || y >= edge.ymax) continue;
      double x = edge.x;
      // The slope is added row by row because one multiplication can round differently, and the
      // truncation that follows could turn that into a whole column.
      for (int r = edge.ymin; r < y; ++r) x += edge.slope;
      crossings.push_back(static_cast<int>(x));
    }
    std::sort(crossings.begin(), crossings.end());
    // Crossings 0, 2, 6 and 8 pair up as 0 to 2 and 6 to 8, leaving the gap between them open: the
    // even-odd rule. Writing the bound as i + 1 keeps an empty list from wrapping around.
    for (size_t i = 0; i + 1 < crossings.size(); i += 2) {
      const int a = std::clamp(crossings[i], 0, iWidth - 1), b = std::clamp(crossings[i + 1], 0, iWidth - 1);
      if (a == b) continue;
      for (const Pixel& p : Row(y, std::min(a, b), std::max(a, b))) set.insert(p);
    }
  }
  return set;
}

TEST(HelperRGBAFillArea, MatchesThePlainFillOnRandomRings)
{
  uint32_t state = 777;
  auto next = [&](int iRange) {
    // The low bits of such a generator repeat after short periods, so the lowest eight are dropped
    // before the remainder is taken. Results run from 0 to iRange - 1.
    state = state * 1103515245u + 12345u;
    return static_cast<int>((state >> 8) % static_cast<uint32_t>(iRange));
  };
  for (int trial = 0; trial < 40; ++trial) {
    SCOPED_TRACE(::testing::Message() << "trial " << trial);
    std::vector<int> counts;
    std::vector<int> coordinates;
    const int rings = 1 + next(3);
    for (int k = 0; k < rings; ++k) {
      // Three to eight vertices per ring, so no ring is short enough to make FillArea reject the
      // whole polygon.
      counts.push_back(3 + next(6));
      // Vertices from -10 to 40 around a 23 x 17 image, so rings cross its edges.
      for (int i = 0; i < counts.back(); ++i) {
        coordinates.push_back(next(51) - 10);
        coordinates.push_back(next(41) - 10);
      }
    }
    ImagePtr image = MakeImage(23, 17);
    PYXMMIHelperRGBA helper(*image);
    helper.FillArea(rings, counts.data(), coordinates.data(), kInk);
    ExpectExactly(*image, ReferencePolygon(counts, coordinates, 23, 17));
  }
}

}  // namespace
