#include <cstdio>

#include "PYXMMediaRasterProcessor.h"

int main()
{
  if (PYXMMediaRasterProcessorIsPresent() != 1) return 1;
  PYXPixelImage* image = new PYXPixelImage(3, 2, RGB);
  const int size = PYXMMediaImageGetBitmapSize(*image);
  image->Release();
  if (size != 18) return 2;
  std::puts("consumer ok");
  return 0;
}
