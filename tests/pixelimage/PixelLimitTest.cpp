/*
 * Checks the limit on the number of pixels in an image: its default, sizes at and around it, and
 * changing it. The limit is shared by the whole process, so a test that changes it must put it
 * back.
 */
#include "PYXPixelLimit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

// Restores the default even when an expectation fails, so later tests of the
// same executable see the limit they expect.
struct ScopedPixelLimit {
  explicit ScopedPixelLimit(uint64_t iPixels) { PYXSetPixelLimit(iPixels); }
  ~ScopedPixelLimit() { PYXSetPixelLimit(0); }
};

TEST(PixelLimit, DefaultIsSixteenThousandSquared)
{
  EXPECT_EQ(PYXGetPixelLimit(), uint64_t{16384} * 16384);
  EXPECT_TRUE(PYXIsWithinPixelLimit(16384, 16384));
  // One more row adds 16384 pixels to a product that already equals the limit.
  EXPECT_FALSE(PYXIsWithinPixelLimit(16384, 16385));
  EXPECT_FALSE(PYXIsWithinPixelLimit(46340, 46340));
}

TEST(PixelLimit, SizesAtTheEdges)
{
  // Multiplying two such sides would overflow 64 bits, yet the answer must still be false; a zero
  // side makes any huge partner acceptable.
  constexpr int64_t kHuge = std::numeric_limits<int64_t>::max();
  struct Case {
    int64_t width, height;
    bool within;
  } cases[] = {
      {0, 0, true},         {0, kHuge, true},      {kHuge, 0, true},          {1, 1, true},
      {-1, 1, false},       {1, -1, false},        {kHuge, kHuge, false},     {kHuge, 1, false},
      {1, 1 << 28, true},   {1, (1 << 28) + 1, false}, {2, 1 << 27, true},   {(1 << 27) + 1, 2, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PYXIsWithinPixelLimit(c.width, c.height), c.within) << c.width << " x " << c.height;
  }
}

TEST(PixelLimit, SetAndRestore)
{
  {
    ScopedPixelLimit limit(100);
    EXPECT_EQ(PYXGetPixelLimit(), 100u);
    EXPECT_TRUE(PYXIsWithinPixelLimit(10, 10));
    EXPECT_FALSE(PYXIsWithinPixelLimit(10, 11));
    EXPECT_FALSE(PYXIsWithinPixelLimit(101, 1));
  }
  EXPECT_EQ(PYXGetPixelLimit(), kPYXDefaultPixelLimit);
}

}  // namespace
