#include "PYXMMIColorRamp.h"

#include <cmath>
#include <type_traits>

static_assert(sizeof(PYXMMIColorRamp) == 256, "a ramp is its 256 entries and nothing else");
static_assert(std::is_trivially_copyable_v<PYXMMIColorRamp>, "copying a ramp copies the bytes");

namespace {

float Clamp(float iValue, float iLow, float iHigh)
{
  if (iValue < iLow) return iLow;
  if (iValue > iHigh) return iHigh;
  return iValue;
}

// The clamped store. The truncation is the defined one (toward zero, after
// adding 0.5), but it is done only on values already known to fit: a value
// of 255 or more stores 255 and anything not above 0, NaN included, stores 0,
// which is what the integer conversion followed by the clamp gives wherever
// it is defined.
unsigned char Store(float iY)
{
  const float scaled = iY * 255.0f + 0.5f;
  if (scaled >= 255.0f) return 255;
  if (!(scaled > 0.0f)) return 0;
  return static_cast<unsigned char>(static_cast<int>(scaled));
}

float Fraction(unsigned char iValue) { return static_cast<float>(iValue) / 255.0f; }

}  // namespace

PYXMMIColorRamp::PYXMMIColorRamp() { Reset(); }

void PYXMMIColorRamp::Reset()
{
  unsigned char* entry = GetFirst();
  for (int i = 0; i < 256; ++i) entry[i] = static_cast<unsigned char>(i);
}

void PYXMMIColorRamp::ApplyBrightness(float iLevel)
{
  if (iLevel == 0.0f) return;
  const float shift = Clamp(iLevel, -1.0f, 1.0f);
  unsigned char* entry = GetFirst();
  for (int i = 0; i < 256; ++i) entry[i] = Store(Fraction(entry[i]) + shift);
}

void PYXMMIColorRamp::ApplyContrast(float iLevel)
{
  if (iLevel == 0.0f) return;
  const float k = Clamp(iLevel, -1.0f, 1.0f);
  unsigned char* entry = GetFirst();
  if (k == 1.0f) {
    for (int i = 0; i < 256; ++i) entry[i] = entry[i] < 128 ? 0 : 255;
    return;
  }
  float slope;
  float offset;
  if (k > 0.0f) {
    slope = 1.0f / (1.0f - k);
    offset = -k * slope * 0.5f;
  } else {
    slope = 1.0f + k;
    offset = -k * 0.5f;
  }
  for (int i = 0; i < 256; ++i) entry[i] = Store(Fraction(entry[i]) * slope + offset);
}

void PYXMMIColorRamp::ApplyGamma(float iGamma)
{
  if (iGamma == 1.0f) return;
  const float exponent = 1.0f / Clamp(iGamma, 0.0001f, 3.0f);
  unsigned char* entry = GetFirst();
  // The power alone is taken in double precision, of the single-precision
  // operands, and rounded back to single before the store.
  for (int i = 0; i < 256; ++i) {
    const double power = std::pow(static_cast<double>(Fraction(entry[i])), static_cast<double>(exponent));
    entry[i] = Store(static_cast<float>(power));
  }
}

void PYXMMIColorRamp::ApplyNegative()
{
  unsigned char* entry = GetFirst();
  for (int i = 0; i < 256; ++i) entry[i] = static_cast<unsigned char>(255 - entry[i]);
}

void PYXMMIColorRamp::ApplyPosterize(unsigned int iLevels)
{
  if (iLevels < 2 || iLevels > 254) return;
  const float scale = static_cast<float>(iLevels) / 255.0f;
  const float step = 1.0f / static_cast<float>(iLevels - 1);
  unsigned char* entry = GetFirst();
  for (int i = 0; i < 256; ++i) {
    // The product is rounded to single before the floor; the floor (a whole
    // number below 255) times the step is exact in double, so rounding it to
    // single gives the single-precision product.
    const float bucket = static_cast<float>(entry[i]) * scale;
    entry[i] = Store(static_cast<float>(std::floor(static_cast<double>(bucket)) * step));
  }
}

void PYXMMIColorRamp::ApplySolarize(float iThreshold)
{
  const unsigned char threshold = Store(iThreshold);
  unsigned char* entry = GetFirst();
  for (int i = 0; i < 256; ++i) {
    if (entry[i] > threshold) entry[i] = static_cast<unsigned char>(255 - entry[i]);
  }
}

void PYXMMIColorRamp::ApplyStretch(float iLow, float iHigh)
{
  if (iLow == 0.0f && iHigh == 1.0f) return;
  const float low = Clamp(iLow, 0.0f, 1.0f);
  const float high = std::fmin(1.0f, std::fmax(low, iHigh));
  const float width = high - low;
  if (width <= 0.0f) return;
  const float scale = 1.0f / width;
  unsigned char* entry = GetFirst();
  for (int i = 0; i < 256; ++i) entry[i] = Store((Fraction(entry[i]) - low) * scale);
}
