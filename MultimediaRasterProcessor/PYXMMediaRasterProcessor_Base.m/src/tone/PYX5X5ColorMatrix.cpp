#include "PYX5X5ColorMatrix.h"

#include "PYXCheck.h"

namespace {

// Get's range checks report under a fixed path and fixed lines, not
// __FILE__ and __LINE__: callers match reports on that exact path text and
// on these numbers, so neither may change with the layout or the build.
constexpr const char* kCheckFile = "MultimediaRasterProcessor/PYXMMediaRasterProcessor_Base.m/src/PYX5X5ColorMatrix";
constexpr int kRowCheckLine = 121;
constexpr int kColumnCheckLine = 122;

constexpr int kSize = 5;

}  // namespace

PYX5X5ColorMatrix::PYX5X5ColorMatrix() { InitializeToIdentityMatrix(); }

void PYX5X5ColorMatrix::InitializeToIdentityMatrix()
{
  for (int row = 0; row < kSize; ++row) {
    for (int col = 0; col < kSize; ++col) _m[row * kSize + col] = row == col ? 1.0 : 0.0;
  }
}

double PYX5X5ColorMatrix::Get(int iRow, int iCol) const
{
  if (!(iRow < 5 && iRow >= 0)) {
    Check_TRUE_Failed__("iRow < 5 && iRow >= 0", kCheckFile, kRowCheckLine, nullptr);
    return -1.0;
  }
  if (!(iCol < 5 && iCol >= 0)) {
    Check_TRUE_Failed__("iCol < 5 && iCol >= 0", kCheckFile, kColumnCheckLine, nullptr);
    return -1.0;
  }
  return _m[iRow * kSize + iCol];
}

void PYX5X5ColorMatrix::GetCoef(PYXRawColldouble& oCoef) const
{
  for (double value : _m) oCoef.Append(value);
}

int PYX5X5ColorMatrix::Initialize(const PYXRawColldouble& iCoef)
{
  if (iCoef.Size() < kSize * kSize) return -1;
  for (int i = 0; i < kSize * kSize; ++i) _m[i] = iCoef[i + 1];
  return 0;
}

void PYX5X5ColorMatrix::Initialize(const PYXMath3x3Matrix& iMatrix)
{
  iMatrix.GetCoef(_m[0], _m[1], _m[2], _m[5], _m[6], _m[7], _m[10], _m[11], _m[12]);
}

int PYX5X5ColorMatrix::MatMul(const PYXRawColldouble& iIn, PYXRawColldouble& oOut) const
{
  if (iIn.Size() < kSize || oOut.Size() < kSize) return -1;
  // The input is read in full before the output is written, so that one
  // collection may serve as both.
  double in[kSize];
  for (int j = 0; j < kSize; ++j) in[j] = iIn[j + 1];
  for (int i = 0; i < kSize; ++i) {
    double sum = 0.0;
    for (int j = 0; j < kSize; ++j) sum += _m[i * kSize + j] * in[j];
    oOut[i + 1] = sum;
  }
  return 0;
}
