// The GIF reader on arbitrary bytes, through a file (see ImageFileFuzz.h).
#include "ImageFileFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* iData, size_t iSize)
{
  return FuzzImageFile("gif_file", iData, iSize, "GIF8", 4);
}
