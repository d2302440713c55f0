// What an operation reports through its progress callback.
#pragma once

#include <vector>

/// The fractions reported to RecordProgress since the last clear().
inline std::vector<float> gProgress;
inline void RecordProgress(float iFraction) { gProgress.push_back(iFraction); }

/// What the row-by-row operations report for iRows rows in all: 0, the
/// running single-precision sum of iStep after each row, then 1.
inline std::vector<float> ExpectedProgress(int iRows, float iStep)
{
  std::vector<float> expected{0.0f};
  float done = 0.0f;
  for (int row = 0; row < iRows; ++row) expected.push_back(done += iStep);
  expected.push_back(1.0f);
  return expected;
}
