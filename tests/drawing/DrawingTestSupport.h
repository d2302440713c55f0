// Fixtures and exact pixel checks shared by the drawing tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "PYXPixelImage.h"
#include "TestImages.h"

namespace drawing_test {

// Asymmetric in every channel, so a swapped byte or a shifted word shows.
constexpr uint32_t kBackground = 0x40302010u;
constexpr uint32_t kInk = 0xF1E2D3C4u;

using Pixel = std::pair<int, int>;  // (x, y)
using PixelSet = std::set<Pixel>;

inline uint32_t* Words(PYXPixelImage& iImage) { return reinterpret_cast<uint32_t*>(iImage.GetPixelsToModify()); }

inline ImagePtr MakeImage(int iWidth, int iHeight, uint32_t iFill = kBackground)
{
  ImagePtr image(new PYXPixelImage(iWidth, iHeight, RGBA));
  uint32_t* words = Words(*image);
  for (int i = 0; i < iWidth * iHeight; ++i) words[i] = iFill;
  return image;
}

inline std::vector<uint32_t> Snapshot(PYXPixelImage& iImage)
{
  int width = 0, height = 0;
  iImage.GetSize(width, height);
  const uint32_t* words = Words(iImage);
  return std::vector<uint32_t>(words, words + static_cast<size_t>(width) * height);
}

// Every pixel of iImage is iInk when it is in iExpected, iBackground otherwise.
inline void ExpectExactly(PYXPixelImage& iImage, const PixelSet& iExpected, uint32_t iInk = kInk,
                          uint32_t iBackground = kBackground)
{
  int width = 0, height = 0;
  iImage.GetSize(width, height);
  const uint32_t* words = Words(iImage);
  int wrong = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool inSet = iExpected.count({x, y}) != 0;
      const uint32_t want = inSet ? iInk : iBackground;
      const uint32_t got = words[y * width + x];
      if (got != want && ++wrong <= 20)
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") is 0x" << std::hex << got << ", expected 0x" << want
                      << (inSet ? " (drawn)" : " (untouched)");
    }
  }
  EXPECT_EQ(wrong, 0) << "pixels wrong in a " << width << " x " << height << " image";
}

// The pixels of iImage that are iInk.
inline PixelSet InkPixels(PYXPixelImage& iImage, uint32_t iInk = kInk)
{
  int width = 0, height = 0;
  iImage.GetSize(width, height);
  const uint32_t* words = Words(iImage);
  PixelSet set;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (words[y * width + x] == iInk) set.insert({x, y});
  return set;
}

// The members of iPoints that fall inside a width x height image.
inline PixelSet Clipped(const std::vector<Pixel>& iPoints, int iWidth, int iHeight)
{
  PixelSet set;
  for (const Pixel& p : iPoints)
    if (p.first >= 0 && p.first < iWidth && p.second >= 0 && p.second < iHeight) set.insert(p);
  return set;
}

// The walk written out plainly: every one of its n + 1 points, clipped later.
inline std::vector<Pixel> ReferenceWalk(int iX0, int iY0, int iX1, int iY1)
{
  const int dx = std::abs(iX1 - iX0), dy = std::abs(iY1 - iY0);
  const int sx = iX1 < iX0 ? -1 : 1, sy = iY1 < iY0 ? -1 : 1;
  const bool yMajor = dy > dx;
  const int n = yMajor ? dy : dx, m = yMajor ? dx : dy;
  int err = n / 2, x = iX0, y = iY0;
  std::vector<Pixel> points;
  for (int i = 0; i <= n; ++i) {
    points.push_back({x, y});
    err += m;
    if (err >= n) {
      err -= n;
      if (yMajor) x += sx; else y += sy;
    }
    if (yMajor) y += sy; else x += sx;
  }
  return points;
}

}  // namespace drawing_test
