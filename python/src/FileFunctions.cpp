// read and write: image files as the tool reads and writes them.
#include "Functions.h"

#include <string>
#include <vector>

#include "ArrayImage.h"
#include "Commands.h"
#include "ImageFiles.h"
#include "PYXMMediaRasterProcessor.h"
#include "Support.h"

namespace pyxraster {

void BindFileFunctions(py::module_& m)
{
  m.def(
      "read",
      [](const std::string& iPath) {
        PYXReference<PYXPixelImage> image = WithoutGil(Failure::File, [&] { return LoadImage(iPath); });
        return ArrayFromImage(*image);
      },
      py::arg("path"),
      "read(path) -> ndarray\n\nReads an image file as the tool does: PNG, TIFF, SGI (by content) and ICR (.icr).\n"
      "Raises OSError naming the file when it is missing or cannot be read.");
  m.def(
      "write",
      [](const py::handle& iImage, const std::string& iPath) {
        Checked([&] { CheckOutputFormat(iPath); });
        ArrayImage image(iImage, "image");
        WithoutGil(Failure::File, [&] { SaveImage(image.Image(), iPath); });
      },
      py::arg("image"), py::arg("path"),
      "write(image, path) -> None\n\nWrites an image in the format its extension names: .tif/.tiff, .png, "
      ".rgb/.sgi/.rgba/.bw.\nThe file is written under a temporary name and renamed, so a failure leaves no "
      "partial file.\nValueError for an unknown extension, OSError when writing fails.");
}

}  // namespace pyxraster
