// The tool's load path on bytes saved as a .tif file (see ToolLoaderFuzz.h).
#include "ToolLoaderFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* iData, size_t iSize)
{
  return FuzzToolLoader(iData, iSize, ".tif");
}
