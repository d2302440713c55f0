// compare: the image comparator on two files, with the exit status of cmp.
#include <stdlib.h>

#include <cerrno>
#include <cmath>
#include <cstring>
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
#include "Progress.h"
#include "ToolError.h"

namespace fs = std::filesystem;

namespace {

// CompareSettings is a base, so the same object can be handed to CompareTrees as its settings.
// json records that --json was given at all, while trees.json holds the file name that may follow
// it.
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
  // JSON has no way to write infinity or NaN, so null stands for them.
  if (!std::isfinite(iValue)) return "null";
  char text[32];
  // Seventeen significant digits bring back the same double when the text is read again; 0.1 is
  // written as 0.10000000000000001.
  std::snprintf(text, sizeof text, "%.17g", iValue);
  return text;
}

// A folder of its own under the system's temporary folder, removed with
// everything in it when the object goes.
class WorkFolder {
 public:
  explicit WorkFolder(const std::string& iPrefix)
  {
    // mkdtemp replaces the six X in place and creates the folder, so the pattern must be a
    // writable string, and its final text is the folder's path. When it fails the constructor
    // throws, the destructor does not run, and there is nothing to remove.
    std::string pattern = (fs::temp_directory_path() / (iPrefix + "XXXXXX")).string();
    if (!mkdtemp(pattern.data())) throw ToolError("cannot make a working folder: " + std::string(std::strerror(errno)));
    _path = pattern;
  }
  ~WorkFolder()
  {
    // The overload with an error code keeps a failed removal from throwing out of the destructor,
    // which may be running while another exception unwinds the stack.
    std::error_code ignored;
    fs::remove_all(_path, ignored);
  }
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;
  const fs::path& Path() const { return _path; }

 private:
  fs::path _path;
};

// Writes the two images as TIFF under their own stems into a fresh folder
// and lets the comparator read them back and write its pictures.
void WritePictures(const PYXPixelImage& iFirst, const PYXPixelImage& iSecond, const CompareOptions& iOptions,
                   std::vector<std::string>& oPictures)
{
  std::error_code error;
  fs::create_directories(iOptions.pictures, error);
  if (error) throw ToolError("cannot make the folder '" + iOptions.pictures + "': " + error.message());
  if (!fs::is_directory(iOptions.pictures, error))
    throw ToolError("cannot write pictures into '" + iOptions.pictures + "': " + std::strerror(ENOTDIR));
  CheckOutputFolder((fs::path(iOptions.pictures) / "picture.tif").string());
  WorkFolder work("pyxraster-compare-");
  // The copies lie in separate folders because the two files may share a stem: a/x.png and b/x.png
  // would otherwise both become x.tif.
  fs::create_directories(work.Path() / "1", error);
  fs::create_directories(work.Path() / "2", error);
  const std::string stem1 = fs::path(iOptions.first).stem().string();
  const std::string stem2 = fs::path(iOptions.second).stem().string();
  const std::string copy1 = (work.Path() / "1" / (stem1 + ".tif")).string();
  const std::string copy2 = (work.Path() / "2" / (stem2 + ".tif")).string();
  // Cleared so that the message below does not show an errno left by an earlier call.
  errno = 0;
  if (iFirst.WriteToFile("TIFF", copy1.c_str()) != PYXWriteToFileSuccess ||
      iSecond.WriteToFile("TIFF", copy2.c_str()) != PYXWriteToFileSuccess)
    throw ToolError("cannot write working copies into " + work.Path().string() + ": " +
                    (errno ? std::strerror(errno) : "the TIFF writer failed"));
  // Trailing slashes go, so "out//" becomes "out", but a lone "/" stays, as an empty name would no
  // longer mean the root.
  std::string folder = iOptions.pictures;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  Statistics ignored;
  ProgressActivity activity("comparing (pictures)");
  if (!PYXPixelImageComparator::ImageCompare(copy1.c_str(), copy2.c_str(), folder.c_str(), iOptions.threshold,
                                             iOptions.outliers, iOptions.scale, ignored.mean, ignored.count,
                                             ignored.percent, ignored.stdDev, ignored.max, ignored.median,
                                             iOptions.colourScale, iOptions.relative))
    throw ToolError("the comparator could not read its working copies");
  // These names repeat the ones the comparator gives its files, built from the stems of the
  // copies: x.png and y.png give xAbsolutediff_x_y.TIFF. The loop at the end checks that the files
  // exist, so a change of naming in the comparator shows up as an error here.
  const fs::path base(folder);
  const std::string pair = stem1 + "_" + stem2 + ".TIFF";
  oPictures.push_back((base / ("xAbsolutediff_" + pair)).string());
  if (iOptions.relative) oPictures.push_back((base / ("xRelativediff_" + pair)).string());
  if (PYXIsFloatFormat(iFirst.GetFormat())) {
    oPictures.push_back((base / "iLDR1.TIFF").string());
    oPictures.push_back((base / "iLDR2.TIFF").string());
  }
  for (const std::string& picture : oPictures)
    if (!fs::is_regular_file(picture, error)) throw ToolError("cannot write '" + picture + "'");
}

// The comparator on the loaded images; oMarked counts the pixels the outlier
// pass marked. The float comparison also writes two preview pictures; they
// go to a folder of their own that is removed afterwards.
Statistics CompareInMemory(PYXPixelImage& ioFirst, PYXPixelImage& ioSecond, double iThreshold, int iOutliers,
                           int& oMarked)
{
  Statistics s;
  double* differences = nullptr;
  const bool hdr = PYXIsFloatFormat(ioFirst.GetFormat());
  unsigned char done = 0;
  ProgressActivity activity("comparing");
  if (hdr) {
    // The folder lives as long as this branch, so the previews are gone before the result is
    // looked at.
    WorkFolder previews("pyxraster-previews-");
    done = PYXPixelImageComparator::ImageHDRCompare(&ioFirst, &ioSecond, previews.Path().string().c_str(), iThreshold,
                                                    iOutliers, s.mean, s.count, s.percent, s.stdDev, s.max, s.median,
                                                    differences);
  } else {
    done = PYXPixelImageComparator::ImageLabCompare(&ioFirst, &ioSecond, "", iThreshold, iOutliers, s.mean, s.count,
                                                    s.percent, s.stdDev, s.max, s.median, differences);
  }
  // The array of differences is the caller's to free. It gets its owner before the result is
  // checked, so the throw below frees it too; unique_ptr leaves a null pointer alone.
  std::unique_ptr<double, void (*)(double*)> owned(differences, [](double* iArray) { ::operator delete(iArray); });
  if (!done) throw ToolError("the comparator refused the images");
  int width = 0, height = 0;
  ioFirst.GetSize(width, height);
  // Both factors are widened before multiplying: 50000 x 50000 is 2500000000, more than a 32-bit
  // int holds.
  const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
  oMarked = 0;
  for (size_t i = 0; differences && i < pixels; ++i)
    if (differences[i] == 1000.0) ++oMarked;  // the comparator's outlier mark
  return s;
}

// Loads both files, brings them to one format, compares them in memory and then prints. Returns 1
// when at least one difference reaches the threshold, else 0; errors leave as exceptions. The
// pictures are written before the first line of output, so a failure there does not leave half a
// JSON object behind.
int RunCompare(const CompareOptions& iOptions)
{
  PYXReference<PYXPixelImage> first = LoadImage(iOptions.first, iOptions.read);
  PYXReference<PYXPixelImage> second = LoadImage(iOptions.second, iOptions.read);
  int width1 = 0, height1 = 0, width2 = 0, height2 = 0;
  first->GetSize(width1, height1);
  second->GetSize(width2, height2);
  if (width1 != width2 || height1 != height2)
    throw ToolError("the images differ in size: " + std::to_string(width1) + " x " + std::to_string(height1) +
                    " and " + std::to_string(width2) + " x " + std::to_string(height2));
  // One format decides for both images whether the float or the byte comparison runs, and
  // CompareInMemory looks at the first image alone for that, so both must be converted before it
  // is called.
  const PYXPixelImageFormat format = CommonFormat(first->GetFormat(), second->GetFormat());
  ConvertForComparison(first, format, iOptions.first);
  ConvertForComparison(second, format, iOptions.second);
  const bool hdr = PYXIsFloatFormat(format);
  int marked = 0;
  const Statistics s = CompareInMemory(*first, *second, iOptions.threshold, iOptions.outliers, marked);
  // The largest difference over all pixels: the maximum of the selection
  // when the selection has every difference that can be largest and no
  // outlier was left out of it (the float comparison's maximum covers all
  // pixels already); else from a second run that selects every pixel.
  double largest = s.max;
  // With a threshold of 5 and no byte difference above 3, nothing is selected and the maximum says
  // nothing about the 3, so a run with threshold 0 finds it. With an outlier factor the first
  // maximum lacks the marked pixels, so the second run goes without one.
  if (iOptions.outliers != 0 || (!hdr && s.count == 0)) {
    int ignored = 0;
    largest = CompareInMemory(*first, *second, 0.0, 0, ignored).max;
  }
  std::vector<std::string> pictures;
  if (!iOptions.pictures.empty()) WritePictures(*first, *second, iOptions, pictures);
  const bool differs = s.count > 0;
  if (iOptions.json) {
    // The object is printed in pieces whose commas and braces join up, so a field added at the end
    // of a piece needs its comma. Names go through JsonString and doubles through JsonNumber,
    // which keeps a NaN from breaking the syntax.
    std::printf("{\n  \"file1\": %s,\n  \"file2\": %s,\n  \"width\": %d,\n  \"height\": %d,\n  \"format\": %s,\n",
                JsonString(iOptions.first).c_str(), JsonString(iOptions.second).c_str(), width1, height1,
                JsonString(PYXFormatName(format)).c_str());
    std::printf("  \"threshold\": %s,\n  \"largest\": %s,\n  \"count\": %d,\n  \"percent\": %s,\n  \"mean\": %s,\n"
                "  \"stddev\": %s,\n",
                JsonNumber(iOptions.threshold).c_str(), JsonNumber(largest).c_str(), s.count,
                JsonNumber(s.percent).c_str(), JsonNumber(s.mean).c_str(), JsonNumber(s.stdDev).c_str());
    std::printf("  \"max\": %s,\n  \"median\": %s,\n  \"outliers\": %d,\n  \"differ\": %s,\n  \"pictures\": [",
                JsonNumber(s.max).c_str(), hdr ? "null" : JsonNumber(s.median).c_str(), marked,
                differs ? "true" : "false");
    for (size_t i = 0; i < pictures.size(); ++i)
      std::printf("%s%s", i ? ", " : "", JsonString(pictures[i]).c_str());
    std::printf("]\n}\n");
  } else {
    const char* measure = hdr ? "Euclidean distance of the float channels"
                              : "CIEDE2000 of the bytes taken as linear RGB (no sRGB decoding)";
    std::printf("%-22s %s\n%-22s %s\n%-22s %d x %d %s\n%-22s %s\n%-22s %g\n", "file 1", iOptions.first.c_str(),
                "file 2", iOptions.second.c_str(), "size", width1, height1, PYXFormatName(format), "difference", measure,
                "threshold", iOptions.threshold);
    std::printf("%-22s %.6f\n", "largest (all pixels)", largest);
    std::printf("differences >= threshold:\n");
    std::printf("  %-20s %d (%.4f %% of the pixels)\n  %-20s %.6f\n  %-20s %.6f\n", "count", s.count, s.percent,
                "mean", s.mean, "standard deviation", s.stdDev);
    if (iOptions.outliers != 0) {
      std::printf("  %-20s %.6f (outliers left out)\n", "maximum", s.max);
    } else {
      std::printf("  %-20s %.6f\n", "maximum", s.max);
    }
    if (!hdr) std::printf("  %-20s %.6f\n", "median", s.median);
    if (iOptions.outliers != 0)
      std::printf("%-22s %d (more than %d standard deviations from the mean)\n", "outliers marked", marked,
                  iOptions.outliers);
    for (const std::string& picture : pictures) std::printf("%-22s %s\n", "picture", picture.c_str());
    std::printf("%s\n", differs ? "images differ" : "images match");
  }
  // A nonzero status is thrown by the callback later, so the text is pushed out before that
  // happens.
  std::fflush(stdout);
  return differs ? 1 : 0;
}

// Both arguments folders: the pairs below them, with the options of that form.
int RunCompareTrees(CompareOptions& ioOptions)
{
  if (!ioOptions.pictures.empty())
    throw ToolError("-d writes the pictures of one pair; for folders use --report");
  // True for a bare --json. With --json out.json the name is in trees.json and this stays false.
  ioOptions.trees.jsonToOutput = ioOptions.json && ioOptions.trees.json.empty();
  return CompareTrees(ioOptions.first, ioOptions.second, ioOptions, ioOptions.trees);
}

}  // namespace

void RegisterCompareCommand(CLI::App& ioApp)
{
  auto options = std::make_shared<CompareOptions>();
  CLI::App* command = ioApp.add_subcommand(
      "compare",
      "Compare two images of the same size pixel by pixel, or two folders of images pair by pair (files of the same "
      "relative path). 8-bit images: CIEDE2000 colour difference of the bytes "
      "taken as linear RGB values, as the library defines it (no sRGB decoding, so mid-tones differ from tools that "
      "decode sRGB first; alpha ignored). Float images: Euclidean distance of the channels. The statistics cover "
      "the differences at or above the threshold; the largest difference over all pixels is printed too. Exit "
      "status: 0 when no difference reaches the threshold, 1 when some does, 2 on error (for folders also when a "
      "pair is missing, extra, unreadable or of two sizes)");
  command->add_option("first", options->first, "First (expected) image file or folder")->required();
  command->add_option("second", options->second, "Second (actual) image file or folder, the same size")->required();
  AddInputOptions(command, options->read);
  // The range excludes 0, which would count equal pixels as differences too; the tiny default
  // serves a user who wants any real difference.
  command
      ->add_option("-t,--threshold", options->threshold,
                   "Smallest difference counted, " + kCompareThresholds.Text() + " (default 1e-09: any difference)")
      ->check(InRange(kCompareThresholds));
  command
      ->add_option("--outliers", options->outliers,
                   "Mark differences more than this many standard deviations from the mean, and leave them out of "
                   "the maximum, " + kOutlierCounts.Text() + " (default 0: none)")
      ->check(InRange(kOutlierCounts));
  CLI::Option* pictures =
      command->add_option("-d,--pictures", options->pictures, "Folder for the difference pictures (TIFF)");
  command
      ->add_option("--scale", options->scale,
                   "Difference drawn at full strength in the absolute picture, " + kCompareScales.Text() + " (default 10)")
      ->check(InRange(kCompareScales))
      ->needs(pictures);
  command->add_flag("--colour-scale", options->colourScale, "Draw the pictures blue-green-red instead of grey")
      ->needs(pictures);
  command->add_flag("--relative", options->relative, "Also write a picture scaled by the largest difference")
      ->needs(pictures);
  command->add_option("--json", options->trees.json,
                      "Print the statistics as JSON; for folders, write them to the FILE given, if any")
      ->type_name("[FILE]")
      ->expected(0, 1);
  AddTreeOptions(*command, options->trees);
  command->callback([options, command] {
    int status = 0;
    // An empty trees.json can mean no --json or a bare one, so the number of times the option was
    // given decides.
    options->json = command->count("--json") > 0;
    std::error_code error;
    // One folder is enough for the folder form, so a folder against a file goes there too. The
    // overload with an error code answers false for a path that does not exist, so two missing
    // paths are left to RunCompare.
    if (fs::is_directory(options->first, error) || fs::is_directory(options->second, error)) {
      status = RunCompareTrees(*options);
    } else {
      // For two files a bare --json is fine, but a file name after it, or an option of the folder
      // form, is refused rather than ignored.
      const std::string option = options->trees.json.empty() ? GivenTreeOption(*command) : "--json FILE";
      if (!option.empty()) throw ToolError(option + " applies to the comparison of two folders");
      status = RunCompare(*options);
    }
    // A callback has no return value, so a status other than 0 travels as a ToolExit that carries
    // the number.
    if (status != 0) throw ToolExit{status};
  });
}
