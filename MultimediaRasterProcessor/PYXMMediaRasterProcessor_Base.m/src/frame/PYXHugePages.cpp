/*
 * Shrinks the buffer to its 2 MiB-aligned interior and passes that to madvise, whose result is
 * ignored.
 */
#include "frame/PYXHugePages.h"

#include <cstdint>

#include <sys/mman.h>

void PYXInternal::PYXAdviseHugePages([[maybe_unused]] void* iBuffer, [[maybe_unused]] size_t iBytes)
{
#if defined(MADV_HUGEPAGE)
  constexpr uintptr_t kHugePage = uintptr_t(1) << 21;
  // A 3 MiB buffer at address 1 MiB gives 2 to 4 MiB.
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(iBuffer) + kHugePage - 1) & ~(kHugePage - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(iBuffer) + iBytes) & ~(kHugePage - 1);
  if (begin < end) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
}
