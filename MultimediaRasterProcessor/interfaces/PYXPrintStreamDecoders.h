// Decoders of printer stream data: ASCII85 and run-length coding, as the
// PostScript language's /ASCII85Decode and /RunLengthDecode filters read
// them (see PYXPrintStreamEncoders.h for both encodings).
//
// Both decoders make two passes: the first measures the output, the second
// decodes into one buffer of exactly that size, allocated with the global
// operator new; it belongs to the caller, who releases it with the global
// operator delete. With iCountOnly nonzero only the first pass runs: oLength
// receives the measure and oData stays null.
//
// The input is taken as hostile: every read is bounded by iLength and every
// write by the measured length, whatever the data says. On failure no
// partial result is returned: oData is null and oLength 0 (except where
// RunLengthDecode says otherwise). Outputs longer than 2^32 - 1 bytes cannot
// be described by oLength and are refused.
#pragma once

#include "PYXMMediaRasterProcessorExport.h"
#include "PYXResult.h"

/// Decodes iLength characters of ASCII85 text.
/// - Skipped: NUL, backspace, tab, line feed, form feed, carriage return,
///   space and DEL. Any other control character is an error (vertical tab
///   included), and so is every character outside "!" to "u", "z" and "~".
/// - Five digits "!" to "u" give four bytes, most significant first; the
///   group value is formed in 32-bit unsigned arithmetic, so an overlarge
///   group such as "uuuuu" wraps instead of failing.
/// - "z" gives four zero bytes; inside a group it is an error.
/// - "~" must be followed by ">". "~>" ends a partial group of k = 2..4
///   digits, giving k - 1 bytes, and decoding goes on after it; the end of
///   the input ends a partial group in the same way.
/// - A partial group of a single digit is an error, but one that only the
///   decoding pass finds: the measure counts nothing for it.
/// Returns S_OK with oData and oLength set. Errors: E_FAIL when the measure
/// fails or finds no byte (an empty input, a lone digit, or an iData null
/// with a nonzero iLength); E_UNEXPECTED when the decoding pass fails (a
/// final group of one digit after some bytes). With iCountOnly, any error
/// gives E_UNEXPECTED and an input without bytes gives S_OK with oLength 0.
PYXMMRP_EXPORT HRESULT ASCII85Decode(const unsigned char* iData, unsigned int iLength, unsigned char*& oData,
                                     unsigned int& oLength, int iCountOnly);

/// Decodes iLength bytes of run-length data: a length byte L below 128
/// copies the next L + 1 bytes, one above 128 repeats the next byte 257 - L
/// times, and 128 (or the end of the input) ends the data; what follows the
/// end byte is ignored.
/// Truncated data is decoded as far as it goes: a literal cut short by the
/// end of the input gives the bytes present, a repeat whose byte is missing
/// gives nothing. oLength is then the number of bytes decoded, less than the
/// buffer, which is sized by the first pass, where a cut run counts whole.
/// Returns S_OK when at least one byte was decoded. E_FAIL, with oData and
/// oLength untouched, for a null iData or an iLength of 0; E_FAIL, with oData
/// null and oLength 0, when no byte is decoded (for example data that starts
/// with the end byte). With iCountOnly, oLength is the measure and the result
/// S_OK when it is nonzero.
PYXMMRP_EXPORT HRESULT RunLengthDecode(const unsigned char* iData, unsigned int iLength, unsigned char*& oData,
                                       unsigned int& oLength, int iCountOnly);
