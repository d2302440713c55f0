#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

#include "Commands.h"
#include "ImageFiles.h"
#include "PYXMMediaRasterProcessor.h"
#include "Progress.h"
#include "ToolError.h"

namespace {

const std::map<std::string, PYXMMIFilterType> kFilterTypes = {
    {"mean", FilterMean},
    {"smooth-light", FilterSmoothLight},
    {"gaussian", FilterGaussian},
    {"soften", FilterSoften},
    {"sharpen-light", FilterSharpenLight},
    {"sharpen-medium", FilterSharpenMedium},
    {"sharpen", FilterSharpen},
    {"sharpen-strong", FilterSharpenStrong},
    {"antialias", FilterAntialias},
    {"sharpen-all", FilterSharpenAll},
    {"sobel", FilterSobel},
    {"prewitt", FilterPrewitt},
    {"isotropic", FilterIsotropic},
    {"prewitt-compass", FilterPrewittCompass},
    {"compass", FilterCompass},
    {"roberts", FilterRoberts},
    {"laplacian", FilterLaplacian},
    {"sobel-horizontal", FilterSobelHorizontal},
    {"sobel-vertical", FilterSobelVertical},
    {"prewitt-horizontal", FilterPrewittHorizontal},
    {"prewitt-vertical", FilterPrewittVertical},
    {"median", FilterMedian},
    {"erode", FilterErode},
    {"dilate", FilterDilate},
    {"open", FilterOpen},
    {"close", FilterClose},
};

struct FilterOptions {
  std::string input;
  std::string output;
  std::string name;
  InputOptions read;
  int passes = 1;
  std::string matrix;
  std::string matrixFile;
};

// A matrix written as rows separated by ";" or new lines, values by "," or
// blanks: "1,2,1;2,4,2;1,2,1". It must be square with an odd side.
std::vector<float> ParseMatrix(const std::string& iText, int& oSize)
{
  std::vector<float> values;
  int rows = 0;
  std::string normalised = iText;
  for (char& c : normalised)
    if (c == ';') c = '\n';
  std::istringstream lines(normalised);
  std::string line;
  while (std::getline(lines, line)) {
    for (char& c : line)
      if (c == ',') c = ' ';
    std::istringstream row(line);
    float value = 0;
    size_t before = values.size();
    while (row >> value) values.push_back(value);
    if (!row.eof()) throw ToolError("bad matrix: '" + line + "' is not a row of numbers");
    if (values.size() > before) ++rows;
  }
  if (rows == 0 || values.size() != static_cast<size_t>(rows) * rows || rows % 2 == 0)
    throw ToolError("bad matrix: it must be square with an odd number of rows (got " + std::to_string(values.size()) +
                    " values in " + std::to_string(rows) + " rows)");
  oSize = rows;
  return values;
}

}  // namespace

void RegisterFilterCommands(CLI::App& ioApp)
{
  auto filter = std::make_shared<FilterOptions>();
  std::vector<std::string> names;
  for (const auto& entry : kFilterTypes) names.push_back(entry.first);
  CLI::App* command = ioApp.add_subcommand(
      "filter", "Apply a 3 x 3 filter, edge detector (the image becomes grey), median or morphology (erode, dilate, "
                "open, close: grey images only)");
  command->add_option("input", filter->input, "Image file")->required();
  AddInputOptions(command, filter->read);
  command->add_option("output", filter->output, "Output file (.tif, .png, .rgb)")->required();
  command->add_option("name", filter->name, "Filter")->required()->check(CLI::IsMember(names));
  command->add_option("-p,--passes", filter->passes, "Passes of the kernel filters")->check(CLI::PositiveNumber);
  command->callback([filter] {
    CheckOutputName(filter->output);
    ImageHandle image = LoadImage(filter->input, filter->read);
    const PYXPixelImageFormat format = image->GetFormat();
    PYXMMIProgress progress = StartProgress(filter->name);
    const HRESULT result =
        PYXMMediaImageProcessor::Filter(*image, kFilterTypes.at(filter->name), filter->passes, progress, 1);
    EndProgress();
    CheckResult(result, "filter " + filter->name + " on a " + PYXFormatName(format) + " image");
    SaveImage(*image, filter->output);
  });

  auto convolve = std::make_shared<FilterOptions>();
  CLI::App* convolveCommand = ioApp.add_subcommand(
      "convolve", "Filter with a square matrix of odd size, normalised by its sum (the image becomes RGBA)");
  convolveCommand->add_option("input", convolve->input, "Image file")->required();
  AddInputOptions(convolveCommand, convolve->read);
  convolveCommand->add_option("output", convolve->output, "Output file (.tif, .png, .rgb)")->required();
  auto* inline_ = convolveCommand->add_option("-m,--matrix", convolve->matrix, "Rows separated by ';': 1,2,1;2,4,2;1,2,1");
  auto* file = convolveCommand->add_option("-f,--matrix-file", convolve->matrixFile, "A file holding the matrix");
  inline_->excludes(file);
  convolveCommand->callback([convolve] {
    CheckOutputName(convolve->output);
    std::string text = convolve->matrix;
    if (!convolve->matrixFile.empty()) {
      text = ReadWholeFile(convolve->matrixFile);
    }
    if (convolve->matrix.empty() && convolve->matrixFile.empty()) throw ToolError("convolve needs --matrix or --matrix-file");
    int size = 0;
    const std::vector<float> matrix = ParseMatrix(text, size);
    ImageHandle image = LoadImage(convolve->input, convolve->read);
    if (image->GetFormat() != RGBA && image->ChangeFormat(RGBA) != 0)
      throw ToolError("convolve: cannot convert '" + convolve->input + "' to RGBA");
    CheckResult(PYXMMediaImageProcessor::LinearConvolveMatrix(*image, size, matrix.data()), "convolve");
    SaveImage(*image, convolve->output);
  });
}
