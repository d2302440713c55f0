/*
 * Backs the 1-based collection with a zero-based vector, checking each index before shifting it
 * down by one.
 */
#include "PYXRawColldouble.h"

#include <cstddef>

#include "PYXCheck.h"

PYXRawColldouble::PYXRawColldouble(int iCapacity)
{
  if (iCapacity > 0) _values.reserve(static_cast<size_t>(iCapacity));
}

PYXRawColldouble::PYXRawColldouble(const double* iValues, int iCount)
{
  if (iValues && iCount > 0) _values.assign(iValues, iValues + iCount);
}

double& PYXRawColldouble::operator[](int iIndex)
{
  if (iIndex < 1 || iIndex > Size()) {
    Check_TRUE_Failed__("iIndex >= 1 && iIndex <= Size()", __FILE__, __LINE__, nullptr);
    // Reset on each bad access, since an earlier caller may have written through the returned
    // reference.
    _outOfRange = 0.0;
    return _outOfRange;
  }
  return _values[static_cast<size_t>(iIndex - 1)];
}

double PYXRawColldouble::operator[](int iIndex) const
{
  if (iIndex < 1 || iIndex > Size()) {
    Check_TRUE_Failed__("iIndex >= 1 && iIndex <= Size()", __FILE__, __LINE__, nullptr);
    return 0.0;
  }
  return _values[static_cast<size_t>(iIndex - 1)];
}

void PYXRawColldouble::RemoveAll(int iMode)
{
  _values.clear();
  // Clearing alone keeps the capacity, which suits a collection about to be refilled.
  if (iMode == 1) _values.shrink_to_fit();
}
