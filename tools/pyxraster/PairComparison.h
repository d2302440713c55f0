// One pair of loaded images through the library's comparator: the part of
// compare that the single-pair and the folder forms share, so that both
// give the same statistics and the same pictures for the same two images.
#pragma once

#include <string>
#include <vector>

#include "PYXReference.h"
#include "PYXPixelImage.h"

/// How a pair is compared and how its pictures are drawn.
struct CompareSettings {
  double threshold = 1e-9;  // smallest difference counted, above 0
  int outliers = 0;         // outlier factor, 0 for no outlier pass
  double scale = 10.0;      // difference drawn at full strength, above 0
  bool colourScale = false;
  bool relative = false;  // also the picture scaled by the largest difference
};

/// The comparator's statistics over the differences at or above the
/// threshold (all 0 when there are none); median is not defined for float
/// images and is then 0.
struct CompareStatistics {
  double mean = 0, percent = 0, stdDev = 0, max = 0, median = 0;
  int count = 0;
};

/// Throws ToolError unless the threshold and the scale are above 0.
void CheckCompareSettings(const CompareSettings& iSettings);

/// The format in which two images of these formats are compared: RGB,
/// RGBA, RGBFloat or RGBAFloat.
PYXPixelImageFormat CommonFormat(PYXPixelImageFormat iFirst, PYXPixelImageFormat iSecond);

/// Converts ioImage to iFormat when it is in another; throws ToolError
/// naming iPath when the image cannot be converted.
void ConvertForComparison(PYXReference<PYXPixelImage>& ioImage, PYXPixelImageFormat iFormat, const std::string& iPath);

/// Compares two images of one size, both already in the format that
/// CommonFormat gives. With a non-empty iPicturesFolder (created when
/// missing) the comparator writes its TIFF pictures there, named after the
/// stems of iFirstName and iSecondName, and their paths are appended to
/// oPictures; float images add the comparator's two previews. Without a
/// folder nothing is written where the caller can see it. Throws ToolError
/// when the comparison or a picture fails. Safe to call from several
/// threads on different images and different picture folders.
CompareStatistics CompareImages(PYXPixelImage& ioFirst, PYXPixelImage& ioSecond,
                                const CompareSettings& iSettings, const std::string& iFirstName,
                                const std::string& iSecondName, const std::string& iPicturesFolder,
                                std::vector<std::string>& oPictures);
