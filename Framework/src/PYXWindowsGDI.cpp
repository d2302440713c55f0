/*
 * Keeps bitmaps in memory and converts them to and from DIB layouts. CreateDIBitmap turns the
 * caller's rows into top-down, unpadded 24-bit pixels and hands the bitmap to a locked table,
 * whose key is the handle. GetDIBits looks the handle up and converts back while the lock is held,
 * and DeleteObject takes the bitmap out of the table, which frees it.
 */
#include "PYXWindowsGDI.h"

#if !defined(_WIN32)
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

// A device-dependent bitmap of the stand-in's 24-bit screen: rows top-down,
// each pixel blue, green, red, no padding.
struct PYXGdiObject {
  // 64-bit sizes keep the row and offset arithmetic out of 32-bit range limits.
  int64_t width = 0;
  int64_t height = 0;
  std::vector<uint8_t> pixels;
};

// Has no content: a device context is recognised by the address of gScreen alone.
struct PYXGdiDevice {};

namespace {

PYXGdiDevice gScreen;

// Every live bitmap, so that stale or foreign handles are refused.
class PYXGdiBitmapTable {
 public:
  HBITMAP Add(std::unique_ptr<PYXGdiObject> iBitmap)
  {
    std::lock_guard<std::mutex> lock(_mutex);
    // The address is read before the move, which leaves iBitmap empty. The table is the sole owner
    // from here on.
    HBITMAP handle = iBitmap.get();
    _bitmaps.emplace(handle, std::move(iBitmap));
    return handle;
  }

  bool Remove(HGDIOBJ iHandle)
  {
    // Declared before the lock so that it is destroyed after it: the pixels are freed once the
    // mutex is released.
    std::unique_ptr<PYXGdiObject> removed;
    std::lock_guard<std::mutex> lock(_mutex);
    auto found = _bitmaps.find(iHandle);
    if (found == _bitmaps.end()) return false;
    removed = std::move(found->second);
    _bitmaps.erase(found);
    return true;
  }

  // Runs iWork on the bitmap under the lock, so that a DeleteObject on
  // another thread cannot free it meanwhile; false for an unknown handle.
  template <class Work>
  bool With(HBITMAP iHandle, Work&& iWork)
  {
    std::lock_guard<std::mutex> lock(_mutex);
    auto found = _bitmaps.find(iHandle);
    if (found == _bitmaps.end()) return false;
    // iWork must not call back into the table, because the mutex is not recursive and would
    // deadlock.
    iWork(*found->second);
    return true;
  }

 private:
  std::mutex _mutex;
  std::unordered_map<PYXGdiObject*, std::unique_ptr<PYXGdiObject>> _bitmaps;
};

PYXGdiBitmapTable& Bitmaps()
{
  // Built on first use, so it exists even for a bitmap made during static initialisation.
  static PYXGdiBitmapTable table;
  return table;
}

// Bytes of one DIB row: whole 32-bit words.
int64_t DibStride(int64_t iWidth, int iBitCount) { return (iWidth * iBitCount + 31) / 32 * 4; }

bool IsSupportedDib(const BITMAPINFOHEADER& iHeader)
{
  // A larger biSize is accepted, as the fields used here all lie within the basic header.
  return iHeader.biSize >= sizeof(BITMAPINFOHEADER) && iHeader.biPlanes == 1 &&
         (iHeader.biBitCount == 24 || iHeader.biBitCount == 32) && iHeader.biCompression == BI_RGB &&
         iHeader.biWidth > 0 && iHeader.biHeight != 0;
}

// Widened before negating, because the lowest 32-bit value has no positive counterpart in 32 bits.
int64_t AbsoluteHeight(LONG iHeight) { return iHeight < 0 ? -int64_t(iHeight) : int64_t(iHeight); }

}  // namespace

HDC GetDC(HWND) { return &gScreen; }

int ReleaseDC(HWND, HDC iDevice) { return iDevice == &gScreen ? 1 : 0; }

HBITMAP CreateDIBitmap(HDC iDevice, const BITMAPINFOHEADER* iHeader, DWORD iInit, const void* iBits,
                       const BITMAPINFO* iInfo, UINT iUsage)
{
  if (!iDevice || !iHeader || iHeader->biWidth <= 0 || iHeader->biHeight == 0) return nullptr;
  const int64_t width = iHeader->biWidth;
  const int64_t height = AbsoluteHeight(iHeader->biHeight);
  const bool initialise = (iInit & CBM_INIT) != 0;
  if (initialise) {
    if (!iBits || !iInfo || iUsage != DIB_RGB_COLORS || !IsSupportedDib(iInfo->bmiHeader)) return nullptr;
    // Sizes are compared without the sign of the height, so the header and iInfo may differ in row
    // direction.
    if (iInfo->bmiHeader.biWidth != width || AbsoluteHeight(iInfo->bmiHeader.biHeight) != height) return nullptr;
  }
  std::unique_ptr<PYXGdiObject> bitmap;
  try {
    bitmap = std::make_unique<PYXGdiObject>();
    bitmap->pixels.assign(size_t(width) * size_t(height) * 3, 0);
  } catch (const std::bad_alloc&) {
    return nullptr;  // as GDI: out of memory is a null handle
  }
  bitmap->width = width;
  bitmap->height = height;
  if (initialise) {
    const int bytesPerPixel = iInfo->bmiHeader.biBitCount / 8;
    // A row of 5 pixels at 24 bits is 120 bits, rounded up to 4 words: 16 bytes, the last one
    // padding.
    const int64_t stride = DibStride(width, iInfo->bmiHeader.biBitCount);
    const bool bottomUp = iInfo->bmiHeader.biHeight > 0;
    const uint8_t* bits = static_cast<const uint8_t*>(iBits);
    for (int64_t row = 0; row < height; ++row) {
      const uint8_t* source = bits + (bottomUp ? height - 1 - row : row) * stride;
      uint8_t* target = bitmap->pixels.data() + row * width * 3;
      // Copies blue, green and red; at 32 bits the step of 4 passes over the fourth byte.
      for (int64_t x = 0; x < width; ++x) std::memcpy(target + x * 3, source + x * bytesPerPixel, 3);
    }
  }
  return Bitmaps().Add(std::move(bitmap));
}

int GetDIBits(HDC iDevice, HBITMAP iBitmap, UINT iStart, UINT iLines, void* oBits, BITMAPINFO* ioInfo, UINT iUsage)
{
  if (!iDevice || !ioInfo || iUsage != DIB_RGB_COLORS) return 0;
  // Stays 0 through each early return in the lambda, which is how a refused layout is reported as
  // failure.
  int copied = 0;
  const bool known = Bitmaps().With(iBitmap, [&](const PYXGdiObject& iObject) {
    BITMAPINFOHEADER& header = ioInfo->bmiHeader;
    if (!oBits) {
      if (header.biSize < sizeof(BITMAPINFOHEADER)) return;
      header.biWidth = LONG(iObject.width);
      header.biHeight = LONG(iObject.height);
      header.biPlanes = 1;
      header.biBitCount = 24;
      header.biCompression = BI_RGB;
      header.biSizeImage = DWORD(DibStride(iObject.width, 24) * iObject.height);
      copied = 1;
      return;
    }
    if (!IsSupportedDib(header) || header.biWidth != iObject.width ||
        AbsoluteHeight(header.biHeight) != iObject.height)
      return;
    const int bytesPerPixel = header.biBitCount / 8;
    const int64_t stride = DibStride(iObject.width, header.biBitCount);
    const bool bottomUp = header.biHeight > 0;
    // Must come before the subtraction below, which relies on iStart being inside the bitmap. The
    // cast keeps large unsigned starts from turning negative.
    if (int64_t(iStart) >= iObject.height) return;
    // With height 10, iStart 8 and iLines 5, only 2 rows are copied.
    const int64_t lines = std::min<int64_t>(iLines, iObject.height - int64_t(iStart));
    uint8_t* out = static_cast<uint8_t*>(oBits);
    for (int64_t line = 0; line < lines; ++line) {
      const int64_t scan = int64_t(iStart) + line;  // in the DIB's row order
      // Storage is top-down, so scan 8 of a bottom-up DIB of height 10 is stored row 1.
      const int64_t row = bottomUp ? iObject.height - 1 - scan : scan;
      const uint8_t* source = iObject.pixels.data() + row * iObject.width * 3;
      // Offset by line rather than scan: the first requested row lands at the start of oBits,
      // which needs room only for the rows copied.
      uint8_t* target = out + line * stride;
      // Clears padding and fourth bytes in one go, so it has to precede the pixel copy.
      std::memset(target, 0, size_t(stride));
      for (int64_t x = 0; x < iObject.width; ++x) std::memcpy(target + x * bytesPerPixel, source + x * 3, 3);
    }
    copied = int(lines);
  });
  return known ? copied : 0;
}

BOOL DeleteObject(HGDIOBJ iObject)
{
  if (!iObject) return 0;
  // A second delete of the same handle finds no entry and returns 0, unless a newer bitmap has
  // been given the same address.
  return Bitmaps().Remove(iObject) ? 1 : 0;
}
#endif
