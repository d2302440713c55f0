// The PNM reader on arbitrary bytes, through a file (see ImageFileFuzz.h).
#include "ImageFileFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* iData, size_t iSize)
{
  return FuzzImageFile("pnm_file", iData, iSize, "P", 1);
}
