// The replacement of the global operator new and delete behind
// AllocationCount. Kept in a file of its own so that no other code sees
// their bodies inlined; linked only into the test programs that call
// AllocationCount, since the support library is static.
#include "AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long> gAllocations{0};
std::atomic<size_t> gLargest{0};
}  // namespace

long AllocationCount() { return gAllocations.load(); }
size_t LargestAllocation() { return gLargest.load(); }
void ResetLargestAllocation() { gLargest.store(0); }

// GCC sees free() of a block from operator new once both are inlined here;
// the pair is this file's own, so the mismatch it warns about is none.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t iSize)
{
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  size_t largest = gLargest.load(std::memory_order_relaxed);
  while (iSize > largest && !gLargest.compare_exchange_weak(largest, iSize, std::memory_order_relaxed)) {
  }
  if (void* block = std::malloc(iSize ? iSize : 1)) return block;
  throw std::bad_alloc();
}
void* operator new[](std::size_t iSize) { return ::operator new(iSize); }
void operator delete(void* iBlock) noexcept { std::free(iBlock); }
void operator delete[](void* iBlock) noexcept { std::free(iBlock); }
void operator delete(void* iBlock, std::size_t) noexcept { std::free(iBlock); }
void operator delete[](void* iBlock, std::size_t) noexcept { std::free(iBlock); }
