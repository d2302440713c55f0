#include "CCITT.h"

#include <cstring>
#include <new>
#include <vector>

#include "PYXT4Codes.h"

namespace {

// The widest row an image may have: an image holds at most INT_MAX pixels.
constexpr unsigned int kLongestRow = 0x7FFFFFFFu;

// Longest modified Huffman code word, in bits.
constexpr int kMaxCodeBits = 13;
constexpr int kLookupSize = 1 << kMaxCodeBits;

struct DecodeEntry {
  uint16_t run;    // run length the code stands for
  uint8_t length;  // code length in bits; 0 marks an invalid code
  uint8_t makeUp;  // 1 for make-up codes, after which the run goes on
};

struct DecodeTable {
  DecodeEntry entries[kLookupSize];
};

constexpr void AddCodes(DecodeTable& ioTable, const PYXT4Code* iCodes, int iCount, bool iMakeUp)
{
  for (int i = 0; i < iCount; ++i) {
    const int shift = kMaxCodeBits - iCodes[i].length;
    const int first = iCodes[i].code << shift;
    for (int j = 0; j < (1 << shift); ++j)
      ioTable.entries[first + j] = DecodeEntry{iCodes[i].run, iCodes[i].length, static_cast<uint8_t>(iMakeUp)};
  }
}

// Every code word of one colour, indexed by the next 13 bits of the data:
// one look-up decodes one code, whatever its length.
constexpr DecodeTable MakeDecodeTable(bool iBlack)
{
  DecodeTable table{};
  if (iBlack) {
    AddCodes(table, kT4BlackTerminating, 64, false);
    AddCodes(table, kT4BlackMakeUp, 27, true);
  } else {
    AddCodes(table, kT4WhiteTerminating, 64, false);
    AddCodes(table, kT4WhiteMakeUp, 27, true);
  }
  AddCodes(table, kT4ExtendedMakeUp, 13, true);
  return table;
}

constexpr DecodeTable kWhiteDecode = MakeDecodeTable(false);
constexpr DecodeTable kBlackDecode = MakeDecodeTable(true);

class BitWriter {
 public:
  void Put(uint32_t iCode, int iLength)
  {
    for (int bit = iLength - 1; bit >= 0; --bit) {
      if (_used == 0) _bytes.push_back(0);
      if ((iCode >> bit) & 1u) _bytes.back() |= static_cast<unsigned char>(0x80u >> _used);
      _used = (_used + 1) & 7;
    }
  }
  const std::vector<unsigned char>& Bytes() const { return _bytes; }

 private:
  std::vector<unsigned char> _bytes;
  int _used = 0;  // bits used in the last byte
};

void PutRun(BitWriter& ioWriter, unsigned int iRun, bool iBlack)
{
  // Runs longer than the largest make-up code repeat it; 2624 = 2560 + 64
  // keeps what is left codable as one make-up plus one terminating code.
  while (iRun >= 2624) {
    const PYXT4Code& code = kT4ExtendedMakeUp[12];  // 2560
    ioWriter.Put(code.code, code.length);
    iRun -= 2560;
  }
  if (iRun >= 64) {
    const unsigned int multiple = iRun / 64;  // 1 .. 40
    const PYXT4Code& code = multiple <= 27 ? (iBlack ? kT4BlackMakeUp : kT4WhiteMakeUp)[multiple - 1]
                                           : kT4ExtendedMakeUp[multiple - 28];
    ioWriter.Put(code.code, code.length);
    iRun %= 64;
  }
  const PYXT4Code& code = (iBlack ? kT4BlackTerminating : kT4WhiteTerminating)[iRun];
  ioWriter.Put(code.code, code.length);
}

inline bool BitAt(const unsigned char* iRow, unsigned int iIndex)
{
  return (iRow[iIndex >> 3] >> (7 - (iIndex & 7))) & 1u;
}

// First position at or after iStart whose colour differs from iBlack, or iWidth.
unsigned int NextChange(const unsigned char* iRow, unsigned int iStart, unsigned int iWidth, bool iBlack)
{
  const unsigned char uniform = iBlack ? 0xFF : 0x00;
  unsigned int pos = iStart;
  while (pos < iWidth) {
    if ((pos & 7) == 0 && pos + 8 <= iWidth && iRow[pos >> 3] == uniform) {
      pos += 8;
      continue;
    }
    if (BitAt(iRow, pos) != iBlack) return pos;
    ++pos;
  }
  return iWidth;
}

void SetBlack(unsigned char* ioRow, unsigned int iStart, unsigned int iCount)
{
  unsigned int pos = iStart;
  const unsigned int end = iStart + iCount;
  while (pos < end && (pos & 7) != 0) {
    ioRow[pos >> 3] |= static_cast<unsigned char>(0x80u >> (pos & 7));
    ++pos;
  }
  if (end - pos >= 8) {
    const unsigned int bytes = (end - pos) / 8;
    std::memset(ioRow + (pos >> 3), 0xFF, bytes);
    pos += bytes * 8;
  }
  while (pos < end) {
    ioRow[pos >> 3] |= static_cast<unsigned char>(0x80u >> (pos & 7));
    ++pos;
  }
}

}  // namespace

void CCITT::build_decoding_states() {}

void CCITT::destroy_decoding_states() {}

unsigned int CCITT::encode(unsigned char*& ioCoded, const unsigned char* iRow, unsigned int iWidth)
{
  if ((!iRow && iWidth > 0) || iWidth > kLongestRow) {
    ioCoded = nullptr;
    return 0;
  }
  BitWriter writer;
  unsigned int pos = 0;
  bool black = false;
  while (pos < iWidth) {
    const unsigned int next = NextChange(iRow, pos, iWidth, black);
    PutRun(writer, next - pos, black);
    pos = next;
    black = !black;
  }
  const std::vector<unsigned char>& bytes = writer.Bytes();
  ioCoded = static_cast<unsigned char*>(::operator new(bytes.empty() ? 1 : bytes.size()));
  if (!bytes.empty()) std::memcpy(ioCoded, bytes.data(), bytes.size());
  return static_cast<unsigned int>(bytes.size());
}

int CCITT::decode(unsigned char* oRow, const unsigned char* iCoded, unsigned int iCodedLength, unsigned int iWidth)
{
  if (iWidth > kLongestRow) return 1;
  if (iWidth == 0) return 0;
  if (!oRow || (!iCoded && iCodedLength > 0)) return 1;
  const uint64_t totalBits = static_cast<uint64_t>(iCodedLength) * 8;
  uint64_t bitPos = 0;
  unsigned int pos = 0;
  bool black = false;
  while (pos < iWidth) {
    unsigned int run = 0;
    for (;;) {
      // Peek 13 bits; bits past the end read as 0, which no valid code
      // needs, so a code that runs off the end is caught below.
      uint32_t window = 0;
      for (int i = 0; i < kMaxCodeBits; ++i) {
        const uint64_t at = bitPos + i;
        const uint32_t bit = at < totalBits ? (iCoded[at >> 3] >> (7 - (at & 7))) & 1u : 0u;
        window = (window << 1) | bit;
      }
      const DecodeEntry& entry = (black ? kBlackDecode : kWhiteDecode).entries[window];
      if (entry.length == 0 || bitPos + entry.length > totalBits) return 1;
      bitPos += entry.length;
      run += entry.run;
      if (run > iWidth - pos) return 1;  // a run past the row's end is malformed
      if (!entry.makeUp) break;
    }
    if (black) SetBlack(oRow, pos, run);
    pos += run;
    black = !black;
  }
  return 0;
}
