// Splitting a path into its directory and file name.
#pragma once

#include "PYXUnicodeString.h"

/// Splits iPath at its last separator ("/" or "\\", both accepted on every
/// system). oDirectory gets what precedes the separator (without it; empty
/// when there is none, "/" for a file at the root), oFileName what follows.
/// Either output may be null.
void PYXSplitPath(const PYXUnicodeString* iPath, PYXUnicodeString* oDirectory, PYXUnicodeString* oFileName);
