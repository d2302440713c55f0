// A narrow output stream that can be built on any stream buffer, in the
// manner of the old class of the same name. The buffer stays the caller's.
#pragma once

#include <ostream>

class ostream_withassign : public std::ostream {
 public:
  explicit ostream_withassign(std::streambuf* iBuffer = nullptr) : std::ostream(iBuffer) {}
  /// Redirects the stream to another buffer.
  ostream_withassign& operator=(std::streambuf* iBuffer)
  {
    rdbuf(iBuffer);
    clear();
    return *this;
  }
};
