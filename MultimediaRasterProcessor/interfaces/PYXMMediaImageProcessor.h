// The processing operations of the library, as static members of one class.
//
// Frame shared by every in-place operation: it takes the image, its own
// parameters, the progress callback iProgress (may be null) and iApply.
// With iApply nonzero it works on the image's own pixels and returns S_OK,
// E_FAIL (an image or parameter it does not handle, a missing buffer) or
// E_NOTIMPL (an unknown type code). With iApply zero it changes nothing and
// only answers whether it supports the image: E_FAIL for Bilevel and
// Unsupported images, S_OK for the rest, unless the operation says
// otherwise. That answer is a quick test: S_OK does not promise that
// applying succeeds (a float image passes it, and every tone operation then
// fails on it). Every failure leaves the image as it was, unless the
// operation documents a partial change.
//
// Creating operations take a const source and return a new image that the
// caller owns (give it up with Release), or null.
//
// Threads: no operation starts threads or takes locks. Calls on different
// images may run at once; two calls on one image must not.
#pragma once

#include "PYXMMediaRasterProcessorExport.h"
#include "PYXPixelImage.h"
#include "PYXResult.h"

/// Channel mask bits of the tone operations. Bits that do not belong to an
/// image's format are ignored.
enum PYXMMIChannel : int {
  ChannelGrey = 1,    // byte 0 of L and LA
  ChannelRed = 2,     // byte 0 of RGB and RGBA
  ChannelGreen = 4,   // byte 1 of RGB and RGBA
  ChannelBlue = 8,    // byte 2 of RGB and RGBA
  ChannelAlpha = 16,  // byte 1 of LA, byte 3 of RGBA
};

enum PYXMMIGreyType : int {
  GreyLuma = 0,       // (2125 R + 7154 G + 721 B) / 10000
  GreyGreen = 1,      // G
  GreyAverage = 2,    // (R + G + B) / 3
  GreyLightness = 3,  // (min + max) / 2
  GreyLumaB = 4,      // (2989 R + 5866 G + 1145 B) / 10000
  GreyLumaAlt = 5,    // as GreyLuma
  GreyLumaC = 6,      // (222 R + 707 G + 71 B) / 1000
  GreySmoothed = 7,   // Bilevel images only: grey, then smoothed
};

enum PYXMMIDitherType : int {
  DitherFloydSteinberg = 0,
  DitherShiauFan = 1,
  DitherJarvis = 2,
  DitherStucki = 3,
  DitherVariable = 4,
  DitherThreshold = 5,
};

enum PYXMMIFilterType : int {
  FilterMean = 0,
  FilterSmoothLight = 1,
  FilterGaussian = 2,
  FilterSoften = 3,
  FilterSharpenLight = 4,
  FilterSharpenMedium = 5,
  FilterSharpen = 6,
  FilterSharpenStrong = 7,
  FilterAntialias = 8,
  FilterSharpenAll = 9,
  FilterSobel = 10,
  FilterPrewitt = 11,
  FilterIsotropic = 12,
  FilterPrewittCompass = 13,
  FilterCompass = 14,
  FilterRoberts = 15,
  FilterLaplacian = 16,
  // 17 and 18 have no filter: E_NOTIMPL.
  FilterSobelHorizontal = 19,
  FilterSobelVertical = 20,
  FilterPrewittHorizontal = 21,
  FilterPrewittVertical = 22,
  FilterMedian = 23,
  FilterErode = 24,
  FilterDilate = 25,
  FilterOpen = 26,
  FilterClose = 27,
};

enum PYXMMIMirrorType : int {
  MirrorNone = 0,
  MirrorHorizontal = 1,  // each row reversed
  MirrorVertical = 2,    // row order reversed
  MirrorBoth = 3,        // horizontal, then vertical
};

enum PYXMMIMaskType : int {
  MaskLuminanceAlpha = 0,  // factor from the mask's luminance and alpha
  MaskAlpha = 1,           // any other value: factor 0 where the mask's alpha is 0, else 1
};

/// Accepted by CreateResampled, which resamples nothing (see there).
enum PYXMMIResampleType : int {
  ResampleNearest = 0,
  ResampleBilinear = 1,
  ResampleBicubic = 2,
};

class PYXMMRP_EXPORT PYXMMediaImageProcessor {
 public:
  PYXMMediaImageProcessor() = delete;

  // Tone operations. They pass the bytes that iChannels selects (an
  // PYXMMIChannel mask) of an L, LA, RGB or RGBA image through 256-entry
  // ramps (PYXMMIColorRamp.h gives each curve exactly); iProgress is never
  // called. Float and Bilevel images, and a mask that selects no byte of the
  // format, fail with E_FAIL when applying, leaving the image as it was.
  // Levels are fractions of full scale (1 is 255 levels).

  /// Brightness, then contrast, then gamma in one ramp, each with the range
  /// of its own operation below; a neutral value (0, 0, 1) is skipped.
  static HRESULT AdjustColor(PYXPixelImage& ioImage, float iBrightness, float iContrast, float iGamma,
                             int iChannels, PYXMMIProgress iProgress, unsigned char iApply);
  /// Adds iRed, iGreen and iBlue (each clamped to -1..1) to their channels of
  /// an RGB or RGBA image; alpha is left alone. iApply = 0 answers E_FAIL
  /// unless the image is RGB or RGBA with a pixel buffer.
  static HRESULT Balance(PYXPixelImage& ioImage, float iRed, float iGreen, float iBlue, PYXMMIProgress iProgress,
                         unsigned char iApply);
  /// Adds iLevel, clamped to -1..1; 0 changes nothing.
  static HRESULT Brightness(PYXPixelImage& ioImage, float iLevel, int iChannels, PYXMMIProgress iProgress,
                            unsigned char iApply);
  /// Stretches (iLevel > 0) or flattens (iLevel < 0) about mid-grey; iLevel
  /// is clamped to -1..1: 1 is a hard threshold at 128, -1 makes every
  /// level 128, 0 changes nothing.
  static HRESULT Contrast(PYXPixelImage& ioImage, float iLevel, int iChannels, PYXMMIProgress iProgress,
                          unsigned char iApply);
  /// Raises levels to the power 1 / iGamma, iGamma clamped to 0.0001..3; a
  /// gamma above 1 brightens, 1 changes nothing.
  static HRESULT Gamma(PYXPixelImage& ioImage, float iGamma, int iChannels, PYXMMIProgress iProgress,
                       unsigned char iApply);
  /// 255 - v.
  static HRESULT Negative(PYXPixelImage& ioImage, int iChannels, PYXMMIProgress iProgress, unsigned char iApply);
  /// Reduces to iLevels evenly spaced levels, 2 to 255 (255 changes nothing);
  /// any other count fails with E_FAIL when applying.
  static HRESULT Posterize(PYXPixelImage& ioImage, unsigned int iLevels, int iChannels, PYXMMIProgress iProgress,
                           unsigned char iApply);
  /// Inverts every level above iThreshold (a fraction of full scale, 0.5
  /// being the level 128); at 1 or above nothing changes, at 0 or below
  /// every level but 0 is inverted.
  static HRESULT Solarize(PYXPixelImage& ioImage, float iThreshold, int iChannels, PYXMMIProgress iProgress,
                          unsigned char iApply);
  /// Stretches each selected channel from its own lowest..highest level onto
  /// 0..255; a flat channel is left alone. iApply = 0 answers S_OK for
  /// every format.
  static HRESULT StretchHistogram(PYXPixelImage& ioImage, int iChannels, PYXMMIProgress iProgress,
                                  unsigned char iApply);

  /// Turns an RGB or RGBA image, or a Bilevel one, into L. iApply = 0
  /// answers E_FAIL for L, LA and Unsupported.
  static HRESULT Grey(PYXPixelImage& ioImage, PYXMMIGreyType iType, PYXMMIProgress iProgress, unsigned char iApply);

  /// Reduces the image to two grey levels (0 and 255), then to Bilevel when
  /// iMakeBilevel is nonzero. iApply is read only for Bilevel images.
  static HRESULT Dither(PYXPixelImage& ioImage, PYXMMIDitherType iType, PYXMMIProgress iProgress,
                        unsigned char iMakeBilevel, unsigned char iApply);
  /// Sets the level of DitherThreshold to the low 8 bits of iThreshold
  /// (initially 127). Process-wide; safe to call from any thread.
  static void SetDitherThreshold(int iThreshold);

  /// A new RGBA image whose alpha is iImage's alpha scaled by a factor taken
  /// from iMask; null unless both are RGBA of the same size.
  static PYXPixelImage* Mask(const PYXPixelImage& iImage, const PYXPixelImage& iMask, PYXMMIMaskType iType,
                             PYXMMIProgress iProgress);

  // Spatial filters. iApply is not read: the filter is always applied.
  // The 3 x 3 kernels repeat the edge pixels and sum in single precision,
  // truncating: FilterMean turns a flat 255 into 254. The signed edge types
  // clamp negative responses to 0. Types 10 to 16 and 19 to 22 convert the
  // image to L first and keep that conversion even when the filter then
  // fails. iCount < 1 gives E_FAIL for every type; 17, 18 and values
  // outside 0..27 give E_NOTIMPL.
  static HRESULT Filter(PYXPixelImage& ioImage, PYXMMIFilterType iType, int iCount, PYXMMIProgress iProgress,
                        unsigned char iApply);
  static HRESULT Antialiase(PYXPixelImage& ioImage, int iLevel, PYXMMIProgress iProgress, unsigned char iApply);
  static PYXPixelImage* CreateFiltered(const PYXPixelImage& iImage, PYXMMIFilterType iType, int iCount,
                                       PYXMMIProgress iProgress);
  static PYXPixelImage* CreateAntialiased(const PYXPixelImage& iImage, int iLevel, PYXMMIProgress iProgress);
  /// Filters an RGBA image in place with an odd iMatrixSize x iMatrixSize
  /// matrix, applied as a correlation (not flipped) and normalised by the
  /// sum of its weights. Always applies; L, LA and RGB are left unchanged
  /// with S_OK.
  static HRESULT LinearConvolveMatrix(PYXPixelImage& ioImage, int iMatrixSize, const float* iMatrix);

  /// Always null: resampling is offered by PYXMMResizeEngine.
  static PYXPixelImage* CreateResampled(const PYXPixelImage& iImage, int iWidth, int iHeight,
                                        PYXMMIResampleType iType, PYXMMIProgress iProgress);

  /// Flips in place. iApply = 0 answers E_FAIL for Unsupported, S_OK otherwise.
  /// Float images flip vertically only (a horizontal flip gives E_NOTIMPL,
  /// unchanged). Bilevel rows are decoded, reversed and re-coded one at a
  /// time; a row that cannot be decoded gives E_FAIL with no row replaced
  /// (for MirrorBoth, after the vertical step).
  static HRESULT Mirror(PYXPixelImage& ioImage, PYXMMIMirrorType iType, PYXMMIProgress iProgress,
                        unsigned char iApply);

 protected:
  /// One output pixel of an iSize x iSize kernel over an RGBA buffer, edges
  /// repeated. E_FAIL for an even size or one below 1; an index outside the
  /// buffer writes nothing. A kernel summing to 0 gives 255 for a positive
  /// sum, 0 for a negative one or NaN.
  static HRESULT ApplyKernelRGBA(int iRow, int iCol, int iWidth, int iHeight, int iSize, const float* iKernel,
                                 unsigned char* iPixels, unsigned char* oPixels);
  /// The four channels of pixel (iCol, iRow) as floats; zeros for an index
  /// outside the buffer.
  static void GetPixelRGBA(int iRow, int iCol, int iWidth, int iHeight, unsigned char* iPixels, float& oR,
                           float& oG, float& oB, float& oA);
  /// E_FAIL for an even size or one below 1, a null matrix or a null buffer;
  /// a buffer without pixels gives S_OK.
  static HRESULT LinearConvolveMatrixRGBA(unsigned char* ioPixels, int iWidth, int iHeight, int iMatrixSize,
                                          const float* iMatrix);
};
