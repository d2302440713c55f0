// Placeholder until file reading and writing land.
#include "PYXPixelImage.h"

PYXPixelImage* PYXPixelImage::CreateFromFile(const PYXString&, PYXReadOnlyState, int) { return nullptr; }

int PYXPixelImage::WriteToFile(const char*, const char*) const { return 1; }
