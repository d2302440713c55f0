/*
 * Turns Python arguments into the forms the library's operations take, and runs operations that
 * may work in the caller's array. SizeOf and ColourText bring sequences into the textual form, so
 * one parser can judge both spellings. InPlace chooses a buffer, runs the operation on it without
 * the GIL, then tells from the resulting format and pixel address whether the answer is already in
 * place or has to be copied. No state is kept between calls.
 */
#include "Support.h"

#include "ArrayImage.h"
#include "Commands.h"
#include "ImageFiles.h"

namespace pyxraster {

void SizeOf(const py::handle& iSize, int& oWidth, int& oHeight)
{
  std::string text;
  if (py::isinstance<py::str>(iSize)) {
    text = iSize.cast<std::string>();
  } else {
    const auto pair = Cast<std::vector<long long>>(iSize, "size: expected (width, height) or 'WIDTHxHEIGHT'");
    if (pair.size() != 2) throw py::value_error("bad size: give (width, height) or 'WIDTHxHEIGHT'");
    // (640, 480) becomes "640x480". Negative or huge numbers are written out as they are and left
    // for ParseSize to judge.
    text = std::to_string(pair[0]) + "x" + std::to_string(pair[1]);
  }
  Checked([&] { ParseSize(text, "size", oWidth, oHeight); });
}

std::string ColourText(const py::handle& iColour)
{
  if (py::isinstance<py::str>(iColour)) return iColour.cast<std::string>();
  std::string text;
  // [255, 0, 16] becomes "255,0,16". Neither the range nor the number of channels is checked here;
  // the callers pass the text to ParseColour.
  for (long long channel : Cast<std::vector<long long>>(iColour, "colour: expected a string or channels 0-255"))
    text += (text.empty() ? "" : ",") + std::to_string(channel);
  return text;
}

py::array InPlace(const std::string& iName, const py::handle& iImage, const py::object& iOut, bool iInPlace,
                  const std::function<void(PYXPixelImage&)>& iOperation)
{
  // In place on anything but an array would change a temporary copy only.
  if (iInPlace && !py::isinstance<py::array>(iImage))
    throw py::value_error(iName + ": cannot work in place: the image is not a NumPy array");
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
  // With a separate out= array the image is copied into it first and the operation then runs
  // there, so out= has lost its old contents even when the operation fails. Bilevel arrays take
  // the copying branch whatever their layout.
  if (format != Bilevel && sameLayout && HasLibraryLayout(*target)) {
    if (!target->is(source)) numpy.attr("copyto")(*target, source);
    work = *target;
  } else {
    work = numpy.attr("array")(source, py::arg("order") = "C");
  }
  ArrayImage image(work, "image");
  // Remembered because an operation may give the image new pixels; the same address and format
  // afterwards mean that work already holds the result.
  const void* buffer = work.data();
  WithoutGil(Failure::Value, [&] { iOperation(image.Image()); });
  PYXPixelImage& result = image.Image();
  const void* pixels = PYXIsFloatFormat(format) ? static_cast<const void*>(result.GetFloatingPixelsToRead())
                                       : static_cast<const void*>(result.GetPixelsToRead());
  const bool unchanged = format != Bilevel && result.GetFormat() == format && pixels == buffer;
  py::array answer = unchanged ? work : ArrayFromImage(result);
  // Nothing is left to copy when no target was asked for, or when the operation worked in the
  // target itself.
  if (!target || answer.is(*target)) return answer;
  const bool fits = answer.dtype().is(target->dtype()) && answer.ndim() == target->ndim() &&
                    std::equal(answer.shape(), answer.shape() + answer.ndim(), target->shape());
  // copyto would broadcast or cast where it can, so shape and dtype must match exactly first. A
  // grey result of shape (h, w) for an RGB target of shape (h, w, 3) ends here.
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

}  // namespace pyxraster
