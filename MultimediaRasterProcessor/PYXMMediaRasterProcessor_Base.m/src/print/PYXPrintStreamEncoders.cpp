#include "PYXPrintStreamEncoders.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <ios>
#include <ostream>
#include <vector>

#if defined(__GLIBCXX__)
#include <cxxabi.h>
#endif

#include "print/PYXPrtImageBytes.h"

// The encoders are compiled once per instruction set: Highway's
// foreach_target includes this file again for each. What the public
// functions below need outside of them is compiled once.
#ifndef PYX_PRINT_STREAM_ENCODERS_ONCE
#define PYX_PRINT_STREAM_ENCODERS_ONCE
namespace {

// std::ostream::write and std::ostream::flush as the ASCII85 writer calls
// them, a line at a time, without the sentry object each call constructs:
// with a few characters per call the sentries cost a fifth of the time.
// For a stream tied to no other, not unit-buffered and throwing no
// exceptions (what the writers are normally given) a sentry does only what
// is done here: nothing when the stream is not good (failbit added when it
// is bad), badbit when the buffer writes less than asked, fails its sync
// or throws. Any other stream takes the ostream calls themselves.
class LineWriter {
 public:
  explicit LineWriter(std::ostream& ioStream)
      : _stream(ioStream),
        _direct(!ioStream.tie() && !(ioStream.flags() & std::ios_base::unitbuf) &&
                ioStream.exceptions() == std::ios_base::goodbit)
  {
  }

  void Write(const char* iText, std::streamsize iCount)
  {
    if (!_direct) {
      _stream.write(iText, iCount);
      return;
    }
    if (!Ready()) return;
    Guard([&] { return _stream.rdbuf()->sputn(iText, iCount) == iCount; });
  }

  void Flush()
  {
    if (!_direct) {
      _stream.flush();
      return;
    }
    if (!_stream.rdbuf() || !Ready()) return;
    Guard([&] { return _stream.rdbuf()->pubsync() != -1; });
  }

 private:
  bool Ready()
  {
    if (_stream.good()) return true;
    if (_stream.bad()) _stream.setstate(std::ios_base::failbit);
    return false;
  }

  template <typename Call>
  void Guard(Call iCall)
  {
    try {
      if (!iCall()) _stream.setstate(std::ios_base::badbit);
#if defined(__GLIBCXX__)
    } catch (abi::__forced_unwind&) {
      // Thread cancellation must go on, as it does through std::ostream.
      _stream.setstate(std::ios_base::badbit);
      throw;
#endif
    } catch (...) {
      _stream.setstate(std::ios_base::badbit);
    }
  }

  std::ostream& _stream;
  const bool _direct;
};

// DumpImage and DumpMask encode their bytes in blocks of this size.
constexpr size_t kDumpBlockBytes = 1024;

bool HasPrintableBytes(PYXPixelImageFormat iFormat)
{
  return iFormat == L || iFormat == LA || iFormat == RGB || iFormat == RGBA;
}

}  // namespace
#endif  // PYX_PRINT_STREAM_ENCODERS_ONCE

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "print/PYXPrintStreamEncoders.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/cache_control.h>
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace PYXPrintStreamVectors {
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

// The emulated target runs the plain loops.
#if HWY_TARGET == HWY_EMU128 || HWY_TARGET == HWY_SCALAR
#define PYX_PRINT_PLAIN_TARGET 1
#else
#define PYX_PRINT_PLAIN_TARGET 0
#endif

// A line break follows every group read at a nonzero multiple of this offset.
constexpr size_t kLineBreakOffset = 80;

// The run-length coder hands its coded bytes to the ASCII85 encoder once this
// many are pending and no literal is open. The buffer holds the most that can
// be pending then: under 896 before a literal opens, plus its length byte,
// 127 literal bytes, a two-byte repeat that stays open for folding, the
// repeat that follows and the end byte (1028 in all).
constexpr size_t kRunFlushBytes = 896;
constexpr size_t kRunBufferBytes = 1280;

constexpr unsigned char kRunEndByte = 128;

// The characters of the two base-85 digits of every value below 85 * 85,
// most significant first: half a group in one look-up.
struct DigitPairs {
  char pair[85 * 85][2];
};

constexpr DigitPairs MakeDigitPairs()
{
  DigitPairs table{};
  for (int value = 0; value < 85 * 85; ++value) {
    table.pair[value][0] = static_cast<char>('!' + value / 85);
    table.pair[value][1] = static_cast<char>('!' + value % 85);
  }
  return table;
}

constexpr DigitPairs kDigitPairs = MakeDigitPairs();

// Writes the five digits of iValue, most significant first, at oText.
void PutDigits(uint32_t iValue, char* oText)
{
  const uint32_t high = iValue / (85 * 85);  // the first three digits
  const uint32_t low = iValue - high * (85 * 85);
  // high / 7225 for high below 2^20 (high is below 594,468): the
  // multiplier is 2^33 / 7225 rounded up, exact over that range, and
  // cheaper than the general 32-bit division.
  const uint32_t first = static_cast<uint32_t>((static_cast<uint64_t>(high) * 1188919u) >> 33);
  const uint32_t middle = high - first * (85 * 85);
  oText[0] = static_cast<char>('!' + first);
  std::memcpy(oText + 1, kDigitPairs.pair[middle], 2);
  std::memcpy(oText + 3, kDigitPairs.pair[low], 2);
}

uint32_t BigEndianGroup(const unsigned char* iBytes)
{
  return (static_cast<uint32_t>(iBytes[0]) << 24) | (static_cast<uint32_t>(iBytes[1]) << 16) |
         (static_cast<uint32_t>(iBytes[2]) << 8) | static_cast<uint32_t>(iBytes[3]);
}

// Writes the characters of iGroups whole groups at oText; returns the end.
char* PutGroups(const unsigned char* iData, size_t iGroups, char* oText)
{
  for (size_t group = 0; group < iGroups; ++group) {
    const uint32_t value = BigEndianGroup(iData + 4 * group);
    if (value == 0) {
      *oText++ = 'z';
    } else {
      PutDigits(value, oText);
      oText += 5;
    }
  }
  return oText;
}

#if !PYX_PRINT_PLAIN_TARGET
// The text of the groups in iWords (none of them 0), 5 characters each, at
// oText. The same arithmetic as PutDigits, a lane at a time: whatever is
// below 7225 is worked in 16 bits, where the products that overflow still
// leave the right remainder. Each 128-bit block of four groups becomes 20
// characters: byte shuffles within the block place every group's first
// digit and its other four.
// Stores the 20 characters of every block: its 16 bytes of iText, then the
// last four of iTails. Block by block from registers where vectors have a
// fixed size, through memory where they do not.
template <class D8>
HWY_INLINE void StoreTexts(D8 iD8, hn::Vec<D8> iText, hn::Vec<D8> iTails, char* oText)
{
#if HWY_HAVE_SCALABLE
  HWY_ALIGN uint8_t texts[hn::MaxLanes(iD8)];
  HWY_ALIGN uint8_t lasts[hn::MaxLanes(iD8)];
  hn::Store(iText, iD8, texts);
  hn::Store(iTails, iD8, lasts);
  for (size_t b = 0; b < hn::Lanes(iD8) / 16; ++b, oText += 20) {
    std::memcpy(oText, texts + 16 * b, 16);
    std::memcpy(oText + 16, lasts + 16 * b + 12, 4);
  }
#else
  if constexpr (hn::MaxLanes(iD8) <= 16) {
    hn::StoreU(iText, iD8, reinterpret_cast<uint8_t*>(oText));
    const hn::Repartition<uint32_t, D8> d32;
    const uint32_t last = hn::ExtractLane(hn::BitCast(d32, iTails), 3);
    std::memcpy(oText + 16, &last, 4);
  } else {
    const hn::Half<D8> half;
    StoreTexts(half, hn::LowerHalf(half, iText), hn::LowerHalf(half, iTails), oText);
    StoreTexts(half, hn::UpperHalf(half, iText), hn::UpperHalf(half, iTails), oText + 20 * (hn::MaxLanes(half) / 16));
  }
#endif
}

template <class D>
HWY_INLINE void PutGroupTexts(D iD, hn::Vec<D> iWords, char* oText)
{
  const hn::Repartition<uint64_t, D> d64;
  const hn::Repartition<uint16_t, D> d16;
  const hn::Repartition<uint8_t, D> d8;
  // The groups are big-endian.
  alignas(16) static constexpr uint8_t kSwap[16] = {3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12};
  const auto value = hn::BitCast(iD, hn::TableLookupBytes(hn::BitCast(d8, iWords), hn::LoadDup128(d8, kSwap)));
  // value / 7225: the 64-bit product by 2^44 / 7225 rounded up, for the
  // even and the odd lanes apart.
  const auto byHigh = hn::Set(iD, 0x9121B243u);
  const auto evenHigh = hn::ShiftRight<44>(hn::MulEven(value, byHigh));
  const auto oddHigh =
      hn::ShiftRight<44>(hn::MulEven(hn::BitCast(iD, hn::ShiftRight<32>(hn::BitCast(d64, value))), byHigh));
  const auto high = hn::BitCast(iD, hn::Or(evenHigh, hn::ShiftLeft<32>(oddHigh)));
  // high / 7225, high being below 2^20, as in PutDigits.
  const auto byFirst = hn::Set(iD, 1188919u);
  const auto evenFirst = hn::ShiftRight<33>(hn::MulEven(high, byFirst));
  const auto oddFirst =
      hn::ShiftRight<33>(hn::MulEven(hn::BitCast(iD, hn::ShiftRight<32>(hn::BitCast(d64, high))), byFirst));
  const auto first = hn::BitCast(iD, hn::Or(evenFirst, hn::ShiftLeft<32>(oddFirst)));
  // The last two digits (from value - high * 7225) in the low half of each
  // lane and the middle two (from high - first * 7225) in its high half,
  // both worked at once in 16 bits: the remainders are below 7225, so the
  // products that overflow still leave them right.
  const auto base = hn::Set(d16, static_cast<uint16_t>(85 * 85));
  const auto dividends = hn::OddEven(hn::BitCast(d16, hn::ShiftLeft<16>(high)), hn::BitCast(d16, value));
  const auto quotients = hn::OddEven(hn::BitCast(d16, hn::ShiftLeft<16>(first)), hn::BitCast(d16, high));
  const auto pairs = hn::Sub(dividends, hn::Mul(quotients, base));
  // x / 85 for x below 7225 is (x * 49345) >> 22: each half's first digit,
  // then its second.
  const auto firsts = hn::ShiftRight<6>(hn::MulHigh(pairs, hn::Set(d16, static_cast<uint16_t>(49345))));
  const auto seconds = hn::Sub(pairs, hn::Mul(firsts, hn::Set(d16, static_cast<uint16_t>(85))));
  // Digits are below 85, so a byte each: the bytes of a lane are then the
  // fourth, fifth, second and third digit; turned by half a lane, the
  // second to the fifth in order.
  const auto tail = hn::RotateRight<16>(hn::BitCast(iD, hn::Or(firsts, hn::ShiftLeft<8>(seconds))));
  // '!' added to every byte: of first's lanes only the lowest byte is
  // placed.
  const auto exclamation = hn::Set(d8, static_cast<uint8_t>('!'));
  const auto heads = hn::Add(hn::BitCast(d8, first), exclamation);
  const auto tails = hn::Add(hn::BitCast(d8, tail), exclamation);
  // Within each block: the first digit of group g at 5 g, its others at
  // 5 g + 1 to 5 g + 4; the last group's others, past the 16 bytes of the
  // block, come from the tails' last four bytes.
  alignas(16) static constexpr uint8_t kHeadAt[16] = {0, 128, 128, 128, 128, 4, 128, 128, 128, 128, 8, 128, 128, 128, 128, 12};
  alignas(16) static constexpr uint8_t kTailAt[16] = {128, 0, 1, 2, 3, 128, 4, 5, 6, 7, 128, 8, 9, 10, 11, 128};
  const auto text = hn::Or(hn::TableLookupBytesOr0(heads, hn::LoadDup128(d8, kHeadAt)),
                           hn::TableLookupBytesOr0(tails, hn::LoadDup128(d8, kTailAt)));
  StoreTexts(d8, text, tails, oText);
}

// PutGroups a vector of groups at a time where none of them is 0, then
// four at a time, then one at a time.
template <class D>
HWY_INLINE size_t PutVectors(D iD, const unsigned char* iData, size_t iGroups, char*& ioText)
{
  const hn::Repartition<uint8_t, D> d8;
  const size_t lanes = hn::Lanes(iD);
  size_t group = 0;
  for (; group + lanes <= iGroups; group += lanes) {
    const auto words = hn::BitCast(iD, hn::LoadU(d8, iData + 4 * group));
    if (!hn::AllFalse(iD, hn::Eq(words, hn::Zero(iD)))) {
      ioText = PutGroups(iData + 4 * group, lanes, ioText);
      continue;
    }
    PutGroupTexts(iD, words, ioText);
    ioText += 5 * lanes;
  }
  return group;
}

char* PutGroupsVector(const unsigned char* iData, size_t iGroups, char* oText)
{
  size_t group = PutVectors(hn::ScalableTag<uint32_t>(), iData, iGroups, oText);
  group += PutVectors(hn::CappedTag<uint32_t, 4>(), iData + 4 * group, iGroups - group, oText);
  return PutGroups(iData + 4 * group, iGroups - group, oText);
}
#endif

// Where each byte of a span equals the byte after it, 64 positions at a
// time: bit k of the word of the block at base is set when bytes base + k
// and base + k + 1 are equal. The last byte of the span has no byte after
// it, so its bit is never set. One comparison per block serves every run
// that starts in it, and each run is then found by a bit scan, where a
// vector scan per run compared the bytes again from each run's start.
class PairMask {
 public:
  PairMask(const unsigned char* iBytes, size_t iLength) : _bytes(iBytes), _length(iLength) {}

  // The first pair at or after iAt (< length), or length - 1 when there is
  // none: the bytes from iAt up to it are runs of one.
  size_t NextPair(size_t iAt)
  {
    for (;;) {
      if (iAt + 1 >= _length) return _length - 1;
      // Block sets the base the shift takes, so it is called first.
      const uint64_t word = Block(iAt);
      const uint64_t pairs = word >> (iAt - _base);
      if (pairs != 0) return iAt + hwy::Num0BitsBelowLS1Bit_Nonzero64(pairs);
      iAt = _base + 64;
    }
  }

  // The last byte of the run that holds byte iAt (< length): the first
  // position at or after iAt whose bit is clear, length - 1 at most.
  size_t RunEnd(size_t iAt)
  {
    for (;;) {
      const uint64_t word = Block(iAt);
      const uint64_t ends = ~word >> (iAt - _base);
      if (ends != 0) return iAt + hwy::Num0BitsBelowLS1Bit_Nonzero64(ends);
      iAt = _base + 64;
    }
  }

 private:
  // The word of the block that holds iAt (< length).
  uint64_t Block(size_t iAt)
  {
    const size_t base = iAt - iAt % 64;
    if (base != _base) {
      _base = base;
      // The image is read once, front to back, with too much work between
      // blocks for the processor to fetch ahead on its own in time: the
      // bytes this far ahead are asked for. A hint only, which reads
      // nothing.
      if (_length - base > kPrefetchBytes) hwy::Prefetch(_bytes + base + kPrefetchBytes);
      // Positions of the block with a byte after them in the span.
      const size_t count = std::min<size_t>(64, _length - 1 - base);
      if (count == 64) {
        _pairs = Compare(_bytes + base);
      } else {
        // The last block compares a copy, so that no read passes the end
        // of the span; the bits of the copy's padding are cleared.
        unsigned char last[65] = {};
        std::memcpy(last, _bytes + base, count + 1);
        _pairs = Compare(last) & ((uint64_t{1} << count) - 1);
      }
    }
    return _pairs;
  }

  // The word of the 64 positions at iBytes, which reads 65 bytes.
  static uint64_t Compare(const unsigned char* iBytes)
  {
    uint64_t pairs = 0;
#if PYX_PRINT_PLAIN_TARGET
    for (size_t k = 0; k < 64; ++k) pairs |= static_cast<uint64_t>(iBytes[k] == iBytes[k + 1]) << k;
#else
    // Vectors of 16, 32 or 64 bytes, all of which divide the block; where
    // the size is only known at run time, 16.
#if HWY_HAVE_SCALABLE
    const hn::CappedTag<uint8_t, 16> d;
#else
    const hn::CappedTag<uint8_t, 64> d;
#endif
    const size_t lanes = hn::Lanes(d);
    for (size_t k = 0; k < 64; k += lanes) {
      uint8_t bits[8] = {};
      hn::StoreMaskBits(d, hn::Eq(hn::LoadU(d, iBytes + k), hn::LoadU(d, iBytes + k + 1)), bits);
      for (size_t b = 0; b < lanes / 8; ++b) pairs |= static_cast<uint64_t>(bits[b]) << (k + 8 * b);
    }
#endif
    return pairs;
  }

  static constexpr size_t kPrefetchBytes = 2048;

  const unsigned char* _bytes;
  size_t _length;
  size_t _base = SIZE_MAX;
  uint64_t _pairs = 0;
};

void WriteASCII85(ostream_withassign& ioStream, const unsigned char* iData, size_t iLength)
{
  if (!iData) return;
  // A line at a time, each written with one call, since the stream's own
  // cost per call outweighs the encoding of a few groups: 21 groups on the
  // first line, 20 on the others, 5 characters each at most, and the
  // newline.
  char line[21 * 5 + 1];
#if PYX_PRINT_PLAIN_TARGET
  constexpr auto putGroups = PutGroups;
#else
  constexpr auto putGroups = PutGroupsVector;
#endif
  LineWriter writer(ioStream);
  const size_t whole = iLength - iLength % 4;
  size_t offset = 0;
  while (offset < whole) {
    // The group read at the next nonzero multiple of 80 ends the line.
    const size_t lastOfLine = offset == 0 ? kLineBreakOffset : offset - 4 + kLineBreakOffset;
    const size_t end = std::min(whole, lastOfLine + 4);
    char* text = putGroups(iData + offset, (end - offset) / 4, line);
    offset = end;
    const bool lineEnds = end == lastOfLine + 4;
    if (lineEnds) *text++ = '\n';
    writer.Write(line, static_cast<std::streamsize>(text - line));
    // The newline went out with the line; the flush is what std::endl adds.
    if (lineEnds) writer.Flush();
  }
  const size_t rest = iLength - whole;
  if (rest == 0) return;
  unsigned char last[4] = {0, 0, 0, 0};
  std::memcpy(last, iData + whole, rest);
  PutDigits(BigEndianGroup(last), line);
  writer.Write(line, static_cast<std::streamsize>(rest + 1));
}

// The run-length coder. In writing mode (with a stream) it keeps the coded
// bytes in a buffer and hands them to DumpASCII85; in measuring mode it only
// counts them. Only the flushing differs between the modes: measuring holds
// no reference to an open literal, so it may set bytes aside earlier.
class RunLengthCoder {
 public:
  // iStream null: measuring. iEarlyExit: give up once the bytes set aside
  // reach iCount - 2, iCount being the number of bytes to code.
  RunLengthCoder(ostream_withassign* iStream, bool iEarlyExit, uint64_t iCount)
      : _stream(iStream), _earlyExit(iEarlyExit), _count(iCount), _buffer(iStream ? kRunBufferBytes : 0)
  {
  }

  // Codes a run of iLength (>= 1) bytes equal to iByte. False when the early
  // exit has fired.
  bool Feed(unsigned char iByte, uint64_t iLength);

  // Writing mode, a literal open with room for three more bytes: codes a
  // run of two bytes equal to iByte that a run of one follows, as Feed
  // would, and returns true; otherwise codes nothing and returns false.
  // Feed writes the pair as a repeat and, at the run of one, folds it back
  // into the literal; while the literal holds its reference nothing is
  // flushed in between, so appending the two bytes to the literal at once
  // leaves the same bytes and state for the run of one.
  bool FoldPair(unsigned char iByte)
  {
    if (!Writing() || _state != State::Literal || _literalCount > 124) return false;
    assert(_reference != kNoReference && _pending + 2 < kRunBufferBytes);
    _buffer[_reference] = static_cast<unsigned char>(_buffer[_reference] + 2);
    _buffer[_pending] = iByte;
    _buffer[_pending + 1] = iByte;
    _pending += 2;
    _literalCount += 2;
    return true;
  }

  // Codes iCount runs of one byte each, the bytes at iBytes (each differs
  // from the next). The same as iCount calls of Feed. iReadable (>= iCount)
  // bytes from iBytes may be read.
  bool FeedSingles(const unsigned char* iBytes, size_t iCount, size_t iReadable);

  // Writing mode: stores the end byte and writes everything still pending.
  void Finish()
  {
    Put(kRunEndByte);
    if (_stream) WriteASCII85(*_stream, _buffer.data(), _pending);
  }

  // Coded bytes so far, end byte included once Finish has run.
  uint64_t Total() const { return _flushed + _pending; }

 private:
  enum class State { Start, Literal, AfterRepeat, AfterPair };

  static constexpr size_t kNoReference = SIZE_MAX;
  // The most bytes a literal holds.
  static constexpr size_t kLiteralBytes = 128;

  bool Writing() const { return _stream != nullptr; }

  void Put(unsigned char iByte)
  {
    if (Writing()) {
      assert(_pending < kRunBufferBytes);
      _buffer[_pending] = iByte;
    }
    ++_pending;
  }

  void PutRepeat(uint64_t iLength, unsigned char iByte)
  {
    Put(static_cast<unsigned char>(257 - iLength));
    Put(iByte);
  }

  // Run before every step of the state machine. False: the early exit fires.
  bool BeforeStep();

  ostream_withassign* _stream;
  bool _earlyExit;
  uint64_t _count;
  std::vector<unsigned char> _buffer;  // writing mode only
  State _state = State::Start;
  size_t _pending = 0;
  uint64_t _flushed = 0;
  int _literalCount = 0;  // bytes in the open literal, less 1
  bool _pair = false;     // the last step wrote a two-byte repeat after a literal
  size_t _reference = kNoReference;  // buffer index of the open literal's length byte
};

HWY_INLINE bool RunLengthCoder::BeforeStep()
{
  if (_earlyExit && _count >= 2 && _flushed >= _count - 2) return false;
  if (_pending >= kRunFlushBytes && _reference == kNoReference) {
    // Whole groups only, so that the pieces concatenate to one ASCII85 text.
    const size_t keep = _pending % 4;
    const size_t out = _pending - keep;
    _flushed += out;
    if (Writing()) {
      WriteASCII85(*_stream, _buffer.data(), out);
      std::memmove(_buffer.data(), _buffer.data() + out, keep);
    }
    _pending = keep;
  }
  return true;
}

HWY_INLINE bool RunLengthCoder::Feed(unsigned char iByte, uint64_t iLength)
{
  for (;;) {
    if (!BeforeStep()) return false;
    switch (_state) {
      case State::Start:
      case State::AfterRepeat:
        if (iLength == 1) {
          if (Writing()) _reference = _pending;
          Put(0);
          Put(iByte);
          _literalCount = 0;
          _state = State::Literal;
          return true;
        }
        _reference = kNoReference;
        _state = State::AfterRepeat;
        if (iLength <= 128) {
          PutRepeat(iLength, iByte);
          return true;
        }
        PutRepeat(128, iByte);
        iLength -= 128;
        break;
      case State::Literal:
        if (iLength == 1) {
          // Writing holds the reference for as long as a literal is open.
          assert(!Writing() || _reference != kNoReference);
          if (Writing()) ++_buffer[_reference];
          Put(iByte);
          if (++_literalCount == 127) {
            _reference = kNoReference;
            _state = State::Start;
          }
          return true;
        }
        _state = State::AfterPair;
        if (iLength <= 128) {
          PutRepeat(iLength, iByte);
          // A two-byte repeat keeps the literal open: a single byte after it
          // folds it back into the literal, which costs nothing.
          _pair = iLength == 2;
          if (!_pair) _reference = kNoReference;
          return true;
        }
        PutRepeat(128, iByte);
        iLength -= 128;
        _reference = kNoReference;
        break;
      case State::AfterPair:
        if (iLength == 1 && _pair && _literalCount < 126) {
          assert(!Writing() || _reference != kNoReference);
          if (Writing()) {
            _buffer[_reference] = static_cast<unsigned char>(_buffer[_reference] + 2);
            _buffer[_pending - 2] = _buffer[_pending - 1];
          }
          _literalCount += 2;
          _pair = false;
          if (_literalCount == 127) {
            _reference = kNoReference;
            _state = State::Start;
          } else {
            _state = State::Literal;
          }
          break;
        }
        _pair = false;
        if (_reference != kNoReference && _buffer[_reference] >= 126) _reference = kNoReference;
        _state = State::AfterRepeat;
        break;
    }
  }
}

HWY_INLINE bool RunLengthCoder::FeedSingles(const unsigned char* iBytes, size_t iCount, size_t iReadable)
{
  while (iCount > 0) {
    if (_state == State::Literal) {
      const size_t take = std::min(iCount, static_cast<size_t>(127 - _literalCount));
      if (Writing()) {
        // While a literal is open, writing holds its reference, so the
        // steps that append to it cannot flush; and writing never exits
        // early. The bytes that fit go in at once.
        assert(!_earlyExit && _reference != kNoReference);
        _buffer[_reference] = static_cast<unsigned char>(_buffer[_reference] + take);
        // A copy of a fixed size is a few vector moves where one of a
        // varying size goes through the library's choice by size, which
        // the random lengths of the literals' pieces defeat. The bytes past
        // the piece land past the pending ones, which are all that is
        // ever read, and are written again before they are.
        if (iReadable >= kLiteralBytes && _pending + kLiteralBytes <= _buffer.size())
          std::memcpy(_buffer.data() + _pending, iBytes, kLiteralBytes);
        else
          std::memcpy(_buffer.data() + _pending, iBytes, take);
        _pending += take;
        _literalCount += static_cast<int>(take);
      } else {
        // Measuring holds no reference, so each step's check leaves fewer
        // than 896 pending. Until the count gets there again, the checks
        // of the steps that follow neither flush nor find the flushed count
        // changed: only the first step's check and those at 896 count.
        for (size_t done = 0; done < take;) {
          if (!BeforeStep()) return false;
          assert(_pending < kRunFlushBytes);
          const size_t quiet = std::min(take - done, kRunFlushBytes - _pending);
          _pending += quiet;
          _literalCount += static_cast<int>(quiet);
          done += quiet;
        }
      }
      if (_literalCount == 127) {
        _reference = kNoReference;
        _state = State::Start;
      }
      iBytes += take;
      iCount -= take;
      iReadable -= take;
      continue;
    }
    if (!Feed(*iBytes, 1)) return false;
    ++iBytes;
    --iCount;
    --iReadable;
  }
  return true;
}

// Runs the run-length coder over iImage. iStream null: measuring.
int CodeRuns(ostream_withassign* iStream, int iAlphaMode, const PYXPixelImage* iImage, int iBottomUp, bool iEarlyExit)
{
  if (!iImage) return 0;
  const PYXPixelImageFormat format = iImage->GetFormat();
  if (!HasPrintableBytes(format)) return 0;
  int width = 0;
  int height = 0;
  iImage->GetSize(width, height);
  const uint64_t pixels = (width > 0 && height > 0) ? static_cast<uint64_t>(width) * static_cast<uint64_t>(height) : 0;
  const uint64_t bytesPerPixel = static_cast<uint64_t>(iImage->GetbytesPerPixel());

  // Only flattening drops the alpha byte, so only then is it left out of
  // the count: any other alpha mode codes every byte the walk delivers.
  PYXInternal::PYXPrtImageBytes source(*iImage, iBottomUp, iAlphaMode);
  RunLengthCoder coder(iStream, iEarlyExit, source.Size());
  // The open run: runLength bytes equal to runByte, perhaps continued by the
  // next span.
  unsigned char runByte = 0;
  uint64_t runLength = 0;
  const unsigned char* data = nullptr;
  size_t length = 0;
  while (source.Next(data, length)) {
    PairMask pairs(data, length);
    // The first byte not yet in the open run.
    size_t at = 0;
    if (runLength == 0 || data[0] == runByte) {
      runByte = data[0];
      at = pairs.RunEnd(0) + 1;
      runLength += at;
    }
    while (at < length) {
      const size_t pairAt = pairs.NextPair(at);
      // pairAt > at: the byte at at is a run of one, ended within the span.
      const bool folded = runLength == 2 && pairAt > at && coder.FoldPair(runByte);
      if (!folded && !coder.Feed(runByte, runLength)) return 0;
      if (!coder.FeedSingles(data + at, pairAt - at, length - at)) return 0;
      runByte = data[pairAt];
      at = pairs.RunEnd(pairAt) + 1;
      runLength = at - pairAt;
    }
  }
  if (runLength > 0 && !coder.Feed(runByte, runLength)) return 0;
  coder.Finish();
  if (iStream) return 1;
  // The bound counts the alpha byte even where it is not coded.
  return coder.Total() > pixels * bytesPerPixel ? 0 : 1;
}

#undef PYX_PRINT_PLAIN_TARGET

}  // namespace HWY_NAMESPACE
}  // namespace PYXPrintStreamVectors
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

namespace PYXPrintStreamVectors {
HWY_EXPORT(WriteASCII85);
HWY_EXPORT(CodeRuns);
}  // namespace PYXPrintStreamVectors

void DumpASCII85(ostream_withassign& ioStream, const unsigned char* iData, size_t iLength)
{
  using namespace PYXPrintStreamVectors;
  HWY_DYNAMIC_DISPATCH(WriteASCII85)(ioStream, iData, iLength);
}

namespace {

int CodeRuns(ostream_withassign* iStream, int iAlphaMode, const PYXPixelImage* iImage, int iBottomUp, bool iEarlyExit)
{
  using namespace PYXPrintStreamVectors;
  return HWY_DYNAMIC_DISPATCH(CodeRuns)(iStream, iAlphaMode, iImage, iBottomUp, iEarlyExit);
}

}  // namespace

HRESULT DumpImage(ostream_withassign& ioStream, const PYXPixelImage* iImage, int iBottomUp)
{
  if (!iImage || !HasPrintableBytes(iImage->GetFormat())) return E_FAIL;
  PYXInternal::PYXPrtImageBytes source(*iImage, iBottomUp, 1);
  std::array<unsigned char, kDumpBlockBytes> block{};
  size_t filled = 0;
  const unsigned char* data = nullptr;
  size_t length = 0;
  while (source.Next(data, length)) {
    while (length > 0) {
      const size_t take = std::min(length, kDumpBlockBytes - filled);
      std::memcpy(block.data() + filled, data, take);
      data += take;
      length -= take;
      filled += take;
      if (filled < kDumpBlockBytes) break;
      DumpASCII85(ioStream, block.data(), kDumpBlockBytes);
      filled = 0;
    }
  }
  if (filled > 0) DumpASCII85(ioStream, block.data(), filled);
  return S_OK;
}

HRESULT DumpMask(ostream_withassign& ioStream, const PYXPixelImage* iImage, int)
{
  if (!iImage) return E_FAIL;
  const PYXPixelImageFormat format = iImage->GetFormat();
  if (format != LA && format != RGBA) return E_FAIL;
  const unsigned char* pixels = iImage->GetPixelsToRead();
  if (!pixels) return E_FAIL;
  int width = 0;
  int height = 0;
  iImage->GetSize(width, height);
  if (width <= 0 || height <= 0) return S_OK;

  const size_t bytesPerPixel = format == LA ? 2 : 4;
  const size_t rowBytes = static_cast<size_t>(width) * bytesPerPixel;
  std::array<unsigned char, kDumpBlockBytes> block{};
  size_t filled = 0;
  const auto store = [&](unsigned char iBits) {
    block[filled] = iBits;
    if (++filled < kDumpBlockBytes) return;
    DumpASCII85(ioStream, block.data(), kDumpBlockBytes);
    filled = 0;
  };
  for (int row = height - 1; row >= 0; --row) {
    const unsigned char* alpha = pixels + static_cast<size_t>(row) * rowBytes + bytesPerPixel - 1;
    unsigned bits = 0;
    int used = 0;
    for (int column = 0; column < width; ++column, alpha += bytesPerPixel) {
      bits = (bits << 1) | (*alpha == 0 ? 1u : 0u);
      if (++used < 8) continue;
      store(static_cast<unsigned char>(bits));
      bits = 0;
      used = 0;
    }
    if (used > 0) store(static_cast<unsigned char>(bits << (8 - used)));
  }
  if (filled > 0) DumpASCII85(ioStream, block.data(), filled);
  return S_OK;
}

int IsRLECompressible(ostream_withassign&, int iAlphaMode, const PYXPixelImage* iImage, int iBottomUp)
{
  return CodeRuns(nullptr, iAlphaMode, iImage, iBottomUp, true);
}

int RunLengthEncode(ostream_withassign& ioStream, int iAlphaMode, const PYXPixelImage* iImage, int iBottomUp,
                    int iSizeOnly)
{
  return CodeRuns(iSizeOnly == 0 ? &ioStream : nullptr, iAlphaMode, iImage, iBottomUp, iSizeOnly == 1);
}

#endif  // HWY_ONCE
