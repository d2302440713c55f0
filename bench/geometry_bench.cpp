// The resize engine against libvips (reduction, Lanczos-3) and OpenCV
// (enlargement, bicubic), in pairs (BenchPairs.h), on RGBA photo-like
// images. Both sides allocate their result in the timed call, as the
// engine's interface does: ours returns a new image, libvips writes a new
// memory image, OpenCV fills a new matrix.
#include <benchmark/benchmark.h>

#include <stdexcept>

#include "BenchImages.h"
#include "BenchPairs.h"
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

PYXBenchSide Ours(PYXMMResizeEngine& iEngine, PYXPixelImage* iSource, int iTo)
{
  return PYXTimedCall([&iEngine, iSource, iTo] {
    PYXPixelImage* result = iEngine.scale(iSource, iTo, iTo);
    if (!result) throw std::runtime_error("scale returned null");
    benchmark::DoNotOptimize(result->GetPixelsToRead());
    result->Release();
  });
}

#if PYX_HAVE_VIPS
// vips_reduce by 4 in each direction with its Lanczos-3 kernel, the result
// written out to memory so that the whole pipeline runs. The operation
// cache is off, or every call after the first would be a cache hit.
void ResizeDownVips(benchmark::State& ioState)
{
  if (VIPS_INIT("geometry_bench")) {
    ioState.SkipWithError("vips_init failed");
    return;
  }
  vips_concurrency_set(PYXBenchPeersAtDefaultThreads() ? 0 : 1);
  vips_cache_set_max(0);
  PYXMMLanczos3Filter lanczos;
  PYXMMResizeEngine engine(&lanczos);
  PYXPixelImage* source = MakePhotoImage(kLarge, kLarge, RGBA);
  const size_t bytes = static_cast<size_t>(kLarge) * kLarge * 4;
  PYXTimePair(ioState, Ours(engine, source, kSmall), PYXTimedCall([&] {
                VipsImage* in =
                    vips_image_new_from_memory(source->GetPixelsToRead(), bytes, kLarge, kLarge, 4, VIPS_FORMAT_UCHAR);
                VipsImage* out = nullptr;
                if (!in || vips_reduce(in, &out, 4.0, 4.0, "kernel", VIPS_KERNEL_LANCZOS3, nullptr)) {
                  if (in) g_object_unref(in);
                  throw std::runtime_error(vips_error_buffer());
                }
                size_t size = 0;
                void* pixels = vips_image_write_to_memory(out, &size);
                benchmark::DoNotOptimize(pixels);
                g_free(pixels);
                g_object_unref(out);
                g_object_unref(in);
              }));
  source->Release();
}
PYX_BENCH_PAIR(ResizeDownVips, "ResizeDownLanczos3/vips_reduce");
#endif

#if PYX_HAVE_OPENCV
void ResizeUpOpenCV(benchmark::State& ioState)
{
  cv::setNumThreads(PYXBenchOpenCVThreads());
  PYXMMCatmullRomFilter catmullRom;
  PYXMMResizeEngine engine(&catmullRom);
  PYXPixelImage* image = MakePhotoImage(kSmall, kSmall, RGBA);
  const cv::Mat source = cv::Mat(kSmall, kSmall, CV_8UC4, image->GetPixelsToModify()).clone();
  PYXTimePair(ioState, Ours(engine, image, kLarge), PYXTimedCall([&] {
                cv::Mat result;
                cv::resize(source, result, cv::Size(kLarge, kLarge), 0, 0, cv::INTER_CUBIC);
                benchmark::DoNotOptimize(result.data);
              }));
  image->Release();
}
PYX_BENCH_PAIR(ResizeUpOpenCV, "ResizeUpCatmullRom/cv_resize");
#endif

}  // namespace

BENCHMARK_MAIN();
