// filter and convolve.
#include "Functions.h"

#include <map>
#include <string>
#include <vector>

#include "ArrayImage.h"
#include "Commands.h"
#include "ImageFiles.h"
#include "PYXMMediaRasterProcessor.h"
#include "Support.h"

namespace pyxraster {

namespace {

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

}  // namespace

void BindFilterFunctions(py::module_& m)
{
  m.def(
      "filter",
      [](const py::handle& iImage, const std::string& iName, int iPasses, const py::object& iOut, bool iInPlace) {
        const PYXMMIFilterType type = Lookup(kFilterTypes, iName, "filter");
        if (iPasses < 1) throw py::value_error("bad passes " + std::to_string(iPasses) + ": it must be at least 1");
        const PYXPixelImageFormat format = FormatOfArray(AsArray(iImage), "image");
        return InPlace("filter", iImage, iOut, iInPlace, [&](PYXPixelImage& ioImage) {
          CheckResult(PYXMMediaImageProcessor::Filter(ioImage, type, iPasses, nullptr, 1), "filter " + iName, format);
        });
      },
      py::arg("image"), py::arg("name"), py::kw_only(), py::arg("passes") = 1, py::arg("out") = py::none(),
      py::arg("inplace") = false,
      "filter(image, name, *, passes=1, out=None, inplace=False) -> ndarray\n\n"
      "A 3 x 3 filter, an edge detector (the result is grey), median, or morphology (erode, dilate, open,\n"
      "close: grey images only). name as the tool's filter command; passes at least 1.");
  m.def(
      "convolve",
      [](const py::handle& iImage, const py::handle& iMatrix, const py::object& iOut, bool iInPlace) {
        py::array_t<float, py::array::c_style | py::array::forcecast> matrix(py::array::ensure(iMatrix));
        const int rows = matrix.ndim() == 2 ? static_cast<int>(matrix.shape(0)) : 0;
        if (matrix.ndim() != 2 || matrix.shape(0) != matrix.shape(1) || rows % 2 == 0)
          throw py::value_error("bad matrix: it must be square with an odd number of rows (got " +
                                std::to_string(matrix.size()) + " values in " + std::to_string(rows) + " rows)");
        std::vector<float> values(matrix.data(), matrix.data() + matrix.size());
        return InPlace("convolve", iImage, iOut, iInPlace, [&](PYXPixelImage& ioImage) {
          const PYXPixelImageFormat format = ioImage.GetFormat();
          if (format != RGBA && ioImage.ChangeFormat(RGBA) != 0)
            throw ToolError("convolve: cannot convert the image to RGBA");
          CheckResult(PYXMMediaImageProcessor::LinearConvolveMatrix(ioImage, rows, values.data()), "convolve", format);
        });
      },
      py::arg("image"), py::arg("matrix"), py::kw_only(), py::arg("out") = py::none(), py::arg("inplace") = false,
      "convolve(image, matrix, *, out=None, inplace=False) -> ndarray\n\n"
      "Filters with a square matrix of odd size (any 2-D array-like), applied as a correlation (not flipped)\n"
      "and normalised by its sum. The result is RGBA.");
}

}  // namespace pyxraster
