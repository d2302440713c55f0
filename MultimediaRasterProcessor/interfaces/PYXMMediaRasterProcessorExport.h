// Symbol visibility of the library: only what carries PYXMMRP_EXPORT is
// visible outside the shared library.
#pragma once

#if defined(_WIN32)
#if defined(PYXMMRP_BUILDING)
#define PYXMMRP_EXPORT __declspec(dllexport)
#else
#define PYXMMRP_EXPORT __declspec(dllimport)
#endif
#else
#define PYXMMRP_EXPORT __attribute__((visibility("default")))
#endif

/// The progress callback of the processing operations: called with a
/// fraction from 0 to 1; may be null.
typedef void (*PYXMMIProgress)(float iFraction);
