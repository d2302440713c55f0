// The WebP reader on arbitrary bytes, through a file (see ImageFileFuzz.h).
#include "ImageFileFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* iData, size_t iSize)
{
  return FuzzImageFile("webp_file", iData, iSize, "RIFF", 4);
}
