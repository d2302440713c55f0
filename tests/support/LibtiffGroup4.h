// libtiff as the peer of the Group 4 codec, in memory: raw T.6 data is
// wrapped in a one-strip TIFF of the given size and decoded by libtiff, and
// a bitmap is coded by libtiff's encoder. Used by the codec tests and the
// differential fuzz targets.
#pragma once

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <vector>

namespace libtiff_group4 {

// A growable in-memory file for TIFFClientOpen.
struct MemoryFile {
  std::vector<unsigned char> bytes;
  uint64_t position = 0;

  static tmsize_t Read(thandle_t iHandle, void* oBuffer, tmsize_t iSize)
  {
    MemoryFile& file = *static_cast<MemoryFile*>(iHandle);
    if (file.position >= file.bytes.size()) return 0;
    const size_t count = std::min<size_t>(size_t(iSize), file.bytes.size() - size_t(file.position));
    std::memcpy(oBuffer, file.bytes.data() + file.position, count);
    file.position += count;
    return tmsize_t(count);
  }
  static tmsize_t Write(thandle_t iHandle, void* iBuffer, tmsize_t iSize)
  {
    MemoryFile& file = *static_cast<MemoryFile*>(iHandle);
    const size_t end = size_t(file.position) + size_t(iSize);
    if (end > file.bytes.size()) file.bytes.resize(end);
    std::memcpy(file.bytes.data() + file.position, iBuffer, size_t(iSize));
    file.position = end;
    return iSize;
  }
  static toff_t Seek(thandle_t iHandle, toff_t iOffset, int iWhence)
  {
    MemoryFile& file = *static_cast<MemoryFile*>(iHandle);
    const uint64_t base = iWhence == SEEK_CUR ? file.position : iWhence == SEEK_END ? file.bytes.size() : 0;
    file.position = base + iOffset;
    return file.position;
  }
  static int Close(thandle_t) { return 0; }
  static toff_t Size(thandle_t iHandle) { return static_cast<MemoryFile*>(iHandle)->bytes.size(); }
  static int Map(thandle_t, void**, toff_t*) { return 0; }
  static void Unmap(thandle_t, void*, toff_t) {}

  TIFF* Open(const char* iMode)
  {
    position = 0;
    return TIFFClientOpen("memory", iMode, this, Read, Write, Seek, Close, Size, Map, Unmap);
  }
};

// Errors and warnings libtiff reported on this thread since the last reset.
inline thread_local int gMessages = 0;

inline void CountMessage(const char*, const char*, va_list) { ++gMessages; }

inline void CountMessages()
{
  TIFFSetErrorHandler(CountMessage);
  TIFFSetWarningHandler(CountMessage);
}

inline void SetGroup4Fields(TIFF* ioTiff, uint32_t iWidth, uint32_t iHeight)
{
  TIFFSetField(ioTiff, TIFFTAG_IMAGEWIDTH, iWidth);
  TIFFSetField(ioTiff, TIFFTAG_IMAGELENGTH, iHeight);
  TIFFSetField(ioTiff, TIFFTAG_BITSPERSAMPLE, uint16_t(1));
  TIFFSetField(ioTiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
  TIFFSetField(ioTiff, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_CCITTFAX4));
  TIFFSetField(ioTiff, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_MINISWHITE));  // 1 is black
  TIFFSetField(ioTiff, TIFFTAG_FILLORDER, uint16_t(FILLORDER_MSB2LSB));
  TIFFSetField(ioTiff, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
  TIFFSetField(ioTiff, TIFFTAG_ROWSPERSTRIP, iHeight);
}

// libtiff's decoding of iData as iWidth x iHeight: the rows padded to whole
// bytes, and whether libtiff decoded every row with no error or warning.
// libtiff stops silently at an end-of-line code, leaving the later rows
// unwritten: the strip is decoded twice, into buffers filled with 0x00 and
// 0xFF, and a pixel that differs was never written. Padding bits are 0.
struct Decoding {
  bool clean = false;
  std::vector<unsigned char> rows;
};

inline Decoding Decode(const unsigned char* iData, size_t iLength, uint32_t iWidth, uint32_t iHeight)
{
  CountMessages();
  Decoding decoding;
  MemoryFile file;
  TIFF* tiff = file.Open("w");
  if (!tiff) return decoding;
  SetGroup4Fields(tiff, iWidth, iHeight);
  std::vector<unsigned char> data(iData, iData + iLength);
  TIFFWriteRawStrip(tiff, 0, data.data(), tmsize_t(data.size()));
  TIFFClose(tiff);
  const size_t size = (size_t(iWidth) + 7) / 8 * iHeight;
  std::vector<unsigned char> filled[2] = {std::vector<unsigned char>(size, 0x00),
                                          std::vector<unsigned char>(size, 0xFF)};
  gMessages = 0;
  bool read = true;
  for (std::vector<unsigned char>& rows : filled) {
    tiff = file.Open("r");
    if (!tiff) return decoding;
    read = read && TIFFReadEncodedStrip(tiff, 0, rows.data(), tmsize_t(size)) == tmsize_t(size);
    TIFFClose(tiff);
  }
  // The bits that pad a row to whole bytes are no pixels; libtiff may
  // leave them unwritten.
  const size_t stride = (size_t(iWidth) + 7) / 8;
  const unsigned char lastByteMask = static_cast<unsigned char>(0xFF00u >> (iWidth % 8 ? iWidth % 8 : 8));
  for (std::vector<unsigned char>& rows : filled)
    for (size_t end = stride; end <= size; end += stride) rows[end - 1] &= lastByteMask;
  decoding.clean = read && gMessages == 0 && filled[0] == filled[1];
  decoding.rows = std::move(filled[0]);
  return decoding;
}

// The Group 4 data libtiff's encoder writes for iRows (padded to whole
// bytes, 1 is black), one strip; empty on failure.
inline std::vector<unsigned char> Encode(const unsigned char* iRows, uint32_t iWidth, uint32_t iHeight)
{
  CountMessages();
  MemoryFile file;
  TIFF* tiff = file.Open("w");
  if (!tiff) return {};
  SetGroup4Fields(tiff, iWidth, iHeight);
  const size_t stride = (size_t(iWidth) + 7) / 8;
  std::vector<unsigned char> row(stride);
  bool written = true;
  for (uint32_t y = 0; y < iHeight; ++y) {
    // libtiff may code the row in place.
    std::memcpy(row.data(), iRows + y * stride, stride);
    written = written && TIFFWriteScanline(tiff, row.data(), y, 0) == 1;
  }
  TIFFClose(tiff);
  if (!written) return {};
  tiff = file.Open("r");
  if (!tiff) return {};
  std::vector<unsigned char> data(size_t(TIFFRawStripSize(tiff, 0)));
  const tmsize_t read = TIFFReadRawStrip(tiff, 0, data.data(), tmsize_t(data.size()));
  TIFFClose(tiff);
  data.resize(read > 0 ? size_t(read) : 0);
  return data;
}

}  // namespace libtiff_group4
