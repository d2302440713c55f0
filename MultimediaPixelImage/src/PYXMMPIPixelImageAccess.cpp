/*
 * Gives colour access to the pixels of an image, through a new iterator over the image or one
 * position at a time; both routes refuse formats outside the base and float groups.
 */
#include "PYXMMPIPixelImageAccess.h"

#include "PYXMMPIBufferPixelIterator.h"
#include "PYXPixelImage.h"

namespace {

bool HasPixelColors(PYXPixelImageFormat iFormat)
{
  return PYXMMPIPixelColorSpec::UsingBaseFormat(iFormat) || PYXMMPIPixelColorSpec::UsingFloatFormat(iFormat);
}

}  // namespace

PYXMMPIImagePixelIterator* PYXMMPIPixelImageAccess::GetIterator(PYXPixelImage& iImage)
{
  if (!HasPixelColors(iImage.GetFormat())) return nullptr;
  return new PYXInternal::PYXMMPIBufferPixelIterator(iImage);
}

// Returns 1 once oColor is set; an unsuitable format, a position outside the image or absent
// pixels give 0 and leave oColor untouched.
int PYXMMPIPixelImageAccess::GetPixelImageColorAt(const PYXPixelImage& iImage, int iX, int iY,
                                                  PYXMMPIPixelColor& oColor)
{
  const PYXPixelImageFormat format = iImage.GetFormat();
  if (!HasPixelColors(format)) return 0;
  int width = 0;
  int height = 0;
  iImage.GetSize(width, height);
  if (iX < 0 || iY < 0 || iX >= width || iY >= height) return 0;
  const unsigned char* pixels = PYXMMPIPixelColorSpec::UsingFloatFormat(format)
                                    ? reinterpret_cast<const unsigned char*>(iImage.GetFloatingPixelsToRead())
                                    : iImage.GetPixelsToRead();
  if (!pixels) return 0;
  PYXMMPIPixelColorSpec* colorSpec = PYXMMPIPixelColorSpec::BuildOrRetrievePixelColorSpecFromPixelImage(iImage);
  if (!colorSpec) return 0;
  const size_t bytesPerPixel = static_cast<size_t>(iImage.GetbytesPerPixel());
  // Rows follow each other without padding: at width 10 and 4 bytes per pixel, (3, 2) starts at
  // byte (2 * 10 + 3) * 4 = 92.
  const size_t offset = (static_cast<size_t>(iY) * static_cast<size_t>(width) + static_cast<size_t>(iX)) * bytesPerPixel;
  oColor.Set(colorSpec, pixels + offset);
  colorSpec->Release();
  return 1;
}
