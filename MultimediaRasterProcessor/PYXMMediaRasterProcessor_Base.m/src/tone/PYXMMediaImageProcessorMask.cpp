// Mask: a copy of an RGBA image whose alpha is scaled by a factor taken
// from a mask image.
#include <cstddef>

#include "PYX5X5ColorMatrix.h"
#include "PYXMMediaImageProcessor.h"
#include "PYXRawColldouble.h"

namespace {

// Rows 0 to 2 zero, row 3 the luminance of the mask pixel, row 4 keeping the
// constant component.
constexpr double kLuminanceMatrix[25] = {
    0.0,    0.0,    0.0,    0.0, 0.0,  // row 0
    0.0,    0.0,    0.0,    0.0, 0.0,  // row 1
    0.0,    0.0,    0.0,    0.0, 0.0,  // row 2
    0.2125, 0.7154, 0.0721, 0.0, 0.0,  // row 3
    0.0,    0.0,    0.0,    0.0, 1.0,  // row 4
};

// Row 3 of the luminance matrix times (r, g, b, a, 1), with every product
// tabulated per byte value. The sum is formed exactly as the matrix product
// forms it (from 0, over the columns in order), so the factor is bit for bit
// that of multiplying each pixel by the matrix.
class LuminanceOfMask {
 public:
  LuminanceOfMask()
  {
    PYX5X5ColorMatrix matrix;
    matrix.Initialize(PYXRawColldouble(kLuminanceMatrix, 25));
    for (int v = 0; v < 256; ++v) {
      for (int c = 0; c < 4; ++c) _products[c][v] = matrix.Get(3, c) * static_cast<double>(v);
    }
    _offset = matrix.Get(3, 4) * 1.0;
  }

  double operator()(const unsigned char* iPixel) const
  {
    double sum = 0.0;
    sum += _products[0][iPixel[0]];
    sum += _products[1][iPixel[1]];
    sum += _products[2][iPixel[2]];
    sum += _products[3][iPixel[3]];
    sum += _offset;
    return sum;
  }

 private:
  double _products[4][256];
  double _offset;
};

double ClampUnit(double iFactor)
{
  if (iFactor < 0.0) return 0.0;
  if (iFactor > 1.0) return 1.0;
  return iFactor;
}

// Copies the colour of every source pixel and scales its alpha by
// iFactor(mask pixel), truncating.
template <typename Factor>
void ScaleAlpha(const unsigned char* iSource, const unsigned char* iMask, unsigned char* oResult,
                std::size_t iPixelCount, const Factor& iFactor)
{
  for (std::size_t i = 0; i < iPixelCount; ++i) {
    const unsigned char* source = iSource + 4 * i;
    unsigned char* result = oResult + 4 * i;
    const double factor = ClampUnit(iFactor(iMask + 4 * i));
    result[0] = source[0];
    result[1] = source[1];
    result[2] = source[2];
    result[3] = static_cast<unsigned char>(static_cast<double>(source[3]) * factor);
  }
}

}  // namespace

PYXPixelImage* PYXMMediaImageProcessor::Mask(const PYXPixelImage& iImage, const PYXPixelImage& iMask,
                                             PYXMMIMaskType iType, PYXMMIProgress)
{
  if (iImage.GetFormat() != RGBA || iMask.GetFormat() != RGBA) return nullptr;
  int width = 0;
  int height = 0;
  int maskWidth = 0;
  int maskHeight = 0;
  iImage.GetSize(width, height);
  iMask.GetSize(maskWidth, maskHeight);
  if (width != maskWidth || height != maskHeight) return nullptr;
  const unsigned char* source = iImage.GetPixelsToRead();
  const unsigned char* mask = iMask.GetPixelsToRead();
  if (!source || !mask) return nullptr;

  // Both buffers exist, so the size is not empty.
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  PYXPixelImage* result = new PYXPixelImage(width, height, RGBA);
  unsigned char* pixels = result->GetPixelsToModify();
  if (!pixels) {
    result->Release();
    return nullptr;
  }

  if (iType == MaskLuminanceAlpha) {
    const LuminanceOfMask luminance;
    ScaleAlpha(source, mask, pixels, count, [&](const unsigned char* iPixel) {
      return (static_cast<double>(iPixel[3]) / 255.0) * (luminance(iPixel) / 255.0);
    });
  } else {
    ScaleAlpha(source, mask, pixels, count,
               [](const unsigned char* iPixel) { return iPixel[3] == 0 ? 0.0 : 1.0; });
  }
  return result;
}
