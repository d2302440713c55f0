// SGI image files ("RGB image files"): magic number 474, a 512-byte
// big-endian header, one plane per channel.
//
// Row order: file row y is buffer row y, both ways. The format counts its
// rows from the bottom of the picture, so a file written elsewhere reads
// upside down, and a file written here shows upside down elsewhere; files
// written here read back exactly as they were.
//
// Channels: plane 0 is red (or grey), 1 green, 2 blue, 3 alpha; they are
// interleaved into the image's pixel bytes in that order.
#pragma once

#include "PYXMMediaRasterProcessorExport.h"
#include "PYXPixelImage.h"
#include "PYXString.h"

/// Results of WriteRGB.
enum PYXWriteRGBResult : int {
  PYXWriteRGBSuccess = 0,
  PYXWriteRGBCannotCreate = 1,   // the file cannot be created
  PYXWriteRGBShortWrite = 2,     // fewer bytes written than the file's size
  PYXWriteRGBNothingWritten = -1,
};

/// Reads an SGI file, uncompressed or in the format's run-length storage
/// (storage byte 1; any other value is read as uncompressed).
///
/// zsize 1 gives an L image, 2 an LA image (grey and alpha), 4 an RGBA
/// image, 3 or more than 4 an RGB image of the first three planes. Files
/// with 2 bytes per channel are read too, keeping the most significant byte
/// of each sample.
///
/// Returns a new image, owned by the caller (give it up with Release), or
/// null: when the file cannot be opened or holds fewer than 12 bytes, the
/// magic number is not 474, bytes per channel is neither 1 nor 2, xsize,
/// ysize or zsize is 0, memory runs out, or the run-length data is damaged:
/// its row tables do not fit in the file, a row's table entry points beyond
/// the end of the file or is longer than 256 x xsize x bytes-per-channel
/// bytes, or a row expands beyond xsize pixels or its stored bytes.
/// A run-length row that ends before xsize pixels reads as 0 for the rest;
/// so do the bytes of an uncompressed file cut short. A header whose
/// xsize x ysize exceeds the pixel limit (PYXPixelLimit.h) is refused
/// (null) before anything is allocated; within it, the image is made as
/// large as the header says, so a file of a few bytes can still ask for the
/// limit's worth of pixels (ReadRGBSize tells the size first).
PYXMMRP_EXPORT PYXPixelImage* ReadRGB(const PYXString& iPath);

/// Reads only the header of the SGI file iPath: oWidth (xsize), oHeight
/// (ysize) and oChannels (zsize), as stored. Returns false (all three 0)
/// when the file cannot be opened, holds fewer than 12 bytes or does not
/// start with the magic number 474.
PYXMMRP_EXPORT bool ReadRGBSize(const PYXString& iPath, int& oWidth, int& oHeight, int& oChannels);

/// Writes iImage as an uncompressed SGI file with 1 byte per channel:
/// dimension 3, zsize 3 (RGB) or 4 (RGBA), minimum 0, maximum 255, image
/// name "QX". RGB and RGBA images are written as they are; LA images as
/// RGBA and every other format as RGB, converted through Duplicate. The
/// file is 512 + width x height x zsize bytes.
///
/// Returns 0 when written; 1 when the file cannot be created; 2 when fewer
/// bytes were written than the file's size (a partial file stays on disk);
/// -1 when nothing was written: a null image, a failed conversion, no
/// pixel buffer, or a width or height outside 1 to 65535 (the header holds
/// 16 bits).
PYXMMRP_EXPORT int WriteRGB(const PYXString& iPath, const PYXPixelImage* iImage);
