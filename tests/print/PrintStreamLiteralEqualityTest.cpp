// The print stream writers against literal versions written here: the
// iterator stepped a byte at a time, groups encoded by repeated division,
// and the run-length state machine step by step. Text and flushes must be
// identical, for every format, row order and alpha mode, and for sizes that
// cross the 1024-byte blocks, the 896-byte flushes, the 80-byte lines and
// the pieces in which the writers read the image.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <vector>

#include "PrintTestSupport.h"

namespace {

using namespace pyxprinttest;

// ASCII85 as the plain algorithm states it: one group at a time, "z" put as
// a character, five digits inserted as a string, a line ended after every
// group read at a nonzero multiple of 80.
void LiteralASCII85(std::ostream& ioStream, const unsigned char* iData, size_t iLength)
{
  size_t offset = 0;
  for (; offset + 4 <= iLength; offset += 4) {
    uint32_t value = 0;
    for (int k = 0; k < 4; ++k) value = value << 8 | iData[offset + k];
    if (value == 0) {
      ioStream.put('z');
    } else {
      char digits[6] = {};
      for (int place = 4; place >= 0; --place, value /= 85) digits[place] = static_cast<char>('!' + value % 85);
      ioStream << digits;
    }
    if (offset != 0 && offset % 80 == 0) ioStream << std::endl;
  }
  const size_t rest = iLength - offset;
  if (rest == 0) return;
  uint32_t value = 0;
  for (size_t k = 0; k < 4; ++k) value = value << 8 | (k < rest ? iData[offset + k] : 0);
  char digits[6] = {};
  for (int place = 4; place >= 0; --place, value /= 85) digits[place] = static_cast<char>('!' + value % 85);
  digits[rest + 1] = '\0';
  ioStream << digits;
}

// The run-length coder, step by step, with its 1280-byte buffer.
class LiteralRunCoder {
 public:
  LiteralRunCoder(std::ostream* iStream, bool iEarlyExit, uint64_t iCount)
      : _stream(iStream), _earlyExit(iEarlyExit), _count(iCount)
  {
  }

  bool Run(unsigned char iByte, uint64_t iLength)
  {
    for (;;) {
      if (_earlyExit && _count >= 2 && _flushed >= _count - 2) return false;
      if (_pending >= 896 && _reference < 0) {
        const size_t keep = _pending % 4;
        _flushed += _pending - keep;
        if (_stream) {
          LiteralASCII85(*_stream, _buffer.data(), _pending - keep);
          std::vector<unsigned char> rest(_buffer.begin() + (_pending - keep), _buffer.begin() + _pending);
          std::fill(_buffer.begin(), _buffer.end(), 0);
          std::copy(rest.begin(), rest.end(), _buffer.begin());
        }
        _pending = keep;
      }
      switch (_state) {
        case kStart:
        case kAfterRepeat:
          if (iLength == 1) {
            if (_stream) _reference = static_cast<long>(_pending);
            Write(0);
            Write(iByte);
            _literal = 0;
            _state = kLiteral;
            return true;
          }
          _reference = -1;
          _state = kAfterRepeat;
          if (iLength <= 128) {
            Write(static_cast<unsigned char>(257 - iLength));
            Write(iByte);
            return true;
          }
          Write(129);
          Write(iByte);
          iLength -= 128;
          break;
        case kLiteral:
          if (iLength == 1) {
            if (_stream) ++_buffer.at(_reference);
            Write(iByte);
            if (++_literal == 127) {
              _reference = -1;
              _state = kStart;
            }
            return true;
          }
          _state = kAfterPair;
          if (iLength <= 128) {
            Write(static_cast<unsigned char>(257 - iLength));
            Write(iByte);
            _pair = iLength == 2;
            if (!_pair) _reference = -1;
            return true;
          }
          Write(129);
          Write(iByte);
          iLength -= 128;
          _reference = -1;
          break;
        case kAfterPair:
          if (iLength == 1 && _pair && _literal < 126) {
            if (_stream) {
              _buffer.at(_reference) = static_cast<unsigned char>(_buffer.at(_reference) + 2);
              _buffer.at(_pending - 2) = _buffer.at(_pending - 1);
            }
            _literal += 2;
            _pair = false;
            if (_literal == 127) {
              _reference = -1;
              _state = kStart;
            } else {
              _state = kLiteral;
            }
            break;
          }
          _pair = false;
          if (_reference >= 0 && _buffer.at(_reference) >= 126) _reference = -1;
          _state = kAfterRepeat;
          break;
      }
    }
  }

  void Finish()
  {
    Write(128);
    if (_stream) LiteralASCII85(*_stream, _buffer.data(), _pending);
  }

  uint64_t Total() const { return _flushed + _pending; }

 private:
  enum State { kStart, kLiteral, kAfterRepeat, kAfterPair };

  void Write(unsigned char iByte)
  {
    if (_stream) _buffer.at(_pending) = iByte;
    ++_pending;
  }

  std::ostream* _stream;
  bool _earlyExit;
  uint64_t _count;
  std::vector<unsigned char> _buffer = std::vector<unsigned char>(1280, 0);
  State _state = kStart;
  size_t _pending = 0;
  uint64_t _flushed = 0;
  int _literal = 0;
  bool _pair = false;
  long _reference = -1;
};

bool Flattens(PYXPixelImageFormat iFormat, int iAlphaMode) { return iAlphaMode == 1 && (iFormat == LA || iFormat == RGBA); }

// RunLengthEncode and IsRLECompressible done literally: the count of bytes
// (one fewer per pixel where flattening drops alpha), taken one NextChar at
// a time, cut into runs. iStream null: measuring.
int LiteralRunLength(std::ostream* iStream, int iAlphaMode, const PYXPixelImage& iImage, int iBottomUp,
                     bool iEarlyExit)
{
  int width = 0;
  int height = 0;
  iImage.GetSize(width, height);
  const uint64_t pixels = uint64_t(std::max(width, 0)) * uint64_t(std::max(height, 0));
  const uint64_t bpp = uint64_t(iImage.GetbytesPerPixel());
  const uint64_t count = pixels * (Flattens(iImage.GetFormat(), iAlphaMode) ? bpp - 1 : bpp);
  LiteralRunCoder coder(iStream, iEarlyExit, count);
  PYXPrtImageIterator iterator(&iImage, iBottomUp, iAlphaMode);
  unsigned char byte = 0;
  unsigned char runByte = 0;
  uint64_t runLength = 0;
  for (uint64_t taken = 0; taken < count; ++taken) {
    iterator.NextChar(byte);
    if (runLength > 0 && byte == runByte) {
      ++runLength;
      continue;
    }
    if (runLength > 0 && !coder.Run(runByte, runLength)) return 0;
    runByte = byte;
    runLength = 1;
  }
  if (runLength > 0 && !coder.Run(runByte, runLength)) return 0;
  coder.Finish();
  if (iStream) return 1;
  return coder.Total() > pixels * bpp ? 0 : 1;
}

// DumpImage done literally: NextChar into a zeroed block, one
// LiteralASCII85 call per 1024 bytes.
void LiteralDumpImage(std::ostream& ioStream, const PYXPixelImage& iImage, int iBottomUp)
{
  PYXPrtImageIterator iterator(&iImage, iBottomUp, 1);
  std::vector<unsigned char> block(1024, 0);
  size_t filled = 0;
  while (iterator.NextChar(block[filled])) {
    if (++filled < block.size()) continue;
    LiteralASCII85(ioStream, block.data(), block.size());
    std::fill(block.begin(), block.end(), 0);
    filled = 0;
  }
  if (filled > 0) LiteralASCII85(ioStream, block.data(), filled);
}

enum class Content { Random, Runs, PairsAndSingles, Smooth, Uniform, Transparent };

// Bytes of the kinds the coder treats differently: noise (literals), long
// runs, pairs between singles (folding), a gradient with a little noise (a
// mix of all), one value throughout (runs across rows), and noise whose
// alpha bytes are partly at or below 126.
Bytes MakeContent(Content iContent, size_t iCount, uint32_t iSeed)
{
  std::mt19937 random(iSeed);
  Bytes out(iCount);
  switch (iContent) {
    case Content::Random: return RandomBytes(iCount, iSeed);
    case Content::Runs: return RepetitiveBytes(iCount, iSeed);
    case Content::PairsAndSingles: {
      unsigned char value = 0;
      for (size_t i = 0; i < iCount;) {
        value = static_cast<unsigned char>(value + 1 + random() % 200);
        out[i++] = value;
        if (random() % 2 && i < iCount) out[i++] = value;
      }
      return out;
    }
    case Content::Smooth:
      for (size_t i = 0; i < iCount; ++i) out[i] = static_cast<unsigned char>(i / 97 + random() % 2);
      return out;
    case Content::Uniform: return Bytes(iCount, 0x5A);
    case Content::Transparent:
      for (auto& b : out) b = static_cast<unsigned char>(random() % 3 ? 126 + random() % 3 : random());
      return out;
  }
  return out;
}

struct ImageCase {
  int width, height;
  Content content;
};

// Sizes around the boundaries: one pixel, rows shorter and longer than the
// scan width, images crossing many 896-byte flushes and 1024-byte blocks,
// rows of more than 1024 RGBA and 3072 LA pixels (the pieces in which
// flattened rows are read).
const ImageCase kImageCases[] = {
    {1, 1, Content::Random},          {3, 2, Content::Runs},           {17, 1, Content::PairsAndSingles},
    {33, 19, Content::Random},        {64, 48, Content::Runs},         {129, 31, Content::PairsAndSingles},
    {211, 23, Content::Smooth},       {50, 40, Content::Uniform},      {97, 13, Content::Transparent},
    {1100, 3, Content::Random},       {1030, 2, Content::Smooth},      {3100, 2, Content::Transparent},
    {3075, 1, Content::Uniform},      {2, 700, Content::Runs},         {1, 999, Content::PairsAndSingles},
};

const PYXPixelImageFormat kFormats[] = {L, LA, RGB, RGBA};

template <typename Check>
void ForEachImage(Check iCheck)
{
  uint32_t seed = 1;
  for (const ImageCase& c : kImageCases) {
    for (const PYXPixelImageFormat format : kFormats) {
      const Bytes pixels = MakeContent(c.content, size_t(c.width) * c.height * PYXBytesPerPixel(format), seed++);
      ImagePtr image = MakeImage(c.width, c.height, format, pixels);
      for (int bottomUp = 0; bottomUp < 2; ++bottomUp) {
        SCOPED_TRACE(testing::Message() << "format " << format << " " << c.width << "x" << c.height << " content "
                                        << int(c.content) << " bottomUp " << bottomUp);
        iCheck(*image, bottomUp);
      }
    }
  }
}

TEST(PrintLiteralEquality, DumpASCII85LengthsAndZeroGroups)
{
  // Every length up to a few lines, for groups of noise, of zeros every
  // few groups, and of values at the edges of the digit arithmetic.
  std::vector<uint32_t> edges = {0xFFFFFFFFu, 0xFFFFFFFEu, 1u, 84u, 85u, 7224u, 7225u, 614124u, 614125u,
                                 52200624u, 52200625u, 52200626u, 82u * 52200625u, 82u * 52200625u - 1u,
                                 7225u * 594467u - 1u, 7225u * 594467u, 0x80000000u, 0x7FFFFFFFu};
  std::mt19937 random(5);
  const auto groupBytes = [](const std::vector<uint32_t>& iGroups) {
    Bytes bytes;
    for (const uint32_t v : iGroups)
      for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<unsigned char>(v >> shift));
    return bytes;
  };
  std::vector<uint32_t> edgeGroups;
  for (int k = 0; k < 200; ++k) edgeGroups.push_back(edges[random() % edges.size()]);
  std::vector<uint32_t> sparseZeros;
  for (int k = 0; k < 200; ++k) sparseZeros.push_back(k % 7 == 3 || k % 11 == 0 ? 0u : uint32_t(random()));
  const Bytes inputs[] = {RandomBytes(800, 1), groupBytes(edgeGroups), groupBytes(sparseZeros), Bytes(800, 0)};
  for (size_t input = 0; input < std::size(inputs); ++input) {
    for (size_t length = 0; length <= inputs[input].size(); ++length) {
      SCOPED_TRACE(testing::Message() << "input " << input << " length " << length);
      CapturedStream fast;
      CapturedStream literal;
      DumpASCII85(fast.Stream(), inputs[input].data(), length);
      LiteralASCII85(literal.Stream(), inputs[input].data(), length);
      ASSERT_EQ(literal.Text(), fast.Text());
      ASSERT_EQ(literal.Flushes(), fast.Flushes());
    }
  }
}

TEST(PrintLiteralEquality, DumpASCII85ManyValues)
{
  // A million groups of every magnitude, so that each digit takes every
  // value in every place, with zero groups among them.
  std::mt19937 random(9);
  Bytes bytes;
  for (int k = 0; k < 1 << 20; ++k) {
    const uint32_t value = k % 97 == 0 ? 0u : uint32_t(random()) >> (random() % 32);
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<unsigned char>(value >> shift));
  }
  CapturedStream fast;
  CapturedStream literal;
  DumpASCII85(fast.Stream(), bytes.data(), bytes.size());
  LiteralASCII85(literal.Stream(), bytes.data(), bytes.size());
  EXPECT_TRUE(literal.Text() == fast.Text());
  EXPECT_EQ(literal.Flushes(), fast.Flushes());
}

TEST(PrintLiteralEquality, RunLengthEncodeWrites)
{
  ForEachImage([](const PYXPixelImage& iImage, int iBottomUp) {
    for (const int alphaMode : {0, 1, 2}) {
      SCOPED_TRACE(testing::Message() << "alphaMode " << alphaMode);
      CapturedStream fast;
      CapturedStream literal;
      EXPECT_EQ(1, RunLengthEncode(fast.Stream(), alphaMode, &iImage, iBottomUp, 0));
      EXPECT_EQ(1, LiteralRunLength(&literal.Stream(), alphaMode, iImage, iBottomUp, false));
      ASSERT_EQ(literal.Text(), fast.Text());
      EXPECT_EQ(literal.Flushes(), fast.Flushes());
    }
  });
}

TEST(PrintLiteralEquality, RunLengthMeasures)
{
  ForEachImage([](const PYXPixelImage& iImage, int iBottomUp) {
    for (const int alphaMode : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "alphaMode " << alphaMode);
      CapturedStream out;
      const int full = LiteralRunLength(nullptr, alphaMode, iImage, iBottomUp, false);
      const int early = LiteralRunLength(nullptr, alphaMode, iImage, iBottomUp, true);
      EXPECT_EQ(full, RunLengthEncode(out.Stream(), alphaMode, &iImage, iBottomUp, 2));
      EXPECT_EQ(early, RunLengthEncode(out.Stream(), alphaMode, &iImage, iBottomUp, 1));
      EXPECT_EQ(early, IsRLECompressible(out.Stream(), alphaMode, &iImage, iBottomUp));
      EXPECT_EQ("", out.Text());
    }
  });
}

TEST(PrintLiteralEquality, DumpImage)
{
  ForEachImage([](const PYXPixelImage& iImage, int iBottomUp) {
    CapturedStream fast;
    CapturedStream literal;
    EXPECT_EQ(S_OK, DumpImage(fast.Stream(), &iImage, iBottomUp));
    LiteralDumpImage(literal.Stream(), iImage, iBottomUp);
    ASSERT_EQ(literal.Text(), fast.Text());
    EXPECT_EQ(literal.Flushes(), fast.Flushes());
  });
}

// The early exit fires at the first step after the flushed count reaches
// the colour bytes less 2; whether that is before the end depends on where
// the flushes fall to the step. Opaque noise in flattened RGBA rows of
// every width up to a few flushes puts that step everywhere, the last step
// included.
TEST(PrintLiteralEquality, RunLengthEarlyExitAtEveryLength)
{
  int answers[2] = {0, 0};
  for (int width = 1; width <= 1200; ++width) {
    SCOPED_TRACE(testing::Message() << "width " << width);
    Bytes pixels = MakeContent(Content::Random, size_t(width) * 4, uint32_t(width));
    for (size_t alpha = 3; alpha < pixels.size(); alpha += 4) pixels[alpha] = 255;
    ImagePtr image = MakeImage(width, 1, RGBA, pixels);
    CapturedStream out;
    const int early = LiteralRunLength(nullptr, 1, *image, 0, true);
    ASSERT_EQ(early, IsRLECompressible(out.Stream(), 1, image.get(), 0));
    ASSERT_EQ(LiteralRunLength(nullptr, 1, *image, 0, false), RunLengthEncode(out.Stream(), 1, image.get(), 0, 2));
    ++answers[early];
  }
  // Both answers occur, so the sweep does cross the exit.
  EXPECT_GT(answers[0], 0);
  EXPECT_GT(answers[1], 0);
}

}  // namespace
