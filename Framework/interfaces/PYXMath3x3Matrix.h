// 3 x 3 matrices of doubles and three-component column vectors.
//
// Both are literal types, so a constant matrix at namespace scope is
// constant-initialised: it exists before any code runs.
#pragma once

class PYXMathVector {
 public:
  constexpr PYXMathVector() = default;
  constexpr PYXMathVector(double iX, double iY, double iZ) : _v{iX, iY, iZ} {}
  /// Component 0, 1 or 2 (x, y, z); the index is not checked.
  constexpr double operator[](int iIndex) const { return _v[iIndex]; }
  constexpr double& operator[](int iIndex) { return _v[iIndex]; }

 private:
  double _v[3] = {0.0, 0.0, 0.0};
};

class PYXMath3x3Matrix {
 public:
  /// The nine coefficients in row order.
  constexpr PYXMath3x3Matrix(double i00, double i01, double i02, double i10, double i11, double i12, double i20,
                             double i21, double i22)
      : _m{i00, i01, i02, i10, i11, i12, i20, i21, i22}
  {
  }

  /// The nine coefficients in row order.
  void GetCoef(double& o00, double& o01, double& o02, double& o10, double& o11, double& o12, double& o20,
               double& o21, double& o22) const;

  /// Matrix times column vector. Each component is summed left to right:
  /// m[r][0]*v0 + m[r][1]*v1 + m[r][2]*v2, so the result is reproducible.
  friend PYXMathVector operator*(const PYXMath3x3Matrix& iMatrix, const PYXMathVector& iVector);

 private:
  double _m[9];
};
