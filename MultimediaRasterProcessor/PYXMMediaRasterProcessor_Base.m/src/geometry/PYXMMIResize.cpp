#include "PYXMMIResize.h"

#include <cstdint>
#include <memory>
#include <new>

#include "PYXMMPIPixelColorSpec.h"
#include "PYXMMPIPixelImageAccess.h"
#include "PYXReference.h"

namespace {

using ImageReference = PYXReference<PYXPixelImage>;
using SpecReference = PYXReference<PYXMMPIPixelColorSpec>;

// The formats a background colour may name, in the order they are tried.
// Created once, under the thread-safe start of function-local statics, and
// kept for the life of the process.
bool FindBackgroundFormat(const PYXMMPIPixelColorSpec& iSpec, PYXPixelImageFormat& oFormat)
{
  static PYXMMPIPixelColorSpec* const sL = PYXMMPIPixelColorSpec::CreatePixelColorSpec(L, nullptr);
  static PYXMMPIPixelColorSpec* const sLA = PYXMMPIPixelColorSpec::CreatePixelColorSpec(LA, nullptr);
  static PYXMMPIPixelColorSpec* const sRGB = PYXMMPIPixelColorSpec::CreatePixelColorSpec(RGB, nullptr);
  static PYXMMPIPixelColorSpec* const sRGBA = PYXMMPIPixelColorSpec::CreatePixelColorSpec(RGBA, nullptr);
  const struct {
    PYXMMPIPixelColorSpec* colorSpec;
    PYXPixelImageFormat format;
  } candidates[] = {{sL, L}, {sLA, LA}, {sRGB, RGB}, {sRGBA, RGBA}};
  for (const auto& candidate : candidates) {
    if (candidate.colorSpec && iSpec.HasSameSpecThan(*candidate.colorSpec)) {
      oFormat = candidate.format;
      return true;
    }
  }
  return false;
}

// Bilevel, Unsupported, the float formats and the rest of 4..13 are refused.
bool IsFittableFormat(PYXPixelImageFormat iFormat) { return !(iFormat >= 4 && iFormat <= 13); }

// The new canvas must already show the background: only the alpha of an
// RGBA canvas may be changed to match it, the margins are never painted.
bool MatchBackground(PYXPixelImage& ioCanvas, PYXPixelImageFormat iFormat, const PYXMMPIPixelColor& iBackground)
{
  PYXMMPIPixelColor initial;
  if (!PYXMMPIPixelImageAccess::GetPixelImageColorAt(ioCanvas, 0, 0, initial)) return false;
  if (initial.HasSameSpecAndColorThan(iBackground)) return true;
  if (iFormat != RGBA || !initial.HasSameSpecThan(iBackground)) return false;
  for (int channel = 0; channel < 3; ++channel)
    if (initial.GetUCHARi(channel) != iBackground.GetUCHARi(channel)) return false;
  if (initial.GetUCHARi(3) == iBackground.GetUCHARi(3)) return false;
  return ioCanvas.SetTransparency(iBackground.GetUCHARi(3)) == 0;
}

}  // namespace

PYXPixelImage* PYXMMIResize::CenterAndFitInRectangleByKeepingRatio(PYXPixelImage& iImage, int iWidth, int iHeight,
                                                                  PYXMMPIPixelColor* iBackground)
{
  const PYXPixelImageFormat imageFormat = iImage.GetFormat();
  if (!IsFittableFormat(imageFormat)) return nullptr;
  if (iWidth < 2 || iHeight < 2) return nullptr;
  int width = 0;
  int height = 0;
  iImage.GetSize(width, height);
  if (width == 0 || height == 0) return nullptr;
  const SpecReference imageSpec(PYXMMPIPixelColorSpec::BuildOrRetrievePixelColorSpecFromPixelImage(iImage));
  if (!imageSpec) return nullptr;

  PYXPixelImageFormat format = imageFormat;
  if (iBackground) {
    const SpecReference backgroundSpec(iBackground->GetColorSpec());
    if (!backgroundSpec || !FindBackgroundFormat(*backgroundSpec, format)) return nullptr;
  }

  // The cross products are formed in 64 bits: in 32 they overflow for
  // images and rectangles of a few ten thousand pixels a side, and the
  // comparison, and so the fit, would come out wrong.
  const int64_t imageByRectangle = static_cast<int64_t>(height) * iWidth;
  const int64_t rectangleByImage = static_cast<int64_t>(width) * iHeight;
  int fittedWidth = iWidth;
  int fittedHeight = iHeight;
  if (imageByRectangle == rectangleByImage) {
    if (!iBackground || format == imageFormat) {
      if (width == iWidth && height == iHeight) {
        iImage.AddRef();
        return &iImage;
      }
      return iImage.CreateZoomedImage(iWidth, iHeight, 3);
    }
  } else if (imageByRectangle < rectangleByImage) {
    // Relatively wider: the width fills the rectangle. The quotient is below
    // iHeight, so it fits an int.
    fittedHeight = static_cast<int>(imageByRectangle / width);
    if (fittedHeight < 1) fittedHeight = 1;
  } else {
    fittedWidth = static_cast<int>(rectangleByImage / height);
    if (fittedWidth < 1) fittedWidth = 1;
  }

  // A rectangle of more pixels than an image may have, or than memory
  // holds, gives null as promised rather than the allocation failure.
  ImageReference result;
  try {
    result.reset(new PYXPixelImage(iWidth, iHeight, format));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  if (!result->getSpec()) return nullptr;
  if (iBackground && !MatchBackground(*result, format, *iBackground)) return nullptr;

  ImageReference source;
  if (fittedWidth != iWidth || fittedHeight != iHeight) {
    source.reset(iImage.CreateZoomedImage(fittedWidth, fittedHeight, 3));
    if (!source) return nullptr;
  } else {
    iImage.AddRef();
    source.reset(&iImage);
  }
  const int inserted =
      result->InsertPixelImage((iWidth - fittedWidth) / 2, (iHeight - fittedHeight) / 2, *source, 0);
  source.reset();
  if (inserted != 0) return nullptr;
  return result.release();
}
