/*
 * Resizes, crops and fits images with the raster library and does by hand what the library leaves
 * open. ResizeImage converts the image to a format the engine takes and passes it to
 * ResizeWithEngine, which either makes one engine call or splits the work into passes that RunPass
 * feeds through in pieces. CropImage asks the library for the area inside the border, corrects one
 * ambiguous answer and copies the area out. FitImage lets the library scale and centre, then works
 * out the same placement again to paint the margins. Failures are thrown as ToolError.
 */
#include "GeometryOperations.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "Commands.h"
#include "ImageFiles.h"
#include "PYXMMReadyFilters.h"
#include "PYXMMediaRasterProcessor.h"
#include "Progress.h"
#include "ToolError.h"

namespace {

// A name that is not listed gives Lanczos3, so callers must refuse unknown names first. The engine
// gets a bare pointer to the kernel, so the owner has to outlive the resize.
std::unique_ptr<PYXMMGenericFilter> MakeKernel(const std::string& iName)
{
  if (iName == "box") return std::make_unique<PYXMMBoxFilter>();
  if (iName == "triangle") return std::make_unique<PYXMMTriangleFilter>();
  if (iName == "catmull-rom") return std::make_unique<PYXMMCatmullRomFilter>();
  if (iName == "mitchell") return std::make_unique<PYXMMMitchellNetravaliFilter>();
  return std::make_unique<PYXMMLanczos3Filter>();
}

// A colour of iFormat (a byte format) from a colour given in any form.
std::vector<unsigned char> ChannelsFor(const ToolColour& iColour, PYXPixelImageFormat iFormat)
{
  unsigned char rgba[4];
  iColour.ToRGBA(rgba);
  // The weights add up to 10000, so equal channels keep their level: 200, 200, 200 gives 2000000 /
  // 10000 = 200. The division rounds down: pure red gives 541875 / 10000 = 54.
  const unsigned char grey = static_cast<unsigned char>((2125 * rgba[0] + 7154 * rgba[1] + 721 * rgba[2]) / 10000);
  // The default branch answers four channels for whatever else comes in, so callers pass just L,
  // LA, RGB or RGBA.
  switch (iFormat) {
    case L: return {grey};
    case LA: return {grey, rgba[3]};
    case RGB: return {rgba[0], rgba[1], rgba[2]};
    default: return {rgba[0], rgba[1], rgba[2], rgba[3]};
  }
}

PYXMMPIPixelColor MakeColour(PYXPixelImageFormat iFormat, const unsigned char* iChannels)
{
  PYXMMPIPixelColorSpec* colorSpec = PYXMMPIPixelColorSpec::CreatePixelColorSpec(iFormat, nullptr);
  if (!colorSpec) throw ToolError(std::string("no colours of format ") + PYXFormatName(iFormat));
  PYXMMPIPixelColor colour(colorSpec, iChannels);
  // The spec is released after the colour has been built from it, not before, because the
  // constructor still needs it.
  colorSpec->Release();
  return colour;
}

}  // namespace

namespace {

// Float images hand out their pixels through a separate accessor. The cast is enough here because
// callers copy whole pixels and do not compute with the bytes. A null pointer is passed on for the
// caller to test.
unsigned char* BytesOf(PYXPixelImage& iImage)
{
  const PYXPixelImageFormat format = iImage.GetFormat();
  if (format == RGBFloat || format == RGBAFloat) return reinterpret_cast<unsigned char*>(iImage.GetFloatingPixelsToModify());
  return iImage.GetPixelsToModify();
}

PYXReference<PYXPixelImage> NewImage(int iWidth, int iHeight, PYXPixelImageFormat iFormat)
{
  PYXReference<PYXPixelImage> image(new PYXPixelImage(iWidth, iHeight, iFormat));
  // The pixel pointer tells whether the memory was obtained. Testing it here lets callers copy
  // into the image without a test of their own.
  if (!BytesOf(*image)) throw ToolError("resize failed: no memory for a " + std::to_string(iWidth) + " x " +
                                        std::to_string(iHeight) + " image");
  return image;
}

// About this many pieces per pass: enough for a smooth bar, few enough that
// rebuilding the weights table per piece costs nothing worth noting.
constexpr int kPieces = 64;

// One pass of the engine, run piece by piece. A resize whose other side is
// unchanged copies along that side (the engine's same-size rule), so each
// output row of the horizontal pass depends on its source row only, and
// each output column of the vertical pass on its source column only: pieces
// of rows (or columns) give the very bytes of the whole pass.
void RunPass(PYXMMResizeEngine& ioEngine, PYXPixelImage& iSource, PYXPixelImage& ioTarget, bool iHorizontal,
             PYXMMIProgress iProgress, float iStart, float iShare)
{
  int sourceWidth = 0, sourceHeight = 0, targetWidth = 0, targetHeight = 0;
  iSource.GetSize(sourceWidth, sourceHeight);
  ioTarget.GetSize(targetWidth, targetHeight);
  const PYXPixelImageFormat format = iSource.GetFormat();
  // The offsets below take rows as packed without padding, width times pixelBytes apart. They are
  // computed in size_t because a 40000 x 40000 RGBA image has 6.4 billion bytes, more than an int
  // holds.
  const size_t pixelBytes = static_cast<size_t>(iSource.GetbytesPerPixel());
  const unsigned char* source = BytesOf(iSource);
  unsigned char* target = BytesOf(ioTarget);
  const int lines = iHorizontal ? sourceHeight : sourceWidth;  // rows or columns kept by this pass
  // Rounded up so that there are at most kPieces pieces: 1000 lines give 1063 / 64 = 16 lines a
  // piece, so 62 full pieces and a last one of 8. Ten lines give a step of 1 and ten pieces.
  const int step = std::max(1, (lines + kPieces - 1) / kPieces);
  for (int first = 0; first < lines; first += step) {
    const int count = std::min(step, lines - first);
    PYXReference<PYXPixelImage> piece = iHorizontal ? NewImage(sourceWidth, count, format)
                                                    : NewImage(count, sourceHeight, format);
    unsigned char* pieceBytes = BytesOf(*piece);
    if (iHorizontal) {
      std::memcpy(pieceBytes, source + static_cast<size_t>(first) * sourceWidth * pixelBytes,
                  static_cast<size_t>(count) * sourceWidth * pixelBytes);
    } else {
      // A group of columns is not contiguous, so it is gathered row by row. With a source 100 wide
      // and first = 4, row 2 of the piece starts at source pixel 204.
      for (int y = 0; y < sourceHeight; ++y)
        std::memcpy(pieceBytes + static_cast<size_t>(y) * count * pixelBytes,
                    source + (static_cast<size_t>(y) * sourceWidth + first) * pixelBytes, count * pixelBytes);
    }
    // The side along the lines is asked for at its present size, count, so that the engine copies
    // along it and resamples the other side alone.
    const unsigned width = static_cast<unsigned>(iHorizontal ? targetWidth : count);
    const unsigned height = static_cast<unsigned>(iHorizontal ? count : targetHeight);
    PYXReference<PYXPixelImage> done(ioEngine.scale(piece.get(), width, height));
    if (!done || !BytesOf(*done)) throw ToolError("resize failed: the resize engine refused the image");
    const unsigned char* doneBytes = BytesOf(*done);
    if (iHorizontal) {
      std::memcpy(target + static_cast<size_t>(first) * targetWidth * pixelBytes, doneBytes,
                  static_cast<size_t>(count) * targetWidth * pixelBytes);
    } else {
      // Scatters the columns back at the same offset first, now with the target's row length. The
      // height is the target's, since this pass has changed it.
      for (int y = 0; y < targetHeight; ++y)
        std::memcpy(target + (static_cast<size_t>(y) * targetWidth + first) * pixelBytes,
                    doneBytes + static_cast<size_t>(y) * count * pixelBytes, count * pixelBytes);
    }
    if (iProgress) iProgress(iStart + iShare * static_cast<float>(first + count) / static_cast<float>(lines));
  }
}

}  // namespace

PYXReference<PYXPixelImage> ResizeWithEngine(PYXPixelImage& iSource, PYXMMGenericFilter* iKernel, int iWidth,
                                             int iHeight, PYXMMIProgress iProgress)
{
  const PYXPixelImageFormat format = iSource.GetFormat();
  if (format != RGB && format != RGBA && format != RGBFloat && format != RGBAFloat)
    throw ToolError(std::string("resize failed: the resize engine takes RGB, RGBA and float images, not ") +
                    PYXFormatName(format));
  int sourceWidth = 0, sourceHeight = 0;
  iSource.GetSize(sourceWidth, sourceHeight);
  PYXMMResizeEngine engine(iKernel);
  // The pieces cost copies (about half the time again); without a bar to
  // show there is no reason to pay for them.
  if (!iProgress) {
    PYXReference<PYXPixelImage> result(
        engine.scale(&iSource, static_cast<unsigned>(iWidth), static_cast<unsigned>(iHeight)));
    if (!result) throw ToolError("resize failed: the resize engine refused the image");
    return result;
  }
  // A new width is the work of the horizontal pass and a new height that of the vertical pass.
  const bool resizeRows = iWidth != sourceWidth, resizeColumns = iHeight != sourceHeight;
  if (!resizeRows || !resizeColumns) {
    // One pass, or none: the engine copies along an unchanged side.
    PYXReference<PYXPixelImage> result = NewImage(iWidth, iHeight, format);
    if (!resizeRows && !resizeColumns) {
      std::memcpy(BytesOf(*result), BytesOf(iSource),
                  static_cast<size_t>(iWidth) * iHeight * static_cast<size_t>(iSource.GetbytesPerPixel()));
      return result;
    }
    // Just one side differs here, so resizeRows being false means that the vertical pass is the
    // one needed.
    RunPass(engine, iSource, *result, resizeRows, iProgress, 0.0f, 1.0f);
    return result;
  }
  // The engine's own choice of order, in its 32-bit arithmetic: the order
  // decides where the intermediate result is rounded, so it must be the same.
  const uint32_t heightByWidth = static_cast<uint32_t>(sourceHeight) * static_cast<uint32_t>(iWidth);
  const uint32_t widthByHeight = static_cast<uint32_t>(sourceWidth) * static_cast<uint32_t>(iHeight);
  const bool verticalFirst = heightByWidth > widthByHeight;
  // The middle image has one side at its final size and the other still at the source's. In the
  // example above it is 100 x 500.
  PYXReference<PYXPixelImage> middle =
      verticalFirst ? NewImage(sourceWidth, iHeight, format) : NewImage(iWidth, sourceHeight, format);
  PYXReference<PYXPixelImage> result = NewImage(iWidth, iHeight, format);
  // The bar shares out the two passes by the pixels each one makes.
  const double middlePixels = static_cast<double>(verticalFirst ? sourceWidth : iWidth) *
                              static_cast<double>(verticalFirst ? iHeight : sourceHeight);
  const double resultPixels = static_cast<double>(iWidth) * iHeight;
  // For that example the passes make 50000 and 40000 pixels, so the first gets 50000 / 90000,
  // about 0.56 of the bar.
  const float firstShare = static_cast<float>(middlePixels / (middlePixels + resultPixels));
  RunPass(engine, iSource, *middle, !verticalFirst, iProgress, 0.0f, firstShare);
  RunPass(engine, *middle, *result, verticalFirst, iProgress, firstShare, 1.0f - firstShare);
  return result;
}

PYXReference<PYXPixelImage> ResizeImage(const PYXPixelImage& iImage, int iWidth, int iHeight, const std::string& iKernel)
{
  // The engine takes RGB, RGBA and the float formats; grey images go through
  // RGB and come back as grey (equal channels give back the same level).
  PYXPixelImageFormat work = iImage.GetFormat();
  // work is the format the engine sees and back the one the caller gets. L and Bilevel run as RGB
  // and return as L; LA runs as RGBA and returns as LA, because back keeps its first value; the
  // others stay as they are.
  PYXPixelImageFormat back = work;
  if (work == L || work == Bilevel) work = RGB, back = L;
  if (work == LA) work = RGBA;
  if (work != RGB && work != RGBA && work != RGBFloat && work != RGBAFloat)
    throw ToolError("images of format " + std::string(PYXFormatName(iImage.GetFormat())) + " cannot be resized");
  // The engine works on a duplicate, even when the format stays the same, so the const input is
  // not touched.
  PYXReference<PYXPixelImage> source(iImage.Duplicate(work));
  if (!source) throw ToolError("resize failed: cannot convert the image to " + std::string(PYXFormatName(work)));
  std::unique_ptr<PYXMMGenericFilter> kernel = MakeKernel(iKernel);
  PYXMMIProgress progress = StartProgress("resize");
  PYXReference<PYXPixelImage> result = ResizeWithEngine(*source, kernel.get(), iWidth, iHeight, progress);
  EndProgress();
  if (back != work && result->ChangeFormat(back) != 0) throw ToolError("resize failed: cannot convert the result");
  return result;
}

PYXReference<PYXPixelImage> CropImage(PYXPixelImage& iImage, const std::string& iColour, std::string& oReport, bool& oCut)
{
  // Cleared first so that each early return reports no cut; it is set once the cut-out has been
  // copied.
  oCut = false;
  const PYXPixelImageFormat format = iImage.GetFormat();
  if (format != L && format != LA && format != RGB && format != RGBA)
    throw ToolError("images of format " + std::string(PYXFormatName(format)) +
                    " cannot be cropped (L, LA, RGB or RGBA only)");
  // Gives the uncut cases one way out: it fills oReport and returns a copy, so the caller gets an
  // image of its own whether or not anything was cut.
  auto unchanged = [&](const std::string& iWhy) {
    oReport = iWhy + ": the image is left unchanged";
    PYXReference<PYXPixelImage> copy(iImage.Duplicate());
    if (!copy) throw ToolError("out of memory");
    return copy;
  };
  PYXMMPIPixelColor trim;
  if (iColour.empty()) {
    if (!PYXMMICropping::EvalTrimmingColorOnCornersStrategy(iImage, trim))
      return unchanged("no border: the corners show no common colour (give one with --colour)");
  } else {
    // The colour is brought into the image's format because pixels are compared channel by
    // channel. On an L image, pure red therefore stands for level 54.
    const std::vector<unsigned char> channels = ChannelsFor(ParseColour(iColour, "colour"), format);
    trim = MakeColour(format, channels.data());
  }
  int width = 0, height = 0;
  iImage.GetSize(width, height);
  // The area has inclusive ends and starts as the whole image, which the library call then
  // narrows.
  int left = 0, top = 0, right = width - 1, bottom = height - 1;
  PYXMMICropping::ComputeCroppingAreaFromTrimmingColor(iImage, trim, left, top, right, bottom);
  // An area whose top lies below its bottom holds no rows, which means that nothing but border was
  // found.
  if (top > bottom) return unchanged("every pixel is of the border colour");
  const int bytes = iImage.GetbytesPerPixel();
  const unsigned char* pixels = iImage.GetPixelsToRead();
  // The match is exact and covers alpha: a pixel of the same colour with another alpha is not
  // border.
  auto isTrim = [&](int x, int y) {
    for (int c = 0; c < bytes; ++c)
      if (pixels[(static_cast<size_t>(y) * width + x) * bytes + c] != trim.GetUCHARi(c)) return false;
    return true;
  };
  if (left == 0 && top == 0 && right == 0 && bottom == 0 && isTrim(0, 0)) {
    // The library answers a single remaining row as the area (0, 0, 0, 0);
    // a true one-pixel area there would not be of the border colour. Find
    // the row and its ends here.
    top = -1;
    // The break leaves the inner loop, and the test of top ends the outer one. In a 5 x 4 image
    // where just columns 1 to 3 of row 2 differ, top becomes 2 and the scans below give 1 and 3, a
    // cut-out of 3 x 1.
    for (int y = 0; y < height && top < 0; ++y)
      for (int x = 0; x < width; ++x)
        if (!isTrim(x, y)) {
          top = y;
          break;
        }
    // This must come before the scans along the row, which have no bounds of their own and rely on
    // a pixel in it that differs from the border colour.
    if (top < 0) return unchanged("every pixel is of the border colour");
    bottom = top;
    left = 0;
    while (isTrim(left, top)) ++left;
    right = width - 1;
    while (isTrim(right, top)) --right;
  }
  // Both ends belong to the area, hence the 1: columns 2 to 9 are 8 wide.
  const int newWidth = right - left + 1;
  const int newHeight = bottom - top + 1;
  if (newWidth == width && newHeight == height) return unchanged("no border of that colour");
  PYXReference<PYXPixelImage> result(new PYXPixelImage(newWidth, newHeight, format));
  // The source is placed at a negative offset so that its pixel (left, top) lands on (0, 0) of the
  // result, and what lies outside the smaller image is dropped.
  if (!result->GetPixelsToModify() || result->InsertPixelImage(-left, -top, iImage, 0) != 0)
    throw ToolError("crop failed: the cut-out could not be copied");
  oCut = true;
  oReport = "kept columns " + std::to_string(left) + "-" + std::to_string(right) + ", rows " + std::to_string(top) +
            "-" + std::to_string(bottom) + " (" + std::to_string(newWidth) + " x " + std::to_string(newHeight) + ")";
  return result;
}

PYXReference<PYXPixelImage> FitImage(PYXPixelImage& iImage, int iWidth, int iHeight, const std::string& iBackground)
{
  if (iWidth < 2 || iHeight < 2) throw ToolError("the rectangle must be at least 2 x 2");
  // source owns the converted copy, if one is made, and image points to that copy or to iImage.
  // source must therefore live as long as image is used.
  PYXReference<PYXPixelImage> source;
  PYXPixelImage* image = &iImage;
  ToolColour background;
  const bool painted = !iBackground.empty();
  PYXPixelImageFormat format = iImage.GetFormat();
  if (painted) {
    background = ParseColour(iBackground, "background");
    unsigned char rgba[4];
    background.ToRGBA(rgba);
    const bool grey = format == L || format == LA;
    const bool alpha = rgba[3] != 255 || format == LA || format == RGBA;
    // Grey is kept when both image and colour are grey. An L image with an opaque colour of count
    // 1 stays L, with a count of 3 it becomes RGB, and an RGB image with a colour of alpha 128
    // becomes RGBA. Bilevel is not counted as grey, so it becomes RGB or RGBA when painted.
    format = grey && background.count <= 2 ? (alpha ? LA : L) : (alpha ? RGBA : RGB);
  } else if (format == Bilevel) {
    format = L;
  }
  if (format != iImage.GetFormat()) {
    source.reset(iImage.Duplicate(format));
    if (!source) throw ToolError("fit failed: cannot convert the image");
    image = source.get();
  }
  // The library never paints the margins (they stay black, alpha 0) and
  // takes a background only to choose the format; the tool paints them.
  PYXReference<PYXPixelImage> result(PYXMMIResize::CenterAndFitInRectangleByKeepingRatio(*image, iWidth, iHeight, nullptr));
  if (!result) throw ToolError(std::string("fit failed: images of format ") + PYXFormatName(format) + " cannot be fitted");
  if (painted) {
    int width = 0, height = 0;
    image->GetSize(width, height);
    int fittedWidth = iWidth, fittedHeight = iHeight;
    // Cross products compare the two aspect ratios without rounding, in 64 bits because sides of
    // 1000000 overflow an int. A 400 x 200 image in 100 x 100 gives 20000 < 40000, so the height
    // becomes 20000 / 400 = 50. Very flat or narrow images would round down to 0, hence the
    // minimum of 1.
    const long long imageByRectangle = static_cast<long long>(height) * iWidth;
    const long long rectangleByImage = static_cast<long long>(width) * iHeight;
    if (imageByRectangle < rectangleByImage)
      fittedHeight = std::max(1, static_cast<int>(imageByRectangle / width));
    else if (imageByRectangle > rectangleByImage)
      fittedWidth = std::max(1, static_cast<int>(rectangleByImage / height));
    // This must match where the library has put the image, or the paint would cover part of it. An
    // odd pixel of margin goes to the right or bottom: 51 spare rows give 25 above and 26 below.
    const int x0 = (iWidth - fittedWidth) / 2, y0 = (iHeight - fittedHeight) / 2;
    const std::vector<unsigned char> channels = ChannelsFor(background, format);
    const size_t bytes = channels.size();
    unsigned char* pixels = result->GetPixelsToModify();
    // Paints the pixels outside the fitted rectangle and leaves the others alone. With a height of
    // 50 in 100, rows 0 to 24 and 75 to 99 are painted.
    for (int y = 0; y < iHeight; ++y)
      for (int x = 0; x < iWidth; ++x)
        if (y < y0 || y >= y0 + fittedHeight || x < x0 || x >= x0 + fittedWidth)
          std::memcpy(pixels + (static_cast<size_t>(y) * iWidth + x) * bytes, channels.data(), bytes);
  }
  return result;
}

