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
#include "RandomBytes.h"
#include "TempFiles.h"
#include "TestImages.h"

namespace tooltest {

namespace fs = std::filesystem;

struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

// The text helpers: the tool's inputs and outputs as strings.
inline std::string ReadText(const fs::path& iPath)
{
  std::ifstream in(iPath, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

inline void WriteText(const fs::path& iPath, const std::string& iBytes)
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
    GTEST_SKIP() << "pyxraster is not built (PYX_BUILD_TOOLS is OFF)";
#else
    ASSERT_FALSE(folder.path().empty()) << "no temporary folder";
    dir = folder.path();
#endif
  }

  std::string At(const std::string& iName) const { return (dir / iName).string(); }

  // Runs pyxraster with iArguments (each quoted) in the test folder.
  RunResult Run(const std::vector<std::string>& iArguments, const std::string& iStdin = "") const
  {
    std::string command = "cd '" + dir.string() + "' && " + CommandLine(iArguments);
    if (!iStdin.empty()) {
      WriteText(dir / ".stdin", iStdin);
      command += " < .stdin";
    }
    command += " > .stdout 2> .stderr";
    RunResult result;
    const int raw = std::system(command.c_str());
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.out = ReadText(dir / ".stdout");
    result.err = ReadText(dir / ".stderr");
    return result;
  }

  // Runs pyxraster with iArguments on a pseudo-terminal (script, from
  // util-linux), as a user at a terminal would; out holds what the terminal
  // showed, standard output and error together. Check HaveProgram("script")
  // first.
  RunResult RunOnTerminal(const std::vector<std::string>& iArguments) const
  {
    const std::string command = "cd '" + dir.string() + "' && script -qec \"" + CommandLine(iArguments) +
                                "\" /dev/null > .stdout 2>&1 < /dev/null";
    RunResult result;
    const int raw = std::system(command.c_str());
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.out = ReadText(dir / ".stdout");
    return result;
  }

  // The tool and iArguments, each quoted for the shell.
  static std::string CommandLine(const std::vector<std::string>& iArguments)
  {
#ifdef PYXRASTER_PATH
    std::string command = "'" PYXRASTER_PATH "'";
#else
    std::string command = "false";
#endif
    for (const std::string& argument : iArguments) {
      std::string quoted = "'";
      for (char c : argument) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
      command += " " + quoted + "'";
    }
    return command;
  }

  // Opens iPage (a path in the test folder) in headless Chromium and gives the
  // page as its scripts left it; iFlags go on the command line too. The
  // sandbox cannot start as root (as in CI), and only then is it turned off;
  // background networking would only try to reach hosts that these offline
  // tests have no business with.
  ::testing::AssertionResult OpenInChromium(const char* iBrowser, const std::string& iPage, const std::string& iFlags,
                                            std::string& oDom) const
  {
    const std::string sandbox = geteuid() == 0 ? " --no-sandbox" : "";
    const std::string command = std::string(iBrowser) + " --headless" + sandbox +
                                " --disable-gpu --disable-quic --no-first-run --disable-background-networking"
                                " --disable-component-update --disable-sync" + iFlags + " --user-data-dir='" +
                                At("profile") + "' --virtual-time-budget=10000 --dump-dom 'file://" + At(iPage) +
                                "' > '" + At("dom.html") + "' 2> '" + At("chromium.log") + "'";
    if (std::system(command.c_str()) != 0) return ::testing::AssertionFailure() << ReadText(dir / "chromium.log");
    oDom = ReadText(dir / "dom.html");
    return ::testing::AssertionSuccess();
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

  TempFolder folder;
  fs::path dir;
};

// An RGB picture of reproducible random bytes: it compresses badly, so that
// its files are large and slow to write.
inline ImagePtr MakeNoise(int iWidth, int iHeight)
{
  return MakeImage(iWidth, iHeight, RGB, RandomBytes(static_cast<size_t>(iWidth) * iHeight * 3, 12345));
}

inline void Save(const PYXPixelImage& iImage, const std::string& iPath)
{
  ASSERT_EQ(iImage.WriteToFile("TIFF", iPath.c_str()), PYXWriteToFileSuccess) << iPath;
}

inline ImagePtr Load(const std::string& iPath)
{
  return ImagePtr(PYXPixelImage::CreateFromFile(iPath.c_str(), PYXReadOnly, 0));
}

inline ImagePtr Copy(const PYXPixelImage& iImage) { return ImagePtr(iImage.Duplicate()); }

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
