// Small tools shared by the filter tests: owned images, snapshots that
// compare byte for byte, random pixels and a progress recorder.
#pragma once

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "PYXMMediaRasterProcessor.h"
#include "PYXReference.h"

namespace filtertest {

using ImagePtr = PYXReference<PYXPixelImage>;

inline int ChannelsOf(PYXPixelImageFormat iFormat)
{
  switch (iFormat) {
    case L: return 1;
    case LA: return 2;
    case RGB: return 3;
    case RGBA: return 4;
    default: return 0;
  }
}

/// A byte image holding iBytes (width x height x channels of them).
inline ImagePtr MakeImage(int iWidth, int iHeight, PYXPixelImageFormat iFormat,
                          const std::vector<unsigned char>& iBytes)
{
  ImagePtr image(new PYXPixelImage(iWidth, iHeight, iFormat));
  if (!iBytes.empty()) std::memcpy(image->GetPixelsToModify(), iBytes.data(), iBytes.size());
  return image;
}

/// A Bilevel image whose pixel (x, y) is black where iBlack(x, y) holds.
template <typename Predicate>
ImagePtr MakeBilevel(int iWidth, int iHeight, Predicate iBlack)
{
  std::vector<unsigned char> grey(static_cast<size_t>(iWidth) * iHeight);
  for (int y = 0; y < iHeight; ++y)
    for (int x = 0; x < iWidth; ++x) grey[y * iWidth + x] = iBlack(x, y) ? 0 : 255;
  ImagePtr image = MakeImage(iWidth, iHeight, L, grey);
  image->ChangeFormat(Bilevel);
  return image;
}

inline std::vector<unsigned char> RandomBytes(size_t iCount, unsigned iSeed)
{
  std::mt19937 generator(iSeed);
  std::uniform_int_distribution<int> byte(0, 255);
  std::vector<unsigned char> bytes(iCount);
  for (unsigned char& b : bytes) b = static_cast<unsigned char>(byte(generator));
  return bytes;
}

/// The byte pixels of an image in one of the byte formats.
inline std::vector<unsigned char> BytesOf(const PYXPixelImage& iImage)
{
  int width = 0;
  int height = 0;
  iImage.GetSize(width, height);
  const unsigned char* pixels = iImage.GetPixelsToRead();
  if (!pixels) return {};
  return {pixels, pixels + static_cast<size_t>(width) * height * iImage.GetbytesPerPixel()};
}

/// Everything an operation could change: size, format and the pixels in
/// whatever form the format keeps them (bytes, floats or coded rows).
struct ImageState {
  PYXPixelImageFormat format;
  int width;
  int height;
  std::vector<unsigned char> data;
  bool operator==(const ImageState&) const = default;
};

inline ImageState StateOf(PYXPixelImage& iImage)
{
  ImageState state{iImage.GetFormat(), 0, 0, {}};
  iImage.GetSize(state.width, state.height);
  if (state.format == Bilevel) {
    for (int row = 0; row < state.height; ++row) {
      const unsigned int length = iImage.GetPixelsRunsLength(row);
      const unsigned char* runs = iImage.GetPixelsRuns(row);
      const unsigned char* lengthBytes = reinterpret_cast<const unsigned char*>(&length);
      state.data.insert(state.data.end(), lengthBytes, lengthBytes + sizeof length);
      state.data.insert(state.data.end(), runs, runs + length);
    }
  } else if (const float* floats = iImage.GetFloatingPixelsToRead()) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(floats);
    state.data.assign(bytes, bytes + static_cast<size_t>(state.width) * state.height * iImage.GetbytesPerPixel());
  } else {
    state.data = BytesOf(iImage);
  }
  return state;
}

/// Collects what an operation reports through its progress callback.
inline std::vector<float> gProgress;
inline void RecordProgress(float iFraction) { gProgress.push_back(iFraction); }

/// What the filters report for iRows rows in all: 0, the running
/// single-precision sum of iStep after each row, then 1.
inline std::vector<float> ExpectedProgress(int iRows, float iStep)
{
  std::vector<float> expected{0.0f};
  float done = 0.0f;
  for (int row = 0; row < iRows; ++row) expected.push_back(done += iStep);
  expected.push_back(1.0f);
  return expected;
}

}  // namespace filtertest
