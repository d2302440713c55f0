// Export of a pixel buffer as a Windows bitmap handle.
#pragma once

#include "PYXMMediaRasterProcessorExport.h"
#include "PYXWindowsGDI.h"

/// Makes a device-dependent bitmap, compatible with the screen, of a packed
/// 24-bit buffer: iWidth x iHeight pixels of R, G, B bytes, rows one after
/// another without padding (the RGB layout of PYXPixelImage).
///
/// The pixels pass through a bottom-up device-independent bitmap: rows of
/// 3 x iWidth bytes rounded up to a multiple of 4, each pixel B, G, R, and
/// input row 0 stored first, which makes it the bottom row of the picture.
/// The picture is therefore upside down against the buffer: GetDIBits with
/// a positive height gives the buffer's rows in their order.
///
/// Returns 0 when the handle was requested: *oBitmap receives what
/// CreateDIBitmap returned, which is null if the system could not make the
/// bitmap (that failure is not reported otherwise). The handle is the
/// caller's, to be freed with DeleteObject. Returns -1 when iPixels or
/// oBitmap is null and -2 when iWidth or iHeight is below 1; *oBitmap is
/// then left alone.
PYXMMRP_EXPORT int WritePixels2HBITMAP(const unsigned char* iPixels, int iWidth, int iHeight, HBITMAP* oBitmap);
