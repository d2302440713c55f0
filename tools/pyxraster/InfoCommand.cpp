/*
 * Registers the "info" subcommand, which loads one image and prints its properties. Nothing is
 * read at registration: the callback runs once the command line is parsed, loads the file through
 * LoadImageFile and prints what the image and its file info hold.
 */
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "Commands.h"
#include "ImageFiles.h"
#include "PYXMMediaRasterProcessor.h"

namespace {

struct Options {
  std::string input;
  InputOptions read;
};

}  // namespace

void RegisterInfoCommand(CLI::App& ioApp)
{
  // Shared with the callback, which keeps the options alive after this function returns; the
  // parser writes into them later.
  auto options = std::make_shared<Options>();
  CLI::App* command = ioApp.add_subcommand(
      "info", "Print an image's size, pixel format, decoded size in memory (width x height x bytes per pixel; 1 bit "
              "per pixel for Bilevel), the size of its file and what the file says (type, pages, bits, "
              "orientation, resolution, ICC profile)");
  command->add_option("input", options->input, "Image file (" + FormatList(false) + ")")->required();
  AddInputOptions(command, options->read);
  command->callback([options] {
    const LoadedImage loaded = LoadImageFile(options->input, options->read);
    const PYXPixelImage& image = *loaded.image;
    const ImageFileInfo& info = loaded.info;
    // Taken after loading, so with --auto-orient a picture turned a quarter shows its upright
    // size.
    int width = 0, height = 0;
    image.GetSize(width, height);
    const int bits = image.GetBitsPerPixel();
    // Counted in 64 bits and rounded up to whole bytes: 10 x 3 pixels at 1 bit are 30 bits, (30 +
    // 7) / 8 = 4 bytes.
    const uint64_t decodedBytes = (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * bits + 7) / 8;
    std::error_code error;
    // The error argument keeps a failure from throwing; the size is then printed as 0.
    const uintmax_t fileBytes = std::filesystem::file_size(options->input, error);
    std::printf("file:     %s\ntype:     %s\npages:    %d (page %d read)\nsize:     %d x %d\nformat:   %s\n"
                "bits:     %d per pixel\nsamples:  %d bits each in the file\nmemory:   %llu bytes decoded\n"
                "on disk:  %llu bytes\n",
                options->input.c_str(), info.format.c_str(), info.pageCount, options->read.page, width, height,
                PYXFormatName(image.GetFormat()), bits, info.bitsPerSample, static_cast<unsigned long long>(decodedBytes),
                static_cast<unsigned long long>(error ? 0 : fileBytes));
    // With --auto-orient LoadImageFile has already set a tag above 1 to 1, so the line reads "1
    // (applied)".
    if (info.orientation != 0)
      std::printf("orient:   %d%s\n", info.orientation,
                  options->read.autoOrient ? " (applied)" : info.orientation == 1 ? "" : " (not applied; see --auto-orient)");
    if (info.xResolution > 0) std::printf("dpi:      %.6g x %.6g\n", info.xResolution, info.yResolution);
    if (!info.iccProfile.empty()) std::printf("icc:      %zu bytes\n", info.iccProfile.size());
  });
}
