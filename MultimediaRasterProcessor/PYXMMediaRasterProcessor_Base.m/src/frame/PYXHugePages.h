// Large work buffers and results cost as much to map page by page at first
// touch as to compute (an enlargement to 4096 x 4096 RGBA writes 64 MiB).
#pragma once

#include <cstddef>

namespace PYXInternal {

/// Where the system offers it, asks that the whole 2 MiB stretches of
/// iBuffer, not yet touched, come as huge pages. A hint only: the buffer is
/// used the same whether or not it is taken.
void PYXAdviseHugePages(void* iBuffer, size_t iBytes);

}  // namespace PYXInternal
