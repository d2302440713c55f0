/*
 * Turns a tone request, typed as a name and strings, into a library call on an image, and checks
 * the input of grey and dither conversions. One table holds the tone operations' ranges and help
 * texts, so the name list, the help and the parsing agree. A request goes through ToneValues,
 * which parses the strings, and CheckToneInput, which matches image and channels, before RunTone
 * changes the image in place. RunTone trusts that order and does not check the values again. The
 * name tables at namespace scope map option words to library constants.
 */
#include "ToneOperations.h"

#include "ToolError.h"

namespace {

// The values each tone operation takes, with the range the library's ramp
// really uses: beyond them it clamps, so a larger value would act as the
// limit without saying so.
struct ToneOperation {
  const char* help;
  // One range per value, in the order typed; the size is also the exact number of values the
  // operation takes.
  std::vector<NumberRange> values;
};

const NumberRange kLevel{-1, 1};
// A new entry also needs its own branch in RunTone, whose last else treats any other name as
// stretch. The map sorts by name, so the order written here does not show in the help.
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

// The reference points into the constant table, so it stays valid while the program runs.
const ToneOperation& Operation(const std::string& iName)
{
  const auto found = kToneOperations.find(iName);
  if (found == kToneOperations.end())
    throw ToolError("bad tone operation '" + iName + "': use " + ListOf(ToneOperationNames()));
  return found->second;
}

}  // namespace

std::vector<std::string> ToneOperationNames() { return KeysOf(kToneOperations); }

std::string ToneHelp()
{
  std::string help = "Change the tone of an 8-bit image (L, LA, RGB, RGBA). Operations:";
  // Entries come in key order: balance is listed first, stretch last.
  for (const auto& entry : kToneOperations) help += std::string("\n  ") + entry.second.help;
  return help;
}

std::vector<float> ToneValues(const std::string& iOperation, const std::vector<std::string>& iValues)
{
  const ToneOperation& operation = Operation(iOperation);
  // The exact count keeps iValues[i] below, and v[0] to v[2] in RunTone, within bounds. Two values
  // for balance give "balance takes 3 values, got 2"; one for negative gives "negative takes no
  // value, got 1".
  if (iValues.size() != operation.values.size())
    throw ToolError(iOperation + " takes " +
                    (operation.values.empty() ? std::string("no value")
                                              : std::to_string(operation.values.size()) +
                                                    (operation.values.size() == 1 ? " value" : " values")) +
                    ", got " + std::to_string(iValues.size()));
  std::vector<float> values;
  for (size_t i = 0; i < operation.values.size(); ++i) {
    double value = 0;
    if (!operation.values[i].Parse(iValues[i], value))
      throw ToolError("bad " + iOperation + " value '" + iValues[i] + "': use " + operation.values[i].Text());
    values.push_back(static_cast<float>(value));
  }
  // The library's solarize level is a fraction; people also type levels.
  if (iOperation == "solarize" && values[0] > 1.0f) values[0] /= 255.0f;
  return values;
}

void CheckToneInput(const PYXPixelImage& iImage, const std::string& iOperation, const std::string& iChannels,
                    bool iChannelsGiven, int iMask)
{
  const PYXPixelImageFormat format = iImage.GetFormat();
  const int own = ChannelsOf(format);
  // This comes first so that an unsuitable image gets the advice to convert it; with own at 0 the
  // mask test below would fail for any mask and blame the channels.
  if (own == 0)
    throw ToolError(iOperation + " needs an 8-bit image (L, LA, RGB or RGBA); this one is " + PYXFormatName(format) +
                    (format == Bilevel ? ": convert it to grey first" : ": convert it to 8-bit first"));
  if (iOperation == "balance") {
    if (iChannelsGiven) throw ToolError("--channels does not apply to balance, which changes r, g and b");
    if (format != RGB && format != RGBA)
      throw ToolError(std::string("balance needs a colour image (RGB or RGBA); this one is ") + PYXFormatName(format));
    // Balance returns before the mask test because RunTone passes it no mask.
    return;
  }
  // One shared channel is enough: a mask that also names channels the image lacks is accepted.
  if ((iMask & own) == 0)
    throw ToolError("--channels " + iChannels + " selects no channel of a" + (format == L || format == LA ? " " : "n ") +
                    PYXFormatName(format) + " image (its channels are " + ChannelLetters(own) + ")");
}

// iValues must come from ToneValues for the same iOperation, since v is indexed here without a
// size check. An unknown name would run the histogram stretch; ToneValues refuses such names
// earlier.
void RunTone(PYXPixelImage& ioImage, const std::string& iOperation, const std::vector<float>& iValues, int iMask)
{
  const std::vector<float>& v = iValues;
  const std::string& op = iOperation;
  const PYXPixelImageFormat format = ioImage.GetFormat();
  using P = PYXMMediaImageProcessor;
  HRESULT result = S_OK;
  // Each branch passes on the values in the order of the table's ranges. The cast for posterize
  // loses nothing on a whole number, as a float holds those up to 255 exactly.
  if (op == "brightness") result = P::Brightness(ioImage, v[0], iMask, nullptr, 1);
  else if (op == "contrast") result = P::Contrast(ioImage, v[0], iMask, nullptr, 1);
  else if (op == "gamma") result = P::Gamma(ioImage, v[0], iMask, nullptr, 1);
  else if (op == "negative") result = P::Negative(ioImage, iMask, nullptr, 1);
  else if (op == "posterize") result = P::Posterize(ioImage, static_cast<unsigned int>(v[0]), iMask, nullptr, 1);
  else if (op == "solarize") result = P::Solarize(ioImage, v[0], iMask, nullptr, 1);
  else if (op == "balance") result = P::Balance(ioImage, v[0], v[1], v[2], nullptr, 1);
  else result = P::StretchHistogram(ioImage, iMask, nullptr, 1);
  CheckResult(result, iOperation, format);
}

// A const object at namespace scope is private to its source file by default; the extern
// declaration in the header is what lets other files link to this table and the ones below.
const std::map<std::string, PYXMMIGreyType> kGreyTypes = {
    {"luma", GreyLuma},           {"green", GreyGreen},   {"average", GreyAverage}, {"lightness", GreyLightness},
    {"luma-b", GreyLumaB},        {"luma-alt", GreyLumaAlt}, {"luma-c", GreyLumaC}, {"smoothed", GreySmoothed},
};

void CheckGreyInput(PYXPixelImageFormat iFormat, const std::string& iType, bool iTypeGiven)
{
  // Grey images are tested before the general format check so that their message can add that they
  // are grey already.
  if (iFormat == L || iFormat == LA)
    throw ToolError(std::string("the image must be colour (RGB, RGBA) or Bilevel; this one is ") +
                    PYXFormatName(iFormat) + ", grey already");
  if (iFormat != RGB && iFormat != RGBA && iFormat != Bilevel)
    throw ToolError(std::string("the image must be colour (RGB, RGBA) or Bilevel; this one is ") +
                    PYXFormatName(iFormat));
  // This applies to a default type as well as a chosen one, unlike the next check.
  if (iType == "smoothed" && iFormat != Bilevel)
    throw ToolError(std::string("--type smoothed is for Bilevel images; this one is ") + PYXFormatName(iFormat));
  // Only a type the user chose is refused: a default such as luma passes for a Bilevel image when
  // iTypeGiven is false.
  if (iFormat == Bilevel && iTypeGiven && iType != "smoothed")
    throw ToolError("--type " + iType + " does not apply to a Bilevel image (use smoothed, or no --type)");
}

const std::map<std::string, PYXMMIDitherType> kDitherTypes = {
    {"floyd-steinberg", DitherFloydSteinberg}, {"shiau-fan", DitherShiauFan}, {"jarvis", DitherJarvis},
    {"stucki", DitherStucki},                  {"variable", DitherVariable},  {"threshold", DitherThreshold},
};

const NumberRange kDitherThresholds{0, 255, false, true};

// iThresholdGiven must mean that the user typed a threshold. Passing true for the default of 127
// would refuse every method but threshold.
void CheckDitherThreshold(const std::string& iMethod, bool iThresholdGiven)
{
  if (iThresholdGiven && iMethod != "threshold")
    throw ToolError("--threshold applies only to the threshold method, not to " + iMethod);
}

const std::map<std::string, PYXMMIMaskType> kMaskTypes = {{"luminance-alpha", MaskLuminanceAlpha},
                                                          {"alpha", MaskAlpha}};
