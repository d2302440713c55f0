// The Group 4 codec against libtiff's, and SGI files written and read back
// against Pillow (bench/peers.py), in pairs (BenchPairs.h).
//
// Everything stays in memory: libtiff works on a TIFF held in a growing
// byte buffer through TIFFClientOpen, and the SGI files go to /dev/shm
// (a tmpfs, as Pillow's round trip goes to a BytesIO).
//
// Two Group 4 pages: the rectangles of MakeTextBitmap, whose rows repeat
// within each line of text, and a page of text rendered with one of
// OpenCV's stroke fonts with speckle noise, whose rows all differ.
#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include "BenchImages.h"
#include "BenchPairs.h"
#include "PYXMMediaRasterProcessor.h"

#if PYX_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

constexpr int kWidth = 2480;  // A4 at 300 dpi
constexpr int kHeight = 3508;
constexpr int kSgiSide = 2048;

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

#if PYX_HAVE_OPENCV
// A4 at 300 dpi: lines of words of random letters in a stroke font about
// 10 points high, 50 pixels apart within 150-pixel margins, and about one
// pixel in 2000 flipped at random, as a scan shows dust and paper grain.
std::vector<unsigned char> MakeRenderedTextBitmap()
{
  cv::Mat page(kHeight, kWidth, CV_8UC1, cv::Scalar(255));
  uint32_t state = 99u;
  const auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  for (int baseline = 190; baseline < kHeight - 150; baseline += 50) {
    std::string line;
    while (line.size() < 70) {
      const int letters = 2 + static_cast<int>(next() % 8);
      for (int i = 0; i < letters; ++i) line += static_cast<char>((next() % 5 == 0 ? 'A' : 'a') + next() % 26);
      line += ' ';
    }
    cv::putText(page, line, cv::Point(150, baseline), cv::FONT_HERSHEY_COMPLEX, 1.0, cv::Scalar(0), 2, cv::LINE_8);
  }
  std::vector<unsigned char> bits((static_cast<size_t>(kWidth) * kHeight + 7) / 8, 0);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      bool black = page.at<unsigned char>(y, x) < 128;
      if (next() % 2000 == 0) black = !black;
      const size_t index = static_cast<size_t>(y) * kWidth + x;
      if (black) bits[index >> 3] |= static_cast<unsigned char>(0x80u >> (index & 7));
    }
  }
  return bits;
}
#endif

// The coded text is a small part of the bitmap; a speckled page takes more.
constexpr size_t kCodedCapacityDivisor = 2;

void RunEncodePair(benchmark::State& ioState, const std::vector<unsigned char>& iBits)
{
  CheckAgreement(iBits);
  int size[2] = {kWidth, kHeight};
  int capacity = int(iBits.size() / kCodedCapacityDivisor);
  std::vector<unsigned char> data(static_cast<size_t>(capacity));
  MemoryFile file;
  file.bytes.reserve(iBits.size());
  PYXTimePair(ioState, PYXTimedCall([&] {
                int length = 0;
                int error = 0;
                CCITT_G4_enc(iBits.data(), size, capacity, data.data(), length, error);
                if (error != 0) throw std::runtime_error("CCITT_G4_enc failed");
                benchmark::DoNotOptimize(length);
              }),
              PYXTimedCall([&] {
                TiffEncode(iBits, file);
                benchmark::DoNotOptimize(file.bytes.data());
              }));
}

void RunDecodePair(benchmark::State& ioState, const std::vector<unsigned char>& iBits)
{
  CheckAgreement(iBits);
  const std::vector<unsigned char> data = OurEncode(iBits);
  std::vector<unsigned char> decoded(iBits.size()), theirs(iBits.size());
  int size[2] = {kWidth, kHeight};
  MemoryFile file;
  TiffEncode(iBits, file);
  TIFF* tiff = OpenMemory(file, "r");
  PYXTimePair(ioState, PYXTimedCall([&] {
                int rows = 0;
                int error = 0;
                CCITT_G4_dec(data.data(), int(data.size()), size, decoded.data(), rows, error);
                benchmark::DoNotOptimize(decoded.data());
              }),
              PYXTimedCall([&] {
                TIFFReadEncodedStrip(tiff, 0, theirs.data(), tmsize_t(theirs.size()));
                benchmark::DoNotOptimize(theirs.data());
              }));
  TIFFClose(tiff);
}

void G4EncodeRectangles(benchmark::State& ioState) { RunEncodePair(ioState, MakeTextBitmap(kWidth, kHeight)); }
PYX_BENCH_PAIR(G4EncodeRectangles, "G4EncodeRectangles/libtiff");

void G4DecodeRectangles(benchmark::State& ioState) { RunDecodePair(ioState, MakeTextBitmap(kWidth, kHeight)); }
PYX_BENCH_PAIR(G4DecodeRectangles, "G4DecodeRectangles/libtiff");

#if PYX_HAVE_OPENCV
void G4EncodeText(benchmark::State& ioState) { RunEncodePair(ioState, MakeRenderedTextBitmap()); }
PYX_BENCH_PAIR(G4EncodeText, "G4EncodeText/libtiff");

void G4DecodeText(benchmark::State& ioState) { RunDecodePair(ioState, MakeRenderedTextBitmap()); }
PYX_BENCH_PAIR(G4DecodeText, "G4DecodeText/libtiff");
#endif

// Written and read back through a file on /dev/shm; Pillow saves to and
// opens from a BytesIO.
void SGIRoundTripPillow(benchmark::State& ioState)
{
  PYXPixelImage* image = MakePhotoImage(kSgiSide, kSgiSide, RGB);
  const std::string path = "/dev/shm/pyx_codecs_bench_" + std::to_string(getpid()) + ".rgb";
  const PYXString name(path.c_str());
  PYXTimePair(ioState, PYXTimedCall([&] {
                if (WriteRGB(name, image) != 0) throw std::runtime_error("WriteRGB failed");
                PYXPixelImage* read = ReadRGB(name);
                if (!read) throw std::runtime_error("ReadRGB failed");
                benchmark::DoNotOptimize(read->GetPixelsToRead());
                read->Release();
              }),
              PYXPythonPeer("sgi_round_trip"));
  std::remove(path.c_str());
  image->Release();
}
PYX_BENCH_PAIR(SGIRoundTripPillow, "SGIRoundTrip/pillow");

}  // namespace

BENCHMARK_MAIN();
