#include "PYXICRRaster.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "codecs/PYXCodecFileAccess.h"

namespace {

using PYXInternal::File;
using PYXInternal::Seek;
using PYXInternal::Tell;
using PYXInternal::Big16;
using PYXInternal::Big32;

constexpr int64_t kBlockBytes = 80;
constexpr size_t kFileHeaderBytes = 240;
constexpr int64_t kBandSamples = 262144;
constexpr uint32_t kLongestRecord = 0x7FFFFFFF;
// The buffer of the count, descriptor and raster header records.
constexpr uint32_t kFixedRecordBytes = 512;
constexpr size_t kCountBytes = 4;
constexpr size_t kDescriptorBytes = 12;
constexpr size_t kRasterHeaderBytes = 36;
constexpr int kPaletteSize = 65536;

int32_t SignedBig32(const unsigned char* iBytes) { return static_cast<int32_t>(Big32(iBytes)); }

// Reads the records of an open file.
class RecordReader {
 public:
  explicit RecordReader(std::FILE* iFile) : _file(iFile)
  {
    if (Seek(_file, 0, SEEK_END)) _size = Tell(_file);
    std::rewind(_file);
  }

  bool ReadFileHeader()
  {
    unsigned char header[kFileHeaderBytes];
    return std::fread(header, 1, sizeof header, _file) == sizeof header;
  }

  // The bytes from the current position to the end of the file.
  int64_t Remaining() const
  {
    const int64_t position = Tell(_file);
    return position >= 0 && _size > position ? _size - position : 0;
  }

  int Skip()
  {
    uint32_t length = 0;
    if (ReadLength(length) != PYXICRSuccess) return PYXICRRecordError;
    return Seek(_file, Blocks(length), SEEK_CUR) ? PYXICRSuccess : PYXICRRecordError;
  }

  int Skip(int64_t iCount)
  {
    for (int64_t i = 0; i < iCount; ++i)
      if (Skip() != PYXICRSuccess) return PYXICRRecordError;
    return PYXICRSuccess;
  }

  // A record of fixed fields: oBody receives its first iNeeded bytes.
  int ReadFixed(unsigned char* oBody, size_t iNeeded)
  {
    uint32_t length = 0;
    if (ReadLength(length) != PYXICRSuccess) return PYXICRRecordError;
    if (length < iNeeded || length > kFixedRecordBytes) return PYXICRRecordError;
    unsigned char body[kFixedRecordBytes] = {};
    ReadBody(body, length);
    std::memcpy(oBody, body, iNeeded);
    return PYXICRSuccess;
  }

  // A record of at most iLongest bytes (longer: iOversize). oBody receives
  // the bytes the file holds, oLength the length the record declares.
  int ReadVariable(std::vector<unsigned char>& oBody, int64_t iLongest, int iOversize, uint32_t& oLength)
  {
    if (ReadLength(oLength) != PYXICRSuccess) return PYXICRRecordError;
    if (int64_t(oLength) > iLongest) return iOversize;
    const int64_t start = Tell(_file);
    const int64_t held = start >= 0 && _size > start ? _size - start : 0;
    oBody.resize(size_t(std::min<int64_t>(oLength, held)));
    ReadBody(oBody.data(), uint32_t(oBody.size()), oLength);
    return PYXICRSuccess;
  }

 private:
  static int64_t Blocks(uint32_t iLength) { return (int64_t(iLength) + kBlockBytes - 1) / kBlockBytes * kBlockBytes; }

  int ReadLength(uint32_t& oLength)
  {
    unsigned char block[kBlockBytes];
    if (std::fread(block, 1, sizeof block, _file) != sizeof block) return PYXICRRecordError;
    oLength = Big32(block);
    return oLength == 0 || oLength > kLongestRecord ? PYXICRRecordError : PYXICRSuccess;
  }

  // Reads the first iCount bytes of a body of iLength bytes and moves past
  // its blocks. A body cut short by the end of the file ends the reading;
  // the bytes not read are 0.
  void ReadBody(unsigned char* oBody, uint32_t iCount) { ReadBody(oBody, iCount, iCount); }
  void ReadBody(unsigned char* oBody, uint32_t iCount, uint32_t iLength)
  {
    const int64_t start = Tell(_file);
    if (iCount > 0) {
      const size_t read = std::fread(oBody, 1, iCount, _file);
      std::memset(oBody + read, 0, iCount - read);
    }
    Seek(_file, start + Blocks(iLength), SEEK_SET);
  }

  std::FILE* _file;
  int64_t _size = 0;
};

struct RasterType {
  bool palette = false;
  int sampleBytes = 1;
  int method = 0;
};

bool DecodeType(int32_t iType, RasterType& oType)
{
  if (iType < 10) {
    oType = RasterType{true, 2, iType};
    return true;
  }
  const int32_t kind = iType / 10000;
  const int32_t size = iType % 10000 / 100;
  if (size != 4 && size != 5) return false;
  if (kind == 1 && size == 4)
    oType = RasterType{false, 1, iType % 100};
  else if (kind == 2)
    oType = RasterType{true, size == 4 ? 1 : 2, iType % 100};
  else
    return false;
  return true;
}

struct RasterHeader {
  int32_t width = 0;
  int32_t height = 0;
  int32_t type = 0;
  int32_t bands = 0;
  int32_t longestBand = 0;
  int32_t colors = 0;
};

// Reads up to the first raster entry's header. Returns 0, or PYXICRNoRaster
// when the file has none, or another error.
int FindRaster(RecordReader& ioReader, RasterHeader& oHeader)
{
  if (!ioReader.ReadFileHeader()) return PYXICRRecordError;
  unsigned char count[kCountBytes];
  if (ioReader.Skip(2) != PYXICRSuccess || ioReader.ReadFixed(count, kCountBytes) != PYXICRSuccess ||
      ioReader.Skip() != PYXICRSuccess)
    return PYXICRRecordError;
  const int32_t entries = SignedBig32(count);
  for (int32_t entry = 0; entry < entries; ++entry) {
    unsigned char descriptor[kDescriptorBytes];
    if (ioReader.ReadFixed(descriptor, kDescriptorBytes) != PYXICRSuccess) return PYXICRRecordError;
    if (Big16(descriptor) == 0 && Big16(descriptor + 2) == 1) {
      unsigned char header[kRasterHeaderBytes];
      if (ioReader.ReadFixed(header, kRasterHeaderBytes) != PYXICRSuccess) return PYXICRRecordError;
      oHeader.width = SignedBig32(header);
      oHeader.height = SignedBig32(header + 4);
      oHeader.type = SignedBig32(header + 12);
      oHeader.bands = SignedBig32(header + 16);
      oHeader.longestBand = SignedBig32(header + 20);
      oHeader.colors = SignedBig32(header + 32);
      return PYXICRSuccess;
    }
    const int64_t records = int64_t(SignedBig32(descriptor + 4)) - 1;
    if (ioReader.Skip(records) != PYXICRSuccess) return PYXICRRecordError;
  }
  return PYXICRNoRaster;
}

// Where the decoded samples of one band go: the region's part of the band,
// row (row - first row) and column (column - first column), region width
// per row. Rows and columns count from 0 within the band here.
template <class Sample>
struct BandRegion {
  Sample* out;
  int64_t width;         // picture width
  int64_t rows;          // rows of the band
  int64_t firstRow;      // region rows within the band: [firstRow, endRow)
  int64_t endRow;
  int64_t firstColumn;   // region columns: [firstColumn, endColumn)
  int64_t endColumn;

  // Samples [iStart, iEnd) of row iRow all take iValue.
  void FillRow(int64_t iRow, int64_t iStart, int64_t iEnd, uint32_t iValue) const
  {
    if (iRow < firstRow || iRow >= endRow) return;
    const int64_t from = std::max(iStart, firstColumn);
    const int64_t to = std::min(iEnd, endColumn);
    if (from >= to) return;
    Sample* target = out + (iRow - firstRow) * (endColumn - firstColumn) + (from - firstColumn);
    std::fill(target, target + (to - from), static_cast<Sample>(iValue));
  }

  // Samples [iStart, iStart + iCount) of the band in row order take iValue.
  void FillBand(int64_t iStart, int64_t iCount, uint32_t iValue) const
  {
    int64_t start = std::max(iStart, firstRow * width);
    const int64_t end = std::min(iStart + iCount, endRow * width);
    while (start < end) {
      const int64_t row = start / width;
      const int64_t rowEnd = std::min(end, (row + 1) * width);
      FillRow(row, start - row * width, rowEnd - row * width, iValue);
      start = rowEnd;
    }
  }
};

class ByteSource {
 public:
  ByteSource(const unsigned char* iData, size_t iLength) : _data(iData), _length(iLength) {}
  bool Has(size_t iCount) const { return iCount <= _length - _at; }
  uint32_t Take(int iBytes)
  {
    const uint32_t value = iBytes == 1 ? _data[_at] : Big16(_data + _at);
    _at += size_t(iBytes);
    return value;
  }
  const unsigned char* Here() const { return _data + _at; }
  void Pass(size_t iCount) { _at += iCount; }

 private:
  const unsigned char* _data;
  size_t _length;
  size_t _at = 0;
};

template <class Sample>
int DecodeUncompressed(ByteSource& ioSource, const BandRegion<Sample>& iRegion, int iBytes)
{
  const int64_t needed = ((iRegion.endRow - 1) * iRegion.width + iRegion.endColumn) * iBytes;
  if (!ioSource.Has(size_t(needed))) return PYXICRDecodingError;
  const unsigned char* data = ioSource.Here();
  for (int64_t row = iRegion.firstRow; row < iRegion.endRow; ++row) {
    const unsigned char* source = data + (row * iRegion.width + iRegion.firstColumn) * iBytes;
    Sample* target = iRegion.out + (row - iRegion.firstRow) * (iRegion.endColumn - iRegion.firstColumn);
    const int64_t count = iRegion.endColumn - iRegion.firstColumn;
    if (iBytes == 1)
      for (int64_t i = 0; i < count; ++i) target[i] = static_cast<Sample>(source[i]);
    else
      for (int64_t i = 0; i < count; ++i) target[i] = static_cast<Sample>(Big16(source + 2 * i));
  }
  return PYXICRSuccess;
}

// Method 1: runs over the whole band, across rows.
template <class Sample>
int DecodeBandRuns(ByteSource& ioSource, const BandRegion<Sample>& iRegion)
{
  const int64_t end = iRegion.endRow * iRegion.width;
  const int64_t bandEnd = iRegion.rows * iRegion.width;
  int64_t at = 0;
  while (at < end) {
    if (!ioSource.Has(4)) return PYXICRDecodingError;
    const int64_t run = ioSource.Take(2);
    const uint32_t value = ioSource.Take(2);
    iRegion.FillBand(at, std::min(run, bandEnd - at), value);
    at += run;
  }
  return PYXICRSuccess;
}

// Method 2: one span of 8-bit samples per row.
template <class Sample>
int DecodeRowSpans(ByteSource& ioSource, const BandRegion<Sample>& iRegion)
{
  for (int64_t row = 0; row < iRegion.endRow; ++row) {
    if (!ioSource.Has(2)) return PYXICRDecodingError;
    const uint32_t length = ioSource.Take(2);
    if (length == 0xFFFF) continue;  // an empty row: all 0, as the output already is
    if (!ioSource.Has(2)) return PYXICRDecodingError;
    const int64_t first = int64_t(ioSource.Take(2)) - 1;
    if (!ioSource.Has(length)) return PYXICRDecodingError;
    const unsigned char* samples = ioSource.Here();
    if (row >= iRegion.firstRow) {
      const int64_t from = std::max(first, iRegion.firstColumn);
      const int64_t to = std::min(first + int64_t(length), iRegion.endColumn);
      Sample* target = iRegion.out + (row - iRegion.firstRow) * (iRegion.endColumn - iRegion.firstColumn);
      for (int64_t column = from; column < to; ++column)
        target[column - iRegion.firstColumn] = static_cast<Sample>(samples[column - first]);
    }
    ioSource.Pass(length);
  }
  return PYXICRSuccess;
}

// Methods 7 and 8: runs that end with their row.
template <class Sample>
int DecodeRowRuns(ByteSource& ioSource, const BandRegion<Sample>& iRegion, int iBytes)
{
  for (int64_t row = 0; row < iRegion.endRow; ++row) {
    int64_t column = 0;
    while (column < iRegion.width) {
      if (!ioSource.Has(2 * size_t(iBytes))) return PYXICRDecodingError;
      const int64_t run = ioSource.Take(iBytes);
      const uint32_t value = ioSource.Take(iBytes);
      if (run > iRegion.width - column) return PYXICRDecodingError;
      iRegion.FillRow(row, column, column + run, value);
      column += run;
    }
  }
  return PYXICRSuccess;
}

template <class Sample>
int DecodeBand(const std::vector<unsigned char>& iBody, uint32_t iDeclared, const RasterType& iType,
               const BandRegion<Sample>& iRegion)
{
  int method = iType.method;
  // A band that did not shrink is stored as it is.
  if (method >= 6 && int64_t(iDeclared) >= iRegion.rows * iRegion.width * iType.sampleBytes) method = 0;
  ByteSource source(iBody.data(), iBody.size());
  switch (method) {
    case 0: return DecodeUncompressed(source, iRegion, iType.sampleBytes);
    case 1: return iType.sampleBytes == 2 ? DecodeBandRuns(source, iRegion) : PYXICRDecodingError;
    case 2: return iType.sampleBytes == 2 ? DecodeRowSpans(source, iRegion) : PYXICRDecodingError;
    case 7: return iType.sampleBytes == 1 ? DecodeRowRuns(source, iRegion, 1) : PYXICRDecodingError;
    case 8: return iType.sampleBytes == 2 ? DecodeRowRuns(source, iRegion, 2) : PYXICRDecodingError;
    default: return PYXICRDecodingError;
  }
}

int ReadRegion(const char* iPath, int* iOrigin, int* iSize, unsigned char* oPixels)
{
  File file(std::fopen(iPath, "rb"));
  if (!file) return PYXICRCannotOpen;
  RecordReader reader(file.get());
  RasterHeader header;
  int result = FindRaster(reader, header);
  if (result != PYXICRSuccess) return result;
  RasterType type;
  if (!DecodeType(header.type, type)) return PYXICRUnknownType;

  const int64_t column = iOrigin[0];
  const int64_t row = iOrigin[1];
  if (column < 1 || row < 1 || column > header.width || row > header.height) return PYXICROriginOutside;
  const int64_t width = iSize[0];
  const int64_t height = iSize[1];
  if (width < 1 || height < 1 || width > header.width - column + 1 || height > header.height - row + 1)
    return PYXICRRegionTooLarge;

  // Palette storage: entry i gives the colour of index i; indices beyond
  // the table stay black.
  std::vector<unsigned char> palette;
  if (type.palette) {
    std::vector<unsigned char> table;
    uint32_t length = 0;
    result = reader.ReadVariable(table, int64_t(std::max(header.colors, 0)) * 4, PYXICRRecordError, length);
    if (result != PYXICRSuccess) return result;
    palette.assign(3 * size_t(kPaletteSize), 0);
    const size_t entries = std::min(table.size() / 4, size_t(kPaletteSize));
    for (size_t i = 0; i < entries; ++i) {
      palette[i] = table[4 * i + 3];
      palette[kPaletteSize + i] = table[4 * i + 2];
      palette[2 * kPaletteSize + i] = table[4 * i + 1];
    }
  } else if (header.colors != 0) {
    if (reader.Skip(2) != PYXICRSuccess) return PYXICRRecordError;
  }

  const int64_t bandRows = std::min<int64_t>(std::max<int64_t>(kBandSamples / header.width, 1), header.height);
  const int64_t firstBand = (row - 1) / bandRows;
  const int64_t lastBand = (row + height - 2) / bandRows;
  if (lastBand >= header.bands) return PYXICRDecodingError;

  // Every band takes at least one block, so a file too short for the
  // bands of the region is refused before any output is touched: a header
  // that declares a large picture costs only the bytes it comes with.
  const int planes = type.palette ? 1 : 3;
  if (int64_t(planes) * (lastBand + 1) * kBlockBytes > reader.Remaining()) return PYXICRDecodingError;

  const size_t planeBytes = size_t(width) * size_t(height);
  std::vector<uint16_t> indices(type.palette ? size_t(width) * size_t(bandRows) : 0);
  std::vector<unsigned char> band;
  for (int plane = 0; plane < planes; ++plane) {
    if (reader.Skip(firstBand) != PYXICRSuccess) return PYXICRRecordError;
    size_t position = 0;  // within the plane
    for (int64_t b = firstBand; b <= lastBand; ++b) {
      uint32_t declared = 0;
      result = reader.ReadVariable(band, header.longestBand, PYXICRDecodingError, declared);
      if (result != PYXICRSuccess) return result;
      const int64_t bandStart = b * bandRows;  // first picture row of the band, from 0
      const int64_t rows = std::min(bandRows, int64_t(header.height) - bandStart);
      const int64_t first = std::max(row - 1, bandStart) - bandStart;
      const int64_t end = std::min(row - 1 + height, bandStart + rows) - bandStart;
      const size_t count = size_t(end - first) * size_t(width);
      if (type.palette) {
        std::fill(indices.begin(), indices.begin() + std::ptrdiff_t(count), uint16_t(0));
        const BandRegion<uint16_t> region{indices.data(), header.width, rows, first, end, column - 1,
                                          column - 1 + width};
        result = DecodeBand(band, declared, type, region);
        if (result != PYXICRSuccess) return result;
        for (size_t i = 0; i < count; ++i) {
          const uint16_t index = indices[i];
          oPixels[position + i] = palette[index];
          oPixels[planeBytes + position + i] = palette[kPaletteSize + index];
          oPixels[2 * planeBytes + position + i] = palette[2 * kPaletteSize + index];
        }
      } else {
        // Zeroed band by band, just before decoding, so that a file that
        // ends early leaves the rest of the output untouched.
        std::memset(oPixels + size_t(plane) * planeBytes + position, 0, count);
        const BandRegion<unsigned char> region{oPixels + size_t(plane) * planeBytes + position, header.width, rows,
                                               first, end, column - 1, column - 1 + width};
        result = DecodeBand(band, declared, type, region);
        if (result != PYXICRSuccess) return result;
      }
      position += count;
    }
    if (plane + 1 < planes && reader.Skip(int64_t(header.bands) - lastBand - 1) != PYXICRSuccess) return PYXICRRecordError;
  }
  return PYXICRSuccess;
}

}  // namespace

int ripicrhd(const char* iPath, int* ioFormat, int* oSize)
{
  if (!oSize) return PYXICRCannotOpen;
  oSize[0] = 0;
  oSize[1] = 0;
  if (!iPath || !ioFormat) return PYXICRCannotOpen;
  File file(std::fopen(iPath, "rb"));
  if (!file) return PYXICRCannotOpen;
  *ioFormat = 1;
  RecordReader reader(file.get());
  RasterHeader header;
  const int result = FindRaster(reader, header);
  if (result == PYXICRNoRaster) return PYXICRSuccess;
  if (result != PYXICRSuccess) return result;
  oSize[0] = header.width;
  oSize[1] = header.height;
  RasterType type;
  return DecodeType(header.type, type) ? PYXICRSuccess : PYXICRUnknownType;
}

int ripicrdt(const char* iPath, int* ioFormat, int* iOrigin, int* iSize, unsigned char* oPixels)
{
  if (!iPath || !ioFormat || *ioFormat != 1 || !iOrigin || !iSize || !oPixels) return PYXICRCannotOpen;
  try {
    return ReadRegion(iPath, iOrigin, iSize, oPixels);
  } catch (const std::bad_alloc&) {
    return PYXICRRecordError;
  }
}
