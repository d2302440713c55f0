// Convolution of an RGBA image by a square matrix that the caller supplies.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "PYXMMediaImageProcessor.h"
#include "filters/PYXFilterRowHelpers.h"

HRESULT PYXMMediaImageProcessor::LinearConvolveMatrix(PYXPixelImage& ioImage, int iMatrixSize, const float* iMatrix)
{
  if (iMatrixSize % 2 == 0) return E_FAIL;
  unsigned char* pixels = ioImage.GetPixelsToModify();
  if (!pixels) return E_FAIL;
  int width = 0;
  int height = 0;
  ioImage.GetSize(width, height);
  if (width < 1 || height < 1) return E_FAIL;
  switch (ioImage.GetFormat()) {
    // Only RGBA is convolved; the other byte formats pass unchanged.
    case L:
    case LA:
    case RGB: return S_OK;
    case RGBA: return LinearConvolveMatrixRGBA(pixels, width, height, iMatrixSize, iMatrix);
    default: return E_FAIL;
  }
}

HRESULT PYXMMediaImageProcessor::LinearConvolveMatrixRGBA(unsigned char* ioPixels, int iWidth, int iHeight,
                                                          int iMatrixSize, const float* iMatrix)
{
  // A size below 1 names no matrix; an even one would read (size + 1)^2
  // weights from a matrix of size^2.
  if (iMatrixSize < 1 || iMatrixSize % 2 == 0) return E_FAIL;
  if (iWidth < 1 || iHeight < 1) return S_OK;
  if (!ioPixels || !iMatrix) return E_FAIL;
  const std::uint64_t pixelCount = static_cast<std::uint64_t>(iWidth) * static_cast<std::uint64_t>(iHeight);
  if (pixelCount > static_cast<std::uint64_t>(PTRDIFF_MAX) / 4) return E_FAIL;

  // Every weight counts in the divisor, also where its sample lies outside
  // the image; the divisor is thus the same sum, in matrix order, for every
  // pixel, and is formed once.
  const std::size_t weightCount = static_cast<std::size_t>(iMatrixSize) * static_cast<std::size_t>(iMatrixSize);
  float total = 0.0f;
  for (std::size_t i = 0; i < weightCount; ++i) total += iMatrix[i];

  const std::ptrdiff_t stride = static_cast<std::ptrdiff_t>(iWidth) * 4;
  const std::vector<unsigned char> source(ioPixels, ioPixels + pixelCount * 4);
  const std::int64_t half = iMatrixSize / 2;
  for (std::int64_t y = 0; y < iHeight; ++y) {
    // Matrix rows whose samples lie inside the image.
    const std::int64_t rowFirst = std::max<std::int64_t>(0, half - y);
    const std::int64_t rowLast = std::min<std::int64_t>(2 * half, half + (iHeight - 1 - y));
    for (std::int64_t x = 0; x < iWidth; ++x) {
      const std::int64_t columnFirst = std::max<std::int64_t>(0, half - x);
      const std::int64_t columnLast = std::min<std::int64_t>(2 * half, half + (iWidth - 1 - x));
      // Samples outside the image add nothing (they are skipped, not
      // multiplied by zero); the rest are added in matrix order, each
      // product rounded to single precision.
      float sums[4] = {0.0f, 0.0f, 0.0f, 0.0f};
      for (std::int64_t r = rowFirst; r <= rowLast; ++r) {
        const float* weights = iMatrix + r * iMatrixSize;
        const unsigned char* sample = source.data() + (y - half + r) * stride + (x - half + columnFirst) * 4;
        for (std::int64_t c = columnFirst; c <= columnLast; ++c, sample += 4) {
          const float w = weights[c];
          for (int channel = 0; channel < 4; ++channel) sums[channel] += w * static_cast<float>(sample[channel]);
        }
      }
      unsigned char* out = ioPixels + y * stride + x * 4;
      for (int channel = 0; channel < 4; ++channel) out[channel] = PYXClampToByte(sums[channel] / total);
    }
  }
  return S_OK;
}
