// convert: read one image and write it in the format the output's extension
// names, carrying resolution and ICC profile where both formats hold them.
#include <map>
#include <memory>

#include "Commands.h"
#include "ImageFiles.h"
#include "ToolError.h"

namespace {

// Both the option parser and the callback work on this one object; a field keeps its initial value
// when its option is not given.
struct Options {
  std::string input, output, compression = "deflate";
  InputOptions read;
  int quality = 90;
  bool lossless = false;
};

// The keys are also the words that --compression accepts, so a new entry here is accepted at once,
// while the help text lists the names by hand.
const std::map<std::string, PYXTiffCompression> kCompressions = {{"none", PYXTiffCompression::None},
                                                                 {"lzw", PYXTiffCompression::LZW},
                                                                 {"deflate", PYXTiffCompression::Deflate},
                                                                 {"zstd", PYXTiffCompression::ZSTD}};

}  // namespace

void RegisterConvertCommand(CLI::App& ioApp)
{
  // CLI11 binds to these fields by reference and fills them after this function has returned, so
  // the callback holds a share of the pointer to keep them alive.
  auto options = std::make_shared<Options>();
  CLI::App* command = ioApp.add_subcommand(
      "convert", "Read an image and write it in the format of the output's extension\n" + FormatTable());
  command->add_option("input", options->input, "Image file (" + FormatList(false) + ")")->required();
  command->add_option("output", options->output, "Output file (" + FormatList(true) + ")")->required();
  AddInputOptions(command, options->read);
  command->add_option("--quality", options->quality, "JPEG and lossy WebP quality, 1-100 (default 90)")
      ->check(CLI::Range(1, 100));
  command->add_flag("--lossless", options->lossless, "WebP: lossless instead of lossy");
  command->add_option("--compression", options->compression, "TIFF: none, lzw, deflate or zstd (default deflate)")
      ->check(CLI::IsMember(KeysOf(kCompressions)));
  command->callback([options] {
    // The output name is checked before the input is decoded, so a bad name costs no loading time.
    CheckOutputName(options->output);
    const LoadedImage loaded = LoadImageFile(options->input, options->read);
    PYXImageWriteOptions write;
    write.quality = options->quality;
    write.lossless = options->lossless;
    // at() finds its key here: IsMember has limited what can be typed, and the default "deflate"
    // is in the map.
    write.compression = kCompressions.at(options->compression);
    // Resolution and profile come from the file's metadata, not from the pixels, so they have to
    // be copied over by hand.
    write.xResolution = loaded.info.xResolution;
    write.yResolution = loaded.info.yResolution;
    write.iccProfile = loaded.info.iccProfile;
    // Pixels not turned upright keep their tag where the output holds one.
    if (loaded.info.orientation >= 1) write.orientation = loaded.info.orientation;
    SaveImage(*loaded.image, options->output, write);
  });
}
