#include "PYXMMPIPixelColor.h"

#include <cmath>
#include <cstring>

PYXMMPIPixelColor::PYXMMPIPixelColor() = default;

PYXMMPIPixelColor::PYXMMPIPixelColor(PYXMMPIPixelColorSpec* iSpec, const unsigned char* iChannels)
{
  Set(iSpec, iChannels);
}

PYXMMPIPixelColor::PYXMMPIPixelColor(const PYXMMPIPixelColor& iOther)
    : _spec(iOther._spec), _byteCount(iOther._byteCount)
{
  if (_spec) _spec->AddRef();
  std::memcpy(_bytes, iOther._bytes, sizeof(_bytes));
}

PYXMMPIPixelColor& PYXMMPIPixelColor::operator=(const PYXMMPIPixelColor& iOther)
{
  // AddRef before Release, so that assigning a colour to itself (or to one
  // sharing its only reference) never frees the colorSpec.
  if (iOther._spec) iOther._spec->AddRef();
  if (_spec) _spec->Release();
  _spec = iOther._spec;
  _byteCount = iOther._byteCount;
  std::memmove(_bytes, iOther._bytes, sizeof(_bytes));
  return *this;
}

PYXMMPIPixelColor::~PYXMMPIPixelColor()
{
  if (_spec) _spec->Release();
}

void PYXMMPIPixelColor::Set(PYXMMPIPixelColorSpec* iSpec, const unsigned char* iChannels)
{
  // Iterators call this on every step with the same colorSpec: the reference
  // count is touched only when the colorSpec really changes.
  if (iSpec != _spec) {
    if (iSpec) iSpec->AddRef();
    if (_spec) _spec->Release();
    _spec = iSpec;
    _byteCount = iSpec ? iSpec->GetChannelCount() * iSpec->GetBytesPerChannel() : 0;
  }
  if (_byteCount > 0 && iChannels) {
    std::memcpy(_bytes, iChannels, static_cast<size_t>(_byteCount));
  } else {
    std::memset(_bytes, 0, sizeof(_bytes));
  }
}

int PYXMMPIPixelColor::HasSameColorWithSameSpecThan(const PYXMMPIPixelColor& iOther) const
{
  if (!_spec || !iOther._spec || _byteCount != iOther._byteCount) return 0;
  if (_spec != iOther._spec && !_spec->HasSameSpecThan(*iOther._spec)) return 0;
  return std::memcmp(_bytes, iOther._bytes, static_cast<size_t>(_byteCount)) == 0;
}

int PYXMMPIPixelColor::HasSameSpecAndColorThan(const PYXMMPIPixelColor& iOther) const
{
  return HasSameSpecThan(iOther) && HasSameColorWithSameSpecThan(iOther);
}

int PYXMMPIPixelColor::HasSameSpecThan(const PYXMMPIPixelColor& iOther) const
{
  if (!_spec || !iOther._spec) return 0;
  return _spec == iOther._spec || _spec->HasSameSpecThan(*iOther._spec);
}

PYXMMPIPixelColorSpec* PYXMMPIPixelColor::GetColorSpec() const
{
  if (_spec) _spec->AddRef();
  return _spec;
}

unsigned char PYXMMPIPixelColor::GetUCHARi(int iIndex) const
{
  if (!_spec || iIndex < 0 || iIndex >= _spec->GetChannelCount()) return 0;
  if (_spec->GetBytesPerChannel() == 1) return _bytes[iIndex];
  float value;
  std::memcpy(&value, _bytes + 4 * iIndex, sizeof(value));
  // The same clamp-and-round as the image's float-to-byte conversion; the
  // negated test sends NaN to 0.
  if (!(value > 0.0f)) return 0;
  if (value >= 1.0f) return 255;
  return static_cast<unsigned char>(std::lround(value * 255.0f));
}
