#include "geometry/PYXMMResizePasses.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

// The AVX2 loops are built for x86 with GCC or Clang. Defining
// PYX_RESIZE_AVX2=0 on the command line builds the plain loops alone, which
// is how their results are tested on a machine that would take AVX2; so
// does PYX_NO_CPU_DISPATCH, for the whole library.
#ifndef PYX_RESIZE_AVX2
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__)) && \
    !defined(PYX_NO_CPU_DISPATCH)
#define PYX_RESIZE_AVX2 1
#else
#define PYX_RESIZE_AVX2 0
#endif
#endif
#if PYX_RESIZE_AVX2
#include <immintrin.h>
#endif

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

#if PYX_RESIZE_AVX2

bool HasAvx2()
{
  static const bool sHas = __builtin_cpu_supports("avx2");
  return sHas;
}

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

// The weighted taps of each destination row of a column table, in order,
// and the longest weighted span, which sizes the ring of source rows.
struct RowTaps {
  int longest = 0;
  std::vector<size_t> start;  // per destination row, into rows and weights; one more at the end
  std::vector<int> rows;
  std::vector<double> weights;
};

RowTaps MakeRowTaps(const PYXMMWeightsTable& iTable)
{
  RowTaps taps;
  const int length = iTable.getDstLength();
  taps.start.reserve(static_cast<size_t>(length) + 1);
  for (int u = 0; u < length; ++u) {
    taps.start.push_back(taps.rows.size());
    int low = 0;
    int high = 0;
    WeightedSpan(iTable, u, low, high);
    taps.longest = std::max(taps.longest, high - low + 1);
    const int left = iTable.getLeftBoundary(u);
    for (int i = low; i <= high; ++i) {
      const double weight = iTable.getWeight(u, i - left);
      if (weight == 0.0) continue;
      taps.rows.push_back(i);
      taps.weights.push_back(weight);
    }
  }
  taps.start.push_back(taps.rows.size());
  return taps;
}

#define PYX_AVX2 __attribute__((target("avx2")))

// StoreByte on four sums: the same addition of 0.5, then 255 from 255 up
// (the minimum takes its second operand, the sum, when that is not a
// number), then truncation. What is left out of range is settled by the
// saturating packs: a truncated value of 0 or below, and the invalid
// result of a sum that is not a number or very negative, give 0.
PYX_AVX2 inline __m128i RoundToInts(__m256d iSum)
{
  const __m256d v = _mm256_add_pd(iSum, _mm256_set1_pd(0.5));
  return _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_set1_pd(255.0), v));
}

PYX_AVX2 inline __m128i StoreBytes(__m256d iA, __m256d iB, __m256d iC, __m256d iD)
{
  return _mm_packus_epi16(_mm_packs_epi32(RoundToInts(iA), RoundToInts(iB)),
                          _mm_packs_epi32(RoundToInts(iC), RoundToInts(iD)));
}

PYX_AVX2 inline __m256d Tap(__m256d iSum, const double* iSamples, __m256d iWeight)
{
  return _mm256_add_pd(iSum, _mm256_mul_pd(_mm256_load_pd(iSamples), iWeight));
}

// Four pixels of N channels, stored as bytes from the first N lanes of
// their sums.
template <int N>
PYX_AVX2 inline void StorePixels(unsigned char* oDst, __m256d iA, __m256d iB, __m256d iC, __m256d iD)
{
  const __m128i bytes = StoreBytes(iA, iB, iC, iD);
  if constexpr (N == 4) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(oDst), bytes);
  } else {
    const __m128i packed = _mm_shuffle_epi8(bytes, _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(oDst), packed);
    const int last = _mm_extract_epi32(packed, 2);
    std::memcpy(oDst + 8, &last, 4);
  }
}

template <int N>
PYX_AVX2 inline void StorePixel(unsigned char* oDst, __m256d iSum)
{
  const __m128i bytes = StoreBytes(iSum, iSum, iSum, iSum);
  const int first = _mm_cvtsi128_si32(bytes);
  std::memcpy(oDst, &first, N);
}

// Widens pixels into every second group of four doubles, one
// group per pixel (three channels leave the fourth double 0): two rows are
// interleaved pixel by pixel, so that the two sums of one pixel read one
// cache line.
template <int N>
PYX_AVX2 inline void WidenPixels(const unsigned char* iFrom, size_t iCount, double* oTo)
{
  size_t i = 0;
  if constexpr (N == 4) {
    for (; i + 2 <= iCount; i += 2) {
      const __m256i ints = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(iFrom + 4 * i)));
      _mm256_store_pd(oTo + 8 * i, _mm256_cvtepi32_pd(_mm256_castsi256_si128(ints)));
      _mm256_store_pd(oTo + 8 * i + 8, _mm256_cvtepi32_pd(_mm256_extracti128_si256(ints, 1)));
    }
  }
  for (; i < iCount; ++i)
    for (int c = 0; c < N; ++c) oTo[8 * i + c] = iFrom[N * i + c];
}

// Rows, two at a time, in chunks of destination pixels: the source pixels
// a chunk reads are widened to doubles for both rows, interleaved pixel by
// pixel so that the two sums of one pixel read one cache line, into a
// window small enough for the fastest cache (neighbouring chunks widen
// their few shared pixels twice). Then four destination pixels of both
// rows are summed side by side, one vector of channels each, the two rows
// sharing each weight. An odd last row is paired with itself and stored
// once.
constexpr unsigned int kChunkPixels = 32;

template <int N>
PYX_AVX2 void FilterRowsAvx2(const unsigned char* iSrc, unsigned int iSrcWidth, unsigned char* oDst,
                             unsigned int iDstWidth, unsigned int iRows, const UniformTaps& iTaps)
{
  const size_t srcStride = static_cast<size_t>(iSrcWidth) * N;
  const size_t dstStride = static_cast<size_t>(iDstWidth) * N;
  const int taps = iTaps.taps;
  const size_t* first = iTaps.first.data();
  // Each chunk's source range, and the widest of them for the window.
  const unsigned int chunks = (iDstWidth + kChunkPixels - 1) / kChunkPixels;
  std::vector<size_t> chunkFirst(chunks), chunkCount(chunks);
  size_t window = 0;
  for (unsigned int c = 0; c < chunks; ++c) {
    const unsigned int from = c * kChunkPixels;
    const unsigned int to = std::min(iDstWidth, from + kChunkPixels);
    const auto [low, high] = std::minmax_element(first + from, first + to);
    chunkFirst[c] = *low;
    chunkCount[c] = *high + static_cast<size_t>(taps) - *low;
    window = std::max(window, chunkCount[c]);
  }
  DoubleBuffer pairBuffer(window * 8);
  double* pair = pairBuffer.get();
  for (unsigned int y = 0; y < iRows; y += 2) {
    const bool both = y + 1 < iRows;
    const unsigned char* src0 = iSrc + y * srcStride;
    const unsigned char* src1 = both ? src0 + srcStride : src0;
    unsigned char* dst0 = oDst + y * dstStride;
    unsigned char* dst1 = both ? dst0 + dstStride : nullptr;
    for (unsigned int c = 0; c < chunks; ++c) {
      WidenPixels<N>(src0 + chunkFirst[c] * N, chunkCount[c], pair);
      WidenPixels<N>(src1 + chunkFirst[c] * N, chunkCount[c], pair + 4);
      const size_t offset = chunkFirst[c];
      unsigned int x = c * kChunkPixels;
      const unsigned int to = std::min(iDstWidth, x + kChunkPixels);
      for (; x + 4 <= to; x += 4) {
        const double* s0 = pair + (first[x] - offset) * 8;
        const double* s1 = pair + (first[x + 1] - offset) * 8;
        const double* s2 = pair + (first[x + 2] - offset) * 8;
        const double* s3 = pair + (first[x + 3] - offset) * 8;
        const double* w = &iTaps.weights[static_cast<size_t>(x) * taps];
        __m256d a0 = _mm256_setzero_pd(), b0 = a0, a1 = a0, b1 = a0, a2 = a0, b2 = a0, a3 = a0, b3 = a0;
        for (int k = 0; k < taps; ++k) {
          const __m256d w0 = _mm256_broadcast_sd(w + k);
          a0 = Tap(a0, s0 + 8 * k, w0);
          b0 = Tap(b0, s0 + 8 * k + 4, w0);
          const __m256d w1 = _mm256_broadcast_sd(w + taps + k);
          a1 = Tap(a1, s1 + 8 * k, w1);
          b1 = Tap(b1, s1 + 8 * k + 4, w1);
          const __m256d w2 = _mm256_broadcast_sd(w + 2 * taps + k);
          a2 = Tap(a2, s2 + 8 * k, w2);
          b2 = Tap(b2, s2 + 8 * k + 4, w2);
          const __m256d w3 = _mm256_broadcast_sd(w + 3 * taps + k);
          a3 = Tap(a3, s3 + 8 * k, w3);
          b3 = Tap(b3, s3 + 8 * k + 4, w3);
        }
        StorePixels<N>(dst0 + static_cast<size_t>(x) * N, a0, a1, a2, a3);
        if (dst1) StorePixels<N>(dst1 + static_cast<size_t>(x) * N, b0, b1, b2, b3);
      }
      for (; x < to; ++x) {
        const double* s = pair + (first[x] - offset) * 8;
        const double* w = &iTaps.weights[static_cast<size_t>(x) * taps];
        __m256d a = _mm256_setzero_pd(), b = a;
        for (int k = 0; k < taps; ++k) {
          const __m256d weight = _mm256_broadcast_sd(w + k);
          a = Tap(a, s + 8 * k, weight);
          b = Tap(b, s + 8 * k + 4, weight);
        }
        StorePixel<N>(dst0 + static_cast<size_t>(x) * N, a);
        if (dst1) StorePixel<N>(dst1 + static_cast<size_t>(x) * N, b);
      }
    }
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
PYX_AVX2 inline void StoreBlock(unsigned char* oDst, size_t iRoom, __m128i iBytes)
{
  if (iRoom >= 16) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(oDst), iBytes);
    return;
  }
  alignas(16) unsigned char last[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(last), iBytes);
  std::memcpy(oDst, last, iRoom);
}

PYX_AVX2 void WidenBytes(const unsigned char* iFrom, size_t iCount, double* oTo)
{
  size_t i = 0;
  for (; i + 8 <= iCount; i += 8) {
    const __m256i ints = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(iFrom + i)));
    _mm256_store_pd(oTo + i, _mm256_cvtepi32_pd(_mm256_castsi256_si128(ints)));
    _mm256_store_pd(oTo + i + 4, _mm256_cvtepi32_pd(_mm256_extracti128_si256(ints, 1)));
  }
  for (; i < iCount; ++i) oTo[i] = iFrom[i];
}

// Two destination rows whose weighted taps read the same source rows (the
// rule rather than the exception when enlarging) are made together, and
// share every load.
PYX_AVX2 void FilterColumnsAvx2(const unsigned char* iSrc, unsigned char* oDst, size_t iRowLength,
                                unsigned int iSrcHeight, unsigned int iDstHeight, const RowTaps& iTaps)
{
  const size_t slots = static_cast<size_t>(std::max(iTaps.longest, 1));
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
    for (unsigned int y = 0; y < iDstHeight;) {
      const size_t from = iTaps.start[y];
      const int taps = static_cast<int>(iTaps.start[y + 1] - from);
      const int* sources = iTaps.rows.data() + from;
      const double* weights0 = iTaps.weights.data() + from;
      const bool paired = y + 1 < iDstHeight && iTaps.start[y + 2] - iTaps.start[y + 1] == static_cast<size_t>(taps) &&
                          std::equal(sources, sources + taps, iTaps.rows.data() + iTaps.start[y + 1]);
      const double* weights1 = paired ? iTaps.weights.data() + iTaps.start[y + 1] : nullptr;
      // The weighted taps of a row lie within a span no longer than the
      // ring, so they take distinct slots whatever order the rows come in.
      for (int k = 0; k < taps; ++k) {
        const long long source = sources[k];
        const size_t slot = static_cast<size_t>(source) % slots;
        double* heldRow = ring + slot * stripWidth;
        if (held[slot] != source) {
          WidenBytes(iSrc + static_cast<size_t>(source) * iRowLength + start, width, heldRow);
          held[slot] = source;
        }
        rows[static_cast<size_t>(k)] = heldRow;
      }
      unsigned char* dst0 = oDst + static_cast<size_t>(y) * iRowLength + start;
      unsigned char* dst1 = dst0 + iRowLength;
      // The last block of a strip may run past its width into the ring
      // row's slack, which holds finite stale samples; those lanes are not
      // stored.
      if (paired) {
        for (size_t j = 0; j < width; j += 16) {
          __m256d a0 = _mm256_setzero_pd(), a1 = a0, a2 = a0, a3 = a0, b0 = a0, b1 = a0, b2 = a0, b3 = a0;
          for (int k = 0; k < taps; ++k) {
            const double* s = rows[static_cast<size_t>(k)] + j;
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
          StoreBlock(dst0 + j, width - j, StoreBytes(a0, a1, a2, a3));
          StoreBlock(dst1 + j, width - j, StoreBytes(b0, b1, b2, b3));
        }
      } else {
        for (size_t j = 0; j < width; j += 16) {
          __m256d a0 = _mm256_setzero_pd(), a1 = a0, a2 = a0, a3 = a0;
          for (int k = 0; k < taps; ++k) {
            const double* s = rows[static_cast<size_t>(k)] + j;
            const __m256d w = _mm256_broadcast_sd(weights0 + k);
            a0 = Tap(a0, s, w);
            a1 = Tap(a1, s + 4, w);
            a2 = Tap(a2, s + 8, w);
            a3 = Tap(a3, s + 12, w);
          }
          StoreBlock(dst0 + j, width - j, StoreBytes(a0, a1, a2, a3));
        }
      }
      y += paired ? 2 : 1;
    }
  }
}

#undef PYX_AVX2

#endif  // PYX_RESIZE_AVX2

}  // namespace

void PYXInternal::PYXMMFilterRows(const unsigned char* iSrc, unsigned int iSrcWidth, unsigned char* oDst, unsigned int iDstWidth,
                     unsigned int iRows, int iChannels, const PYXMMWeightsTable& iTable)
{
#if PYX_RESIZE_AVX2
  if (HasAvx2() && (iChannels == 3 || iChannels == 4)) {
    const UniformTaps taps = MakeUniformTaps(iTable, static_cast<int>(iSrcWidth));
    // With no tap anywhere every channel is 0, which the plain loop writes.
    if (taps.taps > 0) {
      if (iChannels == 3) FilterRowsAvx2<3>(iSrc, iSrcWidth, oDst, iDstWidth, iRows, taps);
      if (iChannels == 4) FilterRowsAvx2<4>(iSrc, iSrcWidth, oDst, iDstWidth, iRows, taps);
      return;
    }
  }
#endif
  FilterRowsPlain(iSrc, iSrcWidth, oDst, iDstWidth, iRows, iChannels, iTable);
}

void PYXInternal::PYXMMFilterRows(const float* iSrc, unsigned int iSrcWidth, float* oDst, unsigned int iDstWidth,
                     unsigned int iRows, int iChannels, const PYXMMWeightsTable& iTable)
{
  FilterRowsPlain(iSrc, iSrcWidth, oDst, iDstWidth, iRows, iChannels, iTable);
}

void PYXInternal::PYXMMFilterColumns(const unsigned char* iSrc, unsigned char* oDst, size_t iRowLength,
                        [[maybe_unused]] unsigned int iSrcHeight, unsigned int iDstHeight,
                        const PYXMMWeightsTable& iTable)
{
#if PYX_RESIZE_AVX2
  if (HasAvx2()) return FilterColumnsAvx2(iSrc, oDst, iRowLength, iSrcHeight, iDstHeight, MakeRowTaps(iTable));
#endif
  FilterColumnsPlain(iSrc, oDst, iRowLength, iDstHeight, iTable);
}

void PYXInternal::PYXMMFilterColumns(const float* iSrc, float* oDst, size_t iRowLength, unsigned int iDstHeight,
                        const PYXMMWeightsTable& iTable)
{
  FilterColumnsPlain(iSrc, oDst, iRowLength, iDstHeight, iTable);
}
