#include "PYXMMResizePasses.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
#define PYX_RESIZE_HAVE_AVX2 1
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

#if PYX_RESIZE_HAVE_AVX2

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

// The longest span of a table (0 when every entry is empty).
int LongestSpan(const PYXMMWeightsTable& iTable)
{
  int longest = 0;
  for (int u = 0; u < iTable.getDstLength(); ++u)
    longest = std::max(longest, iTable.getRightBoundary(u) - iTable.getLeftBoundary(u) + 1);
  return longest;
}

// Every span of a row table widened to the same tap count, so that several
// destination pixels can be summed side by side in one loop. A span is
// widened with zero weights at its end, or at its start where the end
// would leave the source; the real taps keep their order.
struct UniformTaps {
  int taps = 0;
  std::vector<size_t> first;    // first source column of each destination column
  std::vector<double> weights;  // taps weights per destination column
};

UniformTaps MakeUniformTaps(const PYXMMWeightsTable& iTable, int iSrcLength)
{
  UniformTaps uniform;
  const int length = iTable.getDstLength();
  uniform.taps = LongestSpan(iTable);
  if (uniform.taps < 1) return uniform;
  uniform.first.resize(static_cast<size_t>(length));
  uniform.weights.assign(static_cast<size_t>(length) * static_cast<size_t>(uniform.taps), 0.0);
  for (int u = 0; u < length; ++u) {
    const int left = iTable.getLeftBoundary(u);
    const int count = iTable.getRightBoundary(u) - left + 1;
    // Every real span lies inside the source, so the longest fits it too.
    const int first = count > 0 ? std::min(left, iSrcLength - uniform.taps) : 0;
    double* weights = &uniform.weights[static_cast<size_t>(u) * uniform.taps];
    for (int k = 0; k < count; ++k) weights[left - first + k] = iTable.getWeight(u, k);
    uniform.first[static_cast<size_t>(u)] = static_cast<size_t>(first);
  }
  return uniform;
}

#define PYX_AVX2 __attribute__((target("avx2")))

PYX_AVX2 inline void WidenBytes(const unsigned char* iFrom, size_t iCount, double* oTo)
{
  size_t i = 0;
  for (; i + 8 <= iCount; i += 8) {
    const __m256i ints = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(iFrom + i)));
    _mm256_storeu_pd(oTo + i, _mm256_cvtepi32_pd(_mm256_castsi256_si128(ints)));
    _mm256_storeu_pd(oTo + i + 4, _mm256_cvtepi32_pd(_mm256_extracti128_si256(ints, 1)));
  }
  for (; i < iCount; ++i) oTo[i] = iFrom[i];
}

// StoreByte on four sums: the same addition of 0.5, then 0 unless above
// 0 (a sum that is not a number included), 255 from 255 up, truncation.
PYX_AVX2 inline __m128i RoundToInts(__m256d iSum)
{
  const __m256d v = _mm256_add_pd(iSum, _mm256_set1_pd(0.5));
  const __m256d positive = _mm256_and_pd(v, _mm256_cmp_pd(v, _mm256_setzero_pd(), _CMP_GT_OQ));
  return _mm256_cvttpd_epi32(_mm256_min_pd(positive, _mm256_set1_pd(255.0)));
}

PYX_AVX2 inline __m128i StoreBytes(__m256d iA, __m256d iB, __m256d iC, __m256d iD)
{
  return _mm_packus_epi16(_mm_packs_epi32(RoundToInts(iA), RoundToInts(iB)),
                          _mm_packs_epi32(RoundToInts(iC), RoundToInts(iD)));
}

PYX_AVX2 inline __m256d Tap(__m256d iSum, const double* iSamples, double iWeight)
{
  return _mm256_add_pd(iSum, _mm256_mul_pd(_mm256_loadu_pd(iSamples), _mm256_set1_pd(iWeight)));
}

// Rows: the source row is widened to doubles once, then four destination
// pixels are summed side by side, one vector of channels each. For three
// channels a vector also holds the next pixel's first channel, whose lane
// is computed and dropped.
template <int N>
PYX_AVX2 void FilterRowsAvx2(const unsigned char* iSrc, unsigned int iSrcWidth, unsigned char* oDst,
                             unsigned int iDstWidth, unsigned int iRows, const UniformTaps& iTaps)
{
  const size_t srcStride = static_cast<size_t>(iSrcWidth) * N;
  const size_t dstStride = static_cast<size_t>(iDstWidth) * N;
  const int taps = iTaps.taps;
  DoubleBuffer rowBuffer(srcStride);
  double* row = rowBuffer.get();
  for (unsigned int y = 0; y < iRows; ++y) {
    WidenBytes(iSrc + y * srcStride, srcStride, row);
    unsigned char* dst = oDst + y * dstStride;
    unsigned int x = 0;
    for (; x + 4 <= iDstWidth; x += 4) {
      const double* s0 = row + iTaps.first[x] * N;
      const double* s1 = row + iTaps.first[x + 1] * N;
      const double* s2 = row + iTaps.first[x + 2] * N;
      const double* s3 = row + iTaps.first[x + 3] * N;
      const double* w = &iTaps.weights[static_cast<size_t>(x) * taps];
      __m256d a0 = _mm256_setzero_pd(), a1 = a0, a2 = a0, a3 = a0;
      for (int k = 0; k < taps; ++k) {
        a0 = Tap(a0, s0 + k * N, w[k]);
        a1 = Tap(a1, s1 + k * N, w[taps + k]);
        a2 = Tap(a2, s2 + k * N, w[2 * taps + k]);
        a3 = Tap(a3, s3 + k * N, w[3 * taps + k]);
      }
      const __m128i bytes = StoreBytes(a0, a1, a2, a3);
      if constexpr (N == 4) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + static_cast<size_t>(x) * 4), bytes);
      } else {
        const __m128i packed = _mm_shuffle_epi8(bytes, _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1));
        std::memcpy(dst + static_cast<size_t>(x) * 3, &packed, 12);
      }
    }
    for (; x < iDstWidth; ++x) {
      const double* s = row + iTaps.first[x] * N;
      const double* w = &iTaps.weights[static_cast<size_t>(x) * taps];
      __m256d a = _mm256_setzero_pd();
      for (int k = 0; k < taps; ++k) a = Tap(a, s + k * N, w[k]);
      const __m128i bytes = StoreBytes(a, a, a, a);
      std::memcpy(dst + static_cast<size_t>(x) * N, &bytes, N);
    }
  }
}

// Columns, in strips of whole source rows widened to doubles and kept in a
// ring while the destination rows that need them are made: a source row
// serves every destination row whose span covers it but is widened once
// per strip. The strip is as wide as lets the ring stay in the fastest
// cache.
constexpr size_t kRingBytes = 24 * 1024;

PYX_AVX2 void FilterColumnsAvx2(const unsigned char* iSrc, unsigned char* oDst, size_t iRowLength,
                                unsigned int iDstHeight, const PYXMMWeightsTable& iTable)
{
  const int slots = std::max(LongestSpan(iTable), 1);
  const size_t fullWidth = (iRowLength + 15) & ~size_t(15);
  const size_t stripWidth =
      std::min(fullWidth, std::max<size_t>(16, kRingBytes / sizeof(double) / static_cast<size_t>(slots) & ~size_t(15)));
  DoubleBuffer ringBuffer(stripWidth * static_cast<size_t>(slots));
  double* ring = ringBuffer.get();
  std::vector<long long> held(static_cast<size_t>(slots));
  std::vector<const double*> rows(static_cast<size_t>(slots));
  for (size_t start = 0; start < iRowLength; start += stripWidth) {
    const size_t width = std::min(stripWidth, iRowLength - start);
    std::fill(held.begin(), held.end(), -1);
    for (unsigned int y = 0; y < iDstHeight; ++y) {
      const int left = iTable.getLeftBoundary(static_cast<int>(y));
      const int taps = std::max(iTable.getRightBoundary(static_cast<int>(y)) - left + 1, 0);
      const double* weights = iTable.getWeights(static_cast<int>(y));
      // A span is never longer than the ring, so its rows take distinct
      // slots whatever order the spans come in.
      for (int k = 0; k < taps; ++k) {
        const long long source = static_cast<long long>(left) + k;
        const size_t slot = static_cast<size_t>(source % slots);
        double* held_row = ring + slot * stripWidth;
        if (held[slot] != source) {
          WidenBytes(iSrc + static_cast<size_t>(source) * iRowLength + start, width, held_row);
          held[slot] = source;
        }
        rows[static_cast<size_t>(k)] = held_row;
      }
      unsigned char* dst = oDst + static_cast<size_t>(y) * iRowLength + start;
      // The last block of a strip may run past its width into the ring
      // row's slack, which holds finite stale samples; those lanes are not
      // stored.
      for (size_t j = 0; j < width; j += 16) {
        __m256d a0 = _mm256_setzero_pd(), a1 = a0, a2 = a0, a3 = a0;
        for (int k = 0; k < taps; ++k) {
          const double* s = rows[static_cast<size_t>(k)] + j;
          const double w = weights[k];
          a0 = Tap(a0, s, w);
          a1 = Tap(a1, s + 4, w);
          a2 = Tap(a2, s + 8, w);
          a3 = Tap(a3, s + 12, w);
        }
        const __m128i bytes = StoreBytes(a0, a1, a2, a3);
        if (j + 16 <= width)
          _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + j), bytes);
        else
          std::memcpy(dst + j, &bytes, width - j);
      }
    }
  }
}

#undef PYX_AVX2

#endif  // PYX_RESIZE_HAVE_AVX2

}  // namespace

void PYXMMFilterRows(const unsigned char* iSrc, unsigned int iSrcWidth, unsigned char* oDst, unsigned int iDstWidth,
                     unsigned int iRows, int iChannels, const PYXMMWeightsTable& iTable)
{
#if PYX_RESIZE_HAVE_AVX2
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

void PYXMMFilterRows(const float* iSrc, unsigned int iSrcWidth, float* oDst, unsigned int iDstWidth,
                     unsigned int iRows, int iChannels, const PYXMMWeightsTable& iTable)
{
  FilterRowsPlain(iSrc, iSrcWidth, oDst, iDstWidth, iRows, iChannels, iTable);
}

void PYXMMFilterColumns(const unsigned char* iSrc, unsigned char* oDst, size_t iRowLength, unsigned int iDstHeight,
                        const PYXMMWeightsTable& iTable)
{
#if PYX_RESIZE_HAVE_AVX2
  if (HasAvx2()) return FilterColumnsAvx2(iSrc, oDst, iRowLength, iDstHeight, iTable);
#endif
  FilterColumnsPlain(iSrc, oDst, iRowLength, iDstHeight, iTable);
}

void PYXMMFilterColumns(const float* iSrc, float* oDst, size_t iRowLength, unsigned int iDstHeight,
                        const PYXMMWeightsTable& iTable)
{
  FilterColumnsPlain(iSrc, oDst, iRowLength, iDstHeight, iTable);
}
