/*
 * Returns a newly allocated, default-constructed colour space on each call.
 */
#include "PYXMMPIColorSpace.h"

PYXMMPIColorSpace* PYXMMPIColorSpace::CreateColorSpaceW()
{
  return new PYXMMPIColorSpace();
}
