// Shared body of the per-format file-reader targets: the bytes go to a
// scratch file and through PYXReadImageFile, as a caller's file would, with
// the pixel limit set low so that large declared sizes are refused and the
// fuzzer explores headers instead of spending its time on big pictures.
// The scratch file is removed after every input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include <unistd.h>

#include "PYXImageFile.h"
#include "PYXPixelLimit.h"

/// Reads iData as a file when it starts with iSignature (iSignatureBytes
/// long; 0 reads every input), touching every pixel so that ASan checks the
/// buffer is as large as the image claims.
inline int FuzzImageFile(const char* iTarget, const uint8_t* iData, size_t iSize, const char* iSignature,
                         size_t iSignatureBytes)
{
  if (iSize < iSignatureBytes || std::memcmp(iData, iSignature, iSignatureBytes) != 0) return 0;
  PYXSetPixelLimit(1u << 20);
  const std::string path = "/tmp/pyx_" + std::string(iTarget) + "_" + std::to_string(getpid());
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return 0;
  std::fwrite(iData, 1, iSize, file);
  std::fclose(file);
  PYXImageFileInfo info;
  PYXImageFileStatus status;
  PYXPixelImage* image = PYXReadImageFile(path.c_str(), PYXImageReadOptions(), info, status);
  std::remove(path.c_str());
  if (!image) {
    if (status.error == PYXImageFileError::None || status.message.empty()) __builtin_trap();  // a failure must say why
    return 0;
  }
  int width = 0, height = 0;
  image->GetSize(width, height);
  const size_t bytes = static_cast<size_t>(width) * height * image->GetbytesPerPixel();
  const unsigned char* pixels = image->GetPixelsToRead();
  const unsigned char* raw = pixels ? pixels : reinterpret_cast<const unsigned char*>(image->GetFloatingPixelsToRead());
  volatile unsigned sum = 0;
  if (raw)
    for (size_t i = 0; i < bytes; ++i) sum = sum + raw[i];
  image->Release();
  return 0;
}
