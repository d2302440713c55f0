// CCITT Group 4 (ITU-T T.6) coding of a whole bilevel bitmap.
//
// The bitmap is a plain packed bit array: pixel (x, y) is bit y * width + x
// counted from the most significant bit of byte 0, with no padding between
// rows (a 3 x 3 bitmap takes 2 bytes and row 1 starts at the fourth bit).
// 1 is black, 0 white. It occupies (width * height + 7) / 8 bytes.
//
// The coded data is exactly T.6: every row coded two-dimensionally against
// the row above (an imaginary white row above the first), no end-of-line
// codes, no fill bits, and the end-of-facsimile-block code (EOFB, two
// 12-bit end-of-line codes) after the last row: the strip data of a TIFF
// file with Group 4 compression, which TIFF readers decode as it is.
//
// Zero-length runs: a horizontal code may give a run of length 0 and a
// vertical-left code may put a1 on a0; other encoders write both. Such a
// run changes no pixel of its row, but its two changes stay in the row as
// the reference of the next one, where b1 and b2 count them (as libtiff
// does). Likewise, before a row's first change each pass code moves b1 two
// changes on without looking at a0. The decoder gives libtiff's result on
// every stream libtiff decodes without complaint.
//
// Sizes: a bitmap of more pixels than the pixel limit (PYXPixelLimit.h) is
// refused with 8122 before anything is allocated. Within it, the working
// memory follows the data: a row holds at most one change per coded bit.
// A row of more runs than libtiff's run array holds (twice the width
// rounded up to a multiple of 32, less one; every change a code makes
// counts, zero-length runs included) is a coding error, 14601, as libtiff
// refuses it too.
//
// This is not the per-row coder of the pixel image library's Bilevel
// format (CCITT.h); it knows nothing of PYXPixelImage.
//
// Threads: both coders keep all their working state in the call, so any
// number of calls may run at the same time on different buffers.
//
// Error codes (oError):
//   0      no error
//   8122   bad argument (results 2 and 3)
//   14601  decoder: a bit pattern that is no valid mode or run code (an
//          end-of-line or extension code counts as invalid), or a code that
//          would place a changing element before the previous one or beyond
//          the end of the row
//   14602  decoder: the 24 bits after the last row are not the EOFB
//   14900  encoder: the coded data with its EOFB does not fit in iCapacity
//   14901  decoder: the input ends too early (see CCITT_G4_dec)
#pragma once

#include "PYXMMediaRasterProcessorExport.h"

/// Results of CCITT_G4_dec and CCITT_G4_enc.
enum PYXG4Result : int {
  PYXG4Success = 0,
  PYXG4CodingFailed = 1,    // oError says why
  PYXG4BadCodedData = 2,    // decoder: iData null or iLength < 1; encoder: iCapacity < 0 or oData null
  PYXG4BadBitmap = 3,       // iSize null, a size below 1 or above the pixel limit, or the bitmap pointer null
};

/// Error codes (oError) of CCITT_G4_dec and CCITT_G4_enc; see above.
enum PYXG4Error : int {
  PYXG4NoError = 0,
  PYXG4ErrorBadArgument = 8122,
  PYXG4ErrorInvalidCode = 14601,
  PYXG4ErrorNoEndOfBlock = 14602,
  PYXG4ErrorNoRoom = 14900,
  PYXG4ErrorDataTooShort = 14901,
};

/// Decodes T.6 data into a packed bitmap.
///
/// iData, iLength: the coded data and its length in bytes. iSize: width and
/// height in pixels, both at least 1. oBits: the caller's buffer of at
/// least (width * height + 7) / 8 bytes; all of them are zeroed first, then
/// each decoded row is written. oRows receives the number of rows decoded
/// completely, oError the error code; both are set to 0 first.
///
/// Read rule: after every mode code and every terminating run code the
/// position (the 1-based index of the byte holding the next unread bit)
/// must not exceed iLength - 2, and after every make-up code iLength - 3;
/// otherwise decoding stops with 14901. Data produced by CCITT_G4_enc (with
/// the length it reports) and byte-padded data such as libtiff's always
/// satisfy it. No byte at or beyond iLength is ever read.
///
/// Returns 0 on success (oRows = height); 1 on a coding error (oError
/// says which; the rows already decoded stay in oBits and are counted in
/// oRows); 2 when iData is null or iLength < 1; 3 when iSize is null, a size
/// is below 1, the bitmap is above the pixel limit or oBits is null. The
/// size and output are checked first; on results 2 and 3 oError is 8122 and
/// oBits is untouched.
PYXMMRP_EXPORT int CCITT_G4_dec(const unsigned char* iData, int iLength, int* const iSize, unsigned char* oBits,
                                int& oRows, int& oError);

/// Encodes a packed bitmap as T.6 data.
///
/// iBits: the bitmap (read only). iSize: width and height in pixels, both
/// at least 1. iCapacity: the size of oData in bytes; all iCapacity bytes
/// are zeroed first and nothing is written beyond them. oLength receives
/// the number of coded bytes and oError the error code; both are set to 0
/// first.
///
/// Runs of 64 or more are coded as make-up codes: the colour's own table
/// below 1792, the extended code 2560 repeated while the run exceeds 2560,
/// then the extended table for 1792 to 2560, then a terminating code.
///
/// Length: with T coded bits including the 24 EOFB bits, oLength is
/// T / 8 + 1 (integer division): the bytes holding the bits, plus one zero
/// byte when T is a multiple of 8 (25 bits give 4 bytes, 32 bits give 5).
///
/// Returns 0 on success; 1 with 14900 when oLength would exceed iCapacity
/// (oLength is then 0 and oData's content is undefined); 3 when iSize is
/// null, a size is below 1, the bitmap is above the pixel limit or iBits is
/// null; 2 when iCapacity < 0 or oData is null. The size and input are
/// checked first; on results 2 and 3 oError is 8122 and oData is untouched.
PYXMMRP_EXPORT int CCITT_G4_enc(const unsigned char* iBits, int* const iSize, int& iCapacity, unsigned char* oData,
                                int& oLength, int& oError);
