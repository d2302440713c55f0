/*
 * Reads out matrix coefficients and multiplies a matrix by a column vector.
 */
#include "PYXMath3x3Matrix.h"

void PYXMath3x3Matrix::GetCoef(double& o00, double& o01, double& o02, double& o10, double& o11, double& o12,
                               double& o20, double& o21, double& o22) const
{
  o00 = _m[0];
  o01 = _m[1];
  o02 = _m[2];
  o10 = _m[3];
  o11 = _m[4];
  o12 = _m[5];
  o20 = _m[6];
  o21 = _m[7];
  o22 = _m[8];
}

PYXMathVector operator*(const PYXMath3x3Matrix& iMatrix, const PYXMathVector& iVector)
{
  PYXMathVector result;
  for (int row = 0; row < 3; ++row) {
    // Coefficients lie row after row, so row 2 starts at _m[6] and uses _m[6] to _m[8].
    const double* m = iMatrix._m + 3 * row;
    result[row] = m[0] * iVector[0] + m[1] * iVector[1] + m[2] * iVector[2];
  }
  return result;
}
