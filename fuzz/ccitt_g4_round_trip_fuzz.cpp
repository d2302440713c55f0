// Group 4 round trip: any bitmap must code and decode back exactly, the
// coder must need no more than the length it reports, and one byte less
// must be refused without a write beyond the buffer.
//
// Byte 0 picks the form of the rest: bit 0 clear, the rest are the bitmap's
// bits; set, each byte of the rest is a run length (white and black by
// turns), so that long runs and make-up codes come up often. Bytes 1 and 2
// give the width (1 to 6000); the height is what the bits fill.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "PYXCCITTG4.h"

namespace {

std::vector<unsigned char> RunsToBits(const uint8_t* iRuns, size_t iCount, uint64_t iPixels)
{
  std::vector<unsigned char> bits((iPixels + 7) / 8, 0);
  uint64_t at = 0;
  bool black = false;
  for (size_t i = 0; i < iCount && at < iPixels; ++i) {
    // Long runs: a byte b gives b * 17 pixels, crossing rows at times.
    const uint64_t end = std::min<uint64_t>(at + uint64_t(iRuns[i]) * 17, iPixels);
    if (black) {
      for (; at < end && (at & 7) != 0; ++at) bits[at >> 3] |= static_cast<unsigned char>(0x80u >> (at & 7));
      for (; at + 8 <= end; at += 8) bits[at >> 3] = 0xFF;
      for (; at < end; ++at) bits[at >> 3] |= static_cast<unsigned char>(0x80u >> (at & 7));
    }
    at = end;
    black = !black;
  }
  return bits;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* iData, size_t iSize)
{
  if (iSize < 4 || iSize > (1u << 13)) return 0;
  const bool runs = iData[0] & 1;
  const int width = 1 + int((unsigned(iData[1]) << 8 | iData[2]) % 6000);
  const uint8_t* rest = iData + 3;
  const size_t restSize = iSize - 3;
  int height = 0;
  std::vector<unsigned char> bits;
  if (runs) {
    uint64_t pixels = 0;
    for (size_t i = 0; i < restSize; ++i) pixels += uint64_t(rest[i]) * 17;
    height = int(std::min<uint64_t>(pixels / uint64_t(width) + 1, (1u << 16) / unsigned(width) + 1));
    bits = RunsToBits(rest, restSize, uint64_t(width) * uint64_t(height));
  } else {
    height = int(restSize * 8 / size_t(width));
    if (height < 1) return 0;
    bits.assign(rest, rest + (size_t(width) * size_t(height) + 7) / 8);
    // The bits past the last pixel are not the bitmap's: clear them, so
    // that the decoded copy can be compared byte for byte.
    const uint64_t pixels = uint64_t(width) * uint64_t(height);
    if (pixels % 8) bits.back() &= static_cast<unsigned char>(0xFF00u >> (pixels % 8));
  }
  int size[2] = {width, height};

  // No code takes more than 8 bits per pixel it passes, but for a few per
  // row: this is far above the worst coding.
  int capacity = int(uint64_t(width) * uint64_t(height) * 2 + 64 + uint64_t(height) * 8);
  std::vector<unsigned char> coded(static_cast<size_t>(capacity));
  int length = 0;
  int error = -1;
  if (CCITT_G4_enc(bits.data(), size, capacity, coded.data(), length, error) != PYXG4Success || error != PYXG4NoError) __builtin_trap();
  if (length < 4 || length > capacity) __builtin_trap();
  // Everything past the reported length stays 0.
  static const std::vector<unsigned char> zeros(size_t(1) << 20, 0);
  if (std::memcmp(coded.data() + length, zeros.data(), coded.size() - size_t(length)) != 0) __builtin_trap();
  coded.resize(size_t(length));  // exact size: the decoder's look-ahead must stay inside

  std::vector<unsigned char> decoded(bits.size(), 0x5A);
  int rows = -1;
  if (CCITT_G4_dec(coded.data(), length, size, decoded.data(), rows, error) != PYXG4Success || error != PYXG4NoError || rows != height)
    __builtin_trap();
  if (decoded != bits) __builtin_trap();

  // The exact capacity gives the same data; one byte less is refused.
  std::vector<unsigned char> exact(static_cast<size_t>(length));
  int exactCapacity = length;
  int exactLength = 0;
  if (CCITT_G4_enc(bits.data(), size, exactCapacity, exact.data(), exactLength, error) != PYXG4Success || exact != coded)
    __builtin_trap();
  std::vector<unsigned char> short_(static_cast<size_t>(length - 1));
  int shortCapacity = length - 1;
  int shortLength = -1;
  if (CCITT_G4_enc(bits.data(), size, shortCapacity, short_.data(), shortLength, error) != PYXG4CodingFailed || error != PYXG4ErrorNoRoom ||
      shortLength != 0)
    __builtin_trap();
  return 0;
}
