// A 256-entry tone curve from an 8-bit input level to an 8-bit output level.
//
// A ramp starts as the identity. Each Apply operation transforms the current
// output of every entry, so successive operations compose in the order they
// are called: ApplyBrightness(0.5) then ApplyNegative() maps 0 to 127.
//
// Arithmetic: every curve works on x = v / 255 in single precision (v the
// entry's current value) and stores its result y through the clamped store
// S(y): y x 255 + 0.5 truncated toward zero, then limited to 0..255. The
// curves are therefore bit-exact on every machine built without fused
// multiply-add. A result too large for an int, or a NaN, never reaches the
// integer conversion: large values store 255, NaN stores 0.
//
// The object is exactly the 256 bytes: no base, no virtual operation, no heap
// memory; copying a ramp copies the table.
#pragma once

#include "PYXMMediaRasterProcessorExport.h"

class PYXMMRP_EXPORT PYXMMIColorRamp {
 public:
  /// The identity: entry i is i.
  PYXMMIColorRamp();

  /// Back to the identity.
  void Reset();

  /// The 256 contiguous entries, entry i being the output for input level i.
  const unsigned char* GetRamp() const { return _ramp; }

  /// The output for input level iLevel.
  unsigned char Pick(unsigned char iLevel) const { return _ramp[iLevel]; }

  /// Adds iLevel (a fraction of full scale, clamped to -1..1) to every
  /// entry: S(x + d). 0 leaves the ramp unchanged.
  void ApplyBrightness(float iLevel);

  /// Stretches (iLevel > 0) or flattens (iLevel < 0) the curve about the
  /// mid-level 0.5; iLevel is clamped to -1..1 and 0 leaves the ramp
  /// unchanged. k > 0: S(x / (1 - k) - k / (1 - k) / 2); k < 0:
  /// S(x (1 + k) - k / 2). k = 1 is a hard threshold: entries below 128 go to
  /// 0, the others to 255. k = -1 maps every entry to 128.
  void ApplyContrast(float iLevel);

  /// S(x ^ (1 / g)) with g = iGamma clamped to 0.0001..3; a gamma above 1
  /// brightens, 1 leaves the ramp unchanged. The power is taken in double
  /// precision and rounded back to single. Gamma 0 (as 0.0001) sends every
  /// entry below 255 to 0.
  void ApplyGamma(float iGamma);

  /// 255 - v.
  void ApplyNegative();

  /// Reduces the ramp to iLevels evenly spaced levels from 0 to 255:
  /// S(floor(v n / 255) / (n - 1)). Only 2..254 levels change anything.
  void ApplyPosterize(unsigned int iLevels);

  /// Inverts (255 - v) every entry above the threshold level S(iThreshold);
  /// iThreshold is a fraction of full scale (0.5 gives the level 128).
  void ApplySolarize(float iThreshold);

  /// Maps iLow..iHigh (fractions of full scale) onto 0..255: levels at or
  /// below iLow go to 0, at or above iHigh to 255. iLow is clamped to 0..1
  /// and iHigh to iLow..1; (0, 1) and an empty range (iHigh <= iLow) leave
  /// the ramp unchanged.
  void ApplyStretch(float iLow, float iHigh);

 private:
  unsigned char* GetFirst() { return _ramp; }

  unsigned char _ramp[256];
};
