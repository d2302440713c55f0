/*
 * Adds the mirror, resize, fit and crop subcommands to the command line. Parsing fills an Options
 * block for each command, and the command's callback then does the work: it checks the texts it
 * can judge without the image, loads the input, runs the operation and saves the result. Since the
 * checks come first, a bad size, colour or output name is refused before a large image is read.
 * Mirror calls the library directly, while the others go through the shared geometry operations.
 */
#include <cstdio>
#include <map>
#include <memory>

#include "Commands.h"
#include "GeometryOperations.h"
#include "ImageFiles.h"
#include "PYXMMediaRasterProcessor.h"
#include "Progress.h"

namespace {

// One struct serves the four commands, each using the fields it registers: type is the direction
// for mirror and the kernel name for resize.
struct Options {
  std::string input, output, type, size, colour;
  InputOptions read;
};

const std::map<std::string, PYXMMIMirrorType> kMirrorTypes = {
    {"horizontal", MirrorHorizontal}, {"vertical", MirrorVertical}, {"both", MirrorBoth}};

}  // namespace

void RegisterGeometryCommands(CLI::App& ioApp)
{
  // The options bind to the fields by reference and the callback runs after this function has
  // returned, so the block lives on the heap and the lambda's copy of the pointer keeps it alive.
  auto mirror = std::make_shared<Options>();
  CLI::App* command = ioApp.add_subcommand("mirror", "Flip an image left to right, top to bottom, or both");
  command->add_option("input", mirror->input, "Image file")->required();
  AddInputOptions(command, mirror->read);
  command->add_option("output", mirror->output, "Output file (.tif, .png, .rgb)")->required();
  // This check limits the direction to the keys of kMirrorTypes, which is why at() in the callback
  // finds it.
  command->add_option("direction", mirror->type, "horizontal, vertical or both")
      ->required()
      ->check(OneOf(KeysOf(kMirrorTypes)));
  command->callback([mirror] {
    CheckOutputName(mirror->output);
    PYXReference<PYXPixelImage> image = LoadImage(mirror->input, mirror->read);
    PYXMMIProgress progress = StartProgress("mirror");
    // Mirror changes the image in place, so the same object is saved below. EndProgress comes
    // before the result is checked and so runs for a failure too.
    const HRESULT result = PYXMMediaImageProcessor::Mirror(*image, kMirrorTypes.at(mirror->type), progress, 1);
    EndProgress();
    CheckResult(result, "mirror", image->GetFormat());
    SaveImage(*image, mirror->output);
  });

  auto resize = std::make_shared<Options>();
  // The default is set before parsing and stays when -k is absent. MakeKernel takes an unknown
  // name for lanczos3, so it is the check on the option that catches a misspelt kernel.
  resize->type = "lanczos3";
  const std::vector<std::string> kernels = {"box", "triangle", "catmull-rom", "mitchell", "lanczos3"};
  CLI::App* resizeCommand = ioApp.add_subcommand(
      "resize", "Resample an image with a separable kernel. SIZE is WIDTHxHEIGHT (exact, aspect ratio not kept), "
                "WIDTHx or xHEIGHT (the other side from the aspect ratio), N% (both sides, N above 0 up to 10000), "
                "each side 1 to 1000000; a trailing > only shrinks: the image keeps its size when it already fits, "
                "and WIDTHxHEIGHT> then fits it within the box with its aspect ratio kept");
  resizeCommand->add_option("input", resize->input, "Image file")->required();
  AddInputOptions(resizeCommand, resize->read);
  resizeCommand->add_option("output", resize->output, "Output file (.tif, .png, .rgb)")->required();
  resizeCommand->add_option("size", resize->size, "New size: 640x480, 640x, x480, 50%, 640x480>")->required();
  resizeCommand->add_option("-k,--kernel", resize->type, ListOf(kernels) + " (default lanczos3)")->check(OneOf(kernels));
  resizeCommand->callback([resize] {
    const SizeRequest request = ParseSizeRequest(resize->size, "size");
    CheckOutputName(resize->output);
    PYXReference<PYXPixelImage> image = LoadImage(resize->input, resize->read);
    int width = 0, height = 0, newWidth = 0, newHeight = 0;
    image->GetSize(width, height);
    // A request such as 50% or 640x has no pixel size until the image's own is known, so the text
    // is parsed before loading and resolved after.
    request.Resolve(width, height, newWidth, newHeight);
    SaveImage(*ResizeImage(*image, newWidth, newHeight, resize->type), resize->output);
  });

  auto fit = std::make_shared<Options>();
  CLI::App* fitCommand = ioApp.add_subcommand(
      "fit", "Scale an image to fit a rectangle with its aspect ratio kept, centred on a background");
  fitCommand->add_option("input", fit->input, "Image file")->required();
  AddInputOptions(fitCommand, fit->read);
  fitCommand->add_option("output", fit->output, "Output file (.tif, .png, .rgb)")->required();
  fitCommand->add_option("size", fit->size, "Rectangle WIDTHxHEIGHT, each side 2 to 1000000")->required();
  fitCommand->add_option("-b,--background", fit->colour,
                         "Colour of the margins (#rrggbb[aa], R,G,B[,A], G or a name); without it they are "
                         "black, transparent where the image has alpha");
  fitCommand->callback([fit] {
    int width = 0, height = 0;
    ParseSize(fit->size, "size", width, height);
    // The parsed colour is dropped: the call is there to refuse a bad one early, and FitImage
    // parses the text again. An empty text means that no colour was given.
    if (!fit->colour.empty()) ParseColour(fit->colour, "background");
    CheckOutputName(fit->output);
    PYXReference<PYXPixelImage> image = LoadImage(fit->input, fit->read);
    SaveImage(*FitImage(*image, width, height, fit->colour), fit->output);
  });

  auto crop = std::make_shared<Options>();
  CLI::App* cropCommand = ioApp.add_subcommand(
      "crop", "Cut away uniform borders: of the colour the corners agree on, or of a given colour. An image without "
              "such a border is written unchanged, with a note on standard error (exit status 0)");
  cropCommand->add_option("input", crop->input, "Image file (L, LA, RGB or RGBA)")->required();
  AddInputOptions(cropCommand, crop->read);
  cropCommand->add_option("output", crop->output, "Output file (.tif, .png, .rgb)")->required();
  cropCommand->add_option("-c,--colour", crop->colour, "Border colour (#rrggbb[aa], R,G,B[,A], G[,A] or a name)");
  cropCommand->callback([crop] {
    if (!crop->colour.empty()) ParseColour(crop->colour, "colour");
    CheckOutputName(crop->output);
    PYXReference<PYXPixelImage> image = LoadImage(crop->input, crop->read);
    std::string report;
    bool cut = false;
    PYXReference<PYXPixelImage> result = CropImage(*image, crop->colour, report, cut);
    SaveImage(*result, crop->output);
    // The report follows the save, so it is not printed if SaveImage throws. The kept area goes to
    // standard output and the note about an uncut image to standard error, apart from normal
    // results.
    if (cut)
      std::printf("%s\n", report.c_str());
    else
      std::fprintf(stderr, "pyxraster: crop: %s\n", report.c_str());
  });
}
