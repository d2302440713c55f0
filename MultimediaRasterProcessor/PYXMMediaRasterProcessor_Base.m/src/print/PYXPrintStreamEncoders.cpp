#include "PYXPrintStreamEncoders.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <vector>

#include "print/PYXPrtImageBytes.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// DumpImage and DumpMask encode their bytes in blocks of this size.
constexpr size_t kDumpBlockBytes = 1024;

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

bool HasPrintableBytes(PYXPixelImageFormat iFormat)
{
  return iFormat == L || iFormat == LA || iFormat == RGB || iFormat == RGBA;
}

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

#if defined(__x86_64__) && !defined(PYX_NO_CPU_DISPATCH)
// The five digits of each of the eight big-endian groups in iWords (none of
// them 0) as characters: each group's first (oHeads, the low byte of its
// 32-bit lane) and its other four (oTails). The same arithmetic as
// PutDigits, a lane at a time: whatever is below 7225 is worked in 16 bits,
// where the products that overflow still leave the right remainder.
__attribute__((target("avx2"), always_inline)) inline void GroupDigits(__m256i iWords, __m256i& oHeads,
                                                                       __m256i& oTails)
{
  // Byte swap of every 32-bit lane.
  __m256i value = _mm256_or_si256(_mm256_srli_epi16(iWords, 8), _mm256_slli_epi16(iWords, 8));
  value = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(value, 0xB1), 0xB1);
  // value / 7225: the 64-bit product by 2^44 / 7225 rounded up, for the
  // even and the odd lanes apart.
  const __m256i byHigh = _mm256_set1_epi32(static_cast<int>(0x9121B243u));
  const __m256i evenHigh = _mm256_srli_epi64(_mm256_mul_epu32(value, byHigh), 44);
  const __m256i oddHigh = _mm256_srli_epi64(_mm256_mul_epu32(_mm256_srli_epi64(value, 32), byHigh), 44);
  const __m256i high = _mm256_or_si256(evenHigh, _mm256_slli_epi64(oddHigh, 32));
  // high / 7225, high being below 2^20, as in PutDigits.
  const __m256i byFirst = _mm256_set1_epi32(1188919);
  const __m256i evenFirst = _mm256_srli_epi64(_mm256_mul_epu32(high, byFirst), 33);
  const __m256i oddFirst = _mm256_srli_epi64(_mm256_mul_epu32(_mm256_srli_epi64(high, 32), byFirst), 33);
  const __m256i first = _mm256_or_si256(evenFirst, _mm256_slli_epi64(oddFirst, 32));
  const __m256i base = _mm256_set1_epi16(85 * 85);
  const __m256i low = _mm256_sub_epi16(value, _mm256_mullo_epi16(high, base));
  const __m256i middle = _mm256_sub_epi16(high, _mm256_mullo_epi16(first, base));
  // x / 85 for x below 7225 is (x * 49345) >> 22.
  const __m256i by85 = _mm256_set1_epi16(static_cast<short>(49345));
  const __m256i eighty5 = _mm256_set1_epi16(85);
  const __m256i d1 = _mm256_srli_epi16(_mm256_mulhi_epu16(middle, by85), 6);
  const __m256i d2 = _mm256_sub_epi16(middle, _mm256_mullo_epi16(d1, eighty5));
  const __m256i d3 = _mm256_srli_epi16(_mm256_mulhi_epu16(low, by85), 6);
  const __m256i d4 = _mm256_sub_epi16(low, _mm256_mullo_epi16(d3, eighty5));
  // Only the low 16 bits of each 32-bit lane hold a digit.
  const __m256i digit = _mm256_set1_epi32(0xFF);
  __m256i tail = _mm256_and_si256(d1, digit);
  tail = _mm256_or_si256(tail, _mm256_slli_epi32(_mm256_and_si256(d2, digit), 8));
  tail = _mm256_or_si256(tail, _mm256_slli_epi32(_mm256_and_si256(d3, digit), 16));
  tail = _mm256_or_si256(tail, _mm256_slli_epi32(d4, 24));
  oHeads = _mm256_add_epi32(first, _mm256_set1_epi32('!'));
  oTails = _mm256_add_epi8(tail, _mm256_set1_epi8('!'));
}

// The text of four groups from their heads and tails: each group's first
// character, then its other four; 20 characters.
__attribute__((target("avx2"), always_inline)) inline void PutFourTexts(__m128i iHeads, __m128i iTails, char* oText)
{
  const __m128i headAt = _mm_setr_epi8(0, -1, -1, -1, -1, 4, -1, -1, -1, -1, 8, -1, -1, -1, -1, 12);
  const __m128i tailAt = _mm_setr_epi8(-1, 0, 1, 2, 3, -1, 4, 5, 6, 7, -1, 8, 9, 10, 11, -1);
  const __m128i text = _mm_or_si128(_mm_shuffle_epi8(iHeads, headAt), _mm_shuffle_epi8(iTails, tailAt));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(oText), text);
  const uint32_t last = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(iTails, 12)));
  std::memcpy(oText + 16, &last, 4);
}

// The text of the eight groups in iWords, none of them 0; 40 characters.
__attribute__((target("avx2"), always_inline)) inline void PutEightGroups(__m256i iWords, char* oText)
{
  __m256i heads;
  __m256i tails;
  GroupDigits(iWords, heads, tails);
  PutFourTexts(_mm256_castsi256_si128(heads), _mm256_castsi256_si128(tails), oText);
  PutFourTexts(_mm256_extracti128_si256(heads, 1), _mm256_extracti128_si256(tails, 1), oText + 20);
}

__attribute__((target("avx2"), always_inline)) inline bool HasZeroGroup(__m256i iWords)
{
  return _mm256_movemask_epi8(_mm256_cmpeq_epi32(iWords, _mm256_setzero_si256())) != 0;
}

// PutGroups eight groups at a time where none of the eight is 0. The last
// few groups are made with the ones before them, as the last eight: the
// groups made twice, none of them 0 then, take five characters each and
// come out the same where they are written again.
__attribute__((target("avx2"))) char* PutGroupsAvx2(const unsigned char* iData, size_t iGroups, char* oText)
{
  size_t group = 0;
  for (; group + 8 <= iGroups; group += 8) {
    const unsigned char* bytes = iData + 4 * group;
    const __m256i words = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
    if (HasZeroGroup(words)) {
      oText = PutGroups(bytes, 8, oText);
      continue;
    }
    PutEightGroups(words, oText);
    oText += 40;
  }
  const size_t rest = iGroups - group;
  if (rest > 0 && iGroups >= 8) {
    const __m256i words = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(iData + 4 * (iGroups - 8)));
    if (!HasZeroGroup(words)) {
      PutEightGroups(words, oText - 5 * (8 - rest));
      return oText + 5 * rest;
    }
  }
  return PutGroups(iData + 4 * group, rest, oText);
}
#endif

// Index of the first of iLength (>= 1) bytes that equals the byte after
// it, or iLength - 1 when there is none: the bytes before it are runs of one.
size_t FirstPairAt(const unsigned char* iBytes, size_t iLength)
{
  size_t at = 0;
#if defined(__x86_64__)
  for (; at + 17 <= iLength; at += 16) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(iBytes + at));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(iBytes + at + 1));
    const unsigned equal = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(here, next)));
    if (equal != 0) return at + static_cast<size_t>(__builtin_ctz(equal));
  }
#endif
  for (; at + 1 < iLength; ++at)
    if (iBytes[at] == iBytes[at + 1]) return at;
  return iLength - 1;
}

// How many of the iLength first bytes equal iByte before one differs.
size_t LeadingEqual(const unsigned char* iBytes, size_t iLength, unsigned char iByte)
{
  size_t at = 0;
#if defined(__x86_64__)
  const __m128i byte = _mm_set1_epi8(static_cast<char>(iByte));
  for (; at + 16 <= iLength; at += 16) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(iBytes + at));
    const unsigned equal = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(here, byte)));
    if (equal != 0xFFFFu) return at + static_cast<size_t>(__builtin_ctz(~equal));
  }
#endif
  while (at < iLength && iBytes[at] == iByte) ++at;
  return at;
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

  // Codes iCount runs of one byte each, the bytes at iBytes (each differs
  // from the next). The same as iCount calls of Feed.
  bool FeedSingles(const unsigned char* iBytes, size_t iCount);

  // Writing mode: stores the end byte and writes everything still pending.
  void Finish()
  {
    Put(kRunEndByte);
    if (_stream) DumpASCII85(*_stream, _buffer.data(), _pending);
  }

  // Coded bytes so far, end byte included once Finish has run.
  uint64_t Total() const { return _flushed + _pending; }

 private:
  enum class State { Start, Literal, AfterRepeat, AfterPair };

  static constexpr size_t kNoReference = SIZE_MAX;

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

bool RunLengthCoder::BeforeStep()
{
  if (_earlyExit && _count >= 2 && _flushed >= _count - 2) return false;
  if (_pending >= kRunFlushBytes && _reference == kNoReference) {
    // Whole groups only, so that the pieces concatenate to one ASCII85 text.
    const size_t keep = _pending % 4;
    const size_t out = _pending - keep;
    _flushed += out;
    if (Writing()) {
      DumpASCII85(*_stream, _buffer.data(), out);
      std::memmove(_buffer.data(), _buffer.data() + out, keep);
    }
    _pending = keep;
  }
  return true;
}

bool RunLengthCoder::Feed(unsigned char iByte, uint64_t iLength)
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

bool RunLengthCoder::FeedSingles(const unsigned char* iBytes, size_t iCount)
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
      continue;
    }
    if (!Feed(*iBytes, 1)) return false;
    ++iBytes;
    --iCount;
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
    size_t at = 0;
    if (runLength == 0) {
      runByte = data[0];
      runLength = 1;
      at = 1;
    }
    while (at < length) {
      const size_t same = LeadingEqual(data + at, length - at, runByte);
      runLength += same;
      at += same;
      if (at == length) break;
      if (!coder.Feed(runByte, runLength)) return 0;
      const size_t singles = FirstPairAt(data + at, length - at);
      if (!coder.FeedSingles(data + at, singles)) return 0;
      at += singles;
      runByte = data[at++];
      runLength = 1;
    }
  }
  if (runLength > 0 && !coder.Feed(runByte, runLength)) return 0;
  coder.Finish();
  if (iStream) return 1;
  // The bound counts the alpha byte even where it is not coded.
  return coder.Total() > pixels * bytesPerPixel ? 0 : 1;
}

}  // namespace

void DumpASCII85(ostream_withassign& ioStream, const unsigned char* iData, size_t iLength)
{
  if (!iData) return;
  // A line at a time, each written with one call, since the stream's own
  // cost per call outweighs the encoding of a few groups: 21 groups on the
  // first line, 20 on the others, 5 characters each at most, and the
  // newline.
  char line[21 * 5 + 1];
#if defined(__x86_64__) && !defined(PYX_NO_CPU_DISPATCH)
  static const auto putGroups = __builtin_cpu_supports("avx2") ? PutGroupsAvx2 : PutGroups;
#else
  constexpr auto putGroups = PutGroups;
#endif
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
    ioStream.write(line, static_cast<std::streamsize>(text - line));
    // The newline went out with the line; the flush is what std::endl adds.
    if (lineEnds) ioStream.flush();
  }
  const size_t rest = iLength - whole;
  if (rest == 0) return;
  unsigned char last[4] = {0, 0, 0, 0};
  std::memcpy(last, iData + whole, rest);
  PutDigits(BigEndianGroup(last), line);
  ioStream.write(line, static_cast<std::streamsize>(rest + 1));
}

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
