// Counts the heap allocations of a comparison by replacing the global
// operator new of this test program (the library's calls resolve to it).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "AnalysisTestImages.h"
#include "PYXPixelImageComparator.h"

namespace {
std::atomic<bool> gCounting{false};
std::atomic<long> gAllocations{0};
}  // namespace

// GCC sees free() of a block from operator new once both are inlined here;
// the pair is this file's own, so the mismatch it warns about is none.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t iSize)
{
  if (gCounting) ++gAllocations;
  if (void* block = std::malloc(iSize ? iSize : 1)) return block;
  throw std::bad_alloc();
}
void* operator new[](std::size_t iSize) { return ::operator new(iSize); }
void operator delete(void* iBlock) noexcept { std::free(iBlock); }
void operator delete[](void* iBlock) noexcept { std::free(iBlock); }
void operator delete(void* iBlock, std::size_t) noexcept { std::free(iBlock); }
void operator delete[](void* iBlock, std::size_t) noexcept { std::free(iBlock); }

namespace {

// Allocations made by one 8-bit comparison of two side x side images; with
// iDiffer every pixel of the second differs, so that each is selected.
long AllocationsOfLabCompare(int iSide, bool iDiffer)
{
  TestImage image1(new PYXPixelImage(iSide, iSide, RGB));
  TestImage image2(new PYXPixelImage(iSide, iSide, RGB));
  unsigned char* pixels1 = image1->GetPixelsToModify();
  unsigned char* pixels2 = image2->GetPixelsToModify();
  for (int i = 0; i < iSide * iSide * 3; ++i) {
    pixels1[i] = static_cast<unsigned char>(i * 7);
    pixels2[i] = static_cast<unsigned char>(i * 7 + (iDiffer ? 40 : 0));
  }
  double mean, percent, stdDev, max, median;
  int count;
  double* differences = nullptr;
  gAllocations = 0;
  gCounting = true;
  const unsigned char result = PYXPixelImageComparator::ImageLabCompare(
      image1.get(), image2.get(), "", 0.5, 1, mean, count, percent, stdDev, max, median, differences);
  gCounting = false;
  ::operator delete(differences);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(count, iDiffer ? iSide * iSide : 0);
  return gAllocations;
}

TEST(ComparatorAllocations, NoneGrowWithThePixelCount)
{
  // Nothing selected: the same fixed allocations for 16 and 4096 pixels.
  EXPECT_EQ(AllocationsOfLabCompare(64, false), AllocationsOfLabCompare(4, false));
  // Everything selected: the selection list grows geometrically, so 256
  // times the pixels may cost log2(256) = 8 reallocations more, no more.
  const long small = AllocationsOfLabCompare(4, true);
  const long large = AllocationsOfLabCompare(64, true);
  EXPECT_LE(large - small, 8) << small << " allocations for 16 pixels, " << large << " for 4096";
}

}  // namespace
