#include <map>
#include <memory>
#include <vector>

#include "Commands.h"
#include "ImageFiles.h"
#include "PYXMMediaRasterProcessor.h"
#include "Progress.h"
#include "ToolError.h"

namespace {

struct ToneOptions {
  std::string input;
  std::string output;
  std::string operation;
  InputOptions read;
  std::vector<float> values;
  std::string channels = "all";
};

// Number of values each tone operation takes.
const std::map<std::string, size_t> kToneArity = {
    {"brightness", 1}, {"contrast", 1}, {"gamma", 1}, {"negative", 0}, {"posterize", 1},
    {"solarize", 1},   {"balance", 3},  {"stretch", 0},
};

HRESULT RunTone(PYXPixelImage& ioImage, const ToneOptions& iOptions)
{
  const int mask = ParseChannels(iOptions.channels);
  const std::vector<float>& v = iOptions.values;
  const std::string& op = iOptions.operation;
  using P = PYXMMediaImageProcessor;
  if (op == "brightness") return P::Brightness(ioImage, v[0], mask, nullptr, 1);
  if (op == "contrast") return P::Contrast(ioImage, v[0], mask, nullptr, 1);
  if (op == "gamma") return P::Gamma(ioImage, v[0], mask, nullptr, 1);
  if (op == "negative") return P::Negative(ioImage, mask, nullptr, 1);
  if (op == "posterize") {
    if (v[0] < 0) throw ToolError("bad posterize level count: must not be negative");
    return P::Posterize(ioImage, static_cast<unsigned int>(v[0]), mask, nullptr, 1);
  }
  if (op == "solarize") return P::Solarize(ioImage, v[0], mask, nullptr, 1);
  if (op == "balance") return P::Balance(ioImage, v[0], v[1], v[2], nullptr, 1);
  return P::StretchHistogram(ioImage, mask, nullptr, 1);
}

const std::map<std::string, PYXMMIGreyType> kGreyTypes = {
    {"luma", GreyLuma},           {"green", GreyGreen},   {"average", GreyAverage}, {"lightness", GreyLightness},
    {"luma-b", GreyLumaB},        {"luma-alt", GreyLumaAlt}, {"luma-c", GreyLumaC}, {"smoothed", GreySmoothed},
};

const std::map<std::string, PYXMMIDitherType> kDitherTypes = {
    {"floyd-steinberg", DitherFloydSteinberg}, {"shiau-fan", DitherShiauFan}, {"jarvis", DitherJarvis},
    {"stucki", DitherStucki},                  {"variable", DitherVariable},  {"threshold", DitherThreshold},
};

const std::map<std::string, PYXMMIMaskType> kMaskTypes = {{"luminance-alpha", MaskLuminanceAlpha},
                                                          {"alpha", MaskAlpha}};

ImageHandle LoadAsRGBA(const std::string& iPath, const InputOptions& iRead)
{
  ImageHandle image = LoadImage(iPath, iRead);
  if (image->GetFormat() != RGBA && image->ChangeFormat(RGBA) != 0)
    throw ToolError("cannot convert '" + iPath + "' to RGBA");
  return image;
}

}  // namespace

void RegisterToneCommands(CLI::App& ioApp)
{
  auto tone = std::make_shared<ToneOptions>();
  CLI::App* command = ioApp.add_subcommand(
      "tone", "Change the tone of an 8-bit image: brightness L, contrast L, gamma G, negative, posterize N, "
              "solarize T, balance R G B, stretch");
  command->add_option("input", tone->input, "Image file (PNG, TIFF, SGI or ICR)")->required();
  AddInputOptions(command, tone->read);
  command->add_option("output", tone->output, "Output file (.tif, .png, .rgb)")->required();
  command->add_option("operation", tone->operation, "Tone operation")
      ->required()
      ->check(CLI::IsMember(KeysOf(kToneArity)));
  command->add_option("values", tone->values, "The operation's values");
  command->add_option("-c,--channels", tone->channels, "Channels to change: letters l r g b a, or all");
  command->callback([tone] {
    const size_t arity = kToneArity.at(tone->operation);
    if (tone->values.size() != arity)
      throw ToolError(tone->operation + " takes " + std::to_string(arity) + " value(s), got " +
                      std::to_string(tone->values.size()));
    CheckOutputName(tone->output);
    ImageHandle image = LoadImage(tone->input, tone->read);
    CheckResult(RunTone(*image, *tone), tone->operation);
    SaveImage(*image, tone->output);
  });

  auto grey = std::make_shared<std::pair<std::string, std::string>>();
  auto greyType = std::make_shared<std::string>("luma");
  auto greyRead = std::make_shared<InputOptions>();
  CLI::App* greyCommand = ioApp.add_subcommand("grey", "Convert a colour or bilevel image to grey");
  greyCommand->add_option("input", grey->first, "Image file")->required();
  AddInputOptions(greyCommand, *greyRead);
  greyCommand->add_option("output", grey->second, "Output file (.tif, .png, .rgb)")->required();
  greyCommand->add_option("-t,--type", *greyType, "Formula")->check(CLI::IsMember(KeysOf(kGreyTypes)));
  greyCommand->callback([grey, greyType, greyRead] {
    CheckOutputName(grey->second);
    ImageHandle image = LoadImage(grey->first, *greyRead);
    PYXMMIProgress progress = StartProgress("grey");
    const HRESULT result = PYXMMediaImageProcessor::Grey(*image, kGreyTypes.at(*greyType), progress, 1);
    EndProgress();
    CheckResult(result, "grey");
    SaveImage(*image, grey->second);
  });

  auto dither = std::make_shared<ToneOptions>();
  auto threshold = std::make_shared<int>(127);
  auto bilevel = std::make_shared<bool>(false);
  CLI::App* ditherCommand = ioApp.add_subcommand("dither", "Reduce an image to black and white");
  ditherCommand->add_option("input", dither->input, "Image file")->required();
  AddInputOptions(ditherCommand, dither->read);
  ditherCommand->add_option("output", dither->output, "Output file (.tif, .png, .rgb)")->required();
  ditherCommand->add_option("method", dither->operation, "Dithering method")
      ->required()
      ->check(CLI::IsMember(KeysOf(kDitherTypes)));
  ditherCommand->add_option("--threshold", *threshold, "Level of the threshold method (0-255)")
      ->check(CLI::Range(0, 255));
  ditherCommand->add_flag("--bilevel", *bilevel,
                          "Write a 1-bit image (a .tif output is then Group 4 coded) instead of 8-bit grey");
  ditherCommand->callback([dither, threshold, bilevel] {
    CheckOutputName(dither->output);
    ImageHandle image = LoadImage(dither->input, dither->read);
    PYXMMediaImageProcessor::SetDitherThreshold(*threshold);
    PYXMMIProgress progress = StartProgress("dither");
    const HRESULT result =
        PYXMMediaImageProcessor::Dither(*image, kDitherTypes.at(dither->operation), progress, *bilevel ? 1 : 0, 1);
    EndProgress();
    CheckResult(result, "dither");
    SaveImage(*image, dither->output);
  });

  struct MaskOptions {
    std::string input, mask, output, type = "luminance-alpha";
    InputOptions read;
  };
  auto mask = std::make_shared<MaskOptions>();
  CLI::App* maskCommand = ioApp.add_subcommand(
      "mask", "Scale an image's alpha by a mask image of the same size (both are taken as RGBA)");
  maskCommand->add_option("input", mask->input, "Image file")->required();
  AddInputOptions(maskCommand, mask->read);
  maskCommand->add_option("mask", mask->mask, "Mask image file, the same size")->required();
  maskCommand->add_option("output", mask->output, "Output file (.tif, .png, .rgb)")->required();
  maskCommand->add_option("-t,--type", mask->type, "luminance-alpha: factor from the mask's luminance and alpha; "
                                                   "alpha: 0 where the mask's alpha is 0, else 1")
      ->check(CLI::IsMember(KeysOf(kMaskTypes)));
  maskCommand->callback([mask] {
    CheckOutputName(mask->output);
    ImageHandle image = LoadAsRGBA(mask->input, mask->read);
    ImageHandle maskImage = LoadAsRGBA(mask->mask, mask->read);
    int width = 0, height = 0, maskWidth = 0, maskHeight = 0;
    image->GetSize(width, height);
    maskImage->GetSize(maskWidth, maskHeight);
    if (width != maskWidth || height != maskHeight)
      throw ToolError("mask: '" + mask->mask + "' is " + std::to_string(maskWidth) + " x " +
                      std::to_string(maskHeight) + ", the image " + std::to_string(width) + " x " +
                      std::to_string(height) + ": they must be the same size");
    PYXMMIProgress progress = StartProgress("mask");
    ImageHandle result(PYXMMediaImageProcessor::Mask(*image, *maskImage, kMaskTypes.at(mask->type), progress));
    EndProgress();
    if (!result) throw ToolError("mask failed");
    SaveImage(*result, mask->output);
  });
}
