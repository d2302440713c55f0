#include "PYXPixelLimit.h"

#include <atomic>

namespace {

// Relaxed order is enough: the limit guards no other data, and a reader only
// needs some value that was set.
constinit std::atomic<uint64_t> gPixelLimit{kPYXDefaultPixelLimit};

}  // namespace

void PYXSetPixelLimit(uint64_t iPixels)
{
  gPixelLimit.store(iPixels == 0 ? kPYXDefaultPixelLimit : iPixels, std::memory_order_relaxed);
}

uint64_t PYXGetPixelLimit() { return gPixelLimit.load(std::memory_order_relaxed); }

bool PYXIsWithinPixelLimit(int64_t iWidth, int64_t iHeight)
{
  if (iWidth < 0 || iHeight < 0) return false;
  if (iWidth == 0 || iHeight == 0) return true;
  const uint64_t limit = PYXGetPixelLimit();
  // Division instead of a product: the product of two int64 sizes may overflow.
  return static_cast<uint64_t>(iWidth) <= limit / static_cast<uint64_t>(iHeight);
}
