#include <cstdio>
#include <memory>

#include "Commands.h"
#include "ImageFiles.h"
#include "PYXMMediaRasterProcessor.h"

void RegisterInfoCommand(CLI::App& ioApp)
{
  auto input = std::make_shared<std::string>();
  CLI::App* command = ioApp.add_subcommand("info", "Print an image's size, format and memory size");
  command->add_option("input", *input, "Image file (PNG, TIFF, SGI or ICR)")->required();
  command->callback([input] {
    ImageHandle image = LoadImage(*input);
    int width = 0, height = 0;
    image->GetSize(width, height);
    std::printf("file:     %s\nsize:     %d x %d\nformat:   %s\nbits:     %d per pixel\nbytes:    %d\n",
                input->c_str(), width, height, PYXFormatName(image->GetFormat()), image->GetBitsPerPixel(),
                PYXMMediaImageGetBitmapSize(*image));
  });
}
