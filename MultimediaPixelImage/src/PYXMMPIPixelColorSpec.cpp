/*
 * Describes a pixel layout as a format plus a colour space mode, from which channel count and
 * sample size are derived. Creation goes through CreatePixelColorSpec, which gives null for a
 * format that is neither byte nor float.
 */
#include "PYXMMPIPixelColorSpec.h"

#include "PYXMMPIColorSpace.h"
#include "PYXPixelImage.h"

PYXMMPIPixelColorSpec::PYXMMPIPixelColorSpec(PYXPixelImageFormat iFormat, int iSpaceMode)
    : _format(iFormat), _spaceMode(iSpaceMode)
{
}

PYXMMPIPixelColorSpec* PYXMMPIPixelColorSpec::CreatePixelColorSpec(PYXPixelImageFormat iFormat,
                                                                   PYXMMPIColorSpace* iSpace)
{
  if (!UsingBaseFormat(iFormat) && !UsingFloatFormat(iFormat)) return nullptr;
  // Only the mode is copied, so the spec keeps no pointer to iSpace.
  return new PYXMMPIPixelColorSpec(iFormat, iSpace ? iSpace->GetMode() : PYXMMPIColorSpace::ModeUndefined);
}

PYXMMPIPixelColorSpec* PYXMMPIPixelColorSpec::BuildOrRetrievePixelColorSpecFromPixelImage(const PYXPixelImage& iImage)
{
  // Each call builds a new spec with an undefined mode; specs of two images therefore match by
  // value, not by address.
  return CreatePixelColorSpec(iImage.GetFormat(), nullptr);
}

int PYXMMPIPixelColorSpec::HasSameSpecThan(const PYXMMPIPixelColorSpec& iOther) const
{
  return _format == iOther._format && _spaceMode == iOther._spaceMode;
}

int PYXMMPIPixelColorSpec::UsingFloatFormat(PYXPixelImageFormat iFormat)
{
  return iFormat == RGBFloat || iFormat == RGBAFloat;
}

int PYXMMPIPixelColorSpec::UsingBaseFormat(PYXPixelImageFormat iFormat)
{
  return iFormat == L || iFormat == LA || iFormat == RGB || iFormat == RGBA;
}

int PYXMMPIPixelColorSpec::GetChannelCount() const
{
  return PYXChannelCount(_format);
}

int PYXMMPIPixelColorSpec::GetBytesPerChannel() const
{
  return UsingFloatFormat(_format) ? 4 : 1;
}
