// Small helpers shared by the geometry tests.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "PYXMMGenericFilter.h"
#include "PYXPixelImage.h"
#include "TestImages.h"

// A kernel given as a function, for kernels made up for one test.
class FunctionFilter : public PYXMMGenericFilter {
 public:
  FunctionFilter(double iWidth, std::function<double(double)> iFunction)
      : PYXMMGenericFilter(iWidth), _function(std::move(iFunction))
  {
  }
  double Evaluate(double iX) override { return _function(iX); }

 private:
  std::function<double(double)> _function;
};
