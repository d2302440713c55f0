// compare: the image comparator on two files, with the exit status of cmp.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "Commands.h"
#include "ImageFiles.h"
#include "PYXMMediaRasterProcessor.h"
#include "ToolError.h"

namespace fs = std::filesystem;

namespace {

struct CompareOptions {
  std::string first, second, pictures;
  double threshold = 1e-9;
  int outliers = 0;
  double scale = 10.0;
  bool colourScale = false;
  bool relative = false;
  bool json = false;
};

struct Statistics {
  double mean = 0, percent = 0, stdDev = 0, max = 0, median = 0;
  int count = 0;
};

// The comparator takes two images of one format, RGB, RGBA or float; any
// other pair is brought to a common one (8-bit images compare by colour,
// alpha ignored, so RGB loses nothing).
PYXPixelImageFormat CommonFormat(PYXPixelImageFormat iFirst, PYXPixelImageFormat iSecond)
{
  if (iFirst == iSecond && (iFirst == RGB || iFirst == RGBA || PYXIsFloatFormat(iFirst))) return iFirst;
  if (PYXIsFloatFormat(iFirst) || PYXIsFloatFormat(iSecond))
    return iFirst == RGBAFloat || iSecond == RGBAFloat || iFirst == RGBA || iSecond == RGBA ? RGBAFloat : RGBFloat;
  return RGB;
}

void Convert(ImageHandle& ioImage, PYXPixelImageFormat iFormat, const std::string& iPath)
{
  if (ioImage->GetFormat() == iFormat) return;
  if (ioImage->ChangeFormat(iFormat) != 0)
    throw ToolError(std::string("cannot convert '") + iPath + "' to " + FormatName(iFormat));
}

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

// Writes the two images as TIFF under their own stems into a fresh folder
// and lets the comparator read them back and write its pictures.
Statistics CompareWithPictures(const PYXPixelImage& iFirst, const PYXPixelImage& iSecond,
                               const CompareOptions& iOptions, std::vector<std::string>& oPictures)
{
  std::error_code error;
  fs::create_directories(iOptions.pictures, error);
  if (!fs::is_directory(iOptions.pictures, error))
    throw ToolError("cannot write pictures into '" + iOptions.pictures + "': not a folder");
  std::random_device random;
  const fs::path work = fs::temp_directory_path(error) / ("pyxraster-compare-" + std::to_string(random()));
  fs::create_directories(work / "1", error);
  fs::create_directories(work / "2", error);
  struct Cleanup {
    fs::path path;
    ~Cleanup()
    {
      std::error_code ignored;
      fs::remove_all(path, ignored);
    }
  } cleanup{work};
  const std::string stem1 = fs::path(iOptions.first).stem().string();
  const std::string stem2 = fs::path(iOptions.second).stem().string();
  const std::string copy1 = (work / "1" / (stem1 + ".tif")).string();
  const std::string copy2 = (work / "2" / (stem2 + ".tif")).string();
  if (iFirst.WriteToFile("TIFF", copy1.c_str()) != PYXWriteToFileSuccess || iSecond.WriteToFile("TIFF", copy2.c_str()) != PYXWriteToFileSuccess)
    throw ToolError("compare: cannot write working copies into " + work.string());
  std::string folder = iOptions.pictures;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  Statistics s;
  if (!PYXPixelImageComparator::ImageCompare(copy1.c_str(), copy2.c_str(), folder.c_str(), iOptions.threshold,
                                             iOptions.outliers, iOptions.scale, s.mean, s.count, s.percent,
                                             s.stdDev, s.max, s.median, iOptions.colourScale, iOptions.relative))
    throw ToolError("compare failed");
  const fs::path base(folder);
  const std::string pair = stem1 + "_" + stem2 + ".TIFF";
  oPictures.push_back((base / ("xAbsolutediff_" + pair)).string());
  if (iOptions.relative) oPictures.push_back((base / ("xRelativediff_" + pair)).string());
  if (PYXIsFloatFormat(iFirst.GetFormat())) {
    oPictures.push_back((base / "iLDR1.TIFF").string());
    oPictures.push_back((base / "iLDR2.TIFF").string());
  }
  for (const std::string& picture : oPictures)
    if (!fs::is_regular_file(picture, error)) throw ToolError("compare: cannot write '" + picture + "'");
  return s;
}

Statistics CompareInMemory(PYXPixelImage& ioFirst, PYXPixelImage& ioSecond, const CompareOptions& iOptions)
{
  Statistics s;
  double* differences = nullptr;
  const bool hdr = PYXIsFloatFormat(ioFirst.GetFormat());
  const unsigned char done =
      hdr ? PYXPixelImageComparator::ImageHDRCompare(&ioFirst, &ioSecond, "", iOptions.threshold, iOptions.outliers,
                                                     s.mean, s.count, s.percent, s.stdDev, s.max, s.median,
                                                     differences)
          : PYXPixelImageComparator::ImageLabCompare(&ioFirst, &ioSecond, "", iOptions.threshold, iOptions.outliers,
                                                     s.mean, s.count, s.percent, s.stdDev, s.max, s.median,
                                                     differences);
  ::operator delete(differences);
  if (!done) throw ToolError("compare failed");
  return s;
}

int RunCompare(const CompareOptions& iOptions)
{
  if (!(iOptions.threshold > 0)) throw ToolError("bad threshold: it must be above 0");
  if (!(iOptions.scale > 0)) throw ToolError("bad scale: it must be above 0");
  ImageHandle first = LoadImage(iOptions.first);
  ImageHandle second = LoadImage(iOptions.second);
  int width1 = 0, height1 = 0, width2 = 0, height2 = 0;
  first->GetSize(width1, height1);
  second->GetSize(width2, height2);
  if (width1 != width2 || height1 != height2)
    throw ToolError("compare: the images differ in size: " + std::to_string(width1) + " x " +
                    std::to_string(height1) + " and " + std::to_string(width2) + " x " + std::to_string(height2));
  const PYXPixelImageFormat format = CommonFormat(first->GetFormat(), second->GetFormat());
  Convert(first, format, iOptions.first);
  Convert(second, format, iOptions.second);
  std::vector<std::string> pictures;
  Statistics s = iOptions.pictures.empty() ? Statistics{} : CompareWithPictures(*first, *second, iOptions, pictures);
  if (iOptions.pictures.empty()) {
    if (PYXIsFloatFormat(format)) {
      // ImageHDRCompare writes previews wherever it is told; keep them out
      // of sight in a temporary folder.
      CompareOptions hidden = iOptions;
      std::random_device random;
      std::error_code error;
      hidden.pictures = (fs::temp_directory_path(error) / ("pyxraster-previews-" + std::to_string(random()))).string();
      std::vector<std::string> ignored;
      s = CompareWithPictures(*first, *second, hidden, ignored);
      fs::remove_all(hidden.pictures, error);
    } else {
      s = CompareInMemory(*first, *second, iOptions);
    }
  }
  const bool differs = s.count > 0;
  if (iOptions.json) {
    std::printf("{\n  \"file1\": %s,\n  \"file2\": %s,\n  \"width\": %d,\n  \"height\": %d,\n  \"format\": %s,\n",
                JsonString(iOptions.first).c_str(), JsonString(iOptions.second).c_str(), width1, height1,
                JsonString(FormatName(format)).c_str());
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
                "file 2", iOptions.second.c_str(), "size", width1, height1, FormatName(format), "difference",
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

}  // namespace

void RegisterCompareCommand(CLI::App& ioApp)
{
  auto options = std::make_shared<CompareOptions>();
  CLI::App* command = ioApp.add_subcommand(
      "compare", "Compare two images pixel by pixel. Exit status: 0 when no pixel difference reaches the "
                 "threshold, 1 when some does, 2 on error");
  command->add_option("first", options->first, "First image file")->required();
  command->add_option("second", options->second, "Second image file, the same size")->required();
  command->add_option("-t,--threshold", options->threshold,
                      "Smallest difference counted (CIEDE2000 units for 8-bit images; default: any difference)");
  command->add_option("--outliers", options->outliers,
                      "Mark differences more than this many standard deviations from the mean (0: none)")
      ->check(CLI::NonNegativeNumber);
  command->add_option("-d,--pictures", options->pictures, "Folder for the difference pictures (TIFF)");
  command->add_option("--scale", options->scale, "Difference drawn at full strength in the absolute picture (default 10)");
  command->add_flag("--colour-scale", options->colourScale, "Draw the pictures blue-green-red instead of grey");
  command->add_flag("--relative", options->relative, "Also write a picture scaled by the largest difference");
  command->add_flag("--json", options->json, "Print the statistics as JSON");
  command->callback([options] {
    int status = 0;
    try {
      status = RunCompare(*options);
    } catch (const ToolError& e) {
      throw ToolError(e.what(), 2);
    } catch (const std::bad_alloc&) {
      throw ToolError("out of memory", 2);
    }
    if (status != 0) throw ToolExit{status};
  });
}
