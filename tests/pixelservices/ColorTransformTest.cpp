/*
 * Checks colour differences and the conversion from XYZ to Lab against published or hand-derived
 * values. The difference tests go mostly through DeltaE, which expects success and returns the
 * result; the refusal test calls ComputeDeltaE directly to see the status and the untouched
 * output. The conversion test needs a colour space whose mode has been set first. Tolerances
 * follow the source of each expected value: wide for rounded tables, tight for closed formulas.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "PYXMMediaPixelImage.h"

namespace {

// Pairs with the differences published by Sharma, Wu and Dalal for their
// CIEDE2000 test data set (to 4 decimals).
struct DeltaE2000Case {
  // Components are in the order L, a, b.
  double lab1[3];
  double lab2[3];
  double expected;
};
constexpr DeltaE2000Case kSharmaPairs[] = {
    {{50.0000, 2.6772, -79.7751}, {50.0000, 0.0000, -82.7485}, 2.0425},    // 1: near-blue, hue terms
    {{50.0000, 3.1571, -77.2803}, {50.0000, 0.0000, -82.7485}, 2.8615},    // 2
    {{50.0000, 2.8361, -74.0200}, {50.0000, 0.0000, -82.7485}, 3.4412},    // 3
    {{50.0000, -1.3802, -84.2814}, {50.0000, 0.0000, -82.7485}, 1.0000},   // 4
    {{50.0000, -1.1848, -84.8006}, {50.0000, 0.0000, -82.7485}, 1.0000},   // 5
    {{50.0000, -0.9009, -85.5211}, {50.0000, 0.0000, -82.7485}, 1.0000},   // 6
    {{50.0000, 0.0000, 0.0000}, {50.0000, -1.0000, 2.0000}, 2.3669},       // 7: one neutral colour
    {{50.0000, -1.0000, 2.0000}, {50.0000, 0.0000, 0.0000}, 2.3669},       // 8: same, swapped
    {{50.0000, 2.4900, -0.0010}, {50.0000, -2.4900, 0.0009}, 7.1792},      // 9: hue difference near 180
    {{50.0000, 2.4900, -0.0010}, {50.0000, -2.4900, 0.0010}, 7.1792},      // 10
    {{50.0000, 2.4900, -0.0010}, {50.0000, -2.4900, 0.0011}, 7.2195},      // 11: mean hue wraps
    {{50.0000, 2.4900, -0.0010}, {50.0000, -2.4900, 0.0012}, 7.2195},      // 12
    {{50.0000, -0.0010, 2.4900}, {50.0000, 0.0009, -2.4900}, 4.8045},      // 13: hue difference wraps
    {{50.0000, -0.0010, 2.4900}, {50.0000, 0.0010, -2.4900}, 4.8045},      // 14
    {{50.0000, -0.0010, 2.4900}, {50.0000, 0.0011, -2.4900}, 4.7461},      // 15
    {{50.0000, 2.5000, 0.0000}, {50.0000, 0.0000, -2.5000}, 4.3065},       // 16: hue 0 and 270
    {{50.0000, 2.5000, 0.0000}, {73.0000, 25.0000, -18.0000}, 27.1492},    // 17: large differences
    {{50.0000, 2.5000, 0.0000}, {61.0000, -5.0000, 29.0000}, 22.8977},     // 18
    {{50.0000, 2.5000, 0.0000}, {56.0000, -27.0000, -3.0000}, 31.9030},    // 19
    {{50.0000, 2.5000, 0.0000}, {58.0000, 24.0000, 15.0000}, 19.4535},     // 20
    {{50.0000, 2.5000, 0.0000}, {50.0000, 3.1736, 0.5854}, 1.0000},        // 21
    {{50.0000, 2.5000, 0.0000}, {50.0000, 3.2972, 0.0000}, 1.0000},        // 22
    {{50.0000, 2.5000, 0.0000}, {50.0000, 1.8634, 0.5757}, 1.0000},        // 23
    {{50.0000, 2.5000, 0.0000}, {50.0000, 3.2592, 0.3350}, 1.0000},        // 24
    {{60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.2644},  // 25: colour-science pairs
    {{63.0109, -31.0961, -5.8663}, {62.8187, -29.7946, -4.0864}, 1.2630},  // 26
    {{61.2901, 3.7196, -5.3901}, {61.4292, 2.2480, -4.9620}, 1.8731},      // 27
    {{35.0831, -44.1164, 3.7933}, {35.0232, -40.0716, 1.5901}, 1.8645},    // 28
    {{22.7233, 20.0904, -46.6940}, {23.0331, 14.9730, -42.5619}, 2.0373},  // 29
    {{36.4612, 47.8580, 18.3852}, {36.2715, 50.5065, 21.2231}, 1.4146},    // 30
    {{90.8027, -2.0831, 1.4410}, {91.1528, -1.6435, 0.0447}, 1.4441},      // 31
    {{90.9257, -0.5406, -0.9208}, {88.6381, -0.8985, -0.7239}, 1.5381},    // 32
    {{6.7747, -0.2908, -2.4247}, {5.8714, -0.0985, -2.2286}, 0.6377},      // 33: dark
    {{2.0776, 0.0795, -1.1350}, {0.9033, -0.0636, -0.5514}, 0.9082},       // 34
};

constexpr double kUnitWeights[3] = {1.0, 1.0, 1.0};

// Starts from -1, which no real difference can equal, so a refused call cannot pass for a result.
// It uses EXPECT because the ASSERT macros cannot be used in a function that returns a value.
double DeltaE(const double iLab1[3], const double iLab2[3], DELTA_E_METHOD iMethod,
              const double iWeights[3] = kUnitWeights)
{
  double delta = -1.0;
  EXPECT_EQ(0, PYXMMColorTransform::ComputeDeltaE(iLab1, iLab2, iMethod, delta, 3.0, iWeights));
  return delta;
}

TEST(ColorTransform, CIEDE2000MatchesPublishedPairsBothWays)
{
  int pair = 0;
  for (const DeltaE2000Case& c : kSharmaPairs) {
    // Counting from 1 makes the trace agree with the numbers beside the table rows.
    SCOPED_TRACE(++pair);
    // The published values are rounded to 4 decimals.
    EXPECT_NEAR(c.expected, DeltaE(c.lab1, c.lab2, DELTA_E_CIEDE2000), 0.5e-4);
    // CIEDE2000 is symmetric, so the swapped pair must give the same value, unlike CIE94 below.
    EXPECT_NEAR(c.expected, DeltaE(c.lab2, c.lab1, DELTA_E_CIEDE2000), 0.5e-4);
  }
}

TEST(ColorTransform, CIEDE2000WeightsDivideTheirTerms)
{
  // A pure lightness difference around a mean L of 50 (where SL is 1) is
  // |dL| / kL.
  const double a[3] = {48.5, 0.0, 0.0};
  const double b[3] = {51.5, 0.0, 0.0};
  const double weights[3] = {2.0, 1.0, 1.0};
  // The mean L is (48.5 + 51.5) / 2 = 50 and a and b are zero, so only the lightness term is left:
  // 3 / 1, and then 3 / 2 with kL = 2.
  EXPECT_NEAR(3.0, DeltaE(a, b, DELTA_E_CIEDE2000), 1e-12);
  EXPECT_NEAR(1.5, DeltaE(a, b, DELTA_E_CIEDE2000, weights), 1e-12);
  const double same[3] = {42.0, 17.0, -3.0};
  EXPECT_EQ(0.0, DeltaE(same, same, DELTA_E_CIEDE2000));
}

TEST(ColorTransform, CIE76AndCIE94)
{
  const double grey[3] = {50.0, 0.0, 0.0};
  const double other[3] = {50.0, 3.0, 4.0};
  EXPECT_NEAR(5.0, DeltaE(grey, other, DELTA_E_CIE76), 1e-12);
  const double weights[3] = {2.0, 1.0, 1.0};
  // The colours differ by 3 in a and 4 in b, giving 5; their L is equal, so a weight on lightness
  // has nothing to act on.
  EXPECT_NEAR(5.0, DeltaE(grey, other, DELTA_E_CIE76, weights), 1e-12);

  // CIE94 term by term: a chroma difference is divided by 1 + 0.045 C1, a
  // hue difference by 1 + 0.015 C1, a lightness difference by kL.
  const double ref[3] = {50.0, 10.0, 0.0};
  const double moreChroma[3] = {50.0, 20.0, 0.0};
  const double otherHue[3] = {50.0, 0.0, 10.0};
  const double lighter[3] = {56.0, 10.0, 0.0};
  // The reference has C1 = 10, so the chroma divisor is 1 + 0.45 = 1.45. With the colours swapped,
  // C1 is 20 and the divisor grows to 1.9.
  EXPECT_NEAR(10.0 / 1.45, DeltaE(ref, moreChroma, DELTA_E_CIE94), 1e-12);
  // Both colours have chroma 10, so the whole a, b distance counts as hue: 10² + 10² = 200 under
  // the root, divided by 1 + 0.015 * 10 = 1.15.
  EXPECT_NEAR(std::sqrt(200.0) / 1.15, DeltaE(ref, otherHue, DELTA_E_CIE94), 1e-12);
  // The lightness difference of 6 is halved by kL = 2.
  EXPECT_NEAR(3.0, DeltaE(ref, lighter, DELTA_E_CIE94, weights), 1e-12);
  // The first colour is the reference: swapping changes the result.
  EXPECT_NEAR(10.0 / 1.9, DeltaE(moreChroma, ref, DELTA_E_CIE94), 1e-12);
}

TEST(ColorTransform, RefusalsLeaveTheDeltaAlone)
{
  const double a[3] = {50.0, 1.0, 2.0};
  const double zeroWeight[3] = {1.0, 0.0, 1.0};
  // The first three calls compare a colour with itself, for which a computed difference would be
  // 0, so a surviving 7 shows that nothing was written.
  double delta = 7.0;
  EXPECT_NE(0, PYXMMColorTransform::ComputeDeltaE(a, a, static_cast<DELTA_E_METHOD>(3), delta, 3.0, kUnitWeights));
  EXPECT_NE(0, PYXMMColorTransform::ComputeDeltaE(a, a, static_cast<DELTA_E_METHOD>(0), delta, 3.0, kUnitWeights));
  // Weights act as divisors, so a zero is refused even when the colours are equal.
  EXPECT_NE(0, PYXMMColorTransform::ComputeDeltaE(a, a, DELTA_E_CIEDE2000, delta, 3.0, zeroWeight));
  EXPECT_NE(0, PYXMMColorTransform::ComputeDeltaE(nullptr, a, DELTA_E_CIE76, delta, 3.0, kUnitWeights));
  EXPECT_EQ(7.0, delta);
  // Null weights are 1, 1, 1.
  const double b[3] = {60.0, -4.0, 9.0};
  EXPECT_EQ(0, PYXMMColorTransform::ComputeDeltaE(a, b, DELTA_E_CIEDE2000, delta, 3.0, nullptr));
  EXPECT_EQ(DeltaE(a, b, DELTA_E_CIEDE2000), delta);
}

TEST(ColorTransform, XYZToLab)
{
  // A new space has no mode and cannot be converted from until SetMode is called. The test owns it
  // and deletes it at the end.
  PYXMMPIColorSpace* space = PYXMMPIColorSpace::CreateColorSpaceW();
  ASSERT_NE(nullptr, space);
  EXPECT_EQ(PYXMMPIColorSpace::ModeUndefined, space->GetMode());
  // Black gives L = 0, so -1 marks an output that has not been written.
  double lab[3] = {-1.0, -1.0, -1.0};
  const double white[3] = {0.95047, 1.0, 1.08883};
  // Unknown mode: refused, output untouched.
  EXPECT_NE(0, PYXMMColorTransform::DoTransformToLab(space, white, lab));
  EXPECT_EQ(-1.0, lab[0]);
  EXPECT_NE(0, PYXMMColorTransform::DoTransformToLab(nullptr, white, lab));
  space->SetMode(PYXMMPIColorSpace::ModeXYZ_D65);

  struct Case {
    double xyz[3];
    double lab[3];
    // Kept per case because the red primary is checked against rounded table values, while the
    // others follow from the formula.
    double tolerance;
  };
  const Case cases[] = {
      // The reference white and black, exactly.
      {{0.95047, 1.0, 1.08883}, {100.0, 0.0, 0.0}, 1e-12},
      {{0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, 1e-12},
      // Below epsilon the linear branch: L = kappa Y.
      {{0.95047 * 0.005, 0.005, 1.08883 * 0.005}, {24389.0 / 27.0 * 0.005, 0.0, 0.0}, 1e-12},
      // sRGB red primary: the commonly tabulated L 53.2408, a 80.0925, b 67.2032.
      {{0.4124564, 0.2126729, 0.0193339}, {53.2408, 80.0925, 67.2032}, 1e-3},
      // A mid grey of Y 0.18: L = 116 * cbrt(0.18) - 16.
      {{0.95047 * 0.18, 0.18, 1.08883 * 0.18}, {116.0 * std::cbrt(0.18) - 16.0, 0.0, 0.0}, 1e-12},
  };
  for (const Case& c : cases) {
    // Y tells the cases apart in a failure message.
    SCOPED_TRACE(c.xyz[1]);
    ASSERT_EQ(0, PYXMMColorTransform::DoTransformToLab(space, c.xyz, lab));
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(c.lab[i], lab[i], c.tolerance) << i;
  }
  // The two branches meet at epsilon.
  const double eps = 216.0 / 24389.0;
  // L depends on Y alone, so X and Z can stay 0. At epsilon the linear branch gives 24389 / 27 *
  // 216 / 24389 = 8, and the cube root branch gives 116 * 6 / 29 - 16 = 8.
  const double below[3] = {0.0, eps, 0.0};
  // The next double above epsilon is the closest input that falls on the cube root side, so a jump
  // between the branches would show here.
  const double above[3] = {0.0, std::nextafter(eps, 1.0), 0.0};
  double labBelow[3];
  double labAbove[3];
  ASSERT_EQ(0, PYXMMColorTransform::DoTransformToLab(space, below, labBelow));
  ASSERT_EQ(0, PYXMMColorTransform::DoTransformToLab(space, above, labAbove));
  EXPECT_NEAR(labBelow[0], labAbove[0], 1e-9);
  EXPECT_NEAR(8.0, labBelow[0], 1e-9);
  delete space;
}

}  // namespace
