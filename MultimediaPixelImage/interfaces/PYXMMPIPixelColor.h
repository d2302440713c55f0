// A pixel colour value together with its colour description (ColorSpec).
#pragma once

#include "PYXMMPIPixelColorSpec.h"

class PYXMMPIPixelColor {
 public:
  /// Room for the largest pixel: four 32-bit floats.
  static constexpr int MaxBytes = 16;

  /// No colorSpec and no channels; equal to no other colour.
  PYXMMPIPixelColor();
  /// A colour of iSpec with its channel bytes copied from iChannels (one
  /// byte per channel for byte formats, four per channel for floats). The
  /// colour holds its own reference to iSpec.
  PYXMMPIPixelColor(PYXMMPIPixelColorSpec* iSpec, const unsigned char* iChannels);
  PYXMMPIPixelColor(const PYXMMPIPixelColor& iOther);
  PYXMMPIPixelColor& operator=(const PYXMMPIPixelColor& iOther);
  ~PYXMMPIPixelColor();

  /// Nonzero when the channel values are equal; the caller already knows
  /// that both specs are the same (colours of different specs are unequal).
  /// Float channels are compared bit for bit: 0.0 and -0.0 differ, and a
  /// NaN equals the same NaN. A colour without a colorSpec equals nothing.
  int HasSameColorWithSameSpecThan(const PYXMMPIPixelColor& iOther) const;
  /// Nonzero when both the specs and the channel values are equal.
  int HasSameSpecAndColorThan(const PYXMMPIPixelColor& iOther) const;
  /// Nonzero when both colours have the same colorSpec.
  int HasSameSpecThan(const PYXMMPIPixelColor& iOther) const;

  /// A new reference to the colorSpec (the caller releases it), or null.
  PYXMMPIPixelColorSpec* GetColorSpec() const;
  /// Channel iIndex as a byte: byte channels as they are; float channels
  /// clamped to 0..1, scaled by 255 and rounded half away from zero (NaN
  /// gives 0), as the image's float-to-byte conversion does. 0 for an index
  /// outside the colorSpec's channels or a colour without a colorSpec.
  unsigned char GetUCHARi(int iIndex) const;

  /// Replaces the value: the colorSpec (a reference is taken when it changes;
  /// null makes the colorSpec-less) and its channel bytes copied from
  /// iChannels (null: all zero). Setting the same colorSpec again costs one
  /// copy of the bytes, which is what iterators do on every step.
  void Set(PYXMMPIPixelColorSpec* iSpec, const unsigned char* iChannels);

 private:
  PYXMMPIPixelColorSpec* _spec = nullptr;
  int _byteCount = 0;
  unsigned char _bytes[MaxBytes] = {};
};
