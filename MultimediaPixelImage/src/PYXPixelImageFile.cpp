// PYXPixelImage's file calls, on the format table of PYXImageFile.h.
#include "PYXImageFile.h"
#include "PYXPixelImage.h"

PYXPixelImage* PYXPixelImage::CreateFromFile(const PYXString& iPath, PYXReadOnlyState iState, int iFlags)
{
  (void)iState;  // images read from files are always independent copies
  (void)iFlags;
  PYXImageFileInfo info;
  PYXImageFileStatus status;
  return PYXReadImageFile(iPath, PYXImageReadOptions(), info, status);
}

int PYXPixelImage::WriteToFile(const char* iType, const char* iPath) const
{
  return PYXWriteImageFile(*this, iType, iPath, PYXImageWriteOptions());
}
