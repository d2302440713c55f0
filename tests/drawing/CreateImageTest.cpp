// PYXMMICreateImage: sizing the new image by the triangles and drawing them.
#include <cmath>
#include <cstring>
#include <limits>

#include "DrawingTestSupport.h"
#include "PYXMMICreateImage.h"

using namespace drawing_test;

namespace {

PYXMMITriangle2DP Triangle(unsigned int iFlags, double iX0, double iY0, double iX1, double iY1, double iX2,
                           double iY2, unsigned int iColor = kInk)
{
  PYXMMITriangle2DP triangle{};
  triangle.flags = iFlags;
  triangle.vertices[0] = {iX0, iY0, 0, 0, iColor};
  triangle.vertices[1] = {iX1, iY1, 0, 0, iColor};
  triangle.vertices[2] = {iX2, iY2, 0, 0, iColor};
  return triangle;
}

void ExpectSize(PYXPixelImage& iImage, int iWidth, int iHeight)
{
  int width = -1, height = -1;
  iImage.GetSize(width, height);
  EXPECT_EQ(width, iWidth);
  EXPECT_EQ(height, iHeight);
  EXPECT_EQ(iImage.GetFormat(), RGBA);
}

TEST(CreateImage, ScalesTheTrianglesIntoAnImageOfTheirExtent)
{
  const PYXMMITriangle2DP triangle = Triangle(0, 10, 10, 30, 10, 10, 50);
  const PYXMMITriangle2DP copy = triangle;
  ImagePtr image(PYXMMICreateImage(&triangle, 1, 0.5f, nullptr));
  ASSERT_TRUE(image);
  ExpectSize(*image, 10, 20);
  EXPECT_EQ(std::memcmp(&copy, &triangle, sizeof copy), 0);
  // Drawn as (0, 0), (10, 0), (0, 20): the right edge is at x = 10 - y / 2,
  // so row y covers columns 0 .. ceil(10 - y / 2) - 1.
  PixelSet expected;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < static_cast<int>(std::ceil(10 - y / 2.0)); ++x) expected.insert({x, y});
  // The pixels around the triangle are left as the new image holds them: zero.
  ExpectExactly(*image, expected, kInk, 0);
}

TEST(CreateImage, SizesByTheirOwnExtentWhereverTheyLie)
{
  struct Case {
    const char* what;
    std::vector<PYXMMITriangle2DP> triangles;
    float factor;
    int width, height;
  };
  const Case cases[] = {
      {"all negative", {Triangle(0, -30, -20, -10, -20, -30, -5)}, 1.0f, 20, 15},
      {"all negative, doubled", {Triangle(0, -30, -20, -10, -20, -30, -5)}, 2.0f, 40, 30},
      {"two triangles", {Triangle(0, 0, 0, 4, 0, 0, 4), Triangle(0, 100, 3, 103, 7, 101, 2)}, 1.0f, 103, 7},
      // Extents 2.5 and 1.49 round to 3 and 1: plus one half, truncated.
      {"rounded extents", {Triangle(0, 0, 0, 2.5, 0, 0, 1.49)}, 1.0f, 3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImagePtr image(PYXMMICreateImage(c.triangles.data(), static_cast<int>(c.triangles.size()), c.factor, nullptr));
    ASSERT_TRUE(image);
    ExpectSize(*image, c.width, c.height);
  }
}

TEST(CreateImage, DrawsEveryTriangleInOrderAfterMovingThem)
{
  // The second triangle lies partly over the first and wins there.
  const PYXMMITriangle2DP triangles[2] = {Triangle(0, -5, -5, 5, -5, -5, 5, 0x11111111u),
                                          Triangle(0, -5, -5, 5, -5, 5, 5, kInk)};
  ImagePtr image(PYXMMICreateImage(triangles, 2, 1.0f, nullptr));
  ASSERT_TRUE(image);
  ExpectSize(*image, 10, 10);
  const uint32_t* words = Words(*image);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) {
      // Second, moved to (0, 0), (10, 0), (10, 10): columns ceil(y) .. 9.
      // First, moved to (0, 0), (10, 0), (0, 10): columns 0 .. 9 - y.
      const uint32_t want = x >= y ? kInk : (x <= 9 - y ? 0x11111111u : 0u);
      EXPECT_EQ(words[y * 10 + x], want) << "(" << x << ", " << y << ")";
    }
}

TEST(CreateImage, UsesTheTexture)
{
  ImagePtr texture = MakeImage(1, 1, 0x80402010u);
  const PYXMMITriangle2DP triangle = Triangle(PYXMMITriangleTextured, 0, 0, 6, 0, 0, 6);
  ImagePtr image(PYXMMICreateImage(&triangle, 1, 1.0f, texture.get()));
  ASSERT_TRUE(image);
  EXPECT_EQ(InkPixels(*image, 0x80402010u).size(), 21u);  // rows of 6, 5, .. 1 columns

  ImagePtr untextured(PYXMMICreateImage(&triangle, 1, 1.0f, nullptr));
  ASSERT_TRUE(untextured);
  ExpectExactly(*untextured, {}, kInk, 0);
}

TEST(CreateImage, ReturnsNullForNothingToDraw)
{
  const PYXMMITriangle2DP triangle = Triangle(0, 10, 10, 30, 10, 10, 50);
  const PYXMMITriangle2DP line = Triangle(0, 0, 0, 0, 10, 0, 20);
  const PYXMMITriangle2DP huge = Triangle(0, -3e9, 0, 3e9, 0, 0, 10);
  struct Case {
    const char* what;
    const PYXMMITriangle2DP* triangles;
    int count;
    float factor;
  };
  const Case cases[] = {
      {"no array", nullptr, 1, 1.0f},
      {"no triangle", &triangle, 0, 1.0f},
      {"negative count", &triangle, -1, 1.0f},
      {"factor 0", &triangle, 1, 0.0f},
      {"negative factor: negative size", &triangle, 1, -1.0f},
      {"factor not a number", &triangle, 1, std::numeric_limits<float>::quiet_NaN()},
      {"zero width", &line, 1, 1.0f},
      {"width beyond the int range", &huge, 1, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PYXPixelImage* image = PYXMMICreateImage(c.triangles, c.count, c.factor, nullptr);
    EXPECT_EQ(image, nullptr);
    if (image) image->Release();
  }
}

// A factor that makes each side fit an int but not their product gives
// null, as promised, and not the allocation failure.
TEST(CreateImage, SizesBeyondAnImageGiveNull)
{
  const PYXMMITriangle2DP triangle = Triangle(0, 0, 0, 1, 0, 0, 1);
  for (float factor : {46341.0f, 1e9f}) {
    SCOPED_TRACE(factor);
    PYXPixelImage* image = nullptr;
    EXPECT_NO_THROW(image = PYXMMICreateImage(&triangle, 1, factor, nullptr));
    EXPECT_EQ(image, nullptr);
  }
}

}  // namespace
