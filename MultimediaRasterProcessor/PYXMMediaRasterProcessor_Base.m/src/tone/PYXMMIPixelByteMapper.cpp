#include "tone/PYXMMIPixelByteMapper.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <vector>

// This file is compiled once per instruction set (Highway's foreach_target
// includes it again for each); the plain loop and the grouping of the tables
// are compiled once.
#ifndef PYX_PIXEL_BYTE_MAPPER_PLAIN
#define PYX_PIXEL_BYTE_MAPPER_PLAIN

namespace {

struct IdentityTable {
  constexpr IdentityTable()
  {
    for (int i = 0; i < 256; ++i) entries[i] = static_cast<unsigned char>(i);
  }
  unsigned char entries[256] = {};
};
constexpr IdentityTable kIdentity;

// A table that shifts every level by the same amount, stopping at 0 and
// 255, some levels by one more: entry v is clamp(v + shift, 0, 255) + c(v)
// with c(v) 0 or 1, bit v of the 256 correction bits (byte v / 8, bit v % 8).
// Brightness makes such tables at every level: its single-precision sum
// rounds to one of two neighbouring offsets. They are applied without a
// full look-up: a saturating add or subtract, and a look-up of one bit.
struct ShiftForm {
  bool holds = false;
  int shift = 0;
  unsigned char corrections[32] = {};
};

int Shifted(int iLevel, int iShift) { return std::clamp(iLevel + iShift, 0, 255); }

ShiftForm FindShiftForm(const unsigned char* iTable)
{
  ShiftForm form;
  for (int shift = -255; shift <= 255; ++shift) {
    int v = 0;
    while (v < 256 && iTable[v] - Shifted(v, shift) >= 0 && iTable[v] - Shifted(v, shift) <= 1) ++v;
    if (v < 256) continue;
    form.holds = true;
    form.shift = shift;
    for (v = 0; v < 256; ++v) {
      if (iTable[v] != Shifted(v, shift)) form.corrections[v / 8] |= static_cast<unsigned char>(1u << (v % 8));
    }
    break;
  }
  return form;
}

// The tables of one call. byByte holds a table for every byte of the pixel
// (the identity where none was given), for the plain loop; distinct holds
// each table that changes something once, with the bytes of the pixel that
// go through it (bit b for byte b) and its shift form if it has one, for the
// vector loop, which maps a whole vector per distinct table rather than per
// byte of the pixel.
struct MappingPlan {
  int bytesPerPixel = 0;
  const unsigned char* byByte[4] = {};
  int distinctCount = 0;
  const unsigned char* distinct[4] = {};
  unsigned distinctBytes[4] = {};
  ShiftForm distinctForm[4];
};

MappingPlan PlanMapping(int iBytesPerPixel, const unsigned char* const iTables[4])
{
  MappingPlan plan;
  plan.bytesPerPixel = iBytesPerPixel;
  for (int b = 0; b < iBytesPerPixel; ++b) {
    const unsigned char* table = iTables[b] ? iTables[b] : kIdentity.entries;
    plan.byByte[b] = table;
    // Equal contents map alike, whatever their address; an identity table
    // maps nothing.
    if (std::memcmp(table, kIdentity.entries, 256) == 0) continue;
    int d = 0;
    while (d < plan.distinctCount && std::memcmp(plan.distinct[d], table, 256) != 0) ++d;
    if (d == plan.distinctCount) {
      plan.distinct[d] = table;
      plan.distinctForm[d] = FindShiftForm(table);
      ++plan.distinctCount;
    }
    plan.distinctBytes[d] |= 1u << b;
  }
  return plan;
}

// The definition: one look-up per byte. The pixel size is a constant here,
// so that the loop over the bytes of a pixel unrolls.
template <int Bytes>
void MapPixelsOneByOneOf(unsigned char* ioPixels, std::size_t iPixelCount, const MappingPlan& iPlan)
{
  for (std::size_t i = 0; i < iPixelCount; ++i) {
    unsigned char* pixel = ioPixels + i * Bytes;
    for (int b = 0; b < Bytes; ++b) pixel[b] = iPlan.byByte[b][pixel[b]];
  }
}

void MapPixelsOneByOne(unsigned char* ioPixels, std::size_t iPixelCount, const MappingPlan& iPlan)
{
  switch (iPlan.bytesPerPixel) {
    case 1: MapPixelsOneByOneOf<1>(ioPixels, iPixelCount, iPlan); break;
    case 2: MapPixelsOneByOneOf<2>(ioPixels, iPixelCount, iPlan); break;
    case 3: MapPixelsOneByOneOf<3>(ioPixels, iPixelCount, iPlan); break;
    case 4: MapPixelsOneByOneOf<4>(ioPixels, iPixelCount, iPlan); break;
    default: break;
  }
}

}  // namespace

#endif  // PYX_PIXEL_BYTE_MAPPER_PLAIN

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "tone/PYXMMIPixelByteMapper.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace PYXPixelByteVectors {
namespace HWY_NAMESPACE {

#if HWY_TARGET == HWY_EMU128 || HWY_TARGET == HWY_SCALAR

// The emulated targets look up one byte at a time: the plain loop.
void MapPixelBytes(unsigned char* ioPixels, std::size_t iPixelCount, const MappingPlan& iPlan)
{
  MapPixelsOneByOne(ioPixels, iPixelCount, iPlan);
}

#else

namespace hn = hwy::HWY_NAMESPACE;
using ByteTag = hn::ScalableTag<std::uint8_t>;
using ByteVector = hn::Vec<ByteTag>;

// Entry v of the 16 << Level entries at iTable (16-byte aligned), for the
// byte v of every lane, where iLow is v & 15. A vector shuffle looks up 16
// entries by the low four bits; bits 4 and up then choose between the two
// halves of each span, one bit per level. A look-up of the whole table is
// thus 16 shuffles and 15 selections, and its result is the table's entry
// itself, the same on every target.
template <int Level>
HWY_INLINE ByteVector LookUpSpan(ByteTag d, const std::uint8_t* HWY_RESTRICT iTable, ByteVector iLow, ByteVector iV)
{
  if constexpr (Level == 0) {
    return hn::TableLookupBytes(hn::LoadDup128(d, iTable), iLow);
  } else {
    constexpr std::uint8_t kHalf = 8u << Level;
    const auto upper = hn::TestBit(iV, hn::Set(d, kHalf));
    return hn::IfThenElse(upper, LookUpSpan<Level - 1>(d, iTable + kHalf, iLow, iV),
                          LookUpSpan<Level - 1>(d, iTable, iLow, iV));
  }
}

HWY_INLINE ByteVector LookUp(ByteTag d, const std::uint8_t* HWY_RESTRICT iTable, ByteVector iV)
{
  return LookUpSpan<4>(d, iTable, hn::And(iV, hn::Set(d, 0x0F)), iV);
}

// One bit per level, in each lane the bit of the lane's byte.
HWY_ALIGN constexpr std::uint8_t kBitOfLevel[16] = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};

// A shift-form table (see ShiftForm): the saturating shift, either up or
// down (the other one is 0), plus the correction bit of the level, looked
// up as bit v % 8 of byte v / 8 of the 32 correction bytes at iCorrections
// (16-byte aligned).
HWY_INLINE ByteVector ShiftAndCorrect(ByteTag d, ByteVector iUp, ByteVector iDown,
                                      const std::uint8_t* HWY_RESTRICT iCorrections, ByteVector iV)
{
  const ByteVector shifted = hn::SaturatedSub(hn::SaturatedAdd(iV, iUp), iDown);
  const ByteVector byteIndex = hn::And(hn::ShiftRight<3>(iV), hn::Set(d, 0x0F));
  const ByteVector correctionByte =
      hn::IfThenElse(hn::TestBit(iV, hn::Set(d, 0x80)),
                     hn::TableLookupBytes(hn::LoadDup128(d, iCorrections + 16), byteIndex),
                     hn::TableLookupBytes(hn::LoadDup128(d, iCorrections), byteIndex));
  const ByteVector bit = hn::TableLookupBytes(hn::LoadDup128(d, kBitOfLevel), hn::And(iV, hn::Set(d, 7)));
  // A set lane of the mask is all ones, -1: subtracting it adds the 1.
  return hn::Sub(shifted, hn::VecFromMask(d, hn::TestBit(correctionByte, bit)));
}

// Maps iRounds rounds of iRoundVectors vectors at ioBytes through one
// table (a shift-form one, or a whole table), in the lanes that iServed
// marks in each vector of a round; the other lanes keep their bytes.
template <bool InShiftForm>
void MapRounds(unsigned char* ioBytes, std::size_t iRounds, std::size_t iRoundVectors,
               const std::uint8_t* HWY_RESTRICT iServed, const std::uint8_t* HWY_RESTRICT iTable, std::uint8_t iUp,
               std::uint8_t iDown)
{
  const ByteTag d;
  const std::size_t lanes = hn::Lanes(d);
  for (std::size_t r = 0; r < iRounds; ++r) {
    for (std::size_t j = 0; j < iRoundVectors; ++j) {
      unsigned char* bytes = ioBytes + (r * iRoundVectors + j) * lanes;
      const ByteVector in = hn::LoadU(d, bytes);
      ByteVector mapped;
      if constexpr (InShiftForm) {
        mapped = ShiftAndCorrect(d, hn::Set(d, iUp), hn::Set(d, iDown), iTable, in);
      } else {
        mapped = LookUp(d, iTable, in);
      }
      const auto serves = hn::MaskFromVec(hn::LoadU(d, iServed + j * lanes));
      hn::StoreU(hn::IfThenElse(serves, mapped, in), d, bytes);
    }
  }
}

void MapPixelBytes(unsigned char* ioPixels, std::size_t iPixelCount, const MappingPlan& iPlan)
{
  const ByteTag d;
  const std::size_t lanes = hn::Lanes(d);
  const std::size_t bytesPerPixel = static_cast<std::size_t>(iPlan.bytesPerPixel);
  // A round of whole vectors that is also a whole number of pixels: every
  // round puts the same byte of the pixel in the same lane, so the lanes that
  // each table serves are fixed per vector of the round (three vectors for
  // RGB, one for the other sizes).
  const std::size_t roundVectors = bytesPerPixel / std::gcd(lanes, bytesPerPixel);
  const std::size_t roundBytes = roundVectors * lanes;
  const std::size_t rounds = iPixelCount * bytesPerPixel / roundBytes;
  const int distinctCount = iPlan.distinctCount;

  // The tables, aligned for the 16-entry loads, and for each one the lanes
  // it serves in each vector of a round (all ones or all zeros per lane).
  // A shift-form table keeps its 32 correction bytes at the start of its
  // row instead.
  HWY_ALIGN std::uint8_t tables[4][256];
  std::vector<std::uint8_t> served(static_cast<std::size_t>(distinctCount) * roundBytes);
  for (int t = 0; t < distinctCount; ++t) {
    const ShiftForm& form = iPlan.distinctForm[t];
    if (form.holds)
      std::memcpy(tables[t], form.corrections, sizeof form.corrections);
    else
      std::memcpy(tables[t], iPlan.distinct[t], 256);
    for (std::size_t i = 0; i < roundBytes; ++i) {
      const bool serves = (iPlan.distinctBytes[t] >> (i % bytesPerPixel)) & 1u;
      served[t * roundBytes + i] = serves ? 0xFF : 0x00;
    }
  }

  // Each distinct table passes over a block in turn, the block small enough
  // to stay in the first-level cache from one table to the next; the tables
  // serve different bytes, so each still reads its bytes as they were.
  constexpr std::size_t kBlockBytes = 8192;
  const std::size_t blockRounds = roundBytes < kBlockBytes ? kBlockBytes / roundBytes : 1;
  for (std::size_t r = 0; r < rounds; r += blockRounds) {
    unsigned char* block = ioPixels + r * roundBytes;
    const std::size_t count = rounds - r < blockRounds ? rounds - r : blockRounds;
    for (int t = 0; t < distinctCount; ++t) {
      const ShiftForm& form = iPlan.distinctForm[t];
      const std::uint8_t* servedByTable = served.data() + t * roundBytes;
      if (form.holds) {
        const auto up = static_cast<std::uint8_t>(form.shift > 0 ? form.shift : 0);
        const auto down = static_cast<std::uint8_t>(form.shift < 0 ? -form.shift : 0);
        MapRounds<true>(block, count, roundVectors, servedByTable, tables[t], up, down);
      } else {
        MapRounds<false>(block, count, roundVectors, servedByTable, tables[t], 0, 0);
      }
    }
  }
  // Fewer pixels than a round are left.
  const std::size_t mappedPixels = rounds * roundBytes / bytesPerPixel;
  MapPixelsOneByOne(ioPixels + rounds * roundBytes, iPixelCount - mappedPixels, iPlan);
}

#endif

}  // namespace HWY_NAMESPACE
}  // namespace PYXPixelByteVectors
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

namespace PYXPixelByteVectors {
HWY_EXPORT(MapPixelBytes);
}  // namespace PYXPixelByteVectors

void PYXInternal::PYXMMIMapPixelBytes(unsigned char* ioPixels, std::size_t iPixelCount, int iBytesPerPixel,
                                      const unsigned char* const iTables[4])
{
  if (iBytesPerPixel < 1 || iBytesPerPixel > 4) return;
  const MappingPlan plan = PlanMapping(iBytesPerPixel, iTables);
  if (plan.distinctCount == 0) return;
  using namespace PYXPixelByteVectors;
  HWY_DYNAMIC_DISPATCH(MapPixelBytes)(ioPixels, iPixelCount, plan);
}

#endif  // HWY_ONCE
