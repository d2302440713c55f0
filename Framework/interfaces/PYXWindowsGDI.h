// The few Windows USER and GDI calls the library makes, with their Win32
// signatures. On Windows the system's own declarations are used; elsewhere
// this stand-in keeps device-independent bitmaps in memory, so that a
// bitmap made with CreateDIBitmap reads back through GetDIBits exactly as it
// would on Windows.
#pragma once

#if defined(_WIN32)
#include <windows.h>
#else
#include <cstdint>

typedef int32_t BOOL;
typedef uint32_t DWORD;
typedef uint16_t WORD;
typedef int32_t LONG;
typedef unsigned int UINT;

struct PYXGdiObject;
typedef PYXGdiObject* HGDIOBJ;
typedef PYXGdiObject* HBITMAP;
struct PYXGdiDevice;
typedef PYXGdiDevice* HDC;
struct PYXGdiWindow;
typedef PYXGdiWindow* HWND;

#define CBM_INIT 4
#define DIB_RGB_COLORS 0
#define BI_RGB 0

struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;  // positive: rows bottom-up; negative: top-down
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};

struct RGBQUAD {
  uint8_t rgbBlue;
  uint8_t rgbGreen;
  uint8_t rgbRed;
  uint8_t rgbReserved;
};

struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};

/// A device context for the screen (iWindow null) or a window; never null.
HDC GetDC(HWND iWindow);
int ReleaseDC(HWND iWindow, HDC iDevice);

/// Makes a bitmap of the header's size. With CBM_INIT, iBits (rows padded
/// to 4 bytes, in the header's row order) are copied in, read as described
/// by iInfo. Supports 24 and 32 bits per pixel, BI_RGB. Null on failure.
HBITMAP CreateDIBitmap(HDC iDevice, const BITMAPINFOHEADER* iHeader, DWORD iInit, const void* iBits,
                       const BITMAPINFO* iInfo, UINT iUsage);

/// Copies iLines rows starting at row iStart into oBits in the format that
/// ioInfo asks for (24 or 32 bits, BI_RGB). With oBits null it fills in
/// ioInfo's header (size, bit count, image size) from the bitmap. Returns
/// the number of rows copied, 0 on failure.
int GetDIBits(HDC iDevice, HBITMAP iBitmap, UINT iStart, UINT iLines, void* oBits, BITMAPINFO* ioInfo, UINT iUsage);

/// Frees a bitmap; nonzero on success.
BOOL DeleteObject(HGDIOBJ iObject);
#endif
