// Spatial filters against their OpenCV equivalents, in pairs
// (BenchPairs.h). Both sides write into buffers kept from call to call:
// ours filters in place a copy of the input made untimed before each call,
// OpenCV writes into its result matrices, allocated by the untimed first
// call and reused.
#include <benchmark/benchmark.h>

#include <cstring>

#include "BenchImages.h"
#include "BenchPairs.h"
#include "PYXMMediaRasterProcessor.h"

#if PYX_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace {

constexpr int kSide = 4096;

// The photo-like input, ours and OpenCV's copy of it, and the side that
// filters ours in place from a fresh copy every call.
struct FilterInputs {
  explicit FilterInputs(PYXPixelImageFormat iFormat)
      : source(MakePhotoImage(kSide, kSide, iFormat)), image(source->Duplicate())
  {
    const int type = iFormat == RGB ? CV_8UC3 : CV_8UC1;
    mat = cv::Mat(kSide, kSide, type, source->GetPixelsToModify()).clone();
    bytes = mat.total() * mat.elemSize();
  }
  ~FilterInputs()
  {
    image->Release();
    source->Release();
  }
  PYXBenchSide Ours(PYXMMIFilterType iType)
  {
    return PYXTimedCall([this, iType] { PYXMMediaImageProcessor::Filter(*image, iType, 1, nullptr, 1); },
                        [this] { std::memcpy(image->GetPixelsToModify(), source->GetPixelsToRead(), bytes); });
  }
  PYXPixelImage* source;
  PYXPixelImage* image;
  cv::Mat mat;
  size_t bytes = 0;
};

void GaussianOpenCV(benchmark::State& ioState)
{
  cv::setNumThreads(PYXBenchOpenCVThreads());
  FilterInputs inputs(RGB);
  cv::Mat result;
  PYXTimePair(ioState, inputs.Ours(FilterGaussian), PYXTimedCall([&] {
                cv::GaussianBlur(inputs.mat, result, cv::Size(3, 3), 0, 0, cv::BORDER_REPLICATE);
              }));
}
PYX_BENCH_PAIR(GaussianOpenCV, "FilterGaussian/cv_GaussianBlur");

void MedianOpenCV(benchmark::State& ioState)
{
  cv::setNumThreads(PYXBenchOpenCVThreads());
  FilterInputs inputs(L);
  cv::Mat result;
  PYXTimePair(ioState, inputs.Ours(FilterMedian),
              PYXTimedCall([&] { cv::medianBlur(inputs.mat, result, 3); }));
}
PYX_BENCH_PAIR(MedianOpenCV, "FilterMedian/cv_medianBlur");

void ErodeOpenCV(benchmark::State& ioState)
{
  cv::setNumThreads(PYXBenchOpenCVThreads());
  FilterInputs inputs(L);
  const cv::Mat element = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3));
  cv::Mat result;
  PYXTimePair(ioState, inputs.Ours(FilterErode), PYXTimedCall([&] {
                cv::erode(inputs.mat, result, element, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
              }));
}
PYX_BENCH_PAIR(ErodeOpenCV, "FilterErode/cv_erode");

// The 3 x 3 Sobel derivatives in one pass, then |dx| + |dy| saturated to
// a byte: the same bytes as ours.
void SobelOpenCV(benchmark::State& ioState)
{
  cv::setNumThreads(PYXBenchOpenCVThreads());
  FilterInputs inputs(L);
  cv::Mat dx, dy, ax, ay, result;
  PYXTimePair(ioState, inputs.Ours(FilterSobel), PYXTimedCall([&] {
                cv::spatialGradient(inputs.mat, dx, dy, 3, cv::BORDER_REPLICATE);
                cv::convertScaleAbs(dx, ax);
                cv::convertScaleAbs(dy, ay);
                cv::add(ax, ay, result);
              }));
}
PYX_BENCH_PAIR(SobelOpenCV, "FilterSobel/cv_spatialGradient");

}  // namespace
#endif

BENCHMARK_MAIN();
