/*
 * Registers the tone, grey, dither and mask subcommands, which change pixel values and write the
 * result to a new file. Parsing fills option records that the callbacks share; each callback then
 * checks its output name, loads the image, runs the library operation and saves. Tone, grey and
 * dither save the image they loaded after changing it in place, while mask gets a separate result.
 * In the three callbacks that start a bar here, it is ended before the result is checked.
 */
#include <map>
#include <memory>
#include <vector>

#include "Commands.h"
#include "ImageFiles.h"
#include "PYXMMediaRasterProcessor.h"
#include "Progress.h"
#include "ToneOperations.h"
#include "ToolError.h"

namespace {

// Used by both tone and dither; dither keeps its method in operation.
struct ToneOptions {
  std::string input;
  std::string output;
  std::string operation;
  InputOptions read;
  std::vector<std::string> values;
  std::string channels = "all";
};

// Converts only when needed: an image that is already RGBA is returned as loaded, and a nonzero
// result from ChangeFormat counts as failure.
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
  // The callback runs during parsing, after this function has returned, so the record is shared
  // with it instead of being a local variable. The same holds for the other commands.
  auto tone = std::make_shared<ToneOptions>();
  CLI::App* command = ioApp.add_subcommand("tone", ToneHelp());
  command->add_option("input", tone->input, "Image file")->required();
  AddInputOptions(command, tone->read);
  command->add_option("output", tone->output, "Output file (.tif, .png, .rgb)")->required();
  command->add_option("operation", tone->operation, "Tone operation: " + ListOf(ToneOperationNames()))
      ->required()
      ->check(OneOf(ToneOperationNames()));
  command->add_option("values", tone->values, "The operation's values (see above)");
  // The option itself is kept because its count tells a typed -c all from the default, which the
  // string alone cannot.
  CLI::Option* channels = command->add_option(
      "-c,--channels", tone->channels, "Channels to change: letters l (grey), r, g, b, a, or all (default all)");
  command->callback([tone, channels] {
    // Values, channels and output name are dealt with before the image is read, so a mistyped
    // command fails early. Only CheckToneInput has to wait, as it needs the loaded image.
    const std::vector<float> values = ToneValues(tone->operation, tone->values);
    const int mask = ParseChannels(tone->channels);
    CheckOutputName(tone->output);
    PYXReference<PYXPixelImage> image = LoadImage(tone->input, tone->read);
    CheckToneInput(*image, tone->operation, tone->channels, channels->count() > 0, mask);
    RunTone(*image, tone->operation, values, mask);
    SaveImage(*image, tone->output);
  });

  // first is the input path and second the output path.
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
    // Read before the conversion changes the image in place, so that CheckResult is given the
    // format the image had when loaded.
    const PYXPixelImageFormat format = image->GetFormat();
    // Gets the format and whether -t was typed, so the default luma can be told from an explicit
    // choice.
    CheckGreyInput(format, *greyType, typeOption->count() > 0);
    PYXMMIProgress progress = StartProgress("grey");
    const HRESULT result = PYXMMediaImageProcessor::Grey(*image, kGreyTypes.at(*greyType), progress, 1);
    // Ends the bar's line first, so that an error message from the check below does not run on
    // behind it.
    EndProgress();
    CheckResult(result, "grey", format);
    SaveImage(*image, grey->second);
  });

  auto dither = std::make_shared<ToneOptions>();
  // Holds the default before parsing, so the callback has a value to set even when --threshold is
  // absent.
  auto threshold = std::make_shared<int>(kDefaultDitherThreshold);
  auto bilevel = std::make_shared<bool>(false);
  CLI::App* ditherCommand = ioApp.add_subcommand(
      "dither", "Reduce an image to black and white (it is made grey first; diffusion methods compare with 128)");
  ditherCommand->add_option("input", dither->input, "Image file")->required();
  AddInputOptions(ditherCommand, dither->read);
  ditherCommand->add_option("output", dither->output, "Output file (.tif, .png, .rgb)")->required();
  ditherCommand->add_option("method", dither->operation, "Dithering method: " + ListOf(KeysOf(kDitherTypes)))
      ->required()
      ->check(OneOf(KeysOf(kDitherTypes)));
  CLI::Option* thresholdOption =
      ditherCommand
          ->add_option("--threshold", *threshold,
                       "Level of the threshold method only: grey above it becomes white, " + kDitherThresholds.Text() +
                           " (default " + std::to_string(kDefaultDitherThreshold) + ")")
          ->check(InRange(kDitherThresholds));
  ditherCommand->add_flag("--bilevel", *bilevel,
                          "Write a 1-bit image (a .tif output is then Group 4 coded) instead of 8-bit grey");
  ditherCommand->callback([dither, threshold, bilevel, thresholdOption] {
    CheckDitherThreshold(dither->operation, thresholdOption->count() > 0);
    CheckOutputName(dither->output);
    PYXReference<PYXPixelImage> image = LoadImage(dither->input, dither->read);
    const PYXPixelImageFormat format = image->GetFormat();
    // The level is not an argument of Dither but is set through a static call, so this must come
    // first. It is set for every method, with the default when none was given. The cast keeps the
    // value only while kDitherThresholds stays within 0 to 255.
    PYXMMediaImageProcessor::SetDitherThreshold(static_cast<unsigned char>(*threshold));
    PYXMMIProgress progress = StartProgress("dither");
    const HRESULT result =
        PYXMMediaImageProcessor::Dither(*image, kDitherTypes.at(dither->operation), progress, *bilevel ? 1 : 0, 1);
    EndProgress();
    CheckResult(result, "dither", format);
    SaveImage(*image, dither->output);
  });

  // Unlike ToneOptions it has two input paths, while one set of read options serves both files.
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
    // The mask is read with the same input options as the image, so an option given for one
    // applies to the other.
    PYXReference<PYXPixelImage> maskImage = LoadAsRGBA(mask->mask, mask->read);
    int width = 0, height = 0, maskWidth = 0, maskHeight = 0;
    image->GetSize(width, height);
    maskImage->GetSize(maskWidth, maskHeight);
    // Sizes must match exactly, as nothing here scales or crops the mask: a 64 x 32 mask for a 64
    // x 64 image is refused before the library is called.
    if (width != maskWidth || height != maskHeight)
      throw ToolError("'" + mask->mask + "' is " + std::to_string(maskWidth) + " x " + std::to_string(maskHeight) +
                      ", the image " + std::to_string(width) + " x " + std::to_string(height) +
                      ": they must be the same size");
    PYXMMIProgress progress = StartProgress("mask");
    // Mask returns a new image instead of a result code. The reference takes it over, and null is
    // the only sign of failure, which is why this command has its own message instead of using
    // CheckResult.
    PYXReference<PYXPixelImage> result(
        PYXMMediaImageProcessor::Mask(*image, *maskImage, kMaskTypes.at(mask->type), progress));
    EndProgress();
    if (!result) throw ToolError("mask failed: the library refused the two RGBA images");
    SaveImage(*result, mask->output);
  });
}
