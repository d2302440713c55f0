/*
 * Registers the draw subcommand, whose callback reads the whole scene text from a file or standard
 * input, has RenderScene draw it and saves the result; the output name is checked first, before
 * any input is consumed.
 */
#include <iostream>
#include <memory>
#include <sstream>

#include "Commands.h"
#include "ImageFiles.h"
#include "SceneFile.h"

void RegisterDrawCommand(CLI::App& ioApp)
{
  struct Options {
    std::string scene, output;
  };
  auto options = std::make_shared<Options>();
  CLI::App* command = ioApp.add_subcommand(
      "draw", "Render a scene file: one command per line (size, plot, line, rect, circle, ellipse, polygon, fill, "
              "triangle); see tools/pyxraster/SceneFile.h or the README for the format");
  command->add_option("scene", options->scene, "Scene file ('-' reads standard input)")->required();
  command->add_option("output", options->output, "Output file (.tif, .png, .rgb)")->required();
  command->callback([options] {
    CheckOutputName(options->output);
    std::string text;
    if (options->scene == "-") {
      std::ostringstream content;
      content << std::cin.rdbuf();
      text = content.str();
    } else {
      text = ReadWholeFile(options->scene);
    }
    // The second argument names the source of the text, with "stdin" standing in for "-".
    SaveImage(*RenderScene(text, options->scene == "-" ? "stdin" : options->scene), options->output);
  });
}
