// Resizing with a caller-supplied kernel, in two separable passes.
//
// scale() resizes along one dimension into a temporary image and along the
// other into the result, choosing the order whose temporary image has
// fewer pixels: when srcHeight * dstWidth is greater than srcWidth *
// dstHeight (32-bit unsigned products, which wrap for huge sizes) the
// vertical pass runs first, otherwise (ties included) the horizontal one.
// A pass along a dimension whose length does not change is a plain block
// copy, so a resize to the source size returns an exact copy whatever the
// kernel.
//
// Arithmetic: every destination channel is a sum over the taps of a
// weights table (PYXMMWeightsTable), formed in double precision in tap
// order. 8-bit channels store trunc(sum + 0.5) clamped to 0..255; float
// channels store the sum narrowed to float, unclamped, so kernels with
// negative lobes may give values below 0 or above 1. Alpha is filtered like
// the colour channels; nothing is premultiplied. Between the passes 8-bit
// images are rounded to bytes, so the order of the passes can show in the
// last bit.
//
// Speed: the 8-bit passes run vector loops for the best instruction set the
// processor has, chosen at run time, that give the same bytes as the plain
// loops on every instruction set; images
// are allocated without zeroing, as every sample is written.
//
// Reports: refusals of scale() are reported through Check_Pointer_Failed__
// and Check_TRUE_Failed__ (PYXCheck.h) naming the file
// "MultimediaRasterProcessor/PYXMMediaRasterProcessor_Base.m/src/PYXMMResizeEngine".
#pragma once

#include "PYXMMGenericFilter.h"
#include "PYXMMediaRasterProcessorExport.h"
#include "PYXPixelImage.h"

class PYXMMRP_EXPORT PYXMMResizeEngine {
 public:
  /// iFilter is borrowed, never deleted: keep it alive while calling scale.
  /// It may be null, and then every channel of a resized image is 0.
  explicit PYXMMResizeEngine(PYXMMGenericFilter* iFilter);
  /// Copies share the borrowed filter.
  PYXMMResizeEngine(const PYXMMResizeEngine& iOther) = default;
  PYXMMResizeEngine& operator=(const PYXMMResizeEngine& iOther) = default;
  /// Releases nothing; the filter stays the caller's.
  virtual ~PYXMMResizeEngine();

  /// A new image of dstWidth x dstHeight in the format of src, which is not
  /// changed (it is reached through its modifying accessors all the same).
  /// The caller owns the result and gives it up with Release.
  /// Formats: RGB, RGBA, RGBFloat and RGBAFloat. Returns null:
  /// - after the report "src" (line 77) for a null src, "src->getSpec()"
  ///   (line 78) for an unusable one, and
  ///   "__DoesResizeSupportFormat(src->GetFormat())" (line 79) for LA,
  ///   Bilevel, Unsupported and any other format outside L, RGB, RGBA,
  ///   RGBFloat, RGBAFloat;
  /// - silently for L images (accepted by the format check, then refused);
  /// - silently when dstWidth or dstHeight is 0 or above INT_MAX, or when
  ///   the result or the temporary image cannot be created.
  /// Throws std::bad_alloc when memory runs out, or when the kernel's width
  /// cannot make a weights table (see PYXMMWeightsTable); nothing else.
  PYXPixelImage* scale(PYXPixelImage* src, unsigned int dstWidth, unsigned int dstHeight);

 private:
  // Resize along rows (horizontalFilter) or columns (verticalFilter) from
  // src, srcWidth x srcHeight, into dst, dstWidth x dstHeight; the other
  // dimension is the same on both sides.
  void horizontalFilter(PYXPixelImage* src, unsigned int srcWidth, unsigned int srcHeight, PYXPixelImage* dst,
                        unsigned int dstWidth, unsigned int dstHeight);
  void verticalFilter(PYXPixelImage* src, unsigned int srcWidth, unsigned int srcHeight, PYXPixelImage* dst,
                      unsigned int dstWidth, unsigned int dstHeight);

  PYXMMGenericFilter* filter;  // borrowed; may be null
};
