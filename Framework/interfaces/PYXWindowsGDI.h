// The few Windows USER and GDI calls the library makes, with their Win32
// signatures. On Windows the system's own declarations are used; elsewhere
// this stand-in keeps device-independent bitmaps in memory, so that a
// bitmap made with CreateDIBitmap reads back through GetDIBits exactly as it
// would on Windows.
//
// The stand-in's screen is a 24-bit device: a bitmap keeps the blue, green
// and red bytes of each pixel (what a 32-bit DIB holds in its fourth byte
// is not kept, and reads back as 0). Handles are checked: the live bitmaps
// are kept in one process-wide table under a lock, so a handle that was
// never made, or was already deleted, is refused instead of followed, and
// the functions may be called from any thread.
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

/// A device context for the screen (whatever iWindow is); never null. All
/// device contexts are the same screen and need no freeing beyond
/// ReleaseDC, which returns 1 for a device context from GetDC, else 0.
HDC GetDC(HWND iWindow);
int ReleaseDC(HWND iWindow, HDC iDevice);

/// Makes a bitmap of the header's size (biWidth above 0, biHeight not 0;
/// a negative height gives the same bitmap as its absolute value). With
/// CBM_INIT in iInit, iBits are copied in, read as iInfo describes them:
/// 24 or 32 bits per pixel, BI_RGB, DIB_RGB_COLORS, rows padded to 4
/// bytes, bottom-up for a positive biHeight and top-down for a negative
/// one; iInfo must give the header's width and absolute height. Without
/// CBM_INIT the bitmap is black. Padding bytes are never read. Null for a
/// null device or header, and for anything it does not support.
HBITMAP CreateDIBitmap(HDC iDevice, const BITMAPINFOHEADER* iHeader, DWORD iInit, const void* iBits,
                       const BITMAPINFO* iInfo, UINT iUsage);

/// With oBits null: fills in ioInfo's header from the bitmap (biWidth,
/// biHeight positive, biPlanes 1, biBitCount 24, biCompression BI_RGB,
/// biSizeImage) once ioInfo->bmiHeader.biSize is set; returns nonzero.
/// Otherwise copies rows into oBits in the layout ioInfo asks for (its
/// width must be the bitmap's, its absolute height the bitmap's; 24 or 32
/// bits, BI_RGB): scan lines iStart to iStart + iLines - 1 counted in the
/// DIB's own row order (from the bottom for a positive biHeight, from the
/// top for a negative one), clipped to the bitmap; padding and fourth bytes
/// are written as 0. Returns the number of rows copied, 0 on failure (an
/// unknown handle, a null ioInfo, an unsupported layout).
int GetDIBits(HDC iDevice, HBITMAP iBitmap, UINT iStart, UINT iLines, void* oBits, BITMAPINFO* ioInfo, UINT iUsage);

/// Frees a bitmap made by CreateDIBitmap; nonzero on success, 0 for a null
/// or unknown handle (one already deleted, for example).
BOOL DeleteObject(HGDIOBJ iObject);
#endif
