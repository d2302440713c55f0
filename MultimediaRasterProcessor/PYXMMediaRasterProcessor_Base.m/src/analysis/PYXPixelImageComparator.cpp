#include "PYXPixelImageComparator.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "PYXMMColorTransform.h"
#include "PYXMMPIColorSpace.h"
#include "PYXMath3x3Matrix.h"
#include "PYXSplitPath.h"
#include "PYXString.h"
#include "PYXReference.h"
#include "frame/PYXHugePages.h"

namespace {

// sRGB primaries to CIE XYZ for the D65 white. A literal type: the matrix is
// constant-initialised, so it exists before any code of the library runs.
constexpr PYXMath3x3Matrix kSRGBToXYZ(0.4124564, 0.3575761, 0.1804375,  //
                                      0.2126729, 0.7151522, 0.072175,   //
                                      0.0193339, 0.119192, 0.9503041);

constexpr double kOutlierMark = 1000.0;

// The difference array is handed to the caller, who frees it with the
// global operator delete; until then it is owned here.
struct GlobalDelete {
  void operator()(double* iArray) const { ::operator delete(iArray); }
};
using DifferenceArray = std::unique_ptr<double, GlobalDelete>;

DifferenceArray AllocateDifferences(size_t iCount)
{
  // An image's pixel buffer of iCount pixels exists, so this product is far
  // from overflowing; the check keeps it so for any caller.
  if (iCount > static_cast<size_t>(-1) / sizeof(double)) throw std::bad_alloc();
  DifferenceArray differences(static_cast<double*>(::operator new(iCount * sizeof(double))));
  PYXInternal::PYXAdviseHugePages(differences.get(), iCount * sizeof(double));
  return differences;
}

using ImageRef = PYXReference<PYXPixelImage>;

// Two images the comparison may read side by side: both present and of one
// size. Which formats may meet is each comparison's own test.
bool HaveOneSize(const PYXPixelImage* iImage1, const PYXPixelImage* iImage2, int& oWidth, int& oHeight)
{
  if (!iImage1 || !iImage2) return false;
  int width2 = 0, height2 = 0;
  iImage1->GetSize(oWidth, oHeight);
  iImage2->GetSize(width2, height2);
  return oWidth == width2 && oHeight == height2;
}

double PixelShare(size_t iCount, int iWidth, int iHeight)
{
  return static_cast<double>(iCount) * 100.0 / (static_cast<double>(iWidth) * iHeight);
}

// Population standard deviation of the selection around iMean, summed in
// the selection's (scan) order.
template <typename T>
double StandardDeviation(const std::vector<T>& iSelection, double iMean)
{
  if (iSelection.empty()) return 0.0;
  double sum = 0.0;
  for (const T value : iSelection) {
    const double deviation = value - iMean;
    sum += deviation * deviation;
  }
  return std::pow(sum / static_cast<double>(iSelection.size()), 0.5);
}

// Marks every entry farther than iFactor deviations from the mean and takes
// the largest entry left. Unselected entries (0.0) take part on purpose.
// Float differences are exact in double, so the maximum is the same in
// either precision.
void MarkOutliers(double* ioDifferences, size_t iCount, int iFactor, double iMean, double iStdDev, double& oMax)
{
  const double limit = iFactor * iStdDev;
  double largest = 0.0;
  for (size_t i = 0; i < iCount; ++i) {
    const double d = ioDifferences[i];
    if (std::fabs(d - iMean) > limit)
      ioDifferences[i] = kOutlierMark;
    else if (d > largest)
      largest = d;
  }
  oMax = largest;
}

// The selected entries of a difference array: those whose bit is set in a
// map of one bit per pixel. Selected entries hold their difference, which
// may be 0.0 itself, so the map and not the value tells them apart.
class Selection {
 public:
  explicit Selection(size_t iPixelCount) : _bits((iPixelCount + 63) / 64, 0) {}

  void Add(size_t iPixel) { _bits[iPixel / 64] |= uint64_t(1) << (iPixel % 64); }

  /// Calls iVisit(i) for every selected pixel i, in scan order.
  template <typename Visit>
  void ForEach(Visit iVisit) const
  {
    for (size_t word = 0; word < _bits.size(); ++word)
      for (uint64_t bits = _bits[word]; bits != 0; bits &= bits - 1)
        iVisit(word * 64 + static_cast<size_t>(std::countr_zero(bits)));
  }

 private:
  std::vector<uint64_t> _bits;
};

// The median of the n selected entries: the middle value for odd n, else
// the mean of the two middle values, as a sort of the selection would give
// them. Found without sorting: the top 16 bits of the values split them
// into buckets, a count per bucket finds the one that holds the middle
// rank, and only that bucket's values are ordered. A difference is a square
// root, never negative, NaN or -0.0, so its bits order as its value does.
double SelectionMedian(const double* iEntries, const Selection& iSelection, size_t n)
{
  constexpr int kBucketBits = 16;
  std::vector<uint32_t> counts(size_t(1) << kBucketBits, 0);
  auto bucketOf = [](double iValue) {
    return static_cast<size_t>(std::bit_cast<uint64_t>(iValue) >> (64 - kBucketBits));
  };
  iSelection.ForEach([&](size_t i) { ++counts[bucketOf(iEntries[i])]; });
  const size_t middle = n / 2;
  // The bucket of rank `middle`, the ranks before it, and the last
  // non-empty bucket before it (where rank middle - 1 lies when it is not
  // in the same bucket).
  size_t bucket = 0, before = 0, previous = 0;
  while (before + counts[bucket] <= middle) {
    before += counts[bucket];
    if (counts[bucket] != 0) previous = bucket;
    ++bucket;
  }
  std::vector<double> values;
  values.reserve(counts[bucket]);
  double previousMax = 0.0;
  bool previousSeen = false;
  iSelection.ForEach([&](size_t i) {
    const double value = iEntries[i];
    const size_t b = bucketOf(value);
    if (b == bucket) {
      values.push_back(value);
    } else if (b == previous && (!previousSeen || value > previousMax)) {
      previousMax = value;
      previousSeen = true;
    }
  });
  const auto at = values.begin() + static_cast<std::ptrdiff_t>(middle - before);
  std::nth_element(values.begin(), at, values.end());
  if (n % 2 == 1) return *at;
  const double below = at != values.begin() ? *std::max_element(values.begin(), at) : previousMax;
  return (below + *at) / 2;
}

// The CIE Lab colour of three bytes R, G, B. The bytes go through the matrix
// as 0 to 255, with no transfer curve; the scale to 0..1 comes after it.
void LabOf(const unsigned char* iRGB, const PYXMMPIColorSpace* iSpace, double oLab[3])
{
  const PYXMathVector xyz = kSRGBToXYZ * PYXMathVector(iRGB[0], iRGB[1], iRGB[2]);
  const double input[3] = {xyz[0] / 255.0, xyz[1] / 255.0, xyz[2] / 255.0};
  oLab[0] = oLab[1] = oLab[2] = 0.0;
  PYXMMColorTransform::DoTransformToLab(iSpace, input, oLab);
}

// The CIEDE2000 differences of the colour pairs met so far. A pixel's
// difference is a function of its two colours alone, and images repeat
// colours far apart (a gradient under noise meets each colour again a few
// hundred rows on), so every distinct pair is worked out once.
//
// Open addressing with linear probing, keyed by the six bytes of the pair.
// The table is sized once from the pixel count, within a fixed bound, and
// stops taking pairs when it is five-eighths full: beyond that a pair is
// simply worked out again, which gives the same double.
class PairDeltaCache {
 public:
  explicit PairDeltaCache(size_t iPixelCount)
  {
    size_t capacity = 16;
    while (capacity < iPixelCount && capacity < kMaxCapacity) capacity *= 2;
    _slots = std::make_unique_for_overwrite<Slot[]>(capacity);
    PYXInternal::PYXAdviseHugePages(_slots.get(), capacity * sizeof(Slot));
    std::fill_n(_slots.get(), capacity, Slot{0, 0.0});
    _mask = capacity - 1;
    _shift = 64 - std::countr_zero(capacity);
    _limit = capacity / 2 + capacity / 8;
  }

  /// The key of the pair of colours at iPixel1 and iPixel2 (R, G, B each);
  /// never 0, which marks an empty slot.
  static uint64_t KeyOf(const unsigned char* iPixel1, const unsigned char* iPixel2)
  {
    return kUsed | uint64_t(iPixel1[0]) | uint64_t(iPixel1[1]) << 8 | uint64_t(iPixel1[2]) << 16 |
           uint64_t(iPixel2[0]) << 24 | uint64_t(iPixel2[1]) << 32 | uint64_t(iPixel2[2]) << 40;
  }

  /// Asks the memory for the slot of iKey ahead of its look-up.
  void Prefetch(uint64_t iKey) const { __builtin_prefetch(&_slots[Home(iKey)]); }

  /// The difference stored for iKey, or null when the pair is new.
  const double* Find(uint64_t iKey) const
  {
    for (size_t i = Home(iKey);; i = (i + 1) & _mask) {
      const Slot& slot = _slots[i];
      if (slot.key == iKey) return &slot.delta;
      if (slot.key == 0) return nullptr;
    }
  }

  /// Stores the difference of a pair not stored yet, while there is room.
  void Insert(uint64_t iKey, double iDelta)
  {
    if (_fill == _limit) return;
    size_t i = Home(iKey);
    while (_slots[i].key != 0) {
      // A pair met twice before its difference was stored.
      if (_slots[i].key == iKey) return;
      i = (i + 1) & _mask;
    }
    _slots[i] = Slot{iKey, iDelta};
    ++_fill;
  }

 private:
  // 2^22 slots of 16 bytes: 64 MiB at most, enough for a 2048 x 2048 image
  // whose pixels are all distinct pairs to be five-eighths remembered.
  static constexpr size_t kMaxCapacity = size_t(1) << 22;
  static constexpr uint64_t kUsed = uint64_t(1) << 63;

  struct Slot {
    uint64_t key;  // 0: empty
    double delta;
  };

  // Multiplicative hashing: the high bits of the product mix every byte.
  size_t Home(uint64_t iKey) const { return static_cast<size_t>((iKey * 0x9E3779B97F4A7C15u) >> _shift); }

  std::unique_ptr<Slot[]> _slots;
  size_t _mask = 0;
  int _shift = 0;
  size_t _limit = 0;
  size_t _fill = 0;
};

unsigned char PreviewByte(float iValue)
{
  if (iValue > 1.0) return 255;
  // Below 0 (and NaN) would otherwise wrap around the byte.
  if (!(iValue > 0.0f)) return 0;
  return static_cast<unsigned char>(static_cast<int>(iValue * 255));
}

unsigned char Truncated(double iValue) { return static_cast<unsigned char>(static_cast<int>(iValue)); }

// The picture of the difference array with the scale iScale. Every entry
// other than the mark lies between 0 and the comparison's maximum, so the
// relative picture (iScale = that maximum) never reaches the range above
// the scale, and one mapping serves both pictures.
void DrawDifferencePicture(const double* iDifferences, size_t iCount, double iScale, bool iColourScale,
                           unsigned char* oRGB)
{
  // A scale that is not positive would divide by zero or invert the ramp;
  // every nonzero difference is then drawn as beyond the scale.
  const bool saturated = !(iScale > 0.0);
  const double half = iScale / 2;
  for (size_t i = 0; i < iCount; ++i, oRGB += 3) {
    const double d = iDifferences[i];
    if (d == 0.0) {
      oRGB[0] = oRGB[1] = oRGB[2] = 255;
      continue;
    }
    if (!iColourScale) {
      const unsigned char grey =
          d == kOutlierMark || saturated ? 0 : Truncated((1 - std::min(d / iScale, 1.0)) * 255);
      oRGB[0] = oRGB[1] = oRGB[2] = grey;
      continue;
    }
    if (!saturated && d <= half) {
      const double t = d * 510 / iScale;
      oRGB[0] = 0;
      oRGB[1] = Truncated(t);
      oRGB[2] = Truncated(255 - t);
    } else if (d == kOutlierMark) {
      oRGB[0] = oRGB[1] = oRGB[2] = 0;
    } else if (saturated || d > iScale) {
      oRGB[0] = 255;
      oRGB[1] = oRGB[2] = 0;
    } else {
      const double t = d * 510 / iScale;
      oRGB[0] = Truncated(t - 255);
      oRGB[1] = Truncated(510 - t);
      oRGB[2] = 0;
    }
  }
}

void WritePicture(std::vector<unsigned char>& iRGB, int iWidth, int iHeight, const PYXUnicodeString& iPath)
{
  // The buffer stays ours (mode "never"): the image only borrows it to write.
  const ImageRef picture(new PYXPixelImage(iWidth, iHeight, RGB, iRGB.data(), PYXDeallocateNever));
  picture->WriteToFile("TIFF", iPath);
}

// The file name of iPath up to its last ".", or all of it without one.
PYXUnicodeString FileStem(const PYXUnicodeString& iPath)
{
  PYXUnicodeString directory, name;
  PYXSplitPath(&iPath, &directory, &name);
  return name.SubString(0, name.SearchSubString(".", 0, PYXSearchBackward));
}

}  // namespace

unsigned char PYXPixelImageComparator::ImageLabCompare(PYXPixelImage* iImage1, PYXPixelImage* iImage2,
                                                       PYXUnicodeString /*iOutputDirectory*/, double iThreshold,
                                                       int iOutlierFactor, double& oMean, int& oCount,
                                                       double& oPercent, double& oStdDev, double& oMax,
                                                       double& oMedian, double*& oDifferences)
{
  int width = 0, height = 0;
  if (!HaveOneSize(iImage1, iImage2, width, height)) return 0;
  // RGB and RGBA in any mix: each image is read with its own bytes per
  // pixel, and only R, G and B are compared.
  const auto isLabFormat = [](PYXPixelImageFormat iFormat) { return iFormat == RGB || iFormat == RGBA; };
  if (!isLabFormat(iImage1->GetFormat()) || !isLabFormat(iImage2->GetFormat())) return 0;
  const unsigned char* pixels1 = iImage1->GetPixelsToRead();
  const unsigned char* pixels2 = iImage2->GetPixelsToRead();
  if (!pixels1 || !pixels2) return 0;
  const size_t step1 = static_cast<size_t>(iImage1->GetbytesPerPixel());
  const size_t step2 = static_cast<size_t>(iImage2->GetbytesPerPixel());
  const size_t pixelCount = static_cast<size_t>(width) * static_cast<size_t>(height);

  DifferenceArray differences = AllocateDifferences(pixelCount);
  // The selection is kept as a map over the difference array rather than
  // as a list of its values: a second copy of every difference would cost
  // more to write than the map costs to read.
  Selection selection(pixelCount);
  size_t n = 0;
  // One colour space serves every pixel: the conversion only reads its mode.
  const std::unique_ptr<PYXMMPIColorSpace> space(PYXMMPIColorSpace::CreateColorSpaceW());
  space->SetMode(PYXMMPIColorSpace::ModeXYZ_D65);
  const double weights[3] = {1.0, 1.0, 1.0};
  PairDeltaCache cache(pixelCount);

  // The pixels go a block at a time: each pair is looked up, the pairs not
  // met before are converted and their differences worked out together
  // (independent pairs keep the processor busy), then the block's entries
  // are written in scan order.
  constexpr size_t kBlock = 256;
  constexpr int kKnown = -1;
  int newPairOf[kBlock];  // the pixel's place among the new pairs, or kKnown
  double knownDelta[kBlock];
  uint64_t newKeys[kBlock];
  double newLab1[kBlock][3], newLab2[kBlock][3], newDeltas[kBlock];
  // The slot of a pixel some way ahead is fetched while this one is worked
  // on: the look-ups land all over the table, and waiting for each in turn
  // would cost more than the differences.
  constexpr size_t kAhead = 16;
  const unsigned char* ahead1 = pixels1;
  const unsigned char* ahead2 = pixels2;
  for (size_t i = 0; i < std::min(kAhead, pixelCount); ++i, ahead1 += step1, ahead2 += step2)
    cache.Prefetch(PairDeltaCache::KeyOf(ahead1, ahead2));
  // Images whose pairs hardly ever repeat (noise against noise) gain
  // nothing from the table and pay a memory access per pixel for it, so
  // after a trial of kTrialLookups look-ups that found fewer than one pair
  // in kTrialHitShare, the table is left alone: every pair is worked out,
  // which gives the same doubles. Images that repeat pairs at all do so
  // from their first rows (a photo against a copy of itself raised by 3
  // finds nearly half).
  constexpr size_t kTrialLookups = size_t(1) << 16;
  constexpr size_t kTrialHitShare = 64;
  bool useCache = true;
  size_t lookups = 0;
  size_t hits = 0;
  // Flat areas repeat the pair just before: that needs no look-up at all.
  uint64_t lastKey = 0;
  int lastNew = kKnown;
  double lastDelta = 0.0;
  double sum = 0.0;
  double max = 0.0;
  double* entry = differences.get();
  for (size_t start = 0; start < pixelCount; start += kBlock) {
    const size_t count = std::min(kBlock, pixelCount - start);
    size_t newPairs = 0;
    for (size_t j = 0; j < count; ++j, pixels1 += step1, pixels2 += step2) {
      if (useCache && start + j + kAhead < pixelCount) {
        cache.Prefetch(PairDeltaCache::KeyOf(ahead1, ahead2));
        ahead1 += step1;
        ahead2 += step2;
      }
      const uint64_t key = PairDeltaCache::KeyOf(pixels1, pixels2);
      if (key != lastKey) {
        lastKey = key;
        ++lookups;
        if (const double* known = useCache ? cache.Find(key) : nullptr) {
          ++hits;
          lastNew = kKnown;
          lastDelta = *known;
        } else {
          lastNew = static_cast<int>(newPairs++);
          newKeys[lastNew] = key;
          LabOf(pixels1, space.get(), newLab1[lastNew]);
          // Mostly unchanged images compare a colour with itself: one
          // conversion serves both.
          if (std::equal(pixels1, pixels1 + 3, pixels2))
            std::copy_n(newLab1[lastNew], 3, newLab2[lastNew]);
          else
            LabOf(pixels2, space.get(), newLab2[lastNew]);
        }
      }
      newPairOf[j] = lastNew;
      knownDelta[j] = lastDelta;
    }
    PYXMMColorTransform::ComputeDeltaE2000(newLab1, newLab2, newPairs, weights, newDeltas);
    if (useCache) {
      for (size_t m = 0; m < newPairs; ++m) cache.Insert(newKeys[m], newDeltas[m]);
      if (lookups >= kTrialLookups && hits * kTrialHitShare < lookups) useCache = false;
    }
    for (size_t j = 0; j < count; ++j) {
      const double delta = newPairOf[j] == kKnown ? knownDelta[j] : newDeltas[newPairOf[j]];
      if (delta >= iThreshold) {
        selection.Add(start + j);
        ++n;
        // Summed here, in scan order, the order of the selection.
        sum += delta;
        if (delta > max) max = delta;
        entry[start + j] = delta;
      } else {
        entry[start + j] = 0.0;
      }
    }
    // The next block starts after a pixel whose difference is known now.
    if (lastNew != kKnown) {
      lastDelta = newDeltas[lastNew];
      lastNew = kKnown;
    }
  }

  const double mean = n != 0 ? sum / static_cast<double>(n) : 0.0;
  double stdDev = 0.0, median = 0.0;
  if (n != 0) {
    // Population deviation, summed in scan order.
    double squares = 0.0;
    selection.ForEach([&](size_t i) {
      const double deviation = entry[i] - mean;
      squares += deviation * deviation;
    });
    stdDev = std::pow(squares / static_cast<double>(n), 0.5);
    median = SelectionMedian(entry, selection, n);
  }
  if (iOutlierFactor != 0 && pixelCount != 0) MarkOutliers(entry, pixelCount, iOutlierFactor, mean, stdDev, max);

  oMax = max;
  oMedian = median;
  oCount = static_cast<int>(n);
  oPercent = n != 0 ? PixelShare(n, width, height) : 0.0;
  oMean = mean;
  oStdDev = stdDev;
  oDifferences = differences.release();
  return 1;
}

unsigned char PYXPixelImageComparator::ImageHDRCompare(PYXPixelImage* iImage1, PYXPixelImage* iImage2,
                                                       PYXUnicodeString iOutputDirectory, double iThreshold,
                                                       int iOutlierFactor, double& oMean, int& oCount,
                                                       double& oPercent, double& oStdDev, double& oMax,
                                                       double& /*oMedian*/, double*& oDifferences)
{
  int width = 0, height = 0;
  if (!HaveOneSize(iImage1, iImage2, width, height)) return 0;
  // One float format for both: the channel count is the first image's, so
  // a second image with fewer channels could not be read safely.
  const PYXPixelImageFormat format = iImage1->GetFormat();
  if (format != iImage2->GetFormat() || !PYXIsFloatFormat(format)) return 0;
  if (!iImage1->GetFloatingPixelsToRead() || !iImage2->GetFloatingPixelsToRead()) return 0;
  const int channels = format == RGBFloat ? 3 : 4;
  const size_t pixelCount = static_cast<size_t>(width) * static_cast<size_t>(height);

  const ImageRef preview1(new PYXPixelImage(width, height, RGB));
  const ImageRef preview2(new PYXPixelImage(width, height, RGB));
  unsigned char* bytes1 = preview1->GetPixelsToModify();
  unsigned char* bytes2 = preview2->GetPixelsToModify();
  DifferenceArray differences = AllocateDifferences(pixelCount);
  std::vector<float> selection;

  // Single precision where the sums are kept in it: each squared channel
  // difference is formed in double and added to a float sum, the distance
  // is a float square root, and the total of the selection is a float.
  float largest = 0.0f;
  float total = 0.0f;
  double* entry = differences.get();
  for (int y = 0; y < height; ++y) {
    const float* row1 = iImage1->GetFloatingScanLineToModify(y);
    const float* row2 = iImage2->GetFloatingScanLineToModify(y);
    for (int x = 0; x < width; ++x, row1 += channels, row2 += channels, bytes1 += 3, bytes2 += 3, ++entry) {
      float sum = 0.0f;
      for (int c = 0; c < channels; ++c)
        sum = static_cast<float>(sum + std::pow(static_cast<double>(row1[c] - row2[c]), 2.0));
      for (int c = 0; c < 3; ++c) {
        bytes1[c] = PreviewByte(row1[c]);
        bytes2[c] = PreviewByte(row2[c]);
      }
      const float distance = std::sqrt(sum);
      if (distance > largest) largest = distance;
      if (distance >= iThreshold) {
        total += distance;
        selection.push_back(distance);
        *entry = distance;
      } else {
        *entry = 0.0;
      }
    }
  }

  const size_t n = selection.size();
  const float mean = n != 0 ? total / static_cast<float>(n) : 0.0f;
  const double stdDev = StandardDeviation(selection, mean);
  double max = largest;
  if (iOutlierFactor != 0 && pixelCount != 0)
    MarkOutliers(differences.get(), pixelCount, iOutlierFactor, mean, stdDev, max);

  preview1->WriteToFile("TIFF", iOutputDirectory + "\\iLDR1.TIFF");
  preview2->WriteToFile("TIFF", iOutputDirectory + "\\iLDR2.TIFF");

  oCount = static_cast<int>(n);
  oPercent = n != 0 ? PixelShare(n, width, height) : 0.0;
  oMean = mean;
  oStdDev = stdDev;
  oMax = max;
  oDifferences = differences.release();
  return 1;
}

unsigned char PYXPixelImageComparator::ImageCompare(PYXUnicodeString iFile1, PYXUnicodeString iFile2,
                                                    PYXUnicodeString iOutputDirectory, double iThreshold,
                                                    int iOutlierFactor, double iScale, double& oMean, int& oCount,
                                                    double& oPercent, double& oStdDev, double& oMax,
                                                    double& oMedian, bool iColourScale, bool iRelativeImage)
{
  const ImageRef image1(PYXPixelImage::CreateFromFile(PYXString(iFile1), PYXReadOnly, 0));
  const ImageRef image2(PYXPixelImage::CreateFromFile(PYXString(iFile2), PYXReadOnly, 0));
  int width = 0, height = 0;
  if (!HaveOneSize(image1.get(), image2.get(), width, height)) return 0;

  double* received = nullptr;
  unsigned char compared = 0;
  switch (image1->GetFormat()) {
    case RGB:
    case RGBA:
      compared = ImageLabCompare(image1.get(), image2.get(), iOutputDirectory, iThreshold, iOutlierFactor, oMean,
                                 oCount, oPercent, oStdDev, oMax, oMedian, received);
      break;
    case RGBFloat:
    case RGBAFloat:
      compared = ImageHDRCompare(image1.get(), image2.get(), iOutputDirectory, iThreshold, iOutlierFactor, oMean,
                                 oCount, oPercent, oStdDev, oMax, oMedian, received);
      break;
    default:
      break;
  }
  // The pictures are drawn from the difference array: without a
  // comparison there is nothing to draw.
  if (!compared) return 0;
  const DifferenceArray differences(received);

  const size_t pixelCount = static_cast<size_t>(width) * static_cast<size_t>(height);
  const PYXUnicodeString names = FileStem(iFile1) + "_" + FileStem(iFile2) + ".TIFF";
  if (iRelativeImage) {
    std::vector<unsigned char> relative(pixelCount * 3);
    DrawDifferencePicture(differences.get(), pixelCount, oMax, iColourScale, relative.data());
    WritePicture(relative, width, height, iOutputDirectory + "\\xRelativediff_" + names);
  }
  std::vector<unsigned char> absolute(pixelCount * 3);
  DrawDifferencePicture(differences.get(), pixelCount, iScale, iColourScale, absolute.data());
  WritePicture(absolute, width, height, iOutputDirectory + "\\xAbsolutediff_" + names);
  return 1;
}
