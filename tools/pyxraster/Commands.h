// The subcommands of pyxraster, one registration function per family.
// Each adds its subcommands to the application with their options and the
// callback that runs them; a callback reports failure by throwing ToolError
// (see ToolError.h for the message form and the exit status).
//
// Numeric parameters are checked against their real range when the command
// line is parsed; the range is in the help and in the message, and a value
// outside it is an error, never a silent no-op.
#pragma once

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "PYXPixelImage.h"
#include "PYXResult.h"

void RegisterInfoCommand(CLI::App& ioApp);
void RegisterConvertCommand(CLI::App& ioApp);
void RegisterToneCommands(CLI::App& ioApp);      // tone, grey, dither, mask
void RegisterFilterCommands(CLI::App& ioApp);    // filter, convolve
void RegisterGeometryCommands(CLI::App& ioApp);  // mirror, resize, fit, crop
void RegisterCompareCommand(CLI::App& ioApp);
void RegisterReportCommand(CLI::App& ioApp);      // report merge
void RegisterDrawCommand(CLI::App& ioApp);
void RegisterCodecCommands(CLI::App& ioApp);     // g4, bmp
void RegisterPostScriptCommand(CLI::App& ioApp);
void RegisterDemoCommand(CLI::App& ioApp);

/// Throws ToolError "WHAT failed: ..." in words when iResult is a failure
/// code; iFormat is the format of the image the operation was given. Commands
/// check what they can name more precisely before calling the library.
void CheckResult(HRESULT iResult, const std::string& iWhat, PYXPixelImageFormat iFormat);

/// A range of numbers a parameter takes: iLow to iHigh, iLow itself
/// excluded when iAboveLow (for "above 0"), whole numbers only when iWhole.
struct NumberRange {
  double low;
  double high;
  bool aboveLow = false;
  bool whole = false;

  /// "1 to 1000", "above 0 up to 3".
  std::string Text() const;
  /// Whether iText is a number in the range; oValue receives it.
  bool Parse(const std::string& iText, double& oValue) const;
  /// Whether iValue is in the range.
  bool Contains(double iValue) const;
};

/// Throws ToolError "iName: bad value 'V': use RANGE", the words of
/// InRange, when iValue is outside iRange (for values that do not come
/// from the command line).
void CheckNumber(const NumberRange& iRange, double iValue, const std::string& iName);

/// The comparator's smallest counted difference, the scale of its pictures
/// and the number of outliers left out, as the tool and the Python module
/// take them.
inline const NumberRange kCompareThresholds{0, 1e6, true};
inline const NumberRange kCompareScales{0, 1e6, true};
inline const NumberRange kOutlierCounts{0, 1000, false, true};

/// A command-line check of a number against iRange; its message names the
/// value and the range.
CLI::Validator InRange(const NumberRange& iRange);

/// A command-line check that a word is one of iNames; its message lists them.
CLI::Validator OneOf(const std::vector<std::string>& iNames);

/// The image formats' own channels, as the channel mask bits of the tone
/// operations (ChannelGrey ... ChannelAlpha).
int ChannelsOf(PYXPixelImageFormat iFormat);

/// Parses a channel list such as "rgb", "a", "l", "la", "rgba" or "all"
/// into channel mask bits.
int ParseChannels(const std::string& iText);

/// The letters of a channel mask, "lrgba" order.
std::string ChannelLetters(int iChannels);

/// A colour given on the command line or in a scene file: "#rrggbb",
/// "#rrggbbaa", decimal channels "R,G,B" or "R,G,B,A", a grey "G" or "G,A",
/// or one of the names white, black, red, green, blue, transparent.
struct ToolColour {
  unsigned char channels[4] = {0, 0, 0, 255};
  int count = 0;  // 1 (grey), 2 (grey, alpha), 3 (RGB) or 4 (RGBA)

  /// The channels as R, G, B, A (grey spread to R, G and B; alpha 255 when
  /// not given).
  void ToRGBA(unsigned char oRGBA[4]) const;
  /// The drawing helper's colour word: red in bits 0-7 up to alpha in 24-31.
  unsigned int Word() const;
};

/// Parses iText as a colour; throws ToolError naming iWhat when it is none.
ToolColour ParseColour(const std::string& iText, const std::string& iWhat);

/// The largest width or height the tool makes.
inline constexpr int kMaxSide = 1000000;

/// Parses "WxH" (each 1 to kMaxSide, their product within the pixel limit);
/// throws ToolError naming iWhat.
void ParseSize(const std::string& iText, const std::string& iWhat, int& oWidth, int& oHeight);

/// A resize target: "WxH" exact, "Wx" or "xH" (the other side from the
/// aspect ratio), "N%" (both sides scaled), and any of them followed by ">"
/// (only shrink: an image already within the size keeps its size).
struct SizeRequest {
  int width = 0;        // 0 when it follows from the height
  int height = 0;       // 0 when it follows from the width
  double percent = 0;   // above 0 for "N%"
  bool onlyShrink = false;

  /// The size for an image of iWidth x iHeight; throws ToolError when the
  /// result is out of range.
  void Resolve(int iWidth, int iHeight, int& oWidth, int& oHeight) const;
};

/// Parses a resize target; throws ToolError naming iWhat.
SizeRequest ParseSizeRequest(const std::string& iText, const std::string& iWhat);

/// The keys of a name table, for OneOf and messages.
template <typename Map>
std::vector<std::string> KeysOf(const Map& iMap)
{
  std::vector<std::string> keys;
  for (const auto& entry : iMap) keys.push_back(entry.first);
  return keys;
}

/// "a, b or c".
std::string ListOf(const std::vector<std::string>& iNames);
