// compare: the image comparator on two files, with the exit status of cmp.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "Commands.h"
#include "CompareTrees.h"
#include "ImageFiles.h"
#include "PairComparison.h"
#include "PYXMMediaRasterProcessor.h"
#include "ToolError.h"

namespace fs = std::filesystem;

namespace {

struct CompareOptions : CompareSettings {
  std::string first, second, pictures;
  InputOptions read;
  bool json = false;
  TreeOptions trees;
};

using Statistics = CompareStatistics;

std::string JsonString(const std::string& iText)
{
  std::string out = "\"";
  for (unsigned char c : iText) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string JsonNumber(double iValue)
{
  if (!std::isfinite(iValue)) return "null";
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", iValue);
  return text;
}

int RunCompare(const CompareOptions& iOptions)
{
  CheckCompareSettings(iOptions);
  ImageHandle first = LoadImage(iOptions.first, iOptions.read);
  ImageHandle second = LoadImage(iOptions.second, iOptions.read);
  int width1 = 0, height1 = 0, width2 = 0, height2 = 0;
  first->GetSize(width1, height1);
  second->GetSize(width2, height2);
  if (width1 != width2 || height1 != height2)
    throw ToolError("compare: the images differ in size: " + std::to_string(width1) + " x " +
                    std::to_string(height1) + " and " + std::to_string(width2) + " x " + std::to_string(height2));
  const PYXPixelImageFormat format = CommonFormat(first->GetFormat(), second->GetFormat());
  ConvertForComparison(first, format, iOptions.first);
  ConvertForComparison(second, format, iOptions.second);
  std::vector<std::string> pictures;
  const Statistics s =
      CompareImages(*first, *second, iOptions, iOptions.first, iOptions.second, iOptions.pictures, pictures);
  const bool differs = s.count > 0;
  if (iOptions.json) {
    std::printf("{\n  \"file1\": %s,\n  \"file2\": %s,\n  \"width\": %d,\n  \"height\": %d,\n  \"format\": %s,\n",
                JsonString(iOptions.first).c_str(), JsonString(iOptions.second).c_str(), width1, height1,
                JsonString(PYXFormatName(format)).c_str());
    std::printf("  \"threshold\": %s,\n  \"count\": %d,\n  \"percent\": %s,\n  \"mean\": %s,\n  \"stddev\": %s,\n",
                JsonNumber(iOptions.threshold).c_str(), s.count, JsonNumber(s.percent).c_str(),
                JsonNumber(s.mean).c_str(), JsonNumber(s.stdDev).c_str());
    std::printf("  \"max\": %s,\n  \"median\": %s,\n  \"differ\": %s,\n  \"pictures\": [",
                JsonNumber(s.max).c_str(), PYXIsFloatFormat(format) ? "null" : JsonNumber(s.median).c_str(),
                differs ? "true" : "false");
    for (size_t i = 0; i < pictures.size(); ++i)
      std::printf("%s%s", i ? ", " : "", JsonString(pictures[i]).c_str());
    std::printf("]\n}\n");
  } else {
    const char* measure = PYXIsFloatFormat(format) ? "Euclidean distance" : "CIEDE2000";
    std::printf("%-18s %s\n%-18s %s\n%-18s %d x %d %s\n%-18s %s\n%-18s %g\n", "file 1", iOptions.first.c_str(),
                "file 2", iOptions.second.c_str(), "size", width1, height1, PYXFormatName(format), "difference",
                measure, "threshold", iOptions.threshold);
    std::printf("%-18s %d (%.4f %%)\n%-18s %.6f\n%-18s %.6f\n%-18s %.6f\n", "pixels at or above", s.count,
                s.percent, "mean", s.mean, "standard deviation", s.stdDev, "maximum", s.max);
    if (!PYXIsFloatFormat(format)) std::printf("%-18s %.6f\n", "median", s.median);
    for (const std::string& picture : pictures) std::printf("%-18s %s\n", "picture", picture.c_str());
    std::printf("%s\n", differs ? "images differ" : "images match");
  }
  std::fflush(stdout);
  return differs ? 1 : 0;
}

// Both arguments folders: the pairs below them, with the options of that form.
int RunCompareTrees(CompareOptions& ioOptions)
{
  if (!ioOptions.pictures.empty())
    throw ToolError("-d writes the pictures of one pair; for folders use --report");
  ioOptions.trees.jsonToOutput = ioOptions.json && ioOptions.trees.json.empty();
  return CompareTrees(ioOptions.first, ioOptions.second, ioOptions, ioOptions.trees);
}

}  // namespace

void RegisterCompareCommand(CLI::App& ioApp)
{
  auto options = std::make_shared<CompareOptions>();
  CLI::App* command = ioApp.add_subcommand(
      "compare", "Compare two images pixel by pixel, or two folders of images pair by pair (files of the same "
                 "relative path). Exit status: 0 when no pixel difference reaches the threshold, 1 when some does, "
                 "2 on error (for folders also when a pair is missing, extra, unreadable or of two sizes)");
  command->add_option("first", options->first, "First (expected) image file or folder")->required();
  command->add_option("second", options->second, "Second (actual) image file or folder, the same size")->required();
  AddInputOptions(command, options->read);
  command->add_option("-t,--threshold", options->threshold,
                      "Smallest difference counted (CIEDE2000 units for 8-bit images; default: any difference)");
  command->add_option("--outliers", options->outliers,
                      "Mark differences more than this many standard deviations from the mean (0: none)")
      ->check(CLI::NonNegativeNumber);
  command->add_option("-d,--pictures", options->pictures, "Folder for the difference pictures (TIFF)");
  command->add_option("--scale", options->scale, "Difference drawn at full strength in the absolute picture (default 10)");
  command->add_flag("--colour-scale", options->colourScale, "Draw the pictures blue-green-red instead of grey");
  command->add_flag("--relative", options->relative, "Also write a picture scaled by the largest difference");
  command->add_option("--json", options->trees.json,
                      "Print the statistics as JSON; for folders, write them to the FILE given, if any")
      ->type_name("[FILE]")
      ->expected(0, 1);
  AddTreeOptions(*command, options->trees);
  command->callback([options, command] {
    int status = 0;
    options->json = command->count("--json") > 0;
    try {
      std::error_code error;
      if (fs::is_directory(options->first, error) || fs::is_directory(options->second, error)) {
        status = RunCompareTrees(*options);
      } else {
        const std::string option = options->trees.json.empty() ? GivenTreeOption(*command) : "--json FILE";
        if (!option.empty()) throw ToolError(option + " applies to the comparison of two folders");
        status = RunCompare(*options);
      }
    } catch (const ToolError& e) {
      throw ToolError(e.what(), 2);
    } catch (const std::bad_alloc&) {
      throw ToolError("out of memory", 2);
    }
    if (status != 0) throw ToolExit{status};
  });
}
