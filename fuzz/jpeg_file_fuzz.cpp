// The JPEG reader on arbitrary bytes, through a file (see ImageFileFuzz.h).
#include "ImageFileFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* iData, size_t iSize)
{
  return FuzzImageFile("jpeg_file", iData, iSize, "\xFF\xD8\xFF", 3);
}
