// Triangles drawn through PYXMMIHelperRGBA::Draw: coverage, clipping and the
// four shadings.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "DrawingTestSupport.h"
#include "PYXMMIHelperRGBA.h"

using namespace drawing_test;

namespace {

PYXMMITriangle2DP Triangle(unsigned int iFlags, PYXMMIVertex2DP iV0, PYXMMIVertex2DP iV1, PYXMMIVertex2DP iV2)
{
  PYXMMITriangle2DP triangle{};
  triangle.flags = iFlags;
  triangle.vertices[0] = iV0;
  triangle.vertices[1] = iV1;
  triangle.vertices[2] = iV2;
  return triangle;
}

PYXMMIVertex2DP At(double iX, double iY, unsigned int iColor = kInk, double iU = 0, double iV = 0)
{
  return PYXMMIVertex2DP{iX, iY, iU, iV, iColor};
}

// Rows y0.. with columns 0 .. last(y), while last(y) >= 0.
PixelSet Staircase(int iFirstColumn, int iFirstRow, int iRows, const std::function<int(int)>& iLast)
{
  PixelSet set;
  for (int y = iFirstRow; y < iFirstRow + iRows; ++y)
    for (int x = iFirstColumn; x <= iLast(y); ++x) set.insert({x, y});
  return set;
}

// Row y of the triangle (0, 0), (10, 0), (0, 10): columns 0 .. 9 - y.
const PixelSet kCorner = Staircase(0, 0, 10, [](int iY) { return 9 - iY; });

TEST(TriangleFlat, CoversColumnsFromTheLeftToBelowTheRightEdgeInEveryVertexOrder)
{
  PYXMMIVertex2DP v[3] = {At(0, 0), At(10, 0), At(0, 10)};
  int order[3] = {0, 1, 2};
  do {
    SCOPED_TRACE(::testing::Message() << "order " << order[0] << order[1] << order[2]);
    ImagePtr image = MakeImage(20, 20);
    PYXMMIHelperRGBA helper(*image);
    helper.Draw(Triangle(0, v[order[0]], v[order[1]], v[order[2]]), nullptr);
    ExpectExactly(*image, kCorner);
  } while (std::next_permutation(order, order + 3));
}

TEST(TriangleFlat, CoverageAndClippingCases)
{
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  PixelSet all;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) all.insert({x, y});
  struct Case {
    const char* what;
    PYXMMITriangle2DP triangle;
    PixelSet expected;
  };
  const Case cases[] = {
      // A row is the integer part of y, so row 0 is drawn from y = 0.5 on,
      // and columns start at the ceiling of 0.5.
      {"fractional corners", Triangle(0, At(0.5, 0.5), At(8.5, 0.5), At(0.5, 8.5)),
       Staircase(1, 0, 8, [](int iY) { return 8 - iY; })},
      {"partly left: clipped at x = 0", Triangle(0, At(-5, 0), At(5, 0), At(-5, 10)),
       Staircase(0, 0, 5, [](int iY) { return 4 - iY; })},
      {"beyond the right and bottom edges", Triangle(0, At(10, 10), At(40, 10), At(10, 40)),
       Staircase(10, 10, 10, [](int) { return 19; })},
      {"covering the whole image", Triangle(0, At(-100, -100), At(300, -100), At(-100, 300)), all},
      {"wholly left", Triangle(0, At(-1, 0), At(-9, 5), At(-3, 19)), {}},
      {"wholly below", Triangle(0, At(0, 21), At(9, 25), At(3, 40)), {}},
      {"outside on two sides, missing the corner", Triangle(0, At(-10, 5), At(5, -10), At(-10, -10)), {}},
      {"collinear", Triangle(0, At(1, 1), At(5, 5), At(9, 9)), {}},
      {"two equal vertices", Triangle(0, At(1, 1), At(9, 3), At(1, 1)), {}},
      {"a vertex that is not a number", Triangle(0, At(0, 0), At(nan, 0), At(0, 10)), {}},
      {"an infinite vertex", Triangle(0, At(0, 0), At(inf, 0), At(0, 10)), {}},
      {"huge coordinates", Triangle(0, At(-1e150, -1e150), At(1e150, -1e150), At(0, 1e150)), all},
      // Products of these overflow to infinity: the triangle is dropped.
      {"coordinates whose arithmetic overflows", Triangle(0, At(-1e300, -1e300), At(1e300, -1e300), At(0, 1e300)), {}},
      {"textured without a texture", Triangle(PYXMMITriangleTextured, At(0, 0), At(10, 0), At(0, 10)), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImagePtr image = MakeImage(20, 20);
    PYXMMIHelperRGBA helper(*image);
    const PYXMMITriangle2DP copy = c.triangle;
    helper.Draw(c.triangle, nullptr);
    ExpectExactly(*image, c.expected);
    EXPECT_EQ(std::memcmp(&copy, &c.triangle, sizeof copy), 0);
  }
}

TEST(TriangleFlat, TwoHalvesOfARectangleTileItExactly)
{
  // Columns run from the ceiling of the left edge to below the ceiling of
  // the right one and rows likewise, so the halves on either side of a
  // diagonal share no pixel and leave none out.
  uint32_t state = 99;
  auto next = [&](int iRange) {
    state = state * 1103515245u + 12345u;
    return static_cast<int>((state >> 8) % static_cast<uint32_t>(iRange));
  };
  for (int trial = 0; trial < 60; ++trial) {
    // Inside the 24 x 18 image: clipping would bend edges at fractional rows.
    const int x0 = next(23), y0 = next(17), x1 = x0 + 1 + next(24 - x0), y1 = y0 + 1 + next(18 - y0);
    SCOPED_TRACE(::testing::Message() << "rectangle (" << x0 << ", " << y0 << ") to (" << x1 << ", " << y1 << ")");
    const bool falling = next(2) == 0;  // which diagonal splits it
    const PYXMMIVertex2DP a = At(x0, y0), b = At(x1, y0), c = At(x1, y1), d = At(x0, y1);
    ImagePtr first = MakeImage(24, 18);
    ImagePtr second = MakeImage(24, 18);
    PYXMMIHelperRGBA firstHelper(*first);
    PYXMMIHelperRGBA secondHelper(*second);
    firstHelper.Draw(falling ? Triangle(0, a, b, c) : Triangle(0, a, b, d), nullptr);
    secondHelper.Draw(falling ? Triangle(0, c, d, a) : Triangle(0, b, c, d), nullptr);
    const PixelSet one = InkPixels(*first), two = InkPixels(*second);
    PixelSet both;
    for (const Pixel& p : one) {
      EXPECT_EQ(two.count(p), 0u) << "(" << p.first << ", " << p.second << ") drawn twice";
      both.insert(p);
    }
    both.insert(two.begin(), two.end());
    PixelSet rectangle;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) rectangle.insert({x, y});
    EXPECT_EQ(both, rectangle);
  }
}

TEST(TriangleFlat, AnEdgeBentByClippingAtAFractionalRowRunsOneRowBehind)
{
  // (18, 4), (25, 4), (18, 17) clipped at x = 24: the right chain runs down
  // x = 24 to y = 4 + 13 / 7, then along the diagonal x = 25 - 7 (y - 4) / 13.
  // Its first edge covers rows 4..5, the second starts again at row 5, so
  // from row 6 on each row takes the diagonal's x of the row above.
  ImagePtr image = MakeImage(24, 18);
  PYXMMIHelperRGBA helper(*image);
  helper.Draw(Triangle(0, At(18, 4), At(25, 4), At(18, 17)), nullptr);
  PixelSet expected;
  for (int y = 4; y <= 5; ++y)
    for (int x = 18; x <= 23; ++x) expected.insert({x, y});
  for (int y = 6; y <= 16; ++y) {
    const int last = std::min(23, static_cast<int>(std::ceil(25 - 7.0 * (y - 1 - 4) / 13)) - 1);
    for (int x = 18; x <= last; ++x) expected.insert({x, y});
  }
  ExpectExactly(*image, expected);
}

TEST(TriangleFlat, UsesTheColourOfTheFirstVertexAndIgnoresOtherFlagBits)
{
  ImagePtr image = MakeImage(20, 20);
  PYXMMIHelperRGBA helper(*image);
  helper.Draw(Triangle(0xFFFFFFFCu, At(0, 0, kInk), At(10, 0, 0x11111111u), At(0, 10, 0x22222222u)), nullptr);
  ExpectExactly(*image, kCorner);
}

TEST(TriangleFlat, DetachedHelperDrawsNothing)
{
  ImagePtr image = MakeImage(20, 20);
  ImagePtr grey(new PYXPixelImage(4, 4, L));
  PYXMMIHelperRGBA helper(*image);
  ASSERT_EQ(helper.Attach(*grey), E_FAIL);
  helper.Draw(Triangle(0, At(0, 0), At(10, 0), At(0, 10)), nullptr);
  ExpectExactly(*image, {});
}

TEST(TriangleSmooth, RedAndAlphaRiseTogetherFromABlackTransparentCorner)
{
  ImagePtr image = MakeImage(20, 20);
  PYXMMIHelperRGBA helper(*image);
  helper.Draw(Triangle(PYXMMITriangleSmooth, At(0, 0, 0x00000000u), At(10, 0, 0xFF0000FFu), At(0, 10, 0xFF0000FFu)),
              nullptr);
  const uint32_t* words = Words(*image);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      const uint32_t got = words[y * 20 + x];
      if (!kCorner.count({x, y})) {
        EXPECT_EQ(got, kBackground) << "(" << x << ", " << y << ")";
        continue;
      }
      // Both channels are 25.5 (x + y), exact in binary, then truncated.
      const uint32_t level = static_cast<uint32_t>(25.5 * (x + y));
      EXPECT_EQ(got, level | (level << 24)) << "(" << x << ", " << y << ") 0x" << std::hex << got;
    }
}

TEST(TriangleSmooth, ChannelsOutsideTheVertexRangeAreClamped)
{
  // Red runs linearly in y alone, 31.875 per row; row 0 is evaluated at
  // y = 0, half a row above the top vertices, where it leaves 0..255.
  struct Case {
    const char* what;
    uint32_t top, bottom;
    std::function<uint32_t(int)> red;  // by row
  };
  const Case cases[] = {
      {"above 255 gives 255", 255, 0,
       [](int iY) { return iY == 0 ? 255u : static_cast<uint32_t>(255 - (iY - 0.5) * 31.875); }},
      {"below 0 gives 0", 0, 255, [](int iY) { return iY == 0 ? 0u : static_cast<uint32_t>((iY - 0.5) * 31.875); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImagePtr image = MakeImage(12, 12);
    PYXMMIHelperRGBA helper(*image);
    helper.Draw(Triangle(PYXMMITriangleSmooth, At(0, 0.5, c.top), At(8, 0.5, c.top), At(0, 8.5, c.bottom)), nullptr);
    const PixelSet covered = Staircase(0, 0, 9, [](int iY) { return 8 - iY; });
    const uint32_t* words = Words(*image);
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 12; ++x) {
        const uint32_t want = covered.count({x, y}) ? c.red(y) : kBackground;
        EXPECT_EQ(words[y * 12 + x], want) << "(" << x << ", " << y << ")";
      }
  }
}

// A texture whose texel (x, y) is colour (16 x + 1, 32 y + 3, 200) with
// alpha 100 + x + 10 y: every texel differs in every channel.
ImagePtr Texture(int iWidth, int iHeight)
{
  ImagePtr texture = MakeImage(iWidth, iHeight);
  for (int y = 0; y < iHeight; ++y)
    for (int x = 0; x < iWidth; ++x)
      Words(*texture)[y * iWidth + x] = static_cast<uint32_t>((16 * x + 1) | ((32 * y + 3) << 8) | (200 << 16) |
                                                              ((100 + x + 10 * y) << 24));
  return texture;
}

uint32_t Texel(PYXPixelImage& iTexture, int iX, int iY)
{
  int width = 0, height = 0;
  iTexture.GetSize(width, height);
  return Words(iTexture)[iY * width + iX];
}

// Draws the triangle (0, 0), (8, 0), (0, 8) with u = iRightU * x / 8 along
// x and v constant, and checks every covered pixel against iTexelAt(x).
void ExpectTextured(unsigned int iFlags, double iRightU, double iV, uint32_t iColor, PYXPixelImage* iTexture,
                    const std::function<uint32_t(int)>& iExpectedAt)
{
  ImagePtr image = MakeImage(12, 10);
  PYXMMIHelperRGBA helper(*image);
  helper.Draw(Triangle(iFlags, At(0, 0, iColor, 0, iV), At(8, 0, iColor, iRightU, iV), At(0, 8, iColor, 0, iV)),
              iTexture);
  const PixelSet covered = Staircase(0, 0, 8, [](int iY) { return 7 - iY; });
  const uint32_t* words = Words(*image);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 12; ++x) {
      const uint32_t want = covered.count({x, y}) ? iExpectedAt(x) : kBackground;
      EXPECT_EQ(words[y * 12 + x], want) << "(" << x << ", " << y << ") 0x" << std::hex << words[y * 12 + x];
    }
}

TEST(TriangleTexture, RepeatsTheTexture)
{
  ImagePtr texture = Texture(8, 2);
  struct Case {
    const char* what;
    double rightU, v;
    std::function<uint32_t(int)> texel;  // by column
  };
  // du/dx is 1/8 or 1/4, exact, so 8 u is exactly x or 2 x.
  const Case cases[] = {
      {"once across", 1.0, 0.75, [&](int iX) { return Texel(*texture, iX, 1); }},
      {"twice across: wraps", 2.0, 0.25, [&](int iX) { return Texel(*texture, (2 * iX) % 8, 0); }},
      // 2 * -0.25 = -0.5 truncates toward zero, to row 0.
      {"v -0.25: row 0", 1.0, -0.25, [&](int iX) { return Texel(*texture, iX, 0); }},
      // 2 * -0.75 = -1.5 truncates to -1, row 1 once the height is added.
      {"v -0.75: row 1", 1.0, -0.75, [&](int iX) { return Texel(*texture, iX, 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectTextured(PYXMMITriangleTextured, c.rightU, c.v, kInk, texture.get(), c.texel);
  }
}

TEST(TriangleTexture, NegativeUReadsTheLastColumnRepeatedAndTheFirstClamped)
{
  ImagePtr texture = Texture(10, 1);
  {
    SCOPED_TRACE("repeated");
    ImagePtr image = MakeImage(12, 10);
    PYXMMIHelperRGBA helper(*image);
    helper.Draw(Triangle(PYXMMITriangleTextured, At(0, 0, 0, -0.1), At(8, 0, 0, -0.1), At(0, 8, 0, -0.1)),
                texture.get());
    ExpectExactly(*image, Staircase(0, 0, 8, [](int iY) { return 7 - iY; }), Texel(*texture, 9, 0));
  }
  {
    SCOPED_TRACE("clamped, times white");
    ImagePtr image = MakeImage(12, 10);
    PYXMMIHelperRGBA helper(*image);
    const unsigned int flags = PYXMMITriangleTextured | PYXMMITriangleSmooth;
    helper.Draw(Triangle(flags, At(0, 0, 0xFFFFFFFFu, -0.1), At(8, 0, 0xFFFFFFFFu, -0.1), At(0, 8, 0xFFFFFFFFu, -0.1)),
                texture.get());
    ExpectExactly(*image, Staircase(0, 0, 8, [](int iY) { return 7 - iY; }), Texel(*texture, 0, 0));
  }
}

TEST(TriangleTexture, CoordinatesBeyondTheIntRangeStillRepeat)
{
  ImagePtr texture = Texture(10, 1);
  struct Case {
    const char* what;
    double u;
    int column;
  };
  const Case cases[] = {
      {"10 u = 1e13", 1e12, 0},
      {"10 u = 1e13 + 3.5", 1e12 + 0.35, 3},
      {"10 u = -(1e13 + 3.5)", -(1e12 + 0.35), 7},
      {"not a number: column 0", std::numeric_limits<double>::quiet_NaN(), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImagePtr image = MakeImage(12, 10);
    PYXMMIHelperRGBA helper(*image);
    helper.Draw(Triangle(PYXMMITriangleTextured, At(0, 0, 0, c.u), At(8, 0, 0, c.u), At(0, 8, 0, c.u)), texture.get());
    ExpectExactly(*image, Staircase(0, 0, 8, [](int iY) { return 7 - iY; }), Texel(*texture, c.column, 0));
  }
}

// Texel channel times colour channel / 255, truncated; the texel's alpha.
uint32_t Modulated(uint32_t iTexel, uint32_t iColor)
{
  uint32_t word = iTexel & 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8)
    word |= (((iTexel >> shift) & 0xFF) * ((iColor >> shift) & 0xFF) / 255) << shift;
  return word;
}

TEST(TriangleTexture, TextureTimesColourIsClampedNotRepeated)
{
  ImagePtr texture = Texture(8, 2);
  struct Case {
    const char* what;
    double rightU, v;
    uint32_t color;
    std::function<uint32_t(int)> expected;  // by column
  };
  const Case cases[] = {
      {"white keeps the texel", 1.0, 0.75, 0xFFFFFFFFu, [&](int iX) { return Texel(*texture, iX, 1); }},
      // u = x / 4 reaches 1 at column 4: from there on the last column.
      {"u beyond 1 holds the last column", 2.0, 0.25, 0xFFFFFFFFu,
       [&](int iX) { return Texel(*texture, iX < 4 ? 2 * iX : 7, 0); }},
      {"v beyond 1 holds the last row", 1.0, 3.5, 0xFFFFFFFFu, [&](int iX) { return Texel(*texture, iX, 1); }},
      {"the colour scales red, green and blue, not alpha", 1.0, 0.0, 0x00804020u,
       [&](int iX) { return Modulated(Texel(*texture, iX, 0), 0x00804020u); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectTextured(PYXMMITriangleTextured | PYXMMITriangleSmooth, c.rightU, c.v, c.color, texture.get(), c.expected);
  }
}

TEST(TriangleTexture, ClippingKeepsTheTextureInPlace)
{
  // u = (x + 8) / 16 over the whole triangle; the part left of 0 is cut
  // away, so column x still reads texel (x + 8) / 2.
  ImagePtr texture = Texture(8, 1);
  ImagePtr image = MakeImage(12, 10);
  PYXMMIHelperRGBA helper(*image);
  helper.Draw(Triangle(PYXMMITriangleTextured, At(-8, 0, 0, 0), At(8, 0, 0, 1), At(-8, 16, 0, 0)), texture.get());
  const PixelSet covered = Staircase(0, 0, 8, [](int iY) { return 7 - iY; });
  const uint32_t* words = Words(*image);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 12; ++x) {
      const uint32_t want = covered.count({x, y}) ? Texel(*texture, (x + 8) / 2, 0) : kBackground;
      EXPECT_EQ(words[y * 12 + x], want) << "(" << x << ", " << y << ")";
    }
}

TEST(TriangleTexture, UnusableTexturesAreNotTaken)
{
  ImagePtr rgb(new PYXPixelImage(4, 4, RGB));
  ImagePtr empty(new PYXPixelImage(0, 0, RGBA));
  ImagePtr flat(new PYXPixelImage(4, 0, RGBA));
  for (PYXPixelImage* texture : {rgb.get(), empty.get(), flat.get()}) {
    ImagePtr image = MakeImage(12, 10);
    PYXMMIHelperRGBA helper(*image);
    helper.Draw(Triangle(PYXMMITriangleTextured, At(0, 0), At(8, 0), At(0, 8)), texture);
    ExpectExactly(*image, {});
    // A flat triangle does not need the texture.
    helper.Draw(Triangle(0, At(0, 0), At(8, 0), At(0, 8)), texture);
    ExpectExactly(*image, Staircase(0, 0, 8, [](int iY) { return 7 - iY; }));
  }
}

}  // namespace
