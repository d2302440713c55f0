// The Bilevel row decoder reads run buffers that callers may replace, so it
// must hold against any bytes: the width comes from the first two bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "CCITT.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* iData, size_t iSize)
{
  if (iSize < 2) return 0;
  const unsigned int width = (static_cast<unsigned int>(iData[0]) << 8 | iData[1]) % 20000;
  std::vector<unsigned char> row((width + 7) / 8);
  std::vector<unsigned char> coded(iData + 2, iData + iSize);  // exact size: overreads are caught
  if (CCITT::decode(row.data(), coded.data(), static_cast<unsigned int>(coded.size()), width) == 0) {
    // A row that decodes must code back to a row that decodes the same.
    unsigned char* again = nullptr;
    const unsigned int length = CCITT::encode(again, row.data(), width);
    std::vector<unsigned char> check(row.size());
    if (CCITT::decode(check.data(), again, length, width) != 0 || check != row) __builtin_trap();
    ::operator delete(again);
  }
  return 0;
}
