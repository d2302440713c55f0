// Passing the bytes of an image through colour ramps (internal).
//
// Both appliers make every test (format, channel mask, pixel buffer) before
// the first byte is written, so a failure leaves the image as it was. The
// bytes go through their tables in one pass over the contiguous buffer (see
// PYXMMIPixelByteMapper.h).
#pragma once

#include "PYXMMIColorRamp.h"
#include "PYXPixelImage.h"
#include "PYXResult.h"

namespace PYXInternal {

/// Passes the bytes that iChannels selects (PYXMMIChannel bits; bits foreign
/// to the format are ignored) through iRamp. E_FAIL for Bilevel, Unsupported
/// and float images, a missing buffer, or a mask that selects no byte of the
/// format; S_OK otherwise.
HRESULT PYXMMIApplyRamp(PYXPixelImage& ioImage, const PYXMMIColorRamp& iRamp, int iChannels);

/// Passes byte 0 (grey or red), 1 (green), 2 (blue) and the alpha byte
/// through their own ramp, each only where its ramp is given (not null).
/// E_FAIL for Bilevel, Unsupported and float images, a missing buffer, or
/// when no ramp of the format's channels is given; S_OK otherwise.
HRESULT PYXMMIApplyRamps(PYXPixelImage& ioImage, const PYXMMIColorRamp* iGreyOrRed, const PYXMMIColorRamp* iGreen,
                         const PYXMMIColorRamp* iBlue, const PYXMMIColorRamp* iAlpha);

}  // namespace PYXInternal
