// File access shared by the codec readers and writers (internal; not
// installed): an owning FILE handle, 64-bit seeks, and big-endian fields.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

namespace PYXInternal {

struct FileCloser {
  void operator()(std::FILE* iFile) const { std::fclose(iFile); }
};

/// Closes its file on every return path.
using File = std::unique_ptr<std::FILE, FileCloser>;

/// fseek with 64-bit offsets, so files beyond 2 GiB are addressed correctly.
inline bool Seek(std::FILE* iFile, int64_t iOffset, int iOrigin)
{
#if defined(_WIN32)
  return _fseeki64(iFile, iOffset, iOrigin) == 0;
#else
  return fseeko(iFile, static_cast<off_t>(iOffset), iOrigin) == 0;
#endif
}

inline int64_t Tell(std::FILE* iFile)
{
#if defined(_WIN32)
  return _ftelli64(iFile);
#else
  return static_cast<int64_t>(ftello(iFile));
#endif
}

inline uint32_t Big16(const unsigned char* iBytes) { return (uint32_t(iBytes[0]) << 8) | iBytes[1]; }

inline uint32_t Big32(const unsigned char* iBytes)
{
  return (uint32_t(iBytes[0]) << 24) | (uint32_t(iBytes[1]) << 16) | (uint32_t(iBytes[2]) << 8) | iBytes[3];
}

}  // namespace PYXInternal
