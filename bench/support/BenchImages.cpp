/*
 * Fills pixel and bit buffers from coordinates, from an integer sequence, or from both. The photo,
 * text and maze builders each start their own generator from the same state, so a result depends
 * on the arguments and not on earlier calls. Each draw advances that state, so adding, dropping or
 * reordering one changes the pixels that follow. Image builders return an object the caller must
 * Release.
 */
#include "BenchImages.h"

#include <algorithm>
#include <cstring>

namespace {

// A small linear congruential generator: fixed, portable sequence.
struct Noise {
  uint32_t state = 12345u;
  int Next()
  {
    state = state * 1664525u + 1013904223u;
    // The top five bits give 0 to 31; the low bits of such a generator repeat after short periods.
    return static_cast<int>(state >> 27) - 16;  // -16 .. 15
  }
};

}  // namespace

PYXPixelImage* MakePhotoImage(int iWidth, int iHeight, PYXPixelImageFormat iFormat)
{
  PYXPixelImage* rgba = new PYXPixelImage(iWidth, iHeight, RGBA);
  unsigned char* pixels = rgba->GetPixelsToModify();
  Noise noise;
  for (int y = 0; y < iHeight; ++y) {
    for (int x = 0; x < iWidth; ++x) {
      unsigned char* p = pixels + (static_cast<size_t>(y) * iWidth + x) * 4;
      // Runs from 0 in the first column to 255 in the last; the max keeps a one-pixel width from
      // dividing by zero.
      const int r = x * 255 / std::max(iWidth - 1, 1);
      const int g = y * 255 / std::max(iHeight - 1, 1);
      const int b = (x + y) * 255 / std::max(iWidth + iHeight - 2, 1);
      p[0] = static_cast<unsigned char>(std::clamp(r + noise.Next(), 0, 255));
      p[1] = static_cast<unsigned char>(std::clamp(g + noise.Next(), 0, 255));
      p[2] = static_cast<unsigned char>(std::clamp(b + noise.Next(), 0, 255));
      p[3] = static_cast<unsigned char>(std::clamp(200 + noise.Next() * 3, 0, 255));
    }
  }
  if (iFormat == RGBA) return rgba;
  PYXPixelImage* converted = rgba->Duplicate(iFormat);
  rgba->Release();
  return converted;
}

std::vector<unsigned char> MakeTextBitmap(int iWidth, int iHeight)
{
  std::vector<unsigned char> bits((static_cast<size_t>(iWidth) * iHeight + 7) / 8, 0);
  Noise noise;
  auto set = [&](int x, int y) {
    // Rows follow each other without padding: index 10 is byte 1, mask 0x20.
    const size_t index = static_cast<size_t>(y) * iWidth + x;
    bits[index >> 3] |= static_cast<unsigned char>(0x80u >> (index & 7));
  };
  // Lines of text 50 pixels apart with 150-pixel margins; glyphs are
  // rectangles of varying width with strokes, separated by gaps and spaces.
  for (int line = 150; line + 30 < iHeight - 150; line += 50) {
    int x = 150;
    while (x < iWidth - 150) {
      // The mask gives widths of 12 to 19, for negative draws too.
      const int glyph = 12 + (noise.Next() & 7);
      // True for draws of -16 and 0, one value in sixteen; the glyph width already drawn is
      // dropped.
      if ((noise.Next() & 15) == 0) {  // a space between words
        x += 20;
        continue;
      }
      for (int y = line; y < line + 30; ++y)
        for (int dx = 0; dx < glyph && x + dx < iWidth - 150; ++dx)
          if (dx < 3 || dx >= glyph - 3 || y < line + 3 || y >= line + 27 || ((y - line) == 15 && dx < glyph / 2))
            set(x + dx, y);
      x += glyph + 4;
    }
  }
  return bits;
}

PYXPixelImage* MakeRandomRGBImage(int iWidth, int iHeight, uint32_t iSeed)
{
  PYXPixelImage* image = new PYXPixelImage(iWidth, iHeight, RGB);
  unsigned char* pixels = image->GetPixelsToModify();
  uint32_t state = iSeed;
  for (size_t i = 0; i < static_cast<size_t>(iWidth) * iHeight * 3; ++i) {
    state = state * 1664525u + 1013904223u;
    pixels[i] = static_cast<unsigned char>(state >> 24);
  }
  return image;
}

PYXPixelImage* MakeMazeImage(int iSide)
{
  PYXPixelImage* image = new PYXPixelImage(iSide, iSide, RGBA);
  unsigned char* pixels = image->GetPixelsToModify();
  const auto put = [&](int iX, int iY, unsigned int iColour) {
    std::memcpy(pixels + (static_cast<size_t>(iY) * iSide + iX) * 4, &iColour, 4);
  };
  for (int y = 0; y < iSide; ++y)
    for (int x = 0; x < iSide; ++x) put(x, y, kMazeWall);
  Noise noise;
  const int last = (iSide - 2) | 1;  // the last odd coordinate with a wall after it
  // With iSide 10, last is 9, and the second test ends the loop at 7, so the border stays wall.
  for (int y = 1; y <= last && y < iSide - 1; y += 2) {
    for (int x = 1; x <= last && x < iSide - 1; x += 2) {
      put(x, y, kMazeFloor);
      const bool canGoUp = y > 1;
      const bool canGoRight = x + 2 < iSide - 1;
      // The right column must go up and the top row must go right; a draw is taken only where both
      // are open. The top right cell opens nothing and is the root of the tree.
      if (canGoUp && (!canGoRight || (noise.Next() & 1))) {
        put(x, y - 1, kMazeFloor);
      } else if (canGoRight) {
        put(x + 1, y, kMazeFloor);
      }
    }
  }
  return image;
}
