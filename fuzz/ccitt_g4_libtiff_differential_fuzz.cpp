// Arbitrary bytes as Group 4 data, decoded by ours and by libtiff (through
// a one-strip TIFF in memory of the same size): where libtiff decodes every
// row without complaint, ours gives the same rows; where ours succeeds,
// libtiff does too (see Group4Differential.h for the exact rule). Bytes 0
// and 1 choose the width (1 to 2500), byte 2 the height (1 to 64); the
// rest is the data.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "Group4Differential.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* iData, size_t iSize)
{
  if (iSize < 4 || iSize > (1u << 16)) return 0;
  const int width = 1 + (iData[0] << 8 | iData[1]) % 2500;
  const int height = 1 + iData[2] % 64;
  const std::string difference = libtiff_group4::Compare(iData + 3, iSize - 3, width, height);
  if (!difference.empty()) {
    std::fprintf(stderr, "Group 4 decoders differ: %s\n", difference.c_str());
    __builtin_trap();
  }
  return 0;
}
