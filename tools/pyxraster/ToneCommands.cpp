#include <map>
#include <memory>
#include <vector>

#include "Commands.h"
#include "ImageFiles.h"
#include "PYXMMediaRasterProcessor.h"
#include "ToolError.h"

namespace {

struct ToneOptions {
  std::string input;
  std::string output;
  std::string operation;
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

template <typename T>
std::vector<std::string> Keys(const std::map<std::string, T>& iMap)
{
  std::vector<std::string> keys;
  for (const auto& entry : iMap) keys.push_back(entry.first);
  return keys;
}

}  // namespace

void RegisterToneCommands(CLI::App& ioApp)
{
  auto tone = std::make_shared<ToneOptions>();
  CLI::App* command = ioApp.add_subcommand(
      "tone", "Change the tone of an 8-bit image: brightness L, contrast L, gamma G, negative, posterize N, "
              "solarize T, balance R G B, stretch");
  command->add_option("input", tone->input, "Image file (PNG or TIFF)")->required();
  command->add_option("output", tone->output, "Output file (.tif)")->required();
  command->add_option("operation", tone->operation, "Tone operation")
      ->required()
      ->check(CLI::IsMember(Keys(kToneArity)));
  command->add_option("values", tone->values, "The operation's values");
  command->add_option("-c,--channels", tone->channels, "Channels to change: letters l r g b a, or all");
  command->callback([tone] {
    const size_t arity = kToneArity.at(tone->operation);
    if (tone->values.size() != arity)
      throw ToolError(tone->operation + " takes " + std::to_string(arity) + " value(s), got " +
                      std::to_string(tone->values.size()));
    ImageHandle image = LoadImage(tone->input);
    CheckResult(RunTone(*image, *tone), tone->operation);
    SaveImage(*image, tone->output);
  });

  auto grey = std::make_shared<std::pair<std::string, std::string>>();
  auto greyType = std::make_shared<std::string>("luma");
  CLI::App* greyCommand = ioApp.add_subcommand("grey", "Convert a colour or bilevel image to grey");
  greyCommand->add_option("input", grey->first, "Image file")->required();
  greyCommand->add_option("output", grey->second, "Output file (.tif)")->required();
  greyCommand->add_option("-t,--type", *greyType, "Formula")->check(CLI::IsMember(Keys(kGreyTypes)));
  greyCommand->callback([grey, greyType] {
    ImageHandle image = LoadImage(grey->first);
    CheckResult(PYXMMediaImageProcessor::Grey(*image, kGreyTypes.at(*greyType), nullptr, 1), "grey");
    SaveImage(*image, grey->second);
  });

  auto dither = std::make_shared<ToneOptions>();
  auto threshold = std::make_shared<int>(127);
  CLI::App* ditherCommand = ioApp.add_subcommand("dither", "Reduce an image to black and white");
  ditherCommand->add_option("input", dither->input, "Image file")->required();
  ditherCommand->add_option("output", dither->output, "Output file (.tif)")->required();
  ditherCommand->add_option("method", dither->operation, "Dithering method")
      ->required()
      ->check(CLI::IsMember(Keys(kDitherTypes)));
  ditherCommand->add_option("--threshold", *threshold, "Level of the threshold method (0-255)")
      ->check(CLI::Range(0, 255));
  ditherCommand->callback([dither, threshold] {
    ImageHandle image = LoadImage(dither->input);
    PYXMMediaImageProcessor::SetDitherThreshold(*threshold);
    CheckResult(PYXMMediaImageProcessor::Dither(*image, kDitherTypes.at(dither->operation), nullptr, 0, 1),
                "dither");
    SaveImage(*image, dither->output);
  });
}
