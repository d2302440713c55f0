/*
 * Checks the 256-entry level table of PYXMMIColorRamp by applying curves to a fresh ramp and
 * comparing what Pick returns with expected levels. Those levels come from literal values, from
 * the Reference functions, or from other ramps. The Reference functions compute one entry at a
 * time from the identity, so they predict a ramp that has had a single curve applied; chains of
 * curves are checked by looking one ramp up through another. The six reference curves share
 * ReferenceStore for turning a unit-scale value into a level, so an edit there moves all their
 * expectations at once.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <string>

#include "PYXMMIColorRamp.h"

namespace {

using Shape = std::function<void(PYXMMIColorRamp&)>;

// The clamped store written the slow, obvious way: truncate in double, then clamp.
int ReferenceStore(float iY)
{
  // Adding 0.5 before truncating rounds to the nearest level: 0.5 becomes 127.5 + 0.5 = 128. The
  // arithmetic is in single precision because the tests compare exact levels.
  const float scaled = iY * 255.0f + 0.5f;
  const double truncated = std::trunc(static_cast<double>(scaled));
  // The clamp comes before the int conversion, which is undefined for values an int cannot hold.
  // NaN must not get here, since std::clamp would pass it on to that conversion.
  return static_cast<int>(std::clamp(truncated, 0.0, 255.0));
}

float ReferenceClamp(float iValue, float iLow, float iHigh) { return std::min(std::max(iValue, iLow), iHigh); }

// Maps a level to the unit scale, so 0 gives 0 and 255 gives exactly 1.
float X(int iValue) { return static_cast<float>(iValue) / 255.0f; }

// Reference curves, entry by entry, from the identity.
int ReferenceBrightness(float iLevel, int iValue)
{
  // The level is added on the unit scale and the store saturates the sum: 0.5 takes entry 0 to 128
  // and everything from 128 up to 255.
  return iLevel == 0.0f ? iValue : ReferenceStore(X(iValue) + ReferenceClamp(iLevel, -1.0f, 1.0f));
}

// Scales levels about the middle of the unit scale: positive levels steepen the line, negative
// ones flatten it, and 0 keeps the entry.
int ReferenceContrast(float iLevel, int iValue)
{
  if (iLevel == 0.0f) return iValue;
  const float k = ReferenceClamp(iLevel, -1.0f, 1.0f);
  // Full contrast needs its own branch because the slope below would divide by zero. It becomes a
  // hard split between 127 and 128.
  if (k == 1.0f) return iValue < 128 ? 0 : 255;
  if (k > 0.0f) {
    const float s = 1.0f / (1.0f - k);
    // This offset keeps 0.5 fixed, as 0.5s - 0.5ks = 0.5s(1 - k) = 0.5. With k = 0.5 the slope is
    // 2 and the offset -0.5, so entry 128 gives 256 - 127.5 + 0.5 = 129.
    const float o = -k * s * 0.5f;
    return ReferenceStore(X(iValue) * s + o);
  }
  // For negative k the slope shrinks to 1 + k, and the offset again holds 0.5 in place. At k = -1
  // the slope is 0 and every entry stores 0.5, which is level 128.
  return ReferenceStore(X(iValue) * (1.0f + k) + (-k * 0.5f));
}

// Raises the unit-scale level to 1 / gamma, so a gamma above 1 brightens: gamma 2 takes 64 to
// sqrt(64 / 255) = 0.501, stored as 128.
int ReferenceGamma(float iGamma, int iValue)
{
  if (iGamma == 1.0f) return iValue;
  // The lower clamp keeps the division finite for zero and negative gammas. The exponent is then
  // about 10000, which sends even 254 to 0 while 255, being exactly 1, stays.
  const float e = 1.0f / ReferenceClamp(iGamma, 0.0001f, 3.0f);
  return ReferenceStore(static_cast<float>(std::pow(static_cast<double>(X(iValue)), static_cast<double>(e))));
}

// Sorts the levels into equal buckets and spreads the bucket numbers over 0 to 255. With 4 levels,
// 63 gives 0.99 and bucket 0, while 64 gives 1.004 and bucket 1, stored as 85.
int ReferencePosterize(unsigned int iLevels, int iValue)
{
  // Counts outside 2 to 254 keep the entry. A count of 1 would make the step below divide by zero,
  // and 0 would wrap around in the unsigned subtraction.
  if (iLevels < 2 || iLevels > 254) return iValue;
  const float a = static_cast<float>(iLevels) / 255.0f;
  const float q = 1.0f / static_cast<float>(iLevels - 1);
  const float product = static_cast<float>(iValue) * a;
  const float bucket = static_cast<float>(std::floor(static_cast<double>(product)));
  // Input 255 has a product of about iLevels, so its bucket can be one past the last. The store
  // saturates that to 255, the same level as the last bucket.
  return ReferenceStore(bucket * q);
}

// Inverts the levels strictly above the threshold. The threshold is first rounded to a level, so
// 0.5 means 128: entry 128 stays and 129 becomes 126. A negative threshold stores as 0 and acts
// like 0.
int ReferenceSolarize(float iThreshold, int iValue)
{
  return iValue > ReferenceStore(iThreshold) ? 255 - iValue : iValue;
}

// Maps the range from low to high linearly onto the full scale and saturates what lies outside it.
// For 0.25 to 0.75 the factor is 2, so entry 64 gives 128 - 127.5 + 0.5 = 1.
int ReferenceStretch(float iLow, float iHigh, int iValue)
{
  if (iLow == 0.0f && iHigh == 1.0f) return iValue;
  const float l = ReferenceClamp(iLow, 0.0f, 1.0f);
  // High is never allowed below low, so a reversed range such as 0.3 to 0.2 collapses to an empty
  // one and keeps the entry instead of dividing by zero.
  const float h = std::min(1.0f, std::max(l, iHigh));
  if (h - l <= 0.0f) return iValue;
  return ReferenceStore((X(iValue) - l) * (1.0f / (h - l)));
}

TEST(PYXMMIColorRamp, StartsAsIdentityAndResetReturnsToIt)
{
  PYXMMIColorRamp ramp;
  for (int i = 0; i < 256; ++i) ASSERT_EQ(i, ramp.GetRamp()[i]) << "entry " << i;
  // No level equals its own negative, because 255 is odd, so an entry that Reset failed to restore
  // would show up.
  ramp.ApplyNegative();
  ramp.Reset();
  EXPECT_EQ(200, ramp.Pick(200));
  for (int i = 0; i < 256; ++i) ASSERT_EQ(i, ramp.Pick(static_cast<unsigned char>(i))) << "entry " << i;
}

TEST(PYXMMIColorRamp, CopyIsIndependent)
{
  PYXMMIColorRamp original;
  original.ApplyBrightness(0.25f);
  PYXMMIColorRamp copy = original;
  // Changing the original after the copy was taken would also change the copy if the two shared
  // their table.
  original.ApplyNegative();
  for (int i = 0; i < 256; ++i) {
    ASSERT_EQ(ReferenceBrightness(0.25f, i), copy.Pick(static_cast<unsigned char>(i))) << "entry " << i;
    ASSERT_EQ(255 - copy.Pick(static_cast<unsigned char>(i)), original.Pick(static_cast<unsigned char>(i)));
  }
}

// The entries that the curves' definitions pin down, from the identity.
TEST(PYXMMIColorRamp, DocumentedEntries)
{
  // Lies outside 0 to 255, so it cannot be mistaken for an expected level.
  constexpr int kIdentity = -1;
  struct Case {
    const char* what;
    Shape shape;
    // The range from first to last includes both ends.
    int first;
    int last;
    int expected;  // kIdentity: each entry keeps its own level
  } cases[] = {
      {"brightness 0.5 lifts 0 to mid-level", [](PYXMMIColorRamp& r) { r.ApplyBrightness(0.5f); }, 0, 0, 128},
      {"brightness 0.5 saturates the upper half", [](PYXMMIColorRamp& r) { r.ApplyBrightness(0.5f); }, 128, 255, 255},
      {"brightness -0.5 lowers 255 to mid-level", [](PYXMMIColorRamp& r) { r.ApplyBrightness(-0.5f); }, 255, 255, 128},
      {"brightness -0.5 blacks out the lower half", [](PYXMMIColorRamp& r) { r.ApplyBrightness(-0.5f); }, 0, 127, 0},
      {"brightness 2 acts as 1", [](PYXMMIColorRamp& r) { r.ApplyBrightness(2.0f); }, 0, 255, 255},
      {"brightness 0 changes nothing", [](PYXMMIColorRamp& r) { r.ApplyBrightness(0.0f); }, 0, 255, kIdentity},
      {"contrast 0.5 low quarter", [](PYXMMIColorRamp& r) { r.ApplyContrast(0.5f); }, 0, 63, 0},
      {"contrast 0.5 at 64", [](PYXMMIColorRamp& r) { r.ApplyContrast(0.5f); }, 64, 64, 1},
      {"contrast 0.5 at 127", [](PYXMMIColorRamp& r) { r.ApplyContrast(0.5f); }, 127, 127, 127},
      {"contrast 0.5 at 128", [](PYXMMIColorRamp& r) { r.ApplyContrast(0.5f); }, 128, 128, 129},
      {"contrast 0.5 high quarter", [](PYXMMIColorRamp& r) { r.ApplyContrast(0.5f); }, 191, 255, 255},
      {"contrast 1 lower half", [](PYXMMIColorRamp& r) { r.ApplyContrast(1.0f); }, 0, 127, 0},
      {"contrast 1 upper half", [](PYXMMIColorRamp& r) { r.ApplyContrast(1.0f); }, 128, 255, 255},
      {"contrast 7 acts as 1", [](PYXMMIColorRamp& r) { r.ApplyContrast(7.0f); }, 0, 127, 0},
      {"contrast 7 acts as 1, upper", [](PYXMMIColorRamp& r) { r.ApplyContrast(7.0f); }, 128, 255, 255},
      {"contrast -1 flattens to mid-level", [](PYXMMIColorRamp& r) { r.ApplyContrast(-1.0f); }, 0, 255, 128},
      {"gamma 2 at 1", [](PYXMMIColorRamp& r) { r.ApplyGamma(2.0f); }, 1, 1, 16},
      {"gamma 2 at 64", [](PYXMMIColorRamp& r) { r.ApplyGamma(2.0f); }, 64, 64, 128},
      {"gamma 2 at 128", [](PYXMMIColorRamp& r) { r.ApplyGamma(2.0f); }, 128, 128, 181},
      {"gamma 0 acts as 0.0001", [](PYXMMIColorRamp& r) { r.ApplyGamma(0.0f); }, 0, 254, 0},
      {"gamma 0 keeps white", [](PYXMMIColorRamp& r) { r.ApplyGamma(0.0f); }, 255, 255, 255},
      {"gamma 1 changes nothing", [](PYXMMIColorRamp& r) { r.ApplyGamma(1.0f); }, 0, 255, kIdentity},
      {"posterize 2 lower half", [](PYXMMIColorRamp& r) { r.ApplyPosterize(2); }, 0, 127, 0},
      {"posterize 2 upper half", [](PYXMMIColorRamp& r) { r.ApplyPosterize(2); }, 128, 255, 255},
      {"posterize 4 first level", [](PYXMMIColorRamp& r) { r.ApplyPosterize(4); }, 0, 63, 0},
      {"posterize 4 second level", [](PYXMMIColorRamp& r) { r.ApplyPosterize(4); }, 64, 127, 85},
      {"posterize 4 third level", [](PYXMMIColorRamp& r) { r.ApplyPosterize(4); }, 128, 191, 170},
      {"posterize 4 last level", [](PYXMMIColorRamp& r) { r.ApplyPosterize(4); }, 192, 255, 255},
      {"posterize 255 changes nothing", [](PYXMMIColorRamp& r) { r.ApplyPosterize(255); }, 0, 255, kIdentity},
      {"posterize 1 changes nothing", [](PYXMMIColorRamp& r) { r.ApplyPosterize(1); }, 0, 255, kIdentity},
      {"solarize 0.5 keeps its threshold", [](PYXMMIColorRamp& r) { r.ApplySolarize(0.5f); }, 0, 128, kIdentity},
      {"solarize 0.5 above threshold", [](PYXMMIColorRamp& r) { r.ApplySolarize(0.5f); }, 129, 129, 126},
      {"solarize 0.5 at white", [](PYXMMIColorRamp& r) { r.ApplySolarize(0.5f); }, 255, 255, 0},
      {"stretch quarter range, low", [](PYXMMIColorRamp& r) { r.ApplyStretch(0.25f, 0.75f); }, 0, 63, 0},
      {"stretch quarter range, 64", [](PYXMMIColorRamp& r) { r.ApplyStretch(0.25f, 0.75f); }, 64, 64, 1},
      {"stretch quarter range, 128", [](PYXMMIColorRamp& r) { r.ApplyStretch(0.25f, 0.75f); }, 128, 128, 129},
      {"stretch quarter range, high", [](PYXMMIColorRamp& r) { r.ApplyStretch(0.25f, 0.75f); }, 191, 255, 255},
      {"stretch of an empty range", [](PYXMMIColorRamp& r) { r.ApplyStretch(0.5f, 0.5f); }, 0, 255, kIdentity},
      {"stretch of the full range", [](PYXMMIColorRamp& r) { r.ApplyStretch(0.0f, 1.0f); }, 0, 255, kIdentity},
      {"stretch of a reversed range", [](PYXMMIColorRamp& r) { r.ApplyStretch(1.0f, 0.0f); }, 0, 255, kIdentity},
      {"brightness then negative compose",
       [](PYXMMIColorRamp& r) {
         // The order shows in the result: brightness first gives 0 -> 128 -> 127, whereas negative
         // first would give 0 -> 255 and stay at 255.
         r.ApplyBrightness(0.5f);
         r.ApplyNegative();
       },
       0, 0, 127},
      // Values far outside any int must store 255, not wrap or go negative.
      {"stretch of a tiny range saturates", [](PYXMMIColorRamp& r) { r.ApplyStretch(0.0f, 1e-30f); }, 1, 255, 255},
      {"stretch of a tiny range keeps 0", [](PYXMMIColorRamp& r) { r.ApplyStretch(0.0f, 1e-30f); }, 0, 0, 0},
      {"solarize with a huge threshold changes nothing", [](PYXMMIColorRamp& r) { r.ApplySolarize(1e30f); }, 0,
       255, kIdentity},
      {"solarize with a NaN threshold inverts all but 0",
       [](PYXMMIColorRamp& r) { r.ApplySolarize(std::numeric_limits<float>::quiet_NaN()); }, 255, 255, 0},
  };
  for (const Case& c : cases) {
    // A failed ASSERT ends the whole test, so later cases do not run; the trace names the case
    // that stopped it.
    SCOPED_TRACE(c.what);
    PYXMMIColorRamp ramp;
    c.shape(ramp);
    // The counter is an int because last can be 255, a value an unsigned char counter could never
    // pass.
    for (int i = c.first; i <= c.last; ++i) {
      const int expected = c.expected == kIdentity ? i : c.expected;
      ASSERT_EQ(expected, ramp.Pick(static_cast<unsigned char>(i))) << "entry " << i;
    }
  }
}

// Parameters beyond the clamps give the curve of the limit itself.
TEST(PYXMMIColorRamp, ParametersBeyondTheirRangeActAsTheLimit)
{
  struct Case {
    const char* what;
    void (*beyond)(PYXMMIColorRamp&);
    void (*limit)(PYXMMIColorRamp&);
  } cases[] = {
      {"gamma 10 as 3", [](PYXMMIColorRamp& r) { r.ApplyGamma(10.0f); }, [](PYXMMIColorRamp& r) { r.ApplyGamma(3.0f); }},
      {"gamma 0 as 0.0001", [](PYXMMIColorRamp& r) { r.ApplyGamma(0.0f); },
       [](PYXMMIColorRamp& r) { r.ApplyGamma(0.0001f); }},
      {"brightness 2 as 1", [](PYXMMIColorRamp& r) { r.ApplyBrightness(2.0f); },
       [](PYXMMIColorRamp& r) { r.ApplyBrightness(1.0f); }},
      {"brightness -3 as -1", [](PYXMMIColorRamp& r) { r.ApplyBrightness(-3.0f); },
       [](PYXMMIColorRamp& r) { r.ApplyBrightness(-1.0f); }},
      {"contrast -4 as -1", [](PYXMMIColorRamp& r) { r.ApplyContrast(-4.0f); },
       [](PYXMMIColorRamp& r) { r.ApplyContrast(-1.0f); }},
      {"stretch of -1..2 as 0..1, the identity", [](PYXMMIColorRamp& r) { r.ApplyStretch(-1.0f, 2.0f); },
       [](PYXMMIColorRamp&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The two ramps are compared only with each other, so this shows that the parameters are
    // equivalent, not that the limit's curve is right.
    PYXMMIColorRamp beyond;
    c.beyond(beyond);
    PYXMMIColorRamp limit;
    c.limit(limit);
    for (int i = 0; i < 256; ++i) {
      const unsigned char level = static_cast<unsigned char>(i);
      ASSERT_EQ(limit.Pick(level), beyond.Pick(level)) << "entry " << i;
    }
  }
}

// Every entry of each curve against the slow reference, over parameters
// that reach the clamps, the special cases and ordinary values.
TEST(PYXMMIColorRamp, EveryEntryMatchesReference)
{
  struct Case {
    std::string what;
    Shape shape;
    // Gives the expected entry for an input level, using the same parameter as shape.
    std::function<int(int)> reference;
  };
  std::vector<Case> cases;
  for (float b : {0.5f, -0.5f, 0.1f, 0.003f, -0.77f, 2.0f, -3.0f}) {
    // The parameter is captured by value because the lambdas run in the loop at the end, after b
    // has gone out of scope.
    cases.push_back({"brightness " + std::to_string(b), [b](PYXMMIColorRamp& r) { r.ApplyBrightness(b); },
                     [b](int v) { return ReferenceBrightness(b, v); }});
  }
  // 0.99999994 is the largest float below 1 and so the steepest slope short of the split, 2 to the
  // 24th. std::to_string prints six decimals, so its trace reads 1.000000, just like that of 1.
  for (float k : {0.5f, 0.25f, 0.99f, 0.99999994f, -0.5f, -0.9f, -1.0f, 1.0f, 1.5f, -4.0f}) {
    cases.push_back({"contrast " + std::to_string(k), [k](PYXMMIColorRamp& r) { r.ApplyContrast(k); },
                     [k](int v) { return ReferenceContrast(k, v); }});
  }
  for (float g : {2.0f, 0.5f, 1.7f, 3.0f, 10.0f, 0.0f, 0.0001f, -1.0f}) {
    cases.push_back({"gamma " + std::to_string(g), [g](PYXMMIColorRamp& r) { r.ApplyGamma(g); },
                     [g](int v) { return ReferenceGamma(g, v); }});
  }
  for (unsigned int n : {2u, 3u, 4u, 7u, 100u, 253u, 254u}) {
    cases.push_back({"posterize " + std::to_string(n), [n](PYXMMIColorRamp& r) { r.ApplyPosterize(n); },
                     [n](int v) { return ReferencePosterize(n, v); }});
  }
  for (float t : {0.5f, 0.0f, 1.0f, -1.0f, 0.25f, 0.7f}) {
    cases.push_back({"solarize " + std::to_string(t), [t](PYXMMIColorRamp& r) { r.ApplySolarize(t); },
                     [t](int v) { return ReferenceSolarize(t, v); }});
  }
  // The range -1 to 2 clamps to the full range without matching the reference's 0 and 1 shortcut,
  // so it runs the arithmetic and must still give the identity.
  const std::pair<float, float> ranges[] = {{0.25f, 0.75f}, {0.1f, 0.2f}, {-1.0f, 2.0f}, {0.9f, 1.0f},
                                            {0.0f, 0.5f},   {0.5f, 3.0f}, {0.3f, 0.2f}};
  for (const auto& range : ranges) {
    const float lo = range.first;
    const float hi = range.second;
    cases.push_back({"stretch " + std::to_string(lo) + " " + std::to_string(hi),
                     [lo, hi](PYXMMIColorRamp& r) { r.ApplyStretch(lo, hi); },
                     [lo, hi](int v) { return ReferenceStretch(lo, hi, v); }});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PYXMMIColorRamp ramp;
    c.shape(ramp);
    // There is no tolerance, so the references depend on the order of their float steps. Contrast
    // 0.5 at 64 sits right on a rounding border: 128 - 127.5 + 0.5 = 1.
    for (int i = 0; i < 256; ++i) ASSERT_EQ(c.reference(i), ramp.Pick(static_cast<unsigned char>(i))) << "entry " << i;
  }
}

// Each operation transforms the current output of every entry, so two
// operations in turn give the second curve looked up through the first.
TEST(PYXMMIColorRamp, SuccessiveCurvesCompose)
{
  const std::pair<const char*, Shape> shapes[] = {
      {"brightness", [](PYXMMIColorRamp& r) { r.ApplyBrightness(0.2f); }},
      {"contrast", [](PYXMMIColorRamp& r) { r.ApplyContrast(0.4f); }},
      {"flatten", [](PYXMMIColorRamp& r) { r.ApplyContrast(-0.3f); }},
      {"gamma", [](PYXMMIColorRamp& r) { r.ApplyGamma(1.8f); }},
      {"negative", [](PYXMMIColorRamp& r) { r.ApplyNegative(); }},
      {"posterize", [](PYXMMIColorRamp& r) { r.ApplyPosterize(5); }},
      {"solarize", [](PYXMMIColorRamp& r) { r.ApplySolarize(0.6f); }},
      {"stretch", [](PYXMMIColorRamp& r) { r.ApplyStretch(0.2f, 0.9f); }},
  };
  // Covers all 64 ordered pairs, including each curve followed by itself.
  for (const auto& [firstName, first] : shapes) {
    for (const auto& [secondName, second] : shapes) {
      SCOPED_TRACE(std::string(firstName) + " then " + secondName);
      PYXMMIColorRamp composed;
      first(composed);
      second(composed);
      PYXMMIColorRamp firstAlone;
      first(firstAlone);
      PYXMMIColorRamp secondAlone;
      second(secondAlone);
      for (int i = 0; i < 256; ++i) {
        // The first curve's stored level is the second one's input. This holds only if a ramp
        // keeps whole levels between operations, with no fraction carried over.
        ASSERT_EQ(secondAlone.Pick(firstAlone.Pick(static_cast<unsigned char>(i))),
                  composed.Pick(static_cast<unsigned char>(i)))
            << "entry " << i;
      }
    }
  }
}

// n distinct levels rising with the input from 0 to 255, level k being
// 255 k / (n - 1) rounded to a whole level.
TEST(PYXMMIColorRamp, PosterizeGivesEvenlySpacedLevels)
{
  for (unsigned int n = 2; n <= 254; ++n) {
    SCOPED_TRACE(n);
    PYXMMIColorRamp ramp;
    ramp.ApplyPosterize(n);
    // The set drops repeats and sorts, so its size is the number of distinct levels and walking it
    // visits them in rising order.
    std::set<int> levels;
    for (int i = 0; i < 256; ++i) {
      levels.insert(ramp.Pick(static_cast<unsigned char>(i)));
      if (i > 0) {
        ASSERT_LE(ramp.Pick(static_cast<unsigned char>(i - 1)), ramp.Pick(static_cast<unsigned char>(i)));
      }
    }
    // The count is settled first because the loop below pairs the k-th smallest level with step k,
    // which means nothing if a level is missing or extra.
    ASSERT_EQ(n, levels.size());
    EXPECT_EQ(0, *levels.begin());
    EXPECT_EQ(255, *levels.rbegin());
    int k = 0;
    for (int level : levels) {
      // With n = 3 the middle level is 127.5, stored as 128, which is off by the full 0.5; the
      // extra 1e-9 leaves room for rounding in the double arithmetic.
      EXPECT_NEAR(255.0 * k / (n - 1), level, 0.5 + 1e-9) << "level " << k;  // rounded to the nearest level
      ++k;
    }
  }
}

}  // namespace
