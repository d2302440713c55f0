// Conversion of colour and Bilevel images to grey.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include "PYXMMediaImageProcessor.h"

namespace {

// Pairs with the plain ::operator new in Grey, and frees the buffer on each path that returns
// before the image has taken it.
struct GlobalDelete {
  void operator()(unsigned char* iBuffer) const { ::operator delete(iBuffer); }
};

// One grey level per pixel of an RGB (step 3) or RGBA (step 4) buffer. The
// products and sums are 32-bit unsigned and every division truncates.
template <std::uint32_t (*Formula)(std::uint32_t, std::uint32_t, std::uint32_t)>
void ConvertPixels(const unsigned char* __restrict iPixels, unsigned char* __restrict oGrey, std::size_t iCount,
                   std::size_t iStep)
{
  // Three bytes are read whatever the step, so the alpha of an RGBA pixel is skipped and does not
  // reach the grey image.
  for (std::size_t i = 0; i < iCount; ++i, iPixels += iStep) {
    oGrey[i] = static_cast<unsigned char>(Formula(iPixels[0], iPixels[1], iPixels[2]));
  }
}

std::uint32_t Luma(std::uint32_t r, std::uint32_t g, std::uint32_t b)
{
  // The weights add up to 10000, so white stays 255 and the result fits a byte. Pure red gives
  // 541875 / 10000 = 54.
  return (2125u * r + 7154u * g + 721u * b) / 10000u;
}
std::uint32_t Green(std::uint32_t, std::uint32_t g, std::uint32_t) { return g; }
std::uint32_t Average(std::uint32_t r, std::uint32_t g, std::uint32_t b) { return (r + g + b) / 3u; }
std::uint32_t Lightness(std::uint32_t r, std::uint32_t g, std::uint32_t b)
{
  // The middle channel has no influence: (200, 100, 50) gives (50 + 200) / 2 = 125.
  return (std::min({r, g, b}) + std::max({r, g, b})) / 2u;
}
std::uint32_t LumaB(std::uint32_t r, std::uint32_t g, std::uint32_t b)
{
  // These weights also add up to 10000; pure red gives 76 here.
  return (2989u * r + 5866u * g + 1145u * b) / 10000u;
}
std::uint32_t LumaC(std::uint32_t r, std::uint32_t g, std::uint32_t b)
{
  return (222u * r + 707u * g + 71u * b) / 1000u;
}

using Converter = void (*)(const unsigned char*, unsigned char*, std::size_t, std::size_t);

Converter ConverterOf(PYXMMIGreyType iType)
{
  switch (iType) {
    case GreyLuma:
    case GreyLumaAlt: return ConvertPixels<Luma>;
    case GreyGreen: return ConvertPixels<Green>;
    case GreyAverage: return ConvertPixels<Average>;
    case GreyLightness: return ConvertPixels<Lightness>;
    case GreyLumaB: return ConvertPixels<LumaB>;
    case GreyLumaC: return ConvertPixels<LumaC>;
    // GreySmoothed has no per-pixel formula and ends here too, so for a colour image Grey answers
    // E_NOTIMPL.
    default: return nullptr;
  }
}

}  // namespace

HRESULT PYXMMediaImageProcessor::Grey(PYXPixelImage& ioImage, PYXMMIGreyType iType, PYXMMIProgress,
                                      unsigned char iApply)
{
  const PYXPixelImageFormat format = ioImage.GetFormat();
  if (format == L || format == LA || format == Unsupported) return E_FAIL;
  // A query is answered from the format alone, before the type or the pixel buffer is looked at.
  if (!iApply) return S_OK;

  if (format == Bilevel) {
    // Bilevel pixels need no colour formula, so each type other than GreySmoothed gives the same
    // plain conversion.
    if (ioImage.ChangeFormat(L) != 0) return E_FAIL;
    // The conversion stays even when the smoothing fails.
    if (iType == GreySmoothed) return Antialiase(ioImage, 3, nullptr, 1);
    return S_OK;
  }

  if (format != RGB && format != RGBA) return E_FAIL;
  const unsigned char* pixels = ioImage.GetPixelsToModify();
  if (!pixels) return E_FAIL;
  const Converter convert = ConverterOf(iType);
  // Tested before anything is allocated or written, so a type without a formula leaves the pixels
  // unchanged.
  if (!convert) return E_NOTIMPL;

  int width = 0;
  int height = 0;
  ioImage.GetSize(width, height);
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  std::unique_ptr<unsigned char, GlobalDelete> grey(static_cast<unsigned char*>(::operator new(count)));
  convert(pixels, grey.get(), count, format == RGB ? 3 : 4);
  if (ioImage.Modify(width, height, L, grey.get(), PYXDeallocateWithDelete) != 0) return E_FAIL;
  // Ownership is given up only once Modify has succeeded, as the image then frees the buffer
  // itself; releasing earlier would leak it on failure, and not releasing would free it twice.
  grey.release();
  return S_OK;
}
