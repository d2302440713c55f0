#include "PYXMMResizeEngine.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "PYXCheck.h"
#include "PYXMMPIPixelColorSpec.h"
#include "PYXMMWeightsTable.h"

namespace {

// The reports name this file by its historical path, and fixed lines, so
// that a log reads the same whatever the build.
constexpr const char* kFile = "MultimediaRasterProcessor/PYXMMediaRasterProcessor_Base.m/src/PYXMMResizeEngine";

struct ReleaseImage {
  void operator()(PYXPixelImage* iImage) const { iImage->Release(); }
};
using ImageReference = std::unique_ptr<PYXPixelImage, ReleaseImage>;

// L passes this test and is refused afterwards, silently.
bool DoesResizeSupportFormat(PYXPixelImageFormat iFormat)
{
  return iFormat == L || iFormat == RGB || iFormat == RGBA || iFormat == RGBFloat || iFormat == RGBAFloat;
}

// A new image, or null when the pixel image library cannot give it pixels.
ImageReference CreateImage(unsigned int iWidth, unsigned int iHeight, PYXPixelImageFormat iFormat)
{
  ImageReference image(new PYXPixelImage(static_cast<int>(iWidth), static_cast<int>(iHeight), iFormat));
  if (!image->getSpec()) image.reset();
  return image;
}

// Rounds half up by truncating sum + 0.5. The clamping happens in double,
// before the conversion, so that no sum (huge, or not a number from an odd
// kernel) makes an out-of-range conversion; the results are those of
// truncating first and clamping after.
inline unsigned char StoreByte(double iSum)
{
  const double v = iSum + 0.5;
  if (v >= 255.0) return 255;
  if (v > 0.0) return static_cast<unsigned char>(static_cast<int>(v));
  return 0;
}

// Float channels are narrowed and stored as they are: negative lobes and
// overshoot above 1.0 are kept.
inline float StoreFloat(double iSum) { return static_cast<float>(iSum); }

inline unsigned char Store(double iSum, unsigned char*) { return StoreByte(iSum); }
inline float Store(double iSum, float*) { return StoreFloat(iSum); }

// Along rows: each destination pixel sums its taps with N fixed
// accumulators, so the channel loop unrolls and nothing is allocated.
template <int N, typename Sample>
void FilterRows(const Sample* iSrc, unsigned int iSrcWidth, Sample* oDst, unsigned int iDstWidth,
                unsigned int iRows, const PYXMMWeightsTable& iTable)
{
  const size_t srcStride = static_cast<size_t>(iSrcWidth) * N;
  const size_t dstStride = static_cast<size_t>(iDstWidth) * N;
  for (unsigned int y = 0; y < iRows; ++y) {
    const Sample* srcRow = iSrc + y * srcStride;
    Sample* dstPixel = oDst + y * dstStride;
    for (unsigned int x = 0; x < iDstWidth; ++x, dstPixel += N) {
      const int left = iTable.getLeftBoundary(static_cast<int>(x));
      const int taps = iTable.getRightBoundary(static_cast<int>(x)) - left + 1;
      const double* weights = iTable.getWeights(static_cast<int>(x));
      const Sample* sample = srcRow + static_cast<size_t>(left) * N;
      double sum[N] = {};
      for (int k = 0; k < taps; ++k, sample += N) {
        const double weight = weights[k];
        for (int c = 0; c < N; ++c) sum[c] += static_cast<double>(sample[c]) * weight;
      }
      for (int c = 0; c < N; ++c) dstPixel[c] = Store(sum[c], dstPixel);
    }
  }
}

// Along columns. Each destination row is the weighted sum of whole source
// rows, accumulated tap by tap into one row of doubles, so memory is read
// and written row after row. Every channel still sees the same additions in
// the same tap order as a walk down its column, so the results are those of
// the column walk, bit for bit.
template <typename Sample>
void FilterColumns(const Sample* iSrc, Sample* oDst, size_t iRowLength, unsigned int iDstHeight,
                   const PYXMMWeightsTable& iTable)
{
  std::vector<double> sum(iRowLength);
  for (unsigned int y = 0; y < iDstHeight; ++y) {
    const int left = iTable.getLeftBoundary(static_cast<int>(y));
    const int taps = iTable.getRightBoundary(static_cast<int>(y)) - left + 1;
    const double* weights = iTable.getWeights(static_cast<int>(y));
    std::fill(sum.begin(), sum.end(), 0.0);
    for (int k = 0; k < taps; ++k) {
      const Sample* sample = iSrc + static_cast<size_t>(left + k) * iRowLength;
      const double weight = weights[k];
      for (size_t j = 0; j < iRowLength; ++j) sum[j] += static_cast<double>(sample[j]) * weight;
    }
    Sample* dstRow = oDst + y * iRowLength;
    for (size_t j = 0; j < iRowLength; ++j) dstRow[j] = Store(sum[j], dstRow);
  }
}

// The same-size copy shared by both passes. The report lines are the
// pass's own, in the order: float source, float destination, byte source,
// byte destination.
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

}  // namespace

PYXMMResizeEngine::PYXMMResizeEngine(PYXMMGenericFilter* iFilter) : filter(iFilter) {}

PYXMMResizeEngine::~PYXMMResizeEngine() = default;

PYXPixelImage* PYXMMResizeEngine::scale(PYXPixelImage* src, unsigned int dstWidth, unsigned int dstHeight)
{
  if (!src) {
    Check_Pointer_Failed__("src", kFile, 77, nullptr);
    return nullptr;
  }
  if (!src->getSpec()) {
    Check_Pointer_Failed__("src->getSpec()", kFile, 78, nullptr);
    return nullptr;
  }
  const PYXPixelImageFormat format = src->GetFormat();
  if (!DoesResizeSupportFormat(format)) {
    Check_TRUE_Failed__("__DoesResizeSupportFormat(src->GetFormat())", kFile, 79, nullptr);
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

  ImageReference result = CreateImage(dstWidth, dstHeight, format);
  if (!result) return nullptr;

  // The order whose temporary image has fewer pixels. The products are
  // 32-bit unsigned on purpose: the order is part of the result (8-bit
  // images are rounded between the passes).
  const uint32_t verticalFirstPixels = static_cast<uint32_t>(srcHeight) * static_cast<uint32_t>(dstWidth);
  const uint32_t horizontalFirstPixels = static_cast<uint32_t>(srcWidth) * static_cast<uint32_t>(dstHeight);
  if (verticalFirstPixels > horizontalFirstPixels) {
    ImageReference temporary = CreateImage(srcWidth, dstHeight, format);
    if (!temporary) return nullptr;
    verticalFilter(src, srcWidth, srcHeight, temporary.get(), srcWidth, dstHeight);
    horizontalFilter(temporary.get(), srcWidth, dstHeight, result.get(), dstWidth, dstHeight);
  } else {
    ImageReference temporary = CreateImage(dstWidth, srcHeight, format);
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
    if (!from || !to) return;
    if (channels == 3) FilterRows<3>(from, srcWidth, to, dstWidth, dstHeight, table);
    if (channels == 4) FilterRows<4>(from, srcWidth, to, dstWidth, dstHeight, table);
    return;
  }
  const unsigned char* from = src->GetPixelsToModify();
  unsigned char* to = dst->GetPixelsToModify();
  if (!from || !to) return;
  if (channels == 3) FilterRows<3>(from, srcWidth, to, dstWidth, dstHeight, table);
  if (channels == 4) FilterRows<4>(from, srcWidth, to, dstWidth, dstHeight, table);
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
    if (from && to) FilterColumns(from, to, rowLength, dstHeight, table);
    return;
  }
  const unsigned char* from = src->GetPixelsToModify();
  unsigned char* to = dst->GetPixelsToModify();
  if (from && to) FilterColumns(from, to, rowLength, dstHeight, table);
}
