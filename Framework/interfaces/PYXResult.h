// Result codes shared by every layer.
//
// HRESULT is a 32-bit signed integer everywhere, so that a failure such as
// E_FAIL (0x80004005) is negative on every platform; a 64-bit `long` would
// hold it as a large positive number and turn failures into successes.
#pragma once

#include <cstdint>

#if defined(_WIN32)
#include <windows.h>
#else
typedef int32_t HRESULT;

#define S_OK ((HRESULT)0)
#define E_FAIL ((HRESULT)0x80004005)
#define E_NOTIMPL ((HRESULT)0x80004001)
#define E_UNEXPECTED ((HRESULT)0x8000FFFF)
#define E_NOINTERFACE ((HRESULT)0x80004002)

#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)
#endif
