// The memory policy of every reader and of every size a caller asks for.
//
// A file header, or a caller's size, can ask for far more memory than its
// bytes justify: a 12-byte header may declare 46340 x 46340 pixels. Every
// reader of this project (PNG, TIFF and the other file formats of the pixel
// image library, the SGI, ICR and Group 4 readers of the raster processor,
// and the tool's conversions) checks the pixel count a header declares
// against one process-wide limit before it allocates anything, and refuses
// the file when the count is larger.
//
// The limit counts pixels, not bytes, so that it means the same for every
// format: the default, 2^28 pixels (16384 x 16384), is 1 GiB of RGBA.
// Images made directly through PYXPixelImage's constructors are bound only by
// their own INT_MAX-pixel rule; the limit is for sizes that come from data.
//
// Threads: the limit is one atomic value; setting it while another thread
// reads a file is safe, and that read sees the old or the new limit.
#pragma once

#include <cstdint>

/// 2^28 pixels: 16384 x 16384.
inline constexpr uint64_t kPYXDefaultPixelLimit = uint64_t{1} << 28;

/// Sets the largest pixel count (width x height) that a reader accepts from a
/// file header. 0 restores the default.
void PYXSetPixelLimit(uint64_t iPixels);

/// The limit in force.
uint64_t PYXGetPixelLimit();

/// Whether an image of iWidth x iHeight pixels may be made from data: both
/// sizes at least 0 and their product within the limit (computed without
/// overflow for any int64 sizes).
bool PYXIsWithinPixelLimit(int64_t iWidth, int64_t iHeight);
