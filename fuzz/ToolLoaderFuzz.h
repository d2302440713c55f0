// The tool's own load path (LoadImage, as every pyxraster command reads its
// input) on arbitrary bytes saved under a name with iExtension, with the
// pixel limit set low so that large headers are explored rather than
// skipped. Any bytes must give a whole picture within the limit or a
// ToolError; every pixel of a picture is read, so that ASan checks the
// buffer is as large as claimed. The scratch file is removed after each
// input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include <unistd.h>

#include "ImageFiles.h"
#include "PYXPixelLimit.h"
#include "ToolError.h"

inline int FuzzToolLoader(const uint8_t* iData, size_t iSize, const char* iExtension)
{
  if (iSize > (1u << 20)) return 0;
  constexpr uint64_t kLimit = uint64_t{1} << 20;
  static const bool limited = (PYXSetPixelLimit(kLimit), true);
  (void)limited;
  static const std::string path = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
                                  "/pyx_tool_load_fuzz_" + std::to_string(getpid()) + iExtension;
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return 0;
  std::fwrite(iData, 1, iSize, file);
  std::fclose(file);
  try {
    const ImageHandle image = LoadImage(path);
    int width = 0, height = 0;
    image->GetSize(width, height);
    if (width < 1 || height < 1 || uint64_t(width) * uint64_t(height) > kLimit) __builtin_trap();
    // Bilevel rows are held coded: every command turns them into bytes.
    const ImageHandle grey(image->GetFormat() == Bilevel ? image->Duplicate(L) : nullptr);
    const PYXPixelImage& picture = grey ? *grey : *image;
    const size_t bytes = size_t(width) * size_t(height) * size_t(picture.GetbytesPerPixel());
    const unsigned char* pixels = picture.GetPixelsToRead();
    const unsigned char* raw =
        pixels ? pixels : reinterpret_cast<const unsigned char*>(picture.GetFloatingPixelsToRead());
    volatile unsigned sum = 0;
    if (raw)
      for (size_t i = 0; i < bytes; ++i) sum = sum + raw[i];
  } catch (const ToolError&) {
  }
  std::remove(path.c_str());
  return 0;
}
