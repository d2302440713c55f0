#include "PYXMMediaImageProcessor.h"

HRESULT PYXMMediaImageProcessor::AdjustColor(PYXPixelImage&, float, float, float, int, PYXMMIProgress, unsigned char) { return E_NOTIMPL; }
HRESULT PYXMMediaImageProcessor::Balance(PYXPixelImage&, float, float, float, PYXMMIProgress, unsigned char) { return E_NOTIMPL; }
HRESULT PYXMMediaImageProcessor::Brightness(PYXPixelImage&, float, int, PYXMMIProgress, unsigned char) { return E_NOTIMPL; }
HRESULT PYXMMediaImageProcessor::Contrast(PYXPixelImage&, float, int, PYXMMIProgress, unsigned char) { return E_NOTIMPL; }
HRESULT PYXMMediaImageProcessor::Gamma(PYXPixelImage&, float, int, PYXMMIProgress, unsigned char) { return E_NOTIMPL; }
HRESULT PYXMMediaImageProcessor::Negative(PYXPixelImage&, int, PYXMMIProgress, unsigned char) { return E_NOTIMPL; }
HRESULT PYXMMediaImageProcessor::Posterize(PYXPixelImage&, unsigned int, int, PYXMMIProgress, unsigned char) { return E_NOTIMPL; }
HRESULT PYXMMediaImageProcessor::Solarize(PYXPixelImage&, float, int, PYXMMIProgress, unsigned char) { return E_NOTIMPL; }
HRESULT PYXMMediaImageProcessor::StretchHistogram(PYXPixelImage&, int, PYXMMIProgress, unsigned char) { return E_NOTIMPL; }
HRESULT PYXMMediaImageProcessor::Dither(PYXPixelImage&, PYXMMIDitherType, PYXMMIProgress, unsigned char, unsigned char) { return E_NOTIMPL; }
PYXPixelImage* PYXMMediaImageProcessor::Mask(const PYXPixelImage&, const PYXPixelImage&, PYXMMIMaskType, PYXMMIProgress) { return nullptr; }
