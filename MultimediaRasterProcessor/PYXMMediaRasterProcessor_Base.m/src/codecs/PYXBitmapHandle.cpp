/*
 * Turns tightly packed 3-byte pixels into a screen-compatible bitmap, by way of a temporary padded
 * copy with each pixel's first and third bytes swapped.
 */
#include "PYXBitmapHandle.h"

#include <cstddef>
#include <memory>

// On -1 or -2 *oBitmap is left untouched; a bitmap handed out is the caller's to free with
// DeleteObject.
int WritePixels2HBITMAP(const unsigned char* iPixels, int iWidth, int iHeight, HBITMAP* oBitmap)
{
  if (!iPixels || !oBitmap) return -1;
  if (iWidth < 1 || iHeight < 1) return -2;
  const size_t width = size_t(iWidth);
  const size_t height = size_t(iHeight);
  // DIB rows are whole 32-bit words; the padding is never read.
  const size_t stride = (width * 24 + 31) / 32 * 4;
  // Width 5 has 15 pixel bytes per row and a stride of 16.
  std::unique_ptr<unsigned char[]> bits(new unsigned char[stride * height]);
  for (size_t y = 0; y < height; ++y) {
    const unsigned char* source = iPixels + y * width * 3;
    unsigned char* target = bits.get() + y * stride;
    for (size_t x = 0; x < width; ++x) {
      // 24-bit BI_RGB stores blue first, red last.
      target[3 * x] = source[3 * x + 2];
      target[3 * x + 1] = source[3 * x + 1];
      target[3 * x + 2] = source[3 * x];
    }
  }

  BITMAPINFO info{};
  BITMAPINFOHEADER& header = info.bmiHeader;
  header.biSize = sizeof(BITMAPINFOHEADER);
  header.biWidth = iWidth;
  header.biHeight = iHeight;  // positive: the first stored row is the bottom one
  header.biPlanes = 1;
  header.biBitCount = 24;
  header.biCompression = BI_RGB;

  HDC screen = GetDC(nullptr);
  *oBitmap = CreateDIBitmap(screen, &header, CBM_INIT, bits.get(), &info, DIB_RGB_COLORS);
  // CBM_INIT made the call copy the pixels, so the buffer can go.
  bits.reset();
  ReleaseDC(nullptr, screen);
  return 0;
}
