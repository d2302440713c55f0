// Pixel-by-pixel comparison of two images of one size, for regression
// checking of rendered images.
//
// Differences. 8-bit images (RGB, RGBA; alpha ignored) are compared by the
// CIEDE2000 difference of their colours in CIE Lab: R, G and B, taken as 0 to
// 255 with no transfer curve, go through the sRGB-to-XYZ (D65) matrix and are
// divided by 255. Float images (RGBFloat, RGBAFloat) are compared by the
// Euclidean distance over all their channels, alpha included, in single
// precision.
//
// The selection is the set of pixel differences that are at least the
// threshold. The statistics describe it: oCount its size, oPercent its share
// of the pixels (0 to 100), oMean, oStdDev (population form), oMax and, for
// 8-bit images only, oMedian (the mean of the two middle values for an even
// count). An empty selection gives 0 for each.
//
// The difference array holds one double per pixel, index y * width + x: the
// difference when it is selected, else 0.0, or 1000.0 (the outlier mark).
// It is allocated with the global operator new and belongs to the caller,
// who frees it with the global operator delete (not delete[]).
//
// Outliers: with a nonzero iOutlierFactor f every entry d of the array with
// |d - oMean| > f * oStdDev becomes 1000.0, and oMax becomes the largest
// entry left. Beware: unselected entries (0.0) take part, so an unchanged
// pixel is marked when the mean lies more than f deviations above 0.
// oMedian is not recomputed.
//
// Pairs. The 8-bit comparison takes any two of RGB and RGBA: each image is
// read with its own bytes per pixel and alpha is ignored, so a reference
// saved without alpha compares with a rendering that has it. The float
// comparison takes two images of one float format only (its channel count
// comes from the first image). A byte image never pairs with a float one.
//
// Refused pairs: a null image, a second image of another size than the
// first, a pair of formats the comparison does not take (see above), or a
// format it does not read (including an image without its pixel buffer)
// gives 0 with nothing allocated, written or changed (the outputs keep their
// values).
//
// File names: the pictures are written under names built with "\" as the
// separator; the pixel image library takes it as one on every system.
#pragma once

#include "PYXMMediaRasterProcessorExport.h"
#include "PYXPixelImage.h"
#include "PYXUnicodeString.h"

class PYXMMRP_EXPORT PYXPixelImageComparator {
 public:
  /// Loads iFile1 and iFile2 (PNG or TIFF), compares them (8-bit or float,
  /// by the first image's format; see Pairs above) and writes the difference pictures as RGB
  /// TIFF files into iOutputDirectory:
  ///   iOutputDirectory + "\xAbsolutediff_" + stem1 + "_" + stem2 + ".TIFF",
  ///   and with iRelativeImage also "\xRelativediff_" + ... + ".TIFF",
  /// where a stem is the file name without directory, up to its last "."
  /// (the whole name when it has none). Float images also leave their two
  /// previews "\iLDR1.TIFF" and "\iLDR2.TIFF" (see ImageHDRCompare).
  ///
  /// A pixel's picture colour comes from its array entry d and a scale S
  /// (iScale for the absolute picture, oMax for the relative one):
  /// - grey (iColourScale false): 255 for d = 0, 0 for the outlier mark,
  ///   else trunc((1 - min(d / S, 1)) * 255) in R, G and B;
  /// - colour (iColourScale true): white for d = 0; for 0 < d <= S / 2 blue
  ///   turning to green, (0, trunc(t), trunc(255 - t)) with t = d * 510 / S;
  ///   for S / 2 < d <= S green turning to red, (trunc(t - 255),
  ///   trunc(510 - t), 0); above S pure red (255, 0, 0). The outlier mark is
  ///   black when it lies above S / 2; with S >= 2000 it falls in the blue
  ///   range. In the relative picture every entry but the mark is at most
  ///   S = oMax, so it never reaches the range above S.
  /// A scale that is not positive (0, negative, NaN) saturates: every
  /// nonzero difference is drawn as if it lay above S.
  ///
  /// Returns 1 once the comparison is made and the pictures are handed to
  /// the file writer (a failed write is not reported); 0 when a file does
  /// not load, the sizes differ, or the pair is refused (a format other than
  /// RGB, RGBA, RGBFloat and RGBAFloat, two float formats, or byte against
  /// float); then nothing is written and the outputs keep their values.
  static unsigned char ImageCompare(PYXUnicodeString iFile1, PYXUnicodeString iFile2,
                                    PYXUnicodeString iOutputDirectory, double iThreshold, int iOutlierFactor,
                                    double iScale, double& oMean, int& oCount, double& oPercent, double& oStdDev,
                                    double& oMax, double& oMedian, bool iColourScale, bool iRelativeImage);

  /// Compares two images of one size, each RGB or RGBA, by CIEDE2000 (see
  /// the top of this header) and hands the difference array to the caller in
  /// oDifferences. iOutputDirectory is not used. Returns 1, or 0 for a
  /// refused pair (oDifferences untouched).
  /// Each distinct pair of colours is worked out once: beside the
  /// difference array the comparison keeps a table of the pairs met, 16
  /// bytes per pixel rounded up to a power of two and never more than
  /// 64 MiB.
  static unsigned char ImageLabCompare(PYXPixelImage* iImage1, PYXPixelImage* iImage2,
                                       PYXUnicodeString iOutputDirectory, double iThreshold, int iOutlierFactor,
                                       double& oMean, int& oCount, double& oPercent, double& oStdDev, double& oMax,
                                       double& oMedian, double*& oDifferences);

  /// Compares two RGBFloat or two RGBAFloat images of one size by Euclidean
  /// distance over all channels, summed in single precision; oMean is
  /// rounded to single precision and oStdDev is formed in double. oMedian is
  /// not written. Also writes the first three channels of each image as an
  /// RGB preview, iOutputDirectory + "\iLDR1.TIFF" and "\iLDR2.TIFF": a
  /// value above 1 gives 255, one below 0 (or NaN) gives 0, any other v
  /// gives trunc(v * 255). Beware: with an empty iOutputDirectory the
  /// previews go to the root folder. Returns 1, or 0 for a refused pair
  /// (oDifferences untouched, nothing written).
  static unsigned char ImageHDRCompare(PYXPixelImage* iImage1, PYXPixelImage* iImage2,
                                       PYXUnicodeString iOutputDirectory, double iThreshold, int iOutlierFactor,
                                       double& oMean, int& oCount, double& oPercent, double& oStdDev, double& oMax,
                                       double& oMedian, double*& oDifferences);

 private:
  PYXPixelImageComparator();
  virtual ~PYXPixelImageComparator();
};
