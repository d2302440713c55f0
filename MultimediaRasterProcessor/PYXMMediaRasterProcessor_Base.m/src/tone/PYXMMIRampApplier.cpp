/*
 * Turns a choice of colour ramps into one look-up table per byte of a pixel, then has
 * PYXMMIMapPixelBytes run the whole buffer through them in place. LayoutOf supplies the pixel size
 * and the channel bit of each byte. One entry point shares a single ramp among the bytes picked by
 * a mask, the other takes a ramp per channel; in both, a byte without a ramp keeps a null table
 * and so its value.
 */
#include "tone/PYXMMIRampApplier.h"

#include <cstddef>

#include "tone/PYXMMIPixelByteMapper.h"
#include "PYXMMediaImageProcessor.h"

namespace {

// The channel bit of each byte of a pixel, for the four byte formats; an
// empty layout (bytes 0) for every other format.
struct ChannelLayout {
  int bytes;
  int bits[4];
};

ChannelLayout LayoutOf(PYXPixelImageFormat iFormat)
{
  switch (iFormat) {
    case L: return {1, {ChannelGrey}};
    case LA: return {2, {ChannelGrey, ChannelAlpha}};
    case RGB: return {3, {ChannelRed, ChannelGreen, ChannelBlue}};
    case RGBA: return {4, {ChannelRed, ChannelGreen, ChannelBlue, ChannelAlpha}};
    // Zero bytes is the mark by which both appliers refuse a format.
    default: return {0, {}};
  }
}

}  // namespace

HRESULT PYXInternal::PYXMMIApplyRamp(PYXPixelImage& ioImage, const PYXMMIColorRamp& iRamp, int iChannels)
{
  const ChannelLayout layout = LayoutOf(ioImage.GetFormat());
  if (layout.bytes == 0) return E_FAIL;
  unsigned char* pixels = ioImage.GetPixelsToModify();
  if (!pixels) return E_FAIL;

  int fullMask = 0;
  for (int b = 0; b < layout.bytes; ++b) fullMask |= layout.bits[b];
  // For RGB, red plus alpha leaves just red, while alpha alone leaves 0 and fails below.
  const int selected = iChannels & fullMask;
  if (selected == 0) return E_FAIL;

  const unsigned char* tables[4] = {nullptr, nullptr, nullptr, nullptr};
  for (int b = 0; b < layout.bytes; ++b) {
    if (selected & layout.bits[b]) tables[b] = iRamp.GetRamp();
  }
  PYXInternal::PYXMMIMapPixelBytes(pixels, PYXInternal::PYXMMIPixelCount(ioImage), layout.bytes, tables);
  return S_OK;
}

HRESULT PYXInternal::PYXMMIApplyRamps(PYXPixelImage& ioImage, const PYXMMIColorRamp* iGreyOrRed, const PYXMMIColorRamp* iGreen,
                         const PYXMMIColorRamp* iBlue, const PYXMMIColorRamp* iAlpha)
{
  const PYXPixelImageFormat format = ioImage.GetFormat();
  const ChannelLayout layout = LayoutOf(format);
  if (layout.bytes == 0) return E_FAIL;
  unsigned char* pixels = ioImage.GetPixelsToModify();
  if (!pixels) return E_FAIL;

  // The ramp of each byte of the pixel; the alpha ramp goes with the last
  // byte of LA and RGBA.
  const PYXMMIColorRamp* ramps[4] = {iGreyOrRed, iGreen, iBlue, iAlpha};
  // Byte 1 of LA is alpha, but slot 1 holds the green ramp, which would otherwise be applied to
  // it.
  if (format == LA) ramps[1] = iAlpha;
  bool any = false;
  // Slots past the pixel's bytes do not count: an RGB image given just an alpha ramp fails here.
  for (int b = 0; b < layout.bytes; ++b) any = any || ramps[b] != nullptr;
  if (!any) return E_FAIL;

  const unsigned char* tables[4] = {nullptr, nullptr, nullptr, nullptr};
  for (int b = 0; b < layout.bytes; ++b) {
    if (ramps[b]) tables[b] = ramps[b]->GetRamp();
  }
  PYXInternal::PYXMMIMapPixelBytes(pixels, PYXInternal::PYXMMIPixelCount(ioImage), layout.bytes, tables);
  return S_OK;
}
