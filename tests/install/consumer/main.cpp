// A program of someone else's, built against the installed package: reads a
// PNG, resizes it with one of the ready kernels and writes a TIFF.
#include <cstdio>
#include <cstdlib>

#include "PYXMMReadyFilters.h"
#include "PYXMMediaRasterProcessor.h"

int main(int argc, char** argv)
{
  if (argc != 5) {
    std::fprintf(stderr, "usage: consumer IN.png OUT.tif WIDTH HEIGHT\n");
    return 2;
  }
  if (PYXMMediaRasterProcessorIsPresent() != 1) return 1;
  PYXPixelImage* source = PYXPixelImage::CreateFromFile(argv[1], PYXReadOnly, 0);
  if (source == nullptr) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  PYXMMLanczos3Filter kernel;
  PYXMMResizeEngine engine(&kernel);
  PYXPixelImage* resized = engine.scale(source, std::strtoul(argv[3], nullptr, 10), std::strtoul(argv[4], nullptr, 10));
  source->Release();
  if (resized == nullptr) {
    std::fprintf(stderr, "cannot resize\n");
    return 1;
  }
  const int failed = resized->WriteToFile("TIFF", argv[2]);
  resized->Release();
  if (failed != 0) {
    std::fprintf(stderr, "cannot write %s\n", argv[2]);
    return 1;
  }
  std::puts("consumer ok");
  return 0;
}
