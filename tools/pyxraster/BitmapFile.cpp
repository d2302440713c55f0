/*
 * Builds an uncompressed 24-bit .bmp file in memory from an image. The pixels go into a GDI bitmap
 * and come back through GetDIBits, and the headers are then written field by field ahead of the
 * rows. A failed conversion, export or read-back throws ToolError, so no partial file is returned.
 */
#include "BitmapFile.h"

#include <string>
#include <vector>

#include "PYXMMediaRasterProcessor.h"
#include "ToolError.h"

namespace {

// Appends the low iBytes bytes of iValue, lowest first, whatever the host's byte order: 54 in 4
// bytes becomes 36 00 00 00 in hex.
void PutLE(std::string& ioOut, unsigned long iValue, int iBytes)
{
  for (int i = 0; i < iBytes; ++i) ioOut += static_cast<char>((iValue >> (8 * i)) & 0xFF);
}

}  // namespace

std::string ExportBmp(const PYXPixelImage& iImage)
{
  PYXReference<PYXPixelImage> rgb(iImage.Duplicate(RGB));
  if (!rgb || !rgb->GetPixelsToRead()) throw ToolError("cannot convert the image to RGB");
  int width = 0, height = 0;
  rgb->GetSize(width, height);
  // Bitmap rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and takes 16.
  const size_t rowBytes = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
  if (width < 1 || height < 1 || rowBytes * height > 0x7FFFFFFFu - 54) throw ToolError("the image is too large for a bitmap file (2 GiB at most)");
  HBITMAP bitmap = nullptr;
  if (WritePixels2HBITMAP(rgb->GetPixelsToRead(), width, height, &bitmap) != 0 || !bitmap)
    throw ToolError("the bitmap could not be made");
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  std::vector<unsigned char> rows(rowBytes * height);
  HDC screen = GetDC(nullptr);
  const int copied = GetDIBits(screen, bitmap, 0, static_cast<UINT>(height), rows.data(), &info, DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  // Released before the check below, so that a failed read does not leak the bitmap.
  DeleteObject(bitmap);
  if (copied != height) throw ToolError("the bitmap could not be read back");
  // The bitmap holds buffer row 0 as its first (bottom) scan line, so the
  // picture stands upside down; the file stores the rows the other way
  // round to show the image upright.
  std::string file = "BM";
  // The pixels start at byte 54, after 14 bytes of file header and 40 of info header.
  PutLE(file, 54 + rowBytes * height, 4);
  PutLE(file, 0, 4);
  PutLE(file, 54, 4);
  PutLE(file, 40, 4);
  PutLE(file, static_cast<unsigned long>(width), 4);
  PutLE(file, static_cast<unsigned long>(height), 4);
  PutLE(file, 1, 2);
  PutLE(file, 24, 2);
  PutLE(file, 0, 4);
  PutLE(file, rowBytes * height, 4);
  PutLE(file, 2835, 4);  // 72 dpi
  PutLE(file, 2835, 4);
  PutLE(file, 0, 4);
  PutLE(file, 0, 4);
  for (int y = height - 1; y >= 0; --y) file.append(reinterpret_cast<const char*>(rows.data() + rowBytes * y), rowBytes);
  return file;
}

