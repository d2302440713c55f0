// tone, grey, dither and mask.
#include "Functions.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "ArrayImage.h"
#include "Commands.h"
#include "ImageFiles.h"
#include "PYXMMediaRasterProcessor.h"
#include "Support.h"

namespace pyxraster {

namespace {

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

}  // namespace

void BindToneFunctions(py::module_& m)
{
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
          CheckResult(result, iOperation, ioImage.GetFormat());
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
          const PYXPixelImageFormat format = ioImage.GetFormat();
          CheckResult(PYXMMediaImageProcessor::Grey(ioImage, type, nullptr, 1), "grey", format);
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
          const PYXPixelImageFormat format = ioImage.GetFormat();
          CheckResult(PYXMMediaImageProcessor::Dither(ioImage, type, nullptr, iBilevel ? 1 : 0, 1), "dither", format);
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
        PYXReference<PYXPixelImage> result = WithoutGil(Failure::Value, [&] {
          auto rgba = [](ArrayImage& ioImage) {
            PYXReference<PYXPixelImage> converted;
            if (ioImage.Format() != RGBA) {
              converted.reset(ioImage.Image().Duplicate(RGBA));
              if (!converted) throw ToolError("cannot convert the image to RGBA");
            }
            return converted;
          };
          PYXReference<PYXPixelImage> a = rgba(image), b = rgba(maskImage);
          PYXReference<PYXPixelImage> masked(PYXMMediaImageProcessor::Mask(a ? *a : image.Image(), b ? *b : maskImage.Image(), type,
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
}

}  // namespace pyxraster
