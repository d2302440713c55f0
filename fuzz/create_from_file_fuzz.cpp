// Feeds arbitrary bytes to the PNG and TIFF readers through a file, as a
// caller would. Any image that comes back must be self-consistent.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include <unistd.h>

#include "PYXMMediaRasterProcessor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* iData, size_t iSize)
{
  // Removed after each input, so that no run leaves it behind.
  static const std::string path =
      std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/pyx_create_from_file_fuzz_" + std::to_string(getpid());
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return 0;
  std::fwrite(iData, 1, iSize, file);
  std::fclose(file);
  PYXPixelImage* image = PYXPixelImage::CreateFromFile(PYXString(path.c_str()), PYXReadOnly, 0);
  std::remove(path.c_str());
  if (image) {
    int width = 0, height = 0;
    image->GetSize(width, height);
    // Touch every byte so that ASan checks the buffer is as large as claimed.
    volatile unsigned sum = 0;
    const size_t bytes = static_cast<size_t>(width) * height * image->GetbytesPerPixel();
    const unsigned char* pixels = image->GetPixelsToRead();
    const unsigned char* raw = pixels ? pixels : reinterpret_cast<const unsigned char*>(image->GetFloatingPixelsToRead());
    if (raw)
      for (size_t i = 0; i < bytes; ++i) sum = sum + raw[i];
    image->Release();
  }
  return 0;
}
