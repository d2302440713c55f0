/*
 * Construction, copying and assignment of a filter, all carrying over its width unchanged.
 */
#include "PYXMMGenericFilter.h"

PYXMMGenericFilter::PYXMMGenericFilter(double iWidth) : width(iWidth) {}

PYXMMGenericFilter::PYXMMGenericFilter(const PYXMMGenericFilter& iOther) : width(iOther.width) {}

PYXMMGenericFilter& PYXMMGenericFilter::operator=(const PYXMMGenericFilter& iOther)
{
  // Self-assignment just rewrites the same value.
  width = iOther.width;
  return *this;
}

PYXMMGenericFilter::~PYXMMGenericFilter() = default;
