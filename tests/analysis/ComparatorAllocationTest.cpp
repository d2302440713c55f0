// Counts the heap allocations of a comparison through the counting
// operator new of this test program (the library's calls resolve to it).
#include <gtest/gtest.h>

#include <new>

#include "AllocationCounter.h"
#include "AnalysisTestSupport.h"
#include "PYXPixelImageComparator.h"

namespace {

// Allocations made by one 8-bit comparison of two side x side images; with
// iDiffer every pixel of the second differs, so that each is selected.
long AllocationsOfLabCompare(int iSide, bool iDiffer)
{
  ImagePtr image1(new PYXPixelImage(iSide, iSide, RGB));
  ImagePtr image2(new PYXPixelImage(iSide, iSide, RGB));
  unsigned char* pixels1 = image1->GetPixelsToModify();
  unsigned char* pixels2 = image2->GetPixelsToModify();
  for (int i = 0; i < iSide * iSide * 3; ++i) {
    pixels1[i] = static_cast<unsigned char>(i * 7);
    pixels2[i] = static_cast<unsigned char>(i * 7 + (iDiffer ? 40 : 0));
  }
  double mean, percent, stdDev, max, median;
  int count;
  double* differences = nullptr;
  const long before = AllocationCount();
  const unsigned char result = PYXPixelImageComparator::ImageLabCompare(
      image1.get(), image2.get(), "", 0.5, 1, mean, count, percent, stdDev, max, median, differences);
  const long allocations = AllocationCount() - before;
  ::operator delete(differences);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(count, iDiffer ? iSide * iSide : 0);
  return allocations;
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
