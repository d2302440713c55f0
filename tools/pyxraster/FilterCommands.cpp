/*
 * Registers two subcommands that load an image, change it in place and save it: filter runs one of
 * the library's named filters, and convolve applies a matrix given by the user. Both callbacks
 * check their arguments and the output name before they load the image, so mistakes on the command
 * line are reported early. The format the image had when loaded is remembered and passed to
 * CheckResult along with the library's result.
 */
#include <cmath>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

#include "Commands.h"
#include "FilterOperations.h"
#include "ImageFiles.h"
#include "PYXMMediaRasterProcessor.h"
#include "Progress.h"
#include "ToolError.h"

namespace {

// Serves both commands, each with its own instance: name and passes belong to filter, matrix and
// matrixFile to convolve.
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
  // Semicolons become line breaks and commas become blanks, so the inline form and a matrix file
  // go through the same parsing.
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
    // Remembered to tell whether the line held any values; blank lines, such as one after a final
    // ";", are not counted as rows.
    size_t before = values.size();
    while (row >> value) values.push_back(value);
    // Reading stops either at the end of the line or at something that is no number; in "1,x,1"
    // the x stops it early, the end is not reached and the line is refused.
    if (!row.eof()) throw ToolError("bad matrix: '" + line + "' is not a row of numbers");
    if (values.size() > before) ++rows;
  }
  // "1,2,1;2,4,2;1,2,1" gives 9 values in 3 rows and passes; 16 values in 4 rows are refused
  // because an even side has no centre.
  if (rows == 0 || values.size() != static_cast<size_t>(rows) * rows || rows % 2 == 0 || rows > 99)
    throw ToolError("bad matrix: it must be square with an odd number of rows, 1 to 99 (got " +
                    std::to_string(values.size()) + " values in " + std::to_string(rows) + " rows)");
  for (float value : values)
    if (!std::isfinite(value)) throw ToolError("bad matrix: every weight must be a finite number");
  oSize = rows;
  return values;
}

}  // namespace

void RegisterFilterCommands(CLI::App& ioApp)
{
  // The parser writes into this object after the function has returned; the callback's copy of the
  // pointer keeps it alive.
  auto filter = std::make_shared<FilterOptions>();
  CLI::App* command = ioApp.add_subcommand(
      "filter", "Apply a 3 x 3 filter, edge detector (the image becomes grey), median (L or RGB) or morphology "
                "(erode, dilate, open, close: grey images only)");
  command->add_option("input", filter->input, "Image file")->required();
  AddInputOptions(command, filter->read);
  command->add_option("output", filter->output, "Output file (.tif, .png, .rgb)")->required();
  command->add_option("name", filter->name, "Filter: " + ListOf(KeysOf(kFilterTypes)))
      ->required()
      ->check(OneOf(KeysOf(kFilterTypes)));
  CLI::Option* passesOption =
      command
          ->add_option("-p,--passes", filter->passes,
                       "Passes of the kernel filters (not of sobel, prewitt, isotropic, prewitt-compass, compass, "
                       "roberts, median or the morphology, which make one), " + kFilterPasses.Text() + " (default 1)")
          ->check(InRange(kFilterPasses));
  command->callback([filter, passesOption] {
    // The value alone cannot show whether --passes was typed, since the default is 1 as well, so
    // the count of the option is passed on.
    CheckFilterPasses(filter->name, passesOption->count() > 0);
    CheckOutputName(filter->output);
    PYXReference<PYXPixelImage> image = LoadImage(filter->input, filter->read);
    const PYXPixelImageFormat format = image->GetFormat();
    // Has to come before the filter runs, because the filter changes the image itself.
    CheckFilterInput(filter->name, format);
    PYXMMIProgress progress = StartProgress(filter->name);
    const HRESULT result =
        PYXMMediaImageProcessor::Filter(*image, kFilterTypes.at(filter->name), filter->passes, progress, 1);
    // Ended before the result is looked at, so the progress display is closed for a failed filter
    // too.
    EndProgress();
    CheckResult(result, "filter " + filter->name, format);
    SaveImage(*image, filter->output);
  });

  auto convolve = std::make_shared<FilterOptions>();
  CLI::App* convolveCommand = ioApp.add_subcommand(
      "convolve",
      "Filter with a square matrix of odd size (1 x 1 to 99 x 99), divided by the sum of its weights; the image "
      "becomes RGBA and alpha is filtered like the colours. The matrix is applied as written, not flipped. At the "
      "borders, samples outside the image count as zero while their weights stay in the divisor, so with positive "
      "weights the border pixels become darker and more transparent.");
  convolveCommand->add_option("input", convolve->input, "Image file")->required();
  AddInputOptions(convolveCommand, convolve->read);
  convolveCommand->add_option("output", convolve->output, "Output file (.tif, .png, .rgb)")->required();
  auto* inline_ = convolveCommand->add_option("-m,--matrix", convolve->matrix, "Rows separated by ';': 1,2,1;2,4,2;1,2,1");
  auto* file = convolveCommand->add_option("-f,--matrix-file", convolve->matrixFile, "A file holding the matrix");
  // Refuses both options together; the case of neither is caught in the callback.
  inline_->excludes(file);
  convolveCommand->callback([convolve] {
    if (convolve->matrix.empty() && convolve->matrixFile.empty()) throw ToolError("give the matrix with --matrix or --matrix-file");
    CheckOutputName(convolve->output);
    const std::string text = convolve->matrixFile.empty() ? convolve->matrix : ReadWholeFile(convolve->matrixFile);
    int size = 0;
    // Parsed before the image is loaded, so a bad matrix fails quickly. The side length comes back
    // in size, and the library gets the weights as one row after another.
    const std::vector<float> matrix = ParseMatrix(text, size);
    PYXReference<PYXPixelImage> image = LoadImage(convolve->input, convolve->read);
    const PYXPixelImageFormat format = image->GetFormat();
    // An image that is RGBA already is left alone; for others a result other than 0 means that the
    // conversion failed.
    if (format != RGBA && image->ChangeFormat(RGBA) != 0)
      throw ToolError("cannot convert '" + convolve->input + "' to RGBA");
    CheckResult(PYXMMediaImageProcessor::LinearConvolveMatrix(*image, size, matrix.data()), "convolve", format);
    SaveImage(*image, convolve->output);
  });
}
