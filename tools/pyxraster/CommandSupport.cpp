#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

#include "Commands.h"
#include "ImageFiles.h"
#include "ToolError.h"

void CheckResult(HRESULT iResult, const std::string& iWhat)
{
  if (SUCCEEDED(iResult)) return;
  const char* reason = iResult == E_NOTIMPL ? "not implemented for this input" : "image or parameter not supported";
  char code[16];
  std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(iResult));
  throw ToolError(iWhat + " failed: " + reason + " (" + code + ")");
}

int ParseChannels(const std::string& iText)
{
  if (iText == "all") return 1 | 2 | 4 | 8 | 16;
  int mask = 0;
  for (char c : iText) {
    switch (c) {
      case 'l': mask |= 1; break;
      case 'r': mask |= 2; break;
      case 'g': mask |= 4; break;
      case 'b': mask |= 8; break;
      case 'a': mask |= 16; break;
      default:
        throw ToolError("bad channel mask '" + iText + "': use the letters l, r, g, b, a or the word all");
    }
  }
  if (mask == 0) throw ToolError("bad channel mask '': use the letters l, r, g, b, a or the word all");
  return mask;
}

void ToolColour::ToRGBA(unsigned char oRGBA[4]) const
{
  if (count <= 2) {
    oRGBA[0] = oRGBA[1] = oRGBA[2] = channels[0];
    oRGBA[3] = count == 2 ? channels[1] : 255;
  } else {
    for (int i = 0; i < 3; ++i) oRGBA[i] = channels[i];
    oRGBA[3] = count == 4 ? channels[3] : 255;
  }
}

unsigned int ToolColour::Word() const
{
  unsigned char rgba[4];
  ToRGBA(rgba);
  return rgba[0] | (rgba[1] << 8) | (rgba[2] << 16) | (static_cast<unsigned int>(rgba[3]) << 24);
}

ToolColour ParseColour(const std::string& iText, const std::string& iWhat)
{
  static const std::map<std::string, ToolColour> kNames = {
      {"white", {{255, 255, 255, 255}, 3}}, {"black", {{0, 0, 0, 255}, 3}},
      {"red", {{255, 0, 0, 255}, 3}},       {"green", {{0, 255, 0, 255}, 3}},
      {"blue", {{0, 0, 255, 255}, 3}},      {"transparent", {{0, 0, 0, 0}, 4}},
  };
  const std::string bad = "bad " + iWhat + " '" + iText +
                          "': use #rrggbb, #rrggbbaa, R,G,B[,A], G[,A] (0-255) or a name such as white";
  auto named = kNames.find(iText);
  if (named != kNames.end()) return named->second;
  ToolColour colour;
  if (!iText.empty() && iText[0] == '#') {
    const std::string digits = iText.substr(1);
    if (digits.size() != 6 && digits.size() != 8) throw ToolError(bad);
    for (char c : digits)
      if (!std::isxdigit(static_cast<unsigned char>(c))) throw ToolError(bad);
    colour.count = static_cast<int>(digits.size() / 2);
    for (int i = 0; i < colour.count; ++i)
      colour.channels[i] = static_cast<unsigned char>(std::strtoul(digits.substr(2 * i, 2).c_str(), nullptr, 16));
    return colour;
  }
  std::istringstream in(iText);
  std::string part;
  while (std::getline(in, part, ',')) {
    char* end = nullptr;
    const long value = std::strtol(part.c_str(), &end, 10);
    if (part.empty() || *end != '\0' || value < 0 || value > 255 || colour.count == 4) throw ToolError(bad);
    colour.channels[colour.count++] = static_cast<unsigned char>(value);
  }
  if (colour.count == 0 || iText.back() == ',') throw ToolError(bad);
  return colour;
}

void ParseSize(const std::string& iText, const std::string& iWhat, int& oWidth, int& oHeight)
{
  const size_t x = iText.find_first_of("xX");
  char* end = nullptr;
  bool good = x != std::string::npos && x > 0 && x + 1 < iText.size();
  long width = 0, height = 0;
  if (good) {
    const std::string widthText = iText.substr(0, x), heightText = iText.substr(x + 1);
    width = std::strtol(widthText.c_str(), &end, 10);
    good = *end == '\0';
    height = std::strtol(heightText.c_str(), &end, 10);
    good = good && *end == '\0' && width >= 1 && height >= 1 && width <= 1000000 && height <= 1000000;
  }
  if (!good) throw ToolError("bad " + iWhat + " '" + iText + "': use WIDTHxHEIGHT, for example 640x480");
  // A size asked for on the command line allocates like one from a file.
  CheckPixelLimit(width, height, "bad " + iWhat + " '" + iText + "'");
  oWidth = static_cast<int>(width);
  oHeight = static_cast<int>(height);
}
