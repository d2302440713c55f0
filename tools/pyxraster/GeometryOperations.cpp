#include "GeometryOperations.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "Commands.h"
#include "ImageFiles.h"
#include "PYXMMReadyFilters.h"
#include "PYXMMediaRasterProcessor.h"
#include "ToolError.h"

namespace {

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
  const unsigned char grey = static_cast<unsigned char>((2125 * rgba[0] + 7154 * rgba[1] + 721 * rgba[2]) / 10000);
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
  colorSpec->Release();
  return colour;
}

}  // namespace

ImageHandle ResizeImage(const PYXPixelImage& iImage, int iWidth, int iHeight, const std::string& iKernel)
{
  // The engine takes RGB, RGBA and the float formats; grey images go through
  // RGB and come back as grey (equal channels give back the same level).
  PYXPixelImageFormat work = iImage.GetFormat();
  PYXPixelImageFormat back = work;
  if (work == L || work == Bilevel) work = RGB, back = L;
  if (work == LA) work = RGBA;
  if (work != RGB && work != RGBA && work != RGBFloat && work != RGBAFloat)
    throw ToolError("resize: images of format " + std::string(PYXFormatName(iImage.GetFormat())) + " are not supported");
  ImageHandle source(iImage.Duplicate(work));
  if (!source) throw ToolError("resize: cannot convert the image");
  std::unique_ptr<PYXMMGenericFilter> kernel = MakeKernel(iKernel);
  PYXMMResizeEngine engine(kernel.get());
  ImageHandle result(engine.scale(source.get(), static_cast<unsigned>(iWidth), static_cast<unsigned>(iHeight)));
  if (!result) throw ToolError("resize failed");
  if (back != work && result->ChangeFormat(back) != 0) throw ToolError("resize: cannot convert the result");
  return result;
}

ImageHandle CropImage(PYXPixelImage& iImage, const std::string& iColour, std::string* oReport)
{
  const PYXPixelImageFormat format = iImage.GetFormat();
  if (format != L && format != LA && format != RGB && format != RGBA)
    throw ToolError("crop: images of format " + std::string(PYXFormatName(format)) +
                    " are not supported (L, LA, RGB or RGBA)");
  PYXMMPIPixelColor trim;
  if (iColour.empty()) {
    if (!PYXMMICropping::EvalTrimmingColorOnCornersStrategy(iImage, trim))
      throw ToolError("crop: the corners show no clear border colour; give one with --colour");
  } else {
    const std::vector<unsigned char> channels = ChannelsFor(ParseColour(iColour, "colour"), format);
    trim = MakeColour(format, channels.data());
  }
  int width = 0, height = 0;
  iImage.GetSize(width, height);
  int left = 0, top = 0, right = width - 1, bottom = height - 1;
  PYXMMICropping::ComputeCroppingAreaFromTrimmingColor(iImage, trim, left, top, right, bottom);
  if (top > bottom) throw ToolError("crop: every pixel is the border colour, nothing would remain");
  const int bytes = iImage.GetbytesPerPixel();
  const unsigned char* pixels = iImage.GetPixelsToRead();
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
    for (int y = 0; y < height && top < 0; ++y)
      for (int x = 0; x < width; ++x)
        if (!isTrim(x, y)) {
          top = y;
          break;
        }
    if (top < 0) throw ToolError("crop: every pixel is the border colour, nothing would remain");
    bottom = top;
    left = 0;
    while (isTrim(left, top)) ++left;
    right = width - 1;
    while (isTrim(right, top)) --right;
  }
  const int newWidth = right - left + 1;
  const int newHeight = bottom - top + 1;
  ImageHandle result(new PYXPixelImage(newWidth, newHeight, format));
  if (!result->GetPixelsToModify() || result->InsertPixelImage(-left, -top, iImage, 0) != 0)
    throw ToolError("crop failed");
  if (oReport)
    *oReport = "kept columns " + std::to_string(left) + "-" + std::to_string(right) + ", rows " +
               std::to_string(top) + "-" + std::to_string(bottom) + " (" + std::to_string(newWidth) + " x " +
               std::to_string(newHeight) + ")";
  return result;
}

ImageHandle FitImage(PYXPixelImage& iImage, int iWidth, int iHeight, const std::string& iBackground)
{
  if (iWidth < 2 || iHeight < 2) throw ToolError("fit: the rectangle must be at least 2 x 2");
  ImageHandle source;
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
    format = grey && background.count <= 2 ? (alpha ? LA : L) : (alpha ? RGBA : RGB);
  } else if (format == Bilevel) {
    format = L;
  }
  if (format != iImage.GetFormat()) {
    source.reset(iImage.Duplicate(format));
    if (!source) throw ToolError("fit: cannot convert the image");
    image = source.get();
  }
  // The library never paints the margins (they stay black, alpha 0) and
  // takes a background only to choose the format; the tool paints them.
  ImageHandle result(PYXMMIResize::CenterAndFitInRectangleByKeepingRatio(*image, iWidth, iHeight, nullptr));
  if (!result) throw ToolError(std::string("fit failed: images of format ") + PYXFormatName(format) + " cannot be fitted");
  if (painted) {
    int width = 0, height = 0;
    image->GetSize(width, height);
    int fittedWidth = iWidth, fittedHeight = iHeight;
    const long long imageByRectangle = static_cast<long long>(height) * iWidth;
    const long long rectangleByImage = static_cast<long long>(width) * iHeight;
    if (imageByRectangle < rectangleByImage)
      fittedHeight = std::max(1, static_cast<int>(imageByRectangle / width));
    else if (imageByRectangle > rectangleByImage)
      fittedWidth = std::max(1, static_cast<int>(rectangleByImage / height));
    const int x0 = (iWidth - fittedWidth) / 2, y0 = (iHeight - fittedHeight) / 2;
    const std::vector<unsigned char> channels = ChannelsFor(background, format);
    const size_t bytes = channels.size();
    unsigned char* pixels = result->GetPixelsToModify();
    for (int y = 0; y < iHeight; ++y)
      for (int x = 0; x < iWidth; ++x)
        if (y < y0 || y >= y0 + fittedHeight || x < x0 || x >= x0 + fittedWidth)
          std::memcpy(pixels + (static_cast<size_t>(y) * iWidth + x) * bytes, channels.data(), bytes);
  }
  return result;
}

