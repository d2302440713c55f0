#include "PYXCCITTG4.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "PYXPixelLimit.h"
#include "PYXT4Codes.h"

namespace {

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
constexpr int kModeLookupBits = 7;  // the longest mode code (VR3, VL3)

enum CodeKind : uint8_t { kNoCode = 0, kTerminating = 1, kMakeUp = 2 };

struct RunEntry {
  uint16_t run;
  uint8_t length;
  uint8_t kind;
};

struct ModeEntry {
  int8_t mode;  // PYXT4Mode, or -1 for no valid code
  uint8_t length;
};

struct DecodingTables {
  RunEntry white[1 << kRunLookupBits];
  RunEntry black[1 << kRunLookupBits];
  ModeEntry mode[1 << kModeLookupBits];
};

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
  for (ModeEntry& entry : tables.mode) entry = ModeEntry{-1, 0};
  // The end-of-line code is not a mode code here: T.6 data has none
  // between rows, so meeting one is a coding error.
  for (int mode = PYXT4ModeP; mode <= PYXT4ModeVL3; ++mode) {
    const PYXT4Code& code = kT4ModeCodes[mode];
    const int spare = kModeLookupBits - code.length;
    for (uint32_t j = uint32_t(code.code) << spare; j < (uint32_t(code.code) + 1) << spare; ++j)
      tables.mode[j] = ModeEntry{int8_t(mode), code.length};
  }
  return tables;
}

// Constant after its thread-safe first initialisation.
const DecodingTables& GetDecodingTables()
{
  static const DecodingTables tables = BuildDecodingTables();
  return tables;
}

// Vertical offsets of the modes V0 to VL3, in PYXT4Mode order.
constexpr int kVerticalOffset[PYXT4ModeVL3 + 1] = {0, 0, 0, 1, 2, 3, -1, -2, -3};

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
// b2 can always be read without a bound check.

void EndChanges(int* ioChanges, int iCount, int iWidth)
{
  ioChanges[iCount] = ioChanges[iCount + 1] = ioChanges[iCount + 2] = iWidth;
}

// Finds b1 and b2 of T.6 on the reference row: b1 is the first change to
// the right of a0 whose new colour is the opposite of the current one.
// ioIndex carries the search position from call to call: a0 never moves
// left, so the new b1 lies at or after the last one when the colour is the
// same, and at most one entry before it after a colour change.
void FindB1B2(const int* iReference, int iA0, int iColor, int& ioIndex, int& oB1, int& oB2)
{
  int index = ioIndex > 0 ? ioIndex - 1 : 0;
  if ((index & 1) != iColor) ++index;
  while (iReference[index] <= iA0) index += 2;
  ioIndex = index;
  oB1 = iReference[index];
  oB2 = iReference[index + 1];
}

// Sets bits [iStart, iEnd) of a packed bit array, most significant first.
void SetBits(unsigned char* ioBits, uint64_t iStart, uint64_t iEnd)
{
  if (iStart >= iEnd) return;
  const uint64_t first = iStart >> 3;
  const uint64_t last = (iEnd - 1) >> 3;
  const unsigned char head = static_cast<unsigned char>(0xFFu >> (iStart & 7));
  const unsigned char tail = static_cast<unsigned char>(0xFFu << (7 - ((iEnd - 1) & 7)));
  if (first == last) {
    ioBits[first] |= head & tail;
    return;
  }
  ioBits[first] |= head;
  std::memset(ioBits + first + 1, 0xFF, last - first - 1);
  ioBits[last] |= tail;
}

// The first x >= iX of the row starting at bit iRowStart whose pixel has
// colour iColor, or iWidth. The bitmap holds iByteCount bytes; 64 pixels
// are looked at per step.
int FindPixel(const unsigned char* iBits, uint64_t iByteCount, uint64_t iRowStart, int iX, int iWidth, int iColor)
{
  for (int64_t x = iX; x < iWidth;) {
    const uint64_t bit = iRowStart + uint64_t(x);
    const uint64_t byte = bit >> 3;
    const int skipped = int(bit & 7);
    uint64_t word = 0;
    if (byte + 8 <= iByteCount) {
      std::memcpy(&word, iBits + byte, 8);
      if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
    } else {
      for (uint64_t i = 0; byte + i < iByteCount; ++i) word |= uint64_t(iBits[byte + i]) << (56 - 8 * i);
    }
    if (!iColor) word = ~word;
    word <<= skipped;
    // Bits past the row (or past the bitmap, read as 0 and inverted for
    // white) can only give a position at or beyond the row's end.
    const int looked = 64 - skipped;
    if (word != 0) {
      const int found = std::countl_zero(word);
      if (found < looked) return int(std::min<int64_t>(iWidth, x + found));
    }
    x += looked;
  }
  return iWidth;
}

// ---------------------------------------------------------------------------
// Decoder.

class BitReader {
 public:
  BitReader(const unsigned char* iData, int iLength) : _data(iData), _length(iLength) {}

  // The next 32 bits, most significant first; bits beyond the data read as
  // 0. At least 25 of them are real input bits whenever a code is read,
  // which is all any code or the EOFB needs.
  uint32_t Peek() const
  {
    const int64_t byte = int64_t(_position >> 3);
    uint64_t word = 0;
    if (byte + 8 <= _length) {
      std::memcpy(&word, _data + byte, 8);
      if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
    } else {
      for (int64_t i = 0; i < 8; ++i) word = (word << 8) | (byte + i < _length ? _data[byte + i] : 0u);
    }
    return static_cast<uint32_t>((word << (_position & 7)) >> 32);
  }

  void Skip(int iBits) { _position += uint64_t(iBits); }

  // The read rule: the 1-based position of the byte holding the next bit
  // must leave iReserve bytes of the data after it.
  bool HasReserve(int iReserve) const { return int64_t(_position >> 3) + 1 <= _length - iReserve; }

 private:
  const unsigned char* _data;
  int64_t _length;
  uint64_t _position = 0;  // in bits
};

// Reads one run (make-up codes, then a terminating code) of at most
// iLimit pixels. Returns 0 or an error code.
int ReadRun(BitReader& ioReader, const RunEntry* iTable, int iLimit, int& oRun)
{
  int run = 0;
  for (;;) {
    const RunEntry& entry = iTable[ioReader.Peek() >> (32 - kRunLookupBits)];
    if (entry.kind == kNoCode) return PYXG4ErrorInvalidCode;
    ioReader.Skip(entry.length);
    run += entry.run;
    if (entry.kind == kTerminating) {
      if (!ioReader.HasReserve(2)) return PYXG4ErrorDataTooShort;
      break;
    }
    if (!ioReader.HasReserve(3)) return PYXG4ErrorDataTooShort;
    // Checked at every make-up code, so that the sum cannot overflow.
    if (run > iLimit) return PYXG4ErrorInvalidCode;
  }
  if (run > iLimit) return PYXG4ErrorInvalidCode;
  oRun = run;
  return 0;
}

// The changes of the row being decoded, and its runs as libtiff counts
// them: one for every change a code makes, those at the row's end included.
struct RowChanges {
  int* changes;
  int capacity;  // room in changes
  int maxRuns;   // see RunsPerRow
  int count = 0;
  int runs = 0;

  // Appends a change at iPosition (never left of the last one). A change at
  // the row's end or beyond is not kept: the end markers stand for it.
  // Returns false when the row would exceed its runs or its room.
  bool Add(int iPosition, int iWidth)
  {
    if (++runs > maxRuns) return false;
    if (iPosition >= iWidth) return true;
    if (count >= capacity) return false;
    changes[count++] = iPosition;
    return true;
  }
};

// Decodes one row against iReference into ioRow. Returns 0 or an error.
int DecodeRow(BitReader& ioReader, const DecodingTables& iTables, const int* iReference, RowChanges& ioRow,
              int iWidth)
{
  int& count = ioRow.count;
  int a0 = -1;  // before the first pixel
  int color = 0;
  int index = 0;
  int passes = 0;  // pass codes before the row's first change
  while (a0 < iWidth) {
    int b1 = 0;
    int b2 = 0;
    if (ioRow.runs == 0) {
      // Until the row has a change, each pass code moves b1 two changes on
      // without the search right of a0. The two differ only where the
      // reference row holds a zero-length run; libtiff, and so the data
      // written for it, count that way.
      index = 2 * passes;
      b1 = iReference[index];
      b2 = iReference[index + 1];
    } else {
      FindB1B2(iReference, a0, color, index, b1, b2);
    }
    const uint32_t word = ioReader.Peek();
    if (word >> 31) {
      // A run of V0 codes (1 bits): each puts a1 on b1, and after it b1 is
      // the next change of the reference row, unless that one sits at the
      // same place (a zero-length run); then the general search takes over.
      // The read rule holds after every code of the run when it holds
      // after the last one.
      const int ones = std::countl_one(word);
      int n = 0;
      for (;;) {
        const int a1 = iReference[index];
        ++n;
        a0 = a1;
        color ^= 1;
        if (!ioRow.Add(a1, iWidth)) return PYXG4ErrorInvalidCode;
        if (a1 >= iWidth) break;
        if (n == ones || iReference[index + 1] <= a1) break;
        ++index;
      }
      ioReader.Skip(n);
      if (!ioReader.HasReserve(2)) return PYXG4ErrorDataTooShort;
      continue;
    }
    const ModeEntry& mode = iTables.mode[word >> (32 - kModeLookupBits)];
    if (mode.mode < 0) return PYXG4ErrorInvalidCode;
    ioReader.Skip(mode.length);
    if (!ioReader.HasReserve(2)) return PYXG4ErrorDataTooShort;
    const int start = a0 < 0 ? 0 : a0;
    if (mode.mode == PYXT4ModeP) {
      a0 = b2;
      ++passes;
      // A pass to the row's end leaves libtiff one run more to close it.
      if (a0 >= iWidth && ++ioRow.runs > ioRow.maxRuns) return PYXG4ErrorInvalidCode;
    } else if (mode.mode == PYXT4ModeH) {
      int run1 = 0;
      int run2 = 0;
      int error = ReadRun(ioReader, color ? iTables.black : iTables.white, iWidth - start, run1);
      if (error) return error;
      const int a1 = start + run1;
      error = ReadRun(ioReader, color ? iTables.white : iTables.black, iWidth - a1, run2);
      if (error) return error;
      const int a2 = a1 + run2;
      if (!ioRow.Add(a1, iWidth) || !ioRow.Add(a2, iWidth)) return PYXG4ErrorInvalidCode;
      a0 = a2;
    } else {
      const int a1 = b1 + kVerticalOffset[mode.mode];
      // A change left of a0 or beyond the row has no meaning: corrupt data.
      if (a1 < start || a1 > iWidth) return PYXG4ErrorInvalidCode;
      if (!ioRow.Add(a1, iWidth)) return PYXG4ErrorInvalidCode;
      a0 = a1;
      color ^= 1;
    }
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Encoder.

// Packs codes most significant bit first. Bytes beyond the capacity are
// counted but not stored.
class BitWriter {
 public:
  BitWriter(unsigned char* oData, uint64_t iCapacity) : _data(oData), _capacity(iCapacity) {}

  void Put(uint32_t iCode, int iLength)
  {
    _pending = (_pending << iLength) | iCode;
    _pendingBits += iLength;
    _bits += uint64_t(iLength);
    while (_pendingBits >= 8) {
      _pendingBits -= 8;
      Store(static_cast<unsigned char>(_pending >> _pendingBits));
    }
  }

  void Put(const PYXT4Code& iCode) { Put(iCode.code, iCode.length); }

  void Flush()
  {
    if (_pendingBits > 0) Store(static_cast<unsigned char>(_pending << (8 - _pendingBits)));
    _pendingBits = 0;
  }

  uint64_t Bits() const { return _bits; }
  // True once the complete bytes alone fill the capacity.
  bool IsFull() const { return _bytes >= _capacity; }

 private:
  void Store(unsigned char iByte)
  {
    if (_bytes < _capacity) _data[_bytes] = iByte;
    ++_bytes;
  }

  unsigned char* _data;
  uint64_t _capacity;
  uint64_t _bytes = 0;
  uint64_t _bits = 0;
  uint64_t _pending = 0;  // only its low _pendingBits bits are unsent
  int _pendingBits = 0;
};

void PutRun(BitWriter& ioWriter, int iRun, const PYXT4Code* iTerminating, const PYXT4Code* iMakeUp)
{
  while (iRun > kLongestMakeUp) {
    ioWriter.Put(kT4ExtendedMakeUp[12]);
    iRun -= kLongestMakeUp;
  }
  if (iRun >= kFirstExtendedMakeUp) {
    const PYXT4Code& code = kT4ExtendedMakeUp[(iRun - kFirstExtendedMakeUp) / 64];
    ioWriter.Put(code);
    iRun -= code.run;
  } else if (iRun >= 64) {
    const PYXT4Code& code = iMakeUp[(iRun - 64) / 64];
    ioWriter.Put(code);
    iRun -= code.run;
  }
  ioWriter.Put(iTerminating[iRun]);
}

// Fills oChanges with the row's changes; false when there are more than
// iCapacity of them.
bool ScanRow(const unsigned char* iBits, uint64_t iByteCount, uint64_t iRowStart, int iWidth, int iCapacity,
             int* oChanges)
{
  int count = 0;
  int color = 0;
  int x = 0;
  for (;;) {
    x = FindPixel(iBits, iByteCount, iRowStart, x, iWidth, color ^ 1);
    if (x >= iWidth) break;
    if (count == iCapacity) return false;
    oChanges[count++] = x;
    color ^= 1;
  }
  EndChanges(oChanges, count, iWidth);
  return true;
}

void EncodeRow(BitWriter& ioWriter, const int* iReference, const int* iCoding, int iWidth)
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
      ioWriter.Put(kT4ModeCodes[PYXT4ModeH]);
      if (color) {
        PutRun(ioWriter, a1 - start, kT4BlackTerminating, kT4BlackMakeUp);
        PutRun(ioWriter, a2 - a1, kT4WhiteTerminating, kT4WhiteMakeUp);
      } else {
        PutRun(ioWriter, a1 - start, kT4WhiteTerminating, kT4WhiteMakeUp);
        PutRun(ioWriter, a2 - a1, kT4BlackTerminating, kT4BlackMakeUp);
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
  std::vector<int> first(size_t(capacity) + 3);
  std::vector<int> second(size_t(capacity) + 3);
  int* reference = first.data();
  int* coding = second.data();
  EndChanges(reference, 0, width);  // the imaginary white row above row 0
  std::memset(oBits, 0, (uint64_t(width) * uint64_t(height) + 7) / 8);

  BitReader reader(iData, iLength);
  for (int row = 0; row < height; ++row) {
    RowChanges changes{coding, capacity, maxRuns};
    const int error = DecodeRow(reader, tables, reference, changes, width);
    const int count = changes.count;
    if (error) {
      oError = error;
      return PYXG4CodingFailed;
    }
    const uint64_t rowStart = uint64_t(row) * uint64_t(width);
    for (int k = 0; k < count; k += 2) {
      const int end = k + 1 < count ? coding[k + 1] : width;
      SetBits(oBits, rowStart + uint64_t(coding[k]), rowStart + uint64_t(end));
    }
    EndChanges(coding, count, width);
    std::swap(reference, coding);
    oRows = row + 1;
  }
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
  std::memset(oData, 0, capacity);
  // Every change of a row costs at least one coded bit, so a row with more
  // changes than the capacity has bits cannot fit; the arrays need no more.
  const int changeCapacity = int(std::min<uint64_t>(uint64_t(width), 8 * capacity + 8));
  std::vector<int> first(size_t(changeCapacity) + 3);
  std::vector<int> second(size_t(changeCapacity) + 3);
  int* reference = first.data();
  int* coding = second.data();
  EndChanges(reference, 0, width);

  const uint64_t byteCount = (uint64_t(width) * uint64_t(height) + 7) / 8;
  BitWriter writer(oData, capacity);
  for (int row = 0; row < height && !writer.IsFull(); ++row) {
    if (!ScanRow(iBits, byteCount, uint64_t(row) * uint64_t(width), width, changeCapacity, coding)) {
      oError = PYXG4ErrorNoRoom;
      return PYXG4CodingFailed;
    }
    EncodeRow(writer, reference, coding, width);
    std::swap(reference, coding);
  }
  // The bytes that hold the bits, plus a zero byte when they end on a byte
  // boundary. Once the complete bytes alone fill the capacity the data
  // cannot fit, so the remaining rows are not coded.
  const uint64_t total = writer.Bits() + kEndOfBlockBits;
  const uint64_t length = total / 8 + 1;
  if (writer.IsFull() || length > capacity) {
    oError = PYXG4ErrorNoRoom;
    return PYXG4CodingFailed;
  }
  writer.Put(kEndOfBlock, kEndOfBlockBits);
  writer.Flush();
  oLength = static_cast<int>(length);
  return PYXG4Success;
}
