#include "PYXPrintStreamDecoders.h"

#include <cstdint>
#include <memory>
#include <new>

namespace {

constexpr unsigned char kRunEndByte = 128;

// Powers of 85: the weight of digit place j in a group is kPow85[4 - j].
constexpr uint32_t kPow85[5] = {1u, 85u, 7225u, 614125u, 52200625u};

struct GlobalDelete {
  void operator()(unsigned char* iBuffer) const { ::operator delete(iBuffer); }
};
using OutputBuffer = std::unique_ptr<unsigned char, GlobalDelete>;

// Where a pass puts its bytes. Without a buffer it only counts (measuring);
// with one it stores at most iCapacity bytes and drops the rest.
class ByteSink {
 public:
  ByteSink(unsigned char* iBuffer, uint64_t iCapacity) : _buffer(iBuffer), _capacity(iCapacity) {}

  bool Measuring() const { return _buffer == nullptr; }

  void Put(unsigned char iByte)
  {
    if (Measuring()) {
      ++_count;
    } else if (_count < _capacity) {
      _buffer[_count++] = iByte;
    }
  }

  // iTimes copies of iByte.
  void Repeat(unsigned char iByte, uint64_t iTimes)
  {
    if (Measuring()) {
      _count += iTimes;
      return;
    }
    for (; iTimes > 0 && _count < _capacity; --iTimes) _buffer[_count++] = iByte;
  }

  uint64_t Count() const { return _count; }

 private:
  unsigned char* _buffer;
  uint64_t _capacity;
  uint64_t _count = 0;
};

bool IsSkippedInASCII85(unsigned char iChar)
{
  switch (iChar) {
    case 0: case 8: case '\t': case '\n': case '\f': case '\r': case ' ': case 127:
      return true;
    default:
      return false;
  }
}

// Completes a partial group of iDigits digits. A single digit carries less
// than one byte: the measure counts nothing for it, decoding refuses it.
bool EndGroup(uint32_t& ioValue, int& ioDigits, ByteSink& ioSink)
{
  if (ioDigits == 1 && !ioSink.Measuring()) return false;
  if (ioDigits >= 2) {
    ioValue += kPow85[5 - ioDigits];
    for (int byte = 0; byte < ioDigits - 1; ++byte) ioSink.Put(static_cast<unsigned char>(ioValue >> (24 - 8 * byte)));
  }
  ioValue = 0;
  ioDigits = 0;
  return true;
}

// One pass over ASCII85 text. False on an error.
bool ASCII85Pass(const unsigned char* iData, unsigned int iLength, ByteSink& ioSink)
{
  uint32_t value = 0;
  int digits = 0;
  for (unsigned int i = 0; i < iLength; ++i) {
    const unsigned char c = iData[i];
    if (IsSkippedInASCII85(c)) continue;
    if (c >= '!' && c <= 'u') {
      // 32-bit unsigned arithmetic: an overlarge group wraps.
      value += static_cast<uint32_t>(c - '!') * kPow85[4 - digits];
      if (++digits < 5) continue;
      for (int shift = 24; shift >= 0; shift -= 8) ioSink.Put(static_cast<unsigned char>(value >> shift));
      value = 0;
      digits = 0;
    } else if (c == 'z') {
      if (digits != 0) return false;
      ioSink.Repeat(0, 4);
    } else if (c == '~') {
      if (i + 1 >= iLength || iData[i + 1] != '>') return false;
      ++i;
      if (!EndGroup(value, digits, ioSink)) return false;
    } else {
      return false;
    }
  }
  return EndGroup(value, digits, ioSink);
}

// One pass over run-length data. Reads stop at the end of the input; a
// measuring pass counts a cut run whole.
void RunLengthPass(const unsigned char* iData, unsigned int iLength, ByteSink& ioSink)
{
  uint64_t i = 0;
  while (i < iLength) {
    const unsigned char length = iData[i++];
    if (length == kRunEndByte) return;
    if (length < kRunEndByte) {
      const uint64_t run = static_cast<uint64_t>(length) + 1;
      const uint64_t present = run < iLength - i ? run : iLength - i;
      if (ioSink.Measuring()) {
        ioSink.Repeat(0, run);
      } else {
        for (uint64_t k = 0; k < present; ++k) ioSink.Put(iData[i + k]);
      }
      i += present;
    } else {
      const uint64_t run = 257 - static_cast<uint64_t>(length);
      if (i < iLength) {
        ioSink.Repeat(iData[i], run);
        ++i;
      } else if (ioSink.Measuring()) {
        ioSink.Repeat(0, run);
      }
    }
  }
}

}  // namespace

HRESULT ASCII85Decode(const unsigned char* iData, unsigned int iLength, unsigned char*& oData, unsigned int& oLength,
                      int iCountOnly)
{
  oData = nullptr;
  oLength = 0;
  if (!iData && iLength != 0) return iCountOnly ? E_UNEXPECTED : E_FAIL;
  ByteSink measure(nullptr, 0);
  const bool measured = ASCII85Pass(iData, iLength, measure) && measure.Count() <= UINT32_MAX;
  if (iCountOnly) {
    if (!measured) return E_UNEXPECTED;
    oLength = static_cast<unsigned int>(measure.Count());
    return S_OK;
  }
  if (!measured || measure.Count() == 0) return E_FAIL;

  OutputBuffer buffer(static_cast<unsigned char*>(::operator new(measure.Count())));
  ByteSink decode(buffer.get(), measure.Count());
  if (!ASCII85Pass(iData, iLength, decode)) return E_UNEXPECTED;
  oLength = static_cast<unsigned int>(decode.Count());
  oData = buffer.release();
  return S_OK;
}

HRESULT RunLengthDecode(const unsigned char* iData, unsigned int iLength, unsigned char*& oData, unsigned int& oLength,
                        int iCountOnly)
{
  if (!iData || iLength == 0) return E_FAIL;
  oData = nullptr;
  oLength = 0;
  ByteSink measure(nullptr, 0);
  RunLengthPass(iData, iLength, measure);
  if (measure.Count() > UINT32_MAX) return E_FAIL;
  if (iCountOnly) {
    oLength = static_cast<unsigned int>(measure.Count());
    return oLength > 0 ? S_OK : E_FAIL;
  }
  if (measure.Count() == 0) return E_FAIL;

  OutputBuffer buffer(static_cast<unsigned char*>(::operator new(measure.Count())));
  ByteSink decode(buffer.get(), measure.Count());
  RunLengthPass(iData, iLength, decode);
  if (decode.Count() == 0) return E_FAIL;
  oLength = static_cast<unsigned int>(decode.Count());
  oData = buffer.release();
  return S_OK;
}
