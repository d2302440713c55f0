// A 5 x 5 matrix of doubles over colour vectors (red, green, blue, alpha, 1):
// the constant last component makes the last column an offset.
//
// Elements are held in row order, element (row, column) at row x 5 + column.
// Collections (PYXRawColldouble) are indexed from 1, so vector component j
// of the matrix's arithmetic is collection element j + 1.
#pragma once

#include "PYXMMediaRasterProcessorExport.h"
#include "PYXMath3x3Matrix.h"
#include "PYXRawColldouble.h"

class PYXMMRP_EXPORT PYX5X5ColorMatrix {
 public:
  /// The identity.
  PYX5X5ColorMatrix();

  /// Resets to the identity: 1.0 on the diagonal, 0.0 elsewhere.
  void InitializeToIdentityMatrix();

  /// Element (iRow, iCol), both 0 to 4. Outside that range it reports a
  /// failed check (Check_TRUE_Failed__, the row before the column) and
  /// returns -1.0, which is also a possible element value.
  double Get(int iRow, int iCol) const;

  /// Appends the 25 elements in row order to oCoef (which keeps what it held).
  void GetCoef(PYXRawColldouble& oCoef) const;

  /// Copies elements 1 to 25 of iCoef in row order; extra elements are
  /// ignored. Returns 0, or -1 with the matrix unchanged when iCoef has fewer
  /// than 25 elements.
  int Initialize(const PYXRawColldouble& iCoef);

  /// Copies iMatrix into rows 0 to 2, columns 0 to 2; the other 16 elements
  /// keep their values (so alpha and the offsets stay as they were).
  void Initialize(const PYXMath3x3Matrix& iMatrix);

  /// oOut = this matrix x iIn, both taken as column vectors of their
  /// elements 1 to 5; further elements are neither read nor changed. Each
  /// component is summed over the columns from 0 to 4 in order, starting
  /// from 0. iIn and oOut may be the same collection. Returns 0, or -1 with
  /// oOut unchanged when either has fewer than 5 elements.
  int MatMul(const PYXRawColldouble& iIn, PYXRawColldouble& oOut) const;

 private:
  double _m[25];
};
