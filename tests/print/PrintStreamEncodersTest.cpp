/*
 * Checks the functions that write image data as print stream text: DumpASCII85, the image and mask
 * dumps that send their bytes through it in blocks, and RunLengthEncode with its measuring modes.
 * Output goes to a CapturedStream, whose text is compared directly or turned back into bytes by
 * ReferenceASCII85. Expected data comes from ReferenceWalk for pixels, ReferenceMask for masks and
 * tables worked by hand for run-length codes. The round trip test joins both directions by
 * decoding with the library's own decoders.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "PrintTestSupport.h"

namespace {

using namespace pyxprinttest;

// The text of exactly one DumpASCII85 call. That matters where results are joined, because the
// line count starts again with each call.
std::string Dump(const Bytes& iBytes)
{
  CapturedStream out;
  DumpASCII85(out.Stream(), iBytes.data(), iBytes.size());
  return out.Text();
}

// The coded bytes RunLengthEncode writes, read back with the reference
// ASCII85 reader.
Bytes RunLengthCoded(const PYXPixelImage* iImage, int iAlphaMode, int iBottomUp, int* oResult = nullptr)
{
  CapturedStream out;
  // The last argument 0 writes the coded data; 1 and 2 only measure it.
  const int result = RunLengthEncode(out.Stream(), iAlphaMode, iImage, iBottomUp, 0);
  if (oResult) *oResult = result;
  bool ok = false;
  Bytes coded = ReferenceASCII85(out.Text(), ok);
  EXPECT_TRUE(ok) << "unreadable ASCII85: " << out.Text();
  return coded;
}

TEST(DumpASCII85, Groups)
{
  // Four bytes form one big-endian number, written as five base-85 digits from ! upward. "Man " is
  // 1298230816, with the digits 24, 73, 80, 78, 61, which print as 9jqo^. A partial group of n
  // bytes is filled up with zeros and cut to n + 1 digits: 255 alone becomes 0xFF000000, whose
  // first two digits are both 81, hence rr.
  struct Case {
    const char* what;
    Bytes bytes;
    std::string text;
  } cases[] = {
      {"nothing", {}, ""},
      {"zero group is z", {0, 0, 0, 0}, "z"},
      {"single zero byte", {0}, "!!"},
      {"three zero bytes: a partial group is never z", {0, 0, 0}, "!!!!"},
      {"zero group, then a partial one", {0, 0, 0, 0, 0}, "z!!"},
      {"textbook group", ToBytes("Man "), "9jqo^"},
      {"textbook partial group", ToBytes("Man"), "9jqo"},
      {"two groups", ToBytes("Man is d"), "9jqo^BlbD-"},
      {"all bits set", {255, 255, 255, 255}, "s8W-!"},
      {"value 1", {0, 0, 0, 1}, "!!!!\""},
      {"single byte 255", {255}, "rr"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.text, Dump(c.bytes));
  }
  CapturedStream out;
  DumpASCII85(out.Stream(), nullptr, 8);
  EXPECT_EQ("", out.Text()) << "null data writes nothing";
}

// A line break (newline, then flush) follows the groups at offsets 80, 160,
// 240 and 320: after the 21st, 41st, 61st and 81st groups.
TEST(DumpASCII85, LineBreaks)
{
  for (const bool zero : {false, true}) {
    SCOPED_TRACE(zero ? "zero groups" : "non-zero groups");
    Bytes bytes;
    // 84 groups are 336 bytes, enough to pass the fourth break and leave three groups on an
    // unfinished line.
    for (int group = 0; group < 84; ++group) {
      const Bytes one = zero ? Bytes{0, 0, 0, 0} : ToBytes("Man ");
      bytes.insert(bytes.end(), one.begin(), one.end());
    }
    const std::string group = zero ? "z" : "9jqo^";
    auto groups = [&](int n) {
      std::string s;
      for (int k = 0; k < n; ++k) s += group;
      return s;
    };
    // The first line has one group more than the others because the break follows the group that
    // starts at offset 80, the 21st. Breaks depend on the offset in the data, not on the
    // characters written: a first line of z groups is 21 characters long, one of full groups 105.
    const std::string once = groups(21) + "\n" + groups(20) + "\n" + groups(20) + "\n" + groups(20) + "\n" + groups(3);
    CapturedStream out;
    DumpASCII85(out.Stream(), bytes.data(), bytes.size());
    EXPECT_EQ(once, out.Text());
    EXPECT_EQ(4, out.Flushes());
    // The count starts afresh with every call.
    DumpASCII85(out.Stream(), bytes.data(), bytes.size());
    // The second call's first line has 21 groups again and follows the three loose groups of the
    // first call without a break.
    EXPECT_EQ(once + once, out.Text());
  }
}

TEST(DumpImage, RefusesWhatHasNoBytes)
{
  struct Case {
    const char* what;
    ImagePtr image;
  } cases[] = {
      {"null", nullptr},
      {"Bilevel", MakeImage(8, 2, Bilevel)},
      {"Unsupported", MakeImage(2, 2, Unsupported)},
      {"RGBFloat", MakeImage(2, 2, RGBFloat)},
      {"RGBAFloat", MakeImage(2, 2, RGBAFloat)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CapturedStream out;
    EXPECT_EQ(E_FAIL, DumpImage(out.Stream(), c.image.get(), 0));
    EXPECT_EQ("", out.Text());
  }
}

// The flattened bytes, in blocks of 1024 each written as one DumpASCII85
// call, for sizes around the block size.
TEST(DumpImage, WritesFlattenedBytesInBlocks)
{
  struct Case {
    // What counts is the size after flattening. 16x64 L is exactly one block of 1024 bytes, 19x18
    // RGB is 1026 and leaves two bytes for a second block, and 33x17 RGBA shrinks from 2244 to
    // 1683.
    int width, height;
    PYXPixelImageFormat format;
  } cases[] = {
      {0, 0, RGB}, {1, 1, L}, {16, 64, L}, {37, 61, L}, {19, 18, RGB}, {33, 17, RGBA}, {40, 30, LA},
  };
  uint32_t seed = 10;
  for (const Case& c : cases) {
    for (int bottomUp = 0; bottomUp < 2; ++bottomUp) {
      SCOPED_TRACE(testing::Message() << "format " << c.format << " " << c.width << "x" << c.height << " bottomUp "
                                      << bottomUp);
      Bytes pixels = RandomBytes(size_t(c.width) * c.height * PYXBytesPerPixel(c.format), seed++);
      ImagePtr image = MakeImage(c.width, c.height, c.format, pixels);
      const Bytes flat = ReferenceWalk(c.width, c.height, c.format, pixels, bottomUp, 1);
      std::string expected;
      // Each block gets its own Dump call, so its line count starts at zero as in the code under
      // test. 1024 is a multiple of 4, so only the last block can end in a partial group.
      for (size_t at = 0; at < flat.size(); at += 1024)
        expected += Dump(Bytes(flat.begin() + at, flat.begin() + std::min(flat.size(), at + 1024)));
      CapturedStream out;
      EXPECT_EQ(S_OK, DumpImage(out.Stream(), image.get(), bottomUp));
      EXPECT_EQ(expected, out.Text());
    }
  }
}

TEST(DumpImage, FullyTransparentIsWhite)
{
  ImagePtr image = MakeImage(5, 3, RGBA, RandomBytes(5 * 3 * 4, 3));
  // Replaces the random alpha, so all 15 pixels flatten to white and give 45 bytes of 255,
  // whatever their colours were.
  image->SetTransparency(0);
  CapturedStream out;
  EXPECT_EQ(S_OK, DumpImage(out.Stream(), image.get(), 0));
  bool ok = false;
  EXPECT_EQ(Bytes(45, 255), ReferenceASCII85(out.Text(), ok));
  EXPECT_TRUE(ok);
}

// The mask the obvious way: rows from last to first, a 1 bit where alpha is
// 0, most significant bit first, each row padded to a byte.
Bytes ReferenceMask(int iWidth, int iHeight, int iBpp, const Bytes& iPixels)
{
  Bytes out;
  for (int row = iHeight - 1; row >= 0; --row) {
    // A row takes whole bytes: 9 pixels need (9 + 7) / 8 = 2. The bits past the width stay 0, as
    // for a pixel that is not transparent.
    Bytes line((iWidth + 7) / 8, 0);
    for (int x = 0; x < iWidth; ++x)
      if (iPixels[(size_t(row) * iWidth + x) * iBpp + iBpp - 1] == 0) line[x / 8] |= 0x80 >> (x % 8);
    out.insert(out.end(), line.begin(), line.end());
  }
  return out;
}

TEST(DumpMask, RefusesFormatsWithoutAlpha)
{
  struct Case {
    const char* what;
    ImagePtr image;
  } cases[] = {
      {"null", nullptr},
      {"L", MakeImage(2, 2, L)},
      {"RGB", MakeImage(2, 2, RGB)},
      {"Bilevel", MakeImage(8, 2, Bilevel)},
      {"Unsupported", MakeImage(2, 2, Unsupported)},
      {"RGBAFloat", MakeImage(2, 2, RGBAFloat)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CapturedStream out;
    EXPECT_EQ(E_FAIL, DumpMask(out.Stream(), c.image.get(), 0));
    EXPECT_EQ("", out.Text());
  }
}

TEST(DumpMask, BitsRowsAndBlocks)
{
  struct Case {
    const char* what;
    // 100 pixels take 13 bytes a row, so a block of 1024 ends 10 bytes into the 79th row. At
    // 1x2050 each byte holds one pixel and seven padding bits, and the blocks are 1024, 1024 and 2
    // bytes.
    int width, height;
    PYXPixelImageFormat format;
  } cases[] = {
      {"9 wide: two bytes a row, seven padding bits", 9, 3, LA},
      {"8 wide: no padding", 8, 5, RGBA},
      {"1 wide", 1, 11, RGBA},
      {"13 bytes a row: a block ends inside a row", 100, 100, LA},
      {"the last byte of a block is a padded one", 1, 2050, RGBA},
  };
  uint32_t seed = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int bpp = PYXBytesPerPixel(c.format);
    // Plain random alpha would be 0 in about one pixel of 256 and leave the mask nearly empty, so
    // the alpha bytes are remapped below. The value 1 is there to catch a test for low alpha in
    // place of zero alpha.
    Bytes pixels = RandomBytes(size_t(c.width) * c.height * bpp, seed++);
    // Alpha 0, 1 and 255 in about equal shares: only 0 counts.
    for (size_t i = bpp - 1; i < pixels.size(); i += bpp) pixels[i] = pixels[i] % 3 == 0 ? 0 : (pixels[i] % 3 == 1 ? 1 : 255);
    ImagePtr image = MakeImage(c.width, c.height, c.format, pixels);
    const Bytes mask = ReferenceMask(c.width, c.height, bpp, pixels);
    std::string expected;
    for (size_t at = 0; at < mask.size(); at += 1024)
      expected += Dump(Bytes(mask.begin() + at, mask.begin() + std::min(mask.size(), at + 1024)));
    CapturedStream out;
    // ReferenceMask knows a single row order, last to first, and the call asks for bottom-up to
    // match it.
    EXPECT_EQ(S_OK, DumpMask(out.Stream(), image.get(), 1));
    EXPECT_EQ(expected, out.Text());
  }
}

TEST(DumpMask, FullyTransparentIsAllOnes)
{
  ImagePtr image = MakeImage(5, 2, RGBA, RandomBytes(5 * 2 * 4, 4));
  image->SetTransparency(0);
  CapturedStream out;
  EXPECT_EQ(S_OK, DumpMask(out.Stream(), image.get(), 0));
  bool ok = false;
  // Five pixels set the bits 11111 and three padding bits stay 0, which makes 0xF8 for each of the
  // two rows.
  EXPECT_EQ((Bytes{0xF8, 0xF8}), ReferenceASCII85(out.Text(), ok));
  EXPECT_TRUE(ok);
}

// Neighbours always differ, so the result holds no runs. Values repeat only past 256 bytes; 126 or
// 127 of them starting at 1 also stay clear of the 200 that some cases append.
Bytes Distinct(int iCount, int iFirst = 1)
{
  Bytes out;
  for (int k = 0; k < iCount; ++k) out.push_back(static_cast<unsigned char>(iFirst + k));
  return out;
}

Bytes Concat(std::initializer_list<Bytes> iParts)
{
  Bytes out;
  for (const Bytes& part : iParts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Exact codings, from the coder's rules worked by hand.
TEST(RunLengthEncode, Codings)
{
  const unsigned char a = 'a', b = 'b', c = 'c', d = 'd', e = 'e';
  // A literal of n bytes starts with n - 1, a repeat of n with 257 - n, and neither goes beyond
  // 128. Thus 300 equal bytes split into 128, 128 and 44, the last coded as 257 - 44 = 0xD5. A
  // pair folds when a literal stands before it, a single byte follows and the literal stays within
  // 128. For a b c c d that takes 6 bytes in place of 7. After 126 literal bytes a pair still
  // fits; after 127 it does not.
  struct Case {
    const char* what;
    Bytes input;
    Bytes coded;
  } cases[] = {
      {"empty: the end byte alone", {}, {0x80}},
      {"single byte", {a}, {0x00, a, 0x80}},
      {"a pair", {a, a}, {0xFF, a, 0x80}},
      {"300 equal bytes", Bytes(300, c), {0x81, c, 0x81, c, 0xD5, c, 0x80}},
      {"128 equal bytes", Bytes(128, c), {0x81, c, 0x80}},
      {"129 equal bytes", Bytes(129, c), {0x81, c, 0x00, c, 0x80}},
      {"a a b", {a, a, b}, {0xFF, a, 0x00, b, 0x80}},
      {"a b c c d: the pair folds into the literal", {a, b, c, c, d}, {0x04, a, b, c, c, d, 0x80}},
      {"a b c c d d: a pair after a pair stays", {a, b, c, c, d, d}, {0x01, a, b, 0xFF, c, 0xFF, d, 0x80}},
      {"a b b: a final pair stays", {a, b, b}, {0x00, a, 0xFF, b, 0x80}},
      {"a b b c d d e: two folds", {a, b, b, c, d, d, e}, {0x06, a, b, b, c, d, d, e, 0x80}},
      {"a b b b c: three equal never fold", {a, b, b, b, c}, {0x00, a, 0xFE, b, 0x00, c, 0x80}},
      {"128 distinct bytes fill one literal", Distinct(128), Concat({{0x7F}, Distinct(128), {0x80}})},
      {"129 distinct bytes", Distinct(129), Concat({{0x7F}, Distinct(128), {0x00, 129, 0x80}})},
      {"fold up to a full literal", Concat({Distinct(126), {200, 200, 201}}),
       Concat({{0x7F}, Distinct(126), {200, 200}, {0x00, 201, 0x80}})},
      {"no fold into a literal of 127", Concat({Distinct(127), {200, 200, 201}}),
       Concat({{0x7E}, Distinct(127), {0xFF, 200, 0x00, 201, 0x80}})},
      {"a long run inside a literal", Concat({{a}, Bytes(130, b), {c}}), {0x00, a, 0x81, b, 0xFF, b, 0x00, c, 0x80}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // One row of L pixels with alpha mode 0 brings the input to the coder unchanged.
    ImagePtr image = MakeImage(static_cast<int>(k.input.size()), k.input.empty() ? 0 : 1, L, k.input);
    int result = 0;
    EXPECT_EQ(k.coded, RunLengthCoded(image.get(), 0, 0, &result));
    EXPECT_EQ(1, result);
  }
}

TEST(RunLengthEncode, EmptyImageWritesTheEndByteAlone)
{
  ImagePtr image = MakeImage(0, 0, RGB);
  CapturedStream out;
  EXPECT_EQ(1, RunLengthEncode(out.Stream(), 1, image.get(), 0, 0));
  EXPECT_EQ("J,", out.Text());  // 0x80 as a one-byte ASCII85 group
  // The end byte alone is already longer than an image of no bytes.
  EXPECT_EQ(0, IsRLECompressible(out.Stream(), 1, image.get(), 0));
}

// Alpha mode 1 codes the flattened colour bytes; any other mode codes every
// byte, alpha included.
TEST(RunLengthEncode, AlphaModes)
{
  // Under mode 1 the second pixel, with alpha 0, becomes three bytes of 255 and so a repeat coded
  // 0xFE. Under mode 0 the eight bytes have no equal neighbours and form one literal, coded 0x07.
  const Bytes pixels = {1, 2, 3, 255, 4, 5, 6, 0};
  ImagePtr image = MakeImage(2, 1, RGBA, pixels);
  EXPECT_EQ((Bytes{0x02, 1, 2, 3, 0xFE, 255, 0x80}), RunLengthCoded(image.get(), 1, 0));
  EXPECT_EQ((Bytes{0x07, 1, 2, 3, 255, 4, 5, 6, 0, 0x80}), RunLengthCoded(image.get(), 0, 0));
}

TEST(RunLengthEncode, RefusesWhatHasNoBytes)
{
  struct Case {
    const char* what;
    ImagePtr image;
  } cases[] = {
      {"null", nullptr},
      {"Bilevel", MakeImage(8, 2, Bilevel)},
      {"Unsupported", MakeImage(2, 2, Unsupported)},
      {"RGBFloat", MakeImage(2, 2, RGBFloat)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CapturedStream out;
    // All modes share one stream, which must still be empty at the end. A refused image gets no
    // end byte, while an empty image does.
    for (int sizeOnly = 0; sizeOnly < 3; ++sizeOnly)
      EXPECT_EQ(0, RunLengthEncode(out.Stream(), 1, c.image.get(), 0, sizeOnly));
    EXPECT_EQ(0, IsRLECompressible(out.Stream(), 1, c.image.get(), 0));
    EXPECT_EQ("", out.Text());
  }
}

// Chooses what the coder has to deal with: noise that gives long literals, runs that give repeats,
// or pairs between single bytes that keep folding.
enum class Content { Random, Repetitive, PairsAndSingles };

// Single bytes and pairs only, no neighbours equal across them: literals
// that fold pair after pair, the longest stretches a literal stays open.
Bytes PairsAndSingles(size_t iCount, uint32_t iSeed)
{
  std::mt19937 random(iSeed);
  Bytes out;
  unsigned char value = 0;
  while (out.size() < iCount) {
    // The step is 1 to 200 modulo 256 and so never 0. Each new value differs from the one before,
    // and no more than two equal bytes stand together.
    value = static_cast<unsigned char>(value + 1 + random() % 200);
    out.push_back(value);
    // The size check keeps a pair from going past iCount, since the image needs exactly that many
    // bytes.
    if (random() % 2 && out.size() < iCount) out.push_back(value);
  }
  return out;
}

Bytes MakeContent(Content iContent, size_t iCount, uint32_t iSeed)
{
  switch (iContent) {
    case Content::Random: return RandomBytes(iCount, iSeed);
    case Content::Repetitive: return RepetitiveBytes(iCount, iSeed);
    default: return PairsAndSingles(iCount, iSeed);
  }
}

struct RoundTripCase {
  int width, height;
  PYXPixelImageFormat format;
  Content content;
};

// Encode, then decode with the library's own decoders: the iterator's bytes
// come back, for sizes that cross the 896-byte flush many times. The
// measuring modes must agree with the coded length.
TEST(RunLengthEncode, RoundTripsAndMeasures)
{
  // Formats with and without alpha are both needed, since the measuring modes may disagree only
  // where alpha bytes are dropped.
  const RoundTripCase cases[] = {
      {1, 1, L, Content::Random},        {2, 1, L, Content::Repetitive},
      {7, 5, RGB, Content::Random},      {30, 30, L, Content::Random},
      {30, 30, L, Content::Repetitive},  {64, 64, RGB, Content::Repetitive},
      {101, 37, RGB, Content::Random},   {77, 53, RGBA, Content::Repetitive},
      {77, 53, RGBA, Content::Random},   {45, 61, LA, Content::Repetitive},
      {45, 61, LA, Content::Random},     {300, 200, L, Content::Repetitive},
      {257, 129, RGB, Content::Repetitive}, {1000, 3, L, Content::Random},
      {3, 1000, RGBA, Content::Repetitive}, {999, 1, L, Content::Repetitive},
      {211, 97, L, Content::PairsAndSingles}, {64, 63, RGB, Content::PairsAndSingles},
  };
  uint32_t seed = 100;
  for (const RoundTripCase& c : cases) {
    for (int bottomUp = 0; bottomUp < 2; ++bottomUp) {
      for (int alphaMode = 0; alphaMode < 2; ++alphaMode) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << " " << c.width << "x" << c.height
                                        << " content " << int(c.content) << " bottomUp " << bottomUp
                                        << " alphaMode " << alphaMode);
        // The full size counts alpha bytes even when mode 1 leaves them out of the coded data. For
        // 77x53 RGBA it is 16324, while 12243 bytes get coded.
        const size_t size = size_t(c.width) * c.height * PYXBytesPerPixel(c.format);
        const Bytes pixels = MakeContent(c.content, size, seed++);
        ImagePtr image = MakeImage(c.width, c.height, c.format, pixels);
        const Bytes expected = ReferenceWalk(c.width, c.height, c.format, pixels, bottomUp, alphaMode);

        CapturedStream out;
        ASSERT_EQ(1, RunLengthEncode(out.Stream(), alphaMode, image.get(), bottomUp, 0));
        const std::string text = out.Text();
        // Both decoders allocate their output, and the test frees it after the comparison.
        unsigned char* coded = nullptr;
        unsigned int codedLength = 0;
        ASSERT_EQ(S_OK, ASCII85Decode(reinterpret_cast<const unsigned char*>(text.data()),
                                      static_cast<unsigned int>(text.size()), coded, codedLength, 0));
        ASSERT_NE(nullptr, coded);
        // The coded data has to close with the end byte, which also counts toward the length
        // measured below.
        EXPECT_EQ(0x80, coded[codedLength - 1]);
        unsigned char* decoded = nullptr;
        unsigned int decodedLength = 0;
        ASSERT_EQ(S_OK, RunLengthDecode(coded, codedLength, decoded, decodedLength, 0));
        EXPECT_EQ(expected, Bytes(decoded, decoded + decodedLength));
        ::operator delete(decoded);
        ::operator delete(coded);

        // Measuring without the early exit tells exactly whether the coded
        // data fits in the full image size. The early exit can only say no
        // where that says yes, and only when the alpha bytes are left out:
        // where every byte is coded, a stop at 2 bytes short of the count
        // leaves too little for the data to still fit.
        const int fits = codedLength <= size ? 1 : 0;
        EXPECT_EQ(fits, RunLengthEncode(out.Stream(), alphaMode, image.get(), bottomUp, 2));
        const int compressible = IsRLECompressible(out.Stream(), alphaMode, image.get(), bottomUp);
        EXPECT_EQ(compressible, RunLengthEncode(out.Stream(), alphaMode, image.get(), bottomUp, 1));
        EXPECT_LE(compressible, fits);
        // In these cases every byte of the image is coded, so the early exit works from the same
        // total as the full measure and the answers must agree.
        if (c.format == L || c.format == RGB || alphaMode != 1) {
          EXPECT_EQ(fits, compressible);
        }
        EXPECT_EQ(text, out.Text()) << "measuring writes nothing";
      }
    }
  }
}

// A flattened RGBA image of noise codes to a little more than its colour
// bytes, well within its full size: the full measure says it fits, the
// early exit (at the colour bytes less 2) says it does not.
TEST(IsRLECompressible, EarlyExitCountsColourBytesOnly)
{
  Bytes pixels = RandomBytes(256 * 256 * 4, 7);
  // Opaque pixels keep their noise. With random alpha about half the pixels would turn white, and
  // the runs of 255 would shrink the coded data.
  for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
  ImagePtr image = MakeImage(256, 256, RGBA, pixels);
  CapturedStream out;
  // The colour bytes are 196608 and noise adds roughly one length byte per 128, about 198100 in
  // all. That is below the full 262144 but above the point where mode 1 gives up.
  EXPECT_EQ(1, RunLengthEncode(out.Stream(), 1, image.get(), 0, 2));
  EXPECT_EQ(0, RunLengthEncode(out.Stream(), 1, image.get(), 0, 1));
  EXPECT_EQ(0, IsRLECompressible(out.Stream(), 1, image.get(), 0));
  EXPECT_EQ("", out.Text());
}

TEST(IsRLECompressible, SmallCases)
{
  // A tie counts as compressible: three equal bytes code to a length byte, the value and the end
  // byte, three for three. 200 distinct bytes need two literals, so 200 + 2 + 1 = 203 is too long.
  struct Case {
    const char* what;
    Bytes input;
    int expected;
  } cases[] = {
      {"one byte codes to three", {9}, 0},
      {"two equal bytes code to three", {9, 9}, 0},
      {"three equal bytes code to three", {9, 9, 9}, 1},
      {"300 equal bytes code to seven", Bytes(300, 4), 1},
      {"distinct bytes grow by their length bytes", Distinct(200), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImagePtr image = MakeImage(static_cast<int>(c.input.size()), 1, L, c.input);
    CapturedStream out;
    EXPECT_EQ(c.expected, IsRLECompressible(out.Stream(), 0, image.get(), 0));
  }
}

}  // namespace
