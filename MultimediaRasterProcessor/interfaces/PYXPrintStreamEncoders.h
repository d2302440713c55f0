// Writers of the data part of a printer image stream.
//
// Two published encodings are written, exactly as the PostScript language's
// filters read them:
// - ASCII85 (filter /ASCII85Decode): every 4 bytes become five characters
//   "!" to "u" (base 85, most significant digit first), or the single "z"
//   when all four are 0; a final group of r = 1..3 bytes becomes its first
//   r + 1 characters ("z" is never used for it).
// - Run-length coding (filter /RunLengthDecode): a length byte L, then
//   L + 1 literal bytes (L = 0..127), or one byte repeated 257 - L times
//   (L = 129..255); L = 128 ends the data.
// The writers put out data characters and line breaks only: no operator, no
// header and no end-of-data marker "~>", which the caller writes after the
// data when its stream needs one (the run-length data does end with its own
// end byte 128, ASCII85 encoded). A line break is a newline character
// followed by a flush of the stream. The text goes out unformatted, a line
// per call: the stream's width and fill settings play no part.
//
// Image bytes are those PYXPrtImageIterator delivers, rows top-down or (with
// iBottomUp nonzero) bottom-up, read straight from the pixel buffer; unlike
// the iterator, whose offsets are 32-bit, the writers also read images of
// 4 GiB or more as they are. Only L, LA, RGB and RGBA images have bytes to
// write; the writers refuse every other format.
//
// The stream stays the caller's. Its error state is not looked at: whatever
// state a failing stream ends in is left to the caller to find.
//
// Memory: whatever the image size, a writer holds one block of coded data at
// most (1024 bytes for DumpImage and DumpMask, 1280 for RunLengthEncode).
//
// Speed: every line break flushes the stream, so the stream's buffer decides
// much of the cost. Give the writers a stream over a PYXPrintMemoryBuffer
// (text kept in memory) or a PYXPrintFileBuffer (a file written in 1 MiB
// blocks), both in PYXPrintStreamBuffers.h: neither writes on a flush. Over
// a std::ofstream every line becomes a write call of its own, and a large
// ASCII85 dump takes several times as long as over either buffer.
#pragma once

#include <cstddef>

#include "PYXMMediaRasterProcessorExport.h"
#include "PYXPrintStreamBuffers.h"
#include "PYXPixelImage.h"
#include "PYXResult.h"
#include "ostream_withassign.h"

/// Writes iLength bytes of iData as ASCII85. A line break follows the group
/// read at every input offset that is a nonzero multiple of 80, so that the
/// first line holds 21 groups (105 characters at most) and every later one
/// 20; the count starts afresh with every call, and no line break follows
/// the last group. A null iData writes nothing.
PYXMMRP_EXPORT void DumpASCII85(ostream_withassign& ioStream, const unsigned char* iData, size_t iLength);

/// Writes the colour bytes of iImage as ASCII85, flattened for a device
/// without transparency: grey for L and LA, R G B for RGB and RGBA, where an
/// LA or RGBA pixel with alpha at most 126 is written white (255) and the
/// alpha byte is dropped. The bytes are encoded in blocks of 1024, each as
/// one DumpASCII85 call (so the line breaks restart with every block).
/// Returns S_OK, or E_FAIL, writing nothing, for a null image or a format
/// other than L, LA, RGB and RGBA (Bilevel, Unsupported and the float
/// formats have no bytes to write).
PYXMMRP_EXPORT HRESULT DumpImage(ostream_withassign& ioStream, const PYXPixelImage* iImage, int iBottomUp);

/// Writes the one-bit transparency mask of an LA or RGBA image as ASCII85:
/// always bottom-up (from the last row of the buffer to the first), each row
/// left to right into bits, most significant first, 1 where the pixel's alpha
/// is exactly 0. Every row is padded with 0 bits to a whole byte, so it
/// takes (width + 7) / 8 bytes. The bytes are encoded in blocks of 1024, each
/// as one DumpASCII85 call. The int argument is not used.
/// Returns S_OK, or E_FAIL, writing nothing, for a null image, an image
/// without a pixel buffer, or a format other than LA and RGBA.
PYXMMRP_EXPORT HRESULT DumpMask(ostream_withassign& ioStream, const PYXPixelImage* iImage, int iUnused);

/// Says in advance whether RunLengthEncode pays for iImage: 1 when the coded
/// data, end byte included, is no longer than width x height x bytes per
/// pixel, 0 otherwise. iAlphaMode and iBottomUp as for RunLengthEncode; the
/// stream is not used. Returns 0 for a null image, for formats other than L,
/// LA, RGB and RGBA, and for an empty image (its end byte alone exceeds its
/// 0 bytes).
/// Beware, for LA and RGBA images with alpha mode 1, whose alpha bytes are
/// not coded: the bound above still counts them, yet the measure gives up
/// with 0 as soon as the coded bytes it has set aside (in steps of about 896)
/// reach the number of colour bytes less 2. A flattened image that codes to
/// a little more than its colour bytes thus gives 1 when small and 0 when
/// large. For the other formats and modes the early stop never changes the
/// answer.
PYXMMRP_EXPORT int IsRLECompressible(ostream_withassign& ioStream, int iAlphaMode, const PYXPixelImage* iImage,
                                     int iBottomUp);

/// Writes the image bytes run-length coded, then ASCII85 encoded, ending with
/// the end byte 128. The bytes are those PYXPrtImageIterator delivers with
/// iAlphaMode and iBottomUp: with alpha mode 1, LA and RGBA images are
/// flattened (their alpha byte is not coded, and mostly transparent pixels
/// are white); with any other alpha mode every byte is coded, alpha included.
/// Runs of 2 to 128 equal bytes become repeats (longer ones several); single
/// bytes gather into literals of up to 128 bytes; a repeat of two bytes
/// between literal bytes is folded into the literal ("a b c c d" is one
/// literal of five bytes, "a a b" a repeat and a literal). The coded bytes are
/// ASCII85 encoded by DumpASCII85 in pieces of at least 896 bytes (a multiple
/// of 4, except the last), so line breaks restart with every piece.
/// iSizeOnly 0 writes and returns 1. Any other value writes nothing and
/// measures instead: 1 when the coded data fits in width x height x bytes per
/// pixel, else 0; iSizeOnly exactly 1 also stops early as IsRLECompressible
/// does, and so answers as it does. Returns 0, writing nothing, for a null image
/// and for formats other than L, LA, RGB and RGBA. An empty image writes the
/// end byte alone (two characters) and returns 1.
PYXMMRP_EXPORT int RunLengthEncode(ostream_withassign& ioStream, int iAlphaMode, const PYXPixelImage* iImage,
                                   int iBottomUp, int iSizeOnly);
