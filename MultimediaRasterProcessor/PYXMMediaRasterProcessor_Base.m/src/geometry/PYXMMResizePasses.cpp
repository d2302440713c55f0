#include "geometry/PYXMMResizePasses.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "frame/PYXHugePages.h"

// This file is compiled once per instruction set (Highway's foreach_target
// includes it again for each); the plain loops and what they need are
// compiled once.
#ifndef PYX_RESIZE_PASSES_PLAIN
#define PYX_RESIZE_PASSES_PLAIN

namespace {

// Rounds half up by truncating sum + 0.5. The clamping happens in double,
// before the conversion, so that no sum (huge, or not a number from an odd
// kernel) makes an out-of-range conversion; the results are those of
// truncating first and clamping after.
inline unsigned char StoreByte(double iSum)
{
  const double v = iSum + 0.5;
  if (v >= 255.0) return 255;
  if (v > 0.0) return static_cast<unsigned char>(static_cast<int>(v));
  return 0;
}

// Float channels are narrowed and stored as they are: negative lobes and
// overshoot above 1.0 are kept.
inline float StoreFloat(double iSum) { return static_cast<float>(iSum); }

inline unsigned char Store(double iSum, unsigned char*) { return StoreByte(iSum); }
inline float Store(double iSum, float*) { return StoreFloat(iSum); }

// Along rows: each destination pixel sums its taps with N fixed
// accumulators, so the channel loop unrolls and nothing is allocated.
template <int N, typename Sample>
void FilterRowsPlain(const Sample* iSrc, unsigned int iSrcWidth, Sample* oDst, unsigned int iDstWidth,
                     unsigned int iRows, const PYXMMWeightsTable& iTable)
{
  const size_t srcStride = static_cast<size_t>(iSrcWidth) * N;
  const size_t dstStride = static_cast<size_t>(iDstWidth) * N;
  for (unsigned int y = 0; y < iRows; ++y) {
    const Sample* srcRow = iSrc + y * srcStride;
    Sample* dstPixel = oDst + y * dstStride;
    for (unsigned int x = 0; x < iDstWidth; ++x, dstPixel += N) {
      const int left = iTable.getLeftBoundary(static_cast<int>(x));
      const int taps = iTable.getRightBoundary(static_cast<int>(x)) - left + 1;
      const double* weights = iTable.getWeights(static_cast<int>(x));
      const Sample* sample = srcRow + static_cast<size_t>(left) * N;
      double sum[N] = {};
      for (int k = 0; k < taps; ++k, sample += N) {
        const double weight = weights[k];
        for (int c = 0; c < N; ++c) sum[c] += static_cast<double>(sample[c]) * weight;
      }
      for (int c = 0; c < N; ++c) dstPixel[c] = Store(sum[c], dstPixel);
    }
  }
}

template <typename Sample>
void FilterRowsPlain(const Sample* iSrc, unsigned int iSrcWidth, Sample* oDst, unsigned int iDstWidth,
                     unsigned int iRows, int iChannels, const PYXMMWeightsTable& iTable)
{
  if (iChannels == 3) FilterRowsPlain<3>(iSrc, iSrcWidth, oDst, iDstWidth, iRows, iTable);
  if (iChannels == 4) FilterRowsPlain<4>(iSrc, iSrcWidth, oDst, iDstWidth, iRows, iTable);
}

// Along columns. Each destination row is the weighted sum of whole source
// rows, accumulated tap by tap into one row of doubles, so memory is read
// and written row after row. Every channel still sees the same additions in
// the same tap order as a walk down its column, so the results are those of
// the column walk, bit for bit.
template <typename Sample>
void FilterColumnsPlain(const Sample* iSrc, Sample* oDst, size_t iRowLength, unsigned int iDstHeight,
                        const PYXMMWeightsTable& iTable)
{
  std::vector<double> sum(iRowLength);
  for (unsigned int y = 0; y < iDstHeight; ++y) {
    const int left = iTable.getLeftBoundary(static_cast<int>(y));
    const int taps = iTable.getRightBoundary(static_cast<int>(y)) - left + 1;
    const double* weights = iTable.getWeights(static_cast<int>(y));
    std::fill(sum.begin(), sum.end(), 0.0);
    for (int k = 0; k < taps; ++k) {
      const Sample* sample = iSrc + static_cast<size_t>(left + k) * iRowLength;
      const double weight = weights[k];
      for (size_t j = 0; j < iRowLength; ++j) sum[j] += static_cast<double>(sample[j]) * weight;
    }
    Sample* dstRow = oDst + y * iRowLength;
    for (size_t j = 0; j < iRowLength; ++j) dstRow[j] = Store(sum[j], dstRow);
  }
}


}  // namespace

#endif  // PYX_RESIZE_PASSES_PLAIN

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "geometry/PYXMMResizePasses.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>
#include <hwy/aligned_allocator.h>
#include <hwy/cache_control.h>

#if HWY_TARGET == HWY_AVX2
#include <immintrin.h>
#endif

HWY_BEFORE_NAMESPACE();
namespace PYXMMResizeVectors {
namespace HWY_NAMESPACE {

// The emulated target is the plain loops themselves; every other target
// runs the vector loops below, whose bytes must equal theirs.
#if HWY_TARGET == HWY_EMU128 || HWY_TARGET == HWY_SCALAR
#define PYX_RESIZE_PLAIN_TARGET 1
#else
#define PYX_RESIZE_PLAIN_TARGET 0
#endif

#if !PYX_RESIZE_PLAIN_TARGET
namespace hn = hwy::HWY_NAMESPACE;

// Asks for the iBytes from iFrom on, a cache line at a time; a hint that
// reads nothing.
void PrefetchSpan(const unsigned char* iFrom, size_t iBytes)
{
  for (size_t b = 0; b < iBytes; b += 64) hwy::Prefetch(iFrom + b);
}

// The part of an entry's span from its first to its last weight that is
// not zero; empty (iLast < iFirst) when every weight is zero. Dropping zero
// weights is exact for byte samples: a byte times a zero weight is a zero,
// and adding a zero to a sum that started at +0.0 changes no bit of it (a
// weight that is not a number is kept).
void WeightedSpan(const PYXMMWeightsTable& iTable, int iDstIndex, int& oFirst, int& oLast)
{
  const int left = iTable.getLeftBoundary(iDstIndex);
  int first = 0;
  int last = iTable.getRightBoundary(iDstIndex) - left;
  while (first <= last && iTable.getWeight(iDstIndex, first) == 0.0) ++first;
  while (last >= first && iTable.getWeight(iDstIndex, last) == 0.0) --last;
  oFirst = left + first;
  oLast = left + last;
}

// StoreByte on every lane, with RoundToBytes below: the same addition of
// 0.5, then 0 where the sum is not above 0 or not a number (the comparison
// is false then); what is above 0 is truncated, saturating at the largest
// 32-bit integer, and RoundToBytes saturates it at 255.
template <class D>
HWY_INLINE hn::Vec<hn::Rebind<int32_t, D>> RoundToInts(D iD, hn::Vec<D> iSum)
{
  const auto v = hn::Add(iSum, hn::Set(iD, 0.5));
  return hn::DemoteTo(hn::Rebind<int32_t, D>(), hn::IfThenElseZero(hn::Gt(v, hn::Zero(iD)), v));
}

// The bytes of four vectors of sums, in order, as one vector.
template <class D>
HWY_INLINE auto RoundToBytes(D iD, hn::Vec<D> iA, hn::Vec<D> iB, hn::Vec<D> iC, hn::Vec<D> iE)
{
  const hn::Rebind<int32_t, D> di32;
  const hn::Twice<decltype(di32)> di32x2;
  const hn::Rebind<uint8_t, decltype(di32x2)> du8;
  const hn::Twice<decltype(du8)> du8x2;
  const auto ab = hn::Combine(di32x2, RoundToInts(iD, iB), RoundToInts(iD, iA));
  const auto ce = hn::Combine(di32x2, RoundToInts(iD, iE), RoundToInts(iD, iC));
  return hn::Combine(du8x2, hn::DemoteTo(du8, ce), hn::DemoteTo(du8, ab));
}

template <class D>
using FourBytesTag = hn::Twice<hn::Rebind<uint8_t, hn::Twice<hn::Rebind<int32_t, D>>>>;

// The sum plus one tap: a product, then an addition, never fused.
template <class V>
HWY_INLINE V Tap(V iSum, V iSamples, V iWeight)
{
  return hn::Add(iSum, hn::Mul(iSamples, iWeight));
}

// Widens iCount bytes to doubles.
void WidenBytes(const unsigned char* iFrom, size_t iCount, double* oTo)
{
  const hn::ScalableTag<double> d;
  const hn::Rebind<int32_t, decltype(d)> di32;
  const hn::Rebind<uint8_t, decltype(d)> du8;
  const size_t lanes = hn::Lanes(d);
  size_t i = 0;
  for (; i + lanes <= iCount; i += lanes)
    hn::Store(hn::PromoteTo(d, hn::PromoteTo(di32, hn::LoadU(du8, iFrom + i))), d, oTo + i);
  for (; i < iCount; ++i) oTo[i] = iFrom[i];
}

// ---- Rows -------------------------------------------------------------------

// Every span of a row table narrowed to its weighted part and widened to
// the same tap count, so that several destination pixels can be summed
// side by side in one loop. A span is widened with zero weights at its
// end, or at its start where the end would leave the source; the weighted
// taps keep their order.
struct UniformTaps {
  int taps = 0;
  std::vector<size_t> first;    // first source column of each destination column
  std::vector<double> weights;  // taps weights per destination column
};

UniformTaps MakeUniformTaps(const PYXMMWeightsTable& iTable, int iSrcLength)
{
  UniformTaps uniform;
  const int length = iTable.getDstLength();
  std::vector<int> low(static_cast<size_t>(length)), high(static_cast<size_t>(length));
  for (int u = 0; u < length; ++u) {
    WeightedSpan(iTable, u, low[u], high[u]);
    uniform.taps = std::max(uniform.taps, high[u] - low[u] + 1);
  }
  if (uniform.taps < 1) return uniform;
  uniform.first.resize(static_cast<size_t>(length));
  uniform.weights.assign(static_cast<size_t>(length) * static_cast<size_t>(uniform.taps), 0.0);
  for (int u = 0; u < length; ++u) {
    const int left = iTable.getLeftBoundary(u);
    const int count = high[u] - low[u] + 1;
    // Every span lies inside the source, so the longest fits it too.
    const int first = count > 0 ? std::min(low[u], iSrcLength - uniform.taps) : 0;
    double* weights = &uniform.weights[static_cast<size_t>(u) * uniform.taps];
    for (int k = 0; k < count; ++k) weights[low[u] - first + k] = iTable.getWeight(u, low[u] - left + k);
    uniform.first[static_cast<size_t>(u)] = static_cast<size_t>(first);
  }
  return uniform;
}

// Rows are filtered kRows at a time, in chunks of destination pixels: the
// source pixels a chunk reads are widened to doubles for those rows into a
// window small enough for the fastest cache, pixel by pixel the rows' four
// doubles after one another (three channels leave the fourth 0), so that
// all sums of one pixel read neighbouring cache lines (neighbouring chunks
// widen their few shared pixels twice). Then a group of destination pixels
// of all the rows is summed side by side, each pixel's doubles in as many
// vectors as they take, the rows sharing each weight. Missing rows at the
// end repeat the last one and are not stored. Each lane is one channel of
// one pixel of one row, its sum started at 0.0 and taking that pixel's taps
// in order; how lanes share vectors, and how weights and samples are laid
// out, changes none of its operations.
constexpr unsigned int kChunkPixels = 32;
constexpr size_t kPairDoubles = 8;

// Vectors that do not fit in an array (the scalable ones) take the plain
// loops along rows.
#if !HWY_HAVE_SCALABLE
using PairTag = hn::CappedTag<double, kPairDoubles>;
constexpr size_t kPairLanes = hn::MaxLanes(PairTag());
// Four rows where one vector holds a pixel of two rows, so that each weight
// read serves two vectors; two elsewhere, where a pixel of two rows
// already takes several vectors.
constexpr unsigned int kRows = kPairLanes == kPairDoubles ? 4 : 2;
constexpr size_t kPixelDoubles = 4 * kRows;
constexpr size_t kPixelParts = kPixelDoubles / kPairLanes;
// Destination pixels per group: eight or sixteen accumulators whatever the
// width.
constexpr unsigned int kGroupPixels = static_cast<unsigned int>(kPairLanes);
// Groups start at multiples of their size (GroupWeights).
static_assert(kChunkPixels % kGroupPixels == 0);
static_assert(kGroupPixels * kPixelParts % 4 == 0);

// Widens iCount pixels of N channels into groups of four doubles
// kPixelDoubles apart, from oTo on.
template <int N>
void WidenPixels(const unsigned char* iFrom, size_t iCount, double* oTo)
{
  if constexpr (N == 4) {
    const hn::CappedTag<double, 4> d;
    const hn::Rebind<int32_t, decltype(d)> di32;
    const hn::Rebind<uint8_t, decltype(d)> du8;
    const size_t lanes = hn::Lanes(d);
    for (size_t i = 0; i < iCount; ++i)
      for (size_t c = 0; c < 4; c += lanes)
        hn::Store(hn::PromoteTo(d, hn::PromoteTo(di32, hn::LoadU(du8, iFrom + 4 * i + c))), d,
                  oTo + kPixelDoubles * i + c);
  } else {
    for (size_t i = 0; i < iCount; ++i)
      for (int c = 0; c < N; ++c) oTo[kPixelDoubles * i + c] = iFrom[N * i + c];
  }
}

// Widens iCount pixels of N channels of two rows into the window, the
// first row's pixel and the second's side by side. Where a vector holds a
// whole pair (eight doubles), two pixels of each row are widened at once
// and their halves paired up, so that each pair takes one store.
template <int N>
void WidenPairs(const unsigned char* iFrom0, const unsigned char* iFrom1, size_t iCount, double* oTo)
{
  size_t i = 0;
  if constexpr (N == 4 && kPairLanes == kPairDoubles) {
    const PairTag d;
    const hn::Rebind<int32_t, decltype(d)> di32;
    const hn::Rebind<uint8_t, decltype(d)> du8;
    for (; i + 2 <= iCount; i += 2) {
      const auto first = hn::PromoteTo(d, hn::PromoteTo(di32, hn::LoadU(du8, iFrom0 + 4 * i)));
      const auto second = hn::PromoteTo(d, hn::PromoteTo(di32, hn::LoadU(du8, iFrom1 + 4 * i)));
      hn::Store(hn::ConcatLowerLower(d, second, first), d, oTo + kPixelDoubles * i);
      hn::Store(hn::ConcatUpperUpper(d, second, first), d, oTo + kPixelDoubles * (i + 1));
    }
  }
  WidenPixels<N>(iFrom0 + N * i, iCount - i, oTo + kPixelDoubles * i);
  WidenPixels<N>(iFrom1 + N * i, iCount - i, oTo + kPixelDoubles * i + 4);
}

// The weights of iTaps regrouped for SumGroup: for each group of
// kGroupPixels destination pixels (groups start at multiples of it), tap
// by tap, the weights of its pixels side by side (0 past the last pixel),
// so that one pointer reaches every weight of a group.
std::vector<double> GroupWeights(const UniformTaps& iTaps, unsigned int iDstWidth)
{
  const size_t taps = static_cast<size_t>(iTaps.taps);
  const size_t groups = (iDstWidth + kGroupPixels - 1) / kGroupPixels;
  std::vector<double> grouped(groups * kGroupPixels * taps, 0.0);
  for (size_t x = 0; x < iDstWidth; ++x)
    for (size_t k = 0; k < taps; ++k)
      grouped[(x / kGroupPixels * taps + k) * kGroupPixels + x % kGroupPixels] = iTaps.weights[x * taps + k];
  return grouped;
}

// The sums of iCount (at most kGroupPixels) destination pixels from
// iFirst on, all rows, stored as bytes from pixel iX on of the rows of
// oDst that are not null; iWeights is the group's part of GroupWeights.
template <int N, bool kFull>
HWY_INLINE void SumGroup(const double* iWindow, size_t iOffset, const size_t* iFirst, const double* iWeights, int iTaps,
                         unsigned int iCount, unsigned char* const (&oDst)[kRows], size_t iX)
{
  const PairTag d;
  hn::Vec<PairTag> sums[kGroupPixels][kPixelParts];
  const double* samples[kGroupPixels];
  for (unsigned int p = 0; p < kGroupPixels; ++p) {
    samples[p] = iWindow + (iFirst[kFull || p < iCount ? p : 0] - iOffset) * kPixelDoubles;
    for (size_t part = 0; part < kPixelParts; ++part) sums[p][part] = hn::Zero(d);
  }
  const unsigned int count = kFull ? kGroupPixels : iCount;
  for (int k = 0; k < iTaps; ++k) {
    for (unsigned int p = 0; p < count; ++p) {
      const auto weight = hn::Set(d, iWeights[static_cast<size_t>(k) * kGroupPixels + p]);
      const double* s = samples[p] + kPixelDoubles * k;
      for (size_t part = 0; part < kPixelParts; ++part)
        sums[p][part] = Tap(sums[p][part], hn::Load(d, s + part * kPairLanes), weight);
    }
  }
  if constexpr (N == 4 && kFull && kPairLanes == kPairDoubles) {
    // One vector a pixel of two rows. Four bytes a pixel: as 32-bit words,
    // the even ones are the first row's pixels and the odd ones the
    // second's.
    const FourBytesTag<PairTag> d8;
    const hn::Twice<decltype(d8)> d8x2;
    const hn::Repartition<uint32_t, decltype(d8x2)> d32;
    const hn::Half<decltype(d32)> row;
    for (unsigned int r = 0; r < kRows; r += 2) {
      const size_t h = r / 2;
      const auto words = hn::BitCast(
          d32, hn::Combine(d8x2, RoundToBytes(d, sums[4][h], sums[5][h], sums[6][h], sums[7][h]),
                           RoundToBytes(d, sums[0][h], sums[1][h], sums[2][h], sums[3][h])));
      if (oDst[r])
        hn::StoreU(hn::LowerHalf(row, hn::ConcatEven(d32, words, words)), row,
                   reinterpret_cast<uint32_t*>(oDst[r] + iX * N));
      if (oDst[r + 1])
        hn::StoreU(hn::LowerHalf(row, hn::ConcatOdd(d32, words, words)), row,
                   reinterpret_cast<uint32_t*>(oDst[r + 1] + iX * N));
    }
    return;
  }
  // The sums are in the order of bytes: pixel by pixel, each row's
  // channels after one another.
  hn::Vec<PairTag>* all = &sums[0][0];
  alignas(64) unsigned char bytes[kGroupPixels * kPixelDoubles];
  for (size_t v = 0; v < kGroupPixels * kPixelParts; v += 4)
    hn::StoreU(RoundToBytes(d, all[v], all[v + 1], all[v + 2], all[v + 3]), FourBytesTag<PairTag>(),
               bytes + v * kPairLanes);
  for (unsigned int r = 0; r < kRows; ++r) {
    if (!oDst[r]) continue;
    for (unsigned int p = 0; p < count; ++p)
      std::memcpy(oDst[r] + (iX + p) * N, bytes + p * kPixelDoubles + 4 * r, N);
  }
}

template <int N>
void FilterRowsVector(const unsigned char* iSrc, unsigned int iSrcWidth, unsigned char* oDst, unsigned int iDstWidth,
                      unsigned int iRows, const UniformTaps& iTaps, const std::vector<double>& iGrouped)
{
  const double* grouped = iGrouped.data();
  const size_t srcStride = static_cast<size_t>(iSrcWidth) * N;
  const size_t dstStride = static_cast<size_t>(iDstWidth) * N;
  const int taps = iTaps.taps;
  const size_t* first = iTaps.first.data();
  // Each chunk's source range, and the widest of them for the window.
  const unsigned int chunks = (iDstWidth + kChunkPixels - 1) / kChunkPixels;
  std::vector<size_t> chunkFirst(chunks), chunkCount(chunks);
  size_t widest = 0;
  for (unsigned int c = 0; c < chunks; ++c) {
    const unsigned int from = c * kChunkPixels;
    const unsigned int to = std::min(iDstWidth, from + kChunkPixels);
    const auto [low, high] = std::minmax_element(first + from, first + to);
    chunkFirst[c] = *low;
    chunkCount[c] = *high + static_cast<size_t>(taps) - *low;
    widest = std::max(widest, chunkCount[c]);
  }
  // Zeroed, so that the fourth double of a three-channel pixel stays 0.
  auto windowBuffer = hwy::AllocateAligned<double>(widest * kPixelDoubles);
  double* window = windowBuffer.get();
  std::fill(window, window + widest * kPixelDoubles, 0.0);
  for (unsigned int y = 0; y < iRows; y += kRows) {
    const unsigned char* src[kRows];
    unsigned char* dst[kRows];
    for (unsigned int r = 0; r < kRows; ++r) {
      src[r] = iSrc + std::min(y + r, iRows - 1) * srcStride;
      dst[r] = y + r < iRows ? oDst + (y + r) * dstStride : nullptr;
    }
    for (unsigned int c = 0; c < chunks; ++c) {
      for (unsigned int r = 0; r < kRows; r += 2)
        WidenPairs<N>(src[r] + chunkFirst[c] * N, src[r + 1] + chunkFirst[c] * N, chunkCount[c], window + 4 * r);
      // The source of the next chunk, or of the next rows' first one, is
      // asked for while this chunk is summed.
      for (unsigned int r = 0; r < kRows; ++r) {
        if (c + 1 < chunks)
          PrefetchSpan(src[r] + chunkFirst[c + 1] * N, chunkCount[c + 1] * N);
        else if (y + kRows + r < iRows)
          PrefetchSpan(src[r] + kRows * srcStride + chunkFirst[0] * N, chunkCount[0] * N);
      }
      const size_t offset = chunkFirst[c];
      unsigned int x = c * kChunkPixels;
      const unsigned int to = std::min(iDstWidth, x + kChunkPixels);
      for (; x + kGroupPixels <= to; x += kGroupPixels)
        SumGroup<N, true>(window, offset, first + x, grouped + static_cast<size_t>(x) * taps, taps, kGroupPixels, dst,
                          x);
      if (x < to)
        SumGroup<N, false>(window, offset, first + x, grouped + static_cast<size_t>(x) * taps, taps, to - x, dst, x);
    }
  }
}
#endif  // !HWY_HAVE_SCALABLE

// ---- Columns ----------------------------------------------------------------

// The destination rows of a column table in steps of one row or two
// neighbouring ones. A step of two reads the source rows either reads, in
// increasing order, each with its weight for each row, or 0 for the row
// that does not read it: a sample times 0 is +0, and adding +0 leaves a sum
// as it is (a sum that starts at +0 is never -0), so each row keeps its own
// sequence of operations. Two rows go together where they share most of
// their source rows (an enlargement's neighbours often read the same ones,
// a reduction's overlap): each load then serves two products, at the price
// of the products by 0.
struct ColumnStep {
  unsigned int row;  // the first destination row
  bool paired;       // with the next destination row
  size_t start;      // into rows and weights
  size_t count;
};

struct ColumnSteps {
  size_t slots = 1;  // ring rows: the longest span of source rows of a step
  std::vector<ColumnStep> steps;
  std::vector<int> rows;
  std::vector<double> weights0;  // for the first row of a step
  std::vector<double> weights1;  // for the second row of a paired step
};

ColumnSteps MakeColumnSteps(const PYXMMWeightsTable& iTable)
{
  const int length = iTable.getDstLength();
  // The weighted taps of each row, in order.
  std::vector<std::vector<std::pair<int, double>>> taps(static_cast<size_t>(length));
  int longest = 1;
  for (int u = 0; u < length; ++u) {
    int low = 0;
    int high = 0;
    WeightedSpan(iTable, u, low, high);
    longest = std::max(longest, high - low + 1);
    const int left = iTable.getLeftBoundary(u);
    for (int i = low; i <= high; ++i) {
      const double weight = iTable.getWeight(u, i - left);
      if (weight != 0.0) taps[static_cast<size_t>(u)].emplace_back(i, weight);
    }
  }
  ColumnSteps plan;
  plan.slots = static_cast<size_t>(longest);
  for (int u = 0; u < length;) {
    const auto& first = taps[static_cast<size_t>(u)];
    const size_t start = plan.rows.size();
    if (u + 1 < length) {
      const auto& second = taps[static_cast<size_t>(u) + 1];
      size_t i = 0;
      size_t j = 0;
      while (i < first.size() || j < second.size()) {
        const bool fromFirst = j == second.size() || (i < first.size() && first[i].first <= second[j].first);
        const bool fromSecond = i == first.size() || (j < second.size() && second[j].first <= first[i].first);
        plan.rows.push_back(fromFirst ? first[i].first : second[j].first);
        plan.weights0.push_back(fromFirst ? first[i++].second : 0.0);
        plan.weights1.push_back(fromSecond ? second[j++].second : 0.0);
      }
      const size_t count = plan.rows.size() - start;
      const size_t span = count ? static_cast<size_t>(plan.rows.back() - plan.rows[start] + 1) : 0;
      if (4 * count <= 3 * (first.size() + second.size()) && span <= 2 * static_cast<size_t>(longest)) {
        plan.slots = std::max(plan.slots, span);
        plan.steps.push_back({static_cast<unsigned int>(u), true, start, count});
        u += 2;
        continue;
      }
      plan.rows.resize(start);
      plan.weights0.resize(start);
      plan.weights1.resize(start);
    }
    for (const auto& [row, weight] : first) {
      plan.rows.push_back(row);
      plan.weights0.push_back(weight);
      plan.weights1.push_back(0.0);
    }
    plan.steps.push_back({static_cast<unsigned int>(u), false, start, first.size()});
    u += 1;
  }
  return plan;
}

// Columns, in strips of whole source rows widened to doubles and kept in a
// ring while the destination rows that need them are made: a source row
// serves every destination row whose span covers it but is widened once
// per strip. A reduction reads many ring rows per destination row, so its
// ring is kept small enough for the first-level cache; an enlargement
// reads few and writes many destination rows, so it takes wider strips,
// which give the writes longer runs.
constexpr size_t kReducingRingBytes = 64 * 1024;
constexpr size_t kEnlargingRingBytes = 256 * 1024;

// A strip's source rows sit a row apart in memory, each in a page of its
// own when rows are long, where the processor's own prefetching does not
// follow. The strip of the row that a slot will hold next (the ring's
// length further down) is asked for when the slot is filled.
void PrefetchStrip(const unsigned char* iSrc, size_t iRowLength, size_t iSrcHeight, size_t iRow, size_t iStart,
                   size_t iWidth)
{
  if (iRow < iSrcHeight) PrefetchSpan(iSrc + iRow * iRowLength + iStart, iWidth);
}

// The rows of the column pass's source that are held: iCount rows from
// source row iFirst on, the first at iData.
struct HeldRows {
  const unsigned char* data;
  size_t first;
  size_t count;
};

// The bytes of four vectors of sums, or the iRoom of them that fit before
// the end of a strip.
template <class D, class V>
HWY_INLINE void StoreBlock(D iD, unsigned char* oDst, size_t iRoom, V iA, V iB, V iC, V iE)
{
  const FourBytesTag<D> du8;
  const auto bytes = RoundToBytes(iD, iA, iB, iC, iE);
  if (iRoom >= 4 * hn::Lanes(iD)) {
    hn::StoreU(bytes, du8, oDst);
    return;
  }
  HWY_ALIGN unsigned char last[hn::MaxLanes(du8)];
  hn::Store(bytes, du8, last);
  std::memcpy(oDst, last, iRoom);
}

// The destination rows of steps iStepBegin to iStepEnd (MakeColumnSteps),
// whose source rows iSrc holds, step by step; the two rows of a paired
// step share every load.
void FilterColumnsVector(const HeldRows& iSrc, unsigned char* oDst, size_t iRowLength, bool iEnlarging,
                         const ColumnSteps& iSteps, size_t iStepBegin, size_t iStepEnd)
{
  const hn::ScalableTag<double> d;
  const size_t lanes = hn::Lanes(d);
  const size_t block = 4 * lanes;
  const size_t slots = iSteps.slots;
  const size_t ringBytes = iEnlarging ? kEnlargingRingBytes : kReducingRingBytes;
  const size_t widest = std::max<size_t>(block, ringBytes / sizeof(double) / slots);
  const size_t strips = (iRowLength + widest - 1) / widest;
  const size_t stripWidth = ((iRowLength + strips - 1) / strips + block - 1) / block * block;
  // Zeroed: the last block of a strip may run past its width into the
  // ring row's slack, whose lanes are not stored but must be finite.
  auto ringBuffer = hwy::AllocateAligned<double>(stripWidth * slots);
  double* ring = ringBuffer.get();
  std::fill(ring, ring + stripWidth * slots, 0.0);
  std::vector<long long> held(slots);
  std::vector<const double*> rows(slots);
  for (size_t start = 0; start < iRowLength; start += stripWidth) {
    const size_t width = std::min(stripWidth, iRowLength - start);
    std::fill(held.begin(), held.end(), -1);
    for (size_t s = iStepBegin; s < iStepEnd; ++s) {
      const ColumnStep& step = iSteps.steps[s];
      const int taps = static_cast<int>(step.count);
      const int* sources = iSteps.rows.data() + step.start;
      const double* weights0 = iSteps.weights0.data() + step.start;
      const double* weights1 = iSteps.weights1.data() + step.start;
      const bool paired = step.paired;
      // The weighted taps of a row lie within a span no longer than the
      // ring, so they take distinct slots whatever order the rows come in.
      for (int k = 0; k < taps; ++k) {
        const long long source = sources[k];
        const size_t slot = static_cast<size_t>(source) % slots;
        double* heldRow = ring + slot * stripWidth;
        if (held[slot] != source) {
          const size_t row = static_cast<size_t>(source) - iSrc.first;
          WidenBytes(iSrc.data + row * iRowLength + start, width, heldRow);
          held[slot] = source;
          PrefetchStrip(iSrc.data, iRowLength, iSrc.count, row + slots, start, width);
        }
        rows[static_cast<size_t>(k)] = heldRow;
      }
      unsigned char* dst0 = oDst + static_cast<size_t>(step.row) * iRowLength + start;
      unsigned char* dst1 = dst0 + iRowLength;
      if (paired) {
        for (size_t j = 0; j < width; j += block) {
          auto a0 = hn::Zero(d), a1 = a0, a2 = a0, a3 = a0, b0 = a0, b1 = a0, b2 = a0, b3 = a0;
          for (int k = 0; k < taps; ++k) {
            const double* s = rows[static_cast<size_t>(k)] + j;
            const auto s0 = hn::Load(d, s), s1 = hn::Load(d, s + lanes);
            const auto s2 = hn::Load(d, s + 2 * lanes), s3 = hn::Load(d, s + 3 * lanes);
            const auto w = hn::Set(d, weights0[k]);
            a0 = Tap(a0, s0, w);
            a1 = Tap(a1, s1, w);
            a2 = Tap(a2, s2, w);
            a3 = Tap(a3, s3, w);
            const auto v = hn::Set(d, weights1[k]);
            b0 = Tap(b0, s0, v);
            b1 = Tap(b1, s1, v);
            b2 = Tap(b2, s2, v);
            b3 = Tap(b3, s3, v);
          }
          StoreBlock(d, dst0 + j, width - j, a0, a1, a2, a3);
          StoreBlock(d, dst1 + j, width - j, b0, b1, b2, b3);
        }
      } else {
        for (size_t j = 0; j < width; j += block) {
          auto a0 = hn::Zero(d), a1 = a0, a2 = a0, a3 = a0;
          for (int k = 0; k < taps; ++k) {
            const double* s = rows[static_cast<size_t>(k)] + j;
            const auto w = hn::Set(d, weights0[k]);
            a0 = Tap(a0, hn::Load(d, s), w);
            a1 = Tap(a1, hn::Load(d, s + lanes), w);
            a2 = Tap(a2, hn::Load(d, s + 2 * lanes), w);
            a3 = Tap(a3, hn::Load(d, s + 3 * lanes), w);
          }
          StoreBlock(d, dst0 + j, width - j, a0, a1, a2, a3);
        }
      }
    }
  }
}
#if !HWY_HAVE_SCALABLE
// Both passes through a band of rows filtered along rows instead of an
// image of them all: the band takes the rows of as many steps as fit in
// about the second-level cache, then those steps are made from it. The
// rows that the next steps read again stay, moved to the band's start, so
// that each row is filtered along rows once (unless the steps' rows run
// backwards). Every sample is the same sum as through the whole image.
constexpr size_t kBandBytes = 512 * 1024;

template <int N>
void ResizeInBands(const unsigned char* iSrc, unsigned int iSrcWidth, unsigned int iSrcHeight, unsigned char* oDst,
                   unsigned int iDstWidth, unsigned int iDstHeight, const UniformTaps& iRowTaps,
                   const ColumnSteps& iSteps)
{
  const size_t srcStride = static_cast<size_t>(iSrcWidth) * N;
  const size_t rowLength = static_cast<size_t>(iDstWidth) * N;
  // Every step's rows lie within iSteps.slots rows, which the source has
  // when a step reads any.
  const size_t capacity = std::max<size_t>(
      1, std::min<size_t>(iSrcHeight, std::max(iSteps.slots, kBandBytes / std::max<size_t>(rowLength, 1))));
  const auto band = std::make_unique_for_overwrite<unsigned char[]>(capacity * rowLength);
  const std::vector<double> grouped = GroupWeights(iRowTaps, iDstWidth);
  const std::vector<ColumnStep>& steps = iSteps.steps;
  const int* rows = iSteps.rows.data();
  size_t heldFirst = 0;
  size_t heldEnd = 0;
  for (size_t begin = 0; begin < steps.size();) {
    // The steps whose rows fit the band together; a step without rows
    // needs none.
    size_t low = SIZE_MAX;
    size_t high = 0;
    size_t end = begin;
    for (; end < steps.size(); ++end) {
      const ColumnStep& step = steps[end];
      if (step.count == 0) continue;
      const size_t first = std::min(low, static_cast<size_t>(rows[step.start]));
      const size_t last = std::max(high, static_cast<size_t>(rows[step.start + step.count - 1]));
      if (last - first + 1 > capacity) break;
      low = first;
      high = last;
    }
    size_t count = 0;
    if (low <= high) {
      count = high - low + 1;
      size_t from = low;
      if (low >= heldFirst && low < heldEnd) {
        const size_t kept = std::min(high + 1, heldEnd);
        std::memmove(band.get(), band.get() + (low - heldFirst) * rowLength, (kept - low) * rowLength);
        from = kept;
      }
      if (from <= high)
        FilterRowsVector<N>(iSrc + from * srcStride, iSrcWidth, band.get() + (from - low) * rowLength, iDstWidth,
                            static_cast<unsigned int>(high - from + 1), iRowTaps, grouped);
      heldFirst = low;
      heldEnd = high + 1;
    }
    FilterColumnsVector({band.get(), low, count}, oDst, rowLength, iDstHeight > iSrcHeight, iSteps, begin, end);
    begin = end;
  }
}
#endif  // !HWY_HAVE_SCALABLE

#if HWY_TARGET == HWY_AVX2
// The loops for AVX2 are written with its intrinsics, under the same
// dispatch, and go further than the Highway loops: four rows at a time
// along rows, and both passes at once without a temporary image. Compiled
// for AVX2, the Highway loops took 0.77 of vips_reduce's time reducing
// 4096 x 4096 RGBA to 1024 x 1024 with Lanczos-3 and 0.51 of cv::resize's
// enlarging 1024 x 1024 to 4096 x 4096 with Catmull-Rom, these 0.59 and
// 0.35 (medians of interleaved rounds on one core of an AVX2 machine).
// They keep the order of operations of every lane, so their bytes are the
// same; the other targets take the Highway loops.
namespace avx2 {

// Doubles on a 32-byte boundary, zeroed, with slack for loads that run
// past the last sample.
class DoubleBuffer {
 public:
  explicit DoubleBuffer(size_t iCount) : _storage(new double[iCount + 8]())
  {
    const auto address = reinterpret_cast<uintptr_t>(_storage.get());
    _data = _storage.get() + ((32 - (address & 31)) & 31) / sizeof(double);
  }
  double* get() const { return _data; }

 private:
  std::unique_ptr<double[]> _storage;
  double* _data;
};

// StoreByte on four sums: the same addition of 0.5, then 255 from 255 up
// (the minimum takes its second operand, the sum, when that is not a
// number), then truncation. What is left out of range is settled by the
// saturating packs: a truncated value of 0 or below, and the invalid
// result of a sum that is not a number or very negative, give 0.
inline __m128i RoundToInts(__m256d iSum)
{
  const __m256d v = _mm256_add_pd(iSum, _mm256_set1_pd(0.5));
  return _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_set1_pd(255.0), v));
}

inline __m128i StoreBytes(__m256d iA, __m256d iB, __m256d iC, __m256d iD)
{
  return _mm_packus_epi16(_mm_packs_epi32(RoundToInts(iA), RoundToInts(iB)),
                          _mm_packs_epi32(RoundToInts(iC), RoundToInts(iD)));
}

inline __m256d Tap(__m256d iSum, const double* iSamples, __m256d iWeight)
{
  return _mm256_add_pd(iSum, _mm256_mul_pd(_mm256_load_pd(iSamples), iWeight));
}

// Two pixels of N channels, stored as bytes from the first N lanes of
// their sums.
template <int N>
inline void StorePixels(unsigned char* oDst, __m256d iA, __m256d iB)
{
  const __m128i words = _mm_packs_epi32(RoundToInts(iA), RoundToInts(iB));
  const __m128i bytes = _mm_packus_epi16(words, words);
  if constexpr (N == 4) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(oDst), bytes);
  } else {
    const __m128i packed = _mm_shuffle_epi8(bytes, _mm_setr_epi8(0, 1, 2, 4, 5, 6, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1));
    const int head = _mm_cvtsi128_si32(packed);
    const short tail = static_cast<short>(_mm_extract_epi16(packed, 2));
    std::memcpy(oDst, &head, 4);
    std::memcpy(oDst + 4, &tail, 2);
  }
}

template <int N>
inline void StorePixel(unsigned char* oDst, __m256d iSum)
{
  const __m128i words = _mm_packs_epi32(RoundToInts(iSum), RoundToInts(iSum));
  const int first = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
  std::memcpy(oDst, &first, N);
}

// Rows, four at a time, in chunks of destination pixels: the source
// pixels a chunk reads are widened to doubles for the four rows,
// interleaved pixel by pixel (kRowDoubles doubles a pixel, four a row, so
// that the four sums of one pixel read two cache lines), into a window
// small enough for the fastest cache (neighbouring chunks widen their few
// shared pixels twice). Then two destination pixels of the four rows are
// summed side by side, one vector of channels each, the four rows sharing
// each weight: one weight is read for every four products. Missing rows
// at the end repeat the last row and are not stored.
constexpr unsigned int kChunkPixels = 32;
constexpr unsigned int kRowsAtOnce = 4;
constexpr size_t kRowDoubles = 4 * kRowsAtOnce;

// Widens pixels into groups of four doubles kRowDoubles apart, one group
// per pixel (three channels leave the fourth double 0).
template <int N>
inline void WidenPixels(const unsigned char* iFrom, size_t iCount, double* oTo)
{
  size_t i = 0;
  if constexpr (N == 4) {
    for (; i + 2 <= iCount; i += 2) {
      const __m256i ints = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(iFrom + 4 * i)));
      _mm256_store_pd(oTo + kRowDoubles * i, _mm256_cvtepi32_pd(_mm256_castsi256_si128(ints)));
      _mm256_store_pd(oTo + kRowDoubles * (i + 1), _mm256_cvtepi32_pd(_mm256_extracti128_si256(ints, 1)));
    }
  }
  for (; i < iCount; ++i)
    for (int c = 0; c < N; ++c) oTo[kRowDoubles * i + c] = iFrom[N * i + c];
}

// Each chunk's source range, and the widest of them for the window.
struct RowChunks {
  std::vector<size_t> first;
  std::vector<size_t> count;
  size_t window = 0;
};

RowChunks MakeRowChunks(unsigned int iDstWidth, const UniformTaps& iTaps)
{
  RowChunks chunks;
  const unsigned int count = (iDstWidth + kChunkPixels - 1) / kChunkPixels;
  for (unsigned int c = 0; c < count; ++c) {
    const unsigned int from = c * kChunkPixels;
    const unsigned int to = std::min(iDstWidth, from + kChunkPixels);
    const auto [low, high] = std::minmax_element(iTaps.first.data() + from, iTaps.first.data() + to);
    chunks.first.push_back(*low);
    chunks.count.push_back(*high + static_cast<size_t>(iTaps.taps) - *low);
    chunks.window = std::max(chunks.window, chunks.count.back());
  }
  return chunks;
}

// The rows' sums stored as bytes; a null row is not stored.
template <int N>
struct ByteRows {
  unsigned char* row[kRowsAtOnce];
  void Two(unsigned int iRow, size_t iX, __m256d iA, __m256d iB) const
  {
    if (row[iRow]) StorePixels<N>(row[iRow] + iX * N, iA, iB);
  }
  void One(unsigned int iRow, size_t iX, __m256d iA) const
  {
    if (row[iRow]) StorePixel<N>(row[iRow] + iX * N, iA);
  }
};

// StoreByte on four sums, kept as doubles: the same addition of 0.5, then
// truncation, 255 from 255 up, and 0 where the sum is not above 0 or not a
// number (the comparison is false then). The values are those bytes
// exactly.
inline __m256d ByteValues(__m256d iSum)
{
  const __m256d v = _mm256_add_pd(iSum, _mm256_set1_pd(0.5));
  const __m256d truncated = _mm256_round_pd(v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
  const __m256d clamped = _mm256_min_pd(truncated, _mm256_set1_pd(255.0));
  return _mm256_and_pd(_mm256_cmp_pd(v, _mm256_setzero_pd(), _CMP_GT_OQ), clamped);
}

// The rows' sums stored as the doubles of their bytes; a null row is not
// stored. The four lanes of a three-channel pixel run into the next pixel,
// which is stored after it, or past the row into its slack.
template <int N>
struct DoubleRows {
  double* row[kRowsAtOnce];
  void Two(unsigned int iRow, size_t iX, __m256d iA, __m256d iB) const
  {
    if (!row[iRow]) return;
    _mm256_storeu_pd(row[iRow] + iX * N, ByteValues(iA));
    _mm256_storeu_pd(row[iRow] + (iX + 1) * N, ByteValues(iB));
  }
  void One(unsigned int iRow, size_t iX, __m256d iA) const
  {
    if (row[iRow]) _mm256_storeu_pd(row[iRow] + iX * N, ByteValues(iA));
  }
};

// Four source rows (repeated where fewer are wanted) along rows, every
// destination pixel handed to iStore; ioWindow holds iChunks.window pixels
// of the four rows.
template <int N, class Store>
void FilterFourRows(const unsigned char* const (&iSrc)[kRowsAtOnce], unsigned int iDstWidth, const UniformTaps& iTaps,
                    const RowChunks& iChunks, double* ioWindow, const Store& iStore)
{
  const int taps = iTaps.taps;
  const size_t* first = iTaps.first.data();
  for (size_t c = 0; c < iChunks.first.size(); ++c) {
    for (unsigned int r = 0; r < kRowsAtOnce; ++r)
      WidenPixels<N>(iSrc[r] + iChunks.first[c] * N, iChunks.count[c], ioWindow + 4 * r);
    // The source of the next chunk is asked for while this one is summed.
    if (c + 1 < iChunks.first.size())
      for (unsigned int r = 0; r < kRowsAtOnce; ++r)
        PrefetchSpan(iSrc[r] + iChunks.first[c + 1] * N, iChunks.count[c + 1] * N);
    const size_t offset = iChunks.first[c];
    unsigned int x = static_cast<unsigned int>(c) * kChunkPixels;
    const unsigned int to = std::min(iDstWidth, x + kChunkPixels);
    for (; x + 2 <= to; x += 2) {
      const double* s0 = ioWindow + (first[x] - offset) * kRowDoubles;
      const double* s1 = ioWindow + (first[x + 1] - offset) * kRowDoubles;
      const double* w = &iTaps.weights[static_cast<size_t>(x) * taps];
      __m256d a0 = _mm256_setzero_pd(), b0 = a0, c0 = a0, d0 = a0, a1 = a0, b1 = a0, c1 = a0, d1 = a0;
      for (int k = 0; k < taps; ++k) {
        const double* t0 = s0 + kRowDoubles * k;
        const __m256d w0 = _mm256_broadcast_sd(w + k);
        a0 = Tap(a0, t0, w0);
        b0 = Tap(b0, t0 + 4, w0);
        c0 = Tap(c0, t0 + 8, w0);
        d0 = Tap(d0, t0 + 12, w0);
        const double* t1 = s1 + kRowDoubles * k;
        const __m256d w1 = _mm256_broadcast_sd(w + taps + k);
        a1 = Tap(a1, t1, w1);
        b1 = Tap(b1, t1 + 4, w1);
        c1 = Tap(c1, t1 + 8, w1);
        d1 = Tap(d1, t1 + 12, w1);
      }
      iStore.Two(0, x, a0, a1);
      iStore.Two(1, x, b0, b1);
      iStore.Two(2, x, c0, c1);
      iStore.Two(3, x, d0, d1);
    }
    if (x < to) {
      const double* s = ioWindow + (first[x] - offset) * kRowDoubles;
      const double* w = &iTaps.weights[static_cast<size_t>(x) * taps];
      __m256d a = _mm256_setzero_pd(), b = a, c = a, d = a;
      for (int k = 0; k < taps; ++k) {
        const double* t = s + kRowDoubles * k;
        const __m256d weight = _mm256_broadcast_sd(w + k);
        a = Tap(a, t, weight);
        b = Tap(b, t + 4, weight);
        c = Tap(c, t + 8, weight);
        d = Tap(d, t + 12, weight);
      }
      iStore.One(0, x, a);
      iStore.One(1, x, b);
      iStore.One(2, x, c);
      iStore.One(3, x, d);
    }
  }
}

template <int N>
void FilterRowsAvx2(const unsigned char* iSrc, unsigned int iSrcWidth, unsigned char* oDst,
                             unsigned int iDstWidth, unsigned int iRows, const UniformTaps& iTaps)
{
  const size_t srcStride = static_cast<size_t>(iSrcWidth) * N;
  const size_t dstStride = static_cast<size_t>(iDstWidth) * N;
  const RowChunks chunks = MakeRowChunks(iDstWidth, iTaps);
  DoubleBuffer window(chunks.window * kRowDoubles);
  for (unsigned int y = 0; y < iRows; y += kRowsAtOnce) {
    const unsigned char* src[kRowsAtOnce];
    ByteRows<N> dst;
    for (unsigned int r = 0; r < kRowsAtOnce; ++r) {
      const unsigned int row = std::min(y + r, iRows - 1);
      src[r] = iSrc + row * srcStride;
      dst.row[r] = y + r < iRows ? oDst + row * dstStride : nullptr;
    }
    FilterFourRows<N>(src, iDstWidth, iTaps, chunks, window.get(), dst);
  }
}

// Columns, in strips of whole source rows widened to doubles and kept in a
// ring while the destination rows that need them are made: a source row
// serves every destination row whose span covers it but is widened once
// per strip. A reduction reads many ring rows per destination row, so its
// ring is kept small enough for the first-level cache; an enlargement
// reads few and writes many destination rows, so it takes wider strips,
// which give the writes longer runs.
constexpr size_t kReducingRingBytes = 64 * 1024;
constexpr size_t kEnlargingRingBytes = 256 * 1024;

// Sixteen bytes, or the iRoom of them that fit before the end of a strip.
inline void StoreBlock(unsigned char* oDst, size_t iRoom, __m128i iBytes)
{
  if (iRoom >= 16) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(oDst), iBytes);
    return;
  }
  alignas(16) unsigned char last[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(last), iBytes);
  std::memcpy(oDst, last, iRoom);
}

void WidenBytes(const unsigned char* iFrom, size_t iCount, double* oTo)
{
  size_t i = 0;
  for (; i + 8 <= iCount; i += 8) {
    const __m256i ints = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(iFrom + i)));
    _mm256_store_pd(oTo + i, _mm256_cvtepi32_pd(_mm256_castsi256_si128(ints)));
    _mm256_store_pd(oTo + i + 4, _mm256_cvtepi32_pd(_mm256_extracti128_si256(ints, 1)));
  }
  for (; i < iCount; ++i) oTo[i] = iFrom[i];
}

// One step's destination rows from iWidth samples of its source rows
// (iRows, in the step's order, each with slack for a whole last block:
// those lanes hold finite stale samples and are not stored).
void SumStep(const ColumnSteps& iSteps, const ColumnStep& iStep, const double* const* iRows, size_t iWidth,
             unsigned char* oDst0, unsigned char* oDst1)
{
  const int taps = static_cast<int>(iStep.count);
  const double* weights0 = iSteps.weights0.data() + iStep.start;
  const double* weights1 = iSteps.weights1.data() + iStep.start;
  if (iStep.paired) {
    for (size_t j = 0; j < iWidth; j += 16) {
      __m256d a0 = _mm256_setzero_pd(), a1 = a0, a2 = a0, a3 = a0, b0 = a0, b1 = a0, b2 = a0, b3 = a0;
      for (int k = 0; k < taps; ++k) {
        const double* s = iRows[k] + j;
        const __m256d s0 = _mm256_load_pd(s), s1 = _mm256_load_pd(s + 4);
        const __m256d s2 = _mm256_load_pd(s + 8), s3 = _mm256_load_pd(s + 12);
        const __m256d w = _mm256_broadcast_sd(weights0 + k);
        a0 = _mm256_add_pd(a0, _mm256_mul_pd(s0, w));
        a1 = _mm256_add_pd(a1, _mm256_mul_pd(s1, w));
        a2 = _mm256_add_pd(a2, _mm256_mul_pd(s2, w));
        a3 = _mm256_add_pd(a3, _mm256_mul_pd(s3, w));
        const __m256d v = _mm256_broadcast_sd(weights1 + k);
        b0 = _mm256_add_pd(b0, _mm256_mul_pd(s0, v));
        b1 = _mm256_add_pd(b1, _mm256_mul_pd(s1, v));
        b2 = _mm256_add_pd(b2, _mm256_mul_pd(s2, v));
        b3 = _mm256_add_pd(b3, _mm256_mul_pd(s3, v));
      }
      StoreBlock(oDst0 + j, iWidth - j, StoreBytes(a0, a1, a2, a3));
      StoreBlock(oDst1 + j, iWidth - j, StoreBytes(b0, b1, b2, b3));
    }
    return;
  }
  for (size_t j = 0; j < iWidth; j += 16) {
    __m256d a0 = _mm256_setzero_pd(), a1 = a0, a2 = a0, a3 = a0;
    for (int k = 0; k < taps; ++k) {
      const double* s = iRows[k] + j;
      const __m256d w = _mm256_broadcast_sd(weights0 + k);
      a0 = Tap(a0, s, w);
      a1 = Tap(a1, s + 4, w);
      a2 = Tap(a2, s + 8, w);
      a3 = Tap(a3, s + 12, w);
    }
    StoreBlock(oDst0 + j, iWidth - j, StoreBytes(a0, a1, a2, a3));
  }
}

// The destination rows are made step by step (MakeColumnSteps); the two
// rows of a paired step share every load.
void FilterColumnsAvx2(const unsigned char* iSrc, unsigned char* oDst, size_t iRowLength,
                                unsigned int iSrcHeight, unsigned int iDstHeight, const ColumnSteps& iSteps)
{
  const size_t slots = iSteps.slots;
  const size_t ringBytes = iDstHeight > iSrcHeight ? kEnlargingRingBytes : kReducingRingBytes;
  const size_t widest = std::max<size_t>(16, ringBytes / sizeof(double) / slots);
  const size_t strips = (iRowLength + widest - 1) / widest;
  const size_t stripWidth = ((iRowLength + strips - 1) / strips + 15) & ~size_t(15);
  DoubleBuffer ringBuffer(stripWidth * slots);
  double* ring = ringBuffer.get();
  std::vector<long long> held(slots);
  std::vector<const double*> rows(slots);
  for (size_t start = 0; start < iRowLength; start += stripWidth) {
    const size_t width = std::min(stripWidth, iRowLength - start);
    std::fill(held.begin(), held.end(), -1);
    for (const ColumnStep& step : iSteps.steps) {
      const int* sources = iSteps.rows.data() + step.start;
      // The source rows of a step lie within a span no longer than the
      // ring, so they take distinct slots whatever order the rows come in.
      for (size_t k = 0; k < step.count; ++k) {
        const long long source = sources[k];
        const size_t slot = static_cast<size_t>(source) % slots;
        double* heldRow = ring + slot * stripWidth;
        if (held[slot] != source) {
          WidenBytes(iSrc + static_cast<size_t>(source) * iRowLength + start, width, heldRow);
          held[slot] = source;
          PrefetchStrip(iSrc, iRowLength, iSrcHeight, static_cast<size_t>(source) + slots, start, width);
        }
        rows[k] = heldRow;
      }
      unsigned char* dst0 = oDst + static_cast<size_t>(step.row) * iRowLength + start;
      SumStep(iSteps, step, rows.data(), width, dst0, dst0 + iRowLength);
    }
  }
}

// Both passes at once: the rows filtered along rows go, as the doubles of
// their bytes, into a ring of whole rows, each made when a step first
// reads it and kept while later steps read it, so that no image lies
// between the passes. The rows are filtered four at a time: a step's
// missing rows, and to fill the four, the rows that follow its last, which
// the next steps of a table that moves down will read (the ring has room
// for them beside the step's own).
template <int N>
void ResizeAvx2(const unsigned char* iSrc, unsigned int iSrcWidth, unsigned int iSrcHeight, unsigned char* oDst,
                unsigned int iDstWidth, const UniformTaps& iRowTaps, const ColumnSteps& iSteps)
{
  const size_t srcStride = static_cast<size_t>(iSrcWidth) * N;
  const size_t rowLength = static_cast<size_t>(iDstWidth) * N;
  // Slack for the fourth lane of a three-channel pixel and a whole last block.
  const size_t ringWidth = (rowLength + 16 + 15) & ~size_t(15);
  const size_t slots = iSteps.slots + kRowsAtOnce - 1;
  const RowChunks chunks = MakeRowChunks(iDstWidth, iRowTaps);
  DoubleBuffer window(chunks.window * kRowDoubles);
  DoubleBuffer ringBuffer(ringWidth * slots);
  double* ring = ringBuffer.get();
  std::vector<long long> held(slots, -1);
  std::vector<const double*> rows(iSteps.slots);
  long long pending[kRowsAtOnce];
  unsigned int count = 0;
  const auto filterPending = [&] {
    const unsigned char* src[kRowsAtOnce];
    DoubleRows<N> dst;
    for (unsigned int r = 0; r < kRowsAtOnce; ++r) {
      const long long row = pending[std::min(r, count - 1)];
      src[r] = iSrc + static_cast<size_t>(row) * srcStride;
      dst.row[r] = r < count ? ring + static_cast<size_t>(row) % slots * ringWidth : nullptr;
    }
    FilterFourRows<N>(src, iDstWidth, iRowTaps, chunks, window.get(), dst);
    count = 0;
  };
  for (const ColumnStep& step : iSteps.steps) {
    const int* sources = iSteps.rows.data() + step.start;
    for (size_t k = 0; k < step.count; ++k) {
      const size_t slot = static_cast<size_t>(sources[k]) % slots;
      if (held[slot] == sources[k]) continue;
      held[slot] = sources[k];
      pending[count++] = sources[k];
      if (count == kRowsAtOnce) filterPending();
    }
    if (count > 0) {
      // The rows after the step's last lie within the ring's length of
      // all the step's rows, so they take slots of their own.
      for (long long row = sources[step.count - 1] + 1; count < kRowsAtOnce && row < iSrcHeight; ++row) {
        const size_t slot = static_cast<size_t>(row) % slots;
        if (held[slot] == row) continue;
        held[slot] = row;
        pending[count++] = row;
      }
      filterPending();
    }
    for (size_t k = 0; k < step.count; ++k) rows[k] = ring + static_cast<size_t>(sources[k]) % slots * ringWidth;
    unsigned char* dst0 = oDst + static_cast<size_t>(step.row) * rowLength;
    SumStep(iSteps, step, rows.data(), rowLength, dst0, dst0 + rowLength);
  }
}

}  // namespace avx2
#endif  // HWY_TARGET == HWY_AVX2
#endif  // !PYX_RESIZE_PLAIN_TARGET

void FilterRowsBytes(const unsigned char* iSrc, unsigned int iSrcWidth, unsigned char* oDst, unsigned int iDstWidth,
                     unsigned int iRows, int iChannels, const PYXMMWeightsTable& iTable)
{
#if !PYX_RESIZE_PLAIN_TARGET && !HWY_HAVE_SCALABLE
  if (iChannels == 3 || iChannels == 4) {
    const UniformTaps taps = MakeUniformTaps(iTable, static_cast<int>(iSrcWidth));
    // With no tap anywhere every channel is 0, which the plain loop writes.
    if (taps.taps > 0) {
#if HWY_TARGET == HWY_AVX2
      if (iChannels == 3) avx2::FilterRowsAvx2<3>(iSrc, iSrcWidth, oDst, iDstWidth, iRows, taps);
      if (iChannels == 4) avx2::FilterRowsAvx2<4>(iSrc, iSrcWidth, oDst, iDstWidth, iRows, taps);
#else
      const std::vector<double> grouped = GroupWeights(taps, iDstWidth);
      if (iChannels == 3) FilterRowsVector<3>(iSrc, iSrcWidth, oDst, iDstWidth, iRows, taps, grouped);
      if (iChannels == 4) FilterRowsVector<4>(iSrc, iSrcWidth, oDst, iDstWidth, iRows, taps, grouped);
#endif
      return;
    }
  }
#endif
  FilterRowsPlain(iSrc, iSrcWidth, oDst, iDstWidth, iRows, iChannels, iTable);
}

void FilterColumnsBytes(const unsigned char* iSrc, unsigned char* oDst, size_t iRowLength,
                        [[maybe_unused]] unsigned int iSrcHeight, unsigned int iDstHeight,
                        const PYXMMWeightsTable& iTable)
{
#if PYX_RESIZE_PLAIN_TARGET
  FilterColumnsPlain(iSrc, oDst, iRowLength, iDstHeight, iTable);
#else
#if HWY_TARGET == HWY_AVX2
  avx2::FilterColumnsAvx2(iSrc, oDst, iRowLength, iSrcHeight, iDstHeight, MakeColumnSteps(iTable));
#else
  const ColumnSteps steps = MakeColumnSteps(iTable);
  FilterColumnsVector({iSrc, 0, iSrcHeight}, oDst, iRowLength, iDstHeight > iSrcHeight, steps, 0, steps.steps.size());
#endif
#endif
}

void ResizeBytes(const unsigned char* iSrc, unsigned int iSrcWidth, unsigned int iSrcHeight, unsigned char* oDst,
                 unsigned int iDstWidth, unsigned int iDstHeight, int iChannels, const PYXMMWeightsTable& iRowTable,
                 const PYXMMWeightsTable& iColumnTable)
{
#if HWY_TARGET == HWY_AVX2
  const UniformTaps taps = MakeUniformTaps(iRowTable, static_cast<int>(iSrcWidth));
  if (taps.taps > 0 && (iChannels == 3 || iChannels == 4)) {
    const ColumnSteps steps = MakeColumnSteps(iColumnTable);
    if (iChannels == 3) avx2::ResizeAvx2<3>(iSrc, iSrcWidth, iSrcHeight, oDst, iDstWidth, taps, steps);
    if (iChannels == 4) avx2::ResizeAvx2<4>(iSrc, iSrcWidth, iSrcHeight, oDst, iDstWidth, taps, steps);
    return;
  }
#elif !PYX_RESIZE_PLAIN_TARGET && !HWY_HAVE_SCALABLE
  const UniformTaps taps = MakeUniformTaps(iRowTable, static_cast<int>(iSrcWidth));
  if (taps.taps > 0 && (iChannels == 3 || iChannels == 4)) {
    const ColumnSteps steps = MakeColumnSteps(iColumnTable);
    if (iChannels == 3) ResizeInBands<3>(iSrc, iSrcWidth, iSrcHeight, oDst, iDstWidth, iDstHeight, taps, steps);
    if (iChannels == 4) ResizeInBands<4>(iSrc, iSrcWidth, iSrcHeight, oDst, iDstWidth, iDstHeight, taps, steps);
    return;
  }
#endif
  // Elsewhere, and for a row table without a weight, through rows of the
  // whole image.
  const size_t rowLength = static_cast<size_t>(iDstWidth) * static_cast<size_t>(iChannels);
  const std::unique_ptr<unsigned char[]> between(new unsigned char[rowLength * iSrcHeight]);
  PYXInternal::PYXAdviseHugePages(between.get(), rowLength * iSrcHeight);
  FilterRowsBytes(iSrc, iSrcWidth, between.get(), iDstWidth, iSrcHeight, iChannels, iRowTable);
  FilterColumnsBytes(between.get(), oDst, rowLength, iSrcHeight, iDstHeight, iColumnTable);
}

#undef PYX_RESIZE_PLAIN_TARGET

}  // namespace HWY_NAMESPACE
}  // namespace PYXMMResizeVectors
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

namespace PYXMMResizeVectors {
HWY_EXPORT(FilterRowsBytes);
HWY_EXPORT(FilterColumnsBytes);
HWY_EXPORT(ResizeBytes);
}  // namespace PYXMMResizeVectors

void PYXInternal::PYXMMFilterRows(const unsigned char* iSrc, unsigned int iSrcWidth, unsigned char* oDst, unsigned int iDstWidth,
                     unsigned int iRows, int iChannels, const PYXMMWeightsTable& iTable)
{
  using namespace PYXMMResizeVectors;
  HWY_DYNAMIC_DISPATCH(FilterRowsBytes)(iSrc, iSrcWidth, oDst, iDstWidth, iRows, iChannels, iTable);
}

void PYXInternal::PYXMMFilterRows(const float* iSrc, unsigned int iSrcWidth, float* oDst, unsigned int iDstWidth,
                     unsigned int iRows, int iChannels, const PYXMMWeightsTable& iTable)
{
  FilterRowsPlain(iSrc, iSrcWidth, oDst, iDstWidth, iRows, iChannels, iTable);
}

void PYXInternal::PYXMMFilterColumns(const unsigned char* iSrc, unsigned char* oDst, size_t iRowLength, unsigned int iSrcHeight,
                        unsigned int iDstHeight, const PYXMMWeightsTable& iTable)
{
  using namespace PYXMMResizeVectors;
  HWY_DYNAMIC_DISPATCH(FilterColumnsBytes)(iSrc, oDst, iRowLength, iSrcHeight, iDstHeight, iTable);
}

void PYXInternal::PYXMMResizeRowsThenColumns(const unsigned char* iSrc, unsigned int iSrcWidth, unsigned int iSrcHeight,
                                             unsigned char* oDst, unsigned int iDstWidth, unsigned int iDstHeight,
                                             int iChannels, const PYXMMWeightsTable& iRowTable,
                                             const PYXMMWeightsTable& iColumnTable)
{
  using namespace PYXMMResizeVectors;
  HWY_DYNAMIC_DISPATCH(ResizeBytes)(iSrc, iSrcWidth, iSrcHeight, oDst, iDstWidth, iDstHeight, iChannels, iRowTable,
                                    iColumnTable);
}

void PYXInternal::PYXMMFilterColumns(const float* iSrc, float* oDst, size_t iRowLength, unsigned int iDstHeight,
                        const PYXMMWeightsTable& iTable)
{
  FilterColumnsPlain(iSrc, oDst, iRowLength, iDstHeight, iTable);
}

#endif  // HWY_ONCE
