#include "PYXMMICreateImage.h"

#include <limits>
#include <new>

#include "drawing/PYXMMITriangleRasterizer.h"

namespace {

// (int)(iExtent + 0.5) as a pixel count; false when no image of that size
// can exist (negative, beyond the int range, or not a number).
bool ImageSide(double iExtent, int& oSide)
{
  const double side = iExtent + 0.5;
  if (!(side > -1.0 && side < 2147483648.0)) return false;
  oSide = static_cast<int>(side);
  return true;
}

}  // namespace

PYXPixelImage* PYXMMICreateImage(const PYXMMITriangle2DP* iTriangles, int iCount, float iFactor,
                                 const PYXPixelImage* iTexture)
{
  if (iTriangles == nullptr || iCount < 1 || iFactor == 0) return nullptr;
  double minX = std::numeric_limits<double>::max();
  double minY = std::numeric_limits<double>::max();
  double maxX = -std::numeric_limits<double>::max();
  double maxY = -std::numeric_limits<double>::max();
  for (int t = 0; t < iCount; ++t) {
    for (const PYXMMIVertex2DP& vertex : iTriangles[t].vertices) {
      if (vertex.x < minX) minX = vertex.x;
      if (vertex.x > maxX) maxX = vertex.x;
      if (vertex.y < minY) minY = vertex.y;
      if (vertex.y > maxY) maxY = vertex.y;
    }
  }
  const double factor = iFactor;
  int width = 0;
  int height = 0;
  if (!ImageSide((maxX - minX) * factor, width) || !ImageSide((maxY - minY) * factor, height)) return nullptr;

  // Each side fits an int, their product need not: the image's own refusal
  // (an allocation failure) becomes the promised null.
  PYXPixelImage* image = nullptr;
  try {
    image = new PYXPixelImage(width, height, RGBA);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  unsigned char* bytes = image->GetFormat() == Unsupported ? nullptr : image->GetPixelsToModify();
  if (bytes == nullptr) {
    image->Release();
    return nullptr;
  }
  PYXInternal::PYXMMITriangleRasterizer rasterizer(reinterpret_cast<uint32_t*>(bytes), width, height);
  rasterizer.SetTexture(iTexture);
  for (int t = 0; t < iCount; ++t) {
    PYXMMITriangle2DP triangle = iTriangles[t];
    for (PYXMMIVertex2DP& vertex : triangle.vertices) {
      vertex.x = (vertex.x - minX) * factor;
      vertex.y = (vertex.y - minY) * factor;
    }
    rasterizer.Draw(triangle);
  }
  return image;
}
