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

/// Marks a row function that GCC compiles twice, for AVX2 and for the
/// baseline x86-64, and that the loader resolves once to the one the
/// machine runs. Clang cannot clone templates and gets the baseline only,
/// as does every other architecture.
/// Only the speed differs: each lane computes what the scalar code does.
/// Defining it empty on the command line (-DPYX_FILTER_ROW_CLONES=) builds
/// the baseline alone, which is how its results are tested on a machine
/// that would pick the AVX2 clone. PYX_NO_CPU_DISPATCH (set for the
/// ThreadSanitizer build) does the same.
#ifndef PYX_FILTER_ROW_CLONES
#if defined(__clang__) || defined(PYX_NO_CPU_DISPATCH) || !defined(__x86_64__)
#define PYX_FILTER_ROW_CLONES
#else
#define PYX_FILTER_ROW_CLONES __attribute__((target_clones("avx2", "default")))
#endif
#endif

/// Elements per block of PYXRunInBlocks.
inline constexpr std::ptrdiff_t kPYXFilterBlock = 16;

/// Calls Span(iArgs..., first, count) over 0 to iCount - 1 in blocks of
/// Block elements, then once for the rest. GCC at -O2 vectorises
/// only loops whose trip count is a known multiple of the vector width;
/// a span of constant length is one, and every element is still computed by
/// the same expression as in a plain loop, so the results do not change.
/// Span should take its pointers as __restrict for the same reason.
template <auto Span, std::ptrdiff_t Block = kPYXFilterBlock, typename... Args>
inline void PYXRunInBlocks(std::ptrdiff_t iCount, Args... iArgs)
{
  std::ptrdiff_t first = 0;
  for (; iCount - first >= Block; first += Block) Span(iArgs..., first, Block);
  if (first < iCount) Span(iArgs..., first, iCount - first);
}
