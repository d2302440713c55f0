// ICR files from outside, read through a file as a caller would: ripicrhd
// for the size, then ripicrdt for the whole picture and for a region. Any
// bytes must be read or refused cleanly, within the caller's buffer. Bytes
// 0 to 3 choose the region; the rest is the file.
//
// When the whole picture decodes, any region of it must decode too and
// give the same pixels. Pictures above 2^20 pixels are read by region only.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "PYXICRRaster.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* iData, size_t iSize)
{
  if (iSize < 4 || iSize > (1u << 20)) return 0;
  // A file in memory where there is a tmpfs, removed after each input.
  static const std::string path =
      std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/pyx_icr_raster_fuzz_" + std::to_string(getpid());
  struct Remover {
    ~Remover() { std::remove(path.c_str()); }
  } remover;
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return 0;
  std::fwrite(iData + 4, 1, iSize - 4, file);
  std::fclose(file);

  int format = 0;
  int size[2] = {-7, -7};
  const int header = ripicrhd(path.c_str(), &format, size);
  if (header != PYXICRSuccess && header != PYXICRRecordError && header != PYXICRUnknownType) __builtin_trap();
  if (format != 1 || (header == PYXICRRecordError && (size[0] != 0 || size[1] != 0))) __builtin_trap();
  if (header != PYXICRSuccess) return 0;
  const int64_t width = size[0];
  const int64_t height = size[1];
  if (width == 0 && height == 0) {
    // No raster entry (or one of size 0): nothing to read.
    int origin[2] = {1, 1};
    int region[2] = {1, 1};
    unsigned char pixel[3];
    const int result = ripicrdt(path.c_str(), &format, origin, region, pixel);
    if (result != PYXICRNoRaster && result != PYXICROriginOutside) __builtin_trap();
    return 0;
  }
  if (width < 1 || height < 1) return 0;

  std::vector<unsigned char> whole;
  int wholeResult = 1;
  if (width * height <= (1 << 20)) {
    whole.assign(size_t(width * height * 3), 0xEE);  // exact size: overwrites are caught
    int origin[2] = {1, 1};
    int region[2] = {int(width), int(height)};
    wholeResult = ripicrdt(path.c_str(), &format, origin, region, whole.data());
    if (wholeResult != PYXICRSuccess && wholeResult != PYXICRRecordError && wholeResult != PYXICRDecodingError) __builtin_trap();
  }

  const int64_t column = 1 + iData[0] % width;
  const int64_t row = 1 + iData[1] % height;
  const int64_t regionWidth = 1 + iData[2] % std::min<int64_t>(width - column + 1, 256);
  const int64_t regionHeight = 1 + iData[3] % std::min<int64_t>(height - row + 1, 256);
  int origin[2] = {int(column), int(row)};
  int region[2] = {int(regionWidth), int(regionHeight)};
  std::vector<unsigned char> part(size_t(regionWidth * regionHeight * 3), 0xEE);
  const int partResult = ripicrdt(path.c_str(), &format, origin, region, part.data());
  if (partResult != PYXICRSuccess && partResult != PYXICRRecordError && partResult != PYXICRDecodingError) __builtin_trap();
  if (wholeResult != PYXICRSuccess) return 0;
  if (partResult != PYXICRSuccess) __builtin_trap();
  for (int64_t plane = 0; plane < 3; ++plane)
    for (int64_t y = 0; y < regionHeight; ++y)
      for (int64_t x = 0; x < regionWidth; ++x) {
        const unsigned char expected = whole[size_t((plane * height + row - 1 + y) * width + column - 1 + x)];
        if (part[size_t((plane * regionHeight + y) * regionWidth + x)] != expected) __builtin_trap();
      }
  return 0;
}
