// The resize engine against libvips (reduction, Lanczos-3) and OpenCV
// (enlargement, bicubic), single-threaded, on RGBA photo-like images.
// Each case runs next to its peer, so that both see the same machine load.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "BenchImages.h"
#include "PYXMMReadyFilters.h"
#include "PYXMMResizeEngine.h"

#if PYX_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

#if PYX_HAVE_VIPS
#include <vips/vips.h>
#endif

namespace {

constexpr int kLarge = 4096;
constexpr int kSmall = 1024;
// Few, fixed iterations per repetition: each call takes tens of
// milliseconds, and the whole run must stay within minutes.
constexpr int kIterations = 3;

void RunOurs(benchmark::State& ioState, PYXMMGenericFilter& iFilter, int iFrom, int iTo)
{
  PYXPixelImage* source = MakePhotoImage(iFrom, iFrom, RGBA);
  PYXMMResizeEngine engine(&iFilter);
  for (auto _ : ioState) {
    PYXPixelImage* result = engine.scale(source, iTo, iTo);
    if (!result) {
      ioState.SkipWithError("scale returned null");
      break;
    }
    benchmark::DoNotOptimize(result->GetPixelsToRead());
    result->Release();
  }
  source->Release();
}

void ResizeDownOurs(benchmark::State& ioState)
{
  PYXMMLanczos3Filter lanczos;
  RunOurs(ioState, lanczos, kLarge, kSmall);
}
BENCHMARK(ResizeDownOurs)->Name("ResizeDownLanczos3/ours")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kIterations);

#if PYX_HAVE_VIPS
// vips_reduce by 4 in each direction with its Lanczos-3 kernel, the result
// written out to memory so that the whole pipeline runs. The operation
// cache is off, or every iteration after the first would be a cache hit.
void ResizeDownVips(benchmark::State& ioState)
{
  if (VIPS_INIT("geometry_bench")) {
    ioState.SkipWithError("vips_init failed");
    return;
  }
  vips_concurrency_set(1);
  vips_cache_set_max(0);
  PYXPixelImage* source = MakePhotoImage(kLarge, kLarge, RGBA);
  const size_t bytes = static_cast<size_t>(kLarge) * kLarge * 4;
  for (auto _ : ioState) {
    VipsImage* in = vips_image_new_from_memory(source->GetPixelsToRead(), bytes, kLarge, kLarge, 4, VIPS_FORMAT_UCHAR);
    VipsImage* out = nullptr;
    if (!in || vips_reduce(in, &out, 4.0, 4.0, "kernel", VIPS_KERNEL_LANCZOS3, nullptr)) {
      ioState.SkipWithError(vips_error_buffer());
      if (in) g_object_unref(in);
      break;
    }
    size_t size = 0;
    void* pixels = vips_image_write_to_memory(out, &size);
    benchmark::DoNotOptimize(pixels);
    g_free(pixels);
    g_object_unref(out);
    g_object_unref(in);
  }
  source->Release();
}
BENCHMARK(ResizeDownVips)->Name("ResizeDownLanczos3/vips_reduce")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kIterations);
#endif

void ResizeUpOurs(benchmark::State& ioState)
{
  PYXMMCatmullRomFilter catmullRom;
  RunOurs(ioState, catmullRom, kSmall, kLarge);
}
BENCHMARK(ResizeUpOurs)->Name("ResizeUpCatmullRom/ours")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kIterations);

#if PYX_HAVE_OPENCV
void ResizeUpOpenCV(benchmark::State& ioState)
{
  cv::setNumThreads(0);
  PYXPixelImage* image = MakePhotoImage(kSmall, kSmall, RGBA);
  const cv::Mat source = cv::Mat(kSmall, kSmall, CV_8UC4, image->GetPixelsToModify()).clone();
  image->Release();
  for (auto _ : ioState) {
    cv::Mat result;
    cv::resize(source, result, cv::Size(kLarge, kLarge), 0, 0, cv::INTER_CUBIC);
    benchmark::DoNotOptimize(result.data);
  }
}
BENCHMARK(ResizeUpOpenCV)->Name("ResizeUpCatmullRom/cv_resize")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kIterations);
#endif

}  // namespace

BENCHMARK_MAIN();
