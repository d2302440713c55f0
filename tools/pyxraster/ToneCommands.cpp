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
  std::vector<std::string> values;
  std::string channels = "all";
};

// The values each tone operation takes, with the range the library's ramp
// really uses: beyond them it clamps, so a larger value would act as the
// limit without saying so.
struct ToneOperation {
  const char* help;
  std::vector<NumberRange> values;
};

const NumberRange kLevel{-1, 1};
const std::map<std::string, ToneOperation> kToneOperations = {
    {"brightness", {"brightness L: add L (-1 to 1) of full scale", {kLevel}}},
    {"contrast", {"contrast K: stretch (K > 0) or flatten (K < 0) about mid-grey, K from -1 to 1", {kLevel}}},
    {"gamma", {"gamma G: G from 0.0001 to 3; above 1 brightens", {{0.0001, 3}}}},
    {"negative", {"negative", {}}},
    {"posterize", {"posterize N: N levels, 2 to 255", {{2, 255, false, true}}}},
    {"solarize", {"solarize T: invert levels above T, a fraction 0 to 1 or a level above 1 up to 255 "
                  "(solarize 0.5 and solarize 128 both mean half)",
                  {{0, 255}}}},
    {"balance", {"balance R G B: add R, G and B (each -1 to 1) to the colour channels (RGB, RGBA)",
                 {kLevel, kLevel, kLevel}}},
    {"stretch", {"stretch: spread each channel's levels to 0-255", {}}},
};

std::string ToneHelp()
{
  std::string help = "Change the tone of an 8-bit image (L, LA, RGB, RGBA). Operations:";
  for (const auto& entry : kToneOperations) help += std::string("\n  ") + entry.second.help;
  return help;
}

// The operation's values, checked against their ranges.
std::vector<float> ToneValues(const ToneOptions& iOptions)
{
  const ToneOperation& operation = kToneOperations.at(iOptions.operation);
  if (iOptions.values.size() != operation.values.size())
    throw ToolError(iOptions.operation + " takes " +
                    (operation.values.empty() ? std::string("no value")
                                              : std::to_string(operation.values.size()) +
                                                    (operation.values.size() == 1 ? " value" : " values")) +
                    ", got " + std::to_string(iOptions.values.size()));
  std::vector<float> values;
  for (size_t i = 0; i < operation.values.size(); ++i) {
    double value = 0;
    if (!operation.values[i].Parse(iOptions.values[i], value))
      throw ToolError("bad " + iOptions.operation + " value '" + iOptions.values[i] + "': use " +
                      operation.values[i].Text());
    values.push_back(static_cast<float>(value));
  }
  // The library's solarize level is a fraction; people also type levels.
  if (iOptions.operation == "solarize" && values[0] > 1.0f) values[0] /= 255.0f;
  return values;
}

// Checks what the library would refuse, so that the message can say why.
void CheckToneInput(const PYXPixelImage& iImage, const ToneOptions& iOptions, bool iChannelsGiven, int iMask)
{
  const PYXPixelImageFormat format = iImage.GetFormat();
  const int own = ChannelsOf(format);
  if (own == 0)
    throw ToolError(iOptions.operation + " needs an 8-bit image (L, LA, RGB or RGBA); this one is " + FormatName(format) +
                    (format == Bilevel ? ": convert it to grey first" : ": convert it to 8-bit first"));
  if (iOptions.operation == "balance") {
    if (iChannelsGiven) throw ToolError("--channels does not apply to balance, which changes r, g and b");
    if (format != RGB && format != RGBA)
      throw ToolError(std::string("balance needs a colour image (RGB or RGBA); this one is ") + FormatName(format));
    return;
  }
  if ((iMask & own) == 0)
    throw ToolError("--channels " + iOptions.channels + " selects no channel of a" +
                    (format == L || format == LA ? " " : "n ") + FormatName(format) + " image (its channels are " +
                    ChannelLetters(own) + ")");
}

HRESULT RunTone(PYXPixelImage& ioImage, const ToneOptions& iOptions, const std::vector<float>& iValues, int iMask)
{
  const std::vector<float>& v = iValues;
  const std::string& op = iOptions.operation;
  using P = PYXMMediaImageProcessor;
  if (op == "brightness") return P::Brightness(ioImage, v[0], iMask, nullptr, 1);
  if (op == "contrast") return P::Contrast(ioImage, v[0], iMask, nullptr, 1);
  if (op == "gamma") return P::Gamma(ioImage, v[0], iMask, nullptr, 1);
  if (op == "negative") return P::Negative(ioImage, iMask, nullptr, 1);
  if (op == "posterize") return P::Posterize(ioImage, static_cast<unsigned int>(v[0]), iMask, nullptr, 1);
  if (op == "solarize") return P::Solarize(ioImage, v[0], iMask, nullptr, 1);
  if (op == "balance") return P::Balance(ioImage, v[0], v[1], v[2], nullptr, 1);
  return P::StretchHistogram(ioImage, iMask, nullptr, 1);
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

PYXReference<PYXPixelImage> LoadAsRGBA(const std::string& iPath, const InputOptions& iRead)
{
  PYXReference<PYXPixelImage> image = LoadImage(iPath, iRead);
  if (image->GetFormat() != RGBA && image->ChangeFormat(RGBA) != 0)
    throw ToolError("cannot convert '" + iPath + "' to RGBA");
  return image;
}

}  // namespace

void RegisterToneCommands(CLI::App& ioApp)
{
  auto tone = std::make_shared<ToneOptions>();
  CLI::App* command = ioApp.add_subcommand("tone", ToneHelp());
  command->add_option("input", tone->input, "Image file")->required();
  AddInputOptions(command, tone->read);
  command->add_option("output", tone->output, "Output file (.tif, .png, .rgb)")->required();
  command->add_option("operation", tone->operation, "Tone operation: " + ListOf(KeysOf(kToneOperations)))
      ->required()
      ->check(OneOf(KeysOf(kToneOperations)));
  command->add_option("values", tone->values, "The operation's values (see above)");
  CLI::Option* channels = command->add_option(
      "-c,--channels", tone->channels, "Channels to change: letters l (grey), r, g, b, a, or all (default all)");
  command->callback([tone, channels] {
    const std::vector<float> values = ToneValues(*tone);
    const int mask = ParseChannels(tone->channels);
    CheckOutputName(tone->output);
    PYXReference<PYXPixelImage> image = LoadImage(tone->input, tone->read);
    CheckToneInput(*image, *tone, channels->count() > 0, mask);
    CheckResult(RunTone(*image, *tone, values, mask), tone->operation, image->GetFormat());
    SaveImage(*image, tone->output);
  });

  auto grey = std::make_shared<std::pair<std::string, std::string>>();
  auto greyType = std::make_shared<std::string>("luma");
  auto greyRead = std::make_shared<InputOptions>();
  CLI::App* greyCommand = ioApp.add_subcommand("grey", "Convert a colour (RGB, RGBA) or Bilevel image to grey (L)");
  greyCommand->add_option("input", grey->first, "Image file")->required();
  AddInputOptions(greyCommand, *greyRead);
  greyCommand->add_option("output", grey->second, "Output file (.tif, .png, .rgb)")->required();
  CLI::Option* typeOption =
      greyCommand
          ->add_option("-t,--type", *greyType,
                       "Formula for colour images: " + ListOf(KeysOf(kGreyTypes)) +
                           " (default luma); smoothed is for Bilevel images only (antialiased)")
          ->check(OneOf(KeysOf(kGreyTypes)));
  greyCommand->callback([grey, greyType, typeOption, greyRead] {
    CheckOutputName(grey->second);
    PYXReference<PYXPixelImage> image = LoadImage(grey->first, *greyRead);
    const PYXPixelImageFormat format = image->GetFormat();
    if (format == L || format == LA)
      throw ToolError(std::string("the image must be colour (RGB, RGBA) or Bilevel; this one is ") +
                      FormatName(format) + ", grey already");
    if (format != RGB && format != RGBA && format != Bilevel)
      throw ToolError(std::string("the image must be colour (RGB, RGBA) or Bilevel; this one is ") +
                      FormatName(format));
    if (*greyType == "smoothed" && format != Bilevel)
      throw ToolError(std::string("--type smoothed is for Bilevel images; this one is ") + FormatName(format));
    if (format == Bilevel && typeOption->count() > 0 && *greyType != "smoothed")
      throw ToolError("--type " + *greyType + " does not apply to a Bilevel image (use smoothed, or no --type)");
    PYXMMIProgress progress = StartProgress("grey");
    const HRESULT result = PYXMMediaImageProcessor::Grey(*image, kGreyTypes.at(*greyType), progress, 1);
    EndProgress();
    CheckResult(result, "grey", format);
    SaveImage(*image, grey->second);
  });

  auto dither = std::make_shared<ToneOptions>();
  auto threshold = std::make_shared<int>(127);
  auto bilevel = std::make_shared<bool>(false);
  CLI::App* ditherCommand = ioApp.add_subcommand(
      "dither", "Reduce an image to black and white (it is made grey first; diffusion methods compare with 128)");
  ditherCommand->add_option("input", dither->input, "Image file")->required();
  AddInputOptions(ditherCommand, dither->read);
  ditherCommand->add_option("output", dither->output, "Output file (.tif, .png, .rgb)")->required();
  ditherCommand->add_option("method", dither->operation, "Dithering method: " + ListOf(KeysOf(kDitherTypes)))
      ->required()
      ->check(OneOf(KeysOf(kDitherTypes)));
  const NumberRange thresholdRange{0, 255, false, true};
  CLI::Option* thresholdOption =
      ditherCommand
          ->add_option("--threshold", *threshold,
                       "Level of the threshold method only: grey above it becomes white, " + thresholdRange.Text() +
                           " (default 127)")
          ->check(InRange(thresholdRange));
  ditherCommand->add_flag("--bilevel", *bilevel,
                          "Write a 1-bit image (a .tif output is then Group 4 coded) instead of 8-bit grey");
  ditherCommand->callback([dither, threshold, bilevel, thresholdOption] {
    if (thresholdOption->count() > 0 && dither->operation != "threshold")
      throw ToolError("--threshold applies only to the threshold method, not to " + dither->operation);
    CheckOutputName(dither->output);
    PYXReference<PYXPixelImage> image = LoadImage(dither->input, dither->read);
    const PYXPixelImageFormat format = image->GetFormat();
    PYXMMediaImageProcessor::SetDitherThreshold(static_cast<unsigned char>(*threshold));
    PYXMMIProgress progress = StartProgress("dither");
    const HRESULT result =
        PYXMMediaImageProcessor::Dither(*image, kDitherTypes.at(dither->operation), progress, *bilevel ? 1 : 0, 1);
    EndProgress();
    CheckResult(result, "dither", format);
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
  maskCommand->add_option("-t,--type", mask->type, "luminance-alpha (default): factor from the mask's luminance and "
                                                   "alpha; alpha: 0 where the mask's alpha is 0, else 1")
      ->check(OneOf(KeysOf(kMaskTypes)));
  maskCommand->callback([mask] {
    CheckOutputName(mask->output);
    PYXReference<PYXPixelImage> image = LoadAsRGBA(mask->input, mask->read);
    PYXReference<PYXPixelImage> maskImage = LoadAsRGBA(mask->mask, mask->read);
    int width = 0, height = 0, maskWidth = 0, maskHeight = 0;
    image->GetSize(width, height);
    maskImage->GetSize(maskWidth, maskHeight);
    if (width != maskWidth || height != maskHeight)
      throw ToolError("'" + mask->mask + "' is " + std::to_string(maskWidth) + " x " + std::to_string(maskHeight) +
                      ", the image " + std::to_string(width) + " x " + std::to_string(height) +
                      ": they must be the same size");
    PYXMMIProgress progress = StartProgress("mask");
    PYXReference<PYXPixelImage> result(
        PYXMMediaImageProcessor::Mask(*image, *maskImage, kMaskTypes.at(mask->type), progress));
    EndProgress();
    if (!result) throw ToolError("mask failed: the library refused the two RGBA images");
    SaveImage(*result, mask->output);
  });
}
