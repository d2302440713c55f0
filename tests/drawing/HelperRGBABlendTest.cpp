// Blending one RGBA image into another with PYXMMIHelperRGBA::Blend.
#include <climits>

#include "DrawingTestSupport.h"
#include "PYXMMIHelperRGBA.h"

using namespace drawing_test;

namespace {

// Red goes into the lowest byte and alpha into the highest. Each argument must be at most 255, or
// its upper bits would spill into the next channel.
constexpr uint32_t Word(uint32_t iRed, uint32_t iGreen, uint32_t iBlue, uint32_t iAlpha)
{
  return iRed | (iGreen << 8) | (iBlue << 16) | (iAlpha << 24);
}

// Each colour is source + (destination - source) * alpha / 255, truncated, and the destination
// keeps its own alpha. With alpha 51 the weight is 0.2: red goes from 255 to 255 - 51 = 204, green
// from 0 to 51, and blue stays 100 as both sides agree. Integer or exact arithmetic would fail the
// alpha 130 case by one.
TEST(HelperRGBABlend, WeighsTheDestinationBySourceAlphaInSinglePrecision)
{
  struct Case {
    const char* what;
    uint32_t source, destination, expected;
  };
  const Case cases[] = {
      {"alpha 128: black over white lands on 128", Word(0, 0, 0, 128), Word(255, 255, 255, 40), Word(128, 128, 128, 40)},
      {"alpha 0 copies the source colour", Word(10, 20, 30, 0), Word(200, 100, 50, 9), Word(10, 20, 30, 9)},
      {"alpha 255 keeps the destination", Word(10, 20, 30, 255), Word(200, 100, 50, 9), Word(200, 100, 50, 9)},
      // 130 / 255 rounds up in single precision, -51 times it to -26.0000019,
      // and 51 plus that to 24.9999981, which truncates to 24 (exactly: 25).
      {"alpha 130: the single-precision result", Word(51, 51, 51, 130), Word(0, 0, 0, 77), Word(24, 24, 24, 77)},
      {"channels blend separately", Word(255, 0, 100, 51), Word(0, 255, 100, 200), Word(204, 51, 100, 200)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImagePtr source = MakeImage(1, 1, c.source);
    ImagePtr target = MakeImage(1, 1, c.destination);
    PYXMMIHelperRGBA helper(*target);
    ASSERT_EQ(helper.Blend(*source, 0, 0), S_OK);
    EXPECT_EQ(Words(*target)[0], c.expected) << std::hex << Words(*target)[0];
    EXPECT_EQ(Words(*source)[0], c.source);
  }
}

// A source of iWidth x iHeight whose pixel (x, y) has colour (x, y, 7) and
// alpha 0, so that blending copies its colour into the destination.
ImagePtr NumberedSource(int iWidth, int iHeight)
{
  ImagePtr source = MakeImage(iWidth, iHeight);
  // The coordinates are stored in single bytes, so neither side may exceed 256; the largest source
  // used here is 20 x 9.
  for (int y = 0; y < iHeight; ++y)
    for (int x = 0; x < iWidth; ++x) Words(*source)[y * iWidth + x] = Word(x, y, 7, 0);
  return source;
}

TEST(HelperRGBABlend, PlacesAndClipsTheSource)
{
  struct Case {
    const char* what;
    int width, height, x, y;
    // Both pairs are inclusive first and last indices in the 8 x 4 destination.
    int columns[2];  // destination columns covered
    int rows[2];     // destination rows covered
  };
  const Case cases[] = {
      {"inside", 3, 2, 2, 1, {2, 4}, {1, 2}},
      {"10 wide at x -3: source columns 3..9 into 0..6", 10, 2, -3, 1, {0, 6}, {1, 2}},
      {"cut at the right and bottom", 4, 3, 6, 2, {6, 7}, {2, 3}},
      {"above the top", 4, 3, 2, -2, {2, 5}, {0, 0}},
      {"one column left", 4, 3, -3, 0, {0, 0}, {0, 2}},
      {"larger than the destination", 20, 9, -5, -3, {0, 7}, {0, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImagePtr source = NumberedSource(c.width, c.height);
    ImagePtr target = MakeImage(8, 4);
    PYXMMIHelperRGBA helper(*target);
    ASSERT_EQ(helper.Blend(*source, c.x, c.y), S_OK);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 8; ++x) {
        const bool covered = x >= c.columns[0] && x <= c.columns[1] && y >= c.rows[0] && y <= c.rows[1];
        // The covered colour names the source pixel it came from. For the source at x -3,
        // destination column 0 must hold source column 3, so a clip that forgets to advance the
        // source start is caught. The alpha byte stays that of the background.
        const uint32_t want =
            covered ? Word(x - c.x, y - c.y, 7, kBackground >> 24) : kBackground;
        EXPECT_EQ(Words(*target)[y * 8 + x], want) << "(" << x << ", " << y << ")";
      }
  }
}

TEST(HelperRGBABlend, FailsWithoutChangingAnything)
{
  ImagePtr target = MakeImage(8, 4);
  ImagePtr rgb(new PYXPixelImage(3, 3, RGB));
  ImagePtr empty(new PYXPixelImage(0, 0, RGBA));
  ImagePtr source = NumberedSource(4, 3);
  ImagePtr greyTarget(new PYXPixelImage(8, 4, L));
  struct Case {
    const char* what;
    PYXPixelImage* source;
    int x, y;
    bool detached;
  };
  // The placements are the nearest ones with no overlap: x 8 is just past the last column, and a
  // source 4 wide at x -4 ends at column -1. INT_MAX plus the width of 4 does not fit an int, so
  // the range test must avoid that sum.
  const Case cases[] = {
      {"detached helper", source.get(), 0, 0, true},
      {"RGB source", rgb.get(), 0, 0, false},
      {"source without pixels", empty.get(), 0, 0, false},
      {"the helper's own image", target.get(), 0, 0, false},
      {"right of the image", source.get(), 8, 0, false},
      {"left of the image", source.get(), -4, 0, false},
      {"below the image", source.get(), 0, 4, false},
      {"above the image", source.get(), 0, -3, false},
      {"far left: no overflow", source.get(), INT_MIN, 0, false},
      {"far right", source.get(), INT_MAX, INT_MAX, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Taken anew for each case, so a change made by one case is reported there and does not make
    // the later ones fail too.
    const std::vector<uint32_t> before = Snapshot(*target);
    const std::vector<uint32_t> sourceBefore = Snapshot(*source);
    PYXMMIHelperRGBA helper(*target);
    if (c.detached) {
      // The constructor needs an image, so a refused Attach is used to obtain a detached helper.
      // The source and position are otherwise valid, which leaves the missing target as the reason
      // for the failure.
      ASSERT_EQ(helper.Attach(*greyTarget), E_FAIL);
    }
    EXPECT_EQ(helper.Blend(*c.source, c.x, c.y), E_FAIL);
    EXPECT_EQ(Snapshot(*target), before);
    EXPECT_EQ(Snapshot(*source), sourceBefore);
  }
}

}  // namespace
