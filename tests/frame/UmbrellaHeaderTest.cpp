#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// The umbrella headers are the one include a caller needs: each must name
// every other header of its folder, so a new header cannot be forgotten.
TEST(UmbrellaHeaders, IncludeEveryHeaderOfTheirFolder)
{
  namespace fs = std::filesystem;
  const struct {
    const char* folder;
    const char* umbrella;
  } layers[] = {
      {"Framework/interfaces", "PYXFramework.h"},
      {"MultimediaPixelImage/interfaces", "PYXMMediaPixelImage.h"},
      {"MultimediaRasterProcessor/interfaces", "PYXMMediaRasterProcessor.h"},
  };
  for (const auto& layer : layers) {
    const fs::path folder = fs::path(PYX_SOURCE_DIR) / layer.folder;
    std::ifstream file(folder / layer.umbrella);
    ASSERT_TRUE(file) << layer.umbrella;
    std::stringstream content;
    content << file.rdbuf();
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      if (entry.path().extension() != ".h" || name == layer.umbrella) continue;
      EXPECT_NE(std::string::npos, content.str().find("#include \"" + name + "\""))
          << layer.umbrella << " does not include " << name;
    }
  }
}
