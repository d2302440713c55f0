#include "PYXCCITTG4.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "PYXPixelLimit.h"
#include "PYXT4Codes.h"

// Compiled once per instruction set by Highway's foreach_target.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "codecs/PYXCCITTG4.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace PYXG4Vectors {
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

// Turns iCount words of flips (a bit set where the colour changes, the
// first pixel highest) into pixels, given iColor (0 or all ones) before the
// first word, and stores them to oBytes, the first pixel highest; the
// flips are cleared. Returns the colour after the last word.
//
// A word's pixels are the XOR of the flips at and before each bit (the
// shifts), then inverted when the colour before the word is black. That
// colour is iColor flipped once for each earlier word whose flips are odd
// in number, which is that word's lowest pixel; a vector of words takes
// their lowest pixels as mask bits and XORs them up across its lanes, so
// that each word gets the same colour as one at a time.
uint64_t ResolveFlips(uint64_t* ioFlips, size_t iCount, uint64_t iColor, unsigned char* oBytes)
{
  uint64_t color = iColor;
  size_t i = 0;
  // The emulated targets resolve one word at a time: the plain loop.
#if HWY_TARGET != HWY_EMU128 && HWY_TARGET != HWY_SCALAR
  {
    const hn::ScalableTag<uint64_t> d;
    const hn::Repartition<uint8_t, decltype(d)> d8;
    const size_t lanes = hn::Lanes(d);
    // Byte j of a block goes to j ^ 7: each word's bytes reversed.
    const auto swap = hn::Xor(hn::And(hn::Iota(d8, 0), hn::Set(d8, 15)), hn::Set(d8, 7));
    const auto one = hn::Set(d, 1);
    // The lanes' mask bits are handled as one 64-bit word.
    for (; lanes <= 64 && i + lanes <= iCount; i += lanes) {
      auto word = hn::LoadU(d, ioFlips + i);
      word = hn::Xor(word, hn::ShiftRight<1>(word));
      word = hn::Xor(word, hn::ShiftRight<2>(word));
      word = hn::Xor(word, hn::ShiftRight<4>(word));
      word = hn::Xor(word, hn::ShiftRight<8>(word));
      word = hn::Xor(word, hn::ShiftRight<16>(word));
      word = hn::Xor(word, hn::ShiftRight<32>(word));
      uint8_t bytes[8] = {};
      hn::StoreMaskBits(d, hn::Eq(hn::And(word, one), one), bytes);
      uint64_t odd = 0;  // bit j: word i + j has odd flips
      for (size_t b = 0; b < (lanes + 7) / 8; ++b) odd |= uint64_t(bytes[b]) << (8 * b);
      uint64_t before = odd;  // bit j: words i to i + j together odd
      for (size_t shift = 1; shift < lanes; shift *= 2) before ^= before << shift;
      const uint64_t last = (before >> (lanes - 1)) & 1;
      before = (before << 1) ^ (color & ((uint64_t(2) << (lanes - 1)) - 1));
      for (size_t b = 0; b < (lanes + 7) / 8; ++b) bytes[b] = static_cast<uint8_t>(before >> (8 * b));
      word = hn::IfThenElse(hn::LoadMaskBits(d, bytes), hn::Not(word), word);
      hn::StoreU(hn::TableLookupBytes(hn::BitCast(d8, word), swap), d8, oBytes + 8 * i);
      hn::StoreU(hn::Zero(d), d, ioFlips + i);
      color ^= 0 - last;
    }
  }
#endif
  for (; i < iCount; ++i) {
    uint64_t word = ioFlips[i];
    word ^= word >> 1;
    word ^= word >> 2;
    word ^= word >> 4;
    word ^= word >> 8;
    word ^= word >> 16;
    word ^= word >> 32;
    word ^= color;
    color = 0 - (word & 1);
    if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
    std::memcpy(oBytes + 8 * i, &word, 8);
    ioFlips[i] = 0;
  }
  return color;
}

}  // namespace HWY_NAMESPACE
}  // namespace PYXG4Vectors
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

namespace PYXG4Vectors {
HWY_EXPORT(ResolveFlips);
}  // namespace PYXG4Vectors

namespace {

// ResolveFlips for the instruction set the processor runs.
uint64_t ResolveFlips(uint64_t* ioFlips, size_t iCount, uint64_t iColor, unsigned char* oBytes)
{
  using namespace PYXG4Vectors;
  return HWY_DYNAMIC_DISPATCH(ResolveFlips)(ioFlips, iCount, iColor, oBytes);
}

// The end-of-line code; the end-of-facsimile-block is two of them.
constexpr uint32_t kEndOfLine = 0x001;
constexpr int kEndOfLineBits = 12;
constexpr uint32_t kEndOfBlock = (kEndOfLine << kEndOfLineBits) | kEndOfLine;
constexpr int kEndOfBlockBits = 2 * kEndOfLineBits;

// Runs above this length are coded with repeated extended make-up codes.
constexpr int kLongestMakeUp = 2560;
constexpr int kFirstExtendedMakeUp = 1792;

// ---------------------------------------------------------------------------
// Code tables for decoding: every code of a set is looked up at once from
// the next kRunLookupBits (or kModeLookupBits) bits of the input.

constexpr int kRunLookupBits = 13;  // the longest run code (black make-up)
// The longest mode code (VR3, VL3) has 7 bits; one more tells a run of V0
// codes (see kShortestV0Run).
constexpr int kModeLookupBits = 8;

// The fewest V0 codes in a row that the decoder takes at once.
constexpr int kShortestV0Run = 8;

enum CodeKind : uint8_t { kNoCode = 0, kTerminating = 1, kMakeUp = 2 };

struct RunEntry {
  uint16_t run;
  uint8_t length;
  uint8_t kind;
};

// A mode code classified in one look-up: what it does and, for a vertical
// code, where it puts a1 relative to b1.
enum ModeKind : uint8_t { kNoMode = 0, kVertical = 1, kPass = 2, kHorizontal = 3, kV0Run = 4 };

// Four bytes, so that the look-up scales the index in its address.
struct alignas(4) ModeEntry {
  uint8_t kind;  // ModeKind
  uint8_t length;
  int8_t offset;  // a1 - b1 of a vertical code
};

struct DecodingTables {
  RunEntry white[1 << kRunLookupBits];
  RunEntry black[1 << kRunLookupBits];
  ModeEntry mode[1 << kModeLookupBits];
};

// Vertical offsets of the modes V0 to VL3, in PYXT4Mode order.
constexpr int kVerticalOffset[PYXT4ModeVL3 + 1] = {0, 0, 0, 1, 2, 3, -1, -2, -3};

void AddRunCodes(RunEntry* ioTable, const PYXT4Code* iCodes, int iCount, CodeKind iKind)
{
  for (int i = 0; i < iCount; ++i) {
    const PYXT4Code& code = iCodes[i];
    const int spare = kRunLookupBits - code.length;
    for (uint32_t j = uint32_t(code.code) << spare; j < (uint32_t(code.code) + 1) << spare; ++j)
      ioTable[j] = RunEntry{code.run, code.length, iKind};
  }
}

DecodingTables BuildDecodingTables()
{
  DecodingTables tables{};
  AddRunCodes(tables.white, kT4WhiteTerminating, 64, kTerminating);
  AddRunCodes(tables.white, kT4WhiteMakeUp, 27, kMakeUp);
  AddRunCodes(tables.white, kT4ExtendedMakeUp, 13, kMakeUp);
  AddRunCodes(tables.black, kT4BlackTerminating, 64, kTerminating);
  AddRunCodes(tables.black, kT4BlackMakeUp, 27, kMakeUp);
  AddRunCodes(tables.black, kT4ExtendedMakeUp, 13, kMakeUp);
  for (ModeEntry& entry : tables.mode) entry = ModeEntry{kNoMode, 0, 0};
  // The end-of-line code is not a mode code here: T.6 data has none
  // between rows, so meeting one is a coding error.
  for (int mode = PYXT4ModeP; mode <= PYXT4ModeVL3; ++mode) {
    const PYXT4Code& code = kT4ModeCodes[mode];
    const uint8_t kind = mode == PYXT4ModeP ? kPass : mode == PYXT4ModeH ? kHorizontal : kVertical;
    const int spare = kModeLookupBits - code.length;
    for (uint32_t j = uint32_t(code.code) << spare; j < (uint32_t(code.code) + 1) << spare; ++j)
      tables.mode[j] = ModeEntry{kind, code.length, int8_t(kVerticalOffset[mode])};
  }
  // Eight 1 bits are eight V0 codes.
  static_assert(kModeLookupBits == kShortestV0Run);
  tables.mode[(1 << kModeLookupBits) - 1].kind = kV0Run;
  return tables;
}

// Constant after its thread-safe first initialisation.
const DecodingTables& GetDecodingTables()
{
  static const DecodingTables tables = BuildDecodingTables();
  return tables;
}

// Mode of a vertical offset -3 to +3, indexed by offset + 3.
constexpr PYXT4Mode kVerticalMode[7] = {PYXT4ModeVL3, PYXT4ModeVL2, PYXT4ModeVL1, PYXT4ModeV0,
                                        PYXT4ModeVR1, PYXT4ModeVR2, PYXT4ModeVR3};

// ---------------------------------------------------------------------------
// Changing elements. A row is held as the ascending positions where its
// colour changes, starting from white: even indices start black, odd ones
// start white. A zero-length run (which horizontal and vertical-left codes
// may give) leaves two equal positions; they are kept, because the next
// row's b1 and b2 count them as libtiff and the encoders that write such
// runs do. Three copies of the width follow as end markers, so that b1 and
// b2 can always be read without a bound check, and a start marker left of
// every a0 precedes the first, so that the search for b1 can always start
// one entry back.

void EndChanges(int* ioChanges, int iCount, int iWidth)
{
  ioChanges[iCount] = ioChanges[iCount + 1] = ioChanges[iCount + 2] = iWidth;
}

// Two rows of changes, the reference and the one being coded, with room for
// iRoom changes each besides the markers.
class ChangeRows {
 public:
  explicit ChangeRows(size_t iRoom) : _first(iRoom + 4, 0), _second(iRoom + 4, 0)
  {
    _first[0] = _second[0] = INT32_MIN;
    reference = _first.data() + 1;
    coding = _second.data() + 1;
  }

  int* reference;
  int* coding;

 private:
  std::vector<int> _first;
  std::vector<int> _second;
};

// Finds b1 and b2 of T.6 on the reference row: b1 is the first change to
// the right of a0 whose new colour is the opposite of the current one.
// ioIndex carries the search position from call to call: a0 never moves
// left, so the new b1 lies at or after the last one when the colour is the
// same, and at most one entry before it after a colour change.
void FindB1B2(const int* iReference, int iA0, int iColor, int& ioIndex, int& oB1, int& oB2)
{
  int index = ioIndex - 1;
  index += (index ^ iColor) & 1;
  while (iReference[index] <= iA0) index += 2;
  ioIndex = index;
  oB1 = iReference[index];
  oB2 = iReference[index + 1];
}

// The 64 bits of word iWord of a packed bit array of iByteCount bytes, the
// first pixel highest; bytes past the array read as 0.
uint64_t LoadWord(const unsigned char* iBits, uint64_t iByteCount, uint64_t iWord)
{
  const uint64_t byte = iWord * 8;
  uint64_t word = 0;
  if (byte + 8 <= iByteCount) {
    std::memcpy(&word, iBits + byte, 8);
    if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
  } else {
    for (uint64_t i = 0; byte + i < iByteCount; ++i) word |= uint64_t(iBits[byte + i]) << (56 - 8 * i);
  }
  return word;
}

// ---------------------------------------------------------------------------
// Decoder.

class BitReader {
 public:
  BitReader(const unsigned char* iData, int iLength) : _data(iData), _length(iLength) { Refill(); }

  // The next 32 bits, most significant first; bits beyond the data read as
  // 0. At least 25 of them are real input bits whenever a code is read,
  // which is all any code or the EOFB needs.
  uint32_t Peek() const { return static_cast<uint32_t>(_bits >> 32); }

  // Skips iBits (at most 32) and applies the read rule: the 1-based
  // position of the byte holding the next bit must leave iReserve (2 or 3)
  // bytes of the data after it. False when it does not.
  bool Consume(int iBits, int iReserve)
  {
    _bits <<= iBits;
    _spare -= iBits;
    // One test covers the top-up and the rule: while the window holds at
    // least _low bits, it holds 32 and the rule holds for either reserve.
    if (_spare >= 0) [[likely]]
      return true;
    if (_spare + _low < 32) Refill();
    return _spare + _low > 8 * (_next - _length + iReserve);
  }

 private:
  // Tops the window up to at least 56 bits, whole bytes at a time.
  void Refill()
  {
    int64_t count = _spare + _low;
    if (_next + 8 <= _length) {
      uint64_t word = 0;
      std::memcpy(&word, _data + _next, 8);
      if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
      // The bits of a byte not yet counted land where the next top-up puts
      // them again.
      _bits |= word >> count;
      const int64_t bytes = (63 - count) >> 3;
      _next += bytes;
      count += 8 * bytes;
    } else {
      for (; count <= 56; count += 8, ++_next) {
        const uint64_t byte = _next < _length ? _data[_next] : 0u;
        _bits |= byte << (56 - count);
      }
    }
    // The read rule with reserve r holds while 8 * _next - count, the bits
    // read, stays below 8 * (_length - r); r = 3 is the stricter.
    _low = std::max<int64_t>(32, 8 * (_next - _length + 3) + 1);
    _spare = count - _low;
  }

  const unsigned char* _data;
  int64_t _length;
  int64_t _next = 0;    // the first byte not in the window
  uint64_t _bits = 0;   // the window, the next bit highest
  int64_t _low = 0;     // see Consume
  int64_t _spare = 0;   // bits in the window beyond _low
};

// Reads one run (make-up codes, then a terminating code) of at most
// iLimit pixels. Returns 0 or an error code. Inlined, so that the reader
// stays in registers.
[[gnu::always_inline]] inline int ReadRun(BitReader& ioReader, const RunEntry* iTable, int iLimit, int& oRun)
{
  int run = 0;
  for (;;) {
    const RunEntry& entry = iTable[ioReader.Peek() >> (32 - kRunLookupBits)];
    if (entry.kind == kNoCode) return PYXG4ErrorInvalidCode;
    run += entry.run;
    if (entry.kind == kTerminating) {
      if (!ioReader.Consume(entry.length, 2)) return PYXG4ErrorDataTooShort;
      break;
    }
    if (!ioReader.Consume(entry.length, 3)) return PYXG4ErrorDataTooShort;
    // Checked at every make-up code, so that the sum cannot overflow.
    if (run > iLimit) return PYXG4ErrorInvalidCode;
  }
  if (run > iLimit) return PYXG4ErrorInvalidCode;
  oRun = run;
  return 0;
}

// Writes the decoded bitmap 64 bits at a time, every byte once, so that it
// needs no clearing first. Each change is marked as a single bit where the
// colour flips (equal ones cancel), and a prefix XOR over each word turns
// the flips into pixels; a row whose last run is black flips back at its
// end. The flips wait in a window of kWindowWords words until the words
// before the last change are complete, which bounds the memory for any
// width.
class BitmapWriter {
 public:
  BitmapWriter(unsigned char* oBits, uint64_t iByteCount, int iWidth)
      : _bits(oBits), _byteCount(iByteCount), _width(iWidth)
  {
  }

  // The positions of the current row below this one have their words in
  // the window.
  int64_t WindowEnd() const { return int64_t(64 * (_next + kWindowWords) - _rowStart); }

  // Writes out words until iPosition of the current row has its word in the
  // window; returns the new WindowEnd().
  int64_t MakeRoom(int iPosition)
  {
    Flush(((_rowStart + uint64_t(iPosition)) >> 6) - kWindowWords + 1);
    return WindowEnd();
  }

  // Flips the colour at iPosition of the current row: below WindowEnd(),
  // and never left of the last flip.
  void Flip(int iPosition)
  {
    const uint64_t bit = _rowStart + uint64_t(iPosition);
    _flips[(bit >> 6) & (kWindowWords - 1)] ^= (uint64_t(1) << 63) >> (bit & 63);
  }

  // Closes the row whose iCount changes were flipped.
  void EndRow(int iCount)
  {
    if (iCount & 1) {
      if (_width >= WindowEnd()) MakeRoom(_width);
      Flip(_width);
    }
    _rowStart += uint64_t(_width);
    Flush(_rowStart >> 6);
  }

  // Writes the words not yet written. After a row failed (iRowFailed), the
  // bitmap from that row on is left white.
  void Finish(bool iRowFailed)
  {
    Flush((_rowStart + 63) >> 6);
    if (!iRowFailed) return;
    // Flips of the failed row changed nothing before it, being further
    // right; what it wrote is cleared.
    const uint64_t byte = _rowStart >> 3;
    const int kept = int(_rowStart & 7);
    _bits[byte] &= static_cast<unsigned char>(0xFF00u >> kept);
    std::memset(_bits + byte + 1, 0, _byteCount - byte - 1);
  }

 private:
  static constexpr uint64_t kWindowWords = 256;  // a power of 2

  // Resolves and stores the words before iEnd, as many at once as lie
  // within the bitmap and in one stretch of the window.
  void Flush(uint64_t iEnd)
  {
    while (_next < iEnd) {
      const uint64_t at = _next & (kWindowWords - 1);
      const uint64_t whole = std::min({iEnd, _next + (kWindowWords - at), _byteCount / 8});
      if (whole > _next) {
        _color = ResolveFlips(_flips + at, whole - _next, _color, _bits + 8 * _next);
        _next = whole;
      } else {
        // The last word, partly or wholly past the bitmap: its bytes
        // inside it only.
        unsigned char bytes[8];
        _color = ResolveFlips(_flips + at, 1, _color, bytes);
        const uint64_t byte = 8 * _next;
        if (byte < _byteCount) std::memcpy(_bits + byte, bytes, std::min<uint64_t>(8, _byteCount - byte));
        ++_next;
      }
    }
  }

  unsigned char* _bits;
  uint64_t _byteCount;
  int _width;
  uint64_t _rowStart = 0;  // the first bit of the current row
  uint64_t _next = 0;      // the first word not written
  uint64_t _color = 0;     // 0 or all ones: the colour before word _next
  uint64_t _flips[kWindowWords] = {};  // word i at i % kWindowWords
};

// The changes of the row being decoded, and its runs as libtiff counts
// them: one for every change a code makes, those at the row's end included.
struct RowChanges {
  RowChanges(int* oChanges, int iCapacity, int iMaxRuns, int iWidth, BitmapWriter& ioBitmap)
      : changes(oChanges),
        next(oChanges),
        capacity(iCapacity),
        maxRuns(iMaxRuns),
        left(iCapacity),
        bitmap(ioBitmap),
        plain(int(std::min<int64_t>(iWidth, ioBitmap.WindowEnd())))
  {
  }

  int* changes;
  int* next;     // after the last change kept
  int capacity;  // room in changes, at most maxRuns
  int maxRuns;   // see RunsPerRow
  int left;      // capacity less the runs so far
  BitmapWriter& bitmap;
  int plain;  // changes left of it are inside the row and the window

  int Count() const { return int(next - changes); }
  bool HasChange() const { return left != capacity; }

  // Counts one run more; false when the row then has more than libtiff's.
  bool AddRun() { return int64_t(capacity) - --left <= maxRuns; }

  // Appends a change at iPosition (never left of the last one). A change at
  // the row's end or beyond is not kept: the end markers stand for it.
  // Returns false when the row would exceed its runs or its room. The room
  // is at most the runs and the changes kept at most the runs, so while the
  // runs fit the room, one test covers both.
  bool Add(int iPosition, int iWidth)
  {
    if (--left < 0) [[unlikely]] {
      if (int64_t(capacity) - left > maxRuns || (iPosition < iWidth && Count() >= capacity)) return false;
    }
    if (iPosition >= plain) [[unlikely]] {
      if (iPosition >= iWidth) return true;
      plain = int(std::min<int64_t>(iWidth, bitmap.MakeRoom(iPosition)));
    }
    *next++ = iPosition;
    bitmap.Flip(iPosition);
    return true;
  }
};

// Decodes the codes of one row against iReference into ioRow. Returns 0 or
// an error.
[[gnu::always_inline]] inline int DecodeCodes(BitReader& ioReader, const DecodingTables& iTables,
                                              const int* iReference, RowChanges& ioRow, int iWidth)
{
  // T.6 puts a0 just before the first pixel; here it starts on it. Both
  // give the same row: a0 is only compared with b1 in the search, which
  // first runs after the row's first change, and a change needs a1 >= 0.
  int a0 = 0;
  // b1 is iReference[index]. Its index has the parity of the current colour
  // (changes at even indices start black), so index & 1 is the colour. Each
  // code leaves index where the search for the next b1 may start, giving
  // what FindB1B2 gives: after a vertical code, which changes the colour,
  // one entry back if that one lies right of a1, else one on; after a pass,
  // two on, as a0 is b2; after a horizontal code, the same entry.
  int index = 0;
  for (;;) {
    const int b1 = iReference[index];
    const uint32_t word = ioReader.Peek();
    const ModeEntry mode = iTables.mode[word >> (32 - kModeLookupBits)];
    if (mode.kind == kVertical) {  // the commonest, tested first
      if (!ioReader.Consume(mode.length, 2)) return PYXG4ErrorDataTooShort;
      const int a1 = b1 + mode.offset;
      // A change left of a0 or beyond the row has no meaning: corrupt data.
      if (unsigned(a1 - a0) > unsigned(iWidth - a0)) return PYXG4ErrorInvalidCode;
      if (!ioRow.Add(a1, iWidth)) return PYXG4ErrorInvalidCode;
      if (a1 >= iWidth) return 0;
      a0 = a1;
      // Only a vertical-left code can leave the entry before b1 right of
      // a1. A branch, not a select: the next b1's address then need not
      // wait for a1.
      if (iReference[index - 1] > a1) [[unlikely]]
        --index;
      else
        ++index;
    } else if (mode.kind == kPass) {
      if (!ioReader.Consume(mode.length, 2)) return PYXG4ErrorDataTooShort;
      a0 = iReference[index + 1];
      index += 2;
      // A pass to the row's end leaves libtiff one run more to close it.
      if (a0 >= iWidth) return ioRow.AddRun() ? 0 : PYXG4ErrorInvalidCode;
      // Until the row has a change, each pass code moves b1 two changes on
      // without the search right of a0. The two differ only where the
      // reference row holds a zero-length run; libtiff, and so the data
      // written for it, count that way.
      if (!ioRow.HasChange()) continue;
    } else if (mode.kind == kHorizontal) {
      if (!ioReader.Consume(mode.length, 2)) return PYXG4ErrorDataTooShort;
      const bool black = index & 1;
      int run1 = 0;
      int run2 = 0;
      int error = ReadRun(ioReader, black ? iTables.black : iTables.white, iWidth - a0, run1);
      if (error) return error;
      const int a1 = a0 + run1;
      error = ReadRun(ioReader, black ? iTables.white : iTables.black, iWidth - a1, run2);
      if (error) return error;
      const int a2 = a1 + run2;
      if (!ioRow.Add(a1, iWidth) || !ioRow.Add(a2, iWidth)) return PYXG4ErrorInvalidCode;
      if (a2 >= iWidth) return 0;
      a0 = a2;
    } else if (mode.kind == kV0Run) {
      // A run of V0 codes (1 bits): each puts a1 on b1, and after it b1 is
      // the next change of the reference row, unless that one sits at the
      // same place (a zero-length run); then the general search takes over.
      // Shorter runs, as text gives, go one code at a time: that way the
      // kind of code is the only guess the processor has to make.
      // The read rule holds after every code of the run when it holds
      // after the last one.
      const int ones = std::countl_one(word);
      int n = 0;
      for (;;) {
        const int a1 = iReference[index];
        ++n;
        a0 = a1;
        if (!ioRow.Add(a1, iWidth)) return PYXG4ErrorInvalidCode;
        if (a1 >= iWidth) return ioReader.Consume(n, 2) ? 0 : PYXG4ErrorDataTooShort;
        if (n == ones || iReference[index + 1] <= a1) break;
        ++index;
      }
      if (!ioReader.Consume(n, 2)) return PYXG4ErrorDataTooShort;
      ++index;
    } else {
      return PYXG4ErrorInvalidCode;
    }
    while (iReference[index] <= a0) index += 2;
  }
}

// Decodes one row against iReference into oChanges (room for iCapacity
// changes, see RowChanges), oCount receiving the changes kept. Returns 0 or
// an error. Out of line, with the reader and the row in locals of its own,
// so that they stay in registers.
[[gnu::noinline]] int DecodeRow(BitReader& ioReader, const DecodingTables& iTables, const int* iReference,
                                int* oChanges, int iCapacity, int iMaxRuns, BitmapWriter& ioBitmap, int iWidth,
                                int& oCount)
{
  BitReader reader = ioReader;
  RowChanges row(oChanges, iCapacity, iMaxRuns, iWidth, ioBitmap);
  const int result = DecodeCodes(reader, iTables, iReference, row, iWidth);
  ioReader = reader;
  oCount = row.Count();
  return result;
}

// ---------------------------------------------------------------------------
// Encoder.

// Packs codes most significant bit first. Each code is stored with the
// pending bits as one 8-byte word, which leaves the bytes after the last
// bit zero; near the end of the capacity the bytes are stored one by one,
// and bytes beyond the capacity are counted but not stored.
class BitWriter {
 public:
  BitWriter(unsigned char* oData, uint64_t iCapacity) : _data(oData), _capacity(iCapacity) {}

  // iLength at most 56: with at most 7 bits pending, the code fits the word
  // and at most 56 bits move out of it.
  void Put(uint64_t iCode, int iLength)
  {
    _pending |= iCode << (64 - _pendingBits - iLength);
    _pendingBits += iLength;
    if (_bytes + 8 <= _capacity) {
      uint64_t word = _pending;
      if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
      std::memcpy(_data + _bytes, &word, 8);
    } else {
      for (uint64_t i = 0; i < 8 && _bytes + i < _capacity; ++i)
        _data[_bytes + i] = static_cast<unsigned char>(_pending >> (56 - 8 * i));
    }
    const int whole = _pendingBits & ~7;
    _bytes += uint64_t(whole >> 3);
    _pending <<= whole;
    _pendingBits -= whole;
  }

  void Put(const PYXT4Code& iCode) { Put(iCode.code, iCode.length); }

  uint64_t Bits() const { return 8 * _bytes + uint64_t(_pendingBits); }
  // True once the complete bytes alone fill the capacity.
  bool IsFull() const { return _bytes >= _capacity; }
  // Zeroes the capacity after the last byte holding a coded bit: the words
  // stored zeroed some of it, the rest was never written.
  void ZeroRest()
  {
    const uint64_t used = std::min(_bytes + (_pendingBits > 0 ? 1 : 0), _capacity);
    std::memset(_data + used, 0, _capacity - used);
  }

 private:
  unsigned char* _data;
  uint64_t _capacity;
  uint64_t _bytes = 0;     // complete bytes
  uint64_t _pending = 0;   // the next _pendingBits bits, highest first
  int _pendingBits = 0;
};

// The code words of a run of one colour, make-up and terminating codes
// joined into one word, for every run that needs one make-up code at most.
constexpr int kTabledRuns = kLongestMakeUp + 64;

struct RunCode {
  uint32_t code;
  uint8_t length;
};

struct EncodingTables {
  RunCode white[kTabledRuns];
  RunCode black[kTabledRuns];
};

void FillRunCodes(RunCode* oTable, const PYXT4Code* iTerminating, const PYXT4Code* iMakeUp)
{
  for (int run = 0; run < kTabledRuns; ++run) {
    int rest = run;
    RunCode joined{0, 0};
    if (run >= 64) {
      const PYXT4Code& code =
          run >= kFirstExtendedMakeUp ? kT4ExtendedMakeUp[(run - kFirstExtendedMakeUp) / 64] : iMakeUp[(run - 64) / 64];
      joined = RunCode{code.code, code.length};
      rest -= code.run;
    }
    const PYXT4Code& terminating = iTerminating[rest];
    oTable[run] = RunCode{(joined.code << terminating.length) | terminating.code,
                          uint8_t(joined.length + terminating.length)};
  }
}

// Constant after its thread-safe first initialisation.
const EncodingTables& GetEncodingTables()
{
  static const EncodingTables tables = [] {
    EncodingTables built{};
    FillRunCodes(built.white, kT4WhiteTerminating, kT4WhiteMakeUp);
    FillRunCodes(built.black, kT4BlackTerminating, kT4BlackMakeUp);
    return built;
  }();
  return tables;
}

// Puts a run's code: the extended make-up code 2560 while the rest is
// beyond the table, then the joined code of the rest.
void PutRun(BitWriter& ioWriter, int iRun, const RunCode* iTable)
{
  while (iRun >= kTabledRuns) {
    ioWriter.Put(kT4ExtendedMakeUp[12]);
    iRun -= kLongestMakeUp;
  }
  ioWriter.Put(iTable[iRun].code, iTable[iRun].length);
}

// The number of bits set (std::popcount is a library call without the
// POPCNT instruction, which the baseline target lacks).
int CountBits(uint64_t iWord)
{
  iWord -= (iWord >> 1) & 0x5555555555555555u;
  iWord = (iWord & 0x3333333333333333u) + ((iWord >> 2) & 0x3333333333333333u);
  iWord = (iWord + (iWord >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  return int((iWord * 0x0101010101010101u) >> 56);
}

// Fills oChanges with the row's changes; false when there are more than
// iCapacity of them (oChanges holds iCapacity + 64 entries and the three
// end markers). A change is where a pixel differs from the one before it,
// the first pixel of the row compared with white.
bool ScanRow(const unsigned char* iBits, uint64_t iByteCount, uint64_t iRowStart, int iWidth, int iCapacity,
             int* oChanges)
{
  const uint64_t end = iRowStart + uint64_t(iWidth);
  const uint64_t firstWord = iRowStart >> 6;
  const uint64_t lastWord = (end - 1) >> 6;
  const uint64_t headMask = ~uint64_t(0) >> (iRowStart & 63);
  const uint64_t tailMask = ~uint64_t(0) << (63 - ((end - 1) & 63));
  int count = 0;
  uint64_t before = 0;  // the pixel before the word, in its lowest bit
  for (uint64_t w = firstWord; w <= lastWord; ++w) {
    uint64_t word = LoadWord(iBits, iByteCount, w);
    if (w == firstWord) word &= headMask;
    uint64_t changes = word ^ ((word >> 1) | (before << 63));
    before = word & 1;
    if (w == lastWord) changes &= tailMask;
    if (changes != 0) {
      // Taken lowest bit (last pixel) first, which keeps the steps from
      // one change to the next short; the count says where they go.
      const int last = int(int64_t(w * 64) - int64_t(iRowStart)) + 63;
      const int found = CountBits(changes);
      int* at = oChanges + count + found;
      do {
        *--at = last - std::countr_zero(changes);
        changes &= changes - 1;
      } while (changes != 0);
      count += found;
      if (count > iCapacity) return false;
    }
  }
  EndChanges(oChanges, count, iWidth);
  return true;
}

void EncodeRow(BitWriter& ioWriter, const EncodingTables& iTables, const int* iReference, const int* iCoding,
               int iWidth)
{
  int a0 = -1;
  int color = 0;
  int codingIndex = 0;
  int referenceIndex = 0;
  while (a0 < iWidth) {
    while (iCoding[codingIndex] <= a0) ++codingIndex;
    const int a1 = iCoding[codingIndex];
    int b1 = 0;
    int b2 = 0;
    FindB1B2(iReference, a0, color, referenceIndex, b1, b2);
    if (a1 == b1) {
      // V0, and as long as the rows go on changing at the same places, V0
      // again: after a V0, a1 and b1 are the next changes of their rows.
      int n = 1;
      while (iCoding[codingIndex + n - 1] < iWidth && iCoding[codingIndex + n] == iReference[referenceIndex + n]) ++n;
      for (int left = n; left > 0; left -= 32) {
        const int bits = std::min(left, 32);
        ioWriter.Put(uint32_t(0xFFFFFFFFu >> (32 - bits)), bits);
      }
      codingIndex += n - 1;
      referenceIndex += n - 1;
      a0 = iCoding[codingIndex];
      color ^= n & 1;
    } else if (b2 < a1) {
      ioWriter.Put(kT4ModeCodes[PYXT4ModeP]);
      a0 = b2;
    } else if (std::abs(a1 - b1) <= 3) {
      ioWriter.Put(kT4ModeCodes[kVerticalMode[a1 - b1 + 3]]);
      a0 = a1;
      color ^= 1;
    } else {
      const int a2 = iCoding[codingIndex + 1];
      const int start = a0 < 0 ? 0 : a0;
      const RunCode* firstTable = color ? iTables.black : iTables.white;
      const RunCode* secondTable = color ? iTables.white : iTables.black;
      const int firstRun = a1 - start;
      const int secondRun = a2 - a1;
      const PYXT4Code& horizontal = kT4ModeCodes[PYXT4ModeH];
      if (firstRun < kTabledRuns && secondRun < kTabledRuns) {
        // The mode code and both runs in one word: 3 + 25 + 25 bits at most.
        const RunCode& first = firstTable[firstRun];
        const RunCode& second = secondTable[secondRun];
        ioWriter.Put((((uint64_t(horizontal.code) << first.length) | first.code) << second.length) | second.code,
                     horizontal.length + first.length + second.length);
      } else {
        ioWriter.Put(horizontal);
        PutRun(ioWriter, firstRun, firstTable);
        PutRun(ioWriter, secondRun, secondTable);
      }
      a0 = a2;
    }
  }
}

// Both sizes at least 1 and the bitmap within the pixel limit, so that
// no call allocates or clears more than the limit allows.
bool IsGoodSize(const int* iSize)
{
  return iSize && iSize[0] >= 1 && iSize[1] >= 1 && PYXIsWithinPixelLimit(iSize[0], iSize[1]);
}

// The most runs a row may have: libtiff's run array holds twice the width
// rounded up to 32 entries, one of them kept for the change it adds after
// each row, and refuses a row with more. Zero-length runs let a row have
// more runs than pixels.
int RunsPerRow(int iWidth)
{
  return int(std::min<int64_t>(2 * ((int64_t(iWidth) + 31) / 32 * 32) - 1, INT32_MAX));
}

}  // namespace

int CCITT_G4_dec(const unsigned char* iData, int iLength, int* const iSize, unsigned char* oBits, int& oRows,
                 int& oError)
{
  oRows = 0;
  oError = PYXG4NoError;
  if (!IsGoodSize(iSize) || !oBits) {
    oError = PYXG4ErrorBadArgument;
    return PYXG4BadBitmap;
  }
  if (!iData || iLength < 1) {
    oError = PYXG4ErrorBadArgument;
    return PYXG4BadCodedData;
  }
  const int width = iSize[0];
  const int height = iSize[1];
  const DecodingTables& tables = GetDecodingTables();
  // Every change costs at least one bit of the data, so the data's length
  // bounds the changes of a row as well as libtiff's run array does.
  const int maxRuns = RunsPerRow(width);
  const int capacity = int(std::min<int64_t>(maxRuns, 8 * int64_t(iLength) + 8));
  ChangeRows changeRows{size_t(capacity)};
  int*& reference = changeRows.reference;
  int*& coding = changeRows.coding;
  EndChanges(reference, 0, width);  // the imaginary white row above row 0

  BitReader reader(iData, iLength);
  BitmapWriter writer(oBits, (uint64_t(width) * uint64_t(height) + 7) / 8, width);
  for (int row = 0; row < height; ++row) {
    int count = 0;
    const int error = DecodeRow(reader, tables, reference, coding, capacity, maxRuns, writer, width, count);
    if (error) {
      writer.Finish(true);
      oError = error;
      return PYXG4CodingFailed;
    }
    writer.EndRow(count);
    EndChanges(coding, count, width);
    std::swap(reference, coding);
    oRows = row + 1;
  }
  writer.Finish(false);
  if ((reader.Peek() >> (32 - kEndOfBlockBits)) != kEndOfBlock) {
    oError = PYXG4ErrorNoEndOfBlock;
    return PYXG4CodingFailed;
  }
  return PYXG4Success;
}

int CCITT_G4_enc(const unsigned char* iBits, int* const iSize, int& iCapacity, unsigned char* oData, int& oLength,
                 int& oError)
{
  oLength = 0;
  oError = PYXG4NoError;
  if (!IsGoodSize(iSize) || !iBits) {
    oError = PYXG4ErrorBadArgument;
    return PYXG4BadBitmap;
  }
  if (iCapacity < 0 || !oData) {
    oError = PYXG4ErrorBadArgument;
    return PYXG4BadCodedData;
  }
  const int width = iSize[0];
  const int height = iSize[1];
  const uint64_t capacity = uint64_t(iCapacity);
  // Every change of a row costs at least one coded bit, so a row with more
  // changes than the capacity has bits cannot fit; the arrays need no more.
  const int changeCapacity = int(std::min<uint64_t>(uint64_t(width), 8 * capacity + 8));
  // Room for the scan of one word beyond the capacity.
  ChangeRows changeRows{size_t(changeCapacity) + 64};
  int*& reference = changeRows.reference;
  int*& coding = changeRows.coding;
  EndChanges(reference, 0, width);

  const EncodingTables& tables = GetEncodingTables();
  const uint64_t byteCount = (uint64_t(width) * uint64_t(height) + 7) / 8;
  BitWriter writer(oData, capacity);
  for (int row = 0; row < height && !writer.IsFull(); ++row) {
    if (!ScanRow(iBits, byteCount, uint64_t(row) * uint64_t(width), width, changeCapacity, coding)) {
      writer.ZeroRest();
      oError = PYXG4ErrorNoRoom;
      return PYXG4CodingFailed;
    }
    EncodeRow(writer, tables, reference, coding, width);
    std::swap(reference, coding);
  }
  // The bytes that hold the bits, plus a zero byte when they end on a byte
  // boundary. Once the complete bytes alone fill the capacity the data
  // cannot fit, so the remaining rows are not coded.
  const uint64_t total = writer.Bits() + kEndOfBlockBits;
  const uint64_t length = total / 8 + 1;
  if (writer.IsFull() || length > capacity) {
    writer.ZeroRest();
    oError = PYXG4ErrorNoRoom;
    return PYXG4CodingFailed;
  }
  writer.Put(kEndOfBlock, kEndOfBlockBits);
  writer.ZeroRest();
  oLength = static_cast<int>(length);
  return PYXG4Success;
}

#endif  // HWY_ONCE
