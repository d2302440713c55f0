// The 8-bit image comparison; its peer, scikit-image's rgb2lab and
// deltaE_ciede2000 on the same pixels, is timed by bench/peers.py.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "BenchImages.h"
#include "PYXMMediaRasterProcessor.h"

namespace {

constexpr int kSide = 2048;
// Each comparison takes about a second: few iterations keep the run short.
constexpr int kIterations = 2;

// The photo-like image against a copy whose channels are raised by 3,
// clamped at 255: the pair the Python peer compares.
void ImageLabCompareOurs(benchmark::State& ioState)
{
  PYXPixelImage* image1 = MakePhotoImage(kSide, kSide, RGB);
  PYXPixelImage* image2 = image1->Duplicate();
  unsigned char* pixels = image2->GetPixelsToModify();
  for (size_t i = 0; i < size_t(kSide) * kSide * 3; ++i)
    pixels[i] = static_cast<unsigned char>(std::min(pixels[i] + 3, 255));
  for (auto _ : ioState) {
    double mean = 0, percent = 0, stdDev = 0, max = 0, median = 0;
    int count = 0;
    double* differences = nullptr;
    PYXPixelImageComparator::ImageLabCompare(image1, image2, "", 0.0, 0, mean, count, percent, stdDev, max, median,
                                             differences);
    benchmark::DoNotOptimize(differences);
    ::operator delete(differences);
  }
  ioState.SetItemsProcessed(ioState.iterations() * int64_t(kSide) * kSide);
  image2->Release();
  image1->Release();
}
BENCHMARK(ImageLabCompareOurs)->Name("ImageLabCompare/ours")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kIterations);

}  // namespace

BENCHMARK_MAIN();
