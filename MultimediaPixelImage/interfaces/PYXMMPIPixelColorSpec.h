// Colour descriptions (ColorSpecs): what the channels of a pixel colour mean.
#pragma once

#include "PYXBaseUnknown.h"
#include "PYXPixelImageFormat.h"

class PYXMMPIColorSpace;
class PYXPixelImage;

/// Reference counted: every function that returns a colorSpec returns a new
/// reference that the caller gives up with Release.
class PYXMMPIPixelColorSpec : public PYXBaseUnknown {
 public:
  /// A new colorSpec for colours of iFormat (L, LA, RGB, RGBA, RGBFloat or
  /// RGBAFloat), recording the mode of iSpace; iSpace may be null (no colour
  /// space, mode PYXMMPIColorSpace::ModeUndefined) and is not kept. Null for
  /// the formats without pixel colours (Bilevel, Unsupported, other values).
  static PYXMMPIPixelColorSpec* CreatePixelColorSpec(PYXPixelImageFormat iFormat, PYXMMPIColorSpace* iSpace);

  /// The colorSpec of an image's pixels (its format, no colour space), as a new
  /// reference; null for images that have no pixel colours (Bilevel,
  /// Unsupported). Two calls give equal specs, not necessarily one object.
  static PYXMMPIPixelColorSpec* BuildOrRetrievePixelColorSpecFromPixelImage(const PYXPixelImage& iImage);

  /// Nonzero when both specs describe the same channels (same format and
  /// same colour space mode).
  int HasSameSpecThan(const PYXMMPIPixelColorSpec& iOther) const;

  /// Nonzero for RGBFloat and RGBAFloat.
  static int UsingFloatFormat(PYXPixelImageFormat iFormat);
  /// Nonzero for the byte formats L, LA, RGB and RGBA.
  static int UsingBaseFormat(PYXPixelImageFormat iFormat);

  PYXPixelImageFormat GetFormat() const { return _format; }
  /// Channels per colour (1 to 4) and bytes per channel (1, or 4 for floats).
  int GetChannelCount() const;
  int GetBytesPerChannel() const;

 protected:
  PYXMMPIPixelColorSpec(PYXPixelImageFormat iFormat, int iSpaceMode);

 private:
  PYXPixelImageFormat _format;
  int _spaceMode;
};
