// The one-dimensional resampling kernel that drives the resize engine.
//
// Resizing is separable: each pass computes every destination sample as a
// weighted sum of a short run of source samples along one dimension (see
// PYXMMWeightsTable and PYXMMResizeEngine). The library defines no concrete
// kernel: a caller derives a class from PYXMMGenericFilter, gives it a
// support half-width and implements Evaluate. Ready-made kernels for callers
// live outside the library, in extras/PYXMMReadyFilters.h.
#pragma once

#include "PYXMMediaRasterProcessorExport.h"

class PYXMMRP_EXPORT PYXMMGenericFilter {
 public:
  /// iWidth: the support half-width in source pixels at scale 1; the kernel
  /// is taken as zero beyond it. Any value is stored without a check (the
  /// weights table says what it does with odd ones).
  explicit PYXMMGenericFilter(double iWidth);
  /// Copies the width (a derived kernel copies its own parameters).
  PYXMMGenericFilter(const PYXMMGenericFilter& iOther);
  PYXMMGenericFilter& operator=(const PYXMMGenericFilter& iOther);
  /// Releases nothing.
  virtual ~PYXMMGenericFilter();

  /// The kernel's value at the signed distance iX (destination centre minus
  /// source index, in kernel units): kernels that are not symmetric see the
  /// sign. Called only while a weights table is being built, once per
  /// (destination index, tap), so it may be slow.
  virtual double Evaluate(double iX) = 0;

  /// The support half-width, in source pixels at scale 1.
  double GetWidth() const { return width; }
  /// Replaces the width; tables already built keep the one they were built with.
  void SetWidth(double iWidth) { width = iWidth; }

 private:
  double width;
};
