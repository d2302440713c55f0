/*
 * Moves 8-bit samples between separate planes and interleaved pixels. The two functions at the end
 * are the entry points: each looks up the copy built for the running processor, which turns the
 * channel count into a template argument and runs a vector loop followed by a scalar tail. No
 * state is kept between calls, and input and output must not overlap.
 */
#include "codecs/PYXPlaneInterleave.h"

#include <cstring>

// Compiled once per instruction set by Highway's foreach_target.
#undef HWY_TARGET_INCLUDE
// foreach_target.h includes this path again for each further target, so it must name this very
// file and be defined before that include.
#define HWY_TARGET_INCLUDE "codecs/PYXPlaneInterleave.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

// Functions up to HWY_AFTER_NAMESPACE are compiled with the current target's instruction set
// enabled, which Highway's operations need in order to inline.
HWY_BEFORE_NAMESPACE();
namespace PYXPlaneVectors {
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

// The emulated target moves one sample at a time: the plain loops.
#if HWY_TARGET == HWY_EMU128 || HWY_TARGET == HWY_SCALAR
constexpr bool kPlain = true;
#else
constexpr bool kPlain = false;
#endif

// Whole vectors of pixels first, then the plain loop for the rest.
template <size_t kChannels>
void InterleaveN(const unsigned char* iPlanes, size_t iStride, size_t iCount, unsigned char* oPixels)
{
  size_t i = 0;
  if constexpr (!kPlain) {
    const hn::ScalableTag<uint8_t> d;
    const size_t lanes = hn::Lanes(d);
    const unsigned char* p0 = iPlanes;
    const unsigned char* p1 = iPlanes + iStride;
    const unsigned char* p2 = iPlanes + 2 * iStride;
    const unsigned char* p3 = iPlanes + 3 * iStride;
    // The bound keeps a whole vector inside each plane. With 16 lanes and 40 pixels, blocks start
    // at 0 and 16; 32 + 16 passes 40, so the last 8 pixels go to the loop below.
    for (; i + lanes <= iCount; i += lanes) {
      unsigned char* out = oPixels + i * kChannels;
      if constexpr (kChannels == 2) hn::StoreInterleaved2(hn::LoadU(d, p0 + i), hn::LoadU(d, p1 + i), d, out);
      if constexpr (kChannels == 3)
        hn::StoreInterleaved3(hn::LoadU(d, p0 + i), hn::LoadU(d, p1 + i), hn::LoadU(d, p2 + i), d, out);
      if constexpr (kChannels == 4)
        hn::StoreInterleaved4(hn::LoadU(d, p0 + i), hn::LoadU(d, p1 + i), hn::LoadU(d, p2 + i), hn::LoadU(d, p3 + i),
                              d, out);
    }
  }
  // Continues from the i reached above, or from 0 when iCount is less than one vector. For 3
  // channels, pixel 33's sample z = 2 lands at byte 101.
  for (; i < iCount; ++i)
    for (size_t z = 0; z < kChannels; ++z) oPixels[i * kChannels + z] = iPlanes[z * iStride + i];
}

template <size_t kChannels>
void DeinterleaveN(const unsigned char* iPixels, size_t iCount, unsigned char* oPlanes, size_t iStride)
{
  size_t i = 0;
  if constexpr (!kPlain) {
    const hn::ScalableTag<uint8_t> d;
    const size_t lanes = hn::Lanes(d);
    // Stopping before a partial vector also keeps a store from spilling into the next plane when
    // iStride equals iCount.
    for (; i + lanes <= iCount; i += lanes) {
      const unsigned char* in = iPixels + i * kChannels;
      hn::Vec<decltype(d)> v0, v1, v2, v3;
      if constexpr (kChannels == 3) hn::LoadInterleaved3(d, in, v0, v1, v2);
      if constexpr (kChannels == 4) hn::LoadInterleaved4(d, in, v0, v1, v2, v3);
      // Three planes are stored unconditionally, so this template needs at least 3 channels.
      hn::StoreU(v0, d, oPlanes + i);
      hn::StoreU(v1, d, oPlanes + iStride + i);
      hn::StoreU(v2, d, oPlanes + 2 * iStride + i);
      if constexpr (kChannels == 4) hn::StoreU(v3, d, oPlanes + 3 * iStride + i);
    }
  }
  for (; i < iCount; ++i)
    for (size_t z = 0; z < kChannels; ++z) oPlanes[z * iStride + i] = iPixels[i * kChannels + z];
}

void Interleave(const unsigned char* iPlanes, size_t iStride, size_t iChannels, size_t iCount, unsigned char* oPixels)
{
  switch (iChannels) {
    // A single plane is already in pixel order, so iStride plays no part.
    case 1: std::memcpy(oPixels, iPlanes, iCount); break;
    case 2: InterleaveN<2>(iPlanes, iStride, iCount, oPixels); break;
    case 3: InterleaveN<3>(iPlanes, iStride, iCount, oPixels); break;
    // Every count other than 1 to 3 lands here and reads four planes, so callers must keep to the
    // range.
    default: InterleaveN<4>(iPlanes, iStride, iCount, oPixels); break;
  }
}

void Deinterleave(const unsigned char* iPixels, size_t iChannels, size_t iCount, unsigned char* oPlanes, size_t iStride)
{
  if (iChannels == 4)
    DeinterleaveN<4>(iPixels, iCount, oPlanes, iStride);
  else
    DeinterleaveN<3>(iPixels, iCount, oPlanes, iStride);
}

}  // namespace HWY_NAMESPACE
}  // namespace PYXPlaneVectors
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

namespace PYXPlaneVectors {
// Builds the table of per-target function pointers that HWY_DYNAMIC_DISPATCH indexes, so it must
// sit in the namespace enclosing HWY_NAMESPACE.
HWY_EXPORT(Interleave);
HWY_EXPORT(Deinterleave);
}  // namespace PYXPlaneVectors

void PYXInterleavePlanes(const unsigned char* iPlanes, std::size_t iStride, std::size_t iChannels, std::size_t iCount,
                         unsigned char* oPixels)
{
  using namespace PYXPlaneVectors;
  HWY_DYNAMIC_DISPATCH(Interleave)(iPlanes, iStride, iChannels, iCount, oPixels);
}

void PYXDeinterleavePixels(const unsigned char* iPixels, std::size_t iChannels, std::size_t iCount,
                           unsigned char* oPlanes, std::size_t iStride)
{
  using namespace PYXPlaneVectors;
  HWY_DYNAMIC_DISPATCH(Deinterleave)(iPixels, iChannels, iCount, oPlanes, iStride);
}

#endif  // HWY_ONCE
