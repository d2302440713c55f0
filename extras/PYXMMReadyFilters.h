// Ready-made resampling kernels for callers of the resize engine.
//
// The library itself defines no kernel (see PYXMMGenericFilter.h); these
// are the usual ones, header-only, for tests, tools and benchmarks. Each is
// a PYXMMGenericFilter with its customary support half-width; the weights
// table normalises every span, so none of them needs to sum to one over the
// integers. Evaluate is symmetric for all of them.
#pragma once

#include <cmath>

#include "PYXMMGenericFilter.h"

/// Nearest neighbour: 1 on [-0.5, 0.5), 0 elsewhere. The interval is
/// half-open so that a point exactly between two source pixels takes one of
/// them, not both. Support half-width 0.5.
class PYXMMBoxFilter : public PYXMMGenericFilter {
 public:
  PYXMMBoxFilter() : PYXMMGenericFilter(0.5) {}
  double Evaluate(double iX) override { return (iX >= -0.5 && iX < 0.5) ? 1.0 : 0.0; }
};

/// Linear interpolation: 1 - |x| on (-1, 1). Support half-width 1.
class PYXMMTriangleFilter : public PYXMMGenericFilter {
 public:
  PYXMMTriangleFilter() : PYXMMGenericFilter(1.0) {}
  double Evaluate(double iX) override
  {
    const double x = std::fabs(iX);
    return x < 1.0 ? 1.0 - x : 0.0;
  }
};

/// The two-parameter cubic family of Mitchell and Netravali; B and C pick
/// the member. Support half-width 2.
class PYXMMCubicFilter : public PYXMMGenericFilter {
 public:
  PYXMMCubicFilter(double iB, double iC) : PYXMMGenericFilter(2.0), _b(iB), _c(iC) {}
  double Evaluate(double iX) override
  {
    const double x = std::fabs(iX);
    if (x < 1.0)
      return ((12.0 - 9.0 * _b - 6.0 * _c) * x * x * x + (-18.0 + 12.0 * _b + 6.0 * _c) * x * x +
              (6.0 - 2.0 * _b)) / 6.0;
    if (x < 2.0)
      return ((-_b - 6.0 * _c) * x * x * x + (6.0 * _b + 30.0 * _c) * x * x + (-12.0 * _b - 48.0 * _c) * x +
              (8.0 * _b + 24.0 * _c)) / 6.0;
    return 0.0;
  }

 private:
  double _b;
  double _c;
};

/// Catmull-Rom spline (B = 0, C = 1/2): interpolating, with negative lobes
/// on 1 < |x| < 2, so it can overshoot. Support half-width 2.
class PYXMMCatmullRomFilter : public PYXMMCubicFilter {
 public:
  PYXMMCatmullRomFilter() : PYXMMCubicFilter(0.0, 0.5) {}
};

/// Mitchell-Netravali (B = C = 1/3): slightly smoothing, small negative
/// lobes. Support half-width 2.
class PYXMMMitchellNetravaliFilter : public PYXMMCubicFilter {
 public:
  PYXMMMitchellNetravaliFilter() : PYXMMCubicFilter(1.0 / 3.0, 1.0 / 3.0) {}
};

/// Lanczos with three lobes: sinc(x) sinc(x / 3) on (-3, 3), with
/// sinc(x) = sin(pi x) / (pi x). Sharp, with negative lobes. Support
/// half-width 3.
class PYXMMLanczos3Filter : public PYXMMGenericFilter {
 public:
  PYXMMLanczos3Filter() : PYXMMGenericFilter(3.0) {}
  double Evaluate(double iX) override
  {
    const double x = std::fabs(iX);
    if (x >= 3.0) return 0.0;
    if (x < 1e-12) return 1.0;
    const double pi = 3.14159265358979323846;
    const double a = pi * x;
    const double b = a / 3.0;
    return (std::sin(a) / a) * (std::sin(b) / b);
  }
};
