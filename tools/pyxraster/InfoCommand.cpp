#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "Commands.h"
#include "ImageFiles.h"
#include "PYXMMediaRasterProcessor.h"

void RegisterInfoCommand(CLI::App& ioApp)
{
  auto input = std::make_shared<std::string>();
  CLI::App* command = ioApp.add_subcommand(
      "info", "Print an image's size, pixel format, decoded size in memory (width x height x bytes per pixel; 1 bit "
              "per pixel for Bilevel) and the size of its file");
  command->add_option("input", *input, "Image file")->required();
  command->callback([input] {
    PYXReference<PYXPixelImage> image = LoadImage(*input);
    int width = 0, height = 0;
    image->GetSize(width, height);
    const int bits = image->GetBitsPerPixel();
    const uint64_t decodedBytes = (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * bits + 7) / 8;
    std::error_code error;
    const uintmax_t fileBytes = std::filesystem::file_size(*input, error);
    std::printf("file:     %s\nsize:     %d x %d\nformat:   %s\nbits:     %d per pixel\nmemory:   %llu bytes decoded\n"
                "on disk:  %llu bytes\n",
                input->c_str(), width, height, FormatName(image->GetFormat()), bits,
                static_cast<unsigned long long>(decodedBytes), static_cast<unsigned long long>(error ? 0 : fileBytes));
  });
}
