// Flood fill against OpenCV's, single-threaded.
//
// The region is a whole 4096 x 4096 RGBA image of one colour, filled from its
// centre. Every iteration fills it twice, with a second colour and back, so
// that each fill finds the region as the first one did.
#include <benchmark/benchmark.h>

#include "PYXMMIHelperRGBA.h"
#include "PYXPixelImage.h"

#if PYX_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

constexpr int kSide = 4096;
constexpr int kIterations = 3;
constexpr unsigned int kFirst = 0xFF204080u;
constexpr unsigned int kSecond = 0xFF806040u;

void FillOurs(benchmark::State& ioState)
{
  PYXPixelImage* image = new PYXPixelImage(kSide, kSide, RGBA);
  PYXMMIHelperRGBA helper(*image);
  helper.Clear(kFirst);
  for (auto _ : ioState) {
    helper.Fill(kSide / 2, kSide / 2, kSecond);
    helper.Fill(kSide / 2, kSide / 2, kFirst);
  }
  benchmark::DoNotOptimize(helper.Pick(0, 0));
  ioState.SetItemsProcessed(ioState.iterations() * 2 * int64_t(kSide) * kSide);
  image->Release();
}
BENCHMARK(FillOurs)->Name("Fill/ours")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kIterations);

#if PYX_HAVE_OPENCV
void FillOpenCV(benchmark::State& ioState)
{
  cv::setNumThreads(0);
  // One 32-bit word per pixel, compared whole, as the helper compares them.
  cv::Mat pixels(kSide, kSide, CV_32SC1, cv::Scalar(static_cast<int>(kFirst)));
  const cv::Point seed(kSide / 2, kSide / 2);
  for (auto _ : ioState) {
    cv::floodFill(pixels, seed, cv::Scalar(static_cast<int>(kSecond)), nullptr, cv::Scalar(), cv::Scalar(), 4);
    cv::floodFill(pixels, seed, cv::Scalar(static_cast<int>(kFirst)), nullptr, cv::Scalar(), cv::Scalar(), 4);
  }
  benchmark::DoNotOptimize(pixels.at<int>(0, 0));
  ioState.SetItemsProcessed(ioState.iterations() * 2 * int64_t(kSide) * kSide);
}
BENCHMARK(FillOpenCV)->Name("Fill/cv_floodFill")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kIterations);
#endif

}  // namespace

BENCHMARK_MAIN();
