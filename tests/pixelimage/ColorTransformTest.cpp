/*
 * Checks the colour differences and the XYZ to Lab conversion of PYXMMColorTransform against
 * published values, results worked out by hand and a second implementation of CIEDE2000. The
 * published pairs serve twice: with their expected results for the one-pair entry, and as input
 * for the many-pair entry, which must agree exactly with both the second implementation and the
 * one-pair entry. Tests of refused arguments fill the outputs with a marker value first and check
 * that it is still there afterwards.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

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

// The order is lightness, chroma, hue: kL, kC, kH.
constexpr double kUnitWeights[3] = {1.0, 1.0, 1.0};

double DeltaE(const double iLab1[3], const double iLab2[3], DELTA_E_METHOD iMethod,
              const double iWeights[3] = kUnitWeights)
{
  // No colour difference is negative, so a call that leaves the output alone cannot pass for a
  // result. EXPECT is used because ASSERT cannot return from a function that has a value to give.
  double delta = -1.0;
  EXPECT_EQ(0, PYXMMColorTransform::ComputeDeltaE(iLab1, iLab2, iMethod, delta, 3.0, iWeights));
  return delta;
}

TEST(ColorTransform, CIEDE2000MatchesPublishedPairsBothWays)
{
  int pair = 0;
  for (const DeltaE2000Case& c : kSharmaPairs) {
    // Counting before use makes the trace show the same numbers, 1 to 34, as the comments in the
    // table.
    SCOPED_TRACE(++pair);
    // The published values are rounded to 4 decimals.
    EXPECT_NEAR(c.expected, DeltaE(c.lab1, c.lab2, DELTA_E_CIEDE2000), 0.5e-4);
    // Swapping the colours flips the signs of the lightness, chroma and hue differences together,
    // so their squares and the chroma-hue product stay the same.
    EXPECT_NEAR(c.expected, DeltaE(c.lab2, c.lab1, DELTA_E_CIEDE2000), 0.5e-4);
  }
}

// CIEDE2000 written out once more, one pair at a time, in the operation
// order the library documents: the oracle that the many-pair entry must
// match bit for bit.
double LiteralDeltaE2000(const double iLab1[3], const double iLab2[3], const double iWeights[3])
{
  // The results are compared without tolerance, so regrouping an expression below, or replacing a
  // pow by multiplications, can change the last bit and fail the test.
  const double pi = 3.14159265358979323846;
  const double toDegrees = 180.0 / pi, toRadians = pi / 180.0;
  const double L1 = iLab1[0], a1 = iLab1[1], b1 = iLab1[2];
  const double L2 = iLab2[0], a2 = iLab2[1], b2 = iLab2[2];
  const double cBar = (std::sqrt(a1 * a1 + b1 * b1) + std::sqrt(a2 * a2 + b2 * b2)) / 2.0;
  const double cBar7 = std::pow(cBar, 7.0);
  // The constant is 25 to the 7th power. The factor g is 0.5 for neutral colours, about 0.146 at a
  // mean chroma of 25, and tends to 0 for strong colours, so only the a axis of weak colours is
  // stretched noticeably.
  const double g = 0.5 * (1.0 - std::sqrt(cBar7 / (cBar7 + 6103515625.0)));
  const double a1p = (1.0 + g) * a1, a2p = (1.0 + g) * a2;
  const double c1p = std::sqrt(a1p * a1p + b1 * b1), c2p = std::sqrt(a2p * a2p + b2 * b2);
  auto hue = [&](double b, double a) {
    // Comparing with zero also catches negative zero, for which atan2 could give 180 degrees
    // instead of 0.
    if (a == 0.0 && b == 0.0) return 0.0;
    const double h = std::atan2(b, a) * toDegrees;
    // Moves the -180 to 180 range of atan2 to 0 to 360: a = 10 with b = -0.001 gives about -0.006
    // and so 359.994.
    return h < 0.0 ? h + 360.0 : h;
  };
  const double h1p = hue(b1, a1p), h2p = hue(b2, a2p);
  const double product = c1p * c2p;
  // These values stand when either colour is neutral. A neutral hue is 0, so the undivided sum is
  // simply the hue of the other colour.
  double dhp = 0.0, hBar = h1p + h2p;
  if (product != 0.0) {
    dhp = h2p - h1p;
    // Takes the short way round the circle: from 359.99 to 0.01 the raw difference is -359.98,
    // which becomes 0.02.
    if (dhp > 180.0) dhp -= 360.0;
    else if (dhp < -180.0) dhp += 360.0;
    // The mean must lie on the short arc too. Hues 340 and 10 sum to 350 and give (350 + 360) / 2
    // = 355, while 350 and 20 sum to 370 and give (370 - 360) / 2 = 5.
    if (std::fabs(h1p - h2p) <= 180.0) hBar = hBar / 2.0;
    else if (hBar < 360.0) hBar = (hBar + 360.0) / 2.0;
    else hBar = (hBar - 360.0) / 2.0;
  }
  const double dHp = 2.0 * std::sqrt(product) * std::sin(dhp * toRadians / 2.0);
  const double lBar = (L1 + L2) / 2.0, cBarP = (c1p + c2p) / 2.0;
  const double t = 1.0 - 0.17 * std::cos((hBar - 30.0) * toRadians) + 0.24 * std::cos(2.0 * hBar * toRadians) +
                   0.32 * std::cos((3.0 * hBar + 6.0) * toRadians) - 0.20 * std::cos((4.0 * hBar - 63.0) * toRadians);
  // Largest, at 30 degrees, for a mean hue of 275 in the blues, and down to 30 / e, about 11, at
  // 25 degrees to either side. Elsewhere the rotation term rT almost vanishes.
  const double dTheta = 30.0 * std::exp(-((hBar - 275.0) / 25.0) * ((hBar - 275.0) / 25.0));
  const double cBarP7 = std::pow(cBarP, 7.0);
  const double rC = 2.0 * std::sqrt(cBarP7 / (cBarP7 + 6103515625.0));
  const double l50 = (lBar - 50.0) * (lBar - 50.0);
  // Equals 1 at a mean lightness of 50 and grows towards both ends, to about 1.75 at 100.
  const double sL = 1.0 + 0.015 * l50 / std::sqrt(20.0 + l50);
  const double sC = 1.0 + 0.045 * cBarP;
  const double sH = 1.0 + 0.015 * cBarP * t;
  const double rT = -std::sin(2.0 * dTheta * toRadians) * rC;
  const double tL = (L2 - L1) / (iWeights[0] * sL);
  const double tC = (c2p - c1p) / (iWeights[1] * sC);
  const double tH = dHp / (iWeights[2] * sH);
  // The mixed term can be negative, but rT stays within 2 sin 60, about 1.73, in size. That is
  // below 2, so the sum under the root does not fall below zero for real differences.
  return std::sqrt(tL * tL + tC * tC + tH * tH + rT * tC * tH);
}

// The many-pair entry against the literal formula and against the
// one-pair entry, over counts that do not fill its stages evenly: random
// colours, neutral ones (hue undefined), hues across 0/360 and 180 apart,
// equal colours, the published pairs, and weights other than 1.
TEST(ColorTransform, ManyPairsMatchOnePairAtATime)
{
  // The order matters: the counts up to 17 reach only published pairs, and the special and random
  // ones are covered by the full count alone.
  std::vector<std::array<double, 3>> lab1, lab2;
  for (const DeltaE2000Case& c : kSharmaPairs) {
    lab1.push_back({c.lab1[0], c.lab1[1], c.lab1[2]});
    lab2.push_back({c.lab2[0], c.lab2[1], c.lab2[2]});
  }
  const std::array<double, 3> special[][2] = {
      {{{50, 0, 0}}, {{60, 0, 0}}},            // both neutral
      {{{50, 0, 0}}, {{50, 10, -10}}},         // one neutral
      {{{40, 10, -0.001}}, {{40, 10, 0.001}}},  // hues either side of 0/360
      {{{40, 10, 1}}, {{40, -10, -1}}},         // hues 180 apart
      {{{70, -30, 20}}, {{70, -30, 20}}},       // equal
      {{{0, 0, 0}}, {{100, 0, 0}}},             // black and white
  };
  for (const auto& pair : special) {
    lab1.push_back(pair[0]);
    lab2.push_back(pair[1]);
  }
  // A fixed seed and unsigned wrap-around give the same colours on each run, so a failing pair can
  // be found again by its index.
  unsigned state = 12345u;
  auto next = [&](double lo, double hi) {
    state = state * 1664525u + 1013904223u;
    // The upper 24 bits divided by 2 to the 24th give a fraction from 0 up to but not including 1.
    // With a fraction of one half, the range -128 to 128 yields 0.
    return lo + (hi - lo) * (state >> 8) / 16777216.0;
  };
  // 34 published and 6 special pairs are in place, so 163 random ones are added. Braced lists
  // evaluate left to right, which fixes which draw becomes L, a and b.
  while (lab1.size() < 203) {
    lab1.push_back({next(0, 100), next(-128, 128), next(-128, 128)});
    lab2.push_back({next(0, 100), next(-128, 128), next(-128, 128)});
  }
  // Three different weights, none of them 1, so that leaving one out or mixing two up changes the
  // result.
  const double heavy[3] = {2.0, 0.5, 3.0};
  for (const double* weights : {kUnitWeights, heavy}) {
    // The counts lie on both sides of 16, and the full 203 is 12 x 16 + 11, so a partly filled
    // last group occurs as well.
    for (const size_t count : {size_t(1), size_t(15), size_t(16), size_t(17), lab1.size()}) {
      SCOPED_TRACE(testing::Message() << count << " pairs, kL " << weights[0]);
      std::vector<double> deltas(count, -1.0);
      // An array of three doubles has the layout of double[3], so the vectors can be passed as
      // plain rows. A refusal ends the test here instead of reporting each marker value as a
      // mismatch.
      ASSERT_EQ(0, PYXMMColorTransform::ComputeDeltaE2000(reinterpret_cast<const double(*)[3]>(lab1.data()),
                                                          reinterpret_cast<const double(*)[3]>(lab2.data()), count,
                                                          weights, deltas.data()));
      for (size_t k = 0; k < count; ++k) {
        EXPECT_EQ(LiteralDeltaE2000(lab1[k].data(), lab2[k].data(), weights), deltas[k]) << "pair " << k;
        EXPECT_EQ(DeltaE(lab1[k].data(), lab2[k].data(), DELTA_E_CIEDE2000, weights), deltas[k]) << "pair " << k;
      }
    }
  }
}

TEST(ColorTransform, ManyPairsRefusalsLeaveTheDeltasAlone)
{
  const double lab[2][3] = {{50, 1, 2}, {60, -4, 9}};
  // Weights are divisors, so a zero must be refused before anything is computed.
  const double zeroWeight[3] = {1.0, 0.0, 1.0};
  double deltas[2] = {7.0, 7.0};
  EXPECT_NE(0, PYXMMColorTransform::ComputeDeltaE2000(lab, lab, 2, zeroWeight, deltas));
  EXPECT_NE(0, PYXMMColorTransform::ComputeDeltaE2000(nullptr, lab, 2, kUnitWeights, deltas));
  EXPECT_NE(0, PYXMMColorTransform::ComputeDeltaE2000(lab, lab, 2, kUnitWeights, nullptr));
  EXPECT_EQ(7.0, deltas[0]);
  EXPECT_EQ(7.0, deltas[1]);
  // No pairs: nothing to read or write.
  EXPECT_EQ(0, PYXMMColorTransform::ComputeDeltaE2000(nullptr, nullptr, 0, nullptr, nullptr));
  // Null weights are 1, 1, 1.
  EXPECT_EQ(0, PYXMMColorTransform::ComputeDeltaE2000(lab, lab + 1, 1, nullptr, deltas));
  // The call above pairs lab[0] with lab[1] by passing the second row as the other list. With a
  // count of 1 it may fill only the first delta, and the marker in the second shows that it does.
  EXPECT_EQ(DeltaE(lab[0], lab[1], DELTA_E_CIEDE2000), deltas[0]);
  EXPECT_EQ(7.0, deltas[1]);
}

TEST(ColorTransform, CIEDE2000WeightsDivideTheirTerms)
{
  // A pure lightness difference around a mean L of 50 (where SL is 1) is
  // |dL| / kL.
  const double a[3] = {48.5, 0.0, 0.0};
  const double b[3] = {51.5, 0.0, 0.0};
  const double weights[3] = {2.0, 1.0, 1.0};
  // Both colours are neutral, so only the lightness term is left: 3 / (1 x 1), and 3 / (2 x 1)
  // with the weight.
  EXPECT_NEAR(3.0, DeltaE(a, b, DELTA_E_CIEDE2000), 1e-12);
  EXPECT_NEAR(1.5, DeltaE(a, b, DELTA_E_CIEDE2000, weights), 1e-12);
  const double same[3] = {42.0, 17.0, -3.0};
  // Exact, since each difference is zero before any scaling.
  EXPECT_EQ(0.0, DeltaE(same, same, DELTA_E_CIEDE2000));
}

TEST(ColorTransform, CIE76AndCIE94)
{
  const double grey[3] = {50.0, 0.0, 0.0};
  const double other[3] = {50.0, 3.0, 4.0};
  // A 3-4-5 triangle in the a, b plane at equal lightness.
  EXPECT_NEAR(5.0, DeltaE(grey, other, DELTA_E_CIE76), 1e-12);
  const double weights[3] = {2.0, 1.0, 1.0};
  EXPECT_NEAR(5.0, DeltaE(grey, other, DELTA_E_CIE76, weights), 1e-12);

  // CIE94 term by term: a chroma difference is divided by 1 + 0.045 C1, a
  // hue difference by 1 + 0.015 C1, a lightness difference by kL.
  const double ref[3] = {50.0, 10.0, 0.0};
  const double moreChroma[3] = {50.0, 20.0, 0.0};
  const double otherHue[3] = {50.0, 0.0, 10.0};
  const double lighter[3] = {56.0, 10.0, 0.0};
  // The reference chroma C1 is 10, so the divisor is 1 + 0.45 and the result about 6.90. With the
  // colours swapped below, C1 is 20, the divisor 1.9 and the result about 5.26.
  EXPECT_NEAR(10.0 / 1.45, DeltaE(ref, moreChroma, DELTA_E_CIE94), 1e-12);
  // Both chromas are 10, so the whole distance is hue: 10 squared + 10 squared - 0 = 200, divided
  // by 1 + 0.015 x 10.
  EXPECT_NEAR(std::sqrt(200.0) / 1.15, DeltaE(ref, otherHue, DELTA_E_CIE94), 1e-12);
  EXPECT_NEAR(3.0, DeltaE(ref, lighter, DELTA_E_CIE94, weights), 1e-12);
  // The first colour is the reference: swapping changes the result.
  EXPECT_NEAR(10.0 / 1.9, DeltaE(moreChroma, ref, DELTA_E_CIE94), 1e-12);
}

TEST(ColorTransform, RefusalsLeaveTheDeltaAlone)
{
  const double a[3] = {50.0, 1.0, 2.0};
  const double zeroWeight[3] = {1.0, 0.0, 1.0};
  double delta = 7.0;
  // Neither 3 nor 0 is accepted as a method.
  EXPECT_NE(0, PYXMMColorTransform::ComputeDeltaE(a, a, static_cast<DELTA_E_METHOD>(3), delta, 3.0, kUnitWeights));
  EXPECT_NE(0, PYXMMColorTransform::ComputeDeltaE(a, a, static_cast<DELTA_E_METHOD>(0), delta, 3.0, kUnitWeights));
  EXPECT_NE(0, PYXMMColorTransform::ComputeDeltaE(a, a, DELTA_E_CIEDE2000, delta, 3.0, zeroWeight));
  EXPECT_NE(0, PYXMMColorTransform::ComputeDeltaE(nullptr, a, DELTA_E_CIE76, delta, 3.0, kUnitWeights));
  // One check serves all four refusals, because nothing resets the marker between them.
  EXPECT_EQ(7.0, delta);
  // Null weights are 1, 1, 1.
  const double b[3] = {60.0, -4.0, 9.0};
  EXPECT_EQ(0, PYXMMColorTransform::ComputeDeltaE(a, b, DELTA_E_CIEDE2000, delta, 3.0, nullptr));
  EXPECT_EQ(DeltaE(a, b, DELTA_E_CIEDE2000), delta);
}

TEST(ColorTransform, XYZToLab)
{
  // The test owns the space and deletes it at the end. A new space has no defined mode, and the
  // conversion is refused until SetMode has been called.
  PYXMMPIColorSpace* space = PYXMMPIColorSpace::CreateColorSpaceW();
  ASSERT_NE(nullptr, space);
  EXPECT_EQ(PYXMMPIColorSpace::ModeUndefined, space->GetMode());
  double lab[3] = {-1.0, -1.0, -1.0};
  // XYZ is scaled so that white has Y = 1, not 100.
  const double white[3] = {0.95047, 1.0, 1.08883};
  // Unknown mode: refused, output untouched.
  EXPECT_NE(0, PYXMMColorTransform::DoTransformToLab(space, white, lab));
  EXPECT_EQ(-1.0, lab[0]);
  EXPECT_NE(0, PYXMMColorTransform::DoTransformToLab(nullptr, white, lab));
  space->SetMode(PYXMMPIColorSpace::ModeXYZ_D65);

  struct Case {
    double xyz[3];
    double lab[3];
    // The red row compares with rounded table figures and needs 1e-3; the others follow from the
    // formulas and allow only rounding of doubles.
    double tolerance;
  };
  // The linear row has Y = 0.005, below epsilon at about 0.00886, and so L = 903.3 x 0.005, about
  // 4.52. The grey row takes the cube root branch and gives about 49.5.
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
    SCOPED_TRACE(c.xyz[1]);
    ASSERT_EQ(0, PYXMMColorTransform::DoTransformToLab(space, c.xyz, lab));
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(c.lab[i], lab[i], c.tolerance) << i;
  }
  // The two branches meet at epsilon.
  const double eps = 216.0 / 24389.0;
  const double below[3] = {0.0, eps, 0.0};
  // The next double above epsilon, so the two inputs fall on either side of the switch with
  // practically no distance between them.
  const double above[3] = {0.0, std::nextafter(eps, 1.0), 0.0};
  double labBelow[3];
  double labAbove[3];
  ASSERT_EQ(0, PYXMMColorTransform::DoTransformToLab(space, below, labBelow));
  ASSERT_EQ(0, PYXMMColorTransform::DoTransformToLab(space, above, labAbove));
  EXPECT_NEAR(labBelow[0], labAbove[0], 1e-9);
  // Both branches give 8 here: 24389 / 27 x 216 / 24389 = 8, and 116 x 6 / 29 - 16 = 8. Only L is
  // compared, as it depends on Y alone.
  EXPECT_NEAR(8.0, labBelow[0], 1e-9);
  delete space;
}

}  // namespace
