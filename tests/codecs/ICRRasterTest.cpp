// ICR raster reader: files built here for every type code and coding
// method, regions across bands, and the error results.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "PYXICRRaster.h"
#include "TempFiles.h"

// The codes are part of the interface: callers store and compare them.
static_assert(PYXICRSuccess == 0 && PYXICRRecordError == -1 && PYXICRUnknownType == -2 && PYXICRDecodingError == -3 &&
              PYXICRNoRaster == -4 && PYXICRCannotOpen == -5 && PYXICROriginOutside == -10 &&
              PYXICRRegionTooLarge == -11);

namespace {

using Bytes = std::vector<unsigned char>;

// Writes the low iBytes bytes of iValue with the highest first, over bytes that must already
// exist, since nothing is grown here. With iBytes 2, 0x0102 becomes 01 02. Higher bits are
// dropped, so a sample of 0x0103 written in one byte becomes 03.
void PutBig(Bytes& ioBytes, size_t iAt, uint32_t iValue, int iBytes)
{
  for (int i = 0; i < iBytes; ++i) ioBytes[iAt + size_t(i)] = static_cast<unsigned char>(iValue >> (8 * (iBytes - 1 - i)));
}

// The vector grows first, so that PutBig has room to write into. The offset is then taken back
// from the new end.
void AppendBig(Bytes& ioBytes, uint32_t iValue, int iBytes)
{
  ioBytes.resize(ioBytes.size() + size_t(iBytes));
  PutBig(ioBytes, ioBytes.size() - size_t(iBytes), iValue, iBytes);
}

// --- coding bands as a writer would -----------------------------------------

// Samples of one band, row after row.
using Samples = std::vector<uint32_t>;

// Returns the body of one band record. iBytes is the sample width for methods 0, 7 and 8; method 1
// is always written with 2-byte fields and method 2 with 1-byte samples. iSamples must hold whole
// rows of iWidth. A method without a case gives an empty body.
Bytes EncodeBand(int iMethod, int iBytes, const Samples& iSamples, int iWidth)
{
  Bytes body;
  const size_t rows = iSamples.size() / size_t(iWidth);
  auto row = [&](size_t r) { return iSamples.begin() + std::ptrdiff_t(r * size_t(iWidth)); };
  switch (iMethod) {
    case 0:
      for (uint32_t sample : iSamples) AppendBig(body, sample, iBytes);
      break;
    // Runs ignore row ends and go on through the whole band. The count has two bytes, hence the
    // cap of 65535: a band of 262000 equal samples becomes three runs of 65535 and one of 65395,
    // 16 bytes in all.
    case 1:
      for (size_t at = 0; at < iSamples.size();) {
        size_t run = 1;
        while (at + run < iSamples.size() && run < 65535 && iSamples[at + run] == iSamples[at]) ++run;
        AppendBig(body, uint32_t(run), 2);
        AppendBig(body, iSamples[at], 2);
        at += run;
      }
      break;
    // Only the span from the first to the last non-zero sample of a row is stored, as a length, a
    // first column counted from 1, and the samples. The row 0 0 5 0 7 0 gives length 3, column 3
    // and the bytes 5 0 7; zeros inside the span stay.
    case 2:
      for (size_t r = 0; r < rows; ++r) {
        int first = 0;
        int last = iWidth - 1;
        while (first < iWidth && row(r)[first] == 0) ++first;
        while (last >= first && row(r)[last] == 0) --last;
        // In a row of zeros the first loop runs to iWidth, which is already past last, so the
        // second loop reads nothing. Such a row is just the marker 0xFFFF, without a column or
        // samples.
        if (first > last) {
          AppendBig(body, 0xFFFF, 2);
          continue;
        }
        AppendBig(body, uint32_t(last - first + 1), 2);
        AppendBig(body, uint32_t(first + 1), 2);
        for (int x = first; x <= last; ++x) body.push_back(static_cast<unsigned char>(row(r)[x]));
      }
      break;
    // Unlike method 1, a run here ends with its row. Count and value both take iBytes bytes, so
    // method 8 needs iBytes 2 for its cap to fit. With method 7, 300 equal samples in a row become
    // runs of 255 and 45.
    case 7:
    case 8: {
      const uint32_t longest = iMethod == 7 ? 255 : 65535;
      for (size_t r = 0; r < rows; ++r)
        for (int x = 0; x < iWidth;) {
          int run = 1;
          while (x + run < iWidth && uint32_t(run) < longest && row(r)[x + run] == row(r)[x]) ++run;
          AppendBig(body, uint32_t(run), iBytes);
          AppendBig(body, row(r)[x], iBytes);
          x += run;
        }
      break;
    }
  }
  return body;
}

// --- building files -----------------------------------------------------------

struct Raster {
  int32_t width = 0;
  int32_t height = 0;
  int32_t type = 0;
  int32_t colors = 0;        // colour-table entries (palette), or the count that makes two skipped records
  int32_t bands = -1;        // records per plane; -1: as many as the bodies give
  int32_t longestBand = -1;  // -1: the longest body
  Bytes colourTable;         // the colour-table record's body (palette storage)
  std::vector<Bytes> bandBodies;  // every plane's bands in order
  int otherEntriesFirst = 0;      // entries of another kind before the raster entry
  int32_t entries = -1;           // -1: the entries written
  Bytes rasterHeaderPadding = Bytes(64, 0x44);  // raster header bytes beyond the fields read
};

// Grows a file in memory: 240 filler bytes, then records in the order they are added. A record is
// an 80-byte block starting with its length, followed by the body padded to a multiple of 80. The
// non-zero fillers make sure that stray reads of them do not look like zeros.
class IcrFile {
 public:
  IcrFile() : _bytes(240, 0x5A) {}

  void Record(const Bytes& iBody) { RecordWithLength(iBody, uint32_t(iBody.size())); }
  // iLength goes into the length block as given, while the space taken follows from the real size
  // of iBody, so the two may disagree.
  void RecordWithLength(const Bytes& iBody, uint32_t iLength)
  {
    Bytes lengthBlock(80, 0x33);
    PutBig(lengthBlock, 0, iLength, 4);
    _bytes.insert(_bytes.end(), lengthBlock.begin(), lengthBlock.end());
    Bytes padded = iBody;
    // Rounds up to whole 80-byte blocks: 5 bytes take 80, 100 take 160, and 80 stay 80. An empty
    // body adds no block after its length.
    padded.resize((iBody.size() + 79) / 80 * 80, 0x77);
    _bytes.insert(_bytes.end(), padded.begin(), padded.end());
  }
  const Bytes& Bytes_() const { return _bytes; }

 private:
  Bytes _bytes;
};

// An entry's 12-byte leading record. BuildFile marks the raster entry with kind 0 and subkind 1
// and uses kind 3 for entries to be passed over. The last four bytes are filler.
Bytes Descriptor(unsigned iKind, unsigned iSubkind, uint32_t iRecords)
{
  Bytes descriptor;
  AppendBig(descriptor, iKind, 2);
  AppendBig(descriptor, iSubkind, 2);
  AppendBig(descriptor, iRecords, 4);
  AppendBig(descriptor, 0xDEADBEEF, 4);
  return descriptor;
}

// Lays out the fields at fixed offsets: width 0, height 4, type 12, bands per plane 16, longest
// band 20, colour count 32. Offset 8 is filler and 24 to 31 stay zero. The default padding brings
// the record to 100 bytes.
Bytes RasterHeader(const Raster& iRaster)
{
  Bytes header(36, 0);
  size_t longest = 0;
  // Measured when the file is built, so a test may replace or shorten bodies beforehand and the
  // header still agrees with them, unless longestBand overrides it.
  for (const Bytes& body : iRaster.bandBodies) longest = std::max(longest, body.size());
  PutBig(header, 0, uint32_t(iRaster.width), 4);
  PutBig(header, 4, uint32_t(iRaster.height), 4);
  PutBig(header, 8, 0x11111111, 4);
  PutBig(header, 12, uint32_t(iRaster.type), 4);
  PutBig(header, 16, uint32_t(iRaster.bands), 4);
  PutBig(header, 20, uint32_t(iRaster.longestBand >= 0 ? size_t(iRaster.longestBand) : longest), 4);
  PutBig(header, 32, uint32_t(iRaster.colors), 4);
  header.insert(header.end(), iRaster.rasterHeaderPadding.begin(), iRaster.rasterHeaderPadding.end());
  return header;
}

// Palette storage is written for type codes below 10 and of class 2.
Bytes BuildFile(const Raster& iRaster)
{
  const bool palette = iRaster.type < 10 || iRaster.type / 10000 == 2;
  IcrFile file;
  // Four records come before the entries, and only the third, the entry count, carries a value.
  // DamagedRecords computes the offset of that third record from the sizes of the first two, so
  // changing 5 or 100 here breaks its cases.
  file.Record(Bytes(5, 1));
  file.Record(Bytes(100, 2));
  Bytes count;
  // By default the count covers the foreign entries and the raster entry. An override changes the
  // number alone; the entries are still written.
  AppendBig(count, uint32_t(iRaster.entries >= 0 ? iRaster.entries : iRaster.otherEntriesFirst + 1), 4);
  file.Record(count);
  file.Record(Bytes(30, 3));
  for (int i = 0; i < iRaster.otherEntriesFirst; ++i) {
    // A descriptor and two more records: C counts all three.
    file.Record(Descriptor(3, 1, 3));
    file.Record(Bytes(40, 4));
    file.Record(Bytes(200, 5));
  }
  // The count of 99 is larger than the number of records that follow in these files, and valid
  // files still read successfully, so a raster entry's count need not match.
  file.Record(Descriptor(0, 1, 99));
  file.Record(RasterHeader(iRaster));
  // The colour table sits between the raster header and the bands. Without a palette, a non-zero
  // colour count puts two records there instead, which the reader has to step over to find the
  // first band.
  if (palette) {
    file.Record(iRaster.colourTable);
  } else if (iRaster.colors != 0) {
    file.Record(Bytes(12, 6));
    file.Record(Bytes(90, 7));
  }
  for (const Bytes& body : iRaster.bandBodies) file.Record(body);
  return file.Bytes_();
}

// --- pictures -------------------------------------------------------------------

struct Format {
  const char* name;
  // Goes into the raster header and tells the reader how to decode. In the codes used here, 10407
  // means three planes, 8 bits (04), method 7, and 20501 means palette, 16 bits (05), method 1; a
  // code below 10 is itself the method, with 16-bit palette indices.
  int32_t type;
  bool palette;
  int bytes;
  // Used by EncodeBand only and never stored in the file. Error cases set it apart from the type
  // to write bands in a coding that the type does not announce.
  int method;
};

// A picture of samples: three planes, or one plane of palette indices.
struct Picture {
  int width;
  int height;
  std::vector<Samples> planes;
  int colors = 0;
  Bytes colourTable;

  // The colour of sample (x, y) in channel c (0 R, 1 G, 2 B), from 0.
  unsigned char Expected(int iChannel, int iX, int iY) const
  {
    if (planes.size() == 3) return static_cast<unsigned char>(planes[size_t(iChannel)][size_t(iY) * width + iX]);
    const uint32_t index = planes[0][size_t(iY) * width + iX];
    // Indices past the table expect black in all three channels. This check also keeps the lookup
    // below inside colourTable.
    if (index >= uint32_t(colors)) return 0;
    // For index 2, red is at byte 4 * 2 + 3 = 11, green at 10 and blue at 9.
    return colourTable[4 * index + 3 - size_t(iChannel)];  // entry bytes: unused, B, G, R
  }
};

Picture MakePicture(int iWidth, int iHeight, const Format& iFormat, int iColors)
{
  // The colour count is kept for three-plane pictures too. It then reaches the header through
  // MakeRaster and makes BuildFile add the two records to be skipped.
  Picture picture{iWidth, iHeight, {}, iColors, {}};
  const int planes = iFormat.palette ? 1 : 3;
  // Method 2 stores 8-bit samples in a span per row, zero outside it.
  const uint32_t modulus = iFormat.method == 2 ? 256 : iFormat.palette ? uint32_t(iColors) : 256;
  for (int p = 0; p < planes; ++p) {
    Samples samples(size_t(iWidth) * iHeight);
    for (int y = 0; y < iHeight; ++y)
      for (int x = 0; x < iWidth; ++x) {
        // The value changes every 3 to 7 columns, depending on the row, which yields runs of
        // different lengths. In row 0 of plane 0, columns 0 to 2 hold 0 and columns 3 to 5 hold 7.
        // The plane term keeps swapped channels from matching.
        uint32_t value = (uint32_t(x / (3 + y % 5)) * 7 + uint32_t(y) * 3 + uint32_t(p) * 50) % modulus;
        if ((x * 7 + y * 13) % 29 == 0) value = (value * 2654435761u >> 7) % modulus;  // some noise
        // Gives method 2 its edge cases: rows 4, 13, 22 and so on are wholly zero, and the others
        // have varying margins. At width 1000, row 10 can be non-zero only in columns 10 to 989.
        if (iFormat.method == 2 && (y % 9 == 4 || x < y % 37 || x > iWidth - 1 - y % 23)) value = 0;
        samples[size_t(y) * iWidth + x] = value;
      }
    picture.planes.push_back(samples);
  }
  if (iFormat.palette)
    for (int i = 0; i < iColors; ++i) {
      const Bytes entry = {static_cast<unsigned char>(0xE0 + i % 16), static_cast<unsigned char>(i * 3),
                           static_cast<unsigned char>(i * 5 + 1), static_cast<unsigned char>(255 - i)};
      picture.colourTable.insert(picture.colourTable.end(), entry.begin(), entry.end());
    }
  return picture;
}

// Rows in a full band: as many as fit in 262144 samples, but at least one and no more than the
// picture has. Width 1000 gives 262, width 90000 gives 2, and a 10 x 4 picture gives 4, a single
// band.
int BandRows(int iWidth, int iHeight) { return std::min(std::max(262144 / iWidth, 1), iHeight); }

// Codes every band of every plane; bands chosen by iRaw are stored raw.
Raster MakeRaster(const Picture& iPicture, const Format& iFormat, bool (*iRaw)(int))
{
  Raster raster;
  raster.width = iPicture.width;
  raster.height = iPicture.height;
  raster.type = iFormat.type;
  raster.colors = iPicture.colors;
  raster.colourTable = iPicture.colourTable;
  const int bandRows = BandRows(iPicture.width, iPicture.height);
  // Rounds up, so that a partial band counts: 530 rows at 262 a band give (530 + 261) / 262 = 3.
  raster.bands = (iPicture.height + bandRows - 1) / bandRows;
  for (const Samples& plane : iPicture.planes)
    for (int b = 0; b < raster.bands; ++b) {
      const size_t first = size_t(b) * bandRows * iPicture.width;
      // The last band may be short. For 1000 x 530 the third band starts at sample 524000 and
      // stops at 530000, which is 6 rows rather than 262.
      const size_t last = std::min(plane.size(), first + size_t(bandRows) * iPicture.width);
      const Samples band(plane.begin() + std::ptrdiff_t(first), plane.begin() + std::ptrdiff_t(last));
      // b restarts with each plane, so the same bands are raw in all planes. Nothing in the file
      // marks a raw band; its length, equal to the uncompressed size, is what tells the reader.
      raster.bandBodies.push_back(EncodeBand(iRaw && iRaw(b) ? 0 : iFormat.method, iFormat.bytes, band, iPicture.width));
    }
  return raster;
}

// Columns and rows count from 1, as the reader's origin does.
struct Region {
  const char* name;
  int column, row, width, height;
};

int ReadRegion(const char* iPath, const Region& iRegion, Bytes& oPixels)
{
  int format = 1;
  int origin[2] = {iRegion.column, iRegion.row};
  int size[2] = {iRegion.width, iRegion.height};
  // The 16 extra bytes are a guard that RegionMatches checks for writes past the end. They also
  // keep the buffer non-empty for an empty region, and the max calls stop a negative extent from
  // turning into a huge size.
  oPixels.assign(size_t(std::max(iRegion.width, 0)) * size_t(std::max(iRegion.height, 0)) * 3 + 16, 0xEE);
  return ripicrdt(iPath, &format, origin, size, oPixels.data());
}

::testing::AssertionResult RegionMatches(const Picture& iPicture, const Region& iRegion, const Bytes& iPixels)
{
  // The output is planar: all red bytes of the region, then all green, then all blue, with rows
  // packed to the region's width and not the picture's.
  const size_t plane = size_t(iRegion.width) * iRegion.height;
  for (int c = 0; c < 3; ++c)
    for (int y = 0; y < iRegion.height; ++y)
      for (int x = 0; x < iRegion.width; ++x) {
        // The region counts from 1 and the picture from 0, hence the two subtractions.
        const unsigned char expected = iPicture.Expected(c, iRegion.column - 1 + x, iRegion.row - 1 + y);
        const unsigned char actual = iPixels[c * plane + size_t(y) * iRegion.width + x];
        if (expected != actual)
          return ::testing::AssertionFailure() << "channel " << c << " at region (" << x << ", " << y << "): expected "
                                               << int(expected) << ", got " << int(actual);
      }
  for (size_t i = 3 * plane; i < iPixels.size(); ++i)
    if (iPixels[i] != 0xEE) return ::testing::AssertionFailure() << "byte " << i << " beyond the output written";
  return ::testing::AssertionSuccess();
}

// With three bands a plane only the middle one is raw, so the reader must change from coded to raw
// and back within a plane.
bool OddBands(int iBand) { return iBand % 2 == 1; }

TEST(ICRRaster, EveryTypeAndMethodReadsRegionsAcrossBands)
{
  // Width 1000: bands of 262 rows; 530 rows make bands of 262, 262 and 6.
  const int width = 1000;
  const int height = 530;
  const struct {
    Format format;
    int colors;
    bool (*raw)(int);  // bands stored raw although the method compresses
  } cases[] = {
      {{"three planes, 8 bits, uncompressed", 10400, false, 1, 0}, 0, nullptr},
      {{"three planes, 8 bits, row runs; raw bands; colour-table records skipped", 10407, false, 1, 7}, 5, OddBands},
      {{"palette, 16 bits, uncompressed (type below 10)", 0, true, 2, 0}, 300, nullptr},
      {{"palette, 16 bits, band runs (type below 10)", 1, true, 2, 1}, 300, nullptr},
      {{"palette, 16 bits, row spans (type below 10)", 2, true, 2, 2}, 256, nullptr},
      {{"palette, 16 bits, 16-bit row runs; raw bands (type below 10)", 8, true, 2, 8}, 4000, OddBands},
      {{"palette, 8 bits, uncompressed", 20400, true, 1, 0}, 256, nullptr},
      {{"palette, 8 bits, row runs", 20407, true, 1, 7}, 200, nullptr},
      {{"palette, 16 bits, band runs", 20501, true, 2, 1}, 65536, nullptr},
      {{"palette, 16 bits, row spans", 20502, true, 2, 2}, 256, nullptr},
      {{"palette, 16 bits, 16-bit row runs; raw bands", 20508, true, 2, 8}, 1000, OddBands},
  };
  // The inner region takes the last 13 rows of band 0 (250 to 262), all 262 rows of band 1 and the
  // 6 rows of band 2, 281 in total. Its left and right edges also cut through runs and spans.
  const Region regions[] = {
      {"whole picture", 1, 1, width, height},
      {"rows 262 and 263: the end of band 0 and the start of band 1", 1, 262, width, 2},
      {"inner region over three bands", 17, 250, 500, 281},
      {"last row and column", width, height, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format.name);
    const Picture picture = MakePicture(width, height, c.format, c.colors);
    Raster raster = MakeRaster(picture, c.format, c.raw);
    // Puts an entry of another kind first, so the reader must use that entry's record count to
    // reach the raster entry.
    raster.otherEntriesFirst = 1;
    const TempFile file(BuildFile(raster), "file.icr");
    // The starting values differ from the expected ones, so the checks below fail if the call
    // leaves them alone.
    int format = 0;
    int size[2] = {-1, -1};
    EXPECT_EQ(ripicrhd(file.Path(), &format, size), PYXICRSuccess);
    EXPECT_EQ(format, 1);
    EXPECT_EQ(size[0], width);
    EXPECT_EQ(size[1], height);
    for (const Region& region : regions) {
      SCOPED_TRACE(region.name);
      Bytes pixels;
      ASSERT_EQ(ReadRegion(file.Path(), region, pixels), PYXICRSuccess);
      EXPECT_TRUE(RegionMatches(picture, region, pixels));
    }
  }
}

TEST(ICRRaster, NarrowBandsAndPaletteEdges)
{
  // Width 90000: bands of 2 rows; 5 rows make bands of 2, 2 and 1.
  const Format format{"three planes", 10407, false, 1, 7};
  const Picture picture = MakePicture(90000, 5, format, 0);
  const TempFile file(BuildFile(MakeRaster(picture, format, nullptr)), "file.icr");
  // The second region starts on the second row of band 0 and ends at the last column, 89990 + 11 -
  // 1 = 90000, touching all three bands.
  for (const Region& region : {Region{"all", 1, 1, 90000, 5}, Region{"rows 2 to 5", 89990, 2, 11, 4}}) {
    SCOPED_TRACE(region.name);
    Bytes pixels;
    ASSERT_EQ(ReadRegion(file.Path(), region, pixels), PYXICRSuccess);
    EXPECT_TRUE(RegionMatches(picture, region, pixels));
  }

  // Indices beyond the colour table read as black.
  const Format palette{"palette", 20400, true, 1, 0};
  Picture small = MakePicture(7, 3, palette, 3);
  // Replaces the generated indices, which stay below 3. Here 3, 4, 9, 200 and 255 lie outside the
  // table, while 0, 1 and 2 lie inside it.
  small.planes[0] = {0, 1, 2, 3, 4, 200, 255, 2, 1, 0, 9, 9, 9, 1, 1, 1, 1, 1, 1, 1, 0};
  const TempFile smallFile(BuildFile(MakeRaster(small, palette, nullptr)), "small.icr");
  Bytes pixels;
  const Region all{"all", 1, 1, 7, 3};
  ASSERT_EQ(ReadRegion(smallFile.Path(), all, pixels), PYXICRSuccess);
  EXPECT_TRUE(RegionMatches(small, all, pixels));
  // Checks the red byte of the fourth pixel directly, without going through Expected. The table's
  // own red values are 255, 254 and 253, so 0 cannot come from an entry.
  EXPECT_EQ(pixels[3], 0);  // index 3 of a 3-entry table
}

// A small valid raster (10 x 4, one band) to break in one place per case.
Raster SmallRaster(const Format& iFormat)
{
  // The 16 colours give the palette a 64-byte table; a three-plane raster instead gets the two
  // skipped records. There is one band body per plane, so bandBodies has three elements or one.
  const Picture picture = MakePicture(10, 4, iFormat, 16);
  return MakeRaster(picture, iFormat, nullptr);
}

TEST(ICRRaster, Errors)
{
  const Format threePlanes{"three planes", 10407, false, 1, 7};
  const Format palette{"palette", 20508, true, 2, 8};
  struct Case {
    const char* what;
    Bytes file;
    // The two results are kept apart because ripicrhd succeeds on many of these files: faults in
    // the entry count, colour table or bands appear only when ripicrdt reads the pixels.
    int header;  // ripicrhd
    int data;    // ripicrdt of the whole picture
  };
  std::vector<Case> cases;
  auto add = [&](const char* what, const Raster& raster, int header, int data) {
    cases.push_back({what, BuildFile(raster), header, data});
  };
  add("valid three planes", SmallRaster(threePlanes), PYXICRSuccess, PYXICRSuccess);
  add("valid palette", SmallRaster(palette), PYXICRSuccess, PYXICRSuccess);
  for (int32_t type : {10500, 30400, 10300, 20600, 10}) {
    Raster raster = SmallRaster(threePlanes);
    raster.type = type;
    add("unknown type code", raster, PYXICRUnknownType, PYXICRUnknownType);
  }
  {
    Raster raster = SmallRaster(palette);
    raster.entries = 0;
    add("no entries", raster, PYXICRSuccess, PYXICRNoRaster);
  }
  {
    Raster raster = SmallRaster(palette);
    raster.otherEntriesFirst = 2;
    // The raster entry is the third, after two foreign ones, so a count of 2 ends the search just
    // before it.
    raster.entries = 2;
    add("no raster entry among the entries", raster, PYXICRSuccess, PYXICRNoRaster);
  }
  {
    // One run per row, so that the band is far shorter than its raw size.
    Raster raster = SmallRaster(Format{"", 20507, true, 2, 7});
    // Four rows of one run, each a 2-byte count and a 2-byte value, make 16 bytes against 80 raw,
    // so the band cannot be taken for a raw one.
    raster.bandBodies[0] = EncodeBand(7, 2, Samples(40, 3), 10);
    add("method 7 needs 8-bit samples", raster, PYXICRSuccess, PYXICRDecodingError);
    add("method 1 needs 16-bit samples", SmallRaster(Format{"", 20401, true, 2, 1}), PYXICRSuccess, PYXICRDecodingError);
    add("method 3 is not a coding method", SmallRaster(Format{"", 3, true, 2, 1}), PYXICRSuccess, PYXICRDecodingError);
    // Method 6 is unknown, but a band as long as its raw size is raw.
    add("method 6 with raw bands", SmallRaster(Format{"", 6, true, 2, 0}), PYXICRSuccess, PYXICRSuccess);
  }
  {
    Raster raster = SmallRaster(threePlanes);
    // Body 1 is the only band of the green plane. Its last two bytes are the count and value of
    // the final run; row 3 consists of runs of 6 and 4, and the 4 becomes 11 while the body's
    // length stays the same.
    Bytes& body = raster.bandBodies[1];
    body[body.size() - 2] = 11;  // the last run: 11 pixels in a row of 10
    add("run past the end of its row", raster, PYXICRSuccess, PYXICRDecodingError);
  }
  {
    Raster raster = SmallRaster(Format{"", 10400, false, 1, 0});
    // Leaves 39 bytes of 40 in the blue plane. The longest band stays 40 because of the other
    // planes, so only the missing byte is wrong.
    raster.bandBodies[2].pop_back();
    add("uncompressed band one byte short", raster, PYXICRSuccess, PYXICRDecodingError);
  }
  {
    Raster raster = SmallRaster(Format{"", 20501, true, 2, 1});
    // Four bytes are exactly one run of method 1, so the data stops cleanly between runs with the
    // last pixels of the band not covered.
    raster.bandBodies[0].resize(raster.bandBodies[0].size() - 4);
    add("band runs end before the band", raster, PYXICRSuccess, PYXICRDecodingError);
  }
  {
    Raster raster = SmallRaster(palette);
    raster.longestBand = int32_t(raster.bandBodies[0].size()) - 1;
    add("band longer than the largest band size", raster, PYXICRSuccess, PYXICRDecodingError);
  }
  {
    Raster raster = SmallRaster(palette);
    raster.bands = 0;
    add("fewer bands than the picture needs", raster, PYXICRSuccess, PYXICRDecodingError);
  }
  {
    Raster raster = SmallRaster(palette);
    // 15 entries make 60 bytes, but the record holds 64.
    raster.colors = 15;  // the table record holds 16 entries
    add("colour table longer than its entry count", raster, PYXICRSuccess, PYXICRRecordError);
  }
  {
    Raster raster = SmallRaster(palette);
    raster.rasterHeaderPadding = Bytes(477, 0);  // 36 + 477 = 513 bytes
    add("raster header longer than the record buffer", raster, PYXICRRecordError, PYXICRRecordError);
  }
  {
    Raster raster = SmallRaster(palette);
    raster.rasterHeaderPadding = Bytes(476, 0);  // exactly 512 bytes
    add("raster header as long as the record buffer", raster, PYXICRSuccess, PYXICRSuccess);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TempFile file(c.file, "file.icr");
    int format = 0;
    int size[2] = {-1, -1};
    EXPECT_EQ(ripicrhd(file.Path(), &format, size), c.header);
    Bytes pixels;
    EXPECT_EQ(ReadRegion(file.Path(), Region{"all", 1, 1, 10, 4}, pixels), c.data);
  }
}

TEST(ICRRaster, DamagedRecords)
{
  const Format palette{"palette", 20508, true, 2, 8};
  const Bytes valid = BuildFile(SmallRaster(palette));
  struct Case {
    const char* what;
    Bytes file;
    int header;
    int data;
  };
  std::vector<Case> cases;
  // 200 bytes end inside the 240-byte file header, before any record.
  cases.push_back({"file header cut short", Bytes(valid.begin(), valid.begin() + 200), PYXICRRecordError, PYXICRRecordError});
  // The sum, 640, is where the count record starts: the file header, then a length block plus 80
  // bytes for the 5-byte record and a length block plus 160 for the 100-byte one. The two cases
  // after this overwrite the length found at that offset.
  cases.push_back({"count record missing", Bytes(valid.begin(), valid.begin() + 240 + 80 + 80 + 80 + 160), PYXICRRecordError, PYXICRRecordError});
  {
    Bytes file = valid;
    PutBig(file, 240 + 80 + 80 + 80 + 160, 0, 4);  // the count record's length
    cases.push_back({"record length 0", file, PYXICRRecordError, PYXICRRecordError});
  }
  {
    Bytes file = valid;
    PutBig(file, 240 + 80 + 80 + 80 + 160, 0x80000000u, 4);
    cases.push_back({"record length beyond 2^31 - 1", file, PYXICRRecordError, PYXICRRecordError});
  }
  {
    IcrFile file;
    file.Record(Bytes(5, 1));
    file.Record(Bytes(5, 1));
    file.Record(Bytes(3, 0));  // a count of 3 bytes
    file.Record(Bytes(5, 1));
    cases.push_back({"count record shorter than its field", file.Bytes_(), PYXICRRecordError, PYXICRRecordError});
  }
  {
    IcrFile file;
    file.Record(Bytes(5, 1));
    file.Record(Bytes(5, 1));
    file.Record({0, 0, 0, 1});
    file.Record(Bytes(5, 1));
    Bytes descriptor = Descriptor(0, 1, 1);
    // One byte more than the 512 that a raster header may fill in the Errors test.
    descriptor.resize(513, 0);
    file.Record(descriptor);
    cases.push_back({"descriptor longer than the record buffer", file.Bytes_(), PYXICRRecordError, PYXICRRecordError});
  }
  // The band's body is 11 runs of 4 bytes, padded to a single block of 80. Cutting that block
  // leaves a length of 44 with no data behind it, and the header still reads.
  cases.push_back({"last band cut short by the end of the file", Bytes(valid.begin(), valid.end() - 80), PYXICRSuccess, PYXICRDecodingError});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TempFile file(c.file, "file.icr");
    int format = 0;
    int size[2] = {-1, -1};
    EXPECT_EQ(ripicrhd(file.Path(), &format, size), c.header);
    Bytes pixels;
    EXPECT_EQ(ReadRegion(file.Path(), Region{"all", 1, 1, 10, 4}, pixels), c.data);
  }
}

TEST(ICRRaster, OriginAndRegionChecksDecodeNothing)
{
  const Format format{"three planes", 10400, false, 1, 0};
  const TempFile file(BuildFile(SmallRaster(format)), "file.icr");
  // The picture is 10 x 4 and the last column read is origin + size - 1: column 3 with width 9
  // ends at 11 and is refused, while width 8 ends at 10 and fits. Rows work alike, 2 + 3 - 1 = 4.
  const struct {
    Region region;
    int result;
  } cases[] = {
      {{"column 0", 0, 1, 1, 1}, PYXICROriginOutside},
      {{"row 0", 1, 0, 1, 1}, PYXICROriginOutside},
      {{"column beyond the width", 11, 1, 1, 1}, PYXICROriginOutside},
      {{"row beyond the height", 1, 5, 1, 1}, PYXICROriginOutside},
      {{"one column too wide", 3, 1, 9, 1}, PYXICRRegionTooLarge},
      {{"one row too tall", 1, 2, 1, 4}, PYXICRRegionTooLarge},
      {{"empty region", 1, 1, 0, 1}, PYXICRRegionTooLarge},
      {{"exactly fitting", 3, 2, 8, 3}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.region.name);
    Bytes pixels;
    EXPECT_EQ(ReadRegion(file.Path(), c.region, pixels), c.result);
    // A refused region must leave the whole buffer, guard included, at its fill value.
    if (c.result != PYXICRSuccess) {
      for (unsigned char b : pixels) ASSERT_EQ(b, 0xEE);
    }
  }
}

TEST(ICRRaster, ArgumentErrors)
{
  const Format format{"three planes", 10400, false, 1, 0};
  const TempFile file(BuildFile(SmallRaster(format)), "file.icr");
  unsigned char pixels[10 * 4 * 3];
  int origin[2] = {1, 1};
  int size[2] = {10, 4};
  int wrongFormat = 2;
  int format1 = 1;
  EXPECT_EQ(ripicrdt(file.Path(), &wrongFormat, origin, size, pixels), PYXICRCannotOpen);
  EXPECT_EQ(ripicrdt(TempPath("missing.icr").c_str(), &format1, origin, size, pixels), PYXICRCannotOpen);
  EXPECT_EQ(ripicrdt(file.Path(), &format1, nullptr, size, pixels), PYXICRCannotOpen);
  EXPECT_EQ(ripicrdt(file.Path(), &format1, origin, size, nullptr), PYXICRCannotOpen);
  EXPECT_EQ(ripicrdt(nullptr, &format1, origin, size, pixels), PYXICRCannotOpen);
  // Starts at 7 to show that a failed ripicrhd sets the size to 0 rather than leaving it as it
  // was.
  int headerSize[2] = {7, 7};
  int headerFormat = 0;
  EXPECT_EQ(ripicrhd(TempPath("missing.icr").c_str(), &headerFormat, headerSize), PYXICRCannotOpen);
  EXPECT_EQ(headerSize[0], 0);
  EXPECT_EQ(headerSize[1], 0);
  EXPECT_EQ(ripicrhd(file.Path(), nullptr, headerSize), PYXICRCannotOpen);
}

}  // namespace

// A header that declares far more than the file holds: the reader allocates
// nothing of the picture's size and touches no more of the caller's buffer
// than the bands it decodes (it used to clear three whole planes first).
TEST(ICRRaster, HeaderThatPromisesMoreThanTheFileHoldsCostsNothing)
{
  const int64_t plane = int64_t(4000) * 4000;
  const int64_t band = int64_t(4000) * 65;  // 262144 / 4000 rows a band
  const struct {
    const char* what;
    int bandsInFile;
    int result;
    int64_t touched;  // bytes of the output written before the error
  } cases[] = {
      // Too short for the bands: refused before decoding.
      {"no band at all", 0, -3, 0},
      // The record after the first band is missing: a record error.
      {"the first band of 186", 1, -1, band},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Filled in by hand rather than by MakeRaster, which would code all the bands the header
    // declares.
    Raster raster;
    raster.width = 4000;
    raster.height = 4000;
    raster.type = 10400;  // three planes of 8-bit rows
    // 4000 rows at 65 a band need 62 bands, 186 over three planes. This count is right for the
    // picture; only the bodies are lacking.
    raster.bands = 62;
    // Has to be set here, since with no bodies the computed longest band would be 0.
    raster.longestBand = int32_t(band);
    raster.bandBodies.assign(size_t(c.bandsInFile), Bytes(size_t(band), 9));
    const TempFile file(BuildFile(raster));
    int format = 0;
    int size[2] = {0, 0};
    ASSERT_EQ(ripicrhd(file.Path(), &format, size), 0);
    EXPECT_EQ(size[0], 4000);
    EXPECT_EQ(size[1], 4000);
    Bytes pixels(size_t(plane) * 3, 0xEE);
    int origin[2] = {1, 1};
    // Comes after the test's own 48 MB buffer has been allocated, so that only the reader's
    // allocations are measured.
    ResetLargestAllocation();
    EXPECT_EQ(ripicrdt(file.Path(), &format, origin, size, pixels.data()), c.result);
    EXPECT_LE(LargestAllocation(), size_t(band) + 1024);  // one band record
    // The band's samples are 9, so a byte still at 0xEE was not written. After one band of 260000
    // bytes, 47740000 of the 48000000 must remain.
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0xEE), std::ptrdiff_t(plane * 3 - c.touched));
  }
}
