#include "PYXMMediaImageProcessor.h"

HRESULT PYXMMediaImageProcessor::Filter(PYXPixelImage&, PYXMMIFilterType, int, PYXMMIProgress, unsigned char) { return E_NOTIMPL; }
HRESULT PYXMMediaImageProcessor::Antialiase(PYXPixelImage&, int, PYXMMIProgress, unsigned char) { return E_NOTIMPL; }
HRESULT PYXMMediaImageProcessor::ApplyKernelRGBA(int, int, int, int, int, const float*, unsigned char*, unsigned char*) { return E_NOTIMPL; }
void PYXMMediaImageProcessor::GetPixelRGBA(int, int, int, int, unsigned char*, float& oR, float& oG, float& oB, float& oA) { oR = oG = oB = oA = 0.0f; }
HRESULT PYXMMediaImageProcessor::LinearConvolveMatrix(PYXPixelImage&, int, const float*) { return E_NOTIMPL; }
HRESULT PYXMMediaImageProcessor::LinearConvolveMatrixRGBA(unsigned char*, int, int, int, const float*) { return E_NOTIMPL; }
HRESULT PYXMMediaImageProcessor::Grey(PYXPixelImage&, PYXMMIGreyType, PYXMMIProgress, unsigned char) { return E_NOTIMPL; }
