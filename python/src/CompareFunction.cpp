// compare: the comparator's statistics and difference array.
#include "Functions.h"

#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "ArrayImage.h"
#include "Commands.h"
#include "ImageFiles.h"
#include "PYXMMediaRasterProcessor.h"
#include "Support.h"

namespace pyxraster {

namespace {

// Compare fills this one field at a time and Python gets it read-only. median stays empty for
// float formats and reaches Python as None; differ is derived from count, so the two have to be
// set together. pictures stays empty unless a folder was given.
struct CompareResult {
  int width = 0, height = 0;
  std::string format;
  double threshold = 0;
  int count = 0;
  double percent = 0, mean = 0, stddev = 0, max = 0;
  std::optional<double> median;
  bool differ = false;
  py::array differences;
  std::vector<std::string> pictures;
};

struct PictureOptions {
  std::string folder;  ///< empty: no pictures
  double scale = 10.0;
  bool colourScale = false;
  bool relative = false;
};

// The difference pictures, as the tool's compare -d writes them: the two
// images go as TIFF into a fresh temporary folder, named "first" and
// "second", and the comparator reads them back and writes its pictures
// into iOptions.folder. Returns their paths.
std::vector<std::string> WritePictures(const PYXPixelImage& iFirst, const PYXPixelImage& iSecond, double iThreshold,
                                       int iOutliers, const PictureOptions& iOptions)
{
  namespace fs = std::filesystem;
  // The error_code overloads keep the filesystem calls from throwing their own exceptions. What
  // decides is the directory test: a folder that already exists passes, while a path that names a
  // regular file ends in the ToolError.
  std::error_code error;
  fs::create_directories(iOptions.folder, error);
  if (!fs::is_directory(iOptions.folder, error))
    throw ToolError("cannot write pictures into '" + iOptions.folder + "': not a folder");
  std::random_device random;
  // The working copies have fixed names, so comparisons running at the same time need a folder
  // each; the random number in the name keeps them apart.
  const fs::path work = fs::temp_directory_path(error) / ("pyxraster-compare-" + std::to_string(random()));
  fs::create_directories(work, error);
  // Removes the working folder on every way out of the function, the throws below included. The
  // destructor ignores errors through an error_code, because an exception leaving it during
  // unwinding would end the process.
  struct Cleanup {
    fs::path path;
    ~Cleanup()
    {
      std::error_code ignored;
      fs::remove_all(path, ignored);
    }
  } cleanup{work};
  const std::string copy1 = (work / "first.tif").string(), copy2 = (work / "second.tif").string();
  if (iFirst.WriteToFile("TIFF", copy1.c_str()) != 0 || iSecond.WriteToFile("TIFF", copy2.c_str()) != 0)
    throw ToolError("compare: cannot write working copies into " + work.string());
  // Trailing slashes are dropped, so "out//" becomes "out"; the size test keeps the root folder
  // "/" from becoming empty.
  std::string folder = iOptions.folder;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  // ImageCompare needs somewhere to put its statistics, but they are dropped here: the ones
  // reported to Python come from the comparison in memory that Compare has already made.
  double mean = 0, percent = 0, stddev = 0, max = 0, median = 0;
  int count = 0;
  if (!PYXPixelImageComparator::ImageCompare(copy1.c_str(), copy2.c_str(), folder.c_str(), iThreshold, iOutliers,
                                             iOptions.scale, mean, count, percent, stddev, max, median,
                                             iOptions.colourScale, iOptions.relative))
    throw ToolError("compare failed");
  // The picture names contain the stems of the two working copies, so renaming first.tif or
  // second.tif above means changing these names too.
  const fs::path base(folder);
  std::vector<std::string> pictures = {(base / "xAbsolutediff_first_second.TIFF").string()};
  if (iOptions.relative) pictures.push_back((base / "xRelativediff_first_second.TIFF").string());
  if (PYXIsFloatFormat(iFirst.GetFormat())) {
    pictures.push_back((base / "iLDR1.TIFF").string());
    pictures.push_back((base / "iLDR2.TIFF").string());
  }
  // One missing picture fails the whole call, so the returned list names only paths where a
  // regular file was found.
  for (const std::string& picture : pictures)
    if (!fs::is_regular_file(picture, error)) throw ToolError("compare: cannot write '" + picture + "'");
  return pictures;
}

// The comparator takes two images of one format, RGB, RGBA or float; other
// pairs go to a common one, as the tool's compare does.
PYXPixelImageFormat CommonFormat(PYXPixelImageFormat iFirst, PYXPixelImageFormat iSecond)
{
  // Equal formats are kept only when the comparator takes them: two L images fall through to RGB
  // at the end.
  if (iFirst == iSecond && (iFirst == RGB || iFirst == RGBA || PYXIsFloatFormat(iFirst))) return iFirst;
  // One float image makes the pair float, and RGBA or RGBAFloat on either side adds alpha: RGB
  // with RGBFloat gives RGBFloat, RGBA with RGBFloat gives RGBAFloat. LA does not count as alpha
  // here, so LA with RGBFloat gives RGBFloat.
  if (PYXIsFloatFormat(iFirst) || PYXIsFloatFormat(iSecond))
    return iFirst == RGBAFloat || iSecond == RGBAFloat || iFirst == RGBA || iSecond == RGBA ? RGBAFloat : RGBFloat;
  // RGB with RGBA also ends here, so the alpha of a mixed 8-bit pair takes no part in the
  // comparison.
  return RGB;
}

// The order matters: parameters and sizes are checked first, then the images are compared in
// memory for the statistics and the difference array, and only after that are pictures written, so
// a failed comparison leaves none behind.
CompareResult Compare(const py::handle& iFirst, const py::handle& iSecond, double iThreshold, int iOutliers,
                      const std::optional<std::string>& iPictures, double iScale, bool iColourScale, bool iRelative)
{
  Checked([&] {
    CheckNumber(kCompareThresholds, iThreshold, "threshold");
    CheckNumber(kCompareScales, iScale, "scale");
    CheckNumber(kOutlierCounts, iOutliers, "outliers");
  });
  // "No pictures" is held as an empty folder name. A caller who passes an empty name must
  // therefore be refused on the next line, or the request would be dropped silently.
  const PictureOptions pictures{iPictures.value_or(""), iScale, iColourScale, iRelative};
  if (iPictures && iPictures->empty()) throw py::value_error("bad pictures: give a folder");
  ArrayImage first(iFirst, "first image"), second(iSecond, "second image");
  // The difference array is sized from the first image alone and pairs pixels by position, so both
  // dimensions have to agree before anything is compared.
  if (first.Width() != second.Width() || first.Height() != second.Height())
    throw py::value_error("compare: the images differ in size: " + std::to_string(first.Width()) + " x " +
                          std::to_string(first.Height()) + " and " + std::to_string(second.Width()) + " x " +
                          std::to_string(second.Height()));
  const PYXPixelImageFormat format = CommonFormat(first.Format(), second.Format());
  CompareResult r;
  r.width = first.Width();
  r.height = first.Height();
  r.format = PYXFormatName(format);
  r.threshold = iThreshold;
  // The array is created and its data pointer taken while the GIL is still held; the block below
  // then writes through the plain pointer without touching a Python object. The shape is rows
  // first, so a 640 x 480 image gives (480, 640).
  py::array_t<double> differences({r.height, r.width});
  double* differencesOut = differences.mutable_data();
  double median = 0;
  // These live outside the block because WritePictures uses the converted images again later. An
  // empty reference means that the image already had the common format and is used directly.
  PYXReference<PYXPixelImage> firstCommon, secondCommon;
  WithoutGil(Failure::Value, [&] {
    // Duplicates an image only when its format differs from the common one, which saves a copy in
    // the usual case of two equal formats and leaves the caller's image unconverted.
    auto common = [&](ArrayImage& ioImage, const char* iWhich) {
      PYXReference<PYXPixelImage> converted;
      if (ioImage.Image().GetFormat() == format) return converted;
      converted.reset(ioImage.Image().Duplicate(format));
      if (!converted) throw ToolError(std::string("cannot convert the ") + iWhich + " image to " + PYXFormatName(format));
      return converted;
    };
    firstCommon = common(first, "first");
    secondCommon = common(second, "second");
    PYXPixelImage* a = firstCommon ? firstCommon.get() : &first.Image();
    PYXPixelImage* b = secondCommon ? secondCommon.get() : &second.Image();
    double* table = nullptr;
    unsigned char done = 0;
    if (PYXIsFloatFormat(format)) {
      // The float comparison also writes two previews into a folder; keep
      // them out of sight in a temporary one.
      std::error_code error;
      std::random_device random;
      const std::filesystem::path folder =
          std::filesystem::temp_directory_path(error) / ("pyxraster-previews-" + std::to_string(random()));
      std::filesystem::create_directories(folder, error);
      done = PYXPixelImageComparator::ImageHDRCompare(a, b, folder.string().c_str(), iThreshold, iOutliers, r.mean,
                                                      r.count, r.percent, r.stddev, r.max, median, table);
      // The folder goes before done is tested, so the previews disappear after a failed comparison
      // as well.
      std::filesystem::remove_all(folder, error);
    } else {
      done = PYXPixelImageComparator::ImageLabCompare(a, b, "", iThreshold, iOutliers, r.mean, r.count, r.percent,
                                                      r.stddev, r.max, median, table);
    }
    // Ownership of the table is taken before done is tested, so a table left by a failed
    // comparison is released too; a pointer that is still null is left alone. The memory goes back
    // through plain operator delete.
    std::unique_ptr<double, void (*)(void*)> owned(table, [](void* p) { ::operator delete(p); });
    if (!done) throw ToolError("compare failed");
    // One double for each pixel: 640 x 480 copies 307200 values, 2457600 bytes. The product is
    // computed in size_t, so large dimensions do not overflow int.
    std::memcpy(differencesOut, table, sizeof(double) * static_cast<size_t>(r.width) * r.height);
  });
  // The images are passed in their common format, so WritePictures can judge both by the format of
  // the first. Failures count as file failures here, unlike those of the comparison above.
  if (!pictures.folder.empty())
    r.pictures = WithoutGil(Failure::File, [&] {
      return WritePictures(firstCommon ? *firstCommon : first.Image(), secondCommon ? *secondCommon : second.Image(),
                           iThreshold, iOutliers, pictures);
    });
  if (!PYXIsFloatFormat(format)) r.median = median;
  // Differences below the threshold are not counted, so two images that differ only by less than
  // it come out as equal.
  r.differ = r.count > 0;
  r.differences = std::move(differences);
  return r;
}

}  // namespace

void BindCompareFunction(py::module_& m)
{
  py::class_<CompareResult>(m, "CompareResult",
                            "The statistics of compare; differences is float64 (h, w): the difference where it is\n"
                            "at least the threshold, else 0, or 1000 for an outlier.")
      .def_readonly("width", &CompareResult::width)
      .def_readonly("height", &CompareResult::height)
      .def_readonly("format", &CompareResult::format)
      .def_readonly("threshold", &CompareResult::threshold)
      .def_readonly("count", &CompareResult::count)
      .def_readonly("percent", &CompareResult::percent)
      .def_readonly("mean", &CompareResult::mean)
      .def_readonly("stddev", &CompareResult::stddev)
      .def_readonly("max", &CompareResult::max)
      .def_readonly("median", &CompareResult::median)
      .def_readonly("differ", &CompareResult::differ)
      .def_readonly("differences", &CompareResult::differences)
      .def_readonly("pictures", &CompareResult::pictures)
      .def("__bool__", [](const CompareResult& r) { return r.differ; })
      .def("__repr__", [](const CompareResult& r) {
        std::ostringstream text;
        // Seventeen significant digits are enough to read a double back exactly; the price is that
        // 0.1 prints as 0.10000000000000001.
        text.precision(17);
        text << "CompareResult(width=" << r.width << ", height=" << r.height << ", format='" << r.format
             << "', threshold=" << r.threshold << ", count=" << r.count << ", percent=" << r.percent
             << ", mean=" << r.mean << ", stddev=" << r.stddev << ", max=" << r.max << ", median=";
        if (r.median) text << *r.median; else text << "None";
        text << ", differ=" << (r.differ ? "True" : "False") << ")";
        return text.str();
      });
  // pybind11 pairs these arguments with Compare's parameters by position, so both lists have to
  // keep the same order.
  m.def("compare", &Compare, py::arg("first"), py::arg("second"), py::kw_only(), py::arg("threshold") = 1e-9,
        py::arg("outliers") = 0, py::arg("pictures") = py::none(), py::arg("scale") = 10.0,
        py::arg("colour_scale") = false, py::arg("relative") = false,
        "compare(first, second, *, threshold=1e-9, outliers=0, pictures=None, scale=10.0, colour_scale=False,\n"
        "        relative=False) -> CompareResult\n\n"
        "Compares two images of one size: CIEDE2000 for 8-bit images (alpha ignored), Euclidean distance for\n"
        "float ones (median None). threshold: smallest difference counted, above 0; outliers: mark entries\n"
        "more than this many standard deviations from the mean (0: none). The result is true when they differ.\n"
        "With pictures (a folder, made when missing) the difference pictures are written there as the tool's\n"
        "compare -d writes them, for images named first and second (xAbsolutediff_first_second.TIFF; with\n"
        "relative also xRelativediff_...; float images also iLDR1/iLDR2.TIFF); scale is the difference drawn\n"
        "at full strength, above 0; colour_scale draws blue-green-red. Their paths are in result.pictures.");
}

}  // namespace pyxraster
