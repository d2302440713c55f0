// Group 4 data from outside: any bytes must decode or fail cleanly, within
// the bitmap and the data. The first four bytes give width and height (the
// bitmap bounded to 2^18 pixels); the rest is the coded data.
//
// A bitmap that decodes completely must code back to data that decodes to
// the same bitmap, and bits past the last pixel must stay 0.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "PYXCCITTG4.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* iData, size_t iSize)
{
  if (iSize < 5 || iSize > (1u << 20)) return 0;
  constexpr int kPixels = 1 << 18;
  const int width = 1 + int((unsigned(iData[0]) << 8 | iData[1]) % 6000);
  const int height = 1 + int((unsigned(iData[2]) << 8 | iData[3]) % unsigned(kPixels / width));
  int size[2] = {width, height};
  const size_t bytes = (size_t(width) * size_t(height) + 7) / 8;
  std::vector<unsigned char> coded(iData + 4, iData + iSize);  // exact size: overreads are caught
  std::vector<unsigned char> bits(bytes, 0xA5);                // exact size: overwrites are caught
  int rows = -1;
  int error = -1;
  const int result = CCITT_G4_dec(coded.data(), int(coded.size()), size, bits.data(), rows, error);
  if (result == PYXG4Success) {
    if (error != PYXG4NoError || rows != height) __builtin_trap();
  } else if (result == PYXG4CodingFailed) {
    if (error != PYXG4ErrorInvalidCode && error != PYXG4ErrorNoEndOfBlock && error != PYXG4ErrorDataTooShort) __builtin_trap();
    if (rows < 0 || rows > height || (error == PYXG4ErrorNoEndOfBlock && rows != height)) __builtin_trap();
    if (error != PYXG4ErrorNoEndOfBlock && rows == height) __builtin_trap();
  } else {
    __builtin_trap();  // the arguments are valid
  }
  const uint64_t pixels = uint64_t(width) * uint64_t(height);
  if (pixels % 8 != 0 && (bits.back() & (0xFFu >> (pixels % 8))) != 0) __builtin_trap();
  // Rows not decoded stay white.
  uint64_t bit = uint64_t(rows) * uint64_t(width);
  for (; bit < pixels && (bit & 7) != 0; ++bit)
    if (bits[bit >> 3] & (0x80u >> (bit & 7))) __builtin_trap();
  for (uint64_t byte = (bit + 7) >> 3; byte < bytes; ++byte)
    if (bits[byte] != 0) __builtin_trap();
  if (rows != height) return 0;

  // No code takes more than 8 bits per pixel it passes, but for a few per
  // row: this is far above the worst coding.
  int capacity = int(pixels * 2 + 64 + uint64_t(height) * 8);
  std::vector<unsigned char> again(static_cast<size_t>(capacity));
  int length = 0;
  if (CCITT_G4_enc(bits.data(), size, capacity, again.data(), length, error) != PYXG4Success || error != PYXG4NoError) __builtin_trap();
  again.resize(size_t(length));
  std::vector<unsigned char> check(bytes);
  if (CCITT_G4_dec(again.data(), length, size, check.data(), rows, error) != PYXG4Success || rows != height) __builtin_trap();
  if (check != bits) __builtin_trap();
  return 0;
}
