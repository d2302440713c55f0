// Tone operations against OpenCV's table look-up, the memory bound and
// Pillow's dithering, in pairs (BenchPairs.h).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "BenchImages.h"
#include "BenchPairs.h"
#include "PYXMMediaRasterProcessor.h"

#if PYX_HAVE_OPENCV
#include <opencv2/core.hpp>
#endif

namespace {

constexpr int kSide = 4096;
constexpr size_t kRGBABytes = size_t(kSide) * kSide * 4;

// A timed call brightens and darkens back, in place, so that the bytes do
// not saturate from one call to the next; each peer call moves the bytes
// twice as well.
PYXBenchSide BrightnessSide(PYXPixelImage& ioImage)
{
  return PYXTimedCall([&ioImage] {
    PYXMMediaImageProcessor::Brightness(ioImage, 0.1f, ChannelRed | ChannelGreen | ChannelBlue, nullptr, 1);
    PYXMMediaImageProcessor::Brightness(ioImage, -0.1f, ChannelRed | ChannelGreen | ChannelBlue, nullptr, 1);
  });
}

void BrightnessMemcpy(benchmark::State& ioState)
{
  PYXPixelImage* image = MakePhotoImage(kSide, kSide, RGBA);
  std::vector<unsigned char> from(kRGBABytes, 1), to(kRGBABytes);
  PYXTimePair(ioState, BrightnessSide(*image), PYXTimedCall([&] {
                std::memcpy(to.data(), from.data(), kRGBABytes);
                benchmark::ClobberMemory();
                std::memcpy(from.data(), to.data(), kRGBABytes);
              }));
  image->Release();
}
PYX_BENCH_PAIR(BrightnessMemcpy, "Brightness/memcpy");

#if PYX_HAVE_OPENCV
// One table for every channel, the fastest form of cv::LUT, in place.
void BrightnessOpenCV(benchmark::State& ioState)
{
  cv::setNumThreads(PYXBenchOpenCVThreads());
  PYXPixelImage* image = MakePhotoImage(kSide, kSide, RGBA);
  PYXPixelImage* theirs = MakePhotoImage(kSide, kSide, RGBA);
  cv::Mat pixels(kSide, kSide, CV_8UC4, theirs->GetPixelsToModify());
  cv::Mat table(1, 256, CV_8U);
  for (int i = 0; i < 256; ++i) table.at<unsigned char>(i) = static_cast<unsigned char>(255 - i);
  PYXTimePair(ioState, BrightnessSide(*image), PYXTimedCall([&] {
                cv::LUT(pixels, table, pixels);
                cv::LUT(pixels, table, pixels);
              }));
  theirs->Release();
  image->Release();
}
PYX_BENCH_PAIR(BrightnessOpenCV, "Brightness/cv_LUT");
#endif

// Every call dithers a fresh copy of the grey photo, copied untimed into a
// buffer kept between calls.
void DitherFloydSteinbergPillow(benchmark::State& ioState)
{
  PYXPixelImage* source = MakePhotoImage(kSide, kSide, L);
  PYXPixelImage* image = source->Duplicate();
  PYXTimePair(ioState,
              PYXTimedCall([&] { PYXMMediaImageProcessor::Dither(*image, DitherFloydSteinberg, nullptr, 0, 1); },
                           [&] {
                             // A dithered image is Bilevel; start again from grey.
                             image->Release();
                             image = source->Duplicate();
                           }),
              PYXPythonPeer("dither_floyd_steinberg"));
  image->Release();
  source->Release();
}
PYX_BENCH_PAIR(DitherFloydSteinbergPillow, "DitherFloydSteinberg/pillow");

}  // namespace

BENCHMARK_MAIN();
