// The tone, grey and dither operations with their names, the ranges of their
// values and the checks of their input, shared by the tool's commands and
// the Python module so that both take the same values and refuse the same
// things in the same words. Each throws ToolError on failure.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "Commands.h"
#include "PYXMMediaRasterProcessor.h"
#include "PYXPixelImage.h"

/// The tone operations' names (brightness ... stretch), and a help text
/// that gives every operation's values with their ranges.
std::vector<std::string> ToneOperationNames();
std::string ToneHelp();

/// iValues (as typed) for iOperation, checked against its ranges. A
/// solarize level above 1 is a level of 0-255 and comes back as the
/// library's fraction.
std::vector<float> ToneValues(const std::string& iOperation, const std::vector<std::string>& iValues);

/// Refuses what the library would refuse for iImage, saying why: an image
/// that is not 8-bit, channels that select none of the image's, channels
/// given to balance. iChannels is the text iMask came from.
void CheckToneInput(const PYXPixelImage& iImage, const std::string& iOperation, const std::string& iChannels,
                    bool iChannelsGiven, int iMask);

/// Runs iOperation on ioImage with values from ToneValues; throws ToolError
/// when the library refuses.
void RunTone(PYXPixelImage& ioImage, const std::string& iOperation, const std::vector<float>& iValues, int iMask);

extern const std::map<std::string, PYXMMIGreyType> kGreyTypes;

/// Refuses a grey conversion the library cannot make of an image of
/// iFormat with iType, saying why; iTypeGiven: whether the type was chosen
/// rather than the default.
void CheckGreyInput(PYXPixelImageFormat iFormat, const std::string& iType, bool iTypeGiven);

extern const std::map<std::string, PYXMMIDitherType> kDitherTypes;

/// The levels of the threshold method; the diffusion methods compare with
/// 128 and take none.
extern const NumberRange kDitherThresholds;
inline constexpr int kDefaultDitherThreshold = 127;

/// Refuses a threshold given to a method other than threshold.
void CheckDitherThreshold(const std::string& iMethod, bool iThresholdGiven);

extern const std::map<std::string, PYXMMIMaskType> kMaskTypes;
