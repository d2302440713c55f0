/*
 * Stores an image in one of two shapes and converts, copies, flips, pastes and scales it. Byte and
 * float formats keep one unpadded block in _pixels, owned or borrowed according to _ownsPixels;
 * Bilevel keeps one CCITT-coded buffer per row in _runs, with its length at the same index of
 * _runsLength. Reset and Modify replace the whole state and refresh _spec with it. Duplicate
 * converts between formats, and ChangeFormat, InsertPixelImage and the Bilevel branch of
 * CreateZoomedImage build on it. Images returned by pointer are new ones for the caller to
 * Release.
 */
#include "PYXPixelImage.h"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "CCITT.h"

namespace {

bool IsKnownFormat(PYXPixelImageFormat iFormat)
{
  return PYXIsByteFormat(iFormat) || PYXIsFloatFormat(iFormat) || iFormat == Bilevel;
}

// Images hold at most INT_MAX pixels, so that width x height is an int for
// every caller; anything larger is refused as an allocation failure rather
// than wrapped.
bool HasAddressablePixelCount(int iWidth, int iHeight)
{
  // The product is taken in 64 bits, so it cannot wrap before the comparison: 46340 x 46340 =
  // 2147395600 passes, 46341 x 46341 = 2147488281 does not. Negative sizes count as 0.
  return static_cast<int64_t>(std::max(iWidth, 0)) * std::max(iHeight, 0) <= std::numeric_limits<int>::max();
}

// Bytes of a w x h buffer of iBytesPerPixel.
size_t BufferBytes(int iWidth, int iHeight, int iBytesPerPixel)
{
  if (!HasAddressablePixelCount(iWidth, iHeight)) throw std::bad_alloc();
  return static_cast<size_t>(iWidth) * static_cast<size_t>(iHeight) * static_cast<size_t>(iBytesPerPixel);
}

// Bit rows start on a byte boundary, so the width is rounded up to whole bytes: 8 pixels take 1
// byte, 9 take 2.
size_t BitRowBytes(int iWidth) { return (static_cast<size_t>(iWidth) + 7) / 8; }

unsigned char LumaOf(unsigned int iR, unsigned int iG, unsigned int iB)
{
  // Integer division truncates: pure red gives 2125 * 255 / 10000 = 54. The largest sum, 255 *
  // 10000, fits easily in an unsigned int.
  return static_cast<unsigned char>((2125 * iR + 7154 * iG + 721 * iB) / 10000);
}

unsigned char FloatToByte(float iValue)
{
  // Values outside 0 to 1 saturate instead of wrapping in the cast; 0.5 becomes 127.5 and rounds
  // to 128.
  const float clamped = std::clamp(iValue, 0.0f, 1.0f);
  return static_cast<unsigned char>(std::lround(clamped * 255.0f));
}

// Every conversion goes through one of two canonical rows: RGBA bytes for
// the byte and Bilevel formats, RGBA floats for the float formats. Grey
// enters as (g, g, g) and leaves by the luma, whose weights sum to 10000,
// so grey survives a round trip through colour exactly.
void RowToRGBA8(PYXPixelImageFormat iFormat, const unsigned char* iRow, int iWidth, unsigned char* oRGBA)
{
  for (int x = 0; x < iWidth; ++x) {
    unsigned char* out = oRGBA + 4 * x;
    switch (iFormat) {
      case L: out[0] = out[1] = out[2] = iRow[x]; out[3] = 255; break;
      case LA: out[0] = out[1] = out[2] = iRow[2 * x]; out[3] = iRow[2 * x + 1]; break;
      case RGB: std::memcpy(out, iRow + 3 * x, 3); out[3] = 255; break;
      case RGBA: std::memcpy(out, iRow + 4 * x, 4); break;
      case Bilevel: {
        // The leftmost pixel is the highest bit of its byte, and a set bit is black. Pixel 10 is
        // read from byte 1, shifted right by 7 - 2 = 5.
        const bool black = (iRow[x >> 3] >> (7 - (x & 7))) & 1u;
        out[0] = out[1] = out[2] = black ? 0 : 255;
        out[3] = 255;
        break;
      }
      default: break;
    }
  }
}

void RGBA8ToRow(PYXPixelImageFormat iFormat, const unsigned char* iRGBA, int iWidth, unsigned char* oRow)
{
  // The Bilevel case below only sets bits for black pixels, so the row has to start out all white.
  if (iFormat == Bilevel) std::memset(oRow, 0, BitRowBytes(iWidth));
  for (int x = 0; x < iWidth; ++x) {
    const unsigned char* in = iRGBA + 4 * x;
    switch (iFormat) {
      case L: oRow[x] = LumaOf(in[0], in[1], in[2]); break;
      case LA: oRow[2 * x] = LumaOf(in[0], in[1], in[2]); oRow[2 * x + 1] = in[3]; break;
      case RGB: std::memcpy(oRow + 3 * x, in, 3); break;
      case RGBA: std::memcpy(oRow + 4 * x, in, 4); break;
      case Bilevel:
        // Luma 127 and below turns black, 128 and above white. Alpha plays no part, so a fully
        // transparent black pixel still becomes black.
        if (LumaOf(in[0], in[1], in[2]) < 128) oRow[x >> 3] |= static_cast<unsigned char>(0x80u >> (x & 7));
        break;
      default: break;
    }
  }
}

void FloatRowToRGBAF(PYXPixelImageFormat iFormat, const float* iRow, int iWidth, float* oRGBA)
{
  const int channels = iFormat == RGBFloat ? 3 : 4;
  for (int x = 0; x < iWidth; ++x) {
    std::memcpy(oRGBA + 4 * x, iRow + channels * x, sizeof(float) * channels);
    // A source without alpha counts as opaque, matching the 255 that the byte rows use.
    if (channels == 3) oRGBA[4 * x + 3] = 1.0f;
  }
}

void RGBAFToFloatRow(PYXPixelImageFormat iFormat, const float* iRGBA, int iWidth, float* oRow)
{
  const int channels = iFormat == RGBFloat ? 3 : 4;
  for (int x = 0; x < iWidth; ++x) std::memcpy(oRow + channels * x, iRGBA + 4 * x, sizeof(float) * channels);
}

}  // namespace

PYXPixelImage::PYXPixelImage(int iWidth, int iHeight, PYXPixelImageFormat iFormat)
{
  Reset(iWidth, iHeight, iFormat);
}

PYXPixelImage::PYXPixelImage(int iWidth, int iHeight, PYXPixelImageFormat iFormat, unsigned char* iPixels,
                             PYXDeallocatePixels iMode)
{
  // When Modify refuses the arguments it has not touched iPixels, so the buffer still belongs to
  // the caller whatever iMode says, and this object becomes a blank image instead.
  if (Modify(iWidth, iHeight, iFormat, iPixels, iMode) != 0) Reset(iWidth, iHeight, iFormat);
}

PYXPixelImage::~PYXPixelImage()
{
  FreePixels();
  FreeRuns();
}

void PYXPixelImage::FreePixels()
{
  // A borrowed buffer is only forgotten here, since its owner frees it. Clearing both members
  // makes a second call harmless.
  if (_ownsPixels) ::operator delete(_pixels);
  _pixels = nullptr;
  _ownsPixels = false;
}

void PYXPixelImage::FreeRuns()
{
  // Each row is its own allocation, released with ::operator delete, so whatever is stored in
  // _runs must come from the matching ::operator new.
  for (unsigned char* run : _runs) ::operator delete(run);
  _runs.clear();
  _runsLength.clear();
}

// A fresh image of the given size and format with zeroed pixels (Bilevel: white).
void PYXPixelImage::Reset(int iWidth, int iHeight, PYXPixelImageFormat iFormat)
{
  FreePixels();
  FreeRuns();
  _width = std::max(iWidth, 0);
  _height = std::max(iHeight, 0);
  // An unknown format is stored as Unsupported, which the branch below turns into an image of 0 x
  // 0 without pixels.
  _format = IsKnownFormat(iFormat) ? iFormat : Unsupported;
  if (!HasAddressablePixelCount(_width, _height)) throw std::bad_alloc();
  if (_format == Unsupported) {
    _width = _height = 0;
  } else if (_format == Bilevel) {
    // All white rows of one width code alike, so a single row is encoded and then copied. Every
    // row still needs a buffer of its own, because rows are replaced and freed one by one.
    std::vector<unsigned char> white(BitRowBytes(_width), 0);
    unsigned char* coded = nullptr;
    const unsigned int length = CCITT::encode(coded, white.data(), static_cast<unsigned int>(_width));
    _runs.assign(static_cast<size_t>(_height), nullptr);
    _runsLength.assign(static_cast<size_t>(_height), length);
    for (int row = 0; row < _height; ++row) {
      _runs[row] = static_cast<unsigned char*>(::operator new(length ? length : 1));
      std::memcpy(_runs[row], coded, length);
    }
    ::operator delete(coded);
  } else {
    const size_t bytes = BufferBytes(_width, _height, PYXBytesPerPixel(_format));
    if (bytes > 0) {
      _pixels = static_cast<unsigned char*>(::operator new(bytes));
      std::memset(_pixels, 0, bytes);
      _ownsPixels = true;
    }
  }
  // The spec is a stored copy of size and format, so any code that changes those members has to
  // renew it as well.
  _spec = PYXPixelImageSpec{_width, _height, _format, PYXBytesPerPixel(_format)};
}

PYXPixelImage& PYXPixelImage::operator=(const PYXPixelImage& iOther)
{
  // Reset frees this object's pixels before the copy, which would destroy the source in a
  // self-assignment.
  if (this == &iOther) return *this;
  PYXBaseUnknown::operator=(iOther);
  // Allocates storage of the source's shape, so the result owns its pixels even when the source
  // only borrows its own.
  Reset(iOther._width, iOther._height, iOther._format);
  if (_format == Bilevel) {
    for (int row = 0; row < _height; ++row) {
      ::operator delete(_runs[row]);
      // Coded rows differ in length, so the white rows that Reset made cannot be reused and each
      // gets a buffer of the source row's size.
      const unsigned int length = iOther._runsLength[row];
      _runs[row] = static_cast<unsigned char*>(::operator new(length ? length : 1));
      if (length) std::memcpy(_runs[row], iOther._runs[row], length);
      _runsLength[row] = length;
    }
  } else if (_pixels && iOther._pixels) {
    std::memcpy(_pixels, iOther._pixels, BufferBytes(_width, _height, PYXBytesPerPixel(_format)));
  }
  return *this;
}

void PYXPixelImage::GetSize(int& oWidth, int& oHeight) const
{
  oWidth = _width;
  oHeight = _height;
}

int PYXPixelImage::GetbytesPerPixel() const { return PYXBytesPerPixel(_format); }

int PYXPixelImage::GetBitsPerPixel() const { return _format == Bilevel ? 1 : 8 * PYXBytesPerPixel(_format); }

// Null for float and Bilevel images, so a caller cannot mistake floats or coded rows for byte
// samples.
const unsigned char* PYXPixelImage::GetPixelsToRead() const { return PYXIsByteFormat(_format) ? _pixels : nullptr; }

unsigned char* PYXPixelImage::GetPixelsToModify() { return PYXIsByteFormat(_format) ? _pixels : nullptr; }

const float* PYXPixelImage::GetFloatingPixelsToRead() const
{
  return PYXIsFloatFormat(_format) ? reinterpret_cast<const float*>(_pixels) : nullptr;
}

float* PYXPixelImage::GetFloatingPixelsToModify()
{
  return PYXIsFloatFormat(_format) ? reinterpret_cast<float*>(_pixels) : nullptr;
}

float* PYXPixelImage::GetFloatingScanLineToModify(int iRow)
{
  float* pixels = GetFloatingPixelsToModify();
  if (!pixels || iRow < 0 || iRow >= _height) return nullptr;
  // Dividing the bytes per pixel by 4 gives floats per pixel: row 2 of an RGBFloat image 10 wide
  // starts at float 2 * 10 * 3 = 60.
  return pixels + static_cast<size_t>(iRow) * _width * (PYXBytesPerPixel(_format) / 4);
}

// Returns a reference so that callers can replace the row's buffer; a replacement is later freed
// with ::operator delete, and its length has to be set through GetPixelsRunsLength.
unsigned char*& PYXPixelImage::GetPixelsRuns(int iRow)
{
  if (_format != Bilevel || iRow < 0 || iRow >= _height) {
    // There is no row to refer to, so a scratch member stands in. It is cleared on each such call,
    // so a value written through an earlier reference does not come back.
    _scratchRuns = nullptr;
    return _scratchRuns;
  }
  return _runs[iRow];
}

unsigned int& PYXPixelImage::GetPixelsRunsLength(int iRow)
{
  if (_format != Bilevel || iRow < 0 || iRow >= _height) {
    _scratchRunsLength = 0;
    return _scratchRunsLength;
  }
  return _runsLength[iRow];
}

unsigned int PYXPixelImage::GetPixelsRunsLength(int iRow) const
{
  if (_format != Bilevel || iRow < 0 || iRow >= _height) return 0;
  return _runsLength[iRow];
}

// Replaces size, format and pixels, returning 0 on success. Every refusal returns 1 before
// anything changes. Except for Bilevel, iPixels is adopted without a copy, so in the modes other
// than PYXDeallocateWithDelete the caller must keep it alive as long as this image uses it.
int PYXPixelImage::Modify(int iWidth, int iHeight, PYXPixelImageFormat iFormat, unsigned char* iPixels,
                          PYXDeallocatePixels iMode)
{
  if (iWidth < 0 || iHeight < 0 || !IsKnownFormat(iFormat) || !HasAddressablePixelCount(iWidth, iHeight)) return 1;
  // A null buffer is accepted only for an image with no pixels.
  if (!iPixels && iWidth > 0 && iHeight > 0) return 1;
  if (iFormat == Bilevel) {
    // The buffer holds packed bit rows; they are coded, and the buffer is
    // not kept.
    Reset(iWidth, iHeight, Bilevel);
    const size_t rowBytes = BitRowBytes(iWidth);
    for (int row = 0; row < iHeight; ++row) {
      ::operator delete(_runs[row]);
      _runs[row] = nullptr;
      // The encoder stores the new row buffer through the reference to _runs[row], which is why
      // the old one is freed and nulled first.
      _runsLength[row] = CCITT::encode(_runs[row], iPixels + row * rowBytes, static_cast<unsigned int>(iWidth));
    }
    // The rows are coded by now, so a buffer handed over for deletion can go; in other modes it
    // stays with the caller.
    if (iMode == PYXDeallocateWithDelete) ::operator delete(iPixels);
    return 0;
  }
  FreePixels();
  FreeRuns();
  _width = iWidth;
  _height = iHeight;
  _format = iFormat;
  _pixels = iPixels;
  _ownsPixels = iMode == PYXDeallocateWithDelete && iPixels != nullptr;
  _spec = PYXPixelImageSpec{_width, _height, _format, PYXBytesPerPixel(_format)};
  return 0;
}

// Converts in place, returning 0 on success or when the format is already right. Pixel pointers
// obtained before a real conversion must not be used afterwards.
int PYXPixelImage::ChangeFormat(PYXPixelImageFormat iFormat)
{
  if (_format == Unsupported || !IsKnownFormat(iFormat)) return 1;
  if (iFormat == _format) return 0;
  PYXPixelImage* converted = Duplicate(iFormat);
  if (!converted) return 1;
  // Take over the converted pixels, keeping this object (and its count).
  std::swap(_width, converted->_width);
  std::swap(_height, converted->_height);
  std::swap(_format, converted->_format);
  std::swap(_pixels, converted->_pixels);
  std::swap(_ownsPixels, converted->_ownsPixels);
  std::swap(_runs, converted->_runs);
  std::swap(_runsLength, converted->_runsLength);
  std::swap(_spec, converted->_spec);
  // After the swaps this object's former pixels and rows belong to the temporary, which lets go of
  // them, respecting the ownership flag swapped along with them.
  converted->Release();
  return 0;
}

PYXPixelImage* PYXPixelImage::Duplicate() const
{
  if (_format == Unsupported) return nullptr;
  // Starts empty because the assignment below allocates the real storage.
  PYXPixelImage* copy = new PYXPixelImage(0, 0, _format);
  *copy = *this;
  return copy;
}

// Converts row by row: the source row is widened to canonical RGBA, changed between bytes and
// floats if the two formats differ in kind, then narrowed into the copy. Unsupported on either
// side gives null.
PYXPixelImage* PYXPixelImage::Duplicate(PYXPixelImageFormat iFormat) const
{
  if (_format == Unsupported || !IsKnownFormat(iFormat)) return nullptr;
  if (iFormat == _format) return Duplicate();
  PYXPixelImage* copy = new PYXPixelImage(_width, _height, iFormat);
  const int w = _width;
  const bool fromFloat = PYXIsFloatFormat(_format);
  const bool toFloat = PYXIsFloatFormat(iFormat);
  const size_t srcBpp = static_cast<size_t>(PYXBytesPerPixel(_format));
  const size_t dstBpp = static_cast<size_t>(PYXBytesPerPixel(iFormat));
  std::vector<unsigned char> rgba8(4 * static_cast<size_t>(w));
  std::vector<float> rgbaF(4 * static_cast<size_t>(w));
  // One bit row is enough: equal formats returned above, so at most one side is Bilevel.
  std::vector<unsigned char> bits(_format == Bilevel || iFormat == Bilevel ? BitRowBytes(w) : 0);
  for (int y = 0; y < _height; ++y) {
    // Source row into a canonical row.
    if (fromFloat) {
      FloatRowToRGBAF(_format, reinterpret_cast<const float*>(_pixels) + y * (srcBpp / 4) * w, w, rgbaF.data());
      if (!toFloat)
        for (size_t i = 0; i < rgbaF.size(); ++i) rgba8[i] = FloatToByte(rgbaF[i]);
    } else {
      const unsigned char* row = _pixels + y * srcBpp * w;
      if (_format == Bilevel) {
        // Clears what the previous row left, so that decoding starts from white.
        std::fill(bits.begin(), bits.end(), 0);
        CCITT::decode(bits.data(), _runs[y], _runsLength[y], static_cast<unsigned int>(w));
        row = bits.data();
      }
      RowToRGBA8(_format, row, w, rgba8.data());
      if (toFloat)
        for (size_t i = 0; i < rgba8.size(); ++i) rgbaF[i] = rgba8[i] / 255.0f;
    }
    // Canonical row into the copy.
    if (toFloat) {
      RGBAFToFloatRow(iFormat, rgbaF.data(), w, reinterpret_cast<float*>(copy->_pixels) + y * (dstBpp / 4) * w);
    } else if (iFormat == Bilevel) {
      RGBA8ToRow(Bilevel, rgba8.data(), w, bits.data());
      ::operator delete(copy->_runs[y]);
      copy->_runs[y] = nullptr;
      copy->_runsLength[y] = CCITT::encode(copy->_runs[y], bits.data(), static_cast<unsigned int>(w));
    } else {
      RGBA8ToRow(iFormat, rgba8.data(), w, copy->_pixels + y * dstBpp * w);
    }
  }
  return copy;
}

int PYXPixelImage::InvertLineProgression()
{
  if (_format == Unsupported) return 1;
  if (_format == Bilevel) {
    // Only the row pointers change places, with no decoding; the lengths must be reversed too, or
    // rows would be read with the wrong length.
    std::reverse(_runs.begin(), _runs.end());
    std::reverse(_runsLength.begin(), _runsLength.end());
    return 0;
  }
  const size_t rowBytes = BufferBytes(_width, 1, PYXBytesPerPixel(_format));
  // Swaps rows from the outside in: with 5 rows, 0 and 4, then 1 and 3, while row 2 stays.
  for (int top = 0, bottom = _height - 1; top < bottom; ++top, --bottom)
    std::swap_ranges(_pixels + top * rowBytes, _pixels + (top + 1) * rowBytes, _pixels + bottom * rowBytes);
  return 0;
}

// Overwrites the pixels at (iX, iY) with those of iImage, alpha included, with no blending. A
// source of another format is converted first. Bilevel on either side is refused with 1, as its
// coded rows cannot be patched by a byte copy.
int PYXPixelImage::InsertPixelImage(int iX, int iY, const PYXPixelImage& iImage, int)
{
  if (_format == Unsupported || _format == Bilevel || iImage._format == Unsupported || iImage._format == Bilevel)
    return 1;
  const PYXPixelImage* source = &iImage;
  PYXPixelImage* converted = nullptr;
  if (iImage._format != _format) {
    converted = iImage.Duplicate(_format);
    if (!converted) return 1;
    source = converted;
  }
  const size_t bpp = static_cast<size_t>(PYXBytesPerPixel(_format));
  const int left = std::max(iX, 0);
  const int top = std::max(iY, 0);
  const int right = static_cast<int>(std::min<long long>(static_cast<long long>(iX) + source->_width, _width));
  const int bottom = static_cast<int>(std::min<long long>(static_cast<long long>(iY) + source->_height, _height));
  for (int y = top; y < bottom; ++y) {
    // Skips the source part that lies left of or above this image: with iX = -3, left is 0 and
    // copying starts at source column 3.
    const unsigned char* from = source->_pixels + ((y - iY) * static_cast<size_t>(source->_width) + (left - iX)) * bpp;
    std::memcpy(_pixels + (y * static_cast<size_t>(_width) + left) * bpp, from, (right - left) * bpp);
  }
  if (converted) converted->Release();
  return 0;
}

PYXPixelImage* PYXPixelImage::CreateZoomedImage(int iWidth, int iHeight, int) const
{
  if (iWidth < 1 || iHeight < 1 || _format == Unsupported) return nullptr;
  // Coded rows cannot be interpolated, so the image is scaled as grey and then cut back to black
  // and white at luma 128.
  if (_format == Bilevel) {
    PYXPixelImage* grey = nullptr;
    try {
      grey = Duplicate(L);
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
    if (!grey) return nullptr;
    PYXPixelImage* zoomed = grey->CreateZoomedImage(iWidth, iHeight, 3);
    grey->Release();
    if (zoomed) zoomed->ChangeFormat(Bilevel);
    return zoomed;
  }
  // A size of more pixels than an image may have, or than memory holds,
  // gives null as promised rather than the allocation failure.
  PYXPixelImage* result = nullptr;
  try {
    result = new PYXPixelImage(iWidth, iHeight, _format);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  // There is nothing to sample in an empty source, so the result stays zeroed.
  if (_width < 1 || _height < 1) return result;
  const bool isFloat = PYXIsFloatFormat(_format);
  const int channels = PYXChannelCount(_format);
  // Bilinear with pixel centres aligned: destination centre (x + 0.5)
  // maps to source position (x + 0.5) * sw / dw - 0.5, clamped to the edges.
  auto sourcePosition = [](int iIndex, int iSourceLength, int iLength, int& oLow, double& oFraction) {
    // Scaling 2 pixels to 4, index 1 maps to 1.5 * 2 / 4 - 0.5 = 0.25, giving low 0 and fraction
    // 0.25. Index 0 maps to -0.25, clamped to 0, and index 3 to 1.25, clamped to 1.
    double position = (iIndex + 0.5) * iSourceLength / iLength - 0.5;
    position = std::clamp(position, 0.0, static_cast<double>(iSourceLength - 1));
    oLow = static_cast<int>(position);
    oFraction = position - oLow;
  };
  for (int y = 0; y < iHeight; ++y) {
    int y0 = 0;
    double fy = 0.0;
    sourcePosition(y, _height, iHeight, y0, fy);
    // On the last row the lower neighbour is the row itself, which keeps the read inside the
    // image.
    const int y1 = std::min(y0 + 1, _height - 1);
    for (int x = 0; x < iWidth; ++x) {
      int x0 = 0;
      double fx = 0.0;
      sourcePosition(x, _width, iWidth, x0, fx);
      const int x1 = std::min(x0 + 1, _width - 1);
      for (int c = 0; c < channels; ++c) {
        auto sample = [&](int iX, int iY) -> double {
          const size_t index = (static_cast<size_t>(iY) * _width + iX) * channels + c;
          return isFloat ? reinterpret_cast<const float*>(_pixels)[index] : _pixels[index];
        };
        // Blends along x on both rows, then along y between the results. For samples 100 and 200
        // with fx = 0.25 this gives 100 * 0.75 + 200 * 0.25 = 125.
        const double top = sample(x0, y0) * (1.0 - fx) + sample(x1, y0) * fx;
        const double bottom = sample(x0, y1) * (1.0 - fx) + sample(x1, y1) * fx;
        const double value = top * (1.0 - fy) + bottom * fy;
        const size_t out = (static_cast<size_t>(y) * iWidth + x) * channels + c;
        if (isFloat)
          reinterpret_cast<float*>(result->_pixels)[out] = static_cast<float>(value);
        else
          result->_pixels[out] = static_cast<unsigned char>(std::clamp(std::lround(value), 0L, 255L));
      }
    }
  }
  return result;
}

// Gives every pixel the same alpha, overwriting what was there. Formats without an alpha channel
// return 1 and stay unchanged.
int PYXPixelImage::SetTransparency(unsigned char iAlpha)
{
  const size_t count = static_cast<size_t>(_width) * static_cast<size_t>(_height);
  switch (_format) {
    case LA:
      for (size_t i = 0; i < count; ++i) _pixels[2 * i + 1] = iAlpha;
      return 0;
    case RGBA:
      for (size_t i = 0; i < count; ++i) _pixels[4 * i + 3] = iAlpha;
      return 0;
    case RGBAFloat: {
      float* pixels = reinterpret_cast<float*>(_pixels);
      // Float alpha runs from 0 to 1, so 255 becomes 1.0 and 51 becomes 0.2.
      for (size_t i = 0; i < count; ++i) pixels[4 * i + 3] = iAlpha / 255.0f;
      return 0;
    }
    default:
      return 1;
  }
}

const PYXPixelImageSpec* PYXPixelImage::getSpec() const
{
  if (_format == Unsupported) return nullptr;
  if (_format != Bilevel && !_pixels && _width > 0 && _height > 0) return nullptr;
  // Points into this object, so it is valid only while the image lives, and its contents follow
  // later changes of size or format.
  return &_spec;
}
