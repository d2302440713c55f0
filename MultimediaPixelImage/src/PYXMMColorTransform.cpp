#include "PYXMMColorTransform.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegreesPerRadian = 180.0 / kPi;
constexpr double kRadiansPerDegree = kPi / 180.0;

// The CIE's exact rational forms of the two constants, rather than the
// rounded 0.008856 and 903.3, so that both branches of f meet at epsilon.
constexpr double kEpsilon = 216.0 / 24389.0;
constexpr double kKappa = 24389.0 / 27.0;

constexpr double kWhiteX = 0.95047;
constexpr double kWhiteY = 1.0;
constexpr double kWhiteZ = 1.08883;

double LabF(double iRatio)
{
  return iRatio > kEpsilon ? std::cbrt(iRatio) : (kKappa * iRatio + 16.0) / 116.0;
}

double DeltaE76(const double iLab1[3], const double iLab2[3])
{
  const double dL = iLab1[0] - iLab2[0];
  const double da = iLab1[1] - iLab2[1];
  const double db = iLab1[2] - iLab2[2];
  return std::sqrt(dL * dL + da * da + db * db);
}

// Graphic-arts constants K1 = 0.045, K2 = 0.015; the first colour is the
// reference whose chroma scales the chroma and hue terms.
double DeltaE94(const double iLab1[3], const double iLab2[3], const double iWeights[3])
{
  const double c1 = std::sqrt(iLab1[1] * iLab1[1] + iLab1[2] * iLab1[2]);
  const double c2 = std::sqrt(iLab2[1] * iLab2[1] + iLab2[2] * iLab2[2]);
  const double dL = iLab1[0] - iLab2[0];
  const double dC = c1 - c2;
  const double da = iLab1[1] - iLab2[1];
  const double db = iLab1[2] - iLab2[2];
  // dH^2 is a difference of rounded squares and may come out a hair below 0.
  const double dH2 = std::fmax(0.0, da * da + db * db - dC * dC);
  const double sC = 1.0 + 0.045 * c1;
  const double sH = 1.0 + 0.015 * c1;
  const double tL = dL / iWeights[0];
  const double tC = dC / (iWeights[1] * sC);
  const double tH2 = dH2 / (iWeights[2] * iWeights[2] * sH * sH);
  return std::sqrt(tL * tL + tC * tC + tH2);
}

// Hue angle in degrees, 0 to 360; 0 for a neutral colour.
double HueDegrees(double iB, double iA)
{
  if (iA == 0.0 && iB == 0.0) return 0.0;
  double h = std::atan2(iB, iA) * kDegreesPerRadian;
  if (h < 0.0) h += 360.0;
  return h;
}

// CIEDE2000 of up to kStageWidth pairs, worked in stages across the pairs:
// each stage's pairs are independent of one another, so the processor
// overlaps their square roots, divisions and library calls, where one pair
// at a time would wait on each in turn. Every pair goes through exactly
// the operations of the formula in the same order, so the result is the
// one a pair alone would give.
constexpr size_t kStageWidth = 16;

void DeltaE2000Stages(const double (*iLab1)[3], const double (*iLab2)[3], size_t iCount, const double iWeights[3],
                      double* oDeltas)
{
  double c1p[kStageWidth], c2p[kStageWidth], h1p[kStageWidth], h2p[kStageWidth], a1p[kStageWidth],
      a2p[kStageWidth], cMean7[kStageWidth];
  double dhp[kStageWidth], hpMean[kStageWidth], chromaProduct[kStageWidth];

  for (size_t k = 0; k < iCount; ++k) {
    const double a1 = iLab1[k][1], b1 = iLab1[k][2];
    const double a2 = iLab2[k][1], b2 = iLab2[k][2];
    const double c1 = std::sqrt(a1 * a1 + b1 * b1);
    const double c2 = std::sqrt(a2 * a2 + b2 * b2);
    const double cMean = (c1 + c2) / 2.0;
    cMean7[k] = std::pow(cMean, 7.0);
  }
  for (size_t k = 0; k < iCount; ++k) {
    const double b1 = iLab1[k][2], b2 = iLab2[k][2];
    const double g = 0.5 * (1.0 - std::sqrt(cMean7[k] / (cMean7[k] + 6103515625.0)));  // 25^7
    a1p[k] = (1.0 + g) * iLab1[k][1];
    a2p[k] = (1.0 + g) * iLab2[k][1];
    c1p[k] = std::sqrt(a1p[k] * a1p[k] + b1 * b1);
    c2p[k] = std::sqrt(a2p[k] * a2p[k] + b2 * b2);
  }
  for (size_t k = 0; k < iCount; ++k) {
    h1p[k] = HueDegrees(iLab1[k][2], a1p[k]);
    h2p[k] = HueDegrees(iLab2[k][2], a2p[k]);
  }
  for (size_t k = 0; k < iCount; ++k) {
    chromaProduct[k] = c1p[k] * c2p[k];
    // The hue difference is taken the short way round the circle; it is
    // undefined, and set to 0, when either colour is neutral.
    double d = 0.0;
    if (chromaProduct[k] != 0.0) {
      d = h2p[k] - h1p[k];
      if (d > 180.0) d -= 360.0;
      else if (d < -180.0) d += 360.0;
    }
    dhp[k] = d;
    // The mean hue likewise lies on the short arc between the two hues;
    // with a neutral colour it is the plain sum (the other hue).
    double h = h1p[k] + h2p[k];
    if (chromaProduct[k] != 0.0) {
      if (std::fabs(h1p[k] - h2p[k]) <= 180.0) h = h / 2.0;
      else if (h < 360.0) h = (h + 360.0) / 2.0;
      else h = (h - 360.0) / 2.0;
    }
    hpMean[k] = h;
  }
  for (size_t k = 0; k < iCount; ++k) {
    const double L1 = iLab1[k][0], L2 = iLab2[k][0];
    const double h = hpMean[k];
    const double dLp = L2 - L1;
    const double dCp = c2p[k] - c1p[k];
    const double dHp = 2.0 * std::sqrt(chromaProduct[k]) * std::sin(dhp[k] * kRadiansPerDegree / 2.0);
    const double lMean = (L1 + L2) / 2.0;
    const double cpMean = (c1p[k] + c2p[k]) / 2.0;
    const double t = 1.0 - 0.17 * std::cos((h - 30.0) * kRadiansPerDegree) +
                     0.24 * std::cos(2.0 * h * kRadiansPerDegree) +
                     0.32 * std::cos((3.0 * h + 6.0) * kRadiansPerDegree) -
                     0.20 * std::cos((4.0 * h - 63.0) * kRadiansPerDegree);
    const double dTheta = 30.0 * std::exp(-((h - 275.0) / 25.0) * ((h - 275.0) / 25.0));
    const double cpMean7 = std::pow(cpMean, 7.0);
    const double rC = 2.0 * std::sqrt(cpMean7 / (cpMean7 + 6103515625.0));
    const double lOffset2 = (lMean - 50.0) * (lMean - 50.0);
    const double sL = 1.0 + 0.015 * lOffset2 / std::sqrt(20.0 + lOffset2);
    const double sC = 1.0 + 0.045 * cpMean;
    const double sH = 1.0 + 0.015 * cpMean * t;
    const double rT = -std::sin(2.0 * dTheta * kRadiansPerDegree) * rC;

    const double tL = dLp / (iWeights[0] * sL);
    const double tC = dCp / (iWeights[1] * sC);
    const double tH = dHp / (iWeights[2] * sH);
    oDeltas[k] = std::sqrt(tL * tL + tC * tC + tH * tH + rT * tC * tH);
  }
}

// The weights divide; a zero or negative (or NaN) one has no meaning.
bool AreWeights(const double iWeights[3])
{
  return iWeights[0] > 0.0 && iWeights[1] > 0.0 && iWeights[2] > 0.0;
}

constexpr double kUnitWeights[3] = {1.0, 1.0, 1.0};

}  // namespace

int PYXMMColorTransform::DoTransformToLab(const PYXMMPIColorSpace* iSpace, const double iInput[3], double oLab[3])
{
  if (!iSpace || !iInput || !oLab || iSpace->GetMode() != PYXMMPIColorSpace::ModeXYZ_D65) return 1;
  const double fx = LabF(iInput[0] / kWhiteX);
  const double fy = LabF(iInput[1] / kWhiteY);
  const double fz = LabF(iInput[2] / kWhiteZ);
  oLab[0] = 116.0 * fy - 16.0;
  oLab[1] = 500.0 * (fx - fy);
  oLab[2] = 200.0 * (fy - fz);
  return 0;
}

int PYXMMColorTransform::ComputeDeltaE(const double iLab1[3], const double iLab2[3], DELTA_E_METHOD iMethod,
                                       double& oDelta, double iParameter, const double iWeights[3])
{
  (void)iParameter;
  if (!iLab1 || !iLab2) return 1;
  const double* weights = iWeights ? iWeights : kUnitWeights;
  if (!AreWeights(weights)) return 1;
  switch (iMethod) {
    case DELTA_E_CIE76: oDelta = DeltaE76(iLab1, iLab2); return 0;
    case DELTA_E_CIE94: oDelta = DeltaE94(iLab1, iLab2, weights); return 0;
    case DELTA_E_CIEDE2000: {
      const double lab1[1][3] = {{iLab1[0], iLab1[1], iLab1[2]}};
      const double lab2[1][3] = {{iLab2[0], iLab2[1], iLab2[2]}};
      double delta;
      DeltaE2000Stages(lab1, lab2, 1, weights, &delta);
      oDelta = delta;
      return 0;
    }
  }
  return 1;
}

int PYXMMColorTransform::ComputeDeltaE2000(const double (*iLab1)[3], const double (*iLab2)[3], size_t iCount,
                                           const double iWeights[3], double* oDeltas)
{
  if ((!iLab1 || !iLab2 || !oDeltas) && iCount != 0) return 1;
  const double* weights = iWeights ? iWeights : kUnitWeights;
  if (!AreWeights(weights)) return 1;
  for (size_t done = 0; done < iCount; done += kStageWidth)
    DeltaE2000Stages(iLab1 + done, iLab2 + done, std::min(kStageWidth, iCount - done), weights, oDeltas + done);
  return 0;
}
