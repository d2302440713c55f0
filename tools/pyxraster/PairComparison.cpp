/*
 * Compares two images and returns their difference statistics, with difference pictures on
 * request. Callers bring both images to one format with CommonFormat and ConvertForComparison,
 * then call CompareImages. That compares 8-bit images in memory when no pictures are wanted, and
 * otherwise goes through temporary TIFF copies, which float images always need.
 */
#include "PairComparison.h"

#include <filesystem>
#include <system_error>

#include "ImageFiles.h"
#include "PYXMMediaRasterProcessor.h"
#include "TemporaryFolder.h"
#include "ToolError.h"

namespace fs = std::filesystem;

namespace {

// The comparator's pictures come only from its file form: write the two
// images as TIFF under their own stems and let it read them back.
CompareStatistics CompareWithPictures(const PYXPixelImage& iFirst, const PYXPixelImage& iSecond,
                                      const CompareSettings& iSettings, const std::string& iFirstName,
                                      const std::string& iSecondName, const std::string& iPicturesFolder,
                                      std::vector<std::string>& oPictures)
{
  std::error_code error;
  fs::create_directories(iPicturesFolder, error);
  // This test decides, not the error of create_directories, so a folder that already exists is
  // fine.
  if (!fs::is_directory(iPicturesFolder, error))
    throw ToolError("cannot write pictures into '" + iPicturesFolder + "': not a folder");
  const TemporaryFolder work("pyxraster-compare-");
  // A folder for each image, because both may have the same stem: "a/x.png" and "b/x.png" become
  // "1/x.tif" and "2/x.tif" and do not overwrite each other.
  fs::create_directories(work.Path() / "1", error);
  fs::create_directories(work.Path() / "2", error);
  const std::string stem1 = fs::path(iFirstName).stem().string();
  const std::string stem2 = fs::path(iSecondName).stem().string();
  const std::string copy1 = (work.Path() / "1" / (stem1 + ".tif")).string();
  const std::string copy2 = (work.Path() / "2" / (stem2 + ".tif")).string();
  if (iFirst.WriteToFile("TIFF", copy1.c_str()) != PYXWriteToFileSuccess ||
      iSecond.WriteToFile("TIFF", copy2.c_str()) != PYXWriteToFileSuccess)
    throw ToolError("compare: cannot write working copies into " + work.Path().string());
  // Trailing slashes are cut, so "out//" becomes "out", but "/" alone stays.
  std::string folder = iPicturesFolder;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  CompareStatistics s;
  if (!PYXPixelImageComparator::ImageCompare(copy1.c_str(), copy2.c_str(), folder.c_str(), iSettings.threshold,
                                             iSettings.outliers, iSettings.scale, s.mean, s.count, s.percent,
                                             s.stdDev, s.max, s.median, iSettings.colourScale, iSettings.relative))
    throw ToolError("compare failed");
  const fs::path base(folder);
  const std::string pair = stem1 + "_" + stem2 + ".TIFF";
  // oPictures may already hold names from earlier pairs; only those added from here on are checked
  // below.
  const size_t first = oPictures.size();
  oPictures.push_back((base / ("xAbsolutediff_" + pair)).string());
  if (iSettings.relative) oPictures.push_back((base / ("xRelativediff_" + pair)).string());
  // Testing the first image is enough, as both have the same format by now.
  if (PYXIsFloatFormat(iFirst.GetFormat())) {
    oPictures.push_back((base / "iLDR1.TIFF").string());
    oPictures.push_back((base / "iLDR2.TIFF").string());
  }
  // The names above are built here, not returned by the comparator, so they must match the files
  // it writes; one that is missing counts as a failure.
  for (size_t i = first; i < oPictures.size(); ++i)
    if (!fs::is_regular_file(oPictures[i], error)) throw ToolError("compare: cannot write '" + oPictures[i] + "'");
  return s;
}

// The scale, colourScale and relative settings play no part here; only threshold and outliers are
// passed on.
CompareStatistics CompareInMemory(PYXPixelImage& ioFirst, PYXPixelImage& ioSecond, const CompareSettings& iSettings)
{
  CompareStatistics s;
  double* differences = nullptr;
  const unsigned char done =
      PYXPixelImageComparator::ImageLabCompare(&ioFirst, &ioSecond, "", iSettings.threshold, iSettings.outliers,
                                               s.mean, s.count, s.percent, s.stdDev, s.max, s.median, differences);
  ::operator delete(differences);
  if (!done) throw ToolError("compare failed");
  return s;
}

}  // namespace

void CheckCompareSettings(const CompareSettings& iSettings)
{
  // Written as a negated comparison so that NaN is refused too.
  if (!(iSettings.threshold > 0)) throw ToolError("bad threshold: it must be above 0");
  if (!(iSettings.scale > 0)) throw ToolError("bad scale: it must be above 0");
}

// The comparator takes two images of one format, RGB, RGBA or float; any
// other pair is brought to a common one (8-bit images compare by colour,
// alpha ignored, so RGB loses nothing).
PYXPixelImageFormat CommonFormat(PYXPixelImageFormat iFirst, PYXPixelImageFormat iSecond)
{
  if (iFirst == iSecond && (iFirst == RGB || iFirst == RGBA || PYXIsFloatFormat(iFirst))) return iFirst;
  // One float image makes the pair float, with alpha if either has it: RGBA with RGBFloat gives
  // RGBAFloat. Without floats, RGBA with RGB gives RGB, and so do two grey images.
  if (PYXIsFloatFormat(iFirst) || PYXIsFloatFormat(iSecond))
    return iFirst == RGBAFloat || iSecond == RGBAFloat || iFirst == RGBA || iSecond == RGBA ? RGBAFloat : RGBFloat;
  return RGB;
}

// Converts in place, so the caller's image itself changes; one already in iFormat is left alone.
void ConvertForComparison(PYXReference<PYXPixelImage>& ioImage, PYXPixelImageFormat iFormat, const std::string& iPath)
{
  if (ioImage->GetFormat() == iFormat) return;
  if (ioImage->ChangeFormat(iFormat) != 0)
    throw ToolError(std::string("cannot convert '") + iPath + "' to " + PYXFormatName(iFormat));
}

// Both images must already have the same format. The two names serve only for the stems of the
// picture names, not for reading files.
CompareStatistics CompareImages(PYXPixelImage& ioFirst, PYXPixelImage& ioSecond, const CompareSettings& iSettings,
                                const std::string& iFirstName, const std::string& iSecondName,
                                const std::string& iPicturesFolder, std::vector<std::string>& oPictures)
{
  if (!iPicturesFolder.empty())
    return CompareWithPictures(ioFirst, ioSecond, iSettings, iFirstName, iSecondName, iPicturesFolder, oPictures);
  if (!PYXIsFloatFormat(ioFirst.GetFormat())) return CompareInMemory(ioFirst, ioSecond, iSettings);
  // The float comparison always writes its previews; keep them out of
  // sight in a folder of their own.
  const TemporaryFolder hidden("pyxraster-previews-");
  std::vector<std::string> ignored;
  // The picture names go into a throwaway list, so oPictures stays untouched; hidden must live
  // until this call returns.
  return CompareWithPictures(ioFirst, ioSecond, iSettings, iFirstName, iSecondName, hidden.Path().string(), ignored);
}
