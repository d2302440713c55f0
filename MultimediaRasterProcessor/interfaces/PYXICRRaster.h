// Reading raster pictures from ICR files.
//
// An ICR file is a 240-byte header followed by records in 80-byte blocks:
// a block whose first 4 bytes give the body length L (big-endian), then
// ceil(L / 80) blocks holding the body. Two records, a record with the
// entry count N, one more record, then N entries, each starting with a
// 12-byte descriptor (kind, subkind, record count C, one unused word). The
// entry of kind 0, subkind 1 is the raster entry: a raster header (width,
// height, type code, bands per plane, largest band record, colour-table
// count at byte offsets 0, 4, 12, 16, 20 and 32), a colour table or two
// skipped records, then the bands, each in its own record.
//
// Type code T: below 10, palette storage with 16-bit indices coded by
// method T; otherwise T / 10000 is the class (1: planes R, G, B of 8-bit
// samples; 2: palette storage), the hundreds digit of T mod 10000 the
// sample size (4: 8 bits, 5: 16 bits, most significant byte first) and
// T mod 100 the coding method:
//   0  rows of width samples;
//   1  16-bit runs over the whole band (run length, 16-bit sample);
//   2  per row a 16-bit length L (0xFFFF: an empty row), a 16-bit first
//      column S, and L bytes for columns S to S + L - 1 (others are 0);
//   7  per row, 8-bit runs (run length, 8-bit sample) that end with it;
//   8  per row, 16-bit runs (run length, 16-bit sample) that end with it.
// Methods 1, 2 and 8 need 16-bit samples and method 7 8-bit ones; for a
// method of 6 or more, a band record at least as long as the band's raw
// size holds the band uncompressed. A band holds floor(262144 / width)
// rows (at least 1, at most the height); the last one may be shorter.
// Palette entries are 4 bytes: byte 3 is red, byte 2 green, byte 1 blue.
//
// Choices made where files could say more than this reader knows:
// - An entry other than the raster entry is skipped with C - 1 records
//   after its descriptor (C counts the descriptor); C below 1 skips none.
// - Both functions use the first raster entry of the file.
// - Records are refused, never followed past their buffers: a length of 0
//   or above 2^31 - 1, and a count, descriptor or raster header record
//   shorter than its fields (4, 12 and 36 bytes) or longer than 512 bytes,
//   or a colour table longer than entry count x 4 bytes, give -1; a band
//   record longer than the header's largest band record size gives -3.
// - A band needs every byte it is read from: a band whose data ends (or
//   whose record is cut short by the end of the file) before the region's
//   last sample, a run that passes the end of its row (methods 7 and 8),
//   and methods 1 and 2 with 8-bit samples are decoding errors (-3). Runs
//   of method 1 that pass the end of the band are cut there.
// - A palette index beyond the colour table gives black.
#pragma once

#include "PYXMMediaRasterProcessorExport.h"

/// Results of ripicrhd and ripicrdt (-6 to -9 are not used).
enum PYXICRResult : int {
  PYXICRSuccess = 0,
  PYXICRRecordError = -1,     // a record cannot be read or is refused; memory ran out
  PYXICRUnknownType = -2,     // the raster header's type code is unknown
  PYXICRDecodingError = -3,   // a band cannot be decoded, or bands are missing
  PYXICRNoRaster = -4,        // the file holds no raster entry
  PYXICRCannotOpen = -5,      // the file cannot be opened, a pointer is null, or *ioFormat is not 1
  PYXICROriginOutside = -10,  // the region's origin is outside the picture
  PYXICRRegionTooLarge = -11, // the region is empty or does not fit
};

/// Reports the size of the picture in the ICR file iPath.
///
/// oSize (two ints) receives width and height: first 0 and 0, then the
/// size of the raster entry, if there is one (0 and 0 otherwise, which is
/// still a success). *ioFormat is set to 1, the only format known.
///
/// Returns 0 on success; -5 when the file cannot be opened or a pointer is
/// null; -1 when a record cannot be read or is refused; -2 for an unknown
/// type code (oSize then holds the size all the same).
PYXMMRP_EXPORT int ripicrhd(const char* iPath, int* ioFormat, int* oSize);

/// Extracts a region of the picture in the ICR file iPath as three 8-bit
/// planes: R, then G, then B, each iSize[0] x iSize[1] bytes, rows top to
/// bottom, columns left to right.
///
/// *ioFormat must be 1. iOrigin: the region's first column and first row,
/// counted from 1. iSize: its width and height. oPixels: the caller's
/// buffer of iSize[0] x iSize[1] x 3 bytes; each band's part of it is
/// zeroed just before that band is decoded, so that the buffer needs no
/// clearing by the caller and a file that ends early costs no more than
/// the bands it holds (the buffer is left alone on the results -5, -4, -2,
/// -10, -11, and -3 or -1 before decoding).
///
/// Returns 0 on success; -5 when the file cannot be opened, *ioFormat is
/// not 1 or a pointer is null; -4 when there is no raster entry (or N < 1);
/// -2 for an unknown type code; -10 when the origin is outside the picture
/// (a coordinate below 1 or beyond the width or height); -11 when the
/// region is empty or does not fit (wider than width - first column + 1,
/// or taller than height - first row + 1); -3 for a decoding error or a
/// file with fewer bands than its picture needs (found before decoding
/// when the rest of the file is too short to hold one 80-byte block per
/// band); -1 when a record cannot be read or is refused, or memory runs
/// out. After -3 or -1 the output may be partly filled: the bands before
/// the failure decoded, the rest as it was.
PYXMMRP_EXPORT int ripicrdt(const char* iPath, int* ioFormat, int* iOrigin, int* iSize, unsigned char* oPixels);
