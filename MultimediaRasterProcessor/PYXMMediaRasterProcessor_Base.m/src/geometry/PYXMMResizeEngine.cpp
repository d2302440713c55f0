#include "PYXMMResizeEngine.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "PYXCheck.h"
#include "PYXMMPIPixelColorSpec.h"
#include "geometry/PYXMMResizePasses.h"
#include "PYXMMWeightsTable.h"
#include "PYXReference.h"
#include "frame/PYXHugePages.h"

namespace {

// The reports name this file by its historical path and fixed lines, not
// by __FILE__ and __LINE__: callers match reports on that exact path text
// and on these numbers, so neither may change with the layout or the build.
constexpr const char* kFile = "MultimediaRasterProcessor/PYXMMediaRasterProcessor_Base.m/src/PYXMMResizeEngine";
constexpr int kSourceCheckLine = 77;
constexpr int kSpecCheckLine = 78;
constexpr int kFormatCheckLine = 79;

using ImageReference = PYXReference<PYXPixelImage>;

// L passes this test and is refused afterwards, silently.
bool DoesResizeSupportFormat(PYXPixelImageFormat iFormat)
{
  return iFormat == L || iFormat == RGB || iFormat == RGBA || iFormat == RGBFloat || iFormat == RGBAFloat;
}

struct DeleteBuffer {
  void operator()(unsigned char* iBuffer) const { ::operator delete(iBuffer); }
};

// A new image, or null when the pixel image library cannot give it pixels.
// Unless iZeroed its pixels start undefined: the caller then writes every
// sample, and a pass over the memory is saved.
ImageReference CreateImage(unsigned int iWidth, unsigned int iHeight, PYXPixelImageFormat iFormat,
                           int iBytesPerPixel, bool iZeroed)
{
  const int width = static_cast<int>(iWidth);
  const int height = static_cast<int>(iHeight);
  if (iZeroed) {
    ImageReference image(new PYXPixelImage(width, height, iFormat));
    if (!image->getSpec()) image.reset();
    return image;
  }
  const size_t bytesPerPixel = static_cast<size_t>(iBytesPerPixel);
  const size_t pixels = static_cast<size_t>(iWidth) * iHeight;  // both below 2^31
  if (pixels > SIZE_MAX / bytesPerPixel) throw std::bad_alloc();
  std::unique_ptr<unsigned char, DeleteBuffer> buffer(static_cast<unsigned char*>(::operator new(pixels * bytesPerPixel)));
  PYXInternal::PYXAdviseHugePages(buffer.get(), pixels * bytesPerPixel);
  ImageReference image(new PYXPixelImage(width, height, iFormat, buffer.get(), PYXDeallocateWithDelete));
  buffer.release();
  if (!image->getSpec()) image.reset();
  return image;
}

// The same-size copy shared by both passes. The report lines are the
// pass's own (kHorizontalCopyLines, kVerticalCopyLines), in the order:
// float source, float destination, byte source, byte destination.
void CopyPass(PYXPixelImage* iSrc, unsigned int iWidth, unsigned int iHeight, PYXPixelImage* oDst,
              const int (&iLines)[4])
{
  const size_t bytes = static_cast<size_t>(iHeight) * iWidth * static_cast<size_t>(iSrc->GetbytesPerPixel());
  const PYXPixelImageFormat format = iSrc->GetFormat();
  if (PYXMMPIPixelColorSpec::UsingFloatFormat(format)) {
    const float* from = iSrc->GetFloatingPixelsToRead();
    if (!from) return Check_Pointer_Failed__("src->GetFloatingPixelsToRead()", kFile, iLines[0], nullptr);
    float* to = oDst->GetFloatingPixelsToModify();
    if (!to) return Check_Pointer_Failed__("dst->GetFloatingPixelsToModify()", kFile, iLines[1], nullptr);
    std::memcpy(to, from, bytes);
    return;
  }
  if (!PYXMMPIPixelColorSpec::UsingBaseFormat(format)) return;
  const unsigned char* from = iSrc->GetPixelsToRead();
  if (!from) return Check_Pointer_Failed__("src->GetPixelsToRead()", kFile, iLines[2], nullptr);
  unsigned char* to = oDst->GetPixelsToModify();
  if (!to) return Check_Pointer_Failed__("dst->GetPixelsToModify()", kFile, iLines[3], nullptr);
  std::memcpy(to, from, bytes);
}

constexpr int kHorizontalCopyLines[4] = {167, 168, 173, 174};
constexpr int kVerticalCopyLines[4] = {323, 324, 329, 330};

// Channels per pixel of a format that the filtering loops handle, or 0.
// Float formats count floats, byte formats bytes (by their bit count).
int FilteredChannelCount(const PYXPixelImage& iImage, bool& oFloat)
{
  oFloat = PYXMMPIPixelColorSpec::UsingFloatFormat(iImage.GetFormat()) != 0;
  if (oFloat) return iImage.GetbytesPerPixel() / 4;
  switch (iImage.GetBitsPerPixel()) {
    case 24: return 3;
    case 32: return 4;
    default: return 0;
  }
}

// Both passes of a byte image at once, along rows first, where neither is
// a copy: no temporary image is made where the processor has the loop for
// it. False, with nothing done, for the other images.
bool ResizeRowsThenColumns(PYXMMGenericFilter* iFilter, PYXPixelImage& iSrc, unsigned int iSrcWidth,
                           unsigned int iSrcHeight, PYXPixelImage& oDst, unsigned int iDstWidth,
                           unsigned int iDstHeight)
{
  if (iSrcWidth == iDstWidth || iSrcHeight == iDstHeight) return false;
  bool isFloat = false;
  const int channels = FilteredChannelCount(iSrc, isFloat);
  if (isFloat || (channels != 3 && channels != 4)) return false;
  const unsigned char* from = iSrc.GetPixelsToModify();
  unsigned char* to = oDst.GetPixelsToModify();
  if (!from || !to) return false;
  const PYXMMWeightsTable rowTable(iFilter, static_cast<int>(iDstWidth), static_cast<int>(iSrcWidth));
  const PYXMMWeightsTable columnTable(iFilter, static_cast<int>(iDstHeight), static_cast<int>(iSrcHeight));
  PYXInternal::PYXMMResizeRowsThenColumns(from, iSrcWidth, iSrcHeight, to, iDstWidth, iDstHeight, channels, rowTable,
                                          columnTable);
  return true;
}

}  // namespace

PYXMMResizeEngine::PYXMMResizeEngine(PYXMMGenericFilter* iFilter) : filter(iFilter) {}

PYXMMResizeEngine::~PYXMMResizeEngine() = default;

PYXPixelImage* PYXMMResizeEngine::scale(PYXPixelImage* src, unsigned int dstWidth, unsigned int dstHeight)
{
  if (!src) {
    Check_Pointer_Failed__("src", kFile, kSourceCheckLine, nullptr);
    return nullptr;
  }
  if (!src->getSpec()) {
    Check_Pointer_Failed__("src->getSpec()", kFile, kSpecCheckLine, nullptr);
    return nullptr;
  }
  const PYXPixelImageFormat format = src->GetFormat();
  if (!DoesResizeSupportFormat(format)) {
    Check_TRUE_Failed__("__DoesResizeSupportFormat(src->GetFormat())", kFile, kFormatCheckLine, nullptr);
    return nullptr;
  }
  int width = 0;
  int height = 0;
  src->GetSize(width, height);
  if (src->GetbytesPerPixel() == 1) return nullptr;
  // The pixel image library takes int sizes; an empty result is no image.
  if (dstWidth < 1 || dstHeight < 1 || dstWidth > INT_MAX || dstHeight > INT_MAX) return nullptr;
  const unsigned int srcWidth = static_cast<unsigned int>(width);
  const unsigned int srcHeight = static_cast<unsigned int>(height);

  // Every pass writes every sample of its destination as long as its
  // source has pixels at all; only an empty source needs zeroed images.
  const int bytesPerPixel = src->GetbytesPerPixel();
  const bool zeroed = srcWidth == 0 || srcHeight == 0;
  ImageReference result = CreateImage(dstWidth, dstHeight, format, bytesPerPixel, zeroed);
  if (!result) return nullptr;

  // The order whose temporary image has fewer pixels. The products are
  // 32-bit unsigned on purpose: the order is part of the result (8-bit
  // images are rounded between the passes).
  const uint32_t verticalFirstPixels = static_cast<uint32_t>(srcHeight) * static_cast<uint32_t>(dstWidth);
  const uint32_t horizontalFirstPixels = static_cast<uint32_t>(srcWidth) * static_cast<uint32_t>(dstHeight);
  if (verticalFirstPixels > horizontalFirstPixels) {
    ImageReference temporary = CreateImage(srcWidth, dstHeight, format, bytesPerPixel, zeroed);
    if (!temporary) return nullptr;
    verticalFilter(src, srcWidth, srcHeight, temporary.get(), srcWidth, dstHeight);
    horizontalFilter(temporary.get(), srcWidth, dstHeight, result.get(), dstWidth, dstHeight);
  } else {
    if (!zeroed && ResizeRowsThenColumns(filter, *src, srcWidth, srcHeight, *result, dstWidth, dstHeight))
      return result.release();
    ImageReference temporary = CreateImage(dstWidth, srcHeight, format, bytesPerPixel, zeroed);
    if (!temporary) return nullptr;
    horizontalFilter(src, srcWidth, srcHeight, temporary.get(), dstWidth, srcHeight);
    verticalFilter(temporary.get(), dstWidth, srcHeight, result.get(), dstWidth, dstHeight);
  }
  return result.release();
}

void PYXMMResizeEngine::horizontalFilter(PYXPixelImage* src, unsigned int srcWidth, unsigned int srcHeight,
                                         PYXPixelImage* dst, unsigned int dstWidth, unsigned int dstHeight)
{
  if (!dst || !src) return;
  if (dstWidth == srcWidth && srcHeight == dstHeight)
    return CopyPass(src, srcWidth, srcHeight, dst, kHorizontalCopyLines);

  const PYXMMWeightsTable table(filter, static_cast<int>(dstWidth), static_cast<int>(srcWidth));
  bool isFloat = false;
  const int channels = FilteredChannelCount(*src, isFloat);
  if (isFloat) {
    const float* from = src->GetFloatingPixelsToModify();
    float* to = dst->GetFloatingPixelsToModify();
    if (from && to) PYXInternal::PYXMMFilterRows(from, srcWidth, to, dstWidth, dstHeight, channels, table);
    return;
  }
  const unsigned char* from = src->GetPixelsToModify();
  unsigned char* to = dst->GetPixelsToModify();
  if (from && to) PYXInternal::PYXMMFilterRows(from, srcWidth, to, dstWidth, dstHeight, channels, table);
}

void PYXMMResizeEngine::verticalFilter(PYXPixelImage* src, unsigned int srcWidth, unsigned int srcHeight,
                                       PYXPixelImage* dst, unsigned int dstWidth, unsigned int dstHeight)
{
  if (!dst || !src) return;
  if (dstWidth == srcWidth && srcHeight == dstHeight)
    return CopyPass(src, srcWidth, srcHeight, dst, kVerticalCopyLines);

  const PYXMMWeightsTable table(filter, static_cast<int>(dstHeight), static_cast<int>(srcHeight));
  bool isFloat = false;
  const int channels = FilteredChannelCount(*src, isFloat);
  if (channels != 3 && channels != 4) return;
  const size_t rowLength = static_cast<size_t>(dstWidth) * static_cast<size_t>(channels);
  if (isFloat) {
    const float* from = src->GetFloatingPixelsToModify();
    float* to = dst->GetFloatingPixelsToModify();
    if (from && to) PYXInternal::PYXMMFilterColumns(from, to, rowLength, dstHeight, table);
    return;
  }
  const unsigned char* from = src->GetPixelsToModify();
  unsigned char* to = dst->GetPixelsToModify();
  if (from && to) PYXInternal::PYXMMFilterColumns(from, to, rowLength, srcHeight, dstHeight, table);
}
