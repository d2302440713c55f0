// filter and convolve.
#include "Functions.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ArrayImage.h"
#include "Commands.h"
#include "FilterOperations.h"
#include "ImageFiles.h"
#include "PYXMMediaRasterProcessor.h"
#include "Support.h"

namespace pyxraster {

void BindFilterFunctions(py::module_& m)
{
  m.def(
      "filter",
      [](const py::handle& iImage, const std::string& iName, const std::optional<int>& iPasses, const py::object& iOut,
         bool iInPlace) {
        const PYXMMIFilterType type = Lookup(kFilterTypes, iName, "filter");
        // iPasses stays optional so that CheckFilterPasses can tell a given value from the
        // default; an explicit passes=1 counts as given.
        const int passes = iPasses.value_or(1);
        Checked([&] {
          CheckFilterPasses(iName, iPasses.has_value());
          CheckNumber(kFilterPasses, passes, "passes");
        });
        // The format is taken from the array before InPlace copies anything, so an unsuitable
        // image is refused early. It is also kept for CheckResult, because the filter may change
        // the format of ioImage, as the edge detectors do.
        const PYXPixelImageFormat format = FormatOfArray(AsArray(iImage), "image");
        Checked([&] { CheckFilterInput(iName, format); });
        return InPlace("filter", iImage, iOut, iInPlace, [&](PYXPixelImage& ioImage) {
          CheckResult(PYXMMediaImageProcessor::Filter(ioImage, type, passes, nullptr, 1), "filter " + iName, format);
        });
      },
      py::arg("image"), py::arg("name"), py::kw_only(), py::arg("passes") = py::none(), py::arg("out") = py::none(),
      py::arg("inplace") = false,
      "filter(image, name, *, passes=None, out=None, inplace=False) -> ndarray\n\n"
      "A 3 x 3 filter, an edge detector (the result is grey), median, or morphology (erode, dilate, open,\n"
      "close: grey images only). name as the tool's filter command; passes (1 to 1000, default 1) only for\n"
      "the kernel filters: the edge detectors, median and morphology make one pass and take none.");
  m.def(
      "convolve",
      [](const py::handle& iImage, const py::handle& iMatrix, const py::object& iOut, bool iInPlace) {
        // Converts the values to float and lays the rows out one after another, which lets data()
        // be read as one flat list below.
        py::array_t<float, py::array::c_style | py::array::forcecast> matrix(py::array::ensure(iMatrix));
        // rows stays 0 for input that is not two-dimensional. A 3 x 3 matrix passes and a 4 x 4
        // one fails; an empty 0 x 0 matrix fails as well, since 0 is even.
        const int rows = matrix.ndim() == 2 ? static_cast<int>(matrix.shape(0)) : 0;
        if (matrix.ndim() != 2 || matrix.shape(0) != matrix.shape(1) || rows % 2 == 0)
          throw py::value_error("bad matrix: it must be square with an odd number of rows (got " +
                                std::to_string(matrix.size()) + " values in " + std::to_string(rows) + " rows)");
        // The operation runs without the GIL, when other Python threads could change the matrix,
        // so it gets its own copy.
        std::vector<float> values(matrix.data(), matrix.data() + matrix.size());
        return InPlace("convolve", iImage, iOut, iInPlace, [&](PYXPixelImage& ioImage) {
          // The format is noted before the conversion, so that CheckResult receives the caller's
          // format and not RGBA. As the result is RGBA, InPlace accepts only a uint8 array of
          // shape (h, w, 4) as the target.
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
