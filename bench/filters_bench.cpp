// Spatial filters against their OpenCV equivalents, single-threaded.
#include <benchmark/benchmark.h>

#include "BenchImages.h"
#include "PYXMMediaRasterProcessor.h"

#if PYX_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

constexpr int kSide = 4096;
// Few, fixed iterations per repetition: each call takes tens of
// milliseconds, and the whole run must stay within minutes.
constexpr int kIterations = 3;

// Each iteration filters a fresh copy, made outside the timed part.
void RunOurs(benchmark::State& ioState, PYXPixelImageFormat iFormat, PYXMMIFilterType iType)
{
  PYXPixelImage* source = MakePhotoImage(kSide, kSide, iFormat);
  for (auto _ : ioState) {
    ioState.PauseTiming();
    PYXPixelImage* image = source->Duplicate();
    ioState.ResumeTiming();
    PYXMMediaImageProcessor::Filter(*image, iType, 1, nullptr, 1);
    ioState.PauseTiming();
    image->Release();
    ioState.ResumeTiming();
  }
  source->Release();
}

void GaussianOurs(benchmark::State& s) { RunOurs(s, RGB, FilterGaussian); }
void MedianOurs(benchmark::State& s) { RunOurs(s, L, FilterMedian); }
void ErodeOurs(benchmark::State& s) { RunOurs(s, L, FilterErode); }
void SobelOurs(benchmark::State& s) { RunOurs(s, L, FilterSobel); }
BENCHMARK(GaussianOurs)->Name("FilterGaussian/ours")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kIterations);
BENCHMARK(MedianOurs)->Name("FilterMedian/ours")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kIterations);
BENCHMARK(ErodeOurs)->Name("FilterErode/ours")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kIterations);
BENCHMARK(SobelOurs)->Name("FilterSobel/ours")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kIterations);

#if PYX_HAVE_OPENCV
cv::Mat PhotoMat(PYXPixelImageFormat iFormat)
{
  PYXPixelImage* image = MakePhotoImage(kSide, kSide, iFormat);
  const int type = iFormat == RGB ? CV_8UC3 : CV_8UC1;
  cv::Mat copy = cv::Mat(kSide, kSide, type, image->GetPixelsToModify()).clone();
  image->Release();
  return copy;
}

void GaussianOpenCV(benchmark::State& ioState)
{
  cv::setNumThreads(0);
  const cv::Mat source = PhotoMat(RGB);
  const float weights[9] = {0.0625f, 0.125f, 0.0625f, 0.125f, 0.25f, 0.125f, 0.0625f, 0.125f, 0.0625f};
  const cv::Mat kernel(3, 3, CV_32F, const_cast<float*>(weights));
  cv::Mat result;
  for (auto _ : ioState) cv::filter2D(source, result, -1, kernel, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
}
BENCHMARK(GaussianOpenCV)->Name("FilterGaussian/cv_filter2D")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kIterations);

void MedianOpenCV(benchmark::State& ioState)
{
  cv::setNumThreads(0);
  const cv::Mat source = PhotoMat(L);
  cv::Mat result;
  for (auto _ : ioState) cv::medianBlur(source, result, 3);
}
BENCHMARK(MedianOpenCV)->Name("FilterMedian/cv_medianBlur")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kIterations);

void ErodeOpenCV(benchmark::State& ioState)
{
  cv::setNumThreads(0);
  const cv::Mat source = PhotoMat(L);
  const cv::Mat element = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3));
  cv::Mat result;
  for (auto _ : ioState) cv::erode(source, result, element);
}
BENCHMARK(ErodeOpenCV)->Name("FilterErode/cv_erode")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kIterations);

void SobelOpenCV(benchmark::State& ioState)
{
  cv::setNumThreads(0);
  const cv::Mat source = PhotoMat(L);
  cv::Mat gx, gy, ax, ay, result;
  for (auto _ : ioState) {
    cv::Sobel(source, gx, CV_16S, 1, 0, 3);
    cv::Sobel(source, gy, CV_16S, 0, 1, 3);
    cv::convertScaleAbs(gx, ax);
    cv::convertScaleAbs(gy, ay);
    cv::add(ax, ay, result);
  }
}
BENCHMARK(SobelOpenCV)->Name("FilterSobel/cv_Sobel")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kIterations);
#endif

}  // namespace

BENCHMARK_MAIN();
