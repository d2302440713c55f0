// Our Group 4 decoder against libtiff's on the same data and size. Used by
// the codec tests and the differential fuzz targets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "LibtiffGroup4.h"
#include "PYXCCITTG4.h"

namespace libtiff_group4 {

// Whether the data holds an end-of-line code (eleven 0 bits, then a 1) at
// any bit position.
inline bool HoldsEndOfLine(const unsigned char* iData, size_t iLength)
{
  int zeros = 0;
  for (size_t i = 0; i < iLength * 8; ++i) {
    if ((iData[i / 8] >> (7 - i % 8)) & 1) {
      if (zeros >= 11) return true;
      zeros = 0;
    } else {
      ++zeros;
    }
  }
  return false;
}

// Decodes iData with both decoders and returns "" when they agree, else what
// differs:
// - where libtiff decodes every row without an error or warning, ours gives
//   the same rows: all of them, or (when ours stops because the data ends
//   too early or lacks the end-of-block code, which libtiff never reads)
//   the rows it decoded;
// - where ours succeeds, libtiff decodes cleanly too.
// One leniency of libtiff is allowed for: it ends the last row silently at
// an end-of-line code, filling it with the current colour, where ours
// reports a coding error.
inline std::string Compare(const unsigned char* iData, size_t iLength, int iWidth, int iHeight)
{
  const size_t count = size_t(iWidth) * size_t(iHeight);
  std::vector<unsigned char> bits((count + 7) / 8);
  int size[2] = {iWidth, iHeight};
  int rows = 0;
  int error = 0;
  const int result = CCITT_G4_dec(iData, int(iLength), size, bits.data(), rows, error);
  const Decoding peer = Decode(iData, iLength, uint32_t(iWidth), uint32_t(iHeight));
  const std::string what = std::to_string(iWidth) + " x " + std::to_string(iHeight) + ", " +
                           std::to_string(iLength) + " bytes: ours " + std::to_string(result) + " (error " +
                           std::to_string(error) + ", " + std::to_string(rows) + " rows), libtiff " +
                           (peer.clean ? "clean" : "not clean");
  if (result == 0 && !peer.clean) return what;
  if (!peer.clean) return "";
  if (result != 0 && error != 14901 && error != 14602) {
    const bool lastRowCut = error == 14601 && rows == iHeight - 1 && HoldsEndOfLine(iData, iLength);
    if (!lastRowCut) return what;
  }
  const size_t stride = (size_t(iWidth) + 7) / 8;
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < iWidth; ++x) {
      const size_t bit = size_t(y) * size_t(iWidth) + size_t(x);
      const int ours = (bits[bit / 8] >> (7 - bit % 8)) & 1;
      const int theirs = (peer.rows[size_t(y) * stride + size_t(x) / 8] >> (7 - x % 8)) & 1;
      if (ours != theirs)
        return what + "; first different pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")";
    }
  return "";
}

}  // namespace libtiff_group4
