// Helpers shared by the print stream tests: images built in code, a slow
// reference walk over image bytes, a plain ASCII85 reader and a captured
// output stream.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "PYXMMediaRasterProcessor.h"
#include "PYXPrintStreamDecoders.h"
#include "PYXPrintStreamEncoders.h"
#include "PYXPrtImageIterator.h"
#include "RandomBytes.h"
#include "TestImages.h"

namespace pyxprinttest {

using Bytes = std::vector<unsigned char>;

// What the iterator must deliver, walked the obvious way: rows in order (or
// reversed), pixels left to right, and for alpha mode 1 on LA and RGBA the
// colour bytes only, white where alpha <= 126.
inline Bytes ReferenceWalk(int iWidth, int iHeight, PYXPixelImageFormat iFormat, const Bytes& iPixels, bool iBottomUp,
                           int iAlphaMode)
{
  const int bpp = PYXBytesPerPixel(iFormat);
  const bool flatten = iAlphaMode == 1 && (iFormat == LA || iFormat == RGBA);
  Bytes out;
  for (int r = 0; r < iHeight; ++r) {
    const int row = iBottomUp ? iHeight - 1 - r : r;
    for (int x = 0; x < iWidth; ++x) {
      const unsigned char* pixel = &iPixels[(static_cast<size_t>(row) * iWidth + x) * bpp];
      if (flatten) {
        for (int c = 0; c < bpp - 1; ++c) out.push_back(pixel[bpp - 1] <= 126 ? 255 : pixel[c]);
      } else {
        out.insert(out.end(), pixel, pixel + bpp);
      }
    }
  }
  return out;
}

// A plain ASCII85 reader, written the textbook way (a partial group is padded
// with "u" digits): white space is skipped, "z" is four zeros, "~>" or the
// end of the text ends the data. Sets oOk false on anything else.
inline Bytes ReferenceASCII85(const std::string& iText, bool& oOk)
{
  oOk = true;
  Bytes out;
  uint64_t digits[5];
  int count = 0;
  auto flush = [&](int n) {
    for (int k = n; k < 5; ++k) digits[k] = 84;
    uint64_t value = 0;
    for (int k = 0; k < 5; ++k) value = value * 85 + digits[k];
    for (int b = 0; b < n - 1; ++b) out.push_back(static_cast<unsigned char>(value >> (24 - 8 * b)));
  };
  for (size_t i = 0; i < iText.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(iText[i]);
    if (c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == 0) continue;
    if (c == '~') break;
    if (c == 'z' && count == 0) {
      out.insert(out.end(), 4, 0);
      continue;
    }
    if (c < '!' || c > 'u') {
      oOk = false;
      return out;
    }
    digits[count++] = c - '!';
    if (count == 5) {
      flush(5);
      count = 0;
    }
  }
  if (count == 1) oOk = false;
  if (count > 1) flush(count);
  return out;
}

// Decodes run-length data the obvious way (stops at 128 or at the end).
inline Bytes ReferenceRunLength(const Bytes& iCoded)
{
  Bytes out;
  size_t i = 0;
  while (i < iCoded.size()) {
    const unsigned length = iCoded[i++];
    if (length == 128) break;
    if (length < 128) {
      for (unsigned k = 0; k <= length && i < iCoded.size(); ++k) out.push_back(iCoded[i++]);
    } else if (i < iCoded.size()) {
      out.insert(out.end(), 257 - length, iCoded[i++]);
    }
  }
  return out;
}

// An output stream whose text the test reads back; counts the flushes.
class CapturedStream {
 public:
  CapturedStream() : _stream(&_buffer) {}
  ostream_withassign& Stream() { return _stream; }
  std::string Text() const { return _buffer.str(); }
  int Flushes() const { return _buffer.syncs; }

 private:
  struct CountingBuffer : std::stringbuf {
    int syncs = 0;
    int sync() override
    {
      ++syncs;
      return std::stringbuf::sync();
    }
  };
  CountingBuffer _buffer;
  ostream_withassign _stream;
};

// Long runs of few values, with single bytes and pairs among them: the
// inputs run-length coding is made for, and every step of its coder.
inline Bytes RepetitiveBytes(size_t iCount, uint32_t iSeed)
{
  std::mt19937 random(iSeed);
  Bytes out;
  out.reserve(iCount);
  while (out.size() < iCount) {
    const unsigned char value = static_cast<unsigned char>(random() % 4);
    const unsigned pick = random() % 8;
    const size_t run = pick < 3 ? 1 + pick : (pick < 7 ? 3 + random() % 140 : 200 + random() % 400);
    for (size_t k = 0; k < run && out.size() < iCount; ++k) out.push_back(value);
  }
  return out;
}

// An exactly sized heap copy, so that AddressSanitizer sees any read past it.
inline std::unique_ptr<unsigned char[]> ExactCopy(const Bytes& iBytes)
{
  std::unique_ptr<unsigned char[]> copy(new unsigned char[iBytes.size() ? iBytes.size() : 1]);
  if (!iBytes.empty()) std::memcpy(copy.get(), iBytes.data(), iBytes.size());
  return copy;
}

inline Bytes ToBytes(const std::string& iText) { return Bytes(iText.begin(), iText.end()); }

}  // namespace pyxprinttest
