#include "tone/PYXMMIPixelByteMapper.h"

#include <cstdint>
#include <vector>

namespace {

struct IdentityTable {
  constexpr IdentityTable()
  {
    for (int i = 0; i < 256; ++i) entries[i] = static_cast<unsigned char>(i);
  }
  unsigned char entries[256] = {};
};
constexpr IdentityTable kIdentity;

// A table of two neighbouring bytes (first byte in the low half of the
// index and of the entry) costs 65536 entries to build; below this many
// bytes per such table, one look-up per byte is quicker.
constexpr std::size_t kPairTableMinimumBytes = std::size_t{1} << 18;

template <int Bytes>
void MapBytesOneByOne(unsigned char* ioBytes, std::size_t iPixelCount, const unsigned char* const iTables[4])
{
  for (std::size_t i = 0; i < iPixelCount; ++i) {
    unsigned char* pixel = ioBytes + i * Bytes;
    for (int b = 0; b < Bytes; ++b) pixel[b] = iTables[b][pixel[b]];
  }
}

// The pixel size is a constant here, so that the loops over the bytes of a
// pixel and over the pairs of a period unroll.
template <int Bytes>
void MapPixelBytes(unsigned char* ioPixels, std::size_t iPixelCount, const unsigned char* const iTables[4])
{
  // Bytes are paired from the start of the buffer, so the pairs repeat with
  // a period of one pixel (even sizes) or two pixels (odd sizes).
  constexpr std::size_t kPeriod = Bytes % 2 == 0 ? Bytes : 2 * Bytes;
  constexpr std::size_t kPairs = kPeriod / 2;
  const std::size_t total = iPixelCount * Bytes;
  if (total < kPairTableMinimumBytes * kPairs) {
    MapBytesOneByOne<Bytes>(ioPixels, iPixelCount, iTables);
    return;
  }

  std::vector<std::uint16_t> pairTables(kPairs * 65536);
  for (std::size_t k = 0; k < kPairs; ++k) {
    const unsigned char* first = iTables[(2 * k) % Bytes];
    const unsigned char* second = iTables[(2 * k + 1) % Bytes];
    std::uint16_t* pairs = pairTables.data() + k * 65536;
    for (unsigned int high = 0; high < 256; ++high) {
      for (unsigned int low = 0; low < 256; ++low) {
        pairs[high << 8 | low] = static_cast<std::uint16_t>(first[low] | second[high] << 8);
      }
    }
  }

  const std::uint16_t* pairs = pairTables.data();
  const std::size_t periods = total / kPeriod;
  for (std::size_t p = 0; p < periods; ++p) {
    unsigned char* bytes = ioPixels + p * kPeriod;
    for (std::size_t k = 0; k < kPairs; ++k) {
      unsigned char* pair = bytes + 2 * k;
      const std::uint16_t mapped = pairs[k * 65536 + (static_cast<unsigned int>(pair[1]) << 8 | pair[0])];
      pair[0] = static_cast<unsigned char>(mapped & 0xFF);
      pair[1] = static_cast<unsigned char>(mapped >> 8);
    }
  }
  // An odd-sized image may end with half a period: one pixel.
  const std::size_t mappedPixels = periods * kPeriod / Bytes;
  MapBytesOneByOne<Bytes>(ioPixels + periods * kPeriod, iPixelCount - mappedPixels, iTables);
}

}  // namespace

void PYXInternal::PYXMMIMapPixelBytes(unsigned char* ioPixels, std::size_t iPixelCount, int iBytesPerPixel,
                         const unsigned char* const iTables[4])
{
  const unsigned char* tables[4];
  for (int b = 0; b < 4; ++b) tables[b] = (b < iBytesPerPixel && iTables[b]) ? iTables[b] : kIdentity.entries;
  switch (iBytesPerPixel) {
    case 1: MapPixelBytes<1>(ioPixels, iPixelCount, tables); break;
    case 2: MapPixelBytes<2>(ioPixels, iPixelCount, tables); break;
    case 3: MapPixelBytes<3>(ioPixels, iPixelCount, tables); break;
    case 4: MapPixelBytes<4>(ioPixels, iPixelCount, tables); break;
    default: break;
  }
}
