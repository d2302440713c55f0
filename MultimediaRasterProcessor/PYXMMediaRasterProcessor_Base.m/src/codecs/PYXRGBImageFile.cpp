#include "PYXRGBImageFile.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "PYXPixelLimit.h"

#include "codecs/PYXCodecFileAccess.h"
#include "PYXReference.h"

namespace {

using PYXInternal::File;
using PYXInternal::Seek;
using PYXInternal::Big16;
using PYXInternal::Big32;

constexpr unsigned kMagic = 474;
constexpr int64_t kHeaderBytes = 512;
constexpr int kStorageRunLength = 1;
// The largest stored row the reader takes, in units of xsize samples: far
// above the worst run-length coding of a row, which is about twice xsize.
constexpr int64_t kRowBufferFactor = 256;

using ImageHolder = PYXReference<PYXPixelImage>;

void PutBig16(unsigned char* oBytes, unsigned iValue)
{
  oBytes[0] = static_cast<unsigned char>(iValue >> 8);
  oBytes[1] = static_cast<unsigned char>(iValue);
}

int64_t FileSize(std::FILE* iFile)
{
  if (!Seek(iFile, 0, SEEK_END)) return -1;
#if defined(_WIN32)
  return _ftelli64(iFile);
#else
  return int64_t(ftello(iFile));
#endif
}

// Reads iCount bytes at iOffset; what the file does not hold reads as 0.
void ReadAt(std::FILE* iFile, int64_t iOffset, unsigned char* oBytes, size_t iCount)
{
  if (iCount == 0) return;  // nothing to read, and oBytes may be null
  size_t read = 0;
  if (Seek(iFile, iOffset, SEEK_SET)) read = std::fread(oBytes, 1, iCount, iFile);
  std::memset(oBytes + read, 0, iCount - read);
}

// Expands one stored run-length row into oRow (iWidth samples, the most
// significant byte of each). Control units and samples are iBytes wide.
// False when the row would pass iWidth or its stored bytes.
bool ExpandRow(const unsigned char* iStored, size_t iLength, int iBytes, unsigned char* oRow, size_t iWidth)
{
  std::memset(oRow, 0, iWidth);
  size_t in = 0;
  size_t out = 0;
  while (in + size_t(iBytes) <= iLength) {
    // The count and the copy flag are in the low byte of a 16-bit control.
    const unsigned control = iStored[in + size_t(iBytes) - 1];
    in += size_t(iBytes);
    const size_t count = control & 0x7F;
    if (count == 0) break;
    if (count > iWidth - out) return false;
    if (control & 0x80) {
      if (count * size_t(iBytes) > iLength - in) return false;
      for (size_t k = 0; k < count; ++k) oRow[out + k] = iStored[in + k * size_t(iBytes)];
      in += count * size_t(iBytes);
    } else {
      if (size_t(iBytes) > iLength - in) return false;
      std::memset(oRow + out, iStored[in], count);
      in += size_t(iBytes);
    }
    out += count;
  }
  return true;
}

// The (de)interleaving loops vectorise far better with AVX2's shuffles: a
// copy for it is chosen at load time where the processor has it (not in
// the ThreadSanitizer build, PYX_NO_CPU_DISPATCH, which cannot run the
// loader's resolvers).
#if defined(__GNUC__) && defined(__x86_64__) && defined(__linux__) && !defined(PYX_NO_CPU_DISPATCH)
#define PYX_AVX2_CLONES __attribute__((target_clones("avx2", "default")))
#define PYX_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define PYX_AVX2_CLONES
#define PYX_ALWAYS_INLINE inline
#endif

// Pixels handled per block when whole planes are moved: a few hundred
// kilobytes of plane buffers, which stay in the cache between the file
// transfer and the (de)interleaving.
constexpr size_t kBlockPixels = size_t(1) << 16;

// Interleaves kChannels planes (iCount samples each, iStride bytes apart)
// into pixels of kChannels bytes, and back. Inlined into the functions
// below, so that each of their copies vectorises it for its own target.
template <size_t kChannels>
PYX_ALWAYS_INLINE void InterleaveN(const unsigned char* iPlanes, size_t iStride, size_t iCount, unsigned char* oPixels)
{
  for (size_t i = 0; i < iCount; ++i)
    for (size_t z = 0; z < kChannels; ++z) oPixels[i * kChannels + z] = iPlanes[z * iStride + i];
}

template <size_t kChannels>
PYX_ALWAYS_INLINE void DeinterleaveN(const unsigned char* iPixels, size_t iCount, unsigned char* oPlanes, size_t iStride)
{
  for (size_t i = 0; i < iCount; ++i)
    for (size_t z = 0; z < kChannels; ++z) oPlanes[z * iStride + i] = iPixels[i * kChannels + z];
}

PYX_AVX2_CLONES void Interleave2(const unsigned char* iPlanes, size_t iStride, size_t iCount, unsigned char* oPixels)
{
  InterleaveN<2>(iPlanes, iStride, iCount, oPixels);
}

PYX_AVX2_CLONES void Interleave3(const unsigned char* iPlanes, size_t iStride, size_t iCount, unsigned char* oPixels)
{
  InterleaveN<3>(iPlanes, iStride, iCount, oPixels);
}

PYX_AVX2_CLONES void Interleave4(const unsigned char* iPlanes, size_t iStride, size_t iCount, unsigned char* oPixels)
{
  InterleaveN<4>(iPlanes, iStride, iCount, oPixels);
}

void Interleave(const unsigned char* iPlanes, size_t iStride, size_t iChannels, size_t iCount, unsigned char* oPixels)
{
  switch (iChannels) {
    case 1: std::memcpy(oPixels, iPlanes, iCount); break;
    case 2: Interleave2(iPlanes, iStride, iCount, oPixels); break;
    case 3: Interleave3(iPlanes, iStride, iCount, oPixels); break;
    default: Interleave4(iPlanes, iStride, iCount, oPixels); break;
  }
}

PYX_AVX2_CLONES void Deinterleave3(const unsigned char* iPixels, size_t iCount, unsigned char* oPlanes, size_t iStride)
{
  DeinterleaveN<3>(iPixels, iCount, oPlanes, iStride);
}

PYX_AVX2_CLONES void Deinterleave4(const unsigned char* iPixels, size_t iCount, unsigned char* oPlanes, size_t iStride)
{
  DeinterleaveN<4>(iPixels, iCount, oPlanes, iStride);
}

// Reads the planes of an uncompressed file a block of rows at a time, each
// plane's part of the block in one read. With 2 bytes per channel the most
// significant byte of each sample is kept.
void ReadPlanes(std::FILE* iFile, size_t iXSize, size_t iYSize, size_t iChannels, int iBytes, unsigned char* oPixels)
{
  const size_t blockRows = std::min(std::max<size_t>(1, kBlockPixels / iXSize), iYSize);
  std::vector<unsigned char> planes(iChannels * blockRows * iXSize);
  std::vector<unsigned char> wide(iBytes == 2 ? 2 * blockRows * iXSize : 0);
  for (size_t y = 0; y < iYSize; y += blockRows) {
    const size_t rows = std::min(blockRows, iYSize - y);
    const size_t count = rows * iXSize;
    for (size_t z = 0; z < iChannels; ++z) {
      unsigned char* plane = planes.data() + z * count;
      const int64_t offset = kHeaderBytes + int64_t((z * iYSize + y) * iXSize) * iBytes;
      if (iBytes == 1) {
        ReadAt(iFile, offset, plane, count);
      } else {
        ReadAt(iFile, offset, wide.data(), 2 * count);
        for (size_t i = 0; i < count; ++i) plane[i] = wide[2 * i];
      }
    }
    Interleave(planes.data(), count, iChannels, count, oPixels + y * iXSize * iChannels);
  }
}

PYXPixelImage* ReadSgi(const char* iPath)
{
  File file(std::fopen(iPath, "rb"));
  if (!file) return nullptr;
  unsigned char header[12];
  if (std::fread(header, 1, sizeof header, file.get()) != sizeof header) return nullptr;
  if (Big16(header) != kMagic) return nullptr;
  const bool runLength = header[2] == kStorageRunLength;
  const int bytes = header[3];
  const size_t xsize = Big16(header + 6);
  const size_t ysize = Big16(header + 8);
  const size_t zsize = Big16(header + 10);
  if ((bytes != 1 && bytes != 2) || xsize == 0 || ysize == 0 || zsize == 0) return nullptr;
  if (!PYXIsWithinPixelLimit(int64_t(xsize), int64_t(ysize))) return nullptr;

  PYXPixelImageFormat format = RGB;
  size_t channels = 3;
  if (zsize == 1) {
    format = L;
    channels = 1;
  } else if (zsize == 2) {
    format = LA;
    channels = 2;
  } else if (zsize == 4) {
    format = RGBA;
    channels = 4;
  }
  const int64_t fileSize = FileSize(file.get());
  if (fileSize < 0) return nullptr;

  // Run-length storage: both row tables, for the planes that are read, and
  // the stretch of the file that holds those rows, read at once (a seek
  // and a read per row cost far more than the rows' bytes).
  std::vector<uint32_t> starts;
  std::vector<uint32_t> lengths;
  std::vector<unsigned char> stored;
  int64_t storedFrom = 0;
  if (runLength) {
    const int64_t entries = int64_t(ysize) * int64_t(zsize);
    if (kHeaderBytes + 8 * entries > fileSize) return nullptr;
    starts.resize(channels * ysize);
    lengths.resize(channels * ysize);
    std::vector<unsigned char> table(4 * channels * ysize);
    ReadAt(file.get(), kHeaderBytes, table.data(), table.size());
    for (size_t i = 0; i < starts.size(); ++i) starts[i] = Big32(table.data() + 4 * i);
    ReadAt(file.get(), kHeaderBytes + 4 * entries, table.data(), table.size());
    for (size_t i = 0; i < lengths.size(); ++i) lengths[i] = Big32(table.data() + 4 * i);
    const int64_t limit = kRowBufferFactor * int64_t(xsize) * bytes;
    int64_t from = fileSize;
    int64_t to = 0;
    for (size_t i = 0; i < starts.size(); ++i) {
      const int64_t end = int64_t(starts[i]) + int64_t(lengths[i]);
      if (int64_t(lengths[i]) > limit || end > fileSize) return nullptr;
      from = std::min<int64_t>(from, starts[i]);
      to = std::max(to, end);
    }
    storedFrom = from;
    stored.resize(size_t(to - storedFrom));
    ReadAt(file.get(), storedFrom, stored.data(), stored.size());
  }

  ImageHolder image(new PYXPixelImage(int(xsize), int(ysize), format));
  unsigned char* pixels = image->GetPixelsToModify();
  if (!pixels) return nullptr;
  if (!runLength) {
    ReadPlanes(file.get(), xsize, ysize, channels, bytes, pixels);
    return image.release();
  }
  std::vector<unsigned char> rows(channels * xsize);
  for (size_t y = 0; y < ysize; ++y) {
    for (size_t z = 0; z < channels; ++z) {
      const size_t entry = z * ysize + y;
      const unsigned char* row = stored.data() + (starts[entry] - storedFrom);
      if (!ExpandRow(row, lengths[entry], bytes, rows.data() + z * xsize, xsize))
        return nullptr;
    }
    Interleave(rows.data(), xsize, channels, xsize, pixels + y * xsize * channels);
  }
  return image.release();
}

}  // namespace

bool ReadRGBSize(const PYXString& iPath, int& oWidth, int& oHeight, int& oChannels)
{
  oWidth = oHeight = oChannels = 0;
  File file(std::fopen(iPath, "rb"));
  if (!file) return false;
  unsigned char header[12];
  if (std::fread(header, 1, sizeof header, file.get()) != sizeof header || Big16(header) != kMagic) return false;
  oWidth = int(Big16(header + 6));
  oHeight = int(Big16(header + 8));
  oChannels = int(Big16(header + 10));
  return true;
}

PYXPixelImage* ReadRGB(const PYXString& iPath)
{
  try {
    return ReadSgi(iPath);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

int WriteRGB(const PYXString& iPath, const PYXPixelImage* iImage)
{
  if (!iImage) return PYXWriteRGBNothingWritten;
  const PYXPixelImageFormat format = iImage->GetFormat();
  ImageHolder converted;
  const PYXPixelImage* source = iImage;
  if (format != RGB && format != RGBA) {
    converted.reset(iImage->Duplicate(format == LA ? RGBA : RGB));
    if (!converted) return PYXWriteRGBNothingWritten;
    source = converted.get();
  }
  const unsigned char* pixels = source->GetPixelsToRead();
  if (!pixels) return PYXWriteRGBNothingWritten;
  int width = 0;
  int height = 0;
  source->GetSize(width, height);
  if (width < 1 || height < 1 || width > 0xFFFF || height > 0xFFFF) return PYXWriteRGBNothingWritten;
  const size_t zsize = source->GetFormat() == RGBA ? 4 : 3;
  const size_t count = size_t(width) * size_t(height);

  unsigned char header[kHeaderBytes] = {};
  PutBig16(header, kMagic);
  header[2] = 0;  // uncompressed
  header[3] = 1;  // bytes per channel
  PutBig16(header + 4, 3);
  PutBig16(header + 6, unsigned(width));
  PutBig16(header + 8, unsigned(height));
  PutBig16(header + 10, unsigned(zsize));
  header[19] = 255;  // maximum pixel value, bytes 16 to 19
  std::memcpy(header + 24, "QX", 3);

  // The planes are made a block of pixels at a time and each plane's part
  // written at its place in the file.
  std::vector<unsigned char> planes(zsize * std::min(count, kBlockPixels));
  std::FILE* out = std::fopen(iPath, "wb");
  if (!out) return PYXWriteRGBCannotCreate;
  bool complete = std::fwrite(header, 1, sizeof header, out) == sizeof header;
  for (size_t start = 0; start < count && complete; start += kBlockPixels) {
    const size_t block = std::min(kBlockPixels, count - start);
    if (zsize == 4)
      Deinterleave4(pixels + start * 4, block, planes.data(), block);
    else
      Deinterleave3(pixels + start * 3, block, planes.data(), block);
    for (size_t z = 0; z < zsize && complete; ++z)
      complete = Seek(out, kHeaderBytes + int64_t(z * count + start), SEEK_SET) &&
                 std::fwrite(planes.data() + z * block, 1, block, out) == block;
  }
  // A failed close may have lost buffered bytes: that is a short write too.
  const bool closed = std::fclose(out) == 0;
  return complete && closed ? PYXWriteRGBSuccess : PYXWriteRGBShortWrite;
}
