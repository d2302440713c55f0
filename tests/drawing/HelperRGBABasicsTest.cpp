// Attaching, pixels, spans, lines, brushes and rectangles of PYXMMIHelperRGBA.
#include <climits>
#include <cmath>
#include <cstddef>
#include <limits>

#include "DrawingTestSupport.h"
#include "PYXMMIHelperRGBA.h"

using namespace drawing_test;

namespace {

// The layout is shared with callers that fill these structures themselves.
static_assert(offsetof(PYXMMIRectangle2DP, flags) == 0);
// The 4-byte flags are followed by four bytes of padding, because the doubles need 8-byte
// alignment. The four corner values then fill bytes 8 to 39, with y1 last at 32.
static_assert(offsetof(PYXMMIRectangle2DP, x0) == 8);
static_assert(offsetof(PYXMMIRectangle2DP, y1) == 32);
static_assert(offsetof(PYXMMIRectangle2DP, color) == 40);
static_assert(offsetof(PYXMMIRectangle2DP, filled) == 44);
// The fill flag at 44 ends before the size does: the structure is padded up to 48, a multiple of
// 8, so that the doubles stay aligned in an array.
static_assert(sizeof(PYXMMIRectangle2DP) == 48);
// Three vertices of 40 bytes from offset 8 give 8 + 120 = 128. In a vertex, 32 bytes come before
// the colour, and four bytes of padding follow it.
static_assert(offsetof(PYXMMITriangle2DP, vertices) == 8);
static_assert(offsetof(PYXMMIVertex2DP, color) == 32);
static_assert(sizeof(PYXMMIVertex2DP) == 40);
static_assert(sizeof(PYXMMITriangle2DP) == 128);

// Both ends are inclusive, and iFrom greater than iTo gives an empty set. Nothing is clipped here,
// so callers pass columns that lie inside their image.
PixelSet Row(int iY, int iFrom, int iTo)
{
  PixelSet set;
  for (int x = iFrom; x <= iTo; ++x) set.insert({x, iY});
  return set;
}

// Both corners are inclusive and must be given in ascending order; otherwise the set is empty.
PixelSet Block(int iX0, int iY0, int iX1, int iY1)
{
  PixelSet set;
  for (int y = iY0; y <= iY1; ++y)
    for (int x = iX0; x <= iX1; ++x) set.insert({x, y});
  return set;
}

// The helper is attached to a good 4 x 3 target before the Attach under test, so a refusal has an
// earlier attachment to drop. The calls after a refusal then show that the target can no longer be
// reached.
TEST(HelperRGBAAttach, AcceptsOnlyNonEmptyRgbaImages)
{
  struct Case {
    const char* what;
    int width, height;
    PYXPixelImageFormat format;
    HRESULT expected;
  };
  const Case cases[] = {
      {"RGBA 4 x 3", 4, 3, RGBA, S_OK},
      {"RGB is refused", 4, 3, RGB, E_FAIL},
      {"L is refused", 4, 3, L, E_FAIL},
      {"RGBA float is refused", 4, 3, RGBAFloat, E_FAIL},
      {"an empty RGBA image has no pixels", 0, 0, RGBA, E_FAIL},
      {"a 0-wide RGBA image has no pixels", 0, 3, RGBA, E_FAIL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImagePtr image(new PYXPixelImage(c.width, c.height, c.format));
    ImagePtr target = MakeImage(4, 3);
    PYXMMIHelperRGBA helper(*target);
    EXPECT_EQ(helper.Attach(*image), c.expected);
    // A successful Attach also overwrites the target with a copy of the new image, so the check
    // for an untouched target below holds for refusals alone.
    if (c.expected == S_OK) continue;
    // A failed Attach leaves the helper detached: the earlier image is not drawn into.
    helper.Plot(1, 1, kInk);
    helper.Clear(kInk);
    // The target is filled with kBackground, which is not zero, so a 0 here means that nothing was
    // read from it.
    EXPECT_EQ(helper.Pick(0, 0), 0u);
    ExpectExactly(*target, {});
  }
}

TEST(HelperRGBAAttach, ConstructorAttachesAndDestructorKeepsTheImage)
{
  ImagePtr image = MakeImage(3, 2);
  // This second reference lets the count be read after the helper is gone: Release returns 1, the
  // reference held by the ImagePtr, if the helper's constructor and destructor leave the count
  // balanced.
  image->AddRef();
  {
    PYXMMIHelperRGBA helper(*image);
    helper.Plot(2, 1, kInk);
    EXPECT_EQ(helper.Pick(2, 1), kInk);
  }
  EXPECT_EQ(image->Release(), 1u);
  ExpectExactly(*image, {{2, 1}});

  ImagePtr grey(new PYXPixelImage(3, 2, L));
  // A constructor has no status to return, so the refusal shows in the calls below: Plot leaves
  // the zeroed pixels of the new image alone and Pick gives 0.
  PYXMMIHelperRGBA refused(*grey);
  refused.Plot(0, 0, kInk);
  EXPECT_EQ(refused.Pick(0, 0), 0u);
  EXPECT_EQ(grey->GetPixelsToRead()[0], 0);
}

TEST(HelperRGBAAttach, RetargetingDrawsIntoTheNewImageAndCopiesItIntoTheFirst)
{
  ImagePtr first = MakeImage(3, 2);
  ImagePtr second = MakeImage(5, 4, 0x11111111u);
  PYXMMIHelperRGBA helper(*first);
  ASSERT_EQ(helper.Attach(*second), S_OK);
  // The point (4, 3) lies outside the old 3 x 2 size, so it can be drawn only if the helper has
  // taken over the size of the second image as well as its pixels.
  helper.Plot(4, 3, kInk);
  ExpectExactly(*second, {{4, 3}}, kInk, 0x11111111u);
  // The first image became a copy of the second as it was at Attach time.
  int width = 0, height = 0;
  first->GetSize(width, height);
  EXPECT_EQ(width, 5);
  EXPECT_EQ(height, 4);
  // The empty set also proves that the plot at (4, 3) did not reach the first image: the copy was
  // made before it and does not follow later drawing.
  ExpectExactly(*first, {}, kInk, 0x11111111u);
}

TEST(HelperRGBAPixels, PlotAndPickClipToTheImage)
{
  struct Case {
    int x, y;
    bool inside;
  };
  // The four corners and the centre of a 7 x 5 image come first, then points one step past each
  // edge, then int extremes that would overflow a careless offset computation.
  const Case cases[] = {
      {0, 0, true},   {6, 0, true},   {0, 4, true},  {6, 4, true},       {3, 2, true},
      {-1, 0, false}, {7, 0, false},  {0, -1, false}, {0, 5, false},     {INT_MIN, INT_MAX, false},
      {INT_MAX, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "(" << c.x << ", " << c.y << ")");
    ImagePtr image = MakeImage(7, 5);
    PYXMMIHelperRGBA helper(*image);
    helper.Plot(c.x, c.y, kInk);
    ExpectExactly(*image, c.inside ? PixelSet{{c.x, c.y}} : PixelSet{});
    EXPECT_EQ(helper.Pick(c.x, c.y), c.inside ? kInk : 0u);
  }
}

TEST(HelperRGBAPixels, ClearWritesEveryPixel)
{
  ImagePtr image = MakeImage(7, 5);
  PYXMMIHelperRGBA helper(*image);
  helper.Clear(kInk);
  ExpectExactly(*image, Block(0, 0, 6, 4));
}

// The ends are clamped to columns 0 to 9 first, and a span whose ends then coincide draws nothing.
// So 8 to 100 becomes 8 to 9 and is drawn, while 12 to 20 becomes 9 to 9 and is not. The row is
// not clamped: rows -1 and 4 draw nothing.
TEST(HelperRGBAHLine, SpansAreClampedAndSinglePixelSpansDrawNothing)
{
  struct Case {
    const char* what;
    int y, x0, x1;
    PixelSet expected;
  };
  const Case cases[] = {
      {"a one-pixel span draws nothing", 1, 5, 5, {}},
      {"two pixels", 1, 5, 6, Row(1, 5, 6)},
      {"ends in either order", 1, 6, 5, Row(1, 5, 6)},
      {"wholly left of the image", 1, -9, -2, {}},
      {"wholly right: both ends clamp to column 9", 1, 12, 20, {}},
      {"left end clamped", 1, -3, 2, Row(1, 0, 2)},
      {"right end clamped", 1, 8, 100, Row(1, 8, 9)},
      {"ends at 0 and -1 clamp to one pixel", 2, 0, -1, {}},
      {"the whole int range", 3, INT_MIN, INT_MAX, Row(3, 0, 9)},
      {"row above", -1, 0, 9, {}},
      {"row below", 4, 0, 9, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImagePtr image = MakeImage(10, 4);
    PYXMMIHelperRGBA helper(*image);
    helper.HLine(c.y, c.x0, c.x1, kInk);
    ExpectExactly(*image, c.expected);
  }
}

// The error starts at half the longer extent. For (0, 0) to (5, 2) it starts at 2 and grows by 2
// per column: 4, then 6, which reaches 5, so y steps to 1 and the error drops to 1; then 3, then
// 5, so y steps to 2. That gives rows 0, 0, 1, 1, 2, 2.
TEST(HelperRGBALine, WalksTheGivenPoints)
{
  struct Case {
    const char* what;
    int x0, y0, x1, y1;
    std::vector<Pixel> points;
  };
  const Case cases[] = {
      {"x major", 0, 0, 5, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}},
      {"y major", 0, 0, 2, 5, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}, {2, 5}}},
      // Walked from the other end the half-step error lands elsewhere.
      {"x major reversed", 5, 2, 0, 0, {{5, 2}, {4, 2}, {3, 1}, {2, 1}, {1, 0}, {0, 0}}},
      {"y major reversed", 2, 5, 0, 0, {{2, 5}, {2, 4}, {1, 3}, {1, 2}, {0, 1}, {0, 0}}},
      {"a point", 3, 3, 3, 3, {{3, 3}}},
      {"diagonal", 1, 4, 4, 1, {{1, 4}, {2, 3}, {3, 2}, {4, 1}}},
      {"vertical", 6, 5, 6, 1, {{6, 1}, {6, 2}, {6, 3}, {6, 4}, {6, 5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImagePtr image = MakeImage(8, 7);
    PYXMMIHelperRGBA helper(*image);
    helper.Line(c.x0, c.y0, c.x1, c.y1, kInk, PYXMMIBrushPoint);
    // The set drops the order of the points, which is why the vertical case may list them upwards
    // although its line runs from y 5 to y 1.
    ExpectExactly(*image, PixelSet(c.points.begin(), c.points.end()));
  }
}

// Cutting a line at the image edge and starting afresh there would reset the error term and move
// the steps. The expected pixels therefore come from walking the whole line from its given start
// and discarding the outside points afterwards.
TEST(HelperRGBALine, ClippedLinesKeepTheWalkOfTheWholeLine)
{
  struct Case {
    int x0, y0, x1, y1;
  };
  const Case cases[] = {
      {-10, 2, 30, 6}, {30, 6, -10, 2}, {5, -20, 7, 40}, {-3, -3, 20, 20}, {-50, 9, 40, -3}, {11, -1, 11, 8},
      {-7, -7, -1, -1},  // wholly outside
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "(" << c.x0 << ", " << c.y0 << ") to (" << c.x1 << ", " << c.y1 << ")");
    ImagePtr image = MakeImage(12, 8);
    PYXMMIHelperRGBA helper(*image);
    helper.Line(c.x0, c.y0, c.x1, c.y1, kInk, PYXMMIBrushPoint);
    ExpectExactly(*image, Clipped(ReferenceWalk(c.x0, c.y0, c.x1, c.y1), 12, 8));
  }
}

// These expectations are worked out by hand, since ReferenceWalk holds its extents in an int and
// visits each point. The first line is 4,000,000,000 columns long, more than an int can hold.
TEST(HelperRGBALine, HugeEndsOnlyWalkThroughTheImage)
{
  ImagePtr image = MakeImage(12, 8);
  PYXMMIHelperRGBA helper(*image);
  helper.Line(-2000000000, 3, 2000000000, 3, kInk, PYXMMIBrushPoint);
  ExpectExactly(*image, Row(3, 0, 11));

  // n = 2e9, m = 7: at column x the error sum is 1e9 + 7 (x + 1e9), which
  // holds four whole n for every column of the image, so row 4.
  ImagePtr sloped = MakeImage(12, 8);
  PYXMMIHelperRGBA slopedHelper(*sloped);
  // Column 0 is the tightest spot: its sum is exactly 8e9, four times n. One column earlier the
  // row would still be 3, so an error term that is slightly too small shows at the left edge.
  slopedHelper.Line(-1000000000, 0, 1000000000, 7, kInk, PYXMMIBrushPoint);
  ExpectExactly(*sloped, Row(4, 0, 11));

  ImagePtr full = MakeImage(12, 8);
  PYXMMIHelperRGBA fullHelper(*full);
  // Equal extents: the walk is the exact diagonal x = y, so the 7 x 7
  // squares cover the pixels within 6 of it.
  fullHelper.Line(INT_MIN, INT_MIN, INT_MAX, INT_MAX, kInk, PYXMMIBrushSquare7);
  // A square centred on (c, c) reaches 3 pixels each way, so x and y differ by at most 6. Pixel
  // (11, 5) is covered only from the centre (8, 8), below the 8 rows, so centres outside the image
  // must still be stamped.
  PixelSet band;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 12; ++x)
      if (std::abs(x - y) <= 6) band.insert({x, y});
  ExpectExactly(*full, band);
}

// Each brush's offsets, built from its description rather than copied.
std::vector<Pixel> BrushOffsets(int iBrush)
{
  std::vector<Pixel> o;
  // Appends one row of offsets, both ends inclusive, at the vertical distance iDy from the brush
  // position.
  auto rowOf = [&](int iDy, int iFrom, int iTo) {
    for (int dx = iFrom; dx <= iTo; ++dx) o.push_back({dx, iDy});
  };
  switch (iBrush) {
    case 0: o = {{0, 0}}; break;
    // An even-sized disc has no middle pixel, so it reaches from -2 to 1 across and from -1 to 2
    // down: 2 + 2 + 4 + 4 = 12 pixels.
    case 1: rowOf(2, -1, 0); rowOf(-1, -1, 0); rowOf(1, -2, 1); rowOf(0, -2, 1); break;
    case 2:
      rowOf(3, -1, 1); rowOf(-3, -1, 1); rowOf(2, -2, 2); rowOf(-2, -2, 2);
      for (int dy = -1; dy <= 1; ++dy) rowOf(dy, -3, 3);
      break;
    case 3: for (int dy = 0; dy <= 1; ++dy) rowOf(dy, -1, 0); break;
    case 4: for (int dy = -2; dy <= 2; ++dy) rowOf(dy, -2, 2); break;
    case 5: for (int dy = -3; dy <= 3; ++dy) rowOf(dy, -3, 3); break;
    // Neither of the two pixels is the brush position itself, and the same holds for brush 9.
    case 6: o = {{0, 1}, {-1, 0}}; break;
    case 7: for (int k = 2; k >= -2; --k) o.push_back({k, k}); break;
    case 8: for (int k = 4; k >= -4; --k) o.push_back({k, k}); break;
    case 9: o = {{0, 1}, {1, 0}}; break;
    case 10: for (int k = 2; k >= -2; --k) o.push_back({-k, k}); break;
    case 11: for (int k = 4; k >= -4; --k) o.push_back({-k, k}); break;
    case 12:
      o = {{0, 0}, {1, -2}, {2, 5}, {3, -7}, {5, 3}, {7, -1}, {-1, 2}, {-3, -3}, {-4, 6}, {-5, -7}, {-6, 4}, {-7, -4}};
      break;
    // Unknown numbers give no offsets, which makes "draws nothing" the expected result for them in
    // the tests below.
    default: break;
  }
  return o;
}

// The points may lie outside the image or below zero; callers pass them through Clipped before
// comparing.
std::vector<Pixel> Stamped(int iX, int iY, int iBrush)
{
  std::vector<Pixel> points;
  for (const Pixel& o : BrushOffsets(iBrush)) points.push_back({iX + o.first, iY + o.second});
  return points;
}

TEST(HelperRGBABrush, EachBrushStampsItsOffsets)
{
  // These counts check the reference as well as the helper: an offset listed twice would collapse
  // in the set and make it too small. The position (10, 9) leaves at least 9 pixels on each side
  // and no offset exceeds 7, so clipping removes nothing.
  const size_t sizes[13] = {1, 12, 37, 4, 25, 49, 2, 5, 9, 2, 5, 9, 12};
  for (int brush = 0; brush <= 12; ++brush) {
    SCOPED_TRACE(::testing::Message() << "brush " << brush);
    ImagePtr image = MakeImage(21, 19);
    PYXMMIHelperRGBA helper(*image);
    helper.Brush(10, 9, kInk, static_cast<PYXMMIBrush>(brush));
    const PixelSet expected = Clipped(Stamped(10, 9, brush), 21, 19);
    EXPECT_EQ(expected.size(), sizes[brush]);
    ExpectExactly(*image, expected);
  }
}

TEST(HelperRGBABrush, BrushesAreClippedAndUnknownValuesDrawNothing)
{
  struct Case {
    const char* what;
    int x, y, brush;
    size_t count;  // pixels left inside a 21 x 19 image, counted by hand
  };
  // The disc reaches 3 columns to the right, so at x -4 its last column is -1, just out of sight.
  const Case cases[] = {
      {"7 x 7 square at (1, 0): columns 0..4, rows 0..3", 1, 0, 5, 20},
      {"7 x 7 square at the far corner: columns 17..20, rows 15..18", 20, 18, 5, 16},
      {"spray at (0, 0): (0, 0), (2, 5), (5, 3)", 0, 0, 12, 3},
      {"long anti-diagonal at (0, 0): only its centre", 0, 0, 11, 1},
      {"disc of 37 wholly left", -4, 5, 2, 0},
      {"brush 13", 10, 9, 13, 0},
      {"brush -1", 10, 9, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImagePtr image = MakeImage(21, 19);
    PYXMMIHelperRGBA helper(*image);
    helper.Brush(c.x, c.y, kInk, static_cast<PYXMMIBrush>(c.brush));
    const PixelSet expected = Clipped(Stamped(c.x, c.y, c.brush), 21, 19);
    EXPECT_EQ(expected.size(), c.count);
    ExpectExactly(*image, expected);
  }
}

TEST(HelperRGBABrush, LinesStampTheBrushAtEveryPoint)
{
  struct Case {
    const char* what;
    int x0, y0, x1, y1, brush;
  };
  const Case cases[] = {
      {"2 x 2 square along a row", 2, 2, 5, 2, 3},
      {"spray along a steep line, partly outside", -2, -3, 6, 17, 12},
      {"pair along a diagonal", 0, 0, 9, 9, 9},
      {"unknown brush", 0, 0, 9, 9, 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImagePtr image = MakeImage(15, 13);
    PYXMMIHelperRGBA helper(*image);
    helper.Line(c.x0, c.y0, c.x1, c.y1, kInk, static_cast<PYXMMIBrush>(c.brush));
    // The expected result is the union of the stamps at all points of the walk, including points
    // outside the image. The steep line starts at (-2, -3), yet the spray offset (2, 5) already
    // marks (0, 2) from there. Overlaps do not matter, as all stamps have one colour.
    std::vector<Pixel> points;
    for (const Pixel& p : ReferenceWalk(c.x0, c.y0, c.x1, c.y1))
      for (const Pixel& q : Stamped(p.first, p.second, c.brush)) points.push_back(q);
    ExpectExactly(*image, Clipped(points, 15, 13));
  }
}

TEST(HelperRGBARectangle, OutlinesAndFills)
{
  PixelSet outline = Row(1, 1, 4);
  for (const Pixel& p : Row(3, 1, 4)) outline.insert(p);
  outline.insert({1, 2});
  outline.insert({4, 2});
  struct Case {
    const char* what;
    int x0, y0, x1, y1;
    unsigned char filled;
    PixelSet expected;
  };
  // A fill clamps its corners to the image and draws nothing when two sides then coincide: rows -9
  // to -2 both become 0. An outline has no such rule, so its one-row case still draws the row. Any
  // nonzero fill value counts as filled, as 1 and 255 show.
  const Case cases[] = {
      {"outline", 1, 1, 4, 3, 0, outline},
      {"outline from the other corner", 4, 3, 1, 1, 0, outline},
      {"filled", 1, 1, 4, 3, 1, Block(1, 1, 4, 3)},
      {"filled from the other corner", 4, 3, 1, 1, 255, Block(1, 1, 4, 3)},
      {"filled, one row: nothing", 1, 2, 4, 2, 1, {}},
      {"outline, one row: the row", 1, 2, 4, 2, 0, Row(2, 1, 4)},
      {"filled, one column: nothing", 2, 0, 2, 4, 1, {}},
      {"filled over the whole image and beyond", -5, -5, 100, 100, 1, Block(0, 0, 5, 4)},
      {"filled, wholly left", -9, 1, -2, 3, 1, {}},
      {"filled, wholly above: rows clamp to one", 1, -9, 4, -2, 1, {}},
      {"filled, through the bottom edge", 1, 3, 4, 100, 1, Block(1, 3, 4, 4)},
      {"outline, partly outside", -2, 2, 3, 9, 0, [] {
         // The left side at x -2 and the bottom at y 9 stay invisible instead of being moved to
         // the edge. What remains is the top row from column 0 and the right side down to row 4.
         PixelSet s = Row(2, 0, 3);
         for (int y = 2; y <= 4; ++y) s.insert({3, y});
         return s;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImagePtr image = MakeImage(6, 5);
    PYXMMIHelperRGBA helper(*image);
    helper.Rectangle(c.x0, c.y0, c.x1, c.y1, kInk, c.filled);
    ExpectExactly(*image, c.expected);
  }
}

TEST(HelperRGBARectangle, DrawTruncatesTheStructureTowardZero)
{
  // The corners (-0.9, 1.5) and (3.2, 3.9) become (0, 1) and (3, 3): two full rows, joined by
  // columns 0 and 3 in row 2.
  PixelSet outline = Row(1, 0, 3);
  for (const Pixel& p : Row(3, 0, 3)) outline.insert(p);
  outline.insert({0, 2});
  outline.insert({3, 2});
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    PYXMMIRectangle2DP rectangle;
    PixelSet expected;
  };
  // The first case sets all bits of flags and must still draw a plain block, so flags have no
  // effect on a rectangle. In the third, 1e300 becomes the largest int and is then clamped to
  // column 5. One corner value that is not a number suppresses the whole rectangle.
  const Case cases[] = {
      {"filled", {0xFFFFFFFFu, 1.9, 1.2, 4.99, 3.7, kInk, 1}, Block(1, 1, 4, 3)},
      // -0.9 truncates to column 0, where flooring would give the invisible -1.
      {"outline with a negative fraction", {0, -0.9, 1.5, 3.2, 3.9, kInk, 0}, outline},
      {"ends beyond the int range saturate", {0, 1.0, 1.0, 1e300, 3.0, kInk, 1}, Block(1, 1, 5, 3)},
      {"a corner that is not a number", {0, nan, 1.0, 4.0, 3.0, kInk, 1}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImagePtr image = MakeImage(6, 5);
    PYXMMIHelperRGBA helper(*image);
    helper.Draw(c.rectangle);
    ExpectExactly(*image, c.expected);
  }
}

}  // namespace
