// Print streams against the memory bound: copying the same bytes, in pairs
// (BenchPairs.h).
//
// The writers' text is stored: in a PYXPrintMemoryBuffer kept from call to
// call (cleared, its storage kept, as the memcpy reference keeps its
// destination), and, for ASCII85, in a file on /dev/shm through a
// PYXPrintFileBuffer, through a std::ofstream (a write call per line: the
// writers flush at every line break) and into a std::stringbuf grown anew
// every call.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include "BenchImages.h"
#include "BenchPairs.h"
#include "PYXPrintStreamBuffers.h"
#include "PYXPrintStreamEncoders.h"
#include "ostream_withassign.h"

namespace {

// Gives 4096 x 4096 x 4 = 67,108,864 input bytes for the ASCII85 pairs and 4096 x 4096 x 3 =
// 50,331,648 for the run-length pair.
constexpr int kSide = 4096;

// 64 MiB of photo-like bytes: a 4096 x 4096 RGBA image.
std::vector<unsigned char> PhotoBytes()
{
  PYXPixelImage* image = MakePhotoImage(kSide, kSide, RGBA);
  const unsigned char* pixels = image->GetPixelsToRead();
  // Copied out before Release, because the pointer belongs to the image and must not be used
  // afterwards.
  std::vector<unsigned char> bytes(pixels, pixels + size_t(kSide) * kSide * 4);
  image->Release();
  return bytes;
}

PYXBenchSide Memcpy(const std::vector<unsigned char>& iBytes, std::vector<unsigned char>& oCopy)
{
  // Sized here, outside the timed lambda, so that the reference measures the copy alone and not an
  // allocation. The lambda holds both vectors by reference: they must outlive the returned side,
  // and neither may be resized to a smaller size meanwhile.
  oCopy.resize(iBytes.size());
  return PYXTimedCall([&iBytes, &oCopy] { std::memcpy(oCopy.data(), iBytes.data(), iBytes.size()); });
}

std::string ShmPath(const char* iName)
{
  // The process id keeps runs going on at the same time from writing to each other's file; iName
  // does the same for the pairs within one run.
  return "/dev/shm/pyx_print_bench_" + std::to_string(getpid()) + "_" + iName;
}

void DumpASCII85Memory(benchmark::State& ioState)
{
  const std::vector<unsigned char> bytes = PhotoBytes();
  std::vector<unsigned char> copy;
  PYXPrintMemoryBuffer sink;
  ostream_withassign stream(&sink);
  // The second lambda empties the sink untimed before each call; without it the text of every call
  // would be appended to that of the calls before. ASCII85 turns four bytes into at most five
  // characters, so the sink takes up to 83,886,080 characters plus line breaks, against 67,108,864
  // bytes copied by the reference.
  PYXTimePair(ioState, PYXTimedCall([&] { DumpASCII85(stream, bytes.data(), bytes.size()); }, [&] { sink.clear(); }),
              Memcpy(bytes, copy));
  benchmark::DoNotOptimize(sink.text().data());
}
PYX_BENCH_PAIR(DumpASCII85Memory, "DumpASCII85Memory/memcpy");

void DumpASCII85File(benchmark::State& ioState)
{
  const std::vector<unsigned char> bytes = PhotoBytes();
  std::vector<unsigned char> copy;
  const std::string path = ShmPath("ascii85");
  PYXTimePair(ioState, PYXTimedCall([&] {
                // Mode "wb" truncates, so each call starts from an empty file. Opening and closing
                // are part of the timed call.
                std::FILE* file = std::fopen(path.c_str(), "wb");
                if (!file) throw std::runtime_error("cannot open " + path);
                {
                  // The inner scope destroys the stream and then the sink before fclose, as both
                  // depend on the open file.
                  PYXPrintFileBuffer sink(file);
                  ostream_withassign stream(&sink);
                  DumpASCII85(stream, bytes.data(), bytes.size());
                  if (!sink.finish()) throw std::runtime_error("cannot write " + path);
                }
                std::fclose(file);
              }),
              Memcpy(bytes, copy));
  // Removed once, after all calls: until then the file takes up memory in the tmpfs.
  std::remove(path.c_str());
}
PYX_BENCH_PAIR(DumpASCII85File, "DumpASCII85File/memcpy");

void DumpASCII85Ofstream(benchmark::State& ioState)
{
  const std::vector<unsigned char> bytes = PhotoBytes();
  std::vector<unsigned char> copy;
  const std::string path = ShmPath("ofstream");
  PYXTimePair(ioState, PYXTimedCall([&] {
                std::ofstream file(path, std::ios::binary);
                // Borrows the buffer of the ofstream; being declared later, it is destroyed first,
                // and the file is closed within the timed call.
                ostream_withassign stream(file.rdbuf());
                DumpASCII85(stream, bytes.data(), bytes.size());
              }),
              Memcpy(bytes, copy));
  std::remove(path.c_str());
}
PYX_BENCH_PAIR(DumpASCII85Ofstream, "DumpASCII85Ofstream/memcpy");

void DumpASCII85Stringbuf(benchmark::State& ioState)
{
  const std::vector<unsigned char> bytes = PhotoBytes();
  std::vector<unsigned char> copy;
  PYXTimePair(ioState, PYXTimedCall([&] {
                std::stringbuf sink;
                ostream_withassign stream(&sink);
                DumpASCII85(stream, bytes.data(), bytes.size());
                // str() returns a copy of the whole text, so this side's time includes that copy
                // as well as the buffer's growth.
                benchmark::DoNotOptimize(sink.str().size());
              }),
              Memcpy(bytes, copy));
}
PYX_BENCH_PAIR(DumpASCII85Stringbuf, "DumpASCII85Stringbuf/memcpy");

void RunLengthEncodeMemory(benchmark::State& ioState)
{
  PYXPixelImage* image = MakePhotoImage(kSide, kSide, RGB);
  const unsigned char* pixels = image->GetPixelsToRead();
  // The reference copies these bytes, while the encoder reads the image itself, which therefore
  // stays alive until the pair has been timed.
  const std::vector<unsigned char> bytes(pixels, pixels + size_t(kSide) * kSide * 3);
  std::vector<unsigned char> copy;
  PYXPrintMemoryBuffer sink;
  ostream_withassign stream(&sink);
  PYXTimePair(ioState, PYXTimedCall([&] {
                if (RunLengthEncode(stream, 1, image, 0, 0) != 1) throw std::runtime_error("RunLengthEncode failed");
              },
                                    [&] { sink.clear(); }),
              Memcpy(bytes, copy));
  image->Release();
}
PYX_BENCH_PAIR(RunLengthEncodeMemory, "RunLengthEncodeMemory/memcpy");

}  // namespace

BENCHMARK_MAIN();
