// tone, grey, dither and mask.
#include "Functions.h"

#include <map>
#include <optional>
#include <mutex>
#include <string>
#include <vector>

#include "ArrayImage.h"
#include "Commands.h"
#include "ImageFiles.h"
#include "PYXMMediaRasterProcessor.h"
#include "Support.h"
#include "ToneOperations.h"

namespace pyxraster {

// Registers tone, grey, dither and mask on m. The first three pass a lambda to InPlace, which
// settles from out and inplace which image it works on; mask returns a separate RGBA array and so
// takes neither argument. Names and numbers are checked before any pixel work, so a bad argument
// raises with the image untouched.
void BindToneFunctions(py::module_& m)
{
  m.def(
      "tone",
      [](const py::handle& iImage, const std::string& iOperation, const py::args& iValues, const std::string& iChannels,
         const py::object& iOut, bool iInPlace) {
        // The values as Python writes them, so that a refusal quotes them as
        // they were given and the tool's rules read them.
        std::vector<std::string> texts;
        for (const py::handle value : iValues) {
          // The converted number is dropped: the cast is there to refuse what is no number.
          // tone(im, "gamma", "x") raises TypeError "gamma: expected numbers, not str" here,
          // before the text could reach ToneValues.
          Cast<double>(value, iOperation + ": expected numbers");
          texts.push_back(py::str(value).cast<std::string>());
        }
        std::vector<float> v;
        int mask = 0;
        // A ToolError from either parser becomes ValueError here, before InPlace looks at the
        // image.
        Checked([&] {
          v = ToneValues(iOperation, texts);
          mask = ParseChannels(iChannels);
        });
        // Compares with the default's own text, so channels='all' written out by the caller counts
        // as not given.
        const bool channelsGiven = iChannels != "all";
        // The lambda refers to v, mask and the strings of this call, so it may run only while the
        // call lasts.
        return InPlace(iOperation, iImage, iOut, iInPlace, [&](PYXPixelImage& ioImage) {
          CheckToneInput(ioImage, iOperation, iChannels, channelsGiven, mask);
          RunTone(ioImage, iOperation, v, mask);
        });
      },
      py::arg("image"), py::arg("operation"), py::kw_only(), py::arg("channels") = "all",
      py::arg("out") = py::none(), py::arg("inplace") = false,
      "tone(image, operation, *values, channels='all', out=None, inplace=False) -> ndarray\n\n"
      "Changes the tone of an 8-bit image: brightness L (-1 to 1), contrast K (-1 to 1), gamma G (0.0001 to 3),\n"
      "negative, posterize N (2 to 255), solarize T (a fraction 0 to 1, or a level above 1 up to 255),\n"
      "balance R G B (each -1 to 1), stretch. channels: letters l r g b a, or all.");
  m.def(
      "grey",
      [](const py::handle& iImage, const std::optional<std::string>& iType, const py::object& iOut, bool iInPlace) {
        // None is looked up as luma, but iType itself stays empty so that CheckGreyInput can tell
        // a chosen type from the default. An unknown name raises ValueError listing the names in
        // the map.
        const PYXMMIGreyType type = Lookup(kGreyTypes, iType.value_or("luma"), "grey type");
        return InPlace("grey", iImage, iOut, iInPlace, [&](PYXPixelImage& ioImage) {
          // Read before the conversion, which can change ioImage's format: CheckResult is given
          // the format the image started with.
          const PYXPixelImageFormat format = ioImage.GetFormat();
          CheckGreyInput(format, iType.value_or("luma"), iType.has_value());
          CheckResult(PYXMMediaImageProcessor::Grey(ioImage, type, nullptr, 1), "grey", format);
        });
      },
      py::arg("image"), py::arg("type") = py::none(), py::kw_only(), py::arg("out") = py::none(),
      py::arg("inplace") = false,
      "grey(image, type=None, *, out=None, inplace=False) -> ndarray\n\n"
      "Converts a colour or Bilevel image to grey (uint8 (h, w)). type: luma, green, average, lightness,\n"
      "luma-b, luma-alt, luma-c (None: luma), smoothed (Bilevel only, which takes no other type).\n"
      "In place only where the result fits the array.");
  // Static because the lambda below uses it on every later call, long after BindToneFunctions has
  // returned.
  static std::mutex ditherThreshold;
  m.def(
      "dither",
      [](const py::handle& iImage, const std::string& iMethod, const std::optional<int>& iThreshold, bool iBilevel,
         const py::object& iOut, bool iInPlace) {
        const PYXMMIDitherType type = Lookup(kDitherTypes, iMethod, "dithering method");
        const int threshold = iThreshold.value_or(kDefaultDitherThreshold);
        Checked([&] {
          // This check is told whether a threshold was given, not its value, so passing
          // threshold=127 differs from leaving it out.
          CheckDitherThreshold(iMethod, iThreshold.has_value());
          CheckNumber(kDitherThresholds, threshold, "threshold");
        });
        return InPlace("dither", iImage, iOut, iInPlace, [&](PYXPixelImage& ioImage) {
          // The library keeps the threshold process-wide: set and use it
          // under one lock, so that threads dithering at once each get theirs.
          std::lock_guard<std::mutex> lock(ditherThreshold);
          // The narrowing relies on the range check above: without it 256 would become 0.
          PYXMMediaImageProcessor::SetDitherThreshold(static_cast<unsigned char>(threshold));
          const PYXPixelImageFormat format = ioImage.GetFormat();
          CheckResult(PYXMMediaImageProcessor::Dither(ioImage, type, nullptr, iBilevel ? 1 : 0, 1), "dither", format);
        });
      },
      py::arg("image"), py::arg("method"), py::kw_only(), py::arg("threshold") = py::none(), py::arg("bilevel") = false,
      py::arg("out") = py::none(), py::arg("inplace") = false,
      "dither(image, method, *, threshold=None, bilevel=False, out=None, inplace=False) -> ndarray\n\n"
      "Reduces an image to black and white: uint8 (h, w) of 0 and 255, or bool (h, w) with bilevel=True.\n"
      "method: floyd-steinberg, shiau-fan, jarvis, stucki, variable (these compare with 128), threshold\n"
      "(threshold: its level, a whole number 0 to 255, default 127; the other methods take none).");
  m.def(
      "mask",
      [](const py::handle& iImage, const py::handle& iMask, const std::string& iType) {
        const PYXMMIMaskType type = Lookup(kMaskTypes, iType, "mask type");
        // Both arrays are wrapped while the GIL is held, and the wrappers outlive the block below
        // that runs without it.
        ArrayImage image(iImage, "image"), maskImage(iMask, "mask");
        if (image.Width() != maskImage.Width() || image.Height() != maskImage.Height())
          throw py::value_error("mask: the mask is " + std::to_string(maskImage.Width()) + " x " +
                                std::to_string(maskImage.Height()) + ", the image " + std::to_string(image.Width()) +
                                " x " + std::to_string(image.Height()) + ": they must be the same size");
        // Nothing in this block may touch a Python object. Failures are thrown as ToolError, which
        // WithoutGil turns into ValueError once it holds the GIL again.
        PYXReference<PYXPixelImage> result = WithoutGil(Failure::Value, [&] {
          auto rgba = [](ArrayImage& ioImage) {
            PYXReference<PYXPixelImage> converted;
            // An array that is RGBA already gives back an empty reference and is not copied.
            if (ioImage.Format() != RGBA) {
              converted.reset(ioImage.Image().Duplicate(RGBA));
              if (!converted) throw ToolError("cannot convert the image to RGBA");
            }
            return converted;
          };
          // a and b keep the converted copies alive until Mask has returned; where one is empty,
          // the array's own image is passed instead.
          PYXReference<PYXPixelImage> a = rgba(image), b = rgba(maskImage);
          PYXReference<PYXPixelImage> masked(PYXMMediaImageProcessor::Mask(a ? *a : image.Image(), b ? *b : maskImage.Image(), type,
                                                           nullptr));
          if (!masked) throw ToolError("mask failed");
          return masked;
        });
        // Making the array needs the GIL, so it waits until WithoutGil has returned.
        return ArrayFromImage(*result);
      },
      py::arg("image"), py::arg("mask"), py::arg("type") = "luminance-alpha",
      "mask(image, mask, type='luminance-alpha') -> ndarray\n\n"
      "An RGBA copy of image whose alpha is scaled by mask (the same size; both taken as RGBA).\n"
      "type: luminance-alpha (factor from the mask's luminance and alpha) or alpha (0 where its alpha is 0).");
}

}  // namespace pyxraster
