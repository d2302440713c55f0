// resize (with kernels written in Python), fit, mirror and crop.
#include "Functions.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ArrayImage.h"
#include "Commands.h"
#include "GeometryOperations.h"
#include "ImageFiles.h"
#include "PYXMMediaRasterProcessor.h"
#include "Support.h"

namespace pyxraster {

namespace {

const std::map<std::string, PYXMMIMirrorType> kMirrorTypes = {
    {"horizontal", MirrorHorizontal}, {"vertical", MirrorVertical}, {"both", MirrorBoth}};

// Only the names count in resize: it looks a name up to have it checked, then passes the name
// itself to ResizeImage.
const std::map<std::string, int> kKernels = {
    {"box", 0}, {"triangle", 1}, {"catmull-rom", 2}, {"mitchell", 3}, {"lanczos3", 4}};

// A PYXMMGenericFilter whose Evaluate calls a Python function. The engine
// calls it while building its weights tables, with the GIL released; each
// call takes the GIL for itself. The first error is kept as the thread's
// pending Python error and every later call returns 0 without calling.
class PythonKernel : public PYXMMGenericFilter {
 public:
  PythonKernel(py::object iFunction, double iWidth) : PYXMMGenericFilter(iWidth), _function(std::move(iFunction)) {}
  // Giving up a Python reference needs the GIL. The member is emptied in the body because members
  // are destroyed after it, when gil has already been released.
  ~PythonKernel() override
  {
    py::gil_scoped_acquire gil;
    _function = py::object();
  }

  double Evaluate(double iX) override
  {
    py::gil_scoped_acquire gil;
    // Python code must not be called while an error is pending, and the pending error is the one
    // that has to reach the caller.
    if (_failed) return 0.0;
    PyObject* value = PyObject_CallFunction(_function.ptr(), "d", iX);
    // PyFloat_AsDouble returns -1.0 on failure, but a kernel may also return -1.0 as a real value.
    // PyErr_Occurred below therefore decides, which covers both an exception in the function and a
    // result that is not a number.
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

// Works on a duplicate, so the caller's image keeps its pixels and format. ioKernel is passed on
// by pointer and has to outlive the engine.
PYXReference<PYXPixelImage> ResizeWithKernel(const PYXPixelImage& iImage, int iWidth, int iHeight, PYXMMGenericFilter& ioKernel)
{
  // As the tool's resize does: grey through RGB and back, LA through RGBA.
  PYXPixelImageFormat work = iImage.GetFormat();
  PYXPixelImageFormat back = work;
  // For grey input back is set as well: L and Bilevel are scaled as RGB and both return as L, so a
  // Bilevel image does not come back as Bilevel. RGB input leaves back equal to work, and the
  // final conversion is skipped.
  if (work == L || work == Bilevel) work = RGB, back = L;
  if (work == LA) work = RGBA;
  PYXReference<PYXPixelImage> source(iImage.Duplicate(work));
  if (!source) throw ToolError("resize: cannot convert the image");
  PYXMMResizeEngine engine(&ioKernel);
  PYXReference<PYXPixelImage> result(engine.scale(source.get(), static_cast<unsigned>(iWidth), static_cast<unsigned>(iHeight)));
  if (!result) throw ToolError("resize failed");
  if (back != work && result->ChangeFormat(back) != 0) throw ToolError("resize: cannot convert the result");
  return result;
}

}  // namespace

void BindGeometryFunctions(py::module_& m)
{
  m.def(
      "resize",
      [](const py::handle& iImage, const py::handle& iSize, const py::object& iKernel) {
        int width = 0, height = 0;
        SizeOf(iSize, width, height);
        std::string name;
        py::object function;
        double kernelWidth = 0;
        // The forms are told apart in this order: a name, a pair, a callable with a width
        // attribute. A name leaves function empty, and that later selects ResizeImage instead of
        // ResizeWithKernel.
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
          // This test matters for the pair form, whose first item has not been checked yet.
          if (!PyCallable_Check(function.ptr())) throw py::value_error("bad kernel: it is not callable");
          // Written as a negated range so that NaN is refused too, because every comparison with
          // it is false. A width of exactly 1024 passes.
          if (!(kernelWidth > 0 && kernelWidth <= kMaxKernelWidth))
            throw py::value_error("bad kernel width: it must be above 0 and at most 1024");
        }
        ArrayImage image(iImage, "image");
        std::unique_ptr<PythonKernel> kernel;
        // Built while the GIL is held, since copying function counts a Python reference. It is
        // owned outside the GIL-free block so that Failed() can still be asked afterwards.
        if (function) kernel = std::make_unique<PythonKernel>(function, kernelWidth);
        PYXReference<PYXPixelImage> result;
        // After an error in the Python function the resize goes on with zeros and may fail because
        // of them. The caller should then see the function's own exception and not "resize
        // failed", so the pending error takes precedence over the value_error.
        try {
          result = WithoutGil(Failure::Value, [&] {
            return kernel ? ResizeWithKernel(image.Image(), width, height, *kernel)
                          : ResizeImage(image.Image(), width, height, name);
          });
        } catch (const py::value_error&) {
          if (kernel && kernel->Failed()) throw py::error_already_set();
          throw;
        }
        // The resize may also finish although the kernel failed. Its image is then worthless, and
        // returning with a Python error still pending would break the call.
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
        // An empty text stands for "no background", and only a given colour is parsed. The parsing
        // serves as a check before the image is wrapped; FitImage receives the text itself.
        const std::string background = iBackground.is_none() ? std::string() : ColourText(iBackground);
        if (!background.empty()) Checked([&] { ParseColour(background, "background"); });
        ArrayImage image(iImage, "image");
        PYXReference<PYXPixelImage> result =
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
        // InPlace decides whether ioImage lies on the caller's array or on a copy, so the lambda
        // flips its pixels without having to know about out= or inplace.
        return InPlace("mirror", iImage, iOut, iInPlace, [&](PYXPixelImage& ioImage) {
          CheckResult(PYXMMediaImageProcessor::Mirror(ioImage, type, nullptr, 1), "mirror", ioImage.GetFormat());
        });
      },
      py::arg("image"), py::arg("direction"), py::kw_only(), py::arg("out") = py::none(), py::arg("inplace") = false,
      "mirror(image, direction, *, out=None, inplace=False) -> ndarray\n\n"
      "Flips left to right (horizontal), top to bottom (vertical) or both. Float images flip vertically only.");
  m.def(
      "crop",
      [](const py::handle& iImage, const py::object& iColour) {
        const std::string colour = iColour.is_none() ? std::string() : ColourText(iColour);
        // A wrong colour is reported before any work on the image. Without a colour the empty text
        // goes on to CropImage, which then looks to the corners.
        if (!colour.empty()) Checked([&] { ParseColour(colour, "colour"); });
        ArrayImage image(iImage, "image");
        PYXReference<PYXPixelImage> result = WithoutGil(Failure::Value, [&] {
          // CropImage fills these two, but they are dropped here: Python sees from the shape of
          // the returned array whether something was cut.
          std::string report;
          bool cut = false;
          return CropImage(image.Image(), colour, report, cut);
        });
        return ArrayFromImage(*result);
      },
      py::arg("image"), py::arg("colour") = py::none(),
      "crop(image, colour=None) -> ndarray\n\n"
      "Cuts away uniform borders of colour, or of the colour the corners agree on (L, LA, RGB, RGBA).\n"
      "ValueError when no border colour is clear or nothing would remain.");
}

}  // namespace pyxraster
