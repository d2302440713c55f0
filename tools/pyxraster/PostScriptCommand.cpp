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
  auto options = std::make_shared<Options>();
  CLI::App* command = ioApp.add_subcommand(
      "ps", "Write an Encapsulated PostScript file showing the image (ASCII85 data, one point per pixel)");
  command->add_option("input", options->input, "Image file")->required();
  AddInputOptions(command, options->read);
  command->add_option("output", options->output, "Output file (.eps)")->required();
  command->add_flag("--rle", options->eps.runLength, "Run-length code the data before ASCII85");
  command->add_flag("--mask", options->eps.mask, "Leave pixels of alpha 0 unpainted (images with alpha)");
  command->add_option("--dpi", options->eps.dpi, "Pixels per inch of the image on the page (default 72)")
      ->check(CLI::PositiveNumber);
  command->callback([options] {
    const std::string extension = ExtensionOf(options->output);
    if (extension != "eps" && extension != "ps")
      throw ToolError("cannot write '" + options->output + "': use .eps");
    ImageHandle image = LoadImage(options->input, options->read);
    options->eps.title = std::filesystem::path(options->input).filename().string();
    WriteFileAtomically(options->output, MakeEps(*image, options->eps));
  });
}
