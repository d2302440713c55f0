/*
 * Checks PYXPrtImageIterator, which hands out the bytes of an image one per NextChar call, in the
 * order a print stream takes them. The byte tests build a small image with MakeImage, walk it with
 * Drain and compare the result with a list worked by hand or with ReferenceWalk. Two settings
 * steer the walk: the row order, and alpha mode 1, which drops the alpha byte and turns a pixel
 * with alpha below 127 white. The iterator borrows its image, so the image has to outlive it. The
 * last test covers the class as an object of the PYX framework.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "PrintTestSupport.h"

namespace {

using namespace pyxprinttest;

// Steps the iterator until it returns 0 (at most iLimit bytes), then checks
// that it stays ended and leaves its argument alone.
Bytes Drain(PYXPrtImageIterator& ioIterator, size_t iLimit = 100000)
{
  // The limit turns an iterator that never ends into a failed check instead of an endless loop:
  // after iLimit bytes the next call still returns 1 where 0 is expected.
  Bytes out;
  unsigned char byte = 0;
  while (out.size() < iLimit && ioIterator.NextChar(byte)) out.push_back(byte);
  unsigned char untouched = 0x5A;
  EXPECT_EQ(0, ioIterator.NextChar(untouched)) << "stays ended";
  EXPECT_EQ(0, ioIterator.NextChar(untouched)) << "stays ended";
  EXPECT_EQ(0x5A, untouched);
  return out;
}

TEST(PYXPrtImageIterator, ByteOrders)
{
  // Expected bytes follow the walk by hand. In the flattened 2x2 RGBA case the last row comes
  // first: alpha 126 gives 255 255 255, alpha 127 keeps 10 11 12. Then the first row gives 1 2 3
  // for alpha 255 and white for alpha 0.
  struct Case {
    const char* what;
    int width, height;
    PYXPixelImageFormat format;
    Bytes pixels;
    int bottomUp, alphaMode;
    Bytes expected;
  } cases[] = {
      {"L 2x2 top-down", 2, 2, L, {1, 2, 3, 4}, 0, 0, {1, 2, 3, 4}},
      {"L 2x2 bottom-up", 2, 2, L, {1, 2, 3, 4}, 1, 0, {3, 4, 1, 2}},
      {"L 3x2 bottom-up, any nonzero flag", 3, 2, L, {1, 2, 3, 4, 5, 6}, 7, 1, {4, 5, 6, 1, 2, 3}},
      {"L 1x3 bottom-up (index wraps to all bits set at the end)", 1, 3, L, {1, 2, 3}, 1, 0, {3, 2, 1}},
      {"RGBA alpha 127 keeps its colour", 1, 1, RGBA, {10, 20, 30, 127}, 0, 1, {10, 20, 30}},
      {"RGBA alpha 126 turns white", 1, 1, RGBA, {10, 20, 30, 126}, 0, 1, {255, 255, 255}},
      {"RGBA alpha mode 0 keeps alpha", 1, 1, RGBA, {10, 20, 30, 127}, 0, 0, {10, 20, 30, 127}},
      {"RGBA alpha mode 2 does not flatten", 1, 1, RGBA, {10, 20, 30, 0}, 0, 2, {10, 20, 30, 0}},
      {"LA flattened", 2, 1, LA, {5, 0, 6, 200}, 0, 1, {255, 6}},
      {"LA alpha kept", 2, 1, LA, {5, 0, 6, 200}, 0, 0, {5, 0, 6, 200}},
      {"RGB bottom-up, alpha mode 1 is no-op", 2, 2, RGB, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 1, 1,
       {7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6}},
      {"RGBA 2x2 bottom-up flattened", 2, 2, RGBA,
       {1, 2, 3, 255, 4, 5, 6, 0, 7, 8, 9, 126, 10, 11, 12, 127}, 1, 1,
       {255, 255, 255, 10, 11, 12, 1, 2, 3, 255, 255, 255}},
      {"0x0 image", 0, 0, L, {}, 0, 0, {}},
      {"3x0 image", 3, 0, RGB, {}, 1, 0, {}},
      {"0x3 image bottom-up", 0, 3, L, {}, 1, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImagePtr image = MakeImage(c.width, c.height, c.format, c.pixels);
    PYXPrtImageIterator iterator(image.get(), c.bottomUp, c.alphaMode);
    EXPECT_EQ(c.expected, Drain(iterator));
  }
}

// Every byte format, both row orders and both alpha modes, on odd sizes,
// against the obvious walk.
TEST(PYXPrtImageIterator, MatchesReferenceWalk)
{
  const PYXPixelImageFormat formats[] = {L, LA, RGB, RGBA};
  const int sizes[][2] = {{1, 1}, {5, 3}, {3, 7}, {1, 9}, {17, 1}, {31, 20}};
  uint32_t seed = 1;
  for (PYXPixelImageFormat format : formats)
    for (const auto& size : sizes)
      for (int bottomUp = 0; bottomUp < 2; ++bottomUp)
        for (int alphaMode = 0; alphaMode < 2; ++alphaMode) {
          SCOPED_TRACE(testing::Message() << "format " << format << " " << size[0] << "x" << size[1]
                                          << " bottomUp " << bottomUp << " alphaMode " << alphaMode);
          // Each combination takes the next seed, so it gets pixels of its own, and the loop order
          // decides which. A format or size added in the middle shifts the seeds of those after
          // it.
          const Bytes pixels = RandomBytes(size_t(size[0]) * size[1] * PYXBytesPerPixel(format), seed++);
          ImagePtr image = MakeImage(size[0], size[1], format, pixels);
          PYXPrtImageIterator iterator(image.get(), bottomUp, alphaMode);
          EXPECT_EQ(ReferenceWalk(size[0], size[1], format, pixels, bottomUp, alphaMode), Drain(iterator));
        }
}

// Formats without bytes: one call per pixel that returns 1 and leaves its
// argument alone.
TEST(PYXPrtImageIterator, FormatsWithoutBytesGiveOneEmptyStepPerPixel)
{
  const PYXPixelImageFormat formats[] = {Bilevel, RGBFloat, RGBAFloat};
  for (PYXPixelImageFormat format : formats) {
    for (int bottomUp = 0; bottomUp < 2; ++bottomUp) {
      SCOPED_TRACE(testing::Message() << "format " << format << " bottomUp " << bottomUp);
      ImagePtr image = MakeImage(3, 2, format);
      PYXPrtImageIterator iterator(image.get(), bottomUp, 1);
      int steps = 0;
      unsigned char byte = 0x77;
      while (steps < 100 && iterator.NextChar(byte)) ++steps;
      // 3 x 2 pixels make six steps. The bound of 100 in the loop only stops a walk that would not
      // end.
      EXPECT_EQ(6, steps);
      EXPECT_EQ(0x77, byte);
    }
  }
}

TEST(PYXPrtImageIterator, NullImageEndsAtOnce)
{
  PYXPrtImageIterator iterator(nullptr, 0, 1);
  EXPECT_TRUE(Drain(iterator).empty());
}

TEST(PYXPrtImageIterator, CopyContinuesIndependently)
{
  // Bottom-up, the rows 1 2 3 and 4 5 6 read as 4 5 6 1 2 3. The two steps below take 4 and 5,
  // which leaves 6 1 2 3.
  ImagePtr image = MakeImage(3, 2, L, {1, 2, 3, 4, 5, 6});
  PYXPrtImageIterator original(image.get(), 1, 0);
  unsigned char byte = 0;
  ASSERT_EQ(1, original.NextChar(byte));
  ASSERT_EQ(1, original.NextChar(byte));
  PYXPrtImageIterator copy(original);
  // The copy is drained to its end before the original moves again, so a position shared between
  // the two would leave the original with nothing.
  EXPECT_EQ((Bytes{6, 1, 2, 3}), Drain(copy));
  EXPECT_EQ((Bytes{6, 1, 2, 3}), Drain(original));

  // Assignment takes the position too; a move is the same copy.
  PYXPrtImageIterator assigned(nullptr, 0, 0);
  // The target starts with a null image, so the assignment has to bring over the image as well as
  // the position. The source is top-down and one step in, hence 2 as the next byte.
  PYXPrtImageIterator source(image.get(), 0, 0);
  ASSERT_EQ(1, source.NextChar(byte));
  assigned = source;
  EXPECT_EQ((Bytes{2, 3, 4, 5, 6}), Drain(assigned));
  PYXPrtImageIterator moved(std::move(source));
  EXPECT_EQ((Bytes{2, 3, 4, 5, 6}), Drain(moved));

  // The copy is a new object with a reference count of its own; the image
  // is borrowed, never referenced.
  EXPECT_EQ(1u, copy.GetRefCount());
  // Five iterators have pointed at the image by now and its count is still 1, so none of them
  // keeps it alive. It is declared before them and therefore destroyed after them.
  EXPECT_EQ(1u, image->GetRefCount());
}

TEST(PYXPrtImageIterator, MetaClass)
{
  const PYXMetaClass* meta = PYXPrtImageIterator::MetaObject();
  ASSERT_NE(nullptr, meta);
  EXPECT_STREQ("PYXPrtImageIterator", meta->GetClassName());
  EXPECT_EQ(1, meta->GetClassKind());
  EXPECT_EQ(PYXBaseUnknown::MetaObject(), meta->GetBase());
  EXPECT_STREQ("PYXNull", meta->GetImplName());
  EXPECT_STREQ("MultimediaRasterProcessor", meta->GetFramework());
  EXPECT_EQ(sizeof(PYXPrtImageIterator), meta->GetObjectSize());
  EXPECT_EQ(meta, PYXPrtImageIterator::MetaObject()) << "registered once";
  EXPECT_STREQ("PYXPrtImageIterator", PYXPrtImageIterator::ClassName());
  EXPECT_TRUE(PYXPrtImageIterator::ClassId() == meta->GetClassId());
  EXPECT_FALSE(PYXPrtImageIterator::ClassId() == PYXBaseUnknown::ClassId());
  // The framework cannot make an iterator by itself; one comes from the constructor, which needs
  // the image and both settings.
  EXPECT_EQ(nullptr, PYXPrtImageIterator::CreateItself());

  // Through the base class, as the framework sees it.
  PYXBaseUnknown* object = new PYXPrtImageIterator(nullptr, 0, 1);
  EXPECT_EQ(meta, object->GetMetaObject());
  EXPECT_STREQ("PYXPrtImageIterator", object->IsA());
  EXPECT_TRUE(object->IsAKindOf("PYXPrtImageIterator"));
  EXPECT_TRUE(object->IsAKindOf("PYXBaseUnknown"));
  EXPECT_FALSE(object->IsAKindOf("PYXPixelImage"));
  void* found = nullptr;
  // QueryInterface adds a reference to the one the new object starts with. The two Release calls
  // therefore return 1 and then 0, and no delete may follow them.
  EXPECT_EQ(S_OK, object->QueryInterface("PYXPrtImageIterator", &found));
  EXPECT_EQ(object, found);
  EXPECT_EQ(1u, object->Release());
  EXPECT_EQ(0u, object->Release());
}

}  // namespace
