// Running the built pyxraster from the tests, and small image helpers.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "PYXMMediaRasterProcessor.h"
#include "PYXReference.h"

namespace tooltest {

namespace fs = std::filesystem;

using Image = PYXReference<PYXPixelImage>;

struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

inline std::string ReadFile(const fs::path& iPath)
{
  std::ifstream in(iPath, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

inline void WriteFile(const fs::path& iPath, const std::string& iBytes)
{
  std::ofstream out(iPath, std::ios::binary);
  out << iBytes;
}

inline bool HaveProgram(const char* iName)
{
  return std::system((std::string("command -v ") + iName + " >/dev/null 2>&1").c_str()) == 0;
}

// Every test works in a fresh folder of its own, removed afterwards.
class ToolTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
#ifndef PYXRASTER_PATH
    GTEST_SKIP() << "pyxraster is not built (CLI11 missing)";
#else
    char pattern[] = "/tmp/pyxraster-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
#endif
  }
  void TearDown() override
  {
    if (!dir.empty()) {
      std::error_code ignored;
      fs::remove_all(dir, ignored);
    }
  }

  std::string At(const std::string& iName) const { return (dir / iName).string(); }

  // Runs pyxraster with iArguments (each quoted) in the test folder.
  RunResult Run(const std::vector<std::string>& iArguments, const std::string& iStdin = "") const
  {
#ifdef PYXRASTER_PATH
    std::string command = "cd '" + dir.string() + "' && '" PYXRASTER_PATH "'";
#else
    std::string command = "false";
#endif
    for (const std::string& argument : iArguments) {
      std::string quoted = "'";
      for (char c : argument) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
      command += " " + quoted + "'";
    }
    if (!iStdin.empty()) {
      WriteFile(dir / ".stdin", iStdin);
      command += " < .stdin";
    }
    command += " > .stdout 2> .stderr";
    RunResult result;
    const int raw = std::system(command.c_str());
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.out = ReadFile(dir / ".stdout");
    result.err = ReadFile(dir / ".stderr");
    return result;
  }

  // Files in the test folder other than the runner's own.
  std::vector<std::string> Files() const
  {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
      const std::string name = entry.path().filename().string();
      if (name != ".stdout" && name != ".stderr" && name != ".stdin") names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir;
};

// A small asymmetric picture: every pixel different, channels unlike.
inline Image MakeImage(int iWidth, int iHeight, PYXPixelImageFormat iFormat)
{
  Image image(new PYXPixelImage(iWidth, iHeight, iFormat));
  unsigned char* pixels = image->GetPixelsToModify();
  const int bytes = image->GetbytesPerPixel();
  for (int y = 0; y < iHeight; ++y)
    for (int x = 0; x < iWidth; ++x)
      for (int c = 0; c < bytes; ++c)
        pixels[(y * iWidth + x) * bytes + c] =
            static_cast<unsigned char>((x * 37 + y * 91 + c * 59 + x * y * 7) % 256);
  return image;
}

// An RGB picture of a fixed pseudo-random sequence: it compresses badly, so
// that its files are large and slow to write.
inline Image MakeNoise(int iWidth, int iHeight)
{
  Image image(new PYXPixelImage(iWidth, iHeight, RGB));
  unsigned char* pixels = image->GetPixelsToModify();
  uint32_t state = 12345;
  for (size_t i = 0; i < static_cast<size_t>(iWidth) * iHeight * 3; ++i) {
    state = state * 1664525u + 1013904223u;
    pixels[i] = static_cast<unsigned char>(state >> 24);
  }
  return image;
}

inline void Save(const PYXPixelImage& iImage, const std::string& iPath)
{
  ASSERT_EQ(iImage.WriteToFile("TIFF", iPath.c_str()), 0) << iPath;
}

inline Image Load(const std::string& iPath)
{
  return Image(PYXPixelImage::CreateFromFile(iPath.c_str(), PYXReadOnly, 0));
}

inline Image Copy(const PYXPixelImage& iImage) { return Image(iImage.Duplicate()); }

// Byte images: same size, format and pixels.
inline ::testing::AssertionResult SameImage(const PYXPixelImage* iExpected, const PYXPixelImage* iActual)
{
  if (!iExpected || !iActual) return ::testing::AssertionFailure() << "missing image";
  int w1 = 0, h1 = 0, w2 = 0, h2 = 0;
  iExpected->GetSize(w1, h1);
  iActual->GetSize(w2, h2);
  if (w1 != w2 || h1 != h2)
    return ::testing::AssertionFailure() << "size " << w2 << "x" << h2 << ", expected " << w1 << "x" << h1;
  if (iExpected->GetFormat() != iActual->GetFormat())
    return ::testing::AssertionFailure() << "format " << iActual->GetFormat() << ", expected "
                                         << iExpected->GetFormat();
  const size_t bytes = static_cast<size_t>(w1) * h1 * iExpected->GetbytesPerPixel();
  const unsigned char* a = iExpected->GetPixelsToRead();
  const unsigned char* b = iActual->GetPixelsToRead();
  for (size_t i = 0; i < bytes; ++i)
    if (a[i] != b[i])
      return ::testing::AssertionFailure() << "byte " << i << " is " << int(b[i]) << ", expected " << int(a[i]);
  return ::testing::AssertionSuccess();
}

}  // namespace tooltest
