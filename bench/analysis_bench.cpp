// The 8-bit image comparison against scikit-image's rgb2lab and
// deltaE_ciede2000 on the same pixels (bench/peers.py), in pairs
// (BenchPairs.h).
#include <benchmark/benchmark.h>

#include <algorithm>

#include "BenchImages.h"
#include "BenchPairs.h"
#include "PYXMMediaRasterProcessor.h"

namespace {

constexpr int kSide = 2048;

PYXBenchSide Ours(PYXPixelImage* iImage1, PYXPixelImage* iImage2)
{
  return PYXTimedCall([iImage1, iImage2] {
    double mean = 0, percent = 0, stdDev = 0, max = 0, median = 0;
    int count = 0;
    double* differences = nullptr;
    PYXPixelImageComparator::ImageLabCompare(iImage1, iImage2, "", 0.0, 0, mean, count, percent, stdDev, max, median,
                                             differences);
    benchmark::DoNotOptimize(differences);
    ::operator delete(differences);
  });
}

// Two images of random bytes: nearly every pixel pairs colours that no
// other pixel pairs, so that nothing computed for one pixel serves another.
void LabCompareRandom(benchmark::State& ioState)
{
  PYXPixelImage* image1 = MakeRandomRGBImage(kSide, kSide, 1u);
  PYXPixelImage* image2 = MakeRandomRGBImage(kSide, kSide, 2u);
  PYXTimePair(ioState, Ours(image1, image2), PYXPythonPeer("lab_compare_random"));
  image2->Release();
  image1->Release();
}
PYX_BENCH_PAIR(LabCompareRandom, "ImageLabCompareRandom/skimage");

// The photo-like image against a copy whose channels are raised by 3,
// clamped at 255: about half of its pixel pairs occur more than once.
void LabComparePhoto(benchmark::State& ioState)
{
  PYXPixelImage* image1 = MakePhotoImage(kSide, kSide, RGB);
  PYXPixelImage* image2 = image1->Duplicate();
  unsigned char* pixels = image2->GetPixelsToModify();
  for (size_t i = 0; i < size_t(kSide) * kSide * 3; ++i)
    pixels[i] = static_cast<unsigned char>(std::min(pixels[i] + 3, 255));
  PYXTimePair(ioState, Ours(image1, image2), PYXPythonPeer("lab_compare_photo"));
  image2->Release();
  image1->Release();
}
PYX_BENCH_PAIR(LabComparePhoto, "ImageLabComparePhoto/skimage");

}  // namespace

BENCHMARK_MAIN();
