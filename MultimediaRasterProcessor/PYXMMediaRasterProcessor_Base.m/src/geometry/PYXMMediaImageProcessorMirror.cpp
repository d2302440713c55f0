#include "PYXMMediaImageProcessor.h"

HRESULT PYXMMediaImageProcessor::Mirror(PYXPixelImage&, PYXMMIMirrorType, PYXMMIProgress, unsigned char) { return E_NOTIMPL; }
