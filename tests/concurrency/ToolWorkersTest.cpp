// pyxraster compares the pairs of two folders on worker threads, each
// loading, converting and comparing its own images and writing pictures.
// Under the ThreadSanitizer build (which builds the tool with it) a race
// among the workers or in what they call ends the tool with a report on
// standard error and a status of its own; both are checked here.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "PYXMMediaRasterProcessor.h"
#include "TestImages.h"

namespace {

namespace fs = std::filesystem;

TEST(ConcurrentTool, FolderComparisonOnEightWorkers)
{
#ifndef PYXRASTER_PATH
  GTEST_SKIP() << "pyxraster is not built (CLI11 missing)";
#else
  char pattern[] = "/tmp/pyxraster-workers-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path dir = pattern;
  fs::create_directories(dir / "expected");
  fs::create_directories(dir / "actual");
  // Byte and float pairs, some changed, so that every worker path runs:
  // the in-memory comparison, the float one with its hidden previews, and
  // the pictures of failures for the report.
  constexpr int kPairs = 32;
  for (int i = 0; i < kPairs; ++i) {
    ImagePtr image = MakePatternImage(24 + i, 17, RGB);
    if (i % 4 == 1) image.reset(image->Duplicate(RGBFloat));
    const std::string name = "p" + std::to_string(i) + ".tif";
    ASSERT_EQ(image->WriteToFile("TIFF", (dir / "expected" / name).c_str()), PYXWriteToFileSuccess);
    if (i % 3 == 0) {
      if (image->GetFormat() == RGBFloat) image->GetFloatingPixelsToModify()[5] += 0.5f;
      else image->GetPixelsToModify()[5] ^= 0x55;
    }
    ASSERT_EQ(image->WriteToFile("TIFF", (dir / "actual" / name).c_str()), PYXWriteToFileSuccess);
  }
  const std::string command = "cd '" + dir.string() + "' && '" PYXRASTER_PATH
                              "' compare expected actual -j 8 --report report --json r.json > out.txt 2> err.txt";
  const int raw = std::system(command.c_str());
  std::ifstream errors(dir / "err.txt");
  std::stringstream text;
  text << errors.rdbuf();
  EXPECT_TRUE(WIFEXITED(raw));
  // 1: some pairs differ, nothing else went wrong.
  EXPECT_EQ(WEXITSTATUS(raw), 1) << text.str();
  EXPECT_EQ(text.str(), "");
  std::ifstream out(dir / "out.txt");
  std::stringstream summary;
  summary << out.rdbuf();
  EXPECT_NE(summary.str().find("32 pairs: 21 pass, 11 fail"), std::string::npos) << summary.str();
  std::error_code ignored;
  fs::remove_all(dir, ignored);
#endif
}

}  // namespace
