#include "PYXMMWeightsTable.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>

PYXMMWeightsTable::PYXMMWeightsTable(PYXMMGenericFilter* iFilter, int iDstSize, int iSrcSize)
    : entries(nullptr), maxTaps(1), dstLength(iDstSize)
{
  double width = iFilter ? iFilter->GetWidth() : 0.0;
  double fscale = 1.0;
  const double scale = static_cast<double>(iDstSize) / static_cast<double>(iSrcSize);
  // Only a reduction stretches the kernel; an enlargement keeps its width so
  // that the kernel is never narrower than itself.
  if (scale < 1.0) {
    width = width / scale;
    fscale = scale;
  }

  // An empty destination stretches the kernel without bound (scale 0); its
  // table holds nothing, so its tap count is left at 1.
  if (iDstSize < 1) return;

  // The tap count is formed in double so that no width, however odd, makes
  // an out-of-range conversion; one that cannot be held is an allocation
  // failure.
  const double taps = 2.0 * std::ceil(width) + 1.0;
  if (!(taps <= static_cast<double>(INT_MAX))) throw std::bad_alloc();
  maxTaps = taps < 1.0 ? 1 : static_cast<int>(taps);
  Allocate();

  // Spans are clamped in double before conversion; the extra bounds (left
  // at most the source length, right at least -1) only ever meet negative
  // widths, whose entries are empty there anyway.
  const double leftLimit = static_cast<double>(std::max(iSrcSize, 0));
  const double rightLimit = static_cast<double>(iSrcSize) - 1.0;
  for (int u = 0; u < dstLength; ++u) {
    const double centre = u / scale + (0.5 / scale - 0.5);
    const double leftRaw = std::floor(centre - width);
    const double rightRaw = std::ceil(centre + width);
    long long left = leftRaw <= 0.0 ? 0 : static_cast<long long>(std::min(leftRaw, leftLimit));
    long long right = rightRaw >= rightLimit ? static_cast<long long>(rightLimit)
                                             : static_cast<long long>(std::max(rightRaw, -1.0));
    // The candidate span is at most one wider than the window, so a single
    // step brings it back.
    if (right - left + 1 > maxTaps) left += 1;
    Contribution& entry = entries[u];
    entry.leftBoundary = static_cast<int>(left);
    entry.rightBoundary = static_cast<int>(right);
    if (left > right) continue;

    double* weights = entry.weights;
    double total = 0.0;
    for (long long i = left; i <= right; ++i) {
      // Centre minus index, not the reverse: asymmetric kernels see the sign.
      const double x = (centre - static_cast<double>(i)) * fscale;
      const double weight = iFilter ? fscale * iFilter->Evaluate(x) : 0.0;
      weights[i - left] = weight;
      total += weight;
    }
    // A total of exactly 1.0 is taken as already normalised: neither divided
    // nor trimmed, so its zero weights stay in the span.
    if (total > 0.0 && total != 1.0) {
      const int count = static_cast<int>(right - left + 1);
      for (int k = 0; k < count; ++k) weights[k] /= total;
      while (entry.rightBoundary > entry.leftBoundary &&
             weights[entry.rightBoundary - entry.leftBoundary] == 0.0)
        --entry.rightBoundary;
    }
  }
}

PYXMMWeightsTable::PYXMMWeightsTable(const PYXMMWeightsTable& iOther)
    : entries(nullptr), maxTaps(iOther.maxTaps), dstLength(iOther.dstLength)
{
  if (!iOther.entries) return;
  Allocate();
  for (int u = 0; u < dstLength; ++u) {
    entries[u].leftBoundary = iOther.entries[u].leftBoundary;
    entries[u].rightBoundary = iOther.entries[u].rightBoundary;
    std::copy(iOther.entries[u].weights, iOther.entries[u].weights + maxTaps, entries[u].weights);
  }
}

PYXMMWeightsTable& PYXMMWeightsTable::operator=(const PYXMMWeightsTable& iOther)
{
  if (this != &iOther) {
    // Built aside first, so that a failed allocation leaves this table whole.
    PYXMMWeightsTable copy(iOther);
    std::swap(entries, copy.entries);
    std::swap(maxTaps, copy.maxTaps);
    std::swap(dstLength, copy.dstLength);
  }
  return *this;
}

PYXMMWeightsTable::~PYXMMWeightsTable() { Free(); }

void PYXMMWeightsTable::Allocate()
{
  // The entries start with null weights so that a failure part way can free
  // what was allocated. Weights beyond a span are zeroed, never read, but
  // copied whole by the copy constructor.
  entries = new Contribution[dstLength]();
  try {
    for (int u = 0; u < dstLength; ++u) entries[u].weights = new double[maxTaps]();
  } catch (...) {
    Free();
    throw;
  }
}

void PYXMMWeightsTable::Free()
{
  if (!entries) return;
  for (int u = 0; u < dstLength; ++u) {
    delete[] entries[u].weights;
    entries[u].weights = nullptr;
  }
  delete[] entries;
  entries = nullptr;
}
