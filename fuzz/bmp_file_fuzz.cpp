// The BMP reader on arbitrary bytes, through a file (see ImageFileFuzz.h).
#include "ImageFileFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* iData, size_t iSize)
{
  return FuzzImageFile("bmp_file", iData, iSize, "BM", 2);
}
