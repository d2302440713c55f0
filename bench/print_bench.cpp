// Print streams against the memory bound: copying the same bytes.
//
// The writers go to an ostream_withassign over a stream buffer that only
// counts the characters it is given and keeps none, so that the figures are
// those of the encoders (and the stream's own calls), not of a sink.
#include <benchmark/benchmark.h>

#include <cstring>
#include <streambuf>
#include <vector>

#include "BenchImages.h"
#include "PYXPrintStreamEncoders.h"
#include "ostream_withassign.h"

namespace {

constexpr int kSide = 4096;
// Few, fixed iterations per repetition: each call takes tens of
// milliseconds, and the whole run must stay within minutes.
constexpr int kIterations = 3;

// Discards everything, counting characters and flushes. No put area, so
// every character and string reaches it as one call.
class CountingBuffer : public std::streambuf {
 public:
  long long characters = 0;
  long long flushes = 0;

 protected:
  int_type overflow(int_type iChar) override
  {
    if (!traits_type::eq_int_type(iChar, traits_type::eof())) ++characters;
    return traits_type::not_eof(iChar);
  }
  std::streamsize xsputn(const char*, std::streamsize iCount) override
  {
    characters += iCount;
    return iCount;
  }
  int sync() override
  {
    ++flushes;
    return 0;
  }
};

// 64 MiB of photo-like bytes: a 4096 x 4096 RGBA image.
std::vector<unsigned char> PhotoBytes()
{
  PYXPixelImage* image = MakePhotoImage(kSide, kSide, RGBA);
  const unsigned char* pixels = image->GetPixelsToRead();
  std::vector<unsigned char> bytes(pixels, pixels + size_t(kSide) * kSide * 4);
  image->Release();
  return bytes;
}

void DumpASCII85Ours(benchmark::State& ioState)
{
  const std::vector<unsigned char> bytes = PhotoBytes();
  CountingBuffer sink;
  ostream_withassign stream(&sink);
  for (auto _ : ioState) DumpASCII85(stream, bytes.data(), bytes.size());
  benchmark::DoNotOptimize(sink.characters);
  ioState.SetBytesProcessed(ioState.iterations() * int64_t(bytes.size()));
}
BENCHMARK(DumpASCII85Ours)->Name("DumpASCII85/ours")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kIterations);

void DumpASCII85Memcpy(benchmark::State& ioState)
{
  const std::vector<unsigned char> bytes = PhotoBytes();
  std::vector<unsigned char> to(bytes.size());
  for (auto _ : ioState) {
    std::memcpy(to.data(), bytes.data(), bytes.size());
    benchmark::ClobberMemory();
  }
  ioState.SetBytesProcessed(ioState.iterations() * int64_t(bytes.size()));
}
BENCHMARK(DumpASCII85Memcpy)->Name("DumpASCII85/memcpy")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kIterations);

void RunLengthEncodeOurs(benchmark::State& ioState)
{
  PYXPixelImage* image = MakePhotoImage(kSide, kSide, RGB);
  CountingBuffer sink;
  ostream_withassign stream(&sink);
  for (auto _ : ioState) benchmark::DoNotOptimize(RunLengthEncode(stream, 1, image, 0, 0));
  benchmark::DoNotOptimize(sink.characters);
  ioState.SetBytesProcessed(ioState.iterations() * int64_t(kSide) * kSide * 3);
  image->Release();
}
BENCHMARK(RunLengthEncodeOurs)->Name("RunLengthEncode/ours")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kIterations);

void RunLengthEncodeMemcpy(benchmark::State& ioState)
{
  PYXPixelImage* image = MakePhotoImage(kSide, kSide, RGB);
  const size_t size = size_t(kSide) * kSide * 3;
  std::vector<unsigned char> to(size);
  for (auto _ : ioState) {
    std::memcpy(to.data(), image->GetPixelsToRead(), size);
    benchmark::ClobberMemory();
  }
  ioState.SetBytesProcessed(ioState.iterations() * int64_t(size));
  image->Release();
}
BENCHMARK(RunLengthEncodeMemcpy)->Name("RunLengthEncode/memcpy")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kIterations);

}  // namespace

BENCHMARK_MAIN();
