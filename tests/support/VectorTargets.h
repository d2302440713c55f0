// Runs a test body once for every instruction set the library's vector
// loops were compiled for and this machine runs (Highway's emulated target,
// which runs the plain loops, among them on x86-64), so that each target's
// bytes are checked against the test's literal computation in one binary.
#pragma once

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <cstdint>

template <typename Body>
void PYXForEachVectorTarget(Body iBody)
{
  for (const std::int64_t target : hwy::SupportedAndGeneratedTargets()) {
    SCOPED_TRACE(testing::Message() << "instruction set " << hwy::TargetName(target));
    hwy::SetSupportedTargetsForTest(target);
    hwy::GetChosenTarget().Update(hwy::SupportedTargets());
    iBody();
  }
  hwy::SetSupportedTargetsForTest(0);
  hwy::GetChosenTarget().Update(hwy::SupportedTargets());
}
