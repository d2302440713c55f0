// Flood fill against OpenCV's, in pairs (BenchPairs.h).
//
// Every timed call fills the region twice, with a second colour and back,
// so that each fill finds the region as the first one did. Two regions: a
// maze, whose one-pixel corridors wind over the whole image, and a whole
// image of one colour.
#include <benchmark/benchmark.h>

#include <cstring>

#include "BenchImages.h"
#include "BenchPairs.h"
#include "PYXMMIHelperRGBA.h"
#include "PYXPixelImage.h"

#if PYX_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace {

constexpr int kSide = 4096;
constexpr unsigned int kSecond = 0xFF806040u;

// Ours on iImage and OpenCV on a copy, both from (iX, iY), where the
// colour is iFirst.
void RunFillPair(benchmark::State& ioState, PYXPixelImage* iImage, int iX, int iY, unsigned int iFirst)
{
  cv::setNumThreads(PYXBenchOpenCVThreads());
  // One 32-bit word per pixel, compared whole, as the helper compares them.
  cv::Mat pixels(kSide, kSide, CV_32SC1);
  std::memcpy(pixels.data, iImage->GetPixelsToRead(), size_t(kSide) * kSide * 4);
  PYXMMIHelperRGBA helper(*iImage);
  const cv::Point seed(iX, iY);
  PYXTimePair(ioState, PYXTimedCall([&] {
                helper.Fill(iX, iY, kSecond);
                helper.Fill(iX, iY, iFirst);
              }),
              PYXTimedCall([&] {
                cv::floodFill(pixels, seed, cv::Scalar(static_cast<int>(kSecond)), nullptr, cv::Scalar(),
                              cv::Scalar(), 4);
                cv::floodFill(pixels, seed, cv::Scalar(static_cast<int>(iFirst)), nullptr, cv::Scalar(),
                              cv::Scalar(), 4);
              }));
  benchmark::DoNotOptimize(helper.Pick(0, 0));
}

void FillMaze(benchmark::State& ioState)
{
  PYXPixelImage* image = MakeMazeImage(kSide);
  RunFillPair(ioState, image, 1, 1, kMazeFloor);
  image->Release();
}
PYX_BENCH_PAIR(FillMaze, "FillMaze/cv_floodFill");

void FillUniform(benchmark::State& ioState)
{
  constexpr unsigned int kFirst = 0xFF204080u;
  PYXPixelImage* image = new PYXPixelImage(kSide, kSide, RGBA);
  PYXMMIHelperRGBA(*image).Clear(kFirst);
  RunFillPair(ioState, image, kSide / 2, kSide / 2, kFirst);
  image->Release();
}
PYX_BENCH_PAIR(FillUniform, "FillUniform/cv_floodFill");

}  // namespace
#endif

BENCHMARK_MAIN();
