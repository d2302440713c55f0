// The 3 x 3 filters, edge detectors, median and morphology by name, with
// the checks of their parameters and input, shared by the tool's filter
// command and the Python module. The checks throw ToolError.
#pragma once

#include <map>
#include <string>

#include "Commands.h"
#include "PYXMMediaRasterProcessor.h"

extern const std::map<std::string, PYXMMIFilterType> kFilterTypes;

/// The pass counts of the filters that take one.
extern const NumberRange kFilterPasses;

/// Refuses a pass count given to a filter that makes one pass.
void CheckFilterPasses(const std::string& iName, bool iPassesGiven);

/// Refuses an image of iFormat that the filter iName does not take, saying
/// which formats it takes.
void CheckFilterInput(const std::string& iName, PYXPixelImageFormat iFormat);
