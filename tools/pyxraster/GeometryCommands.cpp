#include <map>
#include <memory>

#include "Commands.h"
#include "ImageFiles.h"
#include "PYXMMediaRasterProcessor.h"

void RegisterGeometryCommands(CLI::App& ioApp)
{
  static const std::map<std::string, PYXMMIMirrorType> kMirrorTypes = {
      {"horizontal", MirrorHorizontal}, {"vertical", MirrorVertical}, {"both", MirrorBoth}};
  struct Options {
    std::string input, output, type;
  };
  auto mirror = std::make_shared<Options>();
  CLI::App* command = ioApp.add_subcommand("mirror", "Flip an image left to right, top to bottom, or both");
  command->add_option("input", mirror->input, "Image file")->required();
  command->add_option("output", mirror->output, "Output file (.tif)")->required();
  command->add_option("direction", mirror->type, "horizontal, vertical or both")
      ->required()
      ->check(CLI::IsMember({"horizontal", "vertical", "both"}));
  command->callback([mirror] {
    ImageHandle image = LoadImage(mirror->input);
    CheckResult(PYXMMediaImageProcessor::Mirror(*image, kMirrorTypes.at(mirror->type), nullptr, 1), "mirror");
    SaveImage(*image, mirror->output);
  });
}
