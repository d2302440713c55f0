// pyxraster: the library's operations on NumPy arrays.
//
// Every function is named as the tool's command and takes the same
// parameters, with the same defaults and ranges; failures raise ValueError
// (bad parameter or image), OSError (a file) or MemoryError with the tool's
// words. Work on pixels runs with the GIL released, so calls from several
// threads run at once (two calls must not share an output array).
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

#include "ArrayImage.h"
#include "BitmapFile.h"
#include "Commands.h"
#include "EpsWriter.h"
#include "GeometryOperations.h"
#include "Group4Data.h"
#include "ImageFiles.h"
#include "PYXMMediaRasterProcessor.h"
#include "SceneFile.h"
#include "ToolError.h"
#include "ostream_withassign.h"

namespace py = pybind11;
using namespace pyxraster;

namespace {

// ---- errors --------------------------------------------------------------

enum class Failure { Value, File };

// Runs iWork with the GIL released and turns the tool's errors into Python
// ones: ValueError, or OSError for the file functions. std::bad_alloc
// becomes MemoryError through pybind11.
template <typename Work>
auto WithoutGil(Failure iKind, Work&& iWork) -> decltype(iWork())
{
  try {
    py::gil_scoped_release release;
    return iWork();
  } catch (const ToolError& e) {
    if (iKind == Failure::File) {
      PyErr_SetString(PyExc_OSError, e.what());
      throw py::error_already_set();
    }
    throw py::value_error(e.what());
  }
}

// Parameter checks that run before any work, with the GIL.
template <typename Check>
void Checked(Check&& iCheck)
{
  try {
    iCheck();
  } catch (const ToolError& e) {
    throw py::value_error(e.what());
  }
}

// iValue as a T, or TypeError saying what was expected (pybind11's own
// message names C++ types).
template <typename T>
T Cast(const py::handle& iValue, const std::string& iExpected)
{
  try {
    return iValue.cast<T>();
  } catch (const py::cast_error&) {
    throw py::type_error(iExpected + ", not " + py::str(py::type::of(iValue).attr("__name__")).cast<std::string>());
  }
}

template <typename Map>
typename Map::mapped_type Lookup(const Map& iMap, const std::string& iName, const std::string& iWhat)
{
  auto found = iMap.find(iName);
  if (found != iMap.end()) return found->second;
  std::string names;
  for (const auto& entry : iMap) names += (names.empty() ? "" : ", ") + entry.first;
  throw py::value_error("bad " + iWhat + " '" + iName + "': use " + names);
}

// ---- the tool's name tables ---------------------------------------------

const std::map<std::string, size_t> kToneArity = {
    {"brightness", 1}, {"contrast", 1}, {"gamma", 1}, {"negative", 0}, {"posterize", 1},
    {"solarize", 1},   {"balance", 3},  {"stretch", 0},
};

const std::map<std::string, PYXMMIGreyType> kGreyTypes = {
    {"luma", GreyLuma},        {"green", GreyGreen},      {"average", GreyAverage}, {"lightness", GreyLightness},
    {"luma-b", GreyLumaB},     {"luma-alt", GreyLumaAlt}, {"luma-c", GreyLumaC},    {"smoothed", GreySmoothed},
};

const std::map<std::string, PYXMMIDitherType> kDitherTypes = {
    {"floyd-steinberg", DitherFloydSteinberg}, {"shiau-fan", DitherShiauFan}, {"jarvis", DitherJarvis},
    {"stucki", DitherStucki},                  {"variable", DitherVariable},  {"threshold", DitherThreshold},
};

const std::map<std::string, PYXMMIMaskType> kMaskTypes = {{"luminance-alpha", MaskLuminanceAlpha},
                                                          {"alpha", MaskAlpha}};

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

const std::map<std::string, PYXMMIMirrorType> kMirrorTypes = {
    {"horizontal", MirrorHorizontal}, {"vertical", MirrorVertical}, {"both", MirrorBoth}};

const std::map<std::string, int> kKernels = {
    {"box", 0}, {"triangle", 1}, {"catmull-rom", 2}, {"mitchell", 3}, {"lanczos3", 4}};

// ---- parameters given as Python values -----------------------------------

// A size as the tool reads it: "WxH", or a (width, height) pair written out
// that way, so that both go through one rule.
void SizeOf(const py::handle& iSize, int& oWidth, int& oHeight)
{
  std::string text;
  if (py::isinstance<py::str>(iSize)) {
    text = iSize.cast<std::string>();
  } else {
    const auto pair = Cast<std::vector<long long>>(iSize, "size: expected (width, height) or 'WIDTHxHEIGHT'");
    if (pair.size() != 2) throw py::value_error("bad size: give (width, height) or 'WIDTHxHEIGHT'");
    text = std::to_string(pair[0]) + "x" + std::to_string(pair[1]);
  }
  Checked([&] { ParseSize(text, "size", oWidth, oHeight); });
}

// A colour as the tool reads it: a string, or channels (0-255) written out
// as "R,G,B[,A]" or "G[,A]".
std::string ColourText(const py::handle& iColour)
{
  if (py::isinstance<py::str>(iColour)) return iColour.cast<std::string>();
  std::string text;
  for (long long channel : Cast<std::vector<long long>>(iColour, "colour: expected a string or channels 0-255"))
    text += (text.empty() ? "" : ",") + std::to_string(channel);
  return text;
}

// ---- operations that change an image in place -----------------------------

// Runs iOperation on a copy of iImage, or on iImage itself (inplace=True),
// or on out=. The library works on the array's own buffer when its layout
// allows; otherwise on a contiguous copy that is copied back. An operation
// that changes the format (filters that make the image grey, grey, dither)
// gives a new array; with out= it must have the result's shape and dtype,
// and in place is then refused, the image left as it was.
py::array InPlace(const std::string& iName, const py::handle& iImage, const py::object& iOut, bool iInPlace,
                  const std::function<void(PYXPixelImage&)>& iOperation)
{
  py::array source = AsArray(iImage);
  const PYXPixelImageFormat format = FormatOfArray(source, "image");
  if (iInPlace && !iOut.is_none()) throw py::value_error(iName + ": give out= or inplace=True, not both");
  std::optional<py::array> target;
  if (iInPlace) target = source;
  if (!iOut.is_none()) {
    if (!py::isinstance<py::array>(iOut)) throw py::value_error(iName + ": out= must be a NumPy array");
    target = py::reinterpret_borrow<py::array>(iOut);
  }
  if (target && !target->writeable())
    throw py::value_error(iName + (iInPlace ? ": cannot work in place: the array is read-only"
                                            : ": out= is read-only"));
  py::module_ numpy = py::module_::import("numpy");
  // The buffer the library works on: the target itself when it can, else a
  // fresh C-ordered copy of the image.
  py::array work;
  const bool sameLayout = target && target->dtype().is(source.dtype()) && target->ndim() == source.ndim() &&
                          std::equal(source.shape(), source.shape() + source.ndim(), target->shape());
  if (format != Bilevel && sameLayout && HasLibraryLayout(*target)) {
    if (!target->is(source)) numpy.attr("copyto")(*target, source);
    work = *target;
  } else {
    work = numpy.attr("array")(source, py::arg("order") = "C");
  }
  ArrayImage image(work, "image");
  const void* buffer = work.data();
  WithoutGil(Failure::Value, [&] { iOperation(image.Image()); });
  PYXPixelImage& result = image.Image();
  const void* pixels = PYXIsFloatFormat(format) ? static_cast<const void*>(result.GetFloatingPixelsToRead())
                                       : static_cast<const void*>(result.GetPixelsToRead());
  const bool unchanged = format != Bilevel && result.GetFormat() == format && pixels == buffer;
  py::array answer = unchanged ? work : ArrayFromImage(result);
  if (!target || answer.is(*target)) return answer;
  const bool fits = answer.dtype().is(target->dtype()) && answer.ndim() == target->ndim() &&
                    std::equal(answer.shape(), answer.shape() + answer.ndim(), target->shape());
  if (!fits) {
    const std::string shape = py::str(answer.attr("shape")).cast<std::string>();
    const std::string what = std::string(FormatName(result.GetFormat())) + " " + shape;
    if (iInPlace) throw py::value_error(iName + ": cannot work in place: the result is " + what);
    throw py::value_error(iName + ": the result is " + what + ", out= has the shape " +
                          py::str(target->attr("shape")).cast<std::string>() + " and dtype " +
                          target->dtype().attr("name").cast<std::string>());
  }
  numpy.attr("copyto")(*target, answer);
  return *target;
}

// ---- resize kernels given as Python callables ----------------------------

// A PYXMMGenericFilter whose Evaluate calls a Python function. The engine
// calls it while building its weights tables, with the GIL released; each
// call takes the GIL for itself. The first error is kept as the thread's
// pending Python error and every later call returns 0 without calling.
class PythonKernel : public PYXMMGenericFilter {
 public:
  PythonKernel(py::object iFunction, double iWidth) : PYXMMGenericFilter(iWidth), _function(std::move(iFunction)) {}
  ~PythonKernel() override
  {
    py::gil_scoped_acquire gil;
    _function = py::object();
  }

  double Evaluate(double iX) override
  {
    py::gil_scoped_acquire gil;
    if (_failed) return 0.0;
    PyObject* value = PyObject_CallFunction(_function.ptr(), "d", iX);
    const double result = value ? PyFloat_AsDouble(value) : -1.0;
    Py_XDECREF(value);
    if (PyErr_Occurred()) {
      _failed = true;
      return 0.0;
    }
    return result;
  }
  bool Failed() const { return _failed; }

 private:
  py::object _function;
  bool _failed = false;
};

// The widest kernel a callable may declare: the weights tables grow with
// it, and no usual kernel is wider than a few pixels.
constexpr double kMaxKernelWidth = 1024.0;

ImageHandle ResizeWithKernel(const PYXPixelImage& iImage, int iWidth, int iHeight, PYXMMGenericFilter& ioKernel)
{
  // As the tool's resize does: grey through RGB and back, LA through RGBA.
  PYXPixelImageFormat work = iImage.GetFormat();
  PYXPixelImageFormat back = work;
  if (work == L || work == Bilevel) work = RGB, back = L;
  if (work == LA) work = RGBA;
  ImageHandle source(iImage.Duplicate(work));
  if (!source) throw ToolError("resize: cannot convert the image");
  PYXMMResizeEngine engine(&ioKernel);
  ImageHandle result(engine.scale(source.get(), static_cast<unsigned>(iWidth), static_cast<unsigned>(iHeight)));
  if (!result) throw ToolError("resize failed");
  if (back != work && result->ChangeFormat(back) != 0) throw ToolError("resize: cannot convert the result");
  return result;
}

// ---- compare ---------------------------------------------------------------

struct CompareResult {
  int width = 0, height = 0;
  std::string format;
  double threshold = 0;
  int count = 0;
  double percent = 0, mean = 0, stddev = 0, max = 0;
  std::optional<double> median;
  bool differ = false;
  py::array differences;
};

// The comparator takes two images of one format, RGB, RGBA or float; other
// pairs go to a common one, as the tool's compare does.
PYXPixelImageFormat CommonFormat(PYXPixelImageFormat iFirst, PYXPixelImageFormat iSecond)
{
  if (iFirst == iSecond && (iFirst == RGB || iFirst == RGBA || PYXIsFloatFormat(iFirst))) return iFirst;
  if (PYXIsFloatFormat(iFirst) || PYXIsFloatFormat(iSecond))
    return iFirst == RGBAFloat || iSecond == RGBAFloat || iFirst == RGBA || iSecond == RGBA ? RGBAFloat : RGBFloat;
  return RGB;
}

CompareResult Compare(const py::handle& iFirst, const py::handle& iSecond, double iThreshold, int iOutliers)
{
  if (!(iThreshold > 0)) throw py::value_error("bad threshold: it must be above 0");
  if (iOutliers < 0) throw py::value_error("bad outliers: it must not be negative");
  ArrayImage first(iFirst, "first image"), second(iSecond, "second image");
  if (first.Width() != second.Width() || first.Height() != second.Height())
    throw py::value_error("compare: the images differ in size: " + std::to_string(first.Width()) + " x " +
                          std::to_string(first.Height()) + " and " + std::to_string(second.Width()) + " x " +
                          std::to_string(second.Height()));
  const PYXPixelImageFormat format = CommonFormat(first.Format(), second.Format());
  CompareResult r;
  r.width = first.Width();
  r.height = first.Height();
  r.format = FormatName(format);
  r.threshold = iThreshold;
  py::array_t<double> differences({r.height, r.width});
  double* differencesOut = differences.mutable_data();
  double median = 0;
  WithoutGil(Failure::Value, [&] {
    auto common = [&](ArrayImage& ioImage, const char* iWhich) {
      ImageHandle converted;
      if (ioImage.Image().GetFormat() == format) return converted;
      converted.reset(ioImage.Image().Duplicate(format));
      if (!converted) throw ToolError(std::string("cannot convert the ") + iWhich + " image to " + FormatName(format));
      return converted;
    };
    ImageHandle firstCommon = common(first, "first"), secondCommon = common(second, "second");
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
      std::filesystem::remove_all(folder, error);
    } else {
      done = PYXPixelImageComparator::ImageLabCompare(a, b, "", iThreshold, iOutliers, r.mean, r.count, r.percent,
                                                      r.stddev, r.max, median, table);
    }
    std::unique_ptr<double, void (*)(void*)> owned(table, [](void* p) { ::operator delete(p); });
    if (!done) throw ToolError("compare failed");
    std::memcpy(differencesOut, table, sizeof(double) * static_cast<size_t>(r.width) * r.height);
  });
  if (!PYXIsFloatFormat(format)) r.median = median;
  r.differ = r.count > 0;
  r.differences = std::move(differences);
  return r;
}

// ---- print streams ---------------------------------------------------------

// Collects what the encoders write to their narrow stream.
class Text {
 public:
  Text() : _stream(&_buffer) {}
  ostream_withassign& Stream() { return _stream; }
  std::string Take() { return _buffer.str(); }

 private:
  std::stringbuf _buffer;
  ostream_withassign _stream;
};

py::bytes Decoded(HRESULT (*iDecode)(const unsigned char*, unsigned int, unsigned char*&, unsigned int&, int),
                  const std::string& iData, const std::string& iWhat)
{
  if (iData.size() > 0xFFFFFFFFu) throw py::value_error(iWhat + ": the data is too long");
  std::string decoded = WithoutGil(Failure::Value, [&] {
    const auto* data = reinterpret_cast<const unsigned char*>(iData.data());
    const auto length = static_cast<unsigned int>(iData.size());
    unsigned char* out = nullptr;
    unsigned int outLength = 0;
    // An input that holds no bytes decodes to none (the library calls
    // that a failure: there is no buffer to hand over).
    if (SUCCEEDED(iDecode(data, length, out, outLength, 1)) && outLength == 0) return std::string();
    const HRESULT result = iDecode(data, length, out, outLength, 0);
    std::unique_ptr<unsigned char, void (*)(void*)> owned(out, [](void* p) { ::operator delete(p); });
    if (FAILED(result) || !out) CheckResult(FAILED(result) ? result : E_FAIL, iWhat);
    return std::string(reinterpret_cast<const char*>(out), outLength);
  });
  return py::bytes(decoded);
}

}  // namespace

PYBIND11_MODULE(pyxraster, m)
{
  // Each docstring starts with its own signature, in Python's terms.
  py::options options;
  options.disable_function_signatures();
  m.doc() =
      "The raster-image library on NumPy arrays.\n\n"
      "Images are arrays: uint8 (h, w) L, (h, w, 2) LA, (h, w, 3) RGB, (h, w, 4) RGBA; float32 (h, w, 3|4)\n"
      "RGBFloat/RGBAFloat; bool (h, w) Bilevel with True black. Functions are named as the pyxraster tool's\n"
      "commands and take the same parameters; errors raise ValueError, OSError or MemoryError with the\n"
      "tool's words. Results are new arrays; the in-place operations also take out= or inplace=True.";
  m.attr("__version__") = PYX_VERSION;

  m.def(
      "read",
      [](const std::string& iPath) {
        ImageHandle image = WithoutGil(Failure::File, [&] { return LoadImage(iPath); });
        return ArrayFromImage(*image);
      },
      py::arg("path"),
      "read(path) -> ndarray\n\nReads an image file as the tool does: PNG, TIFF, SGI (by content) and ICR (.icr).\n"
      "Raises OSError naming the file when it is missing or cannot be read.");

  m.def(
      "write",
      [](const py::handle& iImage, const std::string& iPath) {
        Checked([&] { CheckOutputName(iPath); });
        ArrayImage image(iImage, "image");
        WithoutGil(Failure::File, [&] { SaveImage(image.Image(), iPath); });
      },
      py::arg("image"), py::arg("path"),
      "write(image, path) -> None\n\nWrites an image in the format its extension names: .tif/.tiff, .png, "
      ".rgb/.sgi/.rgba/.bw.\nThe file is written under a temporary name and renamed, so a failure leaves no "
      "partial file.\nValueError for an unknown extension, OSError when writing fails.");

  m.def(
      "tone",
      [](const py::handle& iImage, const std::string& iOperation, const py::args& iValues, const std::string& iChannels,
         const py::object& iOut, bool iInPlace) {
        auto arity = kToneArity.find(iOperation);
        if (arity == kToneArity.end()) Lookup(kToneArity, iOperation, "tone operation");
        std::vector<float> v;
        for (const py::handle value : iValues) v.push_back(Cast<float>(value, iOperation + ": expected numbers"));
        if (v.size() != arity->second)
          throw py::value_error(iOperation + " takes " + std::to_string(arity->second) + " value(s), got " +
                                std::to_string(v.size()));
        int mask = 0;
        Checked([&] { mask = ParseChannels(iChannels); });
        if (iOperation == "posterize" && v[0] < 0)
          throw py::value_error("bad posterize level count: must not be negative");
        return InPlace(iOperation, iImage, iOut, iInPlace, [&](PYXPixelImage& ioImage) {
          using P = PYXMMediaImageProcessor;
          HRESULT result = S_OK;
          if (iOperation == "brightness") result = P::Brightness(ioImage, v[0], mask, nullptr, 1);
          else if (iOperation == "contrast") result = P::Contrast(ioImage, v[0], mask, nullptr, 1);
          else if (iOperation == "gamma") result = P::Gamma(ioImage, v[0], mask, nullptr, 1);
          else if (iOperation == "negative") result = P::Negative(ioImage, mask, nullptr, 1);
          else if (iOperation == "posterize")
            result = P::Posterize(ioImage, static_cast<unsigned int>(v[0]), mask, nullptr, 1);
          else if (iOperation == "solarize") result = P::Solarize(ioImage, v[0], mask, nullptr, 1);
          else if (iOperation == "balance") result = P::Balance(ioImage, v[0], v[1], v[2], nullptr, 1);
          else result = P::StretchHistogram(ioImage, mask, nullptr, 1);
          CheckResult(result, iOperation);
        });
      },
      py::arg("image"), py::arg("operation"), py::kw_only(), py::arg("channels") = "all",
      py::arg("out") = py::none(), py::arg("inplace") = false,
      "tone(image, operation, *values, channels='all', out=None, inplace=False) -> ndarray\n\n"
      "Changes the tone of an 8-bit image: brightness L, contrast L, gamma G, negative, posterize N,\n"
      "solarize T, balance R G B, stretch. channels: letters l r g b a, or all.");

  m.def(
      "grey",
      [](const py::handle& iImage, const std::string& iType, const py::object& iOut, bool iInPlace) {
        const PYXMMIGreyType type = Lookup(kGreyTypes, iType, "grey type");
        return InPlace("grey", iImage, iOut, iInPlace, [&](PYXPixelImage& ioImage) {
          CheckResult(PYXMMediaImageProcessor::Grey(ioImage, type, nullptr, 1), "grey");
        });
      },
      py::arg("image"), py::arg("type") = "luma", py::kw_only(), py::arg("out") = py::none(),
      py::arg("inplace") = false,
      "grey(image, type='luma', *, out=None, inplace=False) -> ndarray\n\n"
      "Converts a colour or Bilevel image to grey (uint8 (h, w)). type: luma, green, average, lightness,\n"
      "luma-b, luma-alt, luma-c, smoothed (Bilevel only). In place only where the result fits the array.");

  static std::mutex ditherThreshold;
  m.def(
      "dither",
      [](const py::handle& iImage, const std::string& iMethod, int iThreshold, bool iBilevel, const py::object& iOut,
         bool iInPlace) {
        const PYXMMIDitherType type = Lookup(kDitherTypes, iMethod, "dithering method");
        if (iThreshold < 0 || iThreshold > 255)
          throw py::value_error("bad threshold " + std::to_string(iThreshold) + ": it must be from 0 to 255");
        return InPlace("dither", iImage, iOut, iInPlace, [&](PYXPixelImage& ioImage) {
          // The library keeps the threshold process-wide: set and use it
          // under one lock, so that threads dithering at once each get theirs.
          std::lock_guard<std::mutex> lock(ditherThreshold);
          PYXMMediaImageProcessor::SetDitherThreshold(iThreshold);
          CheckResult(PYXMMediaImageProcessor::Dither(ioImage, type, nullptr, iBilevel ? 1 : 0, 1), "dither");
        });
      },
      py::arg("image"), py::arg("method"), py::kw_only(), py::arg("threshold") = 127, py::arg("bilevel") = false,
      py::arg("out") = py::none(), py::arg("inplace") = false,
      "dither(image, method, *, threshold=127, bilevel=False, out=None, inplace=False) -> ndarray\n\n"
      "Reduces an image to black and white: uint8 (h, w) of 0 and 255, or bool (h, w) with bilevel=True.\n"
      "method: floyd-steinberg, shiau-fan, jarvis, stucki, variable, threshold (level 0-255).");

  m.def(
      "mask",
      [](const py::handle& iImage, const py::handle& iMask, const std::string& iType) {
        const PYXMMIMaskType type = Lookup(kMaskTypes, iType, "mask type");
        ArrayImage image(iImage, "image"), maskImage(iMask, "mask");
        if (image.Width() != maskImage.Width() || image.Height() != maskImage.Height())
          throw py::value_error("mask: the mask is " + std::to_string(maskImage.Width()) + " x " +
                                std::to_string(maskImage.Height()) + ", the image " + std::to_string(image.Width()) +
                                " x " + std::to_string(image.Height()) + ": they must be the same size");
        ImageHandle result = WithoutGil(Failure::Value, [&] {
          auto rgba = [](ArrayImage& ioImage) {
            ImageHandle converted;
            if (ioImage.Format() != RGBA) {
              converted.reset(ioImage.Image().Duplicate(RGBA));
              if (!converted) throw ToolError("cannot convert the image to RGBA");
            }
            return converted;
          };
          ImageHandle a = rgba(image), b = rgba(maskImage);
          ImageHandle masked(PYXMMediaImageProcessor::Mask(a ? *a : image.Image(), b ? *b : maskImage.Image(), type,
                                                           nullptr));
          if (!masked) throw ToolError("mask failed");
          return masked;
        });
        return ArrayFromImage(*result);
      },
      py::arg("image"), py::arg("mask"), py::arg("type") = "luminance-alpha",
      "mask(image, mask, type='luminance-alpha') -> ndarray\n\n"
      "An RGBA copy of image whose alpha is scaled by mask (the same size; both taken as RGBA).\n"
      "type: luminance-alpha (factor from the mask's luminance and alpha) or alpha (0 where its alpha is 0).");

  m.def(
      "filter",
      [](const py::handle& iImage, const std::string& iName, int iPasses, const py::object& iOut, bool iInPlace) {
        const PYXMMIFilterType type = Lookup(kFilterTypes, iName, "filter");
        if (iPasses < 1) throw py::value_error("bad passes " + std::to_string(iPasses) + ": it must be at least 1");
        const PYXPixelImageFormat format = FormatOfArray(AsArray(iImage), "image");
        return InPlace("filter", iImage, iOut, iInPlace, [&](PYXPixelImage& ioImage) {
          CheckResult(PYXMMediaImageProcessor::Filter(ioImage, type, iPasses, nullptr, 1),
                      "filter " + iName + " on a " + FormatName(format) + " image");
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
          if (ioImage.GetFormat() != RGBA && ioImage.ChangeFormat(RGBA) != 0)
            throw ToolError("convolve: cannot convert the image to RGBA");
          CheckResult(PYXMMediaImageProcessor::LinearConvolveMatrix(ioImage, rows, values.data()), "convolve");
        });
      },
      py::arg("image"), py::arg("matrix"), py::kw_only(), py::arg("out") = py::none(), py::arg("inplace") = false,
      "convolve(image, matrix, *, out=None, inplace=False) -> ndarray\n\n"
      "Filters with a square matrix of odd size (any 2-D array-like), applied as a correlation (not flipped)\n"
      "and normalised by its sum. The result is RGBA.");

  m.def(
      "resize",
      [](const py::handle& iImage, const py::handle& iSize, const py::object& iKernel) {
        int width = 0, height = 0;
        SizeOf(iSize, width, height);
        std::string name;
        py::object function;
        double kernelWidth = 0;
        if (py::isinstance<py::str>(iKernel)) {
          name = iKernel.cast<std::string>();
          Lookup(kKernels, name, "kernel");
        } else if (py::isinstance<py::tuple>(iKernel) && py::len(iKernel) == 2) {
          function = iKernel[py::int_(0)];
          kernelWidth = Cast<double>(iKernel[py::int_(1)], "kernel width: expected a number");
        } else if (PyCallable_Check(iKernel.ptr()) && py::hasattr(iKernel, "width")) {
          function = iKernel;
          kernelWidth = Cast<double>(iKernel.attr("width"), "kernel width: expected a number");
        } else {
          throw py::value_error("bad kernel: give a name, a callable with a width attribute, or (callable, width)");
        }
        if (function) {
          if (!PyCallable_Check(function.ptr())) throw py::value_error("bad kernel: it is not callable");
          if (!(kernelWidth > 0 && kernelWidth <= kMaxKernelWidth))
            throw py::value_error("bad kernel width: it must be above 0 and at most 1024");
        }
        ArrayImage image(iImage, "image");
        std::unique_ptr<PythonKernel> kernel;
        if (function) kernel = std::make_unique<PythonKernel>(function, kernelWidth);
        ImageHandle result;
        try {
          result = WithoutGil(Failure::Value, [&] {
            return kernel ? ResizeWithKernel(image.Image(), width, height, *kernel)
                          : ResizeImage(image.Image(), width, height, name);
          });
        } catch (const py::value_error&) {
          if (kernel && kernel->Failed()) throw py::error_already_set();
          throw;
        }
        if (kernel && kernel->Failed()) throw py::error_already_set();
        return ArrayFromImage(*result);
      },
      py::arg("image"), py::arg("size"), py::arg("kernel") = "lanczos3",
      "resize(image, size, kernel='lanczos3') -> ndarray\n\n"
      "Resamples to an exact size (aspect ratio not kept). size: (width, height) or 'WxH'. kernel: box,\n"
      "triangle, catmull-rom, mitchell, lanczos3, or any callable f(x) -> float with a width attribute (its\n"
      "support half-width in source pixels), or a pair (f, width). L and Bilevel come back as L, LA as RGBA.\n"
      "A callable is called while the weights are built, with the GIL; an error it raises is raised here.");

  m.def(
      "fit",
      [](const py::handle& iImage, const py::handle& iSize, const py::object& iBackground) {
        int width = 0, height = 0;
        SizeOf(iSize, width, height);
        const std::string background = iBackground.is_none() ? std::string() : ColourText(iBackground);
        if (!background.empty()) Checked([&] { ParseColour(background, "background"); });
        ArrayImage image(iImage, "image");
        ImageHandle result =
            WithoutGil(Failure::Value, [&] { return FitImage(image.Image(), width, height, background); });
        return ArrayFromImage(*result);
      },
      py::arg("image"), py::arg("size"), py::arg("background") = py::none(),
      "fit(image, size, background=None) -> ndarray\n\n"
      "Scales into a rectangle (at least 2 x 2) with the aspect ratio kept, centred. The margins are\n"
      "background (a colour as the tool takes it, or channels 0-255), else black with alpha 0.");

  m.def(
      "mirror",
      [](const py::handle& iImage, const std::string& iDirection, const py::object& iOut, bool iInPlace) {
        const PYXMMIMirrorType type = Lookup(kMirrorTypes, iDirection, "direction");
        return InPlace("mirror", iImage, iOut, iInPlace, [&](PYXPixelImage& ioImage) {
          CheckResult(PYXMMediaImageProcessor::Mirror(ioImage, type, nullptr, 1), "mirror");
        });
      },
      py::arg("image"), py::arg("direction"), py::kw_only(), py::arg("out") = py::none(), py::arg("inplace") = false,
      "mirror(image, direction, *, out=None, inplace=False) -> ndarray\n\n"
      "Flips left to right (horizontal), top to bottom (vertical) or both. Float images flip vertically only.");

  m.def(
      "crop",
      [](const py::handle& iImage, const py::object& iColour) {
        const std::string colour = iColour.is_none() ? std::string() : ColourText(iColour);
        if (!colour.empty()) Checked([&] { ParseColour(colour, "colour"); });
        ArrayImage image(iImage, "image");
        ImageHandle result = WithoutGil(Failure::Value, [&] { return CropImage(image.Image(), colour, nullptr); });
        return ArrayFromImage(*result);
      },
      py::arg("image"), py::arg("colour") = py::none(),
      "crop(image, colour=None) -> ndarray\n\n"
      "Cuts away uniform borders of colour, or of the colour the corners agree on (L, LA, RGB, RGBA).\n"
      "ValueError when no border colour is clear or nothing would remain.");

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
      .def("__bool__", [](const CompareResult& r) { return r.differ; })
      .def("__repr__", [](const CompareResult& r) {
        std::ostringstream text;
        text.precision(17);
        text << "CompareResult(width=" << r.width << ", height=" << r.height << ", format='" << r.format
             << "', threshold=" << r.threshold << ", count=" << r.count << ", percent=" << r.percent
             << ", mean=" << r.mean << ", stddev=" << r.stddev << ", max=" << r.max << ", median=";
        if (r.median) text << *r.median; else text << "None";
        text << ", differ=" << (r.differ ? "True" : "False") << ")";
        return text.str();
      });

  m.def("compare", &Compare, py::arg("first"), py::arg("second"), py::kw_only(), py::arg("threshold") = 1e-9,
        py::arg("outliers") = 0,
        "compare(first, second, *, threshold=1e-9, outliers=0) -> CompareResult\n\n"
        "Compares two images of one size: CIEDE2000 for 8-bit images (alpha ignored), Euclidean distance for\n"
        "float ones (median None). threshold: smallest difference counted, above 0; outliers: mark entries\n"
        "more than this many standard deviations from the mean (0: none). The result is true when they differ.");

  m.def(
      "draw",
      [](const std::string& iScene, const std::string& iName) {
        ImageHandle result = WithoutGil(Failure::Value, [&] { return RenderScene(iScene, iName); });
        return ArrayFromImage(*result);
      },
      py::arg("scene"), py::arg("name") = "scene",
      "draw(scene, name='scene') -> ndarray\n\n"
      "Renders scene text (the tool's scene file format, one command per line) into a new RGBA array.\n"
      "name names the scene in messages: 'NAME:LINE: what is wrong'.");

  m.def(
      "g4_encode",
      [](const py::handle& iImage) {
        ArrayImage image(iImage, "image");
        const std::string data = WithoutGil(Failure::Value, [&] { return EncodeGroup4(PackImage(image.Image())); });
        return py::bytes(data);
      },
      py::arg("image"),
      "g4_encode(image) -> bytes\n\nRaw CCITT Group 4 (T.6) data of an image taken as black and white (True, or a "
      "grey level\nbelow 128, is black), ending with the end-of-block code.");

  m.def(
      "g4_decode",
      [](const py::bytes& iData, const py::handle& iSize) {
        int width = 0, height = 0;
        SizeOf(iSize, width, height);
        const std::string data = iData;
        ImageHandle image =
            WithoutGil(Failure::Value, [&] { return UnpackImage(DecodeGroup4(data, width, height, "data")); });
        return ArrayFromImage(*image);
      },
      py::arg("data"), py::arg("size"),
      "g4_decode(data, size) -> ndarray\n\nDecodes raw Group 4 data of a bitmap of size (width, height) or 'WxH' "
      "into bool (h, w).\nValueError when the data is damaged or does not fill the size.");

  m.def(
      "eps",
      [](const py::handle& iImage, bool iRle, bool iMask, double iDpi, const std::string& iTitle) {
        ArrayImage image(iImage, "image");
        EpsOptions options;
        options.runLength = iRle;
        options.mask = iMask;
        options.dpi = iDpi;
        options.title = iTitle;
        const std::string text = WithoutGil(Failure::Value, [&] { return MakeEps(image.Image(), options); });
        return py::bytes(text);
      },
      py::arg("image"), py::kw_only(), py::arg("rle") = false, py::arg("mask") = false, py::arg("dpi") = 72.0,
      py::arg("title") = "",
      "eps(image, *, rle=False, mask=False, dpi=72.0, title='') -> bytes\n\n"
      "Encapsulated PostScript showing the image (ASCII85 data, run-length coded with rle, pixels of alpha\n"
      "0 unpainted with mask), dpi pixels per inch, above 0.");

  m.def(
      "bmp",
      [](const py::handle& iImage) {
        ArrayImage image(iImage, "image");
        const std::string data = WithoutGil(Failure::Value, [&] { return ExportBmp(image.Image()); });
        return py::bytes(data);
      },
      py::arg("image"),
      "bmp(image) -> bytes\n\nA 24-bit .bmp file of the image, made through the library's bitmap handle export.");

  m.def(
      "ascii85_encode",
      [](const py::bytes& iData) {
        const std::string data = iData;
        const std::string text = WithoutGil(Failure::Value, [&] {
          Text out;
          DumpASCII85(out.Stream(), reinterpret_cast<const unsigned char*>(data.data()), data.size());
          return out.Take();
        });
        return py::bytes(text);
      },
      py::arg("data"),
      "ascii85_encode(data) -> bytes\n\nASCII85 text of data as the print stream writer makes it (line breaks, no "
      "'~>' marker).");

  m.def(
      "ascii85_decode", [](const py::bytes& iText) { return Decoded(ASCII85Decode, iText, "ascii85 decoding"); },
      py::arg("text"),
      "ascii85_decode(text) -> bytes\n\nThe bytes of ASCII85 text (blanks skipped, '~>' ends a group). ValueError "
      "for bad text.");

  m.def(
      "rle_encode",
      [](const py::handle& iImage) {
        ArrayImage image(iImage, "image");
        const std::string text = WithoutGil(Failure::Value, [&] {
          Text out;
          // Alpha mode 0: every byte of the pixels, alpha included, top row first.
          if (RunLengthEncode(out.Stream(), 0, &image.Image(), 0, 0) != 1)
            throw ToolError("run-length coding failed: images of format " +
                            std::string(FormatName(image.Format())) + " have no bytes to code");
          return out.Take();
        });
        return py::bytes(text);
      },
      py::arg("image"),
      "rle_encode(image) -> bytes\n\nThe pixel bytes of an L, LA, RGB or RGBA image, top row first, run-length "
      "coded with the end\nbyte 128 and then ASCII85 encoded, as the print stream writer makes them.");

  m.def(
      "rle_decode", [](const py::bytes& iData) { return Decoded(RunLengthDecode, iData, "run-length decoding"); },
      py::arg("data"),
      "rle_decode(data) -> bytes\n\nThe bytes of run-length data (not ASCII85 text: decode that first); the end "
      "byte 128 or the\nend of the data ends it.");
}
