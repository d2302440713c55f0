// The Group 4 codec against libtiff's, and SGI files written and read back
// against Pillow (bench/peers.py), single-threaded.
//
// Everything stays in memory: libtiff works on a TIFF held in a growing
// byte buffer through TIFFClientOpen, and the SGI files go to /dev/shm
// (a tmpfs, as Pillow's round trip goes to a BytesIO).
#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "BenchImages.h"
#include "PYXMMediaRasterProcessor.h"

namespace {

constexpr int kWidth = 2480;  // A4 at 300 dpi
constexpr int kHeight = 3508;
constexpr int kIterations = 20;
constexpr int kSgiSide = 2048;
constexpr int kSgiIterations = 5;

// A TIFF file in memory for libtiff's client procedures.
struct MemoryFile {
  std::vector<unsigned char> bytes;
  toff_t at = 0;
};

tsize_t MemoryRead(thandle_t iHandle, tdata_t oData, tsize_t iSize)
{
  MemoryFile& file = *static_cast<MemoryFile*>(iHandle);
  const toff_t available = file.at < file.bytes.size() ? file.bytes.size() - file.at : 0;
  const toff_t count = std::min<toff_t>(toff_t(iSize), available);
  std::memcpy(oData, file.bytes.data() + file.at, count);
  file.at += count;
  return tsize_t(count);
}

tsize_t MemoryWrite(thandle_t iHandle, tdata_t iData, tsize_t iSize)
{
  MemoryFile& file = *static_cast<MemoryFile*>(iHandle);
  if (file.at + toff_t(iSize) > file.bytes.size()) file.bytes.resize(file.at + toff_t(iSize));
  std::memcpy(file.bytes.data() + file.at, iData, size_t(iSize));
  file.at += toff_t(iSize);
  return iSize;
}

toff_t MemorySeek(thandle_t iHandle, toff_t iOffset, int iWhence)
{
  MemoryFile& file = *static_cast<MemoryFile*>(iHandle);
  if (iWhence == SEEK_SET)
    file.at = iOffset;
  else if (iWhence == SEEK_CUR)
    file.at += iOffset;
  else
    file.at = file.bytes.size() + iOffset;
  return file.at;
}

int MemoryClose(thandle_t) { return 0; }
toff_t MemorySize(thandle_t iHandle) { return static_cast<MemoryFile*>(iHandle)->bytes.size(); }
int MemoryMap(thandle_t, tdata_t*, toff_t*) { return 0; }
void MemoryUnmap(thandle_t, tdata_t, toff_t) {}

TIFF* OpenMemory(MemoryFile& ioFile, const char* iMode)
{
  ioFile.at = 0;
  return TIFFClientOpen("memory", iMode, &ioFile, MemoryRead, MemoryWrite, MemorySeek, MemoryClose, MemorySize,
                        MemoryMap, MemoryUnmap);
}

// Codes the bitmap as a one-strip Group 4 TIFF (1 = black).
void TiffEncode(const std::vector<unsigned char>& iBits, MemoryFile& oFile)
{
  oFile.bytes.clear();
  TIFF* tiff = OpenMemory(oFile, "w");
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(kWidth));
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(kHeight));
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(tiff, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(kHeight));
  TIFFWriteEncodedStrip(tiff, 0, const_cast<unsigned char*>(iBits.data()), tmsize_t(iBits.size()));
  TIFFClose(tiff);
}

// The coded strip of a one-strip TIFF.
std::vector<unsigned char> TiffStrip(MemoryFile& ioFile)
{
  TIFF* tiff = OpenMemory(ioFile, "r");
  std::vector<unsigned char> strip(size_t(TIFFRawStripSize(tiff, 0)));
  TIFFReadRawStrip(tiff, 0, strip.data(), tmsize_t(strip.size()));
  TIFFClose(tiff);
  return strip;
}

std::vector<unsigned char> OurEncode(const std::vector<unsigned char>& iBits)
{
  int size[2] = {kWidth, kHeight};
  int capacity = int(iBits.size());
  std::vector<unsigned char> data(iBits.size());
  int length = 0;
  int error = 0;
  CCITT_G4_enc(iBits.data(), size, capacity, data.data(), length, error);
  data.resize(size_t(length));
  return data;
}

// Both codecs must agree before either is timed: ours decodes libtiff's
// data to the bitmap, and codes it to the same bits (T.6 leaves no choice;
// ours may add one zero byte).
void CheckAgreement(const std::vector<unsigned char>& iBits)
{
  MemoryFile file;
  TiffEncode(iBits, file);
  const std::vector<unsigned char> theirs = TiffStrip(file);
  std::vector<unsigned char> decoded(iBits.size());
  int size[2] = {kWidth, kHeight};
  int rows = 0;
  int error = 0;
  const int result = CCITT_G4_dec(theirs.data(), int(theirs.size()), size, decoded.data(), rows, error);
  const std::vector<unsigned char> ours = OurEncode(iBits);
  if (result != 0 || decoded != iBits || ours.size() < theirs.size() ||
      !std::equal(theirs.begin(), theirs.end(), ours.begin())) {
    std::fprintf(stderr, "the Group 4 codecs disagree\n");
    std::exit(1);
  }
}

void G4EncodeOurs(benchmark::State& ioState)
{
  const std::vector<unsigned char> bits = MakeTextBitmap(kWidth, kHeight);
  CheckAgreement(bits);
  int size[2] = {kWidth, kHeight};
  // The coded text is a few per cent of the bitmap.
  int capacity = int(bits.size() / 4);
  std::vector<unsigned char> data(static_cast<size_t>(capacity));
  for (auto _ : ioState) {
    int length = 0;
    int error = 0;
    CCITT_G4_enc(bits.data(), size, capacity, data.data(), length, error);
    benchmark::DoNotOptimize(length);
  }
  ioState.SetBytesProcessed(ioState.iterations() * int64_t(bits.size()));
}
BENCHMARK(G4EncodeOurs)->Name("G4Encode/ours")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kIterations);

void G4EncodeLibtiff(benchmark::State& ioState)
{
  const std::vector<unsigned char> bits = MakeTextBitmap(kWidth, kHeight);
  MemoryFile file;
  file.bytes.reserve(bits.size());
  for (auto _ : ioState) {
    TiffEncode(bits, file);
    benchmark::DoNotOptimize(file.bytes.data());
  }
  ioState.SetBytesProcessed(ioState.iterations() * int64_t(bits.size()));
}
BENCHMARK(G4EncodeLibtiff)->Name("G4Encode/libtiff")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kIterations);

void G4DecodeOurs(benchmark::State& ioState)
{
  const std::vector<unsigned char> bits = MakeTextBitmap(kWidth, kHeight);
  const std::vector<unsigned char> data = OurEncode(bits);
  std::vector<unsigned char> decoded(bits.size());
  int size[2] = {kWidth, kHeight};
  for (auto _ : ioState) {
    int rows = 0;
    int error = 0;
    CCITT_G4_dec(data.data(), int(data.size()), size, decoded.data(), rows, error);
    benchmark::DoNotOptimize(decoded.data());
  }
  ioState.SetBytesProcessed(ioState.iterations() * int64_t(bits.size()));
}
BENCHMARK(G4DecodeOurs)->Name("G4Decode/ours")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kIterations);

void G4DecodeLibtiff(benchmark::State& ioState)
{
  const std::vector<unsigned char> bits = MakeTextBitmap(kWidth, kHeight);
  MemoryFile file;
  TiffEncode(bits, file);
  TIFF* tiff = OpenMemory(file, "r");
  std::vector<unsigned char> decoded(bits.size());
  for (auto _ : ioState) {
    TIFFReadEncodedStrip(tiff, 0, decoded.data(), tmsize_t(decoded.size()));
    benchmark::DoNotOptimize(decoded.data());
  }
  ioState.SetBytesProcessed(ioState.iterations() * int64_t(bits.size()));
  TIFFClose(tiff);
}
BENCHMARK(G4DecodeLibtiff)->Name("G4Decode/libtiff")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kIterations);

void SGIRoundTripOurs(benchmark::State& ioState)
{
  PYXPixelImage* image = MakePhotoImage(kSgiSide, kSgiSide, RGB);
  const std::string path = "/dev/shm/pyx_codecs_bench_" + std::to_string(getpid()) + ".rgb";
  const PYXString name(path.c_str());
  for (auto _ : ioState) {
    WriteRGB(name, image);
    PYXPixelImage* read = ReadRGB(name);
    benchmark::DoNotOptimize(read);
    if (read) read->Release();
  }
  // Each iteration writes and reads the image's bytes once.
  ioState.SetBytesProcessed(ioState.iterations() * 2 * int64_t(kSgiSide) * kSgiSide * 3);
  std::remove(path.c_str());
  image->Release();
}
BENCHMARK(SGIRoundTripOurs)->Name("SGIRoundTrip/ours")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kSgiIterations);

}  // namespace

BENCHMARK_MAIN();
