/*
 * Maps filter names to the library's filter types and refuses, by throwing ToolError, settings
 * that a filter cannot use. The two checks are independent of each other and neither runs a
 * filter. One needs just the name and whether a pass count was given, so it can run before an
 * image is loaded; the other needs the image's format.
 */
#include "FilterOperations.h"

#include "ToolError.h"

const std::map<std::string, PYXMMIFilterType> kFilterTypes = {
    {"mean", FilterMean},
    {"smooth-light", FilterSmoothLight},
    {"gaussian", FilterGaussian},
    {"soften", FilterSoften},
    {"sharpen-light", FilterSharpenLight},
    {"sharpen-medium", FilterSharpenMedium},
    {"sharpen", FilterSharpen},
    {"sharpen-strong", FilterSharpenStrong},
    {"antialias", FilterAntialias},
    {"sharpen-all", FilterSharpenAll},
    {"sobel", FilterSobel},
    {"prewitt", FilterPrewitt},
    {"isotropic", FilterIsotropic},
    {"prewitt-compass", FilterPrewittCompass},
    {"compass", FilterCompass},
    {"roberts", FilterRoberts},
    {"laplacian", FilterLaplacian},
    {"sobel-horizontal", FilterSobelHorizontal},
    {"sobel-vertical", FilterSobelVertical},
    {"prewitt-horizontal", FilterPrewittHorizontal},
    {"prewitt-vertical", FilterPrewittVertical},
    {"median", FilterMedian},
    {"erode", FilterErode},
    {"dilate", FilterDilate},
    {"open", FilterOpen},
    {"close", FilterClose},
};

const NumberRange kFilterPasses{1, 1000, false, true};

namespace {

// The filters the kernel engine runs, the only ones that take a pass count;
// the others make one pass whatever it is.
bool TakesPasses(PYXMMIFilterType iType)
{
  // Both ranges rest on the order of the enumerators in PYXMMIFilterType: a value inserted between
  // their ends counts as taking passes.
  return (iType >= FilterMean && iType <= FilterSharpenAll) || iType == FilterLaplacian ||
         (iType >= FilterSobelHorizontal && iType <= FilterPrewittVertical);
}

}  // namespace

void CheckFilterPasses(const std::string& iName, bool iPassesGiven)
{
  // The name must be a key of kFilterTypes, since at() throws std::out_of_range for another, and
  // not ToolError.
  if (iPassesGiven && !TakesPasses(kFilterTypes.at(iName)))
    throw ToolError("--passes does not apply to " + iName + ", which makes one pass");
}

void CheckFilterInput(const std::string& iName, PYXPixelImageFormat iFormat)
{
  const std::string format = PYXFormatName(iFormat);
  if (iName == "erode" || iName == "dilate" || iName == "open" || iName == "close") {
    if (iFormat != L) throw ToolError(iName + " needs a grey (L) image; this one is " + format + ": convert it with grey first");
    return;
  }
  // Median returns before the general test below, which would let LA and RGBA through.
  if (iName == "median") {
    if (iFormat != L && iFormat != RGB) throw ToolError("median needs an L or RGB image; this one is " + format);
    return;
  }
  // find() == 0 tests for a prefix, so sobel-vertical and prewitt-compass count here too. These
  // filters pass in whatever format the image has.
  const bool makesGrey = iName == "laplacian" || iName.find("sobel") == 0 || iName.find("prewitt") == 0 ||
                         iName == "isotropic" || iName == "compass" || iName == "roberts";
  if (!makesGrey && iFormat != L && iFormat != LA && iFormat != RGB && iFormat != RGBA)
    throw ToolError(iName + " needs an 8-bit image (L, LA, RGB or RGBA); this one is " + format);
}
