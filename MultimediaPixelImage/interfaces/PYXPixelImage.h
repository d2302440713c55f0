// The image object of the pixel image library.
//
// Layout: a byte or float image holds its rows one after another, row 0
// first, each width x bytes-per-pixel long, with no padding. A Bilevel image
// holds each row as its own buffer coded by the CCITT row coder (see
// CCITT.h); a decoded row is a packed bit row, most significant bit first,
// 1 = black.
//
// Ownership: images are reference counted (PYXBaseUnknown). Make them with
// `new`, give them up with Release. Images returned by Duplicate,
// CreateZoomedImage and CreateFromFile carry one reference for the caller.
//
// Size: an image holds at most INT_MAX (2^31 - 1) pixels, so width x height
// always fits an int. The constructors refuse larger sizes by throwing
// std::bad_alloc, as for any allocation that cannot be made; Modify
// refuses them with a nonzero result.
//
// Threads: an image is not locked; different images may be used from
// different threads at once, one image by one thread at a time.
#pragma once

#include <vector>

#include "PYXBaseUnknown.h"
#include "PYXPixelImageFormat.h"
#include "PYXString.h"

/// Results of PYXPixelImage::WriteToFile.
enum PYXWriteToFileResult : int {
  PYXWriteToFileSuccess = 0,
  PYXWriteToFileBadArguments = 1,  // null or empty path, a type that cannot be written, bad options
  PYXWriteToFileBadImage = 2,      // Unsupported format, no pixels, a corrupt Bilevel row
  PYXWriteToFileCannotCreate = 3,  // the file cannot be created (errno says why)
  PYXWriteToFileFailed = 4,        // writing the file failed (the encoder, or a corrupt Bilevel row)
  PYXWriteToFileCannotRename = 5,  // the finished file cannot take the final name (errno says why)
};

/// What getSpec describes: the geometry and layout of a usable image.
struct PYXPixelImageSpec {
  int width;
  int height;
  PYXPixelImageFormat format;
  int bytesPerPixel;
};

class PYXPixelImage : public PYXBaseUnknown {
 public:
  /// A new image with zeroed pixels: black with alpha 0 for byte and float
  /// formats, all white for Bilevel. Negative sizes are taken as 0;
  /// Unsupported gives an image with no pixels.
  PYXPixelImage(int iWidth, int iHeight, PYXPixelImageFormat iFormat);

  /// A new image over iPixels (width x height x bytes per pixel bytes; for
  /// the float formats the bytes of the floats). With PYXDeallocateWithDelete
  /// the image owns the buffer (from the global operator new); with
  /// PYXDeallocateNever it stays the caller's. Not for Bilevel: a Bilevel
  /// image made this way is blank and the buffer is left alone (or freed,
  /// if it was handed over).
  PYXPixelImage(int iWidth, int iHeight, PYXPixelImageFormat iFormat, unsigned char* iPixels,
                PYXDeallocatePixels iMode);

  /// Deep copy of size, format and pixels; the reference count is kept.
  PYXPixelImage& operator=(const PYXPixelImage& iOther);
  PYXPixelImage(const PYXPixelImage&) = delete;

  void GetSize(int& oWidth, int& oHeight) const;
  PYXPixelImageFormat GetFormat() const { return _format; }
  /// 1, 2, 3, 4, 12 or 16; 0 for Bilevel and Unsupported.
  int GetbytesPerPixel() const;
  /// 8 x bytes per pixel; 1 for Bilevel; 0 for Unsupported.
  int GetBitsPerPixel() const;

  /// The pixel buffer of a byte format (L, LA, RGB, RGBA); null otherwise.
  const unsigned char* GetPixelsToRead() const;
  unsigned char* GetPixelsToModify();
  /// The pixel buffer of a float format; null otherwise.
  const float* GetFloatingPixelsToRead() const;
  float* GetFloatingPixelsToModify();
  /// Row iRow of a float image; null for other formats or a row outside the image.
  float* GetFloatingScanLineToModify(int iRow);

  /// The coded buffer of Bilevel row iRow and its length in bytes. A caller
  /// may replace the buffer (freeing the old one with the global operator
  /// delete, the new one coming from the global operator new) and its
  /// length. For any other format, or a row outside the image, a reference
  /// to a null scratch buffer of length 0.
  unsigned char*& GetPixelsRuns(int iRow);
  unsigned int& GetPixelsRunsLength(int iRow);
  unsigned int GetPixelsRunsLength(int iRow) const;

  /// Converts the pixels in place to iFormat (see Duplicate for the rules).
  /// 0 on success (also when the format is already iFormat), nonzero when a
  /// format is Unsupported.
  int ChangeFormat(PYXPixelImageFormat iFormat);

  /// Replaces size, format and pixels (as the constructor with a buffer).
  /// 0 on success, nonzero for negative sizes or a null buffer with a
  /// non-empty size (the image is then unchanged).
  int Modify(int iWidth, int iHeight, PYXPixelImageFormat iFormat, unsigned char* iPixels,
             PYXDeallocatePixels iMode);

  /// Reverses the row order. 0 on success, nonzero for Unsupported.
  int InvertLineProgression();

  /// Copies iImage into this image with its top-left corner at (iX, iY),
  /// clipped to this image, converting iImage's pixels to this image's
  /// format. iMode is accepted and not used. 0 on success; nonzero when
  /// either format is Unsupported or Bilevel.
  int InsertPixelImage(int iX, int iY, const PYXPixelImage& iImage, int iMode);

  /// A copy, or a converted copy. Conversions: colour to grey by the luma
  /// (2125 R + 7154 G + 721 B) / 10000; grey to colour copies the level into
  /// R, G, B; an added alpha is 255 (1.0 for floats); to Bilevel, a grey
  /// level below 128 is black; from Bilevel, black is 0 and white 255; bytes
  /// to floats divide by 255; floats to bytes clamp to 0..1 and round.
  /// Null for Unsupported.
  PYXPixelImage* Duplicate() const;
  PYXPixelImage* Duplicate(PYXPixelImageFormat iFormat) const;

  /// A scaled copy of iWidth x iHeight in the same format. Method 3 (and any
  /// other) is bilinear interpolation with pixel centres aligned; Bilevel
  /// images are zoomed through grey and thresholded back. Null for sizes
  /// below 1, an Unsupported image, and a size whose copy cannot be made
  /// (more than INT_MAX pixels, or more than memory holds).
  PYXPixelImage* CreateZoomedImage(int iWidth, int iHeight, int iMethod) const;

  /// Reads an image file of any format of the table in PYXImageFile.h (the
  /// first page; PYXReadImageFile gives other pages, the reason of a failure
  /// and the file's metadata). Null for anything it cannot read; never
  /// throws for a bad file. "\\" in iPath is taken as a separator where the
  /// system's is "/".
  static PYXPixelImage* CreateFromFile(const PYXString& iPath, PYXReadOnlyState iState, int iFlags);

  /// Writes the image as iType, a writable format of PYXImageFile.h ("TIFF",
  /// "PNG", "JPEG", "WEBP"), with the default options of PYXWriteImageFile.
  /// The file takes the name iPath only when complete (PYXAtomicFile): a
  /// failure leaves no partial or temporary file and an existing file
  /// unchanged. PYXWriteToFileSuccess (0) on success, another
  /// PYXWriteToFileResult on failure, with errno set to the system's reason
  /// when a system call failed (no space, no permission, no folder).
  int WriteToFile(const char* iType, const char* iPath) const;

  /// Sets the alpha of every pixel (LA, RGBA; iAlpha / 255 for RGBAFloat).
  /// 0 on success, nonzero for formats without alpha.
  int SetTransparency(unsigned char iAlpha);

  /// Geometry and layout; null when the image is unusable (Unsupported, or
  /// a size with no pixel buffer).
  const PYXPixelImageSpec* getSpec() const;

 protected:
  ~PYXPixelImage() override;

 private:
  void FreePixels();
  void FreeRuns();
  void Reset(int iWidth, int iHeight, PYXPixelImageFormat iFormat);

  int _width = 0;
  int _height = 0;
  PYXPixelImageFormat _format = Unsupported;
  unsigned char* _pixels = nullptr;  // byte or float pixels; null for Bilevel
  bool _ownsPixels = false;
  std::vector<unsigned char*> _runs;         // Bilevel: one coded buffer per row
  std::vector<unsigned int> _runsLength;     // Bilevel: their lengths
  unsigned char* _scratchRuns = nullptr;     // what GetPixelsRuns hands out off range
  unsigned int _scratchRunsLength = 0;
  PYXPixelImageSpec _spec{};
};
