// ASCII85 text from outside: any bytes must decode or fail cleanly, and a
// successful decode must have the length its measuring pass announced.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "PYXPrintStreamDecoders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* iData, size_t iSize)
{
  if (iSize > 1u << 20) return 0;
  std::vector<unsigned char> input(iData, iData + iSize);  // exact size: overreads are caught
  unsigned char* decoded = nullptr;
  unsigned int length = 0;
  unsigned int measured = 0;
  unsigned char* none = nullptr;
  const HRESULT counted = ASCII85Decode(input.data(), static_cast<unsigned int>(input.size()), none, measured, 1);
  const HRESULT result = ASCII85Decode(input.data(), static_cast<unsigned int>(input.size()), decoded, length, 0);
  if (SUCCEEDED(result)) {
    if (!decoded || length == 0 || FAILED(counted) || length > measured) __builtin_trap();
    volatile unsigned sum = 0;
    for (unsigned int i = 0; i < length; ++i) sum = sum + decoded[i];
  } else if (decoded) {
    __builtin_trap();  // a failure hands out no buffer
  }
  ::operator delete(decoded);
  return 0;
}
