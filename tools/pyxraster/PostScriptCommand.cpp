/*
 * Adds the ps subcommand: parsing fills one shared options record, and the callback then checks
 * the output, loads the image, builds the EPS data in memory and hands it to the file writer.
 */
#include <filesystem>
#include <memory>

#include "Commands.h"
#include "EpsWriter.h"
#include "ImageFiles.h"
#include "ToolError.h"

void RegisterPostScriptCommand(CLI::App& ioApp)
{
  struct Options {
    std::string input, output;
    EpsOptions eps;
    InputOptions read;
  };
  // Parsing and the callback run after this function has returned, so the callback's copy of the
  // pointer keeps the record alive.
  auto options = std::make_shared<Options>();
  CLI::App* command = ioApp.add_subcommand(
      "ps", "Write an Encapsulated PostScript file showing the image (ASCII85 data, one point per pixel)");
  command->add_option("input", options->input, "Image file")->required();
  AddInputOptions(command, options->read);
  command->add_option("output", options->output, "Output file (.eps)")->required();
  command->add_flag("--rle", options->eps.runLength, "Run-length code the data before ASCII85");
  command->add_flag("--mask", options->eps.mask, "Leave pixels of alpha 0 unpainted (images with alpha)");
  const NumberRange dpi{0, 1e6, true};
  command->add_option("--dpi", options->eps.dpi, "Pixels per inch of the image on the page, " + dpi.Text() + " (default 72)")
      ->check(InRange(dpi));
  command->callback([options] {
    // The name and folder are checked before the image is read, so a wrong output name fails
    // without the cost of loading.
    const std::string extension = ExtensionOf(options->output);
    if (extension != "eps" && extension != "ps")
      throw ToolError("cannot write '" + options->output + "': use .eps");
    CheckOutputFolder(options->output);
    PYXReference<PYXPixelImage> image = LoadImage(options->input, options->read);
    options->eps.title = std::filesystem::path(options->input).filename().string();
    WriteFileAtomically(options->output, MakeEps(*image, options->eps));
  });
}
