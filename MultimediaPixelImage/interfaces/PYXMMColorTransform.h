// Colour transforms: XYZ to CIELAB and colour differences.
#pragma once

#include "PYXMMPIColorSpace.h"

/// Colour-difference formulas of ComputeDeltaE.
enum DELTA_E_METHOD : int {
  DELTA_E_CIE76 = 1,
  DELTA_E_CIE94 = 2,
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

  /// The difference of two CIELAB colours by iMethod into oDelta.
  /// iWeights holds kL, kC, kH (CIE94 and CIEDE2000); iParameter is the
  /// method's extra constant where it has one, and is not used by CIEDE2000.
  /// Returns 0 on success, nonzero (oDelta untouched) for an unknown method.
  static int ComputeDeltaE(const double iLab1[3], const double iLab2[3], DELTA_E_METHOD iMethod, double& oDelta,
                           double iParameter, const double iWeights[3]);
};
