/*
 * Turns scene text into an RGBA image in one pass over its lines. RenderScene splits each line
 * into words, drops comments and wraps the rest in a SceneLine, which converts words on demand and
 * puts the scene's name and line number before each error. The first command has to be size,
 * because it creates the canvas and the drawing helper that DrawLine uses for the later commands.
 * An error throws, so no partly drawn image is returned.
 */
#include "SceneFile.h"

#include "ImageFiles.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

#include "Commands.h"
#include "ImageFiles.h"
#include "PYXMMediaRasterProcessor.h"
#include "ToolError.h"

namespace {

const std::map<std::string, PYXMMIBrush> kBrushes = {
    {"point", PYXMMIBrushPoint},         {"disc4", PYXMMIBrushDisc4},
    {"disc7", PYXMMIBrushDisc7},         {"square2", PYXMMIBrushSquare2},
    {"square5", PYXMMIBrushSquare5},     {"square7", PYXMMIBrushSquare7},
    {"pair-left", PYXMMIBrushPairLeft},  {"diagonal5", PYXMMIBrushDiagonal5},
    {"diagonal9", PYXMMIBrushDiagonal9}, {"pair-right", PYXMMIBrushPairRight},
    {"anti-diagonal5", PYXMMIBrushAntiDiagonal5}, {"anti-diagonal9", PYXMMIBrushAntiDiagonal9},
    {"spray", PYXMMIBrushSpray},
};

// One line being read: its words and the place for messages.
class SceneLine {
 public:
  SceneLine(std::vector<std::string> iWords, std::string iWhere) : _words(std::move(iWords)), _where(std::move(iWhere))
  {
  }
  // Being noreturn, it lets Colour end in a call to Fail without a return value after it.
  [[noreturn]] void Fail(const std::string& iWhat) const { throw ToolError(_where + ": " + iWhat); }
  size_t Count() const { return _words.size(); }
  // The index is not checked, here or in Int, Real and Colour, so a command must test its word
  // count before it reads its words.
  const std::string& Word(size_t i) const { return _words[i]; }
  // The limits include the command word itself: plot X Y COLOUR is 4 words.
  void Expect(size_t iLeast, size_t iMost, const char* iUsage) const
  {
    if (_words.size() < iLeast || _words.size() > iMost) Fail(std::string("usage: ") + iUsage);
  }
  // The whole word must be consumed: 12px stops at p and is refused, as is abc, where nothing is
  // read. errno catches values too large for long, and the range makes the cast to int lossless.
  int Int(size_t i) const
  {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(_words[i].c_str(), &end, 10);
    if (*end != '\0' || errno != 0 || value < -1000000 || value > 1000000)
      Fail("'" + _words[i] + "' is not a whole number from -1000000 to 1000000");
    return static_cast<int>(value);
  }
  double Real(size_t i) const
  {
    char* end = nullptr;
    const double value = std::strtod(_words[i].c_str(), &end);
    // strtod also accepts words such as nan and inf and turns 1e999 into infinity, hence the test
    // for a finite value.
    if (*end != '\0' || !std::isfinite(value) || std::fabs(value) > 1e6)
      Fail("'" + _words[i] + "' is not a number from -1000000 to 1000000");
    return value;
  }
  unsigned int Colour(size_t i) const
  {
    try {
      return ParseColour(_words[i], "colour").Word();
    } catch (const ToolError& e) {
      // Throws the message again with the scene's name and line in front.
      Fail(e.what());
    }
  }
  unsigned char Filled(size_t i) const
  {
    // A missing word means outlined, so callers pass the index of the optional word without
    // testing the count.
    if (i >= _words.size()) return 0;
    if (_words[i] != "filled") Fail("'" + _words[i] + "': the last word may only be 'filled'");
    return 1;
  }

 private:
  std::vector<std::string> _words;
  std::string _where;
};

// Runs one command after the canvas exists. Words are converted before the helper is called, so a
// line with a bad word draws nothing.
void DrawLine(PYXMMIHelperRGBA& ioHelper, const SceneLine& iLine)
{
  const std::string& command = iLine.Word(0);
  if (command == "plot") {
    iLine.Expect(4, 4, "plot X Y COLOUR");
    ioHelper.Plot(iLine.Int(1), iLine.Int(2), iLine.Colour(3));
  } else if (command == "line") {
    iLine.Expect(6, 7, "line X0 Y0 X1 Y1 COLOUR [BRUSH]");
    PYXMMIBrush brush = PYXMMIBrushPoint;
    if (iLine.Count() == 7) {
      auto found = kBrushes.find(iLine.Word(6));
      if (found == kBrushes.end()) iLine.Fail("unknown brush '" + iLine.Word(6) + "'");
      brush = found->second;
    }
    ioHelper.Line(iLine.Int(1), iLine.Int(2), iLine.Int(3), iLine.Int(4), iLine.Colour(5), brush);
  } else if (command == "rect") {
    iLine.Expect(6, 7, "rect X0 Y0 X1 Y1 COLOUR [filled]");
    ioHelper.Rectangle(iLine.Int(1), iLine.Int(2), iLine.Int(3), iLine.Int(4), iLine.Colour(5), iLine.Filled(6));
  } else if (command == "circle") {
    iLine.Expect(5, 6, "circle X Y R COLOUR [filled]");
    ioHelper.Circle(iLine.Int(1), iLine.Int(2), iLine.Int(3), iLine.Colour(4), iLine.Filled(5));
  } else if (command == "ellipse") {
    iLine.Expect(6, 7, "ellipse X Y RX RY COLOUR [filled]");
    ioHelper.Ellipse(iLine.Int(1), iLine.Int(2), iLine.Int(3), iLine.Int(4), iLine.Colour(5), iLine.Filled(6));
  } else if (command == "polygon") {
    // The command and the colour take 2 words and three corners take 6, hence at least 8. With 9
    // words 7 coordinates remain, and the odd one is refused.
    if (iLine.Count() < 8 || (iLine.Count() - 2) % 2 != 0)
      iLine.Fail("usage: polygon COLOUR X Y X Y X Y ... (at least three corners)");
    std::vector<int> coordinates;
    for (size_t i = 2; i < iLine.Count(); ++i) coordinates.push_back(iLine.Int(i));
    // Passed as an array of one corner count: 6 coordinates make one polygon of 3 corners.
    const int corners = static_cast<int>(coordinates.size() / 2);
    ioHelper.FillArea(1, &corners, coordinates.data(), iLine.Colour(1));
  } else if (command == "fill") {
    iLine.Expect(4, 4, "fill X Y COLOUR");
    ioHelper.Fill(iLine.Int(1), iLine.Int(2), iLine.Colour(3));
  } else if (command == "triangle") {
    iLine.Expect(10, 10, "triangle X Y COLOUR X Y COLOUR X Y COLOUR");
    PYXMMITriangle2DP triangle{};
    triangle.flags = PYXMMITriangleSmooth;
    // Each corner takes three words after the command, so corner 2 reads words 7, 8 and 9, the
    // last of the 10.
    for (int k = 0; k < 3; ++k) {
      triangle.vertices[k].x = iLine.Real(1 + 3 * k);
      triangle.vertices[k].y = iLine.Real(2 + 3 * k);
      triangle.vertices[k].color = iLine.Colour(3 + 3 * k);
    }
    ioHelper.Draw(triangle, nullptr);
  } else if (command == "size") {
    iLine.Fail("size may only be the first command");
  } else {
    iLine.Fail("unknown command '" + command + "' (size, plot, line, rect, circle, ellipse, polygon, fill, triangle)");
  }
}

// Tells a colour from a comment for a word that the caller knows to start with #. Only length and
// digits count, so #note starts a comment but #decade is a colour.
bool IsHexColour(const std::string& iWord)
{
  if (iWord.size() != 7 && iWord.size() != 9) return false;
  for (size_t i = 1; i < iWord.size(); ++i)
    if (!std::isxdigit(static_cast<unsigned char>(iWord[i]))) return false;
  return true;
}

}  // namespace

PYXReference<PYXPixelImage> RenderScene(const std::string& iText, const std::string& iName)
{
  std::istringstream lines(iText);
  std::string text;
  int number = 0;
  PYXReference<PYXPixelImage> image;
  std::unique_ptr<PYXMMIHelperRGBA> helper;
  while (std::getline(lines, text)) {
    // Blank and comment lines are counted too, so messages give the line as an editor shows it.
    ++number;
    std::istringstream wordStream(text);
    std::vector<std::string> words;
    // Extraction skips all white space, including the carriage return left by Windows line ends,
    // and never yields an empty word, so word[0] exists.
    for (std::string word; wordStream >> word;) {
      if (word[0] == '#' && !IsHexColour(word)) break;
      words.push_back(word);
    }
    if (words.empty()) continue;
    const SceneLine line(std::move(words), iName + ":" + std::to_string(number));
    if (!image) {
      if (line.Word(0) != "size") line.Fail("the first command must be 'size W H [COLOUR]'");
      line.Expect(3, 4, "size W H [COLOUR]");
      const int width = line.Int(1), height = line.Int(2);
      if (width < 1 || height < 1 || width > 16384 || height > 16384)
        line.Fail("the canvas must be from 1 x 1 to 16384 x 16384 pixels");
      // Comes before the allocation, since the size limits alone still admit 16384 x 16384, or
      // 268435456 pixels.
      CheckPixelLimit(width, height, iName + ":" + std::to_string(number));
      const unsigned int background = line.Count() == 4 ? line.Colour(3) : 0xFFFFFFFFu;
      image.reset(new PYXPixelImage(width, height, RGBA));
      helper = std::make_unique<PYXMMIHelperRGBA>(*image);
      helper->Clear(background);
      continue;
    }
    DrawLine(*helper, line);
  }
  // Reached without an image when the text holds only blank lines and comments, or nothing.
  if (!image) throw ToolError(iName + ": empty scene: it must start with 'size W H [COLOUR]'");
  // The helper was built on the image, so it is destroyed before the image is handed over.
  helper.reset();
  return image;
}
