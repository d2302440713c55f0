// A growable collection of doubles with 1-based indexing.
#pragma once

#include <vector>

class PYXRawColldouble {
 public:
  /// An empty collection; iCapacity is a hint for the expected size.
  explicit PYXRawColldouble(int iCapacity = 0);
  /// Copies iCount values from iValues (none when iValues is null or iCount < 1).
  PYXRawColldouble(const double* iValues, int iCount);

  void Append(double iValue) { _values.push_back(iValue); }

  /// Element iIndex, counted from 1. An index outside 1..Size() is reported
  /// through Check_TRUE_Failed__ and yields a scratch element (0.0 when read).
  double& operator[](int iIndex);
  double operator[](int iIndex) const;

  /// The number of elements.
  int Size() const { return static_cast<int>(_values.size()); }

  /// Removes every element; iMode 1 also gives back the memory.
  void RemoveAll(int iMode);

 private:
  std::vector<double> _values;
  double _outOfRange = 0.0;
};
