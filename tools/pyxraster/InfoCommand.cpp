#include <cstdio>
#include <memory>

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
  auto options = std::make_shared<Options>();
  CLI::App* command = ioApp.add_subcommand("info", "Print an image's size, format, memory size and file details");
  command->add_option("input", options->input, "Image file (" + FormatList(false) + ")")->required();
  AddInputOptions(command, options->read);
  command->callback([options] {
    const LoadedImage loaded = LoadImageFile(options->input, options->read);
    const PYXPixelImage& image = *loaded.image;
    const ImageFileInfo& info = loaded.info;
    int width = 0, height = 0;
    image.GetSize(width, height);
    std::printf("file:     %s\ntype:     %s\npages:    %d (page %d read)\nsize:     %d x %d\nformat:   %s\n"
                "bits:     %d per pixel\nsamples:  %d bits each in the file\nbytes:    %d\n",
                options->input.c_str(), info.format.c_str(), info.pageCount, options->read.page, width, height,
                PYXFormatName(image.GetFormat()), image.GetBitsPerPixel(), info.bitsPerSample,
                PYXMMediaImageGetBitmapSize(image));
    if (info.orientation != 0)
      std::printf("orient:   %d%s\n", info.orientation,
                  options->read.autoOrient ? " (applied)" : info.orientation == 1 ? "" : " (not applied; see --auto-orient)");
    if (info.xResolution > 0) std::printf("dpi:      %.6g x %.6g\n", info.xResolution, info.yResolution);
    if (!info.iccProfile.empty()) std::printf("icc:      %zu bytes\n", info.iccProfile.size());
  });
}
