// SGI round trips that must restore the image exactly: WriteRGB then
// ReadRGB, and a run-length file coded here then ReadRGB. Byte 0 picks the
// format (L, LA, RGB or RGBA) and the width (1 to 64); the rest are the
// pixels. L comes back as RGB and LA as RGBA, as Duplicate converts them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "PYXRGBImageFile.h"

namespace {

void PutBig(std::vector<uint8_t>& ioBytes, size_t iAt, uint32_t iValue, int iBytes)
{
  for (int i = 0; i < iBytes; ++i) ioBytes[iAt + size_t(i)] = uint8_t(iValue >> (8 * (iBytes - 1 - i)));
}

// Codes one row: repeats of 3 or more as repeat units, the rest as copies.
void CodeRow(const std::vector<uint8_t>& iRow, std::vector<uint8_t>& ioFile)
{
  size_t x = 0;
  while (x < iRow.size()) {
    size_t same = 1;
    while (x + same < iRow.size() && same < 127 && iRow[x + same] == iRow[x]) ++same;
    if (same >= 3) {
      ioFile.push_back(uint8_t(same));
      ioFile.push_back(iRow[x]);
      x += same;
      continue;
    }
    size_t copy = 0;
    while (x + copy < iRow.size() && copy < 127 &&
           !(x + copy + 2 < iRow.size() && iRow[x + copy] == iRow[x + copy + 1] && iRow[x + copy] == iRow[x + copy + 2]))
      ++copy;
    ioFile.push_back(uint8_t(0x80 | copy));
    ioFile.insert(ioFile.end(), iRow.begin() + std::ptrdiff_t(x), iRow.begin() + std::ptrdiff_t(x + copy));
    x += copy;
  }
  ioFile.push_back(0);
}

// A run-length file of interleaved pixels, rows stored last plane first.
std::vector<uint8_t> RunLengthFile(const unsigned char* iPixels, size_t iWidth, size_t iHeight, size_t iChannels)
{
  std::vector<uint8_t> file(512 + 8 * iHeight * iChannels, 0);
  PutBig(file, 0, 474, 2);
  file[2] = 1;
  file[3] = 1;
  PutBig(file, 4, 3, 2);
  PutBig(file, 6, uint32_t(iWidth), 2);
  PutBig(file, 8, uint32_t(iHeight), 2);
  PutBig(file, 10, uint32_t(iChannels), 2);
  std::vector<uint8_t> row(iWidth);
  for (size_t z = iChannels; z-- > 0;)
    for (size_t y = 0; y < iHeight; ++y) {
      for (size_t x = 0; x < iWidth; ++x) row[x] = iPixels[(y * iWidth + x) * iChannels + z];
      const size_t start = file.size();
      CodeRow(row, file);
      const size_t entry = z * iHeight + y;
      PutBig(file, 512 + 4 * entry, uint32_t(start), 4);
      PutBig(file, 512 + 4 * (iHeight * iChannels + entry), uint32_t(file.size() - start), 4);
    }
  return file;
}

bool SameImage(const PYXPixelImage* iImage, const PYXPixelImage* iExpected)
{
  if (!iImage || iImage->GetFormat() != iExpected->GetFormat()) return false;
  int width = 0, height = 0, expectedWidth = 0, expectedHeight = 0;
  iImage->GetSize(width, height);
  iExpected->GetSize(expectedWidth, expectedHeight);
  if (width != expectedWidth || height != expectedHeight) return false;
  const size_t bytes = size_t(width) * size_t(height) * size_t(iExpected->GetbytesPerPixel());
  return std::memcmp(iImage->GetPixelsToRead(), iExpected->GetPixelsToRead(), bytes) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* iData, size_t iSize)
{
  if (iSize < 2 || iSize > (1u << 18)) return 0;
  const PYXPixelImageFormat formats[] = {L, LA, RGB, RGBA};
  const PYXPixelImageFormat format = formats[iData[0] & 3];
  const size_t channels = size_t(format) + 1;
  const size_t width = 1 + (iData[0] >> 2);
  const size_t height = (iSize - 1) / (channels * width);
  if (height < 1) return 0;
  const size_t bytes = width * height * channels;
  unsigned char* pixels = static_cast<unsigned char*>(::operator new(bytes));
  std::memcpy(pixels, iData + 1, bytes);
  PYXPixelImage* image = new PYXPixelImage(int(width), int(height), format, pixels, PYXDeallocateWithDelete);
  PYXPixelImage* expected = format == L ? image->Duplicate(RGB) : format == LA ? image->Duplicate(RGBA) : image;
  if (!expected) __builtin_trap();

  // A file in memory where there is a tmpfs, removed when the run ends.
  struct Scratch {
    std::string name =
        std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/pyx_write_read_rgb_fuzz_" + std::to_string(getpid());
    ~Scratch() { std::remove(name.c_str()); }
  };
  static const Scratch scratch;
  const std::string& path = scratch.name;
  if (WriteRGB(PYXString(path.c_str()), image) != PYXWriteRGBSuccess) __builtin_trap();
  PYXPixelImage* read = ReadRGB(PYXString(path.c_str()));
  if (!SameImage(read, expected)) __builtin_trap();
  read->Release();

  const std::vector<uint8_t> coded = RunLengthFile(image->GetPixelsToRead(), width, height, channels);
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) __builtin_trap();
  std::fwrite(coded.data(), 1, coded.size(), file);
  std::fclose(file);
  read = ReadRGB(PYXString(path.c_str()));
  if (!SameImage(read, image)) __builtin_trap();  // run-length files keep L and LA
  read->Release();

  if (expected != image) expected->Release();
  image->Release();
  return 0;
}
