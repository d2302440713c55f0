// The row coder that holds each row of a Bilevel image.
//
// A row is coded with the one-dimensional modified Huffman code of ITU-T
// T.4: alternating white and black run lengths, starting with white, each
// run as make-up codes of 64 multiples followed by one terminating code.
// The coded row is padded with zero bits to a whole byte.
//
// The code tables are constant and built at compile time, so every
// operation is safe to call from several threads at once.
#pragma once

class CCITT {
 public:
  /// Kept for callers that bracket their decoding; the tables are constant,
  /// so these do nothing.
  static void build_decoding_states();
  static void destroy_decoding_states();

  /// Decodes iCodedLength bytes of iCoded into oRow, a zeroed bit row of
  /// (iWidth + 7) / 8 bytes (1 = black, first pixel in the most significant
  /// bit). Never reads past iCoded + iCodedLength nor writes past the row.
  /// Returns 0 on success (and for a width of 0), 1 when the data is
  /// malformed or ends early (the pixels decoded so far are kept), when
  /// oRow is null, when iCoded is null with a length above 0, or when
  /// iWidth exceeds INT_MAX (no image row is that wide; nothing is written).
  static int decode(unsigned char* oRow, const unsigned char* iCoded, unsigned int iCodedLength, unsigned int iWidth);

  /// Codes the bit row iRow of iWidth pixels into a new buffer from the
  /// global operator new, stored in ioCoded (the previous value is
  /// overwritten, not freed). Returns the coded length in bytes. A null
  /// iRow with iWidth above 0, or an iWidth above INT_MAX, is refused:
  /// ioCoded becomes null and the result is 0, and nothing is allocated.
  static unsigned int encode(unsigned char*& ioCoded, const unsigned char* iRow, unsigned int iWidth);
};
