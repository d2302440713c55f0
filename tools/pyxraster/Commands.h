// The subcommands of pyxraster, one registration function per family.
// Each adds its subcommands to the application with their options and the
// callback that runs them; a callback reports failure by throwing ToolError.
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

/// Throws ToolError "WHAT failed (...)" when iResult is a failure code.
void CheckResult(HRESULT iResult, const std::string& iWhat);

/// Parses a channel mask such as "rgb", "a", "l", "la", "rgba" or "all".
int ParseChannels(const std::string& iText);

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

/// Parses "WxH" (both at least 1, their product within the pixel limit);
/// throws ToolError naming iWhat.
void ParseSize(const std::string& iText, const std::string& iWhat, int& oWidth, int& oHeight);

/// The keys of a name table, for CLI::IsMember and messages.
template <typename Map>
std::vector<std::string> KeysOf(const Map& iMap)
{
  std::vector<std::string> keys;
  for (const auto& entry : iMap) keys.push_back(entry.first);
  return keys;
}
