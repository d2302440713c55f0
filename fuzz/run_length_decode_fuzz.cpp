// Run-length data from outside: any bytes must decode or fail cleanly
// within the buffer the measuring pass sized.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "PYXPrintStreamDecoders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* iData, size_t iSize)
{
  if (iSize > 1u << 20) return 0;
  std::vector<unsigned char> input(iData, iData + iSize);
  unsigned char* decoded = nullptr;
  unsigned int length = 0;
  const HRESULT result = RunLengthDecode(input.data(), static_cast<unsigned int>(input.size()), decoded, length, 0);
  if (SUCCEEDED(result)) {
    if (!decoded || length == 0) __builtin_trap();
    volatile unsigned sum = 0;
    for (unsigned int i = 0; i < length; ++i) sum = sum + decoded[i];
  }
  ::operator delete(decoded);
  return 0;
}
