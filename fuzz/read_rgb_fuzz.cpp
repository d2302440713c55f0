// SGI files from outside, read through a file as a caller would. Any bytes
// must be read or refused cleanly. An image that comes back must match a
// plain reading of the same bytes done here: an uncompressed file is never
// refused (bytes it does not hold read as 0), and a run-length file that is
// accepted must expand as the format says.
//
// The pixel limit is set to 2^16 pixels, so that large headers are explored:
// a file that declares more must be refused, whatever it holds.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "PYXPixelLimit.h"
#include "PYXRGBImageFile.h"

namespace {

unsigned Big16(const uint8_t* iBytes) { return unsigned(iBytes[0]) << 8 | iBytes[1]; }
uint32_t Big32(const uint8_t* iBytes) { return uint32_t(Big16(iBytes)) << 16 | Big16(iBytes + 2); }

// The byte at iOffset of the file, 0 beyond its end.
uint8_t At(const uint8_t* iData, size_t iSize, uint64_t iOffset) { return iOffset < iSize ? iData[iOffset] : 0; }

// Expands a stored row literally: iBytes-wide control units and samples.
// False when the row would pass iWidth samples or its stored bytes.
bool Expand(const uint8_t* iData, size_t iSize, uint64_t iStart, uint64_t iLength, int iBytes, size_t iWidth,
            std::vector<uint8_t>& oRow)
{
  oRow.assign(iWidth, 0);
  uint64_t in = 0;
  size_t out = 0;
  while (in + uint64_t(iBytes) <= iLength) {
    const unsigned control = At(iData, iSize, iStart + in + uint64_t(iBytes) - 1);
    in += uint64_t(iBytes);
    const unsigned count = control & 0x7F;
    if (count == 0) return true;
    for (unsigned k = 0; k < count; ++k) {
      if (out >= iWidth || in + uint64_t(iBytes) > iLength) return false;
      oRow[out++] = At(iData, iSize, iStart + in);
      if (control & 0x80) in += uint64_t(iBytes);
    }
    if (!(control & 0x80)) in += uint64_t(iBytes);
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* iData, size_t iSize)
{
  if (iSize > (1u << 20)) return 0;
  constexpr uint64_t kLimit = uint64_t{1} << 16;
  static const bool limited = (PYXSetPixelLimit(kLimit), true);
  (void)limited;
  // A file in memory where there is a tmpfs, removed after each input.
  static const std::string path =
      std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/pyx_read_rgb_fuzz_" + std::to_string(getpid());
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return 0;
  std::fwrite(iData, 1, iSize, file);
  std::fclose(file);
  PYXPixelImage* image = ReadRGB(PYXString(path.c_str()));

  std::remove(path.c_str());
  const bool valid = iSize >= 12 && Big16(iData) == 474 && (iData[3] == 1 || iData[3] == 2) && Big16(iData + 6) &&
                     Big16(iData + 8) && Big16(iData + 10) && uint64_t(Big16(iData + 6)) * Big16(iData + 8) <= kLimit;
  if (!valid) {
    if (image) __builtin_trap();
    return 0;
  }
  const bool runLength = iData[2] == 1;
  if (!image) {
    if (!runLength) __builtin_trap();  // uncompressed files are always read
    return 0;
  }
  const int bytes = iData[3];
  const size_t xsize = Big16(iData + 6);
  const size_t ysize = Big16(iData + 8);
  const size_t zsize = Big16(iData + 10);
  const PYXPixelImageFormat expected = zsize == 1 ? L : zsize == 2 ? LA : zsize == 4 ? RGBA : RGB;
  const size_t channels = zsize == 1 ? 1 : zsize == 2 ? 2 : zsize == 4 ? 4 : 3;
  int width = 0;
  int height = 0;
  image->GetSize(width, height);
  const unsigned char* pixels = image->GetPixelsToRead();
  if (image->GetFormat() != expected || size_t(width) != xsize || size_t(height) != ysize || !pixels)
    __builtin_trap();
  std::vector<uint8_t> row;
  for (size_t z = 0; z < channels; ++z) {
    for (size_t y = 0; y < ysize; ++y) {
      const uint64_t entry = z * ysize + y;
      if (runLength) {
        const uint64_t start = Big32(iData + std::min<size_t>(iSize - 4, 512 + 4 * entry));
        const uint64_t length = Big32(iData + std::min<size_t>(iSize - 4, 512 + 4 * (ysize * zsize + entry)));
        if (512 + 4 * (ysize * zsize + entry) + 4 > iSize) __builtin_trap();  // tables beyond the file
        if (!Expand(iData, iSize, start, length, bytes, xsize, row)) __builtin_trap();
      } else {
        row.resize(xsize);
        for (size_t x = 0; x < xsize; ++x) row[x] = At(iData, iSize, 512 + (entry * xsize + x) * uint64_t(bytes));
      }
      for (size_t x = 0; x < xsize; ++x)
        if (pixels[(y * xsize + x) * channels + z] != row[x]) __builtin_trap();
    }
  }
  image->Release();
  return 0;
}
