// Group 4 codec: round trips, libtiff as the peer in both directions, the
// length rule, argument and coding errors.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "AllocationCounter.h"
#include "Group4Differential.h"
#include "LibtiffGroup4.h"
#include "PYXCCITTG4.h"
#include "PYXPixelLimit.h"
#include "TempFiles.h"
#include "PYXT4Codes.h"

// The codes are part of the interface: callers store and compare them.
static_assert(PYXG4Success == 0 && PYXG4CodingFailed == 1 && PYXG4BadCodedData == 2 && PYXG4BadBitmap == 3);
static_assert(PYXG4ErrorBadArgument == 8122 && PYXG4ErrorInvalidCode == 14601 && PYXG4ErrorNoEndOfBlock == 14602 &&
              PYXG4ErrorNoRoom == 14900 && PYXG4ErrorDataTooShort == 14901);

namespace {

// A packed bitmap as the codec takes it: no padding between rows.
struct Bitmap {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> bits;

  Bitmap(int iWidth, int iHeight)
      : width(iWidth), height(iHeight), bits((size_t(iWidth) * size_t(iHeight) + 7) / 8, 0) {}
  bool Get(int x, int y) const
  {
    const size_t bit = size_t(y) * size_t(width) + size_t(x);
    return (bits[bit >> 3] >> (7 - (bit & 7))) & 1;
  }
  void Set(int x, int y, bool iBlack)
  {
    const size_t bit = size_t(y) * size_t(width) + size_t(x);
    const unsigned char mask = static_cast<unsigned char>(0x80u >> (bit & 7));
    if (iBlack)
      bits[bit >> 3] |= mask;
    else
      bits[bit >> 3] &= static_cast<unsigned char>(~mask);
  }
  // Rows of a TIFF strip are padded to whole bytes.
  std::vector<unsigned char> PaddedRows() const
  {
    const size_t stride = (size_t(width) + 7) / 8;
    std::vector<unsigned char> rows(stride * size_t(height), 0);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (Get(x, y)) rows[y * stride + x / 8] |= static_cast<unsigned char>(0x80u >> (x % 8));
    return rows;
  }
  static Bitmap FromPaddedRows(int iWidth, int iHeight, const std::vector<unsigned char>& iRows)
  {
    Bitmap bitmap(iWidth, iHeight);
    const size_t stride = (size_t(iWidth) + 7) / 8;
    for (int y = 0; y < iHeight; ++y)
      for (int x = 0; x < iWidth; ++x) bitmap.Set(x, y, (iRows[y * stride + x / 8] >> (7 - x % 8)) & 1);
    return bitmap;
  }
};

::testing::AssertionResult SameBitmap(const Bitmap& iExpected, const Bitmap& iActual)
{
  for (int y = 0; y < iExpected.height; ++y)
    for (int x = 0; x < iExpected.width; ++x)
      if (iExpected.Get(x, y) != iActual.Get(x, y))
        return ::testing::AssertionFailure() << "first difference at (" << x << ", " << y << ") of "
                                             << iExpected.width << " x " << iExpected.height;
  return ::testing::AssertionSuccess();
}

Bitmap RandomBitmap(int iWidth, int iHeight, double iBlack, unsigned iSeed)
{
  std::mt19937 random(iSeed);
  std::bernoulli_distribution black(iBlack);
  Bitmap bitmap(iWidth, iHeight);
  for (int y = 0; y < iHeight; ++y)
    for (int x = 0; x < iWidth; ++x) bitmap.Set(x, y, black(random));
  return bitmap;
}

// Strokes and blocks like scanned text: long white runs, short black ones,
// edges that move by a few pixels from row to row.
Bitmap TextLikeBitmap(int iWidth, int iHeight, unsigned iSeed)
{
  std::mt19937 random(iSeed);
  Bitmap bitmap(iWidth, iHeight);
  for (int glyph = 0; glyph < iWidth * iHeight / 60; ++glyph) {
    const int x0 = int(random() % unsigned(iWidth));
    const int y0 = int(random() % unsigned(iHeight));
    const int w = 1 + int(random() % 6);
    const int h = 1 + int(random() % 12);
    const int slant = int(random() % 3) - 1;
    for (int y = y0; y < std::min(iHeight, y0 + h); ++y)
      for (int x = x0 + slant * (y - y0); x < x0 + slant * (y - y0) + w; ++x)
        if (x >= 0 && x < iWidth) bitmap.Set(x, y, true);
  }
  return bitmap;
}

Bitmap FilledBitmap(int iWidth, int iHeight, bool iBlack)
{
  Bitmap bitmap(iWidth, iHeight);
  for (int y = 0; y < iHeight; ++y)
    for (int x = 0; x < iWidth; ++x) bitmap.Set(x, y, iBlack);
  return bitmap;
}

// Runs far longer than the longest make-up code, in both colours, with
// lengths around the code boundaries 1728, 1792 and 2560.
Bitmap LongRunsBitmap()
{
  const int width = 7000;
  const int lengths[] = {63, 64, 1727, 1728, 1791, 1792, 1793, 2559, 2560, 2561, 2623, 2624, 5120, 5121, 6999, 7000};
  Bitmap bitmap(width, int(std::size(lengths)) * 2);
  int y = 0;
  for (int length : lengths) {
    for (int x = 0; x < length; ++x) bitmap.Set(x, y, true);                // black run from the left
    for (int x = width - length; x < width; ++x) bitmap.Set(x, y + 1, true);  // white run, then black
    y += 2;
  }
  return bitmap;
}

// One-row bitmaps whose runs use every code word of the run tables. Against
// the white row above, a row of W white pixels, then B black ones, then 5
// white codes as horizontal mode with the runs W and B, so each row emits
// exactly the codes of its runs: every terminating code (0 to 63), every
// make-up code of each colour (64 to 1728) and every extended one (1792 to
// 2560), each alone and with a terminating code, and runs beyond 2560 that
// repeat the longest. A wrong table entry is shared by our coder and our
// decoder, so only a peer finds it; no page of text has all these runs.
std::vector<Bitmap> RunCodeBitmaps()
{
  std::vector<int> runs;
  for (int run = 0; run < 64; ++run) runs.push_back(run);
  for (int makeUp = 64; makeUp <= 2560; makeUp += 64) {
    runs.push_back(makeUp);
    runs.push_back(makeUp + (makeUp / 64) % 64);
  }
  for (int run : {2561, 2560 + 2112 + 17, 3 * 2560 + 63}) runs.push_back(run);
  std::vector<Bitmap> bitmaps;
  for (const bool blackRuns : {false, true})
    for (const int run : runs) {
      // A black run in horizontal mode has at least one pixel; the black
      // terminating code 0 comes with the black make-up codes.
      if (blackRuns && run == 0) continue;
      const int white = blackRuns ? 0 : run;
      const int black = blackRuns ? run : 1;
      Bitmap row(white + black + 5, 1);
      for (int x = white; x < white + black; ++x) row.Set(x, 0, true);
      bitmaps.push_back(row);
    }
  return bitmaps;
}

// Stripes of iPeriod pixels that shift every fourth row: many changes per
// row, most rows equal to the one above, so that the rows code as long
// runs of V0 codes (which both coders take many at a time).
Bitmap StripesBitmap(int iWidth, int iHeight, int iPeriod)
{
  Bitmap bitmap(iWidth, iHeight);
  for (int y = 0; y < iHeight; ++y)
    for (int x = 0; x < iWidth; ++x) bitmap.Set(x, y, ((x + y / 4) / iPeriod) % 2 == 1);
  return bitmap;
}

struct Encoded {
  int result = -1;
  int error = -1;
  std::vector<unsigned char> data;  // oLength bytes
};

Encoded Encode(const Bitmap& iBitmap)
{
  int size[2] = {iBitmap.width, iBitmap.height};
  // Horizontal mode costs at most 1 + 2 * 36 bits per two pixels, so this
  // holds any bitmap with room to spare.
  int capacity = int(size_t(iBitmap.width) * iBitmap.height * 40 + 64);
  std::vector<unsigned char> data(static_cast<size_t>(capacity));
  Encoded encoded;
  int length = -1;
  encoded.result = CCITT_G4_enc(iBitmap.bits.data(), size, capacity, data.data(), length, encoded.error);
  data.resize(size_t(std::max(length, 0)));
  encoded.data = data;
  return encoded;
}

struct Decoded {
  int result = -1;
  int error = -1;
  int rows = -1;
  Bitmap bitmap{1, 1};
};

Decoded Decode(const std::vector<unsigned char>& iData, int iWidth, int iHeight, int iLength)
{
  Decoded decoded;
  decoded.bitmap = Bitmap(iWidth, iHeight);
  int size[2] = {iWidth, iHeight};
  decoded.result = CCITT_G4_dec(iData.data(), iLength, size, decoded.bitmap.bits.data(), decoded.rows, decoded.error);
  return decoded;
}

// --- a literal decoder, the reference for the fast one ---------------------

// Decodes as the algorithm reads: one bit at a time (bits past the data
// read as 0), every code matched against the T.4 tables, b1 and b2 searched
// from the row's start, the read rule checked after every code.
struct LiteralDecoder {
  const std::vector<unsigned char>& data;
  int length;
  uint64_t position = 0;
  int zeroLengthRuns = 0;  // horizontal-mode runs of length 0 met

  int Bit(uint64_t iAt) const
  {
    return iAt / 8 < uint64_t(length) ? (data[iAt / 8] >> (7 - iAt % 8)) & 1 : 0;
  }
  bool Matches(const PYXT4Code& iCode) const
  {
    for (int i = 0; i < iCode.length; ++i)
      if (Bit(position + uint64_t(i)) != ((iCode.code >> (iCode.length - 1 - i)) & 1)) return false;
    return true;
  }
  bool Reserve(int iBytes) const { return int64_t(position / 8) + 1 <= int64_t(length) - iBytes; }

  // One run: make-up codes, then a terminating code. 0 or an error.
  int Run(bool iBlack, int iLimit, int& oRun)
  {
    const PYXT4Code* terminating = iBlack ? kT4BlackTerminating : kT4WhiteTerminating;
    const PYXT4Code* makeUp = iBlack ? kT4BlackMakeUp : kT4WhiteMakeUp;
    int run = 0;
    for (;;) {
      const PYXT4Code* found = nullptr;
      bool isMakeUp = true;
      for (int i = 0; i < 64 && !found; ++i)
        if (Matches(terminating[i])) found = &terminating[i], isMakeUp = false;
      for (int i = 0; i < 27 && !found; ++i)
        if (Matches(makeUp[i])) found = &makeUp[i];
      for (int i = 0; i < 13 && !found; ++i)
        if (Matches(kT4ExtendedMakeUp[i])) found = &kT4ExtendedMakeUp[i];
      if (!found) return PYXG4ErrorInvalidCode;
      position += found->length;
      run += found->run;
      if (!isMakeUp) {
        if (!Reserve(2)) return PYXG4ErrorDataTooShort;
        break;
      }
      if (!Reserve(3)) return PYXG4ErrorDataTooShort;
      if (run > iLimit) return PYXG4ErrorInvalidCode;
    }
    if (run > iLimit) return PYXG4ErrorInvalidCode;
    oRun = run;
    return 0;
  }

  int Decode(int iWidth, int iHeight, std::vector<unsigned char>& oBits, int& oRows)
  {
    oBits.assign((size_t(iWidth) * iHeight + 7) / 8, 0);
    oRows = 0;
    std::vector<int> reference;  // changes of the row above, ascending
    for (int y = 0; y < iHeight; ++y) {
      std::vector<int> changes;
      // A zero-length run leaves two equal changes; both are kept.
      auto add = [&](int iAt) {
        if (iAt < iWidth) changes.push_back(iAt);
      };
      int a0 = -1;
      int color = 0;
      size_t passes = 0;  // pass codes before the row's first change
      while (a0 < iWidth) {
        // b1: the first change right of a0 to the colour opposite the
        // current one (changes at even indices start black); b2 the next.
        // Before the row's first change, as libtiff counts, b1 is the
        // change two places on for each pass code, without the search.
        size_t i = 0;
        if (changes.empty())
          i = 2 * passes;
        else
          while (i < reference.size() && (reference[i] <= a0 || int(i % 2) != color)) ++i;
        const int b1 = i < reference.size() ? reference[i] : iWidth;
        const int b2 = i + 1 < reference.size() ? reference[i + 1] : iWidth;
        int mode = -1;
        for (int m = PYXT4ModeP; m <= PYXT4ModeVL3 && mode < 0; ++m)
          if (Matches(kT4ModeCodes[m])) mode = m;
        if (mode < 0) return PYXG4ErrorInvalidCode;
        position += kT4ModeCodes[mode].length;
        if (!Reserve(2)) return PYXG4ErrorDataTooShort;
        const int start = std::max(a0, 0);
        if (mode == PYXT4ModeP) {
          a0 = b2;
          ++passes;
        } else if (mode == PYXT4ModeH) {
          int run1 = 0;
          int run2 = 0;
          int error = Run(color == 1, iWidth - start, run1);
          if (error) return error;
          error = Run(color == 0, iWidth - start - run1, run2);
          if (error) return error;
          zeroLengthRuns += (run1 == 0) + (run2 == 0);
          add(start + run1);
          add(start + run1 + run2);
          a0 = start + run1 + run2;
        } else {
          const int offsets[] = {0, 0, 0, 1, 2, 3, -1, -2, -3};
          const int a1 = b1 + offsets[mode];
          if (a1 < start || a1 > iWidth) return PYXG4ErrorInvalidCode;
          add(a1);
          a0 = a1;
          color ^= 1;
        }
      }
      for (size_t k = 0; k < changes.size(); k += 2)
        for (int x = changes[k]; x < (k + 1 < changes.size() ? changes[k + 1] : iWidth); ++x) {
          const size_t bit = size_t(y) * iWidth + size_t(x);
          oBits[bit / 8] |= static_cast<unsigned char>(0x80u >> (bit % 8));
        }
      reference = changes;
      oRows = y + 1;
    }
    for (int i = 0; i < 24; ++i)
      if (Bit(position + uint64_t(i)) != (i == 11 || i == 23)) return PYXG4ErrorNoEndOfBlock;
    return 0;
  }
};

// The fast decoder and the literal one agree on result, error, rows and
// every bit.
::testing::AssertionResult SameAsLiteral(const std::vector<unsigned char>& iData, int iWidth, int iHeight)
{
  LiteralDecoder literal{iData, int(iData.size())};
  std::vector<unsigned char> expected;
  int expectedRows = 0;
  const int expectedError = literal.Decode(iWidth, iHeight, expected, expectedRows);
  const Decoded decoded = Decode(iData, iWidth, iHeight, int(iData.size()));
  if (decoded.result != (expectedError ? PYXG4CodingFailed : PYXG4Success) || decoded.error != expectedError || decoded.rows != expectedRows ||
      decoded.bitmap.bits != expected)
    return ::testing::AssertionFailure() << iWidth << " x " << iHeight << ", " << iData.size() << " bytes: error "
                                         << decoded.error << " (literal " << expectedError << "), rows "
                                         << decoded.rows << " (literal " << expectedRows << ")";
  return ::testing::AssertionSuccess();
}

// --- libtiff as the peer --------------------------------------------------

void SetG4Fields(TIFF* ioTiff, int iWidth, int iHeight)
{
  TIFFSetField(ioTiff, TIFFTAG_IMAGEWIDTH, uint32_t(iWidth));
  TIFFSetField(ioTiff, TIFFTAG_IMAGELENGTH, uint32_t(iHeight));
  TIFFSetField(ioTiff, TIFFTAG_BITSPERSAMPLE, uint16_t(1));
  TIFFSetField(ioTiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
  TIFFSetField(ioTiff, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_CCITTFAX4));
  TIFFSetField(ioTiff, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_MINISWHITE));  // 1 is black
  TIFFSetField(ioTiff, TIFFTAG_FILLORDER, uint16_t(FILLORDER_MSB2LSB));
  TIFFSetField(ioTiff, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
  TIFFSetField(ioTiff, TIFFTAG_ROWSPERSTRIP, uint32_t(iHeight));
}

// The Group 4 data libtiff writes for the bitmap (one strip).
std::vector<unsigned char> LibtiffEncode(const Bitmap& iBitmap)
{
  const std::string path = TempPath("encode.tif");
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  if (!tiff) return {};
  SetG4Fields(tiff, iBitmap.width, iBitmap.height);
  std::vector<unsigned char> rows = iBitmap.PaddedRows();
  const size_t stride = (size_t(iBitmap.width) + 7) / 8;
  for (int y = 0; y < iBitmap.height; ++y) TIFFWriteScanline(tiff, rows.data() + y * stride, uint32_t(y), 0);
  TIFFClose(tiff);
  tiff = TIFFOpen(path.c_str(), "r");
  if (!tiff) return {};
  std::vector<unsigned char> data(size_t(TIFFRawStripSize(tiff, 0)));
  const tmsize_t read = TIFFReadRawStrip(tiff, 0, data.data(), tmsize_t(data.size()));
  TIFFClose(tiff);
  std::remove(path.c_str());
  data.resize(read > 0 ? size_t(read) : 0);
  return data;
}

// The bitmap libtiff decodes from Group 4 data; false if libtiff refuses it.
bool LibtiffDecode(const std::vector<unsigned char>& iData, int iWidth, int iHeight, Bitmap& oBitmap)
{
  const std::string path = TempPath("decode.tif");
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  if (!tiff) return false;
  SetG4Fields(tiff, iWidth, iHeight);
  std::vector<unsigned char> data = iData;
  TIFFWriteRawStrip(tiff, 0, data.data(), tmsize_t(data.size()));
  TIFFClose(tiff);
  tiff = TIFFOpen(path.c_str(), "r");
  if (!tiff) return false;
  const size_t stride = (size_t(iWidth) + 7) / 8;
  std::vector<unsigned char> rows(stride * size_t(iHeight));
  const tmsize_t read = TIFFReadEncodedStrip(tiff, 0, rows.data(), tmsize_t(rows.size()));
  TIFFClose(tiff);
  std::remove(path.c_str());
  if (read != tmsize_t(rows.size())) return false;
  oBitmap = Bitmap::FromPaddedRows(iWidth, iHeight, rows);
  return true;
}

struct PeerCase {
  const char* name;
  Bitmap bitmap;
};

std::vector<PeerCase> PeerCases()
{
  std::vector<PeerCase> cases;
  cases.push_back({"random 50%", RandomBitmap(97, 41, 0.5, 1)});
  cases.push_back({"random 5%", RandomBitmap(300, 60, 0.05, 2)});
  cases.push_back({"random 95%", RandomBitmap(123, 30, 0.95, 3)});
  cases.push_back({"text-like", TextLikeBitmap(1728, 120, 4)});
  cases.push_back({"text-like odd width", TextLikeBitmap(333, 77, 5)});
  cases.push_back({"all white", FilledBitmap(1728, 20, false)});
  cases.push_back({"all black", FilledBitmap(1728, 20, true)});
  cases.push_back({"all black narrow", FilledBitmap(5, 7, true)});
  cases.push_back({"long runs", LongRunsBitmap()});
  // Rows wider than the decoder holds in its window at once (16384 pixels).
  cases.push_back({"text-like, wide rows", TextLikeBitmap(40000, 5, 13)});
  for (int period : {1, 2, 3, 7})
    for (int width : {31, 64, 65, 200}) cases.push_back({"stripes", StripesBitmap(width, 14, period)});
  for (int width = 1; width <= 70; ++width)
    cases.push_back({"width sweep", RandomBitmap(width, 9, width % 3 ? 0.3 : 0.7, 100 + unsigned(width))});
  for (Bitmap& row : RunCodeBitmaps()) cases.push_back({"every run code (white runs, then black runs)", row});
  return cases;
}

// --- tests ------------------------------------------------------------------

TEST(CCITTG4, OurDataDecodesWithLibtiffAndWithOurDecoder)
{
  TIFFSetWarningHandler(nullptr);
  for (const PeerCase& c : PeerCases()) {
    SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(c.bitmap.width) + " x " +
                 std::to_string(c.bitmap.height));
    const Encoded encoded = Encode(c.bitmap);
    ASSERT_EQ(encoded.result, PYXG4Success);
    ASSERT_EQ(encoded.error, 0);
    Bitmap peer(1, 1);
    ASSERT_TRUE(LibtiffDecode(encoded.data, c.bitmap.width, c.bitmap.height, peer));
    EXPECT_TRUE(SameBitmap(c.bitmap, peer));
    const Decoded decoded = Decode(encoded.data, c.bitmap.width, c.bitmap.height, int(encoded.data.size()));
    EXPECT_EQ(decoded.result, PYXG4Success);
    EXPECT_EQ(decoded.error, 0);
    EXPECT_EQ(decoded.rows, c.bitmap.height);
    EXPECT_TRUE(SameBitmap(c.bitmap, decoded.bitmap));
  }
}

TEST(CCITTG4, LibtiffDataDecodesAndMatchesOurCodingBitForBit)
{
  TIFFSetWarningHandler(nullptr);
  for (const PeerCase& c : PeerCases()) {
    SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(c.bitmap.width) + " x " +
                 std::to_string(c.bitmap.height));
    const std::vector<unsigned char> peer = LibtiffEncode(c.bitmap);
    ASSERT_FALSE(peer.empty());
    // libtiff pads the data to whole bytes and no more.
    const Decoded decoded = Decode(peer, c.bitmap.width, c.bitmap.height, int(peer.size()));
    EXPECT_EQ(decoded.result, PYXG4Success);
    EXPECT_EQ(decoded.error, 0);
    EXPECT_EQ(decoded.rows, c.bitmap.height);
    EXPECT_TRUE(SameBitmap(c.bitmap, decoded.bitmap));
    // T.6 leaves no choice of codes, so both coders must give the same
    // bits; ours adds a zero byte when the bits end on a byte boundary.
    const Encoded ours = Encode(c.bitmap);
    ASSERT_GE(ours.data.size(), peer.size());
    EXPECT_LE(ours.data.size(), peer.size() + 1);
    EXPECT_TRUE(std::equal(peer.begin(), peer.end(), ours.data.begin()));
  }
}

TEST(CCITTG4, LengthCountsTheBitsPlusOne)
{
  // An all-white row against a white reference is one V0 code (1 bit), so
  // a one-row bitmap makes 1 + 24 = 25 bits and an eight-row one 32 bits.
  const struct {
    int height;
    int length;
    std::vector<unsigned char> bytes;
  } cases[] = {
      {1, 4, {0x80, 0x08, 0x00, 0x80}},        // 1 000000000001 000000000001, padded
      {8, 5, {0xFF, 0x00, 0x10, 0x01, 0x00}},  // 8 V0, the EOFB, then the zero byte
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.height);
    const Encoded encoded = Encode(FilledBitmap(13, c.height, false));
    EXPECT_EQ(encoded.result, PYXG4Success);
    EXPECT_EQ(int(encoded.data.size()), c.length);
    EXPECT_EQ(encoded.data, c.bytes);
  }
}

TEST(CCITTG4, RowsAreNotByteAligned)
{
  // The diagonal of a 3 x 3 bitmap is bits 0, 4 and 8.
  Bitmap diagonal(3, 3);
  diagonal.bits = {0x88, 0x80};
  ASSERT_TRUE(diagonal.Get(0, 0) && diagonal.Get(1, 1) && diagonal.Get(2, 2) && !diagonal.Get(0, 1));
  const Encoded encoded = Encode(diagonal);
  ASSERT_EQ(encoded.result, PYXG4Success);
  Bitmap peer(1, 1);
  ASSERT_TRUE(LibtiffDecode(encoded.data, 3, 3, peer));
  EXPECT_TRUE(SameBitmap(diagonal, peer));
  // The decoder writes exactly the two bytes of the bitmap.
  std::vector<unsigned char> out(4, 0xEE);
  int size[2] = {3, 3};
  int rows = 0;
  int error = 0;
  EXPECT_EQ(CCITT_G4_dec(encoded.data.data(), int(encoded.data.size()), size, out.data(), rows, error), PYXG4Success);
  EXPECT_EQ(out, (std::vector<unsigned char>{0x88, 0x80, 0xEE, 0xEE}));
}

TEST(CCITTG4, EncoderStopsAtItsCapacity)
{
  const Bitmap bitmap = TextLikeBitmap(200, 40, 9);
  const Encoded full = Encode(bitmap);
  ASSERT_EQ(full.result, PYXG4Success);
  const int needed = int(full.data.size());
  for (int capacity : {0, 1, needed / 2, needed - 1}) {
    SCOPED_TRACE(capacity);
    std::vector<unsigned char> data(size_t(needed) + 8, 0xEE);
    int size[2] = {bitmap.width, bitmap.height};
    int room = capacity;
    int length = -1;
    int error = -1;
    EXPECT_EQ(CCITT_G4_enc(bitmap.bits.data(), size, room, data.data(), length, error), PYXG4CodingFailed);
    EXPECT_EQ(error, PYXG4ErrorNoRoom);
    EXPECT_EQ(length, 0);
    for (size_t i = size_t(capacity); i < data.size(); ++i) ASSERT_EQ(data[i], 0xEE) << "byte " << i;
  }
  std::vector<unsigned char> data(static_cast<size_t>(needed));
  int size[2] = {bitmap.width, bitmap.height};
  int room = needed;
  int length = -1;
  int error = -1;
  EXPECT_EQ(CCITT_G4_enc(bitmap.bits.data(), size, room, data.data(), length, error), PYXG4Success);
  EXPECT_EQ(data, full.data);
}

TEST(CCITTG4, EncoderZeroesItsCapacityPastTheData)
{
  for (const Bitmap& bitmap : {TextLikeBitmap(200, 40, 9), FilledBitmap(13, 8, false), RandomBitmap(64, 3, 0.5, 7)}) {
    const Encoded full = Encode(bitmap);
    ASSERT_EQ(full.result, PYXG4Success);
    for (int spare : {0, 1, 7, 8, 9, 100}) {
      SCOPED_TRACE(std::to_string(bitmap.width) + " x " + std::to_string(bitmap.height) + ", spare " +
                   std::to_string(spare));
      int capacity = int(full.data.size()) + spare;
      std::vector<unsigned char> data(size_t(capacity) + 4, 0xEE);
      int size[2] = {bitmap.width, bitmap.height};
      int length = -1;
      int error = -1;
      ASSERT_EQ(CCITT_G4_enc(bitmap.bits.data(), size, capacity, data.data(), length, error), PYXG4Success);
      ASSERT_EQ(length, int(full.data.size()));
      EXPECT_TRUE(std::equal(full.data.begin(), full.data.end(), data.begin()));
      for (int i = length; i < capacity; ++i) ASSERT_EQ(data[size_t(i)], 0) << "byte " << i;
      for (size_t i = size_t(capacity); i < data.size(); ++i) ASSERT_EQ(data[i], 0xEE) << "byte " << i;
    }
  }
}

TEST(CCITTG4, BadArgumentsTouchNothing)
{
  unsigned char bits[4] = {0x12, 0x34, 0x56, 0x78};
  unsigned char data[16] = {0x80, 0x00, 0x08, 0x00};
  const struct {
    const char* what;
    int width, height;
    bool nullBuffer, nullData;
    int length;
    int decodeResult;
  } decodes[] = {
      {"width 0", 0, 1, false, false, 4, PYXG4BadBitmap},
      {"height 0", 1, 0, false, false, 4, PYXG4BadBitmap},
      {"negative width", -5, 1, false, false, 4, PYXG4BadBitmap},
      {"null output", 1, 1, true, false, 4, PYXG4BadBitmap},
      {"null data", 1, 1, false, true, 4, PYXG4BadCodedData},
      {"length 0", 1, 1, false, false, 0, PYXG4BadCodedData},
      {"size checked before data", 0, 1, false, true, 0, PYXG4BadBitmap},
  };
  for (const auto& c : decodes) {
    SCOPED_TRACE(c.what);
    unsigned char out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    int size[2] = {c.width, c.height};
    int rows = -1;
    int error = -1;
    EXPECT_EQ(CCITT_G4_dec(c.nullData ? nullptr : data, c.length, size, c.nullBuffer ? nullptr : out, rows, error),
              c.decodeResult);
    EXPECT_EQ(error, PYXG4ErrorBadArgument);
    EXPECT_EQ(rows, 0);
    for (unsigned char b : out) EXPECT_EQ(b, 0xEE);
  }
  int rows = -1;
  int error = -1;
  EXPECT_EQ(CCITT_G4_dec(data, 4, nullptr, bits, rows, error), PYXG4BadBitmap);

  const struct {
    const char* what;
    int width, height;
    bool nullBits, nullData;
    int capacity;
    int encodeResult;
  } encodes[] = {
      {"width 0", 0, 1, false, false, 16, PYXG4BadBitmap},
      {"height 0", 1, 0, false, false, 16, PYXG4BadBitmap},
      {"null bitmap", 1, 1, true, false, 16, PYXG4BadBitmap},
      {"negative capacity", 1, 1, false, false, -1, PYXG4BadCodedData},
      {"null output", 1, 1, false, true, 16, PYXG4BadCodedData},
  };
  for (const auto& c : encodes) {
    SCOPED_TRACE(c.what);
    unsigned char out[16];
    std::fill(std::begin(out), std::end(out), 0xEE);
    int size[2] = {c.width, c.height};
    int capacity = c.capacity;
    int length = -1;
    int encodeError = -1;
    EXPECT_EQ(CCITT_G4_enc(c.nullBits ? nullptr : bits, size, capacity, c.nullData ? nullptr : out, length,
                           encodeError),
              c.encodeResult);
    EXPECT_EQ(encodeError, PYXG4ErrorBadArgument);
    EXPECT_EQ(length, 0);
    for (unsigned char b : out) EXPECT_EQ(b, 0xEE);
  }
}

// Packs a string of '0' and '1' into bytes, most significant bit first.
std::vector<unsigned char> Bits(const std::string& iBits)
{
  std::vector<unsigned char> bytes((iBits.size() + 7) / 8, 0);
  for (size_t i = 0; i < iBits.size(); ++i)
    if (iBits[i] == '1') bytes[i / 8] |= static_cast<unsigned char>(0x80u >> (i % 8));
  return bytes;
}

const std::string kEOFB = "000000000001000000000001";

// Rows repeated from the row above code as runs of V0 codes, which the
// decoder takes many at a time: runs longer than its 32-bit look-ahead,
// runs that end with the row and go on in the next, data cut short inside
// a run, and data that is mostly 1 bits.
TEST(CCITTG4, DecoderMatchesTheLiteralAlgorithm)
{
  for (int width : {1, 2, 31, 32, 33, 63, 64, 65, 97, 300}) {
    for (int period : {1, 2, 3, 5}) {
      SCOPED_TRACE(::testing::Message() << "width " << width << ", period " << period);
      const Bitmap bitmap = StripesBitmap(width, 13, period);
      const Encoded encoded = Encode(bitmap);
      ASSERT_EQ(encoded.result, PYXG4Success);
      ASSERT_TRUE(SameAsLiteral(encoded.data, width, bitmap.height));
      for (size_t length = 1; length < encoded.data.size(); ++length)
        ASSERT_TRUE(SameAsLiteral(std::vector<unsigned char>(encoded.data.begin(), encoded.data.begin() + length),
                                  width, bitmap.height));
      // The same data read with a smaller height leaves bits that are no EOFB.
      ASSERT_TRUE(SameAsLiteral(encoded.data, width, bitmap.height - 1));
    }
  }
  std::mt19937 random(5);
  for (int trial = 0; trial < 3000; ++trial) {
    const int width = 1 + int(random() % 80);
    const int height = 1 + int(random() % 8);
    std::vector<unsigned char> data(1 + random() % 40);
    for (unsigned char& b : data) b = random() % 4 ? 0xFF : static_cast<unsigned char>(random());
    ASSERT_TRUE(SameAsLiteral(data, width, height)) << "trial " << trial;
  }
  const Bitmap text = TextLikeBitmap(700, 60, 3);
  ASSERT_TRUE(SameAsLiteral(Encode(text).data, text.width, text.height));
  const Bitmap runs = LongRunsBitmap();
  ASSERT_TRUE(SameAsLiteral(Encode(runs).data, runs.width, runs.height));
}

TEST(CCITTG4, CodingErrors)
{
  const struct {
    const char* what;
    int width, height;
    std::string bits;
    int error;
    int rows;
  } cases[] = {
      {"end-of-line code in place of a mode code", 8, 2, "1" + kEOFB + kEOFB, PYXG4ErrorInvalidCode, 1},
      {"extension code", 8, 1, "0000001111" + kEOFB + kEOFB, PYXG4ErrorInvalidCode, 0},
      {"end-of-line code in place of a white run", 8, 1, "001" "000000000001" + kEOFB + kEOFB, PYXG4ErrorInvalidCode, 0},
      // H, white 5 (1100), black 4 (011): 9 pixels in a row of 8.
      {"horizontal runs beyond the row", 8, 1, "001" "1100" "011" + kEOFB + kEOFB, PYXG4ErrorInvalidCode, 0},
      // VR1 against the white reference puts a1 at 9 in a row of 8.
      {"vertical change beyond the row", 8, 1, "011" + kEOFB + kEOFB, PYXG4ErrorInvalidCode, 0},
      // Row 0 is H, white 4 (1011), black 2 (11), then V0: 00001100. In
      // row 1, V0 puts a1 at b1 = 4; VL3 from b1 = 6 would put the next
      // change at 3, left of a0.
      {"vertical change left of a0", 8, 2, "001" "1011" "11" "1" "1" "0000010" + kEOFB + kEOFB, PYXG4ErrorInvalidCode, 1},
      {"end of block missing", 8, 2, "1" "1" + std::string(24, '0') + kEOFB, PYXG4ErrorNoEndOfBlock, 2},
      {"end of block damaged", 8, 1, "1" "000000000001000000000011" + kEOFB, PYXG4ErrorNoEndOfBlock, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<unsigned char> data = Bits(c.bits);
    std::vector<unsigned char> out((size_t(c.width) * c.height + 7) / 8 + 4, 0xEE);
    int size[2] = {c.width, c.height};
    int rows = -1;
    int error = -1;
    EXPECT_EQ(CCITT_G4_dec(data.data(), int(data.size()), size, out.data(), rows, error), PYXG4CodingFailed);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(rows, c.rows);
    // Nothing beyond the bitmap is written.
    for (size_t i = out.size() - 4; i < out.size(); ++i) EXPECT_EQ(out[i], 0xEE);
  }
}

TEST(CCITTG4, EndOfBlockRemovedAfterAllRows)
{
  const Bitmap bitmap = TextLikeBitmap(150, 33, 11);
  Encoded encoded = Encode(bitmap);
  ASSERT_EQ(encoded.result, PYXG4Success);
  // Clear the 24 end-of-block bits, which end one zero byte (or up to
  // seven padding bits and a zero byte) before the end of the data.
  const std::vector<unsigned char> withoutEnd = [&] {
    std::vector<unsigned char> data = encoded.data;
    // Find the end-of-block: the last 1 bit in the data ends it.
    size_t last = data.size() * 8;
    while (last > 0 && !((data[(last - 1) / 8] >> (7 - (last - 1) % 8)) & 1)) --last;
    for (size_t bit = last - 24; bit < last; ++bit) data[bit / 8] &= static_cast<unsigned char>(~(0x80u >> (bit % 8)));
    return data;
  }();
  const Decoded decoded = Decode(withoutEnd, bitmap.width, bitmap.height, int(withoutEnd.size()));
  EXPECT_EQ(decoded.result, PYXG4CodingFailed);
  EXPECT_EQ(decoded.error, PYXG4ErrorNoEndOfBlock);
  EXPECT_EQ(decoded.rows, bitmap.height);
  EXPECT_TRUE(SameBitmap(bitmap, decoded.bitmap));
}

TEST(CCITTG4, TruncatedDataStopsWithoutReadingPastItsLength)
{
  const struct {
    Bitmap bitmap;
    int step;  // of the lengths tried
  } cases[] = {
      {TextLikeBitmap(90, 25, 12), 1},
      // Rows wider than the decoder's window, cut inside a row after some of
      // it was written out.
      {TextLikeBitmap(40000, 4, 14), 37},
  };
  for (const auto& c : cases) {
    const Bitmap& bitmap = c.bitmap;
    const Encoded encoded = Encode(bitmap);
    ASSERT_EQ(encoded.result, PYXG4Success);
    for (int length = 1; length < int(encoded.data.size()); length += c.step) {
      SCOPED_TRACE(std::to_string(bitmap.width) + " wide, " + std::to_string(length) + " bytes");
      // A copy of exactly `length` bytes, so that ASan sees any read beyond.
      const std::vector<unsigned char> data(encoded.data.begin(), encoded.data.begin() + length);
      const Decoded decoded = Decode(data, bitmap.width, bitmap.height, length);
      if (decoded.result == PYXG4Success) {
        // Only the zero byte that follows bits ending on a byte boundary may
        // be cut off without harm.
        EXPECT_EQ(length, int(encoded.data.size()) - 1);
        EXPECT_EQ(encoded.data.back(), 0);
        EXPECT_EQ(decoded.rows, bitmap.height);
      } else if (decoded.error == PYXG4ErrorNoEndOfBlock) {
        EXPECT_EQ(decoded.result, PYXG4CodingFailed);
        EXPECT_EQ(decoded.rows, bitmap.height);
      } else {
        EXPECT_EQ(decoded.result, PYXG4CodingFailed);
        EXPECT_EQ(decoded.error, PYXG4ErrorDataTooShort);
        EXPECT_LT(decoded.rows, bitmap.height);
      }
      // The rows reported done are right; the rest is white.
      for (int y = 0; y < bitmap.height; ++y)
        for (int x = 0; x < bitmap.width; ++x)
          ASSERT_EQ(decoded.bitmap.Get(x, y), y < decoded.rows && bitmap.Get(x, y)) << x << ", " << y;
    }
  }
}

TEST(CCITTG4, GarbageNeverOverrunsTheBitmap)
{
  std::mt19937 random(77);
  for (int trial = 0; trial < 2000; ++trial) {
    const int width = 1 + int(random() % 40);
    const int height = 1 + int(random() % 6);
    std::vector<unsigned char> data(1 + random() % 24);
    for (unsigned char& b : data) b = static_cast<unsigned char>(random());
    const size_t bytes = (size_t(width) * height + 7) / 8;
    std::vector<unsigned char> out(bytes + 8, 0xEE);
    int size[2] = {width, height};
    int rows = -1;
    int error = -1;
    const int result = CCITT_G4_dec(data.data(), int(data.size()), size, out.data(), rows, error);
    ASSERT_TRUE((result == PYXG4Success && error == PYXG4NoError) || (result == PYXG4CodingFailed && (error == PYXG4ErrorInvalidCode || error == PYXG4ErrorNoEndOfBlock || error == PYXG4ErrorDataTooShort)))
        << "trial " << trial << ": result " << result << ", error " << error;
    ASSERT_TRUE(rows >= 0 && rows <= height);
    for (size_t i = bytes; i < out.size(); ++i) ASSERT_EQ(out[i], 0xEE) << "trial " << trial;
  }
}

TEST(CCITTG4, CallsOnSeveralThreadsDoNotInterfere)
{
  std::vector<Bitmap> bitmaps;
  for (unsigned i = 0; i < 4; ++i) bitmaps.push_back(TextLikeBitmap(400 + int(i) * 37, 80, 20 + i));
  std::vector<int> failures(bitmaps.size(), 0);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < bitmaps.size(); ++i)
    threads.emplace_back([&, i] {
      for (int repeat = 0; repeat < 20; ++repeat) {
        const Encoded encoded = Encode(bitmaps[i]);
        const Decoded decoded = Decode(encoded.data, bitmaps[i].width, bitmaps[i].height, int(encoded.data.size()));
        if (encoded.result != PYXG4Success || decoded.result != PYXG4Success || decoded.bitmap.bits != bitmaps[i].bits) ++failures[i];
      }
    });
  for (std::thread& thread : threads) thread.join();
  for (size_t i = 0; i < failures.size(); ++i) EXPECT_EQ(failures[i], 0) << "thread " << i;
}


// --- zero-length runs, as other encoders write them ------------------------

std::string RunBits(bool iBlack, int iRun)
{
  const PYXT4Code& code = (iBlack ? kT4BlackTerminating : kT4WhiteTerminating)[iRun];
  std::string bits;
  for (int i = code.length - 1; i >= 0; --i) bits += ((code.code >> i) & 1) ? '1' : '0';
  return bits;
}

std::string ModeBits(int iMode)
{
  const PYXT4Code& code = kT4ModeCodes[iMode];
  std::string bits;
  for (int i = code.length - 1; i >= 0; --i) bits += ((code.code >> i) & 1) ? '1' : '0';
  return bits;
}

// A zero-length run leaves two changes at one place. They change no pixel
// of their row, but the next row's b1 and b2 count them, as libtiff does;
// the rows below tell the two readings apart.
TEST(CCITTG4, ZeroLengthRunsDecodeAsLibtiffDecodesThem)
{
  const std::string H = ModeBits(PYXT4ModeH), P = ModeBits(PYXT4ModeP), V0 = "1", VL3 = ModeBits(PYXT4ModeVL3);
  const struct {
    const char* what;
    int width, height;
    std::string bits;
  } cases[] = {
      // Row 0 black at 3 and 4; row 1 the same behind two zero-length runs
      // at its start; row 2 then begins with b1 at 0.
      {"two zero-length runs at the start of a row", 8, 3,
       H + RunBits(false, 3) + RunBits(true, 2) + V0 + H + RunBits(false, 0) + RunBits(true, 0) + V0 + V0 + V0 +
           V0 + V0 + V0},
      // VL3 puts a1 at 5; a horizontal code from there starts with a black
      // run of 0.
      {"a zero-length first run after a vertical code", 8, 2,
       VL3 + H + RunBits(true, 0) + RunBits(false, 2) + V0 + V0 + V0},
      // H leaves a0 at 5; VL3 from b1 = 8 puts a1 on a0.
      {"a vertical change onto a0", 8, 2, H + RunBits(false, 2) + RunBits(true, 3) + VL3 + V0 + V0 + V0 + V0},
      // Row 0 changes at 1, 3, 3, 6; row 1 starts with a pass code.
      {"a pass code over a zero-length run", 8, 2,
       H + RunBits(false, 1) + RunBits(true, 2) + H + RunBits(false, 0) + RunBits(true, 3) + V0 + P + V0 + V0 + V0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<unsigned char> data = Bits(c.bits + kEOFB);
    const libtiff_group4::Decoding peer =
        libtiff_group4::Decode(data.data(), data.size(), uint32_t(c.width), uint32_t(c.height));
    ASSERT_TRUE(peer.clean);
    const Decoded ours = Decode(data, c.width, c.height, int(data.size()));
    EXPECT_EQ(ours.result, PYXG4Success);
    EXPECT_EQ(ours.error, 0);
    EXPECT_TRUE(SameBitmap(Bitmap::FromPaddedRows(c.width, c.height, peer.rows), ours.bitmap));
    EXPECT_EQ(libtiff_group4::Compare(data.data(), data.size(), c.width, c.height), "");
  }
}

// Zero-length runs let a row have more runs than pixels; libtiff refuses a
// row of more runs than its run array holds (twice the width rounded up to
// 32, less one), and so does ours, at the same count.
TEST(CCITTG4, RowsOfMoreRunsThanLibtiffHoldsAreRefusedAsLibtiffRefusesThem)
{
  const std::string H = ModeBits(PYXT4ModeH), P = ModeBits(PYXT4ModeP);
  const std::string zeroRuns = H + RunBits(false, 0) + RunBits(true, 0);  // two runs, no pixel
  const struct {
    const char* what;
    int width;
    int pairs;  // of zero-length runs at the row's start
    std::string tail;
    int error;
  } cases[] = {
      // 31 pairs and the last run make 63 runs of the 64 - 1 allowed.
      {"V0 to the end, at the limit", 1, 31, "1", 0},
      {"V0 to the end, one pair more", 1, 32, "1", PYXG4ErrorInvalidCode},
      // A horizontal code to the end adds two runs.
      {"H to the end, one run beyond", 8, 31, H + RunBits(false, 8) + RunBits(true, 0), PYXG4ErrorInvalidCode},
      {"H to the end, at the limit", 8, 30, H + RunBits(false, 8) + RunBits(true, 0), 0},
      // A pass to the end leaves one run to close the row.
      {"pass to the end, at the limit", 8, 31, P, 0},
      {"pass to the end, one pair more", 8, 32, P, PYXG4ErrorInvalidCode},
      {"width 33, at the limit", 33, 63, "1", 0},
      {"width 33, one pair more", 33, 64, "1", PYXG4ErrorInvalidCode},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bits;
    for (int i = 0; i < c.pairs; ++i) bits += zeroRuns;
    const std::vector<unsigned char> data = Bits(bits + c.tail + kEOFB);
    const Decoded ours = Decode(data, c.width, 1, int(data.size()));
    EXPECT_EQ(ours.error, c.error);
    const libtiff_group4::Decoding peer = libtiff_group4::Decode(data.data(), data.size(), uint32_t(c.width), 1);
    EXPECT_EQ(peer.clean, c.error == PYXG4NoError);
    EXPECT_EQ(libtiff_group4::Compare(data.data(), data.size(), c.width, 1), "");
  }
}

// Random sequences of codes, zero-length runs and vertical changes onto a0
// among them, ended by the EOFB: where libtiff decodes every row cleanly,
// ours gives the same rows, and where ours succeeds, so does libtiff.
TEST(CCITTG4, RandomCodeSequencesDecodeAsLibtiffDecodesThem)
{
  std::mt19937 random(21);
  int bothDecoded = 0;
  for (int trial = 0; trial < 4000; ++trial) {
    const int width = 1 + int(random() % 16);
    const int height = 1 + int(random() % 3);
    std::string bits;
    bool black = false;  // the colour a horizontal code starts with, as the encoder would track it
    for (int code = 0; code < 1 + int(random() % 24); ++code) {
      const unsigned pick = random() % 12;
      if (pick < 4) {
        bits += "1";
        black = !black;
      } else if (pick < 6) {
        const int mode = PYXT4ModeVR1 + int(random() % 6);
        bits += ModeBits(mode);
        black = !black;
      } else if (pick < 7) {
        bits += ModeBits(PYXT4ModeP);
      } else {
        const int run1 = random() % 2 ? 0 : int(random() % 8);
        const int run2 = random() % 2 ? 0 : int(random() % 8);
        bits += ModeBits(PYXT4ModeH) + RunBits(black, run1) + RunBits(!black, run2);
      }
      if (random() % 8 == 0) black = random() % 2;
    }
    const std::vector<unsigned char> data = Bits(bits + kEOFB);
    const std::string difference = libtiff_group4::Compare(data.data(), data.size(), width, height);
    ASSERT_EQ(difference, "") << "trial " << trial << ", bits " << bits;
    const Decoded ours = Decode(data, width, height, int(data.size()));
    bothDecoded += ours.result == PYXG4Success;
  }
  // Enough sequences make whole pages for the comparison to mean something.
  EXPECT_GT(bothDecoded, 100);
}

// A fax page (1728 pixels wide) coded by libtiff's encoder, which writes a
// zero-length white run in horizontal mode where a row starts black and a
// zero-length last run where a row's last change is far from b1.
TEST(CCITTG4, FaxPageFromLibtiffsEncoderDecodesEqual)
{
  Bitmap page = TextLikeBitmap(1728, 400, 17);
  // Every other row black from the left edge, and every other row black
  // to the right edge.
  for (int y = 100; y < 140; y += 2)
    for (int x = 0; x < 40 + y % 9; ++x) page.Set(x, y, true);
  for (int y = 201; y < 231; y += 2)
    for (int x = 1700 - y % 7; x < 1728; ++x) page.Set(x, y, true);
  const std::vector<unsigned char> rows = page.PaddedRows();
  const std::vector<unsigned char> data = libtiff_group4::Encode(rows.data(), 1728, 400);
  ASSERT_FALSE(data.empty());
  LiteralDecoder literal{data, int(data.size())};
  std::vector<unsigned char> literalBits;
  int literalRows = 0;
  ASSERT_EQ(literal.Decode(1728, 400, literalBits, literalRows), 0);
  EXPECT_GT(literal.zeroLengthRuns, 5);
  const Decoded ours = Decode(data, 1728, 400, int(data.size()));
  EXPECT_EQ(ours.result, PYXG4Success);
  EXPECT_EQ(ours.rows, 400);
  EXPECT_TRUE(SameBitmap(page, ours.bitmap));
  EXPECT_EQ(libtiff_group4::Compare(data.data(), data.size(), 1728, 400), "");
}

// The standard fax page coded by another encoder, which writes zero-length
// horizontal runs: libtiff's decoding of its strip, row for row.
TEST(CCITTG4, FaxTestPageDecodesAsLibtiffDecodesIt)
{
  TIFFSetWarningHandler(nullptr);
  const std::string path = std::string(PYX_TEST_DATA_DIR) + "/codecs/fax_page_2453x3369_g4.tif";
  TIFF* tiff = TIFFOpen(path.c_str(), "r");
  ASSERT_NE(tiff, nullptr);
  uint32_t width = 0, height = 0;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
  ASSERT_EQ(width, 2453u);
  ASSERT_EQ(height, 3369u);
  std::vector<unsigned char> data(size_t(TIFFRawStripSize(tiff, 0)));
  ASSERT_EQ(TIFFReadRawStrip(tiff, 0, data.data(), tmsize_t(data.size())), tmsize_t(data.size()));
  const size_t stride = (size_t(width) + 7) / 8;
  std::vector<unsigned char> rows(stride * height);
  ASSERT_EQ(TIFFReadEncodedStrip(tiff, 0, rows.data(), tmsize_t(rows.size())), tmsize_t(rows.size()));
  TIFFClose(tiff);

  const Decoded ours = Decode(data, int(width), int(height), int(data.size()));
  EXPECT_EQ(ours.result, PYXG4Success);
  EXPECT_EQ(ours.error, 0);
  EXPECT_EQ(ours.rows, int(height));
  EXPECT_TRUE(SameBitmap(Bitmap::FromPaddedRows(int(width), int(height), rows), ours.bitmap));
  LiteralDecoder literal{data, int(data.size())};
  std::vector<unsigned char> literalBits;
  int literalRows = 0;
  EXPECT_EQ(literal.Decode(int(width), int(height), literalBits, literalRows), 0);
  EXPECT_GT(literal.zeroLengthRuns, 0);
}

// --- sizes from callers ------------------------------------------------------

// A bitmap above the pixel limit is refused before anything is allocated;
// 16 bytes of data were enough to make the decoder ask for 16 GB.
TEST(CCITTG4, SizesAboveThePixelLimitAreRefusedBeforeAllocating)
{
  const struct {
    const char* what;
    int width, height;
  } cases[] = {
      {"width INT_MAX", INT_MAX, 1},
      {"height INT_MAX", 1, INT_MAX},
      {"65536 squared", 65536, 65536},
      {"one pixel above the limit", 16384, 16385},
  };
  unsigned char data[16] = {0x80, 0x08, 0x00, 0x80};
  unsigned char bits[16] = {};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int size[2] = {c.width, c.height};
    int rows = -1, error = -1, length = -1, capacity = int(sizeof bits);
    ResetLargestAllocation();
    EXPECT_EQ(CCITT_G4_dec(data, int(sizeof data), size, bits, rows, error), PYXG4BadBitmap);
    EXPECT_EQ(error, PYXG4ErrorBadArgument);
    EXPECT_EQ(CCITT_G4_enc(bits, size, capacity, data, length, error), PYXG4BadBitmap);
    EXPECT_EQ(error, PYXG4ErrorBadArgument);
    EXPECT_LT(LargestAllocation(), size_t{4096});
  }
}

// Within the limit, the decoder's working memory follows the data, not
// the width: a change costs at least one bit.
TEST(CCITTG4, WideRowsFromShortDataNeedLittleMemory)
{
  const int width = 1 << 28;
  std::vector<unsigned char> bits(size_t(width) / 8);
  const std::vector<unsigned char> data = Bits("1" + kEOFB);  // one white row
  int size[2] = {width, 1};
  int rows = -1, error = -1;
  ResetLargestAllocation();
  EXPECT_EQ(CCITT_G4_dec(data.data(), int(data.size()), size, bits.data(), rows, error), PYXG4Success);
  EXPECT_EQ(rows, 1);
  EXPECT_LT(LargestAllocation(), size_t{4096});
  int capacity = 64;
  std::vector<unsigned char> coded(64);
  int length = -1;
  ResetLargestAllocation();
  EXPECT_EQ(CCITT_G4_enc(bits.data(), size, capacity, coded.data(), length, error), PYXG4Success);
  EXPECT_EQ(std::vector<unsigned char>(coded.begin(), coded.begin() + length), Bits("1" + kEOFB + "0000000"));
  EXPECT_LT(LargestAllocation(), size_t{4096});
}

}  // namespace
