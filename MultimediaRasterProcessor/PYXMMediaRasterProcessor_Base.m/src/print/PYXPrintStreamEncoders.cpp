#include "PYXPrintStreamEncoders.h"

#include <array>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <vector>

#include "PYXPrtImageIterator.h"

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

// The five base-85 digits of iValue as characters, most significant first.
void ToDigits(uint32_t iValue, char (&oDigits)[6])
{
  for (int place = 4; place >= 0; --place) {
    oDigits[place] = static_cast<char>('!' + iValue % 85);
    iValue /= 85;
  }
  oDigits[5] = '\0';
}

uint32_t BigEndianGroup(const unsigned char* iBytes)
{
  return (static_cast<uint32_t>(iBytes[0]) << 24) | (static_cast<uint32_t>(iBytes[1]) << 16) |
         (static_cast<uint32_t>(iBytes[2]) << 8) | static_cast<uint32_t>(iBytes[3]);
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
  // the count: any other alpha mode codes every byte the iterator delivers.
  const bool flattened = iAlphaMode == 1 && (format == LA || format == RGBA);
  const uint64_t count = pixels * (flattened ? bytesPerPixel - 1 : bytesPerPixel);

  RunLengthCoder coder(iStream, iEarlyExit, count);
  PYXPrtImageIterator iterator(iImage, iBottomUp, iAlphaMode);
  if (count > 0) {
    unsigned char byte = 0;
    iterator.NextChar(byte);
    unsigned char runByte = byte;
    uint64_t runLength = 1;
    for (uint64_t taken = 1; taken < count; ++taken) {
      iterator.NextChar(byte);
      if (byte == runByte) {
        ++runLength;
        continue;
      }
      if (!coder.Feed(runByte, runLength)) return 0;
      runByte = byte;
      runLength = 1;
    }
    if (!coder.Feed(runByte, runLength)) return 0;
  }
  coder.Finish();
  if (iStream) return 1;
  // The bound counts the alpha byte even where it is not coded.
  return coder.Total() > pixels * bytesPerPixel ? 0 : 1;
}

}  // namespace

void DumpASCII85(ostream_withassign& ioStream, const unsigned char* iData, size_t iLength)
{
  if (!iData) return;
  const size_t whole = iLength - iLength % 4;
  char digits[6];
  for (size_t offset = 0; offset < whole; offset += 4) {
    const uint32_t value = BigEndianGroup(iData + offset);
    if (value == 0) {
      ioStream.put('z');
    } else {
      ToDigits(value, digits);
      ioStream << digits;
    }
    if (offset != 0 && offset % kLineBreakOffset == 0) ioStream << std::endl;
  }
  const size_t rest = iLength - whole;
  if (rest == 0) return;
  unsigned char last[4] = {0, 0, 0, 0};
  std::memcpy(last, iData + whole, rest);
  ToDigits(BigEndianGroup(last), digits);
  digits[rest + 1] = '\0';
  ioStream << digits;
}

HRESULT DumpImage(ostream_withassign& ioStream, const PYXPixelImage* iImage, int iBottomUp)
{
  if (!iImage || !HasPrintableBytes(iImage->GetFormat())) return E_FAIL;
  PYXPrtImageIterator iterator(iImage, iBottomUp, 1);
  std::array<unsigned char, kDumpBlockBytes> block{};
  size_t filled = 0;
  while (iterator.NextChar(block[filled])) {
    if (++filled < kDumpBlockBytes) continue;
    DumpASCII85(ioStream, block.data(), kDumpBlockBytes);
    block.fill(0);
    filled = 0;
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
