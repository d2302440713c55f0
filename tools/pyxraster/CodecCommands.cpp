// g4 and bmp: the library's Group 4 codec and bitmap export on files.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BitmapFile.h"
#include "Commands.h"
#include "Group4Data.h"
#include "ImageFiles.h"
#include "PYXMMediaRasterProcessor.h"
#include "ToolError.h"

// Registration only describes the commands; the work is done in the callbacks, which run once the
// command line has been parsed. Each callback checks the output name before it reads the input, so
// that a mistyped output fails before any costly work.
void RegisterCodecCommands(CLI::App& ioApp)
{
  struct Options {
    std::string input, output, size;
    InputOptions read;
  };
  CLI::App* g4 = ioApp.add_subcommand("g4", "Encode or decode raw CCITT Group 4 (T.6) data");
  // Exactly one of encode and decode must follow g4.
  g4->require_subcommand(1);

  // The options write into this block and the callback reads it after this function has returned,
  // so the callback captures the shared pointer by value to keep the block alive.
  auto encode = std::make_shared<Options>();
  CLI::App* encodeCommand = g4->add_subcommand(
      "encode", "Code an image as black and white (grey below 128 is black): raw data (.g4) or a Group 4 TIFF (.tif)");
  encodeCommand->add_option("input", encode->input, "Image file")->required();
  AddInputOptions(encodeCommand, encode->read);
  encodeCommand->add_option("output", encode->output, "Output file: .g4 for raw data, .tif for TIFF")->required();
  encodeCommand->callback([encode] {
    const std::string extension = ExtensionOf(encode->output);
    const bool tiff = extension == "tif" || extension == "tiff";
    if (!tiff && extension != "g4")
      throw ToolError("cannot write '" + encode->output + "': use .g4 for raw data or .tif for TIFF");
    CheckOutputFolder(encode->output);
    PYXReference<PYXPixelImage> image = LoadImage(encode->input, encode->read);
    const PackedBitmap bitmap = PackImage(*image);
    const std::string data = EncodeGroup4(bitmap);
    // Both outputs hold the same coded data; the TIFF writer also gets the bitmap.
    if (tiff)
      WriteGroup4Tiff(encode->output, bitmap, data);
    else
      WriteFileAtomically(encode->output, data);
    // Raw Group 4 data does not record its dimensions, so they are printed in the form that decode
    // takes.
    std::printf("%d x %d pixels: %zu bytes of Group 4 data (decode with --size %dx%d)\n", bitmap.width,
                bitmap.height, data.size(), bitmap.width, bitmap.height);
  });

  auto decode = std::make_shared<Options>();
  CLI::App* decodeCommand = g4->add_subcommand("decode", "Decode raw Group 4 data of a given size into an image");
  decodeCommand->add_option("input", decode->input, "Raw Group 4 data")->required();
  decodeCommand->add_option("output", decode->output, "Output file (.tif is 1-bit Group 4, .png, .rgb)")->required();
  decodeCommand->add_option("-s,--size", decode->size, "Size of the bitmap WIDTHxHEIGHT, each side 1 to 1000000")->required();
  decodeCommand->callback([decode] {
    int width = 0, height = 0;
    // Throws on a malformed or oversized size before the input is read.
    ParseSize(decode->size, "size", width, height);
    CheckOutputName(decode->output);
    const std::string data = ReadWholeFile(decode->input);
    SaveImage(*UnpackImage(DecodeGroup4(data, width, height, decode->input)), decode->output);
  });

  auto bmp = std::make_shared<Options>();
  CLI::App* bmpCommand = ioApp.add_subcommand(
      "bmp", "Export an image as a Windows bitmap through the library's bitmap handle and write it as .bmp");
  bmpCommand->add_option("input", bmp->input, "Image file")->required();
  AddInputOptions(bmpCommand, bmp->read);
  bmpCommand->add_option("output", bmp->output, "Output file (.bmp, 24-bit)")->required();
  // The export yields the whole file as one string, so nothing is written to the output when it
  // throws.
  bmpCommand->callback([bmp] {
    if (ExtensionOf(bmp->output) != "bmp") throw ToolError("cannot write '" + bmp->output + "': use .bmp");
    CheckOutputFolder(bmp->output);
    PYXReference<PYXPixelImage> image = LoadImage(bmp->input, bmp->read);
    WriteFileAtomically(bmp->output, ExportBmp(*image));
  });
}
