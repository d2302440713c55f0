// read and write: image files as the tool reads and writes them.
#include "Functions.h"

#include <optional>
#include <string>
#include <vector>

#include "ArrayImage.h"
#include "Commands.h"
#include "ImageFiles.h"
#include "PYXMMediaRasterProcessor.h"
#include "PYXPixelLimit.h"
#include "Support.h"

namespace pyxraster {

void BindFileFunctions(py::module_& m)
{
  m.def(
      "read",
      [](const std::string& iPath) {
        // The path is already a C++ string, so loading needs no Python object and can run without
        // the GIL. The array is built only after the GIL is back, since creating it is a Python
        // operation.
        PYXReference<PYXPixelImage> image = WithoutGil(Failure::File, [&] { return LoadImage(iPath); });
        return ArrayFromImage(*image);
      },
      py::arg("path"),
      "read(path) -> ndarray\n\nReads an image file as the tool does, recognised by its content: PNG, TIFF, JPEG,\n"
      "WebP, GIF, BMP, PNM, TGA and SGI, and ICR (.icr). Raises OSError naming the file when it is missing\n"
      "or cannot be read, also when its header declares more pixels than the pixel limit (set_pixel_limit).");
  m.def(
      "write",
      [](const py::handle& iImage, const std::string& iPath) {
        // The extension is checked first, so a wrong one is reported before the image is examined
        // or anything is written.
        Checked([&] { CheckOutputFormat(iPath); });
        ArrayImage image(iImage, "image");
        // The image is wrapped while the GIL is held; inside the block only the wrapper and the
        // C++ path are used.
        WithoutGil(Failure::File, [&] { SaveImage(image.Image(), iPath); });
      },
      py::arg("image"), py::arg("path"),
      "write(image, path) -> None\n\nWrites an image in the format its extension names: .tif/.tiff, .png, "
      ".rgb/.sgi/.rgba/.bw, .jpg, .webp.\nThe file is written under a temporary name and renamed, so a failure leaves no "
      "partial file.\nValueError for an unknown extension, OSError when writing fails.");
  // The limit is the library's, for the whole process, as the tool's
  // --max-pixels sets it.
  m.def(
      "set_pixel_limit",
      [](const std::optional<unsigned long long>& iPixels) {
        // Zero is refused because the next line uses it to stand for None, which restores the
        // default. Negative numbers never get here: pybind11 cannot convert them to an unsigned
        // type and raises TypeError.
        if (iPixels && *iPixels == 0) throw py::value_error("pixel limit: bad value '0': use a whole number above 0");
        PYXSetPixelLimit(iPixels.value_or(0));
      },
      py::arg("pixels"),
      "set_pixel_limit(pixels) -> None\n\nThe largest width x height that read accepts from a file's header, for\n"
      "the whole process (as the tool's --max-pixels); None restores the default, 2**28.");
  m.def(
      "get_pixel_limit", [] { return static_cast<unsigned long long>(PYXGetPixelLimit()); },
      "get_pixel_limit() -> int\n\nThe largest width x height that read accepts from a file's header (set_pixel_limit).");
}

}  // namespace pyxraster
