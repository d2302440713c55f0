// The contribution table of one resize pass.
//
// For each destination index u the table holds the inclusive range
// [getLeftBoundary(u), getRightBoundary(u)] of source indices that
// contribute to u and their weights, so that
//   dst[u] = sum over i of src[i] * getWeight(u, i - getLeftBoundary(u)).
// The kernel is evaluated once per (destination index, tap) when the table
// is built and never again.
//
// Geometry: the centre of destination pixel u maps to the source position
//   centre = u / scale + (0.5 / scale - 0.5),  scale = dstSize / srcSize,
// where source pixel centres lie at whole numbers. When the destination is
// shorter than the source the kernel is stretched by 1 / scale (both its
// width and its argument) and its values scaled by `scale`; when it is
// longer or equal the kernel keeps its own width. Spans are clamped to the
// source, so entry 0 never starts below 0 and the last entry never ends
// beyond srcSize - 1.
//
// Normalisation: when the raw weights of an entry sum to a positive total
// that is not exactly 1.0, they are divided by the total and trailing zero
// weights are dropped from the span (leading zeros stay). A total of
// exactly 1.0, zero, negative or not a number is left alone, untrimmed.
#pragma once

#include "PYXMMGenericFilter.h"
#include "PYXMMediaRasterProcessorExport.h"

class PYXMMRP_EXPORT PYXMMWeightsTable {
 public:
  /// Builds the table for a pass from iSrcSize to iDstSize samples.
  /// iFilter is only borrowed while building; it may be null, and then
  /// every span is computed from a width of 0 and every weight is 0.
  /// iDstSize below 1 gives an empty table (no arrays, getMaxTaps() 1)
  /// whose entry accessors must not be called. Throws std::bad_alloc when the arrays cannot be allocated, and
  /// also when the effective width is not a number or so large that
  /// 2 * ceil(width) + 1 does not fit an int (such a table cannot be held).
  /// A negative width is kept, gives at most one tap per entry (none once
  /// it reaches -1) and arrays of one weight.
  PYXMMWeightsTable(PYXMMGenericFilter* iFilter, int iDstSize, int iSrcSize);

  /// Copies are deep: the copy owns arrays of its own, so two tables never
  /// free the same arrays.
  PYXMMWeightsTable(const PYXMMWeightsTable& iOther);
  PYXMMWeightsTable& operator=(const PYXMMWeightsTable& iOther);
  ~PYXMMWeightsTable();

  // The accessors check nothing: keep 0 <= iDstIndex < getDstLength() and
  // 0 <= iTap <= getRightBoundary(iDstIndex) - getLeftBoundary(iDstIndex).
  // An entry whose left boundary is greater than its right has no taps.

  /// First contributing source index, inclusive.
  int getLeftBoundary(int iDstIndex) const { return entries[iDstIndex].leftBoundary; }
  /// Last contributing source index, inclusive.
  int getRightBoundary(int iDstIndex) const { return entries[iDstIndex].rightBoundary; }
  /// Weight of source index getLeftBoundary(iDstIndex) + iTap.
  double getWeight(int iDstIndex, int iTap) const { return entries[iDstIndex].weights[iTap]; }
  /// All weights of an entry, from the left boundary on (for inner loops).
  const double* getWeights(int iDstIndex) const { return entries[iDstIndex].weights; }

  /// 2 * ceil(effective width) + 1 (at least 1): the length of every
  /// entry's weights array, and a bound on every span.
  int getMaxTaps() const { return maxTaps; }
  /// The destination length given to the constructor.
  int getDstLength() const { return dstLength; }

 private:
  struct Contribution {
    double* weights;  // maxTaps weights; only 0 .. right - left carry meaning
    int leftBoundary;
    int rightBoundary;
  };

  void Allocate();
  void Free();

  Contribution* entries;  // dstLength entries; null when dstLength < 1
  int maxTaps;
  int dstLength;
};
