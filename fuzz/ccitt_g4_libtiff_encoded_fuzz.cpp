// Bitmaps coded by libtiff's encoder: ours must decode the data to the same
// bitmap, and code the bitmap to the same bits (T.6 leaves no choice of
// codes; ours may add one zero byte where the bits end on a byte boundary).
// Bytes 0 and 1 choose the width (1 to 700), byte 2 the height (1 to 40);
// the rest, repeated as needed, are the rows (padded to whole bytes, 1 is
// black).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "LibtiffGroup4.h"
#include "PYXCCITTG4.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* iData, size_t iSize)
{
  if (iSize < 4 || iSize > (1u << 16)) return 0;
  const int width = 1 + (iData[0] << 8 | iData[1]) % 700;
  const int height = 1 + iData[2] % 40;
  const size_t stride = (size_t(width) + 7) / 8;
  std::vector<unsigned char> rows(stride * size_t(height));
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = iData[3 + i % (iSize - 3)];
  // The same bitmap packed without row padding, as our codec takes it.
  std::vector<unsigned char> bits((size_t(width) * size_t(height) + 7) / 8);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if ((rows[size_t(y) * stride + size_t(x) / 8] >> (7 - x % 8)) & 1) {
        const size_t bit = size_t(y) * size_t(width) + size_t(x);
        bits[bit / 8] |= static_cast<unsigned char>(0x80u >> (bit % 8));
      }
  const std::vector<unsigned char> theirs = libtiff_group4::Encode(rows.data(), uint32_t(width), uint32_t(height));
  if (theirs.empty()) __builtin_trap();

  int size[2] = {width, height};
  std::vector<unsigned char> decoded(bits.size());
  int decodedRows = 0, error = 0;
  if (CCITT_G4_dec(theirs.data(), int(theirs.size()), size, decoded.data(), decodedRows, error) != 0) __builtin_trap();
  if (decoded != bits) __builtin_trap();

  int capacity = int(theirs.size()) + 8;
  std::vector<unsigned char> ours(static_cast<size_t>(capacity));
  int length = 0;
  if (CCITT_G4_enc(bits.data(), size, capacity, ours.data(), length, error) != 0) __builtin_trap();
  if (size_t(length) < theirs.size() || size_t(length) > theirs.size() + 1) __builtin_trap();
  for (size_t i = 0; i < theirs.size(); ++i)
    if (ours[i] != theirs[i]) __builtin_trap();
  return 0;
}
