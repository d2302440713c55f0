// Small helpers shared by the spatial filters: the float-to-byte clamp and
// the block-wise walk along a row. Internal to the library.
#pragma once

#include <algorithm>
#include <cstddef>

/// A filter result as a byte: below 0 gives 0, above 255 gives 255, any
/// other value is truncated toward zero. NaN (a zero-sum matrix dividing 0
/// by 0) gives 0; the operand order of max and min is what makes it so.
inline unsigned char PYXClampToByte(float iValue)
{
  return static_cast<unsigned char>(static_cast<int>(std::min(std::max(0.0f, iValue), 255.0f)));
}

/// Elements per block of PYXRunInBlocks.
inline constexpr std::ptrdiff_t kPYXFilterBlock = 16;

/// Calls Span(iArgs..., first, count) over 0 to iCount - 1 in blocks of
/// Block elements, then once for the rest. GCC at -O2 vectorises
/// only loops whose trip count is a known multiple of the vector width;
/// a span of constant length is one, and every element is still computed by
/// the same expression as in a plain loop, so the results do not change.
/// Span should take its pointers as __restrict for the same reason.
/// Always inlined, so that the walk and Span become part of the calling
/// row function and are compiled for its instruction set.
template <auto Span, std::ptrdiff_t Block = kPYXFilterBlock, typename... Args>
[[gnu::always_inline]] inline void PYXRunInBlocks(std::ptrdiff_t iCount, Args... iArgs)
{
  std::ptrdiff_t first = 0;
  for (; iCount - first >= Block; first += Block) Span(iArgs..., first, Block);
  if (first < iCount) Span(iArgs..., first, iCount - first);
}
