#include <gtest/gtest.h>

#include <string>

#include "PYXPixelImage.h"

namespace {

// Hostile files found by fuzzing: each must be refused (null) by the reader.
TEST(PYXPixelImageFileRegression, HostileFilesAreRefused)
{
  for (const char* name : {"tall_strip_without_byte_counts.tif", "millions_of_deflated_bilevel_rows.tif"}) {
    SCOPED_TRACE(name);
    const std::string path = std::string(PYX_TEST_DATA_DIR) + "/pixelimage/" + name;
    PYXPixelImage* image = PYXPixelImage::CreateFromFile(PYXString(path.c_str()), PYXReadOnly, 0);
    EXPECT_EQ(nullptr, image);
    if (image) image->Release();
  }
}

}  // namespace
