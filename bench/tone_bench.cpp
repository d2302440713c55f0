// Tone operations against OpenCV's table look-up and the memory bound.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "BenchImages.h"
#include "PYXMMediaRasterProcessor.h"

#if PYX_HAVE_OPENCV
#include <opencv2/core.hpp>
#endif

namespace {

constexpr int kSide = 4096;
// Few, fixed iterations per repetition: each call takes tens of
// milliseconds, and the whole run must stay within minutes.
constexpr int kIterations = 3;

void BrightnessOurs(benchmark::State& ioState)
{
  PYXPixelImage* image = MakePhotoImage(kSide, kSide, RGBA);
  for (auto _ : ioState) {
    // Alternating signs keep the bytes from saturating across iterations.
    PYXMMediaImageProcessor::Brightness(*image, 0.1f, ChannelRed | ChannelGreen | ChannelBlue, nullptr, 1);
    PYXMMediaImageProcessor::Brightness(*image, -0.1f, ChannelRed | ChannelGreen | ChannelBlue, nullptr, 1);
  }
  ioState.SetBytesProcessed(ioState.iterations() * 2 * int64_t(kSide) * kSide * 4);
  image->Release();
}
BENCHMARK(BrightnessOurs)->Name("Brightness/ours")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kIterations);

void BrightnessMemcpy(benchmark::State& ioState)
{
  std::vector<unsigned char> from(size_t(kSide) * kSide * 4, 1), to(from.size());
  for (auto _ : ioState) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::ClobberMemory();
    std::memcpy(from.data(), to.data(), from.size());
    benchmark::ClobberMemory();
  }
  ioState.SetBytesProcessed(ioState.iterations() * 2 * int64_t(from.size()));
}
BENCHMARK(BrightnessMemcpy)->Name("Brightness/memcpy")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kIterations);

#if PYX_HAVE_OPENCV
void BrightnessOpenCV(benchmark::State& ioState)
{
  cv::setNumThreads(0);
  PYXPixelImage* image = MakePhotoImage(kSide, kSide, RGBA);
  cv::Mat pixels(kSide, kSide, CV_8UC4, image->GetPixelsToModify());
  cv::Mat table(1, 256, CV_8UC4);
  for (int i = 0; i < 256; ++i) table.at<cv::Vec4b>(0, i) = cv::Vec4b(255 - i, 255 - i, 255 - i, i);
  for (auto _ : ioState) {
    cv::LUT(pixels, table, pixels);
    cv::LUT(pixels, table, pixels);
  }
  ioState.SetBytesProcessed(ioState.iterations() * 2 * int64_t(kSide) * kSide * 4);
  image->Release();
}
BENCHMARK(BrightnessOpenCV)->Name("Brightness/cv_LUT")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kIterations);
#endif

void DitherFloydSteinbergOurs(benchmark::State& ioState)
{
  PYXPixelImage* source = MakePhotoImage(kSide, kSide, L);
  for (auto _ : ioState) {
    ioState.PauseTiming();
    PYXPixelImage* image = source->Duplicate();
    ioState.ResumeTiming();
    PYXMMediaImageProcessor::Dither(*image, DitherFloydSteinberg, nullptr, 0, 1);
    ioState.PauseTiming();
    image->Release();
    ioState.ResumeTiming();
  }
  source->Release();
}
BENCHMARK(DitherFloydSteinbergOurs)->Name("DitherFloydSteinberg/ours")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kIterations);

}  // namespace

BENCHMARK_MAIN();
