// The special filters: gradient magnitudes, medians, minimum and maximum.
#include "filters/PYXNonLinearFilters.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <vector>

#include "filters/PYXFilterRowHelpers.h"

// Compiled once per instruction set: Highway's foreach_target includes this
// file again for each. The byte filters are written with Highway's vectors;
// the other loops, written once, are vectorised by the compiler for each
// target with the same operations per lane. The emulated target runs the
// plain loops, as the baseline build does.
//
// Not for the scalable Arm vectors (SVE): their types cannot be members of
// the structures that carry sorted columns and row pieces here, so an SVE
// processor runs this file's NEON code, which it also has.
#ifndef HWY_DISABLED_TARGETS
#define HWY_DISABLED_TARGETS (HWY_SVE | HWY_SVE2 | HWY_SVE_256 | HWY_SVE2_128)
#endif
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "filters/PYXNonLinearFilters.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/cache_control.h>
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace PYXNonLinearVectors {
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;
using std::ptrdiff_t;

// Window rows are widened by one sample on each side: widened position i
// holds column i - 1, so the neighbours of column x sit at x, x + 1, x + 2.
// Scratch rows of the same width follow, for filters that keep partial
// results per column; they are allocated with the window, once per call.
template <typename Sample>
struct Window {
  Sample* above;
  Sample* own;
  Sample* below;
  Sample* scratch;
};

// Samples readable after the last window row: at least the bytes of the
// widest vector.
constexpr ptrdiff_t kWindowSlack = HWY_MAX_BYTES;

template <typename Sample>
inline void CopyGreySpan(const unsigned char* __restrict iRow, Sample* __restrict oSamples, ptrdiff_t iFirst,
                         ptrdiff_t iCount)
{
  for (ptrdiff_t x = iFirst; x < iFirst + iCount; ++x) oSamples[x] = static_cast<Sample>(iRow[x]);
}

template <typename Sample>
void LoadGreyRow(const unsigned char* iRow, Sample* oWidened, ptrdiff_t iWidth)
{
  PYXRunInBlocks<CopyGreySpan<Sample>>(iWidth, iRow, oWidened + 1);
  oWidened[0] = oWidened[1];
  oWidened[iWidth + 1] = oWidened[iWidth];
}

// The frame every special filter shares: checks, the window, the row walk
// with its progress. iLoad widens one image row into the window, iCompute
// writes one output row from the window; the row is overwritten only after
// the row below it has been loaded.
template <typename Sample, int ScratchRows = 0, typename Load, typename Compute>
HRESULT RunOverRows(PYXPixelImage& ioImage, int iBytesPerPixel, PYXMMIProgress iProgress, Load iLoad, Compute iCompute)
{
  unsigned char* pixels = ioImage.GetPixelsToModify();
  if (!pixels) return E_FAIL;
  int width = 0;
  int height = 0;
  ioImage.GetSize(width, height);
  if (width < 1 || height < 1) return E_FAIL;

  const ptrdiff_t widened = static_cast<ptrdiff_t>(width) + 2;
  const ptrdiff_t rowBytes = static_cast<ptrdiff_t>(width) * iBytesPerPixel;
  // The slack after the last row lets a row's vector loads run up to a
  // vector past its end (see MedianRow).
  std::vector<Sample> storage((3 + ScratchRows) * widened + kWindowSlack);
  Window<Sample> window{storage.data(), storage.data() + widened, storage.data() + 2 * widened,
                        storage.data() + 3 * widened};

  if (iProgress) iProgress(0.0f);
  iLoad(pixels, window.own, width);
  std::copy_n(window.own, widened, window.above);
  // One step, computed once in single precision, added row after row.
  const float step = 1.0f / static_cast<float>(height);
  float done = 0.0f;
  for (int y = 0; y < height; ++y) {
    unsigned char* row = pixels + y * rowBytes;
    if (y + 1 < height) {
      // The row after next is asked for now, so that memory delivers it
      // while this row is computed.
      if (y + 2 < height) {
        const unsigned char* later = row + 2 * rowBytes;
        for (ptrdiff_t at = 0; at < rowBytes; at += 64) hwy::Prefetch(later + at);
      }
      iLoad(row + rowBytes, window.below, width);
    } else {
      std::copy_n(window.own, widened, window.below);
    }
    iCompute(window, row, width);
    done += step;
    if (iProgress) iProgress(done);
    window = {window.own, window.below, window.above, window.scratch};
  }
  if (iProgress) iProgress(1.0f);
  return S_OK;
}

// ---- Gradient magnitudes over two integer masks ------------------------

// Masks in row order: row above (left, centre, right), own row, row below.
constexpr int kSobelX[9] = {-1, 0, 1,              // above
                            -2, 0, 2,              // own
                            -1, 0, 1};             // below
constexpr int kSobelY[9] = {1,  2,  1,             // above
                            0,  0,  0,             // own
                            -1, -2, -1};           // below
constexpr int kPrewittX[9] = {-1, 0, 1,            // above
                              -1, 0, 1,            // own
                              -1, 0, 1};           // below
constexpr int kPrewittY[9] = {1,  1,  1,           // above
                              0,  0,  0,           // own
                              -1, -1, -1};         // below
constexpr int kPrewittCompass1[9] = {1,  1,  1,    // above
                                     1,  -2, 1,    // own
                                     -1, -1, -1};  // below
constexpr int kPrewittCompass2[9] = {-1, 1,  1,    // above
                                     -1, -2, 1,    // own
                                     -1, 1,  1};   // below
constexpr int kCompass1[9] = {-5, 3, 3,            // above
                              -5, 0, 3,            // own
                              -5, 3, 3};           // below
constexpr int kCompass2[9] = {3,  3,  3,           // above
                              3,  0,  3,           // own
                              -5, -5, -5};         // below

// Every response of these masks lies within +-255 times the sum of the
// magnitudes of its weights, at most 30 (FilterCompass), and the sum of two
// magnitudes within 2 x 30 x 255 = 15300: 16-bit samples hold them all,
// twice as many per vector as 32-bit ones.
template <const int (&M)[9]>
constexpr bool FitsSixteenBits()
{
  int magnitude = 0;
  for (int w : M) magnitude += w < 0 ? -w : w;
  return 2 * 255 * magnitude <= 32767;
}

template <const int (&M1)[9], const int (&M2)[9]>
inline void MaskPairSpan(const std::int16_t* __restrict a, const std::int16_t* __restrict c,
                         const std::int16_t* __restrict b, unsigned char* __restrict oRow, ptrdiff_t iFirst,
                         ptrdiff_t iCount)
{
  static_assert(FitsSixteenBits<M1>() && FitsSixteenBits<M2>());
  // The weights as constants: the compiler drops the zero terms and knows
  // that no store to the row can change them.
  constexpr int p0 = M1[0], p1 = M1[1], p2 = M1[2], p3 = M1[3], p4 = M1[4], p5 = M1[5], p6 = M1[6], p7 = M1[7],
                p8 = M1[8];
  constexpr int q0 = M2[0], q1 = M2[1], q2 = M2[2], q3 = M2[3], q4 = M2[4], q5 = M2[5], q6 = M2[6], q7 = M2[7],
                q8 = M2[8];
  for (ptrdiff_t x = iFirst; x < iFirst + iCount; ++x) {
    // Narrowing the exact sums tells the compiler that 16-bit lanes do.
    const std::int16_t first = static_cast<std::int16_t>(p0 * a[x] + p1 * a[x + 1] + p2 * a[x + 2] + p3 * c[x] +
                                                         p4 * c[x + 1] + p5 * c[x + 2] + p6 * b[x] + p7 * b[x + 1] +
                                                         p8 * b[x + 2]);
    const std::int16_t second = static_cast<std::int16_t>(q0 * a[x] + q1 * a[x + 1] + q2 * a[x + 2] + q3 * c[x] +
                                                          q4 * c[x + 1] + q5 * c[x + 2] + q6 * b[x] + q7 * b[x + 1] +
                                                          q8 * b[x + 2]);
    const std::int16_t magnitude = static_cast<std::int16_t>(std::abs(first) + std::abs(second));
    oRow[x] = static_cast<unsigned char>(std::min<std::int16_t>(magnitude, 255));
  }
}

template <const int (&M1)[9], const int (&M2)[9]>
void MaskPairRow(const std::int16_t* iAbove, const std::int16_t* iOwn,
                                       const std::int16_t* iBelow, unsigned char* oRow, ptrdiff_t iWidth)
{
  PYXRunInBlocks<MaskPairSpan<M1, M2>, 32>(iWidth, iAbove, iOwn, iBelow, oRow);
}

// sqrt(2) rounded to single precision.
constexpr float kRootTwo = 0x1.6a09e6p+0f;
static_assert(kRootTwo == 1.41421354f);

inline void IsotropicSpan(const float* __restrict a, const float* __restrict c, const float* __restrict b,
                          unsigned char* __restrict oRow, ptrdiff_t iFirst, ptrdiff_t iCount)
{
  for (ptrdiff_t x = iFirst; x < iFirst + iCount; ++x) {
    // The corner differences are shared by both directions; the grouping of
    // the sums below is the one whose single-precision results are kept.
    const float p = b[x + 2] - a[x];
    const float q = a[x + 2] - b[x];
    const float gx = ((c[x + 2] - c[x]) * kRootTwo + p) + q;
    const float gy = (a[x + 1] - b[x + 1]) * kRootTwo + (q - p);
    oRow[x] = PYXClampToByte(std::abs(gx) + std::abs(gy));
  }
}

inline void RobertsSpan(const std::int32_t* __restrict c, const std::int32_t* __restrict b,
                        unsigned char* __restrict oRow, ptrdiff_t iFirst, ptrdiff_t iCount)
{
  for (ptrdiff_t x = iFirst; x < iFirst + iCount; ++x) {
    const std::int32_t magnitude = std::abs(b[x + 2] - c[x + 1]) + std::abs(b[x + 1] - c[x + 2]);
    oRow[x] = static_cast<unsigned char>(std::min<std::int32_t>(magnitude, 255));
  }
}

template <typename Sample, typename Compute>
HRESULT RunGreyDetector(PYXPixelImage& ioImage, PYXMMIProgress iProgress, Compute iCompute)
{
  // Reading a buffer that did not become L as one byte per pixel would
  // give garbage; a failed conversion stops here instead.
  if (ioImage.ChangeFormat(L) != 0) return E_FAIL;
  return RunOverRows<Sample>(ioImage, 1, iProgress, LoadGreyRow<Sample>, iCompute);
}

template <const int (&M1)[9], const int (&M2)[9]>
HRESULT RunMaskPair(PYXPixelImage& ioImage, PYXMMIProgress iProgress)
{
  return RunGreyDetector<std::int16_t>(
      ioImage, iProgress, [](const Window<std::int16_t>& iWindow, unsigned char* oRow, ptrdiff_t iWidth) {
        MaskPairRow<M1, M2>(iWindow.above, iWindow.own, iWindow.below, oRow, iWidth);
      });
}

// ---- Minimum, maximum and grey median -----------------------------------

// Pairwise selections for the colour median's records.
template <typename T>
inline T Min3(T iA, T iB, T iC)
{
  return std::min(std::min(iA, iB), iC);
}

template <typename T>
inline T Max3(T iA, T iB, T iC)
{
  return std::max(std::max(iA, iB), iC);
}

template <typename T>
inline T Median3(T iA, T iB, T iC)
{
  return std::max(std::min(iA, iB), std::min(std::max(iA, iB), iC));
}

// The byte filters take a Highway vector of columns at a time. Written
// with std::min and std::max the compiler shares the comparison of a min
// and a max of the same pair and blends, which costs more than the byte
// min and max instructions that Highway's Min and Max give. Every lane is
// the same selection as in scalar code, so the result does not depend on
// the width.
using ByteTag = hn::ScalableTag<std::uint8_t>;
using ByteVector = hn::Vec<ByteTag>;

// Loads and stores of a column run starting at iBytes: one byte, or the
// bytes of a vector, unaligned.
template <typename T>
inline T LoadRun(const unsigned char* iBytes)
{
  if constexpr (std::is_same_v<T, unsigned char>) {
    return *iBytes;
  } else {
    return hn::LoadU(ByteTag(), iBytes);
  }
}

inline void StoreRun(unsigned char* oBytes, unsigned char iValue) { *oBytes = iValue; }
inline void StoreRun(unsigned char* oBytes, ByteVector iValue) { hn::StoreU(iValue, ByteTag(), oBytes); }

// Min and Max of vectors are Highway's, found by argument-dependent look-up.
inline unsigned char Min(unsigned char iA, unsigned char iB) { return std::min(iA, iB); }
inline unsigned char Max(unsigned char iA, unsigned char iB) { return std::max(iA, iB); }

template <typename T>
inline T Median(T iA, T iB, T iC)
{
  return Max(Min(iA, iB), Min(Max(iA, iB), iC));
}

// Calls iBody.template operator()<ByteVector>(x) for runs of a vector's
// columns from 0 on, then the byte form for each column left over. The
// emulated target takes the byte form throughout: that is the plain loop.
template <typename Body>
HWY_INLINE void ForEachRun(ptrdiff_t iCount, Body iBody)
{
  ptrdiff_t x = 0;
#if HWY_TARGET != HWY_EMU128 && HWY_TARGET != HWY_SCALAR
  const ptrdiff_t lanes = static_cast<ptrdiff_t>(hn::Lanes(ByteTag()));
  for (; iCount - x >= lanes; x += lanes) iBody.template operator()<ByteVector>(x);
#endif
  for (; x < iCount; ++x) iBody.template operator()<unsigned char>(x);
}

struct CopyRun {
  const unsigned char* from;
  unsigned char* to;
  template <typename T>
  HWY_INLINE void operator()(ptrdiff_t x) const
  {
    StoreRun(to + x, LoadRun<T>(from + x));
  }
};

// LoadGreyRow for bytes. Its plain loop would become a call of memmove,
// which copies long rows with a string instruction that is slow on some
// processors when the source and the destination (here one byte further
// on) are not equally aligned. The bytes before the first vector boundary
// of the window row go one by one, so that no store of the vector runs
// splits a cache line: with 64-byte vectors every store did, and the
// median of a 4096 x 4096 image took about 1.6 ms instead of 1.35.
void LoadByteRow(const unsigned char* iRow, unsigned char* oWidened, ptrdiff_t iWidth)
{
  unsigned char* to = oWidened + 1;
  const size_t vectorBytes = hn::Lanes(ByteTag());
  const ptrdiff_t head = std::min<ptrdiff_t>(
      iWidth, static_cast<ptrdiff_t>((vectorBytes - reinterpret_cast<uintptr_t>(to) % vectorBytes) % vectorBytes));
  std::copy_n(iRow, head, to);
  ForEachRun(iWidth - head, CopyRun{iRow + head, to + head});
  oWidened[0] = oWidened[1];
  oWidened[iWidth + 1] = oWidened[iWidth];
}

// The minimum or the maximum of the nine samples, taken directly.
template <bool Maximum>
struct ExtremeRun {
  const unsigned char* a;
  const unsigned char* c;
  const unsigned char* b;
  unsigned char* out;
  template <typename T>
  HWY_INLINE void operator()(ptrdiff_t x) const
  {
    const auto pick = [](T iU, T iV) { return Maximum ? Max(iU, iV) : Min(iU, iV); };
    T result = pick(pick(LoadRun<T>(a + x), LoadRun<T>(a + x + 1)), LoadRun<T>(a + x + 2));
    result = pick(result, pick(pick(LoadRun<T>(c + x), LoadRun<T>(c + x + 1)), LoadRun<T>(c + x + 2)));
    result = pick(result, pick(pick(LoadRun<T>(b + x), LoadRun<T>(b + x + 1)), LoadRun<T>(b + x + 2)));
    StoreRun(out + x, result);
  }
};

// The low, middle and high sample of the window columns starting at
// iColumn.
template <typename T>
struct SortedColumns {
  T low;
  T middle;
  T high;
};

template <typename T>
HWY_INLINE SortedColumns<T> SortColumns(const unsigned char* iAbove, const unsigned char* iOwn,
                                                           const unsigned char* iBelow, ptrdiff_t iColumn)
{
  const T above = LoadRun<T>(iAbove + iColumn);
  const T own = LoadRun<T>(iOwn + iColumn);
  const T below = LoadRun<T>(iBelow + iColumn);
  const T smaller = Min(above, own);
  const T larger = Max(above, own);
  return {Min(smaller, below), Max(smaller, Min(larger, below)), Max(larger, below)};
}

// With the three columns of a neighbourhood sorted, its fifth smallest
// value is the median of the largest low, the median middle and the
// smallest high (a selection network: checking all 0/1 inputs proves it).
// This form sorts each column anew for each of its three neighbourhoods:
// it is the plain loop, and the vector loop of targets without a fixed
// vector width (MedianVectors shares the sorted columns instead).
struct MedianRun {
  const unsigned char* a;
  const unsigned char* c;
  const unsigned char* b;
  unsigned char* out;
  template <typename T>
  HWY_INLINE void operator()(ptrdiff_t x) const
  {
    const SortedColumns<T> left = SortColumns<T>(a, c, b, x);
    const SortedColumns<T> centre = SortColumns<T>(a, c, b, x + 1);
    const SortedColumns<T> right = SortColumns<T>(a, c, b, x + 2);
    const T largestLow = Max(Max(left.low, centre.low), right.low);
    const T middleMiddle = Median(left.middle, centre.middle, right.middle);
    const T smallestHigh = Min(Min(left.high, centre.high), right.high);
    StoreRun(out + x, Median(largestLow, middleMiddle, smallestHigh));
  }
};

#if HWY_TARGET != HWY_EMU128 && HWY_TARGET != HWY_SCALAR && !HWY_HAVE_SCALABLE
// On targets with vectors of a fixed width the columns are sorted once
// each: the sorted columns of the next vector's worth of positions are
// shifted in to give the left, centre and right column of every output.
// Shifting by bytes across the whole vector takes one instruction on
// 16-byte vectors and two on 32-byte ones, which is as wide as it goes.
using ColumnTag = hn::CappedTag<std::uint8_t, 32>;
using ColumnVector = hn::Vec<ColumnTag>;

// The vectors that start one and two bytes into iCurrent, continued by
// iNext.
struct Shifted {
  ColumnVector one;
  ColumnVector two;
};

template <class D>
HWY_INLINE Shifted ShiftIn(D d, ColumnVector iNext, ColumnVector iCurrent)
{
  if constexpr (hn::MaxLanes(d) == 16) {
    return {hn::CombineShiftRightBytes<1>(d, iNext, iCurrent), hn::CombineShiftRightBytes<2>(d, iNext, iCurrent)};
  } else {
    static_assert(hn::MaxLanes(D()) == 32);
    // CombineShiftRightBytes shifts each 16-byte half on its own; the
    // halves in between, iCurrent's upper and iNext's lower, continue them.
    const ColumnVector between = hn::ConcatLowerUpper(d, iNext, iCurrent);
    return {hn::CombineShiftRightBytes<1>(d, between, iCurrent), hn::CombineShiftRightBytes<2>(d, between, iCurrent)};
  }
}

// The medians of the columns up to the last whole vector that fits the
// row; returns how many were written. The sorted columns of the next
// vector are loaded up to a vector past the widened row (into the next
// window row or the window's slack); those beyond it meet only lanes that
// are not stored.
ptrdiff_t MedianVectors(const unsigned char* iAbove, const unsigned char* iOwn, const unsigned char* iBelow,
                        unsigned char* oRow, ptrdiff_t iWidth)
{
  const ColumnTag d;
  const ptrdiff_t lanes = static_cast<ptrdiff_t>(hn::MaxLanes(d));
  static_assert(hn::MaxLanes(ColumnTag()) <= kWindowSlack);
  const auto sortAt = [&](ptrdiff_t iColumn) {
    const ColumnVector above = hn::LoadU(d, iAbove + iColumn);
    const ColumnVector own = hn::LoadU(d, iOwn + iColumn);
    const ColumnVector below = hn::LoadU(d, iBelow + iColumn);
    const ColumnVector smaller = Min(above, own);
    const ColumnVector larger = Max(above, own);
    return SortedColumns<ColumnVector>{Min(smaller, below), Max(smaller, Min(larger, below)), Max(larger, below)};
  };
  ptrdiff_t x = 0;
  SortedColumns<ColumnVector> current = sortAt(0);
  for (; x + lanes <= iWidth; x += lanes) {
    const SortedColumns<ColumnVector> next = sortAt(x + lanes);
    const Shifted low = ShiftIn(d, next.low, current.low);
    const Shifted middle = ShiftIn(d, next.middle, current.middle);
    const Shifted high = ShiftIn(d, next.high, current.high);
    const ColumnVector largestLow = Max(Max(current.low, low.one), low.two);
    const ColumnVector middleMiddle = Median(current.middle, middle.one, middle.two);
    const ColumnVector smallestHigh = Min(Min(current.high, high.one), high.two);
    hn::StoreU(Median(largestLow, middleMiddle, smallestHigh), d, oRow + x);
    current = next;
  }
  return x;
}

// The same for the minimum or the maximum: the extreme of each column,
// then of three neighbouring ones.
template <bool Maximum>
ptrdiff_t ExtremeVectors(const unsigned char* iAbove, const unsigned char* iOwn, const unsigned char* iBelow,
                         unsigned char* oRow, ptrdiff_t iWidth)
{
  const ColumnTag d;
  const ptrdiff_t lanes = static_cast<ptrdiff_t>(hn::MaxLanes(d));
  const auto pick = [](ColumnVector iU, ColumnVector iV) { return Maximum ? Max(iU, iV) : Min(iU, iV); };
  const auto columnAt = [&](ptrdiff_t iColumn) {
    return pick(pick(hn::LoadU(d, iAbove + iColumn), hn::LoadU(d, iOwn + iColumn)), hn::LoadU(d, iBelow + iColumn));
  };
  ptrdiff_t x = 0;
  ColumnVector current = columnAt(0);
  for (; x + lanes <= iWidth; x += lanes) {
    const ColumnVector next = columnAt(x + lanes);
    const Shifted shifted = ShiftIn(d, next, current);
    hn::StoreU(pick(pick(current, shifted.one), shifted.two), d, oRow + x);
    current = next;
  }
  return x;
}

// The vector part, then the plain loop for the columns left over.
template <auto Vectors, typename Bytes>
void RankRow(const unsigned char* iAbove, const unsigned char* iOwn, const unsigned char* iBelow,
             unsigned char* oRow, ptrdiff_t iWidth)
{
  const Bytes bytes{iAbove, iOwn, iBelow, oRow};
  for (ptrdiff_t x = Vectors(iAbove, iOwn, iBelow, oRow, iWidth); x < iWidth; ++x) bytes.template operator()<unsigned char>(x);
}

constexpr auto MedianRow = RankRow<MedianVectors, MedianRun>;
constexpr auto ErodeRow = RankRow<ExtremeVectors<false>, ExtremeRun<false>>;
constexpr auto DilateRow = RankRow<ExtremeVectors<true>, ExtremeRun<true>>;
#else
// Elsewhere each column is loaded and sorted again for each output.
template <typename Run>
void RankRow(const unsigned char* iAbove, const unsigned char* iOwn, const unsigned char* iBelow,
             unsigned char* oRow, ptrdiff_t iWidth)
{
  ForEachRun(iWidth, Run{iAbove, iOwn, iBelow, oRow});
}

constexpr auto MedianRow = RankRow<MedianRun>;
constexpr auto ErodeRow = RankRow<ExtremeRun<false>>;
constexpr auto DilateRow = RankRow<ExtremeRun<true>>;
#endif

// The frame for the byte filters: Row writes one output row from the three
// window rows.
template <auto Row>
HRESULT RunByteFilter(PYXPixelImage& ioImage, PYXMMIProgress iProgress)
{
  if (ioImage.GetFormat() != L) return E_FAIL;
  return RunOverRows<unsigned char>(ioImage, 1, iProgress, LoadByteRow,
                                    [](const Window<unsigned char>& iWindow, unsigned char* oRow, ptrdiff_t iWidth) {
                                      Row(iWindow.above, iWindow.own, iWindow.below, oRow, iWidth);
                                    });
}

// ---- Colour median --------------------------------------------------------

// One pixel of the colour median's window: its key 2220 R + 7067 G + 459 B
// in the high 32 bits, the bytes R, G, B in bits 0 to 23. Ordering the
// words orders the keys, ties broken by colour.
using ColourRecord = std::uint64_t;

inline std::uint32_t KeyOf(ColourRecord iRecord) { return static_cast<std::uint32_t>(iRecord >> 32); }

void LoadColourRow(const unsigned char* iRow, ColourRecord* oWidened, ptrdiff_t iWidth)
{
  for (ptrdiff_t x = 0; x < iWidth; ++x) {
    const std::uint32_t r = iRow[3 * x];
    const std::uint32_t g = iRow[3 * x + 1];
    const std::uint32_t b = iRow[3 * x + 2];
    const std::uint32_t key = 2220u * r + 7067u * g + 459u * b;
    oWidened[x + 1] = (static_cast<ColourRecord>(key) << 32) | (r | g << 8 | b << 16);
  }
  oWidened[0] = oWidened[1];
  oWidened[iWidth + 1] = oWidened[iWidth];
}

// The record a shell sort with gaps 3, 2, 1 leaves in the middle. Among
// equal keys the sort's own order decides, so this is that exact sort and
// not any other median selection: a record moves down only past records
// whose key is strictly greater.
ColourRecord ShellSortMiddle(ColourRecord (&ioRecords)[9])
{
  for (int gap = 3; gap >= 1; --gap) {
    for (int i = gap; i < 9; ++i) {
      const ColourRecord moving = ioRecords[i];
      int j = i;
      for (; j >= gap && KeyOf(ioRecords[j - gap]) > KeyOf(moving); j -= gap) ioRecords[j] = ioRecords[j - gap];
      ioRecords[j] = moving;
    }
  }
  return ioRecords[4];
}

// Scratch rows: the low, middle and high record of each sorted window
// column, as for the grey median.
void ComputeColourMedianRow(const Window<ColourRecord>& iWindow, unsigned char* oRow, ptrdiff_t iWidth)
{
  const ColourRecord* a = iWindow.above;
  const ColourRecord* c = iWindow.own;
  const ColourRecord* b = iWindow.below;
  ColourRecord* low = iWindow.scratch;
  ColourRecord* middle = low + iWidth + 2;
  ColourRecord* high = middle + iWidth + 2;
  for (ptrdiff_t i = 0; i < iWidth + 2; ++i) {
    low[i] = Min3(a[i], c[i], b[i]);
    middle[i] = Median3(a[i], c[i], b[i]);
    high[i] = Max3(a[i], c[i], b[i]);
  }
  for (ptrdiff_t x = 0; x < iWidth; ++x) {
    // Any sort by key leaves in the middle a record with the fifth smallest
    // key, and the selection network finds one. When every record with that
    // key has the same colour (the key alone, or a flat area), it is the
    // shell sort's result too; only different colours sharing the median
    // key need the sort itself to settle which one wins.
    ColourRecord chosen =
        Median3(Max3(low[x], low[x + 1], low[x + 2]), Median3(middle[x], middle[x + 1], middle[x + 2]),
                Min3(high[x], high[x + 1], high[x + 2]));
    ColourRecord records[9] = {a[x], a[x + 1], a[x + 2], c[x], c[x + 1], c[x + 2], b[x], b[x + 1], b[x + 2]};
    bool rivals = false;
    for (ColourRecord record : records) rivals |= KeyOf(record) == KeyOf(chosen) && record != chosen;
    if (rivals) chosen = ShellSortMiddle(records);
    oRow[3 * x] = static_cast<unsigned char>(chosen);
    oRow[3 * x + 1] = static_cast<unsigned char>(chosen >> 8);
    oRow[3 * x + 2] = static_cast<unsigned char>(chosen >> 16);
  }
}

HRESULT Sobel(PYXPixelImage& ioImage, PYXMMIProgress iProgress)
{
  return RunMaskPair<kSobelX, kSobelY>(ioImage, iProgress);
}

HRESULT Prewitt(PYXPixelImage& ioImage, PYXMMIProgress iProgress)
{
  return RunMaskPair<kPrewittX, kPrewittY>(ioImage, iProgress);
}

HRESULT PrewittCompass(PYXPixelImage& ioImage, PYXMMIProgress iProgress)
{
  return RunMaskPair<kPrewittCompass1, kPrewittCompass2>(ioImage, iProgress);
}

HRESULT Compass(PYXPixelImage& ioImage, PYXMMIProgress iProgress)
{
  return RunMaskPair<kCompass1, kCompass2>(ioImage, iProgress);
}

HRESULT Isotropic(PYXPixelImage& ioImage, PYXMMIProgress iProgress)
{
  return RunGreyDetector<float>(
      ioImage, iProgress, [](const Window<float>& iWindow, unsigned char* oRow, ptrdiff_t iWidth) {
        PYXRunInBlocks<IsotropicSpan>(iWidth, iWindow.above, iWindow.own, iWindow.below, oRow);
      });
}

HRESULT Roberts(PYXPixelImage& ioImage, PYXMMIProgress iProgress)
{
  return RunGreyDetector<std::int32_t>(ioImage, iProgress,
                                       [](const Window<std::int32_t>& iWindow, unsigned char* oRow, ptrdiff_t iWidth) {
                                         PYXRunInBlocks<RobertsSpan>(iWidth, iWindow.own, iWindow.below, oRow);
                                       });
}

HRESULT MedianGrey(PYXPixelImage& ioImage, PYXMMIProgress iProgress)
{
  if (ioImage.GetFormat() != L) return E_FAIL;
  return RunByteFilter<MedianRow>(ioImage, iProgress);
}

HRESULT MedianRGB(PYXPixelImage& ioImage, PYXMMIProgress iProgress)
{
  if (ioImage.GetFormat() != RGB) return E_FAIL;
  return RunOverRows<ColourRecord, 3>(ioImage, 3, iProgress, LoadColourRow, ComputeColourMedianRow);
}

HRESULT Erode(PYXPixelImage& ioImage, PYXMMIProgress iProgress)
{
  return RunByteFilter<ErodeRow>(ioImage, iProgress);
}

HRESULT Dilate(PYXPixelImage& ioImage, PYXMMIProgress iProgress)
{
  return RunByteFilter<DilateRow>(ioImage, iProgress);
}

}  // namespace HWY_NAMESPACE
}  // namespace PYXNonLinearVectors
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

namespace PYXNonLinearVectors {
HWY_EXPORT(Sobel);
HWY_EXPORT(Prewitt);
HWY_EXPORT(PrewittCompass);
HWY_EXPORT(Compass);
HWY_EXPORT(Isotropic);
HWY_EXPORT(Roberts);
HWY_EXPORT(MedianGrey);
HWY_EXPORT(MedianRGB);
HWY_EXPORT(Erode);
HWY_EXPORT(Dilate);
}  // namespace PYXNonLinearVectors

HRESULT PYXInternal::PYXFilterSobel(PYXPixelImage& ioImage, PYXMMIProgress iProgress)
{
  using namespace PYXNonLinearVectors;
  return HWY_DYNAMIC_DISPATCH(Sobel)(ioImage, iProgress);
}

HRESULT PYXInternal::PYXFilterPrewitt(PYXPixelImage& ioImage, PYXMMIProgress iProgress)
{
  using namespace PYXNonLinearVectors;
  return HWY_DYNAMIC_DISPATCH(Prewitt)(ioImage, iProgress);
}

HRESULT PYXInternal::PYXFilterPrewittCompass(PYXPixelImage& ioImage, PYXMMIProgress iProgress)
{
  using namespace PYXNonLinearVectors;
  return HWY_DYNAMIC_DISPATCH(PrewittCompass)(ioImage, iProgress);
}

HRESULT PYXInternal::PYXFilterCompass(PYXPixelImage& ioImage, PYXMMIProgress iProgress)
{
  using namespace PYXNonLinearVectors;
  return HWY_DYNAMIC_DISPATCH(Compass)(ioImage, iProgress);
}

HRESULT PYXInternal::PYXFilterIsotropic(PYXPixelImage& ioImage, PYXMMIProgress iProgress)
{
  using namespace PYXNonLinearVectors;
  return HWY_DYNAMIC_DISPATCH(Isotropic)(ioImage, iProgress);
}

HRESULT PYXInternal::PYXFilterRoberts(PYXPixelImage& ioImage, PYXMMIProgress iProgress)
{
  using namespace PYXNonLinearVectors;
  return HWY_DYNAMIC_DISPATCH(Roberts)(ioImage, iProgress);
}

HRESULT PYXInternal::PYXFilterMedianGrey(PYXPixelImage& ioImage, PYXMMIProgress iProgress)
{
  using namespace PYXNonLinearVectors;
  return HWY_DYNAMIC_DISPATCH(MedianGrey)(ioImage, iProgress);
}

HRESULT PYXInternal::PYXFilterMedianRGB(PYXPixelImage& ioImage, PYXMMIProgress iProgress)
{
  using namespace PYXNonLinearVectors;
  return HWY_DYNAMIC_DISPATCH(MedianRGB)(ioImage, iProgress);
}

HRESULT PYXInternal::PYXFilterErode(PYXPixelImage& ioImage, PYXMMIProgress iProgress)
{
  using namespace PYXNonLinearVectors;
  return HWY_DYNAMIC_DISPATCH(Erode)(ioImage, iProgress);
}

HRESULT PYXInternal::PYXFilterDilate(PYXPixelImage& ioImage, PYXMMIProgress iProgress)
{
  using namespace PYXNonLinearVectors;
  return HWY_DYNAMIC_DISPATCH(Dilate)(ioImage, iProgress);
}

#endif  // HWY_ONCE
