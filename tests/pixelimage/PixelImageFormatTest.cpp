/*
 * Tests how PYXPixelImage stores, converts, shares and resizes pixels, using images small enough
 * to work out by hand. MakeImage and ReadImage hide the three kinds of storage (bytes, floats,
 * encoded Bilevel rows) behind plain lists of doubles, so one table can drive the format
 * conversions through both Duplicate and ChangeFormat. The later tests call the accessors directly
 * to check buffer ownership, row order, clipping, scaling and refused sizes. Images are created
 * with new and given up with Release, and calls that return an int report success as 0.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "CCITT.h"
#include "PYXPixelImage.h"
#include "TestImages.h"

namespace {

// Every image here is 2 x 1 pixels. Byte images are given and read as
// bytes, float images as floats, Bilevel images as their decoded bit row.
PYXPixelImage* MakeImage(PYXPixelImageFormat iFormat, const std::vector<double>& iValues)
{
  PYXPixelImage* image = new PYXPixelImage(2, 1, iFormat);
  if (iFormat == Bilevel) {
    // Only the first value counts for Bilevel: it is the packed row itself, leftmost pixel in the
    // highest bit. 0x80 therefore means black then white.
    unsigned char row = static_cast<unsigned char>(iValues[0]);
    ::operator delete(image->GetPixelsRuns(0));
    // The row's old run buffer was freed just above, so the encoded one has to take its slot. The
    // returned length must be stored with it, because decoding needs both.
    image->GetPixelsRunsLength(0) = CCITT::encode(image->GetPixelsRuns(0), &row, 2);
  } else if (PYXIsFloatFormat(iFormat)) {
    float* pixels = image->GetFloatingPixelsToModify();
    // Nothing checks the list against the image, so it may hold at most two pixels' worth of
    // channels: 6 values for RGBFloat, 8 for RGBAFloat.
    for (size_t i = 0; i < iValues.size(); ++i) pixels[i] = static_cast<float>(iValues[i]);
  } else {
    unsigned char* pixels = image->GetPixelsToModify();
    for (size_t i = 0; i < iValues.size(); ++i) pixels[i] = static_cast<unsigned char>(iValues[i]);
  }
  return image;
}

// Returns doubles for every storage kind so that results compare exactly with a table row. The
// list stays empty when the image offers neither byte nor float pixels. The Bilevel branch reads
// row 0 only and assumes a width of 2.
std::vector<double> ReadImage(PYXPixelImage& iImage)
{
  int width = 0;
  int height = 0;
  iImage.GetSize(width, height);
  std::vector<double> values;
  if (iImage.GetFormat() == Bilevel) {
    unsigned char row[1] = {0};
    EXPECT_EQ(0, CCITT::decode(row, iImage.GetPixelsRuns(0), iImage.GetPixelsRunsLength(0), 2));
    values.push_back(row[0]);
  } else if (const float* floats = iImage.GetFloatingPixelsToRead()) {
    // Bytes per pixel divided by the 4 bytes of a float gives the channel count: 2 x 1 pixels of
    // RGBFloat give 2 * 12 / 4 = 6 values.
    values.assign(floats, floats + width * height * iImage.GetbytesPerPixel() / 4);
  } else if (const unsigned char* bytes = iImage.GetPixelsToRead()) {
    values.assign(bytes, bytes + width * height * iImage.GetbytesPerPixel());
  }
  return values;
}

// One table row: an image built from input in format from must read back as expected once
// converted to format to.
struct Conversion {
  PYXPixelImageFormat from;
  std::vector<double> input;
  PYXPixelImageFormat to;
  std::vector<double> expected;
};

// Colour pixels (200, 100, 50) and (10, 250, 30) have the lumas 117 and 183
// ((2125 R + 7154 G + 721 B) / 10000, truncated); 117 is black in Bilevel
// (bit pattern 10xxxxxx = 0x80), 183 white. The float pixels
// (0.5, 1.5, -0.2) and (0, 0.2, 0.25) clamp and round to (128, 255, 0) and
// (0, 51, 64), with lumas 209 (white) and 41 (black): bits 01 = 0x40.
const double k117 = 117 / 255.0f, k183 = 183 / 255.0f, k40 = 40 / 255.0f, k90 = 90 / 255.0f;
// The divisions are done in float and only then widened, just as ReadImage widens stored floats.
// Dividing in double would give slightly different values and break the exact comparison.
const double k200 = 200 / 255.0f, k100 = 100 / 255.0f, k50 = 50 / 255.0f, k10 = 10 / 255.0f, k250 = 250 / 255.0f,
             k30 = 30 / 255.0f;
// Holds each ordered pair of the seven convertible formats. Alpha that the source lacks becomes
// opaque (255 or 1), and alpha that the target lacks is dropped without affecting the colour.
// Float to float keeps out-of-range values such as 1.5 and -0.2; clamping happens only on the way
// to bytes or bits. A new format needs a row to and from each of the others.
const std::vector<Conversion> kConversions = {
    {L, {117, 183}, LA, {117, 255, 183, 255}},
    {L, {117, 183}, RGB, {117, 117, 117, 183, 183, 183}},
    {L, {117, 183}, RGBA, {117, 117, 117, 255, 183, 183, 183, 255}},
    {L, {117, 183}, Bilevel, {0x80}},
    {L, {117, 183}, RGBFloat, {k117, k117, k117, k183, k183, k183}},
    {L, {117, 183}, RGBAFloat, {k117, k117, k117, 1, k183, k183, k183, 1}},
    {LA, {117, 40, 183, 90}, L, {117, 183}},
    {LA, {117, 40, 183, 90}, RGB, {117, 117, 117, 183, 183, 183}},
    {LA, {117, 40, 183, 90}, RGBA, {117, 117, 117, 40, 183, 183, 183, 90}},
    {LA, {117, 40, 183, 90}, Bilevel, {0x80}},
    {LA, {117, 40, 183, 90}, RGBFloat, {k117, k117, k117, k183, k183, k183}},
    {LA, {117, 40, 183, 90}, RGBAFloat, {k117, k117, k117, k40, k183, k183, k183, k90}},
    {RGB, {200, 100, 50, 10, 250, 30}, L, {117, 183}},
    {RGB, {200, 100, 50, 10, 250, 30}, LA, {117, 255, 183, 255}},
    {RGB, {200, 100, 50, 10, 250, 30}, RGBA, {200, 100, 50, 255, 10, 250, 30, 255}},
    {RGB, {200, 100, 50, 10, 250, 30}, Bilevel, {0x80}},
    {RGB, {200, 100, 50, 10, 250, 30}, RGBFloat, {k200, k100, k50, k10, k250, k30}},
    {RGB, {200, 100, 50, 10, 250, 30}, RGBAFloat, {k200, k100, k50, 1, k10, k250, k30, 1}},
    {RGBA, {200, 100, 50, 40, 10, 250, 30, 90}, L, {117, 183}},
    {RGBA, {200, 100, 50, 40, 10, 250, 30, 90}, LA, {117, 40, 183, 90}},
    {RGBA, {200, 100, 50, 40, 10, 250, 30, 90}, RGB, {200, 100, 50, 10, 250, 30}},
    {RGBA, {200, 100, 50, 40, 10, 250, 30, 90}, Bilevel, {0x80}},
    {RGBA, {200, 100, 50, 40, 10, 250, 30, 90}, RGBFloat, {k200, k100, k50, k10, k250, k30}},
    {RGBA, {200, 100, 50, 40, 10, 250, 30, 90}, RGBAFloat, {k200, k100, k50, k40, k10, k250, k30, k90}},
    {Bilevel, {0x80}, L, {0, 255}},
    {Bilevel, {0x80}, LA, {0, 255, 255, 255}},
    {Bilevel, {0x80}, RGB, {0, 0, 0, 255, 255, 255}},
    {Bilevel, {0x80}, RGBA, {0, 0, 0, 255, 255, 255, 255, 255}},
    {Bilevel, {0x80}, RGBFloat, {0, 0, 0, 1, 1, 1}},
    {Bilevel, {0x80}, RGBAFloat, {0, 0, 0, 1, 1, 1, 1, 1}},
    {RGBFloat, {0.5, 1.5, -0.2, 0, 0.2, 0.25}, L, {209, 41}},
    {RGBFloat, {0.5, 1.5, -0.2, 0, 0.2, 0.25}, LA, {209, 255, 41, 255}},
    {RGBFloat, {0.5, 1.5, -0.2, 0, 0.2, 0.25}, RGB, {128, 255, 0, 0, 51, 64}},
    {RGBFloat, {0.5, 1.5, -0.2, 0, 0.2, 0.25}, RGBA, {128, 255, 0, 255, 0, 51, 64, 255}},
    {RGBFloat, {0.5, 1.5, -0.2, 0, 0.2, 0.25}, Bilevel, {0x40}},
    {RGBFloat, {0.5, 1.5, -0.2, 0, 0.2, 0.25}, RGBAFloat, {0.5f, 1.5f, -0.2f, 1, 0, 0.2f, 0.25f, 1}},
    {RGBAFloat, {0.5, 1.5, -0.2, 1, 0, 0.2, 0.25, 0.2}, L, {209, 41}},
    {RGBAFloat, {0.5, 1.5, -0.2, 1, 0, 0.2, 0.25, 0.2}, LA, {209, 255, 41, 51}},
    {RGBAFloat, {0.5, 1.5, -0.2, 1, 0, 0.2, 0.25, 0.2}, RGB, {128, 255, 0, 0, 51, 64}},
    {RGBAFloat, {0.5, 1.5, -0.2, 1, 0, 0.2, 0.25, 0.2}, RGBA, {128, 255, 0, 255, 0, 51, 64, 51}},
    {RGBAFloat, {0.5, 1.5, -0.2, 1, 0, 0.2, 0.25, 0.2}, Bilevel, {0x40}},
    {RGBAFloat, {0.5, 1.5, -0.2, 1, 0, 0.2, 0.25, 0.2}, RGBFloat, {0.5f, 1.5f, -0.2f, 0, 0.2f, 0.25f}},
};

TEST(PYXPixelImageFormat, EveryConversionByDuplicateAndChangeFormat)
{
  for (const Conversion& c : kConversions) {
    // Names the format pair in any failure message, since all rows share the same assertions.
    SCOPED_TRACE(testing::Message() << FormatName(c.from) << " -> " << FormatName(c.to));
    PYXPixelImage* source = MakeImage(c.from, c.input);
    PYXPixelImage* copy = source->Duplicate(c.to);
    // Stops the test here on null, because the next lines dereference the copy.
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(c.to, copy->GetFormat());
    EXPECT_EQ(c.expected, ReadImage(*copy));
    // The source is untouched by Duplicate, and ChangeFormat gives the same.
    EXPECT_EQ(c.from, source->GetFormat());
    // Must come after the Duplicate checks: it converts the source in place, so its original
    // format and pixels are gone afterwards.
    EXPECT_EQ(0, source->ChangeFormat(c.to));
    EXPECT_EQ(c.expected, ReadImage(*source));
    copy->Release();
    source->Release();
  }
}

// Unsupported has no conversion in either direction, and even a plain Duplicate yields null.
TEST(PYXPixelImageFormat, UnsupportedConvertsNowhere)
{
  PYXPixelImage* image = new PYXPixelImage(2, 2, Unsupported);
  EXPECT_EQ(nullptr, image->Duplicate());
  EXPECT_EQ(nullptr, image->Duplicate(RGB));
  EXPECT_NE(0, image->ChangeFormat(RGB));
  EXPECT_EQ(nullptr, image->getSpec());
  image->Release();
  PYXPixelImage* rgb = new PYXPixelImage(2, 2, RGB);
  EXPECT_NE(0, rgb->ChangeFormat(Unsupported));
  // A refused conversion must leave the image in its old format.
  EXPECT_EQ(RGB, rgb->GetFormat());
  rgb->Release();
}

TEST(PYXPixelImage, AccessorsPerFormat)
{
  struct Case {
    PYXPixelImageFormat format;
    // Bilevel has 0 bytes but 1 bit per pixel, so sizes computed from the byte count do not work
    // for it.
    int bytes;
    int bits;
    bool bytePixels;
    bool floatPixels;
  } cases[] = {
      {L, 1, 8, true, false},         {LA, 2, 16, true, false},       {RGB, 3, 24, true, false},
      {RGBA, 4, 32, true, false},     {Bilevel, 0, 1, false, false},  {Unsupported, 0, 0, false, false},
      {RGBFloat, 12, 96, false, true}, {RGBAFloat, 16, 128, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(FormatName(c.format));
    PYXPixelImage* image = new PYXPixelImage(3, 2, c.format);
    EXPECT_EQ(c.bytes, image->GetbytesPerPixel());
    EXPECT_EQ(c.bits, image->GetBitsPerPixel());
    EXPECT_EQ(c.bytePixels, image->GetPixelsToModify() != nullptr);
    EXPECT_EQ(c.bytePixels, image->GetPixelsToRead() != nullptr);
    EXPECT_EQ(c.floatPixels, image->GetFloatingPixelsToModify() != nullptr);
    // The image has two rows, so 1 is the last valid scan line and 2, checked next, is the first
    // beyond the end, which gives null for every format.
    EXPECT_EQ(c.floatPixels, image->GetFloatingScanLineToModify(1) != nullptr);
    EXPECT_EQ(nullptr, image->GetFloatingScanLineToModify(2));
    if (c.bytePixels) {
      const unsigned char* pixels = image->GetPixelsToRead();
      // New byte images start zeroed; 3 x 2 pixels make 6, so RGB checks 18 bytes.
      EXPECT_EQ(std::vector<unsigned char>(6 * c.bytes, 0), std::vector<unsigned char>(pixels, pixels + 6 * c.bytes));
    }
    image->Release();
  }
}

TEST(PYXPixelImage, NewBilevelImageIsWhiteAndRowsAreIndependent)
{
  PYXPixelImage* image = new PYXPixelImage(20, 3, Bilevel);
  for (int row = 0; row < 3; ++row) {
    unsigned char bits[3] = {0xAA, 0xAA, 0xAA};
    std::memset(bits, 0, sizeof bits);
    EXPECT_EQ(0, CCITT::decode(bits, image->GetPixelsRuns(row), image->GetPixelsRunsLength(row), 20));
    // A clear bit is white. Twenty pixels need three bytes, and the OR also covers the four
    // padding bits of the last one.
    EXPECT_EQ(0, bits[0] | bits[1] | bits[2]);
  }
  // Each row must own its run buffer, since callers free and replace one row's buffer on its own,
  // as MakeImage does.
  EXPECT_NE(image->GetPixelsRuns(0), image->GetPixelsRuns(1));
  // Off-range rows give an empty scratch buffer, never another row's.
  EXPECT_EQ(nullptr, image->GetPixelsRuns(3));
  EXPECT_EQ(0u, image->GetPixelsRunsLength(-1));
  image->Release();
}

TEST(PYXPixelImage, CallerBufferStaysTheCallers)
{
  unsigned char pixels[6] = {1, 2, 3, 4, 5, 6};
  PYXPixelImage* image = new PYXPixelImage(2, 1, RGB, pixels, PYXDeallocateNever);
  EXPECT_EQ(pixels, image->GetPixelsToModify());
  PYXPixelImage* copy = image->Duplicate();
  // Duplicate must allocate its own pixels, otherwise the copy would depend on the lifetime of the
  // caller's array.
  EXPECT_NE(pixels, copy->GetPixelsToRead());
  EXPECT_EQ(0, std::memcmp(pixels, copy->GetPixelsToRead(), 6));
  copy->Release();
  image->Release();  // must not free the stack buffer (ASan would report it)
  EXPECT_EQ(6, pixels[5]);
}

TEST(PYXPixelImage, ModifyTakesOverAHandedBuffer)
{
  PYXPixelImage* image = new PYXPixelImage(1, 1, L);
  // Allocated with ::operator new to suit PYXDeallocateWithDelete; 8 bytes hold 2 x 1 RGBA pixels.
  unsigned char* buffer = static_cast<unsigned char*>(::operator new(8));
  std::memset(buffer, 7, 8);
  EXPECT_EQ(0, image->Modify(2, 1, RGBA, buffer, PYXDeallocateWithDelete));
  int w = 0, h = 0;
  image->GetSize(w, h);
  EXPECT_EQ(2, w);
  EXPECT_EQ(RGBA, image->GetFormat());
  EXPECT_EQ(buffer, image->GetPixelsToRead());
  // A null buffer is refused, and the image keeps the buffer it already had.
  EXPECT_NE(0, image->Modify(2, 1, RGB, nullptr, PYXDeallocateNever));
  EXPECT_EQ(buffer, image->GetPixelsToRead());
  image->Release();  // frees the buffer (LeakSanitizer would report it otherwise)
}

TEST(PYXPixelImage, InvertLineProgressionReversesRows)
{
  PYXPixelImage* image = new PYXPixelImage(2, 3, L);
  unsigned char* p = image->GetPixelsToModify();
  for (int i = 0; i < 6; ++i) p[i] = static_cast<unsigned char>(i);
  EXPECT_EQ(0, image->InvertLineProgression());
  // The rows (0, 1), (2, 3), (4, 5) swap ends while the middle one stays. Reading through the old
  // p also requires the flip to happen in place.
  EXPECT_EQ((std::vector<unsigned char>{4, 5, 2, 3, 0, 1}), std::vector<unsigned char>(p, p + 6));
  image->Release();

  PYXPixelImage* bilevel = new PYXPixelImage(8, 2, Bilevel);
  unsigned char black = 0xFF;
  ::operator delete(bilevel->GetPixelsRuns(0));
  // Only row 0 turns black; row 1 keeps the white it was created with, so the flip must move the
  // black to row 1.
  bilevel->GetPixelsRunsLength(0) = CCITT::encode(bilevel->GetPixelsRuns(0), &black, 8);
  EXPECT_EQ(0, bilevel->InvertLineProgression());
  unsigned char rows[2] = {0, 0};
  CCITT::decode(&rows[0], bilevel->GetPixelsRuns(0), bilevel->GetPixelsRunsLength(0), 8);
  CCITT::decode(&rows[1], bilevel->GetPixelsRuns(1), bilevel->GetPixelsRunsLength(1), 8);
  EXPECT_EQ(0x00, rows[0]);
  EXPECT_EQ(0xFF, rows[1]);
  bilevel->Release();
}

TEST(PYXPixelImage, InsertClipsAndConverts)
{
  PYXPixelImage* canvas = new PYXPixelImage(3, 2, RGBA);
  PYXPixelImage* grey = new PYXPixelImage(2, 2, L);
  unsigned char* g = grey->GetPixelsToModify();
  g[0] = 10, g[1] = 20, g[2] = 30, g[3] = 40;
  // Placed at (2, -1): only grey pixel (0, 1) lands, at canvas (2, 0).
  EXPECT_EQ(0, canvas->InsertPixelImage(2, -1, *grey, 0));
  const unsigned char* c = canvas->GetPixelsToRead();
  std::vector<unsigned char> expected(24, 0);
  // Canvas pixel (2, 0) starts at byte 2 * 4 = 8. The grey value 30 fills its three colour
  // channels and the alpha becomes opaque.
  expected[8] = expected[9] = expected[10] = 30;
  expected[11] = 255;
  EXPECT_EQ(expected, std::vector<unsigned char>(c, c + 24));
  PYXPixelImage* bilevel = new PYXPixelImage(2, 2, Bilevel);
  // Bilevel sources are not converted on insertion but refused.
  EXPECT_NE(0, canvas->InsertPixelImage(0, 0, *bilevel, 0));
  bilevel->Release();
  grey->Release();
  canvas->Release();
}

TEST(PYXPixelImage, ZoomIsBilinearWithAlignedCentres)
{
  PYXPixelImage* image = new PYXPixelImage(2, 1, L);
  image->GetPixelsToModify()[0] = 0;
  image->GetPixelsToModify()[1] = 100;
  // Destination centres 0.5, 1.5, 2.5, 3.5 of 4 map to source -0.25 (clamped
  // to 0), 0.25, 0.75, 1.25 (clamped to 1): values 0, 25, 75, 100.
  PYXPixelImage* zoomed = image->CreateZoomedImage(4, 1, 3);
  ASSERT_NE(nullptr, zoomed);
  const unsigned char* z = zoomed->GetPixelsToRead();
  // At source position 0.25 the blend is 0.75 * 0 + 0.25 * 100 = 25.
  EXPECT_EQ((std::vector<unsigned char>{0, 25, 75, 100}), std::vector<unsigned char>(z, z + 4));
  EXPECT_EQ(nullptr, image->CreateZoomedImage(0, 1, 3));
  zoomed->Release();
  image->Release();
}

TEST(PYXPixelImage, SetTransparencyAndCopyAssignment)
{
  PYXPixelImage* image = new PYXPixelImage(2, 1, RGBA);
  EXPECT_EQ(0, image->SetTransparency(77));
  // Bytes 3 and 7 are the alpha values of the two RGBA pixels.
  EXPECT_EQ(77, image->GetPixelsToRead()[3]);
  EXPECT_EQ(77, image->GetPixelsToRead()[7]);
  PYXPixelImage* rgb = new PYXPixelImage(1, 1, RGB);
  // RGB has no alpha channel to set, so the call reports failure.
  EXPECT_NE(0, rgb->SetTransparency(1));
  *rgb = *image;
  EXPECT_EQ(RGBA, rgb->GetFormat());
  EXPECT_NE(image->GetPixelsToRead(), rgb->GetPixelsToRead());
  // Byte 7 exists only because assignment also took over the size and format: the target grew from
  // 3 bytes to 8.
  EXPECT_EQ(77, rgb->GetPixelsToRead()[7]);
  // The reference count belongs to the object, not its pixels, so after assignment each image
  // still needs its own Release.
  EXPECT_EQ(1u, rgb->GetRefCount());
  rgb->Release();
  image->Release();
}

}  // namespace

namespace {

TEST(PYXPixelImage, PixelCountsBeyondIntAreRefusedNotWrapped)
{
  // 65536 x 32768 = 2^31 pixels: one more than an int can count.
  EXPECT_THROW(new PYXPixelImage(65536, 32768, L), std::bad_alloc);
  EXPECT_THROW(new PYXPixelImage(65536, 32768, Bilevel), std::bad_alloc);
  unsigned char pixel = 0;
  PYXPixelImage* image = new PYXPixelImage(1, 1, L);
  // The refusal has to come before any pixel access, as the buffer holds a single byte. The image
  // stays 1 x 1.
  EXPECT_NE(0, image->Modify(65536, 32768, L, &pixel, PYXDeallocateNever));
  int width = 0, height = 0;
  image->GetSize(width, height);
  EXPECT_EQ(1, width);
  // Negative sizes are empty images.
  PYXPixelImage* empty = new PYXPixelImage(-3, 4, RGB);
  empty->GetSize(width, height);
  // Only the negative dimension becomes 0; the height of 4 is kept, and with no pixels the read
  // pointer is null.
  EXPECT_EQ(0, width);
  EXPECT_EQ(4, height);
  EXPECT_EQ(nullptr, empty->GetPixelsToRead());
  empty->Release();
  image->Release();
}

}  // namespace
