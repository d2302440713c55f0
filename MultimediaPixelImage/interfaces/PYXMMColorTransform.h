// Colour transforms: XYZ to CIELAB and colour differences.
#pragma once

#include <cstddef>

#include "PYXMMPIColorSpace.h"

/// Colour-difference formulas of ComputeDeltaE.
enum DELTA_E_METHOD : int {
  /// Euclidean distance in CIELAB; the weights are not used.
  DELTA_E_CIE76 = 1,
  /// CIE94 with the graphic-arts constants K1 0.045 and K2 0.015 and kL, kC,
  /// kH from the weights. Not symmetric: the first colour is the reference
  /// whose chroma scales the chroma and hue terms.
  DELTA_E_CIE94 = 2,
  /// CIEDE2000 with kL, kC, kH from the weights; symmetric.
  DELTA_E_CIEDE2000 = 4,
};

class PYXMMColorTransform {
 public:
  /// Converts iInput (three components in the space iSpace describes) to
  /// CIELAB (L, a, b) in oLab. With mode ModeXYZ_D65 the input is CIE XYZ
  /// for a D65 white of Y = 1 and the reference white is Xn 0.95047, Yn 1.0,
  /// Zn 1.08883 (CIE formula, epsilon 216/24389, kappa 24389/27).
  /// Returns 0 on success, nonzero (oLab untouched) for a null or unknown space.
  static int DoTransformToLab(const PYXMMPIColorSpace* iSpace, const double iInput[3], double oLab[3]);

  /// The difference of two CIELAB colours by iMethod into oDelta (in CIELAB
  /// units; about 1 is a just noticeable difference).
  /// iWeights holds kL, kC, kH (CIE94 and CIEDE2000), each above 0; null
  /// means 1, 1, 1. iParameter is accepted for callers that pass one and is
  /// used by none of the three methods.
  /// Returns 0 on success, nonzero (oDelta untouched) for an unknown method,
  /// a null colour or a weight that is not above 0.
  static int ComputeDeltaE(const double iLab1[3], const double iLab2[3], DELTA_E_METHOD iMethod, double& oDelta,
                           double iParameter, const double iWeights[3]);

  /// The CIEDE2000 differences of iCount pairs at once: oDeltas[k] is the
  /// difference of iLab1[k] and iLab2[k], bit for bit what ComputeDeltaE
  /// with DELTA_E_CIEDE2000 and iWeights gives for that pair, only faster
  /// over many pairs. iWeights as there (null means 1, 1, 1). oDeltas may
  /// not overlap the colours. Returns 0 on success, nonzero (oDeltas
  /// untouched) for a null array with iCount above 0 or a weight that is
  /// not above 0.
  static int ComputeDeltaE2000(const double (*iLab1)[3], const double (*iLab2)[3], size_t iCount,
                               const double iWeights[3], double* oDeltas);
};
