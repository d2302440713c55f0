// Mirror: flips in place, on whole-byte pixels or on Bilevel coded rows.
#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <new>
#include <vector>

#include "CCITT.h"
#include "PYXMMPIPixelColorSpec.h"
#include "PYXMMediaImageProcessor.h"

namespace {

constexpr std::array<unsigned char, 256> MakeBitReversal()
{
  std::array<unsigned char, 256> table{};
  for (int value = 0; value < 256; ++value) {
    int reversed = 0;
    for (int bit = 0; bit < 8; ++bit)
      if (value & (1 << bit)) reversed |= 0x80 >> bit;
    table[value] = static_cast<unsigned char>(reversed);
  }
  return table;
}

constexpr std::array<unsigned char, 256> kBitReversal = MakeBitReversal();

// Reverses the iWidth pixels of a packed bit row (first pixel in the most
// significant bit) in place. Reversing the bytes and the bits of each byte
// reverses the whole row, padding included; the padding, which was at the
// end and zero, is then at the start, so the row is shifted back by that
// many bits and the padding returns to the end, zero.
void ReverseBitRow(unsigned char* ioRow, size_t iBytes, unsigned int iWidth)
{
  std::reverse(ioRow, ioRow + iBytes);
  for (size_t i = 0; i < iBytes; ++i) ioRow[i] = kBitReversal[ioRow[i]];
  const unsigned int padding = (8u - iWidth % 8u) % 8u;
  if (padding == 0) return;
  for (size_t i = 0; i + 1 < iBytes; ++i)
    ioRow[i] = static_cast<unsigned char>((ioRow[i] << padding) | (ioRow[i + 1] >> (8u - padding)));
  ioRow[iBytes - 1] = static_cast<unsigned char>(ioRow[iBytes - 1] << padding);
}

struct DeleteCoded {
  void operator()(unsigned char* iCoded) const { ::operator delete(iCoded); }
};
using CodedRow = std::unique_ptr<unsigned char, DeleteCoded>;

// Brackets the coder's decoding states, so that every exit destroys them.
struct DecodingStates {
  DecodingStates() { CCITT::build_decoding_states(); }
  ~DecodingStates() { CCITT::destroy_decoding_states(); }
  DecodingStates(const DecodingStates&) = delete;
  DecodingStates& operator=(const DecodingStates&) = delete;
};

// Reverses every row of a Bilevel image, one row decoded at a time. The
// new coded rows are kept aside until every row has been decoded, so that
// a malformed row fails the call with the image unchanged instead of being
// re-coded from what little of it could be read.
HRESULT ReverseBilevelRows(PYXPixelImage& ioImage)
{
  int width = 0;
  int height = 0;
  ioImage.GetSize(width, height);
  const unsigned int pixels = static_cast<unsigned int>(std::max(width, 0));
  const size_t rowBytes = (static_cast<size_t>(pixels) + 7) / 8;
  std::unique_ptr<unsigned char[]> row(new (std::nothrow) unsigned char[rowBytes ? rowBytes : 1]);
  if (!row) return E_FAIL;

  const size_t rows = static_cast<size_t>(std::max(height, 0));
  std::vector<CodedRow> recoded(rows);
  std::vector<unsigned int> recodedLength(rows);
  {
    const DecodingStates states;
    for (int y = 0; y < height; ++y) {
      std::fill(row.get(), row.get() + rowBytes, 0);
      if (CCITT::decode(row.get(), ioImage.GetPixelsRuns(y), ioImage.GetPixelsRunsLength(y), pixels) != 0)
        return E_FAIL;
      ReverseBitRow(row.get(), rowBytes, pixels);
      unsigned char* coded = nullptr;
      recodedLength[y] = CCITT::encode(coded, row.get(), pixels);
      recoded[y].reset(coded);
    }
  }
  for (int y = 0; y < height; ++y) {
    unsigned char*& coded = ioImage.GetPixelsRuns(y);
    ::operator delete(coded);
    coded = recoded[y].release();
    ioImage.GetPixelsRunsLength(y) = recodedLength[y];
  }
  return S_OK;
}

HRESULT MirrorBilevel(PYXPixelImage& ioImage, PYXMMIMirrorType iType)
{
  switch (iType) {
    case MirrorHorizontal:
      return ReverseBilevelRows(ioImage);
    case MirrorVertical:
      return ioImage.InvertLineProgression() == 0 ? S_OK : E_FAIL;
    case MirrorBoth:
      if (ioImage.InvertLineProgression() != 0) return E_FAIL;
      return ReverseBilevelRows(ioImage);
    default:
      return S_OK;
  }
}

// Swaps pixel i with pixel width - 1 - i in every row, all N bytes at once.
template <int N>
void ReverseRows(unsigned char* ioPixels, size_t iWidth, size_t iHeight)
{
  const size_t rowBytes = iWidth * N;
  for (size_t y = 0; y < iHeight; ++y) {
    unsigned char* left = ioPixels + y * rowBytes;
    unsigned char* right = left + rowBytes - N;
    for (size_t i = 0; i < iWidth / 2; ++i, left += N, right -= N) std::swap_ranges(left, left + N, right);
  }
}

HRESULT MirrorBytes(PYXPixelImage& ioImage, PYXMMIMirrorType iType)
{
  // Float pixels are flipped as raw bytes too; the pixel image library hands
  // them out through its float accessor only.
  unsigned char* pixels = ioImage.GetPixelsToModify();
  if (!pixels && PYXMMPIPixelColorSpec::UsingFloatFormat(ioImage.GetFormat()))
    pixels = reinterpret_cast<unsigned char*>(ioImage.GetFloatingPixelsToModify());
  if (!pixels) return E_FAIL;
  int width = 0;
  int height = 0;
  ioImage.GetSize(width, height);
  const int bytesPerPixel = ioImage.GetbytesPerPixel();

  if (iType == MirrorHorizontal || iType == MirrorBoth) {
    if (width < 1 || height < 1 || bytesPerPixel < 1) return E_FAIL;
    const size_t w = static_cast<size_t>(width);
    const size_t h = static_cast<size_t>(height);
    switch (bytesPerPixel) {
      case 1: ReverseRows<1>(pixels, w, h); break;
      case 2: ReverseRows<2>(pixels, w, h); break;
      case 3: ReverseRows<3>(pixels, w, h); break;
      case 4: ReverseRows<4>(pixels, w, h); break;
      default: return E_NOTIMPL;
    }
  }
  if (iType == MirrorVertical || iType == MirrorBoth) {
    const size_t rowBytes = static_cast<size_t>(std::max(bytesPerPixel, 0)) * static_cast<size_t>(std::max(width, 0));
    if (rowBytes < 1 || height < 1) return E_FAIL;
    // Rows are exchanged in place, byte for byte, so no scratch row is needed
    // and this step cannot fail half way.
    for (size_t top = 0, bottom = static_cast<size_t>(height) - 1; top < bottom; ++top, --bottom)
      std::swap_ranges(pixels + top * rowBytes, pixels + (top + 1) * rowBytes, pixels + bottom * rowBytes);
  }
  if (iType != MirrorHorizontal && iType != MirrorVertical && iType != MirrorBoth) return E_NOTIMPL;
  return S_OK;
}

}  // namespace

HRESULT PYXMMediaImageProcessor::Mirror(PYXPixelImage& ioImage, PYXMMIMirrorType iType, PYXMMIProgress,
                                        unsigned char iApply)
{
  const PYXPixelImageFormat format = ioImage.GetFormat();
  if (format == Unsupported) return E_FAIL;
  if (!iApply || iType == MirrorNone) return S_OK;
  if (format == Bilevel) return MirrorBilevel(ioImage, iType);
  return MirrorBytes(ioImage, iType);
}
