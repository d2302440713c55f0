// The tone operations: each shapes one or more colour ramps and passes the
// image's own bytes through them.
#include <cstddef>

#include "PYXMMIColorRamp.h"
#include "tone/PYXMMIPixelByteMapper.h"
#include "tone/PYXMMIRampApplier.h"
#include "PYXMMediaImageProcessor.h"

namespace {

// The answer of the answer-only mode shared by most tone operations.
HRESULT StandardAnswer(const PYXPixelImage& iImage)
{
  const PYXPixelImageFormat format = iImage.GetFormat();
  return (format == Bilevel || format == Unsupported) ? E_FAIL : S_OK;
}

// Builds a ramp, lets iShape work on it and applies it through iChannels.
template <typename Shape>
HRESULT ApplyShapedRamp(PYXPixelImage& ioImage, int iChannels, Shape iShape)
{
  PYXMMIColorRamp ramp;
  iShape(ramp);
  return PYXInternal::PYXMMIApplyRamp(ioImage, ramp, iChannels);
}

// Minimum and maximum of each byte of the pixel over the whole image. An
// empty image leaves minimum 255 and maximum 0, a range that stretching
// takes as no change.
struct ChannelRange {
  unsigned char minimum[4] = {255, 255, 255, 255};
  unsigned char maximum[4] = {0, 0, 0, 0};
};

// One pass over the pixels, the pixel size a constant so that the channels
// are kept apart without any test per byte.
template <int Bytes>
ChannelRange MeasureChannelsOf(const unsigned char* iPixels, std::size_t iPixelCount)
{
  ChannelRange range;
  for (std::size_t i = 0; i < iPixelCount; ++i) {
    const unsigned char* pixel = iPixels + i * Bytes;
    for (int b = 0; b < Bytes; ++b) {
      range.minimum[b] = pixel[b] < range.minimum[b] ? pixel[b] : range.minimum[b];
      range.maximum[b] = pixel[b] > range.maximum[b] ? pixel[b] : range.maximum[b];
    }
  }
  return range;
}

ChannelRange MeasureChannels(const unsigned char* iPixels, std::size_t iPixelCount, int iBytesPerPixel)
{
  switch (iBytesPerPixel) {
    case 1: return MeasureChannelsOf<1>(iPixels, iPixelCount);
    case 2: return MeasureChannelsOf<2>(iPixels, iPixelCount);
    case 3: return MeasureChannelsOf<3>(iPixels, iPixelCount);
    default: return MeasureChannelsOf<4>(iPixels, iPixelCount);  // RGBA, the only other byte format
  }
}

void StretchToRange(PYXMMIColorRamp& ioRamp, const ChannelRange& iRange, int iByte)
{
  // The fractions are single precision, like the ramp's own arithmetic.
  ioRamp.ApplyStretch(static_cast<float>(iRange.minimum[iByte]) / 255.0f,
                      static_cast<float>(iRange.maximum[iByte]) / 255.0f);
}

}  // namespace

HRESULT PYXMMediaImageProcessor::Brightness(PYXPixelImage& ioImage, float iLevel, int iChannels, PYXMMIProgress,
                                            unsigned char iApply)
{
  if (!iApply) return StandardAnswer(ioImage);
  if (iLevel == 0.0f) return S_OK;
  return ApplyShapedRamp(ioImage, iChannels, [&](PYXMMIColorRamp& ioRamp) { ioRamp.ApplyBrightness(iLevel); });
}

HRESULT PYXMMediaImageProcessor::Contrast(PYXPixelImage& ioImage, float iLevel, int iChannels, PYXMMIProgress,
                                          unsigned char iApply)
{
  if (!iApply) return StandardAnswer(ioImage);
  if (iLevel == 0.0f) return S_OK;
  return ApplyShapedRamp(ioImage, iChannels, [&](PYXMMIColorRamp& ioRamp) { ioRamp.ApplyContrast(iLevel); });
}

HRESULT PYXMMediaImageProcessor::Gamma(PYXPixelImage& ioImage, float iGamma, int iChannels, PYXMMIProgress,
                                       unsigned char iApply)
{
  if (!iApply) return StandardAnswer(ioImage);
  if (iGamma == 1.0f) return S_OK;
  return ApplyShapedRamp(ioImage, iChannels, [&](PYXMMIColorRamp& ioRamp) { ioRamp.ApplyGamma(iGamma); });
}

HRESULT PYXMMediaImageProcessor::Negative(PYXPixelImage& ioImage, int iChannels, PYXMMIProgress,
                                          unsigned char iApply)
{
  if (!iApply) return StandardAnswer(ioImage);
  return ApplyShapedRamp(ioImage, iChannels, [](PYXMMIColorRamp& ioRamp) { ioRamp.ApplyNegative(); });
}

HRESULT PYXMMediaImageProcessor::Solarize(PYXPixelImage& ioImage, float iThreshold, int iChannels, PYXMMIProgress,
                                          unsigned char iApply)
{
  if (!iApply) return StandardAnswer(ioImage);
  return ApplyShapedRamp(ioImage, iChannels, [&](PYXMMIColorRamp& ioRamp) { ioRamp.ApplySolarize(iThreshold); });
}

HRESULT PYXMMediaImageProcessor::Posterize(PYXPixelImage& ioImage, unsigned int iLevels, int iChannels,
                                           PYXMMIProgress, unsigned char iApply)
{
  if (!iApply) return StandardAnswer(ioImage);
  if (iLevels < 2 || iLevels > 255) return E_FAIL;
  // 255 levels of 0..255 is every level: nothing to do.
  if (iLevels == 255) return S_OK;
  return ApplyShapedRamp(ioImage, iChannels, [&](PYXMMIColorRamp& ioRamp) { ioRamp.ApplyPosterize(iLevels); });
}

HRESULT PYXMMediaImageProcessor::AdjustColor(PYXPixelImage& ioImage, float iBrightness, float iContrast,
                                             float iGamma, int iChannels, PYXMMIProgress, unsigned char iApply)
{
  if (!iApply) return StandardAnswer(ioImage);
  // Written as "not neutral" so that a NaN counts as set.
  const bool brightnessSet = !(iBrightness == 0.0f);
  const bool contrastSet = !(iContrast == 0.0f);
  const bool gammaSet = !(iGamma == 1.0f);
  if (!brightnessSet && !contrastSet && !gammaSet) return S_OK;
  return ApplyShapedRamp(ioImage, iChannels, [&](PYXMMIColorRamp& ioRamp) {
    if (brightnessSet) ioRamp.ApplyBrightness(iBrightness);
    if (contrastSet) ioRamp.ApplyContrast(iContrast);
    if (gammaSet) ioRamp.ApplyGamma(iGamma);
  });
}

HRESULT PYXMMediaImageProcessor::Balance(PYXPixelImage& ioImage, float iRed, float iGreen, float iBlue,
                                         PYXMMIProgress, unsigned char iApply)
{
  // These tests come before the answer-only test, so they decide its answer.
  const PYXPixelImageFormat format = ioImage.GetFormat();
  if (format != RGB && format != RGBA) return E_FAIL;
  unsigned char* pixels = ioImage.GetPixelsToModify();
  if (!pixels) return E_FAIL;
  if (!iApply) return S_OK;

  PYXMMIColorRamp red;
  PYXMMIColorRamp green;
  PYXMMIColorRamp blue;
  red.ApplyBrightness(iRed);
  green.ApplyBrightness(iGreen);
  blue.ApplyBrightness(iBlue);

  // The alpha byte of RGBA has no table: it is left as it is.
  const unsigned char* tables[4] = {red.GetRamp(), green.GetRamp(), blue.GetRamp(), nullptr};
  PYXInternal::PYXMMIMapPixelBytes(pixels, PYXInternal::PYXMMIPixelCount(ioImage), format == RGBA ? 4 : 3, tables);
  return S_OK;
}

HRESULT PYXMMediaImageProcessor::StretchHistogram(PYXPixelImage& ioImage, int iChannels, PYXMMIProgress,
                                                  unsigned char iApply)
{
  if (!iApply) return S_OK;
  const unsigned char* pixels = ioImage.GetPixelsToModify();
  if (!pixels) return E_FAIL;

  const PYXPixelImageFormat format = ioImage.GetFormat();
  const int bytesPerPixel = ioImage.GetbytesPerPixel();
  if (format != L && format != LA && format != RGB && format != RGBA) return E_FAIL;
  const ChannelRange range = MeasureChannels(pixels, PYXInternal::PYXMMIPixelCount(ioImage), bytesPerPixel);

  if (format == L) {
    PYXMMIColorRamp grey;
    StretchToRange(grey, range, 0);
    return PYXInternal::PYXMMIApplyRamp(ioImage, grey, iChannels);
  }

  // A channel's ramp exists only when the mask selects the channel; the
  // applier fails when none does, before it writes anything.
  PYXMMIColorRamp ramps[4];
  const PYXMMIColorRamp* selected[4] = {nullptr, nullptr, nullptr, nullptr};
  auto select = [&](int iBit, int iByte, int iSlot) {
    if (!(iChannels & iBit)) return;
    StretchToRange(ramps[iSlot], range, iByte);
    selected[iSlot] = &ramps[iSlot];
  };
  if (format == LA) {
    select(ChannelGrey, 0, 0);
    select(ChannelAlpha, 1, 3);
  } else {
    select(ChannelRed, 0, 0);
    select(ChannelGreen, 1, 1);
    select(ChannelBlue, 2, 2);
    if (format == RGBA) select(ChannelAlpha, 3, 3);
  }
  return PYXInternal::PYXMMIApplyRamps(ioImage, selected[0], selected[1], selected[2], selected[3]);
}
