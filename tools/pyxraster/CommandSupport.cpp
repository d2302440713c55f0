/*
 * Turns command-line text into checked values for the commands: numbers in a range, names, channel
 * masks, colours and sizes. Bad input ends in a ToolError, or in a validator's message, that
 * quotes the text and says what is accepted. A size request is handled in two stages:
 * ParseSizeRequest reads the text without knowing the image, and SizeRequest::Resolve later
 * combines it with the image's real size. Sizes are checked in both stages, because a side left
 * open is only known in the second.
 */
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

#include "Commands.h"
#include "ImageFiles.h"
#include "PYXMMediaRasterProcessor.h"
#include "ToolError.h"

namespace {

// Up to 10 significant digits without trailing zeros, so that 10000 and 0.5 read in messages as a
// user would type them.
std::string Number(double iValue)
{
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", iValue);
  return text;
}

// A whole number 1 to kMaxSide, or -1.
long ParseSide(const std::string& iText)
{
  // Requiring a digit first keeps out the signs and leading spaces that strtol would accept. The
  // result tells two errors apart for the callers: -1 is a syntax error, while 0 goes on to
  // CheckPixels, which reports it as out of range. The upper limit is left to CheckPixels too.
  if (iText.empty() || !std::isdigit(static_cast<unsigned char>(iText[0]))) return -1;
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(iText.c_str(), &end, 10);
  if (*end != '\0' || errno == ERANGE) return 0;  // digits, but not a usable side
  return value;
}

void CheckPixels(const std::string& iText, const std::string& iWhat, long long iWidth, long long iHeight)
{
  if (iWidth < 1 || iHeight < 1 || iWidth > kMaxSide || iHeight > kMaxSide)
    throw ToolError("bad " + iWhat + " '" + iText + "': each side must be 1 to " + std::to_string(kMaxSide) +
                    " pixels (this gives " + std::to_string(iWidth) + " x " + std::to_string(iHeight) + ")");
  // The product is taken in long long, so 50000 x 50000 gives 2500000000 and is refused instead of
  // wrapping around in an int.
  if (iWidth * iHeight > INT_MAX)
    throw ToolError("bad " + iWhat + " '" + iText + "': " + std::to_string(iWidth) + " x " +
                    std::to_string(iHeight) + " is more than the " + std::to_string(INT_MAX) +
                    " pixels an image can hold");
}

// The nearest whole number of iValue, at least 1.
long long AtLeastOne(double iValue) { return std::max(1LL, std::llround(iValue)); }

}  // namespace

void CheckResult(HRESULT iResult, const std::string& iWhat, PYXPixelImageFormat iFormat)
{
  if (SUCCEEDED(iResult)) return;
  // E_NOTIMPL is worded as a missing feature for this pixel format, other failures as an operation
  // that did not work.
  const std::string reason = iResult == E_NOTIMPL ? " is not available for " : " cannot be done on ";
  throw ToolError(iWhat + " failed: it" + reason + "a " + PYXFormatName(iFormat) + " image");
}

// Words the same bounds that Contains tests, so the two must change together.
std::string NumberRange::Text() const
{
  const std::string kind = whole ? "a whole number " : "a number ";
  if (aboveLow) return kind + "above " + Number(low) + " up to " + Number(high);
  return kind + "from " + Number(low) + " to " + Number(high);
}

bool NumberRange::Parse(const std::string& iText, double& oValue) const
{
  // strtod would skip leading spaces, so they are refused here. oValue is written only on success,
  // which lets a caller keep its default.
  if (iText.empty() || std::isspace(static_cast<unsigned char>(iText[0]))) return false;
  char* end = nullptr;
  const double value = std::strtod(iText.c_str(), &end);
  if (*end != '\0' || !Contains(value)) return false;
  oValue = value;
  return true;
}

bool NumberRange::Contains(double iValue) const
{
  // strtod also reads "inf" and "nan" and gives infinity on overflow; these stop here.
  if (!std::isfinite(iValue)) return false;
  if (whole && iValue != std::floor(iValue)) return false;
  // The low end is excluded when aboveLow is set; the high end is always included.
  if (aboveLow ? !(iValue > low) : !(iValue >= low)) return false;
  return iValue <= high;
}

void CheckNumber(const NumberRange& iRange, double iValue, const std::string& iName)
{
  if (!iRange.Contains(iValue)) throw ToolError(iName + ": bad value '" + Number(iValue) + "': use " + iRange.Text());
}

CLI::Validator InRange(const NumberRange& iRange)
{
  // CLI11 takes an empty string as acceptance and other text as the error message. The range is
  // captured by value because the validator outlives this call.
  return CLI::Validator(
      [iRange](std::string& ioText) -> std::string {
        double value = 0;
        if (iRange.Parse(ioText, value)) return std::string();
        return "bad value '" + ioText + "': use " + iRange.Text();
      },
      "", "range");
}

std::string ListOf(const std::vector<std::string>& iNames)
{
  std::string list;
  for (size_t i = 0; i < iNames.size(); ++i) {
    // The last name is joined with "or", the earlier ones with commas: "a, b or c".
    if (i > 0) list += i + 1 == iNames.size() ? " or " : ", ";
    list += iNames[i];
  }
  return list;
}

CLI::Validator OneOf(const std::vector<std::string>& iNames)
{
  return CLI::Validator(
      [iNames](std::string& ioText) -> std::string {
        for (const std::string& name : iNames)
          if (name == ioText) return std::string();
        return "unknown name '" + ioText + "': use " + ListOf(iNames);
      },
      "", "one of");
}

// Gives the channels of a format as a bit mask, or 0 for a format not listed here.
int ChannelsOf(PYXPixelImageFormat iFormat)
{
  switch (iFormat) {
    case L: return ChannelGrey;
    case LA: return ChannelGrey | ChannelAlpha;
    case RGB: return ChannelRed | ChannelGreen | ChannelBlue;
    case RGBA: return ChannelRed | ChannelGreen | ChannelBlue | ChannelAlpha;
    default: return 0;
  }
}

namespace {

struct ChannelLetter {
  char letter;
  PYXMMIChannel channel;
};
// The order here is also the order in which ChannelLetters writes the letters.
constexpr ChannelLetter kChannelLetters[] = {
    {'l', ChannelGrey}, {'r', ChannelRed}, {'g', ChannelGreen}, {'b', ChannelBlue}, {'a', ChannelAlpha},
};

}  // namespace

int ParseChannels(const std::string& iText)
{
  const std::string bad = "bad channels '" + iText + "': use the letters l (grey), r, g, b, a or the word all";
  // Must come before the loop, which would read "all" as the letters a, l, l and give only alpha
  // and grey.
  if (iText == "all") return ChannelGrey | ChannelRed | ChannelGreen | ChannelBlue | ChannelAlpha;
  int mask = 0;
  for (char c : iText) {
    int bit = 0;
    for (const ChannelLetter& entry : kChannelLetters)
      if (entry.letter == c) bit = entry.channel;
    if (bit == 0) throw ToolError(bad);
    // Repeated letters are harmless: "rr" gives the same mask as "r".
    mask |= bit;
  }
  if (mask == 0) throw ToolError(bad);
  return mask;
}

std::string ChannelLetters(int iChannels)
{
  std::string letters;
  for (const ChannelLetter& entry : kChannelLetters)
    if (iChannels & entry.channel) letters += entry.letter;
  return letters;
}

void ToolColour::ToRGBA(unsigned char oRGBA[4]) const
{
  // One or two channels mean grey with optional alpha, so grey is copied to red, green and blue. A
  // missing alpha becomes 255.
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
  // Red is the lowest byte, so opaque red gives 0xFF0000FF. Alpha is made unsigned first, since
  // 255 shifted by 24 does not fit in a signed int.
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
    // strtoul would stop silently at a bad digit, so all are checked first. "#ff800040" then gives
    // 255, 128, 0, 64.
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
    // The count is tested before the store below, so a fifth value cannot run past the four
    // channels.
    if (part.empty() || *end != '\0' || value < 0 || value > 255 || colour.count == 4) throw ToolError(bad);
    colour.channels[colour.count++] = static_cast<unsigned char>(value);
  }
  // getline yields no empty part after a final comma, so "1,2," has to be caught here. The count
  // test comes first because back() must not be called on an empty string.
  if (colour.count == 0 || iText.back() == ',') throw ToolError(bad);
  return colour;
}

void ParseSize(const std::string& iText, const std::string& iWhat, int& oWidth, int& oHeight)
{
  const size_t x = iText.find_first_of("xX");
  const long width = x == std::string::npos ? -1 : ParseSide(iText.substr(0, x));
  const long height = x == std::string::npos ? -1 : ParseSide(iText.substr(x + 1));
  // Only syntax errors stop here; a side of 0 goes on to CheckPixels for the range message.
  if (width < 0 || height < 0)
    throw ToolError("bad " + iWhat + " '" + iText + "': use WIDTHxHEIGHT, for example 640x480");
  CheckPixels(iText, iWhat, width, height);
  // A size asked for on the command line allocates like one from a file.
  CheckPixelLimit(width, height, "bad " + iWhat + " '" + iText + "'");
  oWidth = static_cast<int>(width);
  oHeight = static_cast<int>(height);
}

SizeRequest ParseSizeRequest(const std::string& iText, const std::string& iWhat)
{
  const std::string syntax = "bad " + iWhat + " '" + iText +
                             "': use WIDTHxHEIGHT, WIDTHx, xHEIGHT or N%, optionally followed by > (only shrink)";
  SizeRequest request;
  std::string text = iText;
  // The > is taken off before the % is looked for, so "50%>" is accepted and "50>%" is not.
  if (!text.empty() && text.back() == '>') {
    request.onlyShrink = true;
    text.pop_back();
  }
  if (!text.empty() && text.back() == '%') {
    const NumberRange percent{0, 10000, true};
    if (!percent.Parse(text.substr(0, text.size() - 1), request.percent))
      throw ToolError("bad " + iWhat + " '" + iText + "': the percentage must be " + percent.Text());
    return request;
  }
  const size_t x = text.find_first_of("xX");
  if (x == std::string::npos || text.size() == 1) throw ToolError(syntax);
  const std::string widthText = text.substr(0, x), heightText = text.substr(x + 1);
  const long width = widthText.empty() ? 0 : ParseSide(widthText);
  const long height = heightText.empty() ? 0 : ParseSide(heightText);
  if (width < 0 || height < 0) throw ToolError(syntax);
  // An omitted side is checked as 1 but stored as 0, which tells Resolve to derive it. A typed 0
  // is refused here, so it cannot be mistaken for an omitted side.
  CheckPixels(iText, iWhat, widthText.empty() ? 1 : width, heightText.empty() ? 1 : height);
  request.width = static_cast<int>(width);
  request.height = static_cast<int>(height);
  return request;
}

// A percentage takes precedence, then a missing side is derived from the aspect ratio. A full
// WIDTHxHEIGHT without > is used as it stands, even if it distorts the image. iWidth and iHeight
// are divisors and must be at least 1.
void SizeRequest::Resolve(int iWidth, int iHeight, int& oWidth, int& oHeight) const
{
  long long width = this->width, height = this->height;
  if (percent > 0) {
    width = AtLeastOne(iWidth * percent / 100.0);
    height = AtLeastOne(iHeight * percent / 100.0);
  } else if (height == 0) {
    height = AtLeastOne(static_cast<double>(iHeight) * width / iWidth);
  } else if (width == 0) {
    width = AtLeastOne(static_cast<double>(iWidth) * height / iHeight);
  } else if (onlyShrink) {
    // Within a box, the side that limits the scale takes the box's size and
    // the other follows from the aspect ratio.
    if (static_cast<long long>(iWidth) * height >= static_cast<long long>(iHeight) * width)
      height = AtLeastOne(static_cast<double>(iHeight) * width / iWidth);
    else
      width = AtLeastOne(static_cast<double>(iWidth) * height / iHeight);
  }
  // A 200 x 100 image in the same box would grow to 300 x 150, so it keeps its own size.
  if (onlyShrink && width >= iWidth && height >= iHeight) width = iWidth, height = iHeight;
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  // A derived side can be far larger than the one typed: "5000x" on a 1 x 1000 image asks for a
  // height of 5000000.
  CheckPixels(size, "result size", width, height);
  CheckPixelLimit(width, height, "bad result size '" + size + "'");
  oWidth = static_cast<int>(width);
  oHeight = static_cast<int>(height);
}
