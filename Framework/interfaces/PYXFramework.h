// Everything the framework stand-in offers, in one include.
#pragma once

#include "PYXBaseUnknown.h"
#include "PYXCheck.h"
#include "PYXMath3x3Matrix.h"
#include "PYXRawColldouble.h"
#include "PYXReference.h"
#include "PYXResult.h"
#include "PYXSplitPath.h"
#include "PYXString.h"
#include "PYXUnicodeString.h"
#include "PYXWindowsGDI.h"
#include "ostream_withassign.h"
