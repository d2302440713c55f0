// convert, info's file lines, --page and --auto-orient, seen through
// ImageMagick and Pillow.
#include <sys/stat.h>

#include "ToolRunner.h"

namespace tooltest {
namespace {

// Every test here starts with base.png, 37 x 23 pixels, in the test's directory. The unequal sides
// let a quarter turn show in the size, and the noise lets a small pixel error show in an exact
// comparison.
class Formats : public ToolTest {
 protected:
  void SetUp() override
  {
    ToolTest::SetUp();
    // A skip in the base class's SetUp only returns from that function, so it has to be asked for
    // here before going on.
    if (IsSkipped()) return;
    // The same python3 path is used by the orientation test, so the probe looks at the interpreter
    // that will later run the script.
    if (!HaveProgram("convert") || std::system("/usr/bin/python3 -c 'import PIL' 2>/dev/null") != 0)
      GTEST_SKIP() << "ImageMagick or Pillow missing";
    Shell("convert -size 37x23 gradient:'#204080'-'#e0c020' -attenuate 0.2 +noise uniform -depth 8 base.png");
  }

  // Runs a command line in the test's directory and fails the test, showing the log, on a non-zero
  // exit status. ASSERT_EQ returns from this helper only: the calling test goes on with its next
  // statement.
  void Shell(const std::string& iCommand)
  {
    // The parentheses make the redirection cover a whole chain such as "a && b"; without them only
    // the last command would reach shell.log.
    const std::string command = "cd '" + dir.string() + "' && (" + iCommand + ") > shell.log 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << iCommand << "\n" << ReadText(dir / "shell.log");
  }

  // Returns what a command prints on standard output, without the newlines at its end. Standard
  // error goes to shell.log instead. ImageMagick's compare prints its count there and exits with 1
  // when images differ, so callers of it add "2>&1 || true".
  std::string Output(const std::string& iCommand)
  {
    Shell("{ " + iCommand + "; } > output.txt");
    std::string text = ReadText(dir / "output.txt");
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }
};

TEST_F(Formats, ConvertWritesWhatTheExtensionNames)
{
  struct Case {
    std::vector<std::string> options;
    const char* output;
    const char* magick;  // what ImageMagick's identify calls the result
    bool exact;          // the pixels must be the input's
  };
  const Case cases[] = {
      {{}, "o.tif", "TIFF", true},
      {{"--compression", "zstd"}, "z.tif", "TIFF", true},
      {{}, "o.png", "PNG", true},
      {{"--quality", "75"}, "o.jpg", "JPEG", false},
      {{"--lossless"}, "o.webp", "WEBP", true},
      {{"--quality", "50"}, "q.webp", "WEBP", false},
      {{}, "o.rgb", "SGI", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    std::vector<std::string> arguments = {"convert", "base.png", c.output};
    // The options go after both file names, so this also checks that they are accepted there.
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const RunResult run = Run(arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Output(std::string("identify -format '%m' ") + c.output), c.magick);
    // ImageMagick's pixel difference from the input (absolute error count).
    const std::string different =
        Output(std::string("compare -metric AE base.png ") + c.output + " null: 2>&1 || true");
    // JPEG and lossy WebP change pixels by design, so for them only the format is checked.
    if (c.exact) {
      EXPECT_EQ(different, "0");
    }
  }
  // Lossy quality is honoured: quality 50 is smaller than lossless.
  EXPECT_LT(fs::file_size(dir / "q.webp"), fs::file_size(dir / "o.webp"));
  // The status of grep -q carries the answer: zstd must have reached z.tif, and a TIFF written
  // without --compression must be Deflate.
  Shell("tiffinfo z.tif | grep -qi zstd && tiffinfo o.tif | grep -q AdobeDeflate");
  // No output in a format that cannot be written; nothing left behind.
  const RunResult gif = Run({"convert", "base.png", "o.gif"});
  EXPECT_EQ(gif.status, 2);
  EXPECT_NE(gif.err.find("unknown output format '.gif'"), std::string::npos) << gif.err;
  EXPECT_FALSE(fs::exists(dir / "o.gif"));
}

TEST_F(Formats, BmpWrittenByTheToolReadsBack)
{
  // One command writes the BMP and another reads it, so a count of 0 shows that no pixel changed
  // on the whole way there and back.
  ASSERT_EQ(Run({"bmp", "base.png", "o.bmp"}).status, 0);
  ASSERT_EQ(Run({"convert", "o.bmp", "back.png"}).status, 0);
  EXPECT_EQ(Output("compare -metric AE base.png back.png null: 2>&1 || true"), "0");
}

TEST_F(Formats, InfoTellsWhatTheFileSays)
{
  // g.tif is 16-bit grey, 300 dpi, with orientation LeftBottom, which is value 8 in TIFF. It is
  // appended as the last of three pages, so only page 2 of pages.tif, counted from 0, is grey.
  Shell("convert base.png -depth 16 -colorspace gray -density 300 -units PixelsPerInch -orient LeftBottom g.tif"
        " && convert base.png base.png g.tif pages.tif"
        " && convert base.png -profile /usr/share/color/icc/ghostscript/srgb.icc icc.jpg");
  RunResult run = Run({"info", "g.tif"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The format is that of the image as read, L, while the samples line tells of the 16 bits stored
  // in the file.
  for (const char* line : {"type:     TIFF\n", "format:   L\n", "samples:  16 bits each in the file\n",
                           "orient:   8 (not applied; see --auto-orient)\n", "dpi:      300 x 300\n"})
    EXPECT_NE(run.out.find(line), std::string::npos) << line << run.out;
  run = Run({"info", "pages.tif", "--page", "2"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("pages:    3 (page 2 read)\n"), std::string::npos) << run.out;
  // Format L proves that the grey third page was read, and not one of the two colour pages before
  // it.
  EXPECT_NE(run.out.find("format:   L\n"), std::string::npos) << run.out;
  run = Run({"info", "icc.jpg"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("type:     JPEG\n"), std::string::npos) << run.out;
  // The length is that of the srgb.icc embedded above, so it depends on the profile installed on
  // the machine.
  EXPECT_NE(run.out.find("icc:      2576 bytes\n"), std::string::npos) << run.out;
  // Pages counted from 0: the fourth page of three is a clear error.
  run = Run({"info", "pages.tif", "--page", "3"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "pyxraster: info: cannot read 'pages.tif': page 3 asked for, but the file has 3 pages (0 to 2)\n");
}

TEST_F(Formats, AutoOrientMatchesImageMagick)
{
  // The index is the orientation value of TIFF and EXIF, 1 to 8. Value 0 has no meaning there, so
  // its place is filled with an empty string.
  const char* kOrientations[] = {"", "TopLeft", "TopRight", "BottomRight", "BottomLeft",
                                 "LeftTop", "RightTop", "RightBottom", "LeftBottom"};
  for (int orientation = 1; orientation <= 8; ++orientation) {
    SCOPED_TRACE(orientation);
    const std::string tiff = "o" + std::to_string(orientation) + ".tif";
    // ImageMagick turns the same tagged TIFF into magick.png, the reference for both the TIFF and
    // the WebP below.
    Shell(std::string("convert base.png -orient ") + kOrientations[orientation] + " " + tiff +
          " && convert " + tiff + " -auto-orient magick.png");
    // EXIF orientation in JPEG and WebP, written by Pillow; the pixels
    // stored losslessly in WebP, so that they can be compared exactly.
    Shell("/usr/bin/python3 -c \"from PIL import Image; im = Image.open('base.png').convert('RGB'); exif = Image.Exif();"
          " exif[0x0112] = " + std::to_string(orientation) + "; im.save('o.webp', lossless=True, exif=exif);"
          " im.save('o.jpg', quality=95, exif=exif); im.save('plain.jpg', quality=95)\"");
    ASSERT_EQ(Run({"convert", tiff, "ours.png", "--auto-orient"}).status, 0);
    EXPECT_EQ(Output("compare -metric AE magick.png ours.png null: 2>&1 || true"), "0");
    ASSERT_EQ(Run({"convert", "o.webp", "webp.png", "--auto-orient"}).status, 0);
    EXPECT_EQ(Output("compare -metric AE magick.png webp.png null: 2>&1 || true"), "0");
    // The JPEG's pixels are decoded and then turned: the same as the
    // un-tagged JPEG turned by ImageMagick.
    Shell("convert plain.jpg -orient " + std::string(kOrientations[orientation]) + " -auto-orient magick_jpg.png");
    ASSERT_EQ(Run({"convert", "o.jpg", "jpg.png", "--auto-orient"}).status, 0);
    EXPECT_EQ(Output("compare -metric AE magick_jpg.png jpg.png null: 2>&1 || true"), "0");
    // Without the option pixels are as stored, and a TIFF output keeps the tag.
    ASSERT_EQ(Run({"convert", tiff, "stored.tif"}).status, 0);
    EXPECT_EQ(Output("compare -metric AE base.png stored.tif null: 2>&1 || true"), "0");
    EXPECT_EQ(Output("identify -format '%[orientation]' stored.tif"), kOrientations[orientation]);
  }
  // Every reading command takes the option: resize of the upright image.
  ASSERT_EQ(Run({"resize", "o6.tif", "r.png", "23x37", "--auto-orient"}).status, 0);
  EXPECT_EQ(Output("identify -format '%wx%h' r.png"), "23x37");
}

TEST_F(Formats, ResolutionAndProfileTravelThroughConvert)
{
  // PNG stores whole pixels per metre: 200 dpi becomes 7874, which reads back as 199.9996 dpi.
  // This is why the resolution is rounded before it is compared below.
  Shell("convert base.png -density 200 -units PixelsPerInch -profile /usr/share/color/icc/ghostscript/srgb.icc in.png");
  // PNG to TIFF to JPEG and back to PNG.
  ASSERT_EQ(Run({"convert", "in.png", "a.tif"}).status, 0);
  // Each step reads the file written by the one before, so a resolution or profile lost early is
  // missing from the later files too.
  ASSERT_EQ(Run({"convert", "a.tif", "b.jpg"}).status, 0);
  ASSERT_EQ(Run({"convert", "b.jpg", "c.png"}).status, 0);
  for (const char* file : {"a.tif", "b.jpg", "c.png"}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(Output(std::string("identify -units PixelsPerInch -format '%[fx:round(resolution.x)]' ") + file), "200");
    // Writing to a .icc name extracts the embedded profile, and cmp then demands the same bytes as
    // the original.
    Shell(std::string("convert ") + file + " out.icc && cmp out.icc /usr/share/color/icc/ghostscript/srgb.icc");
  }
}

TEST_F(Formats, ANamedPipeIsRefusedAtOnce)
{
  // Nobody writes to this pipe, so a plain blocking open for reading would wait forever and the
  // test would hang.
  ASSERT_EQ(mkfifo(At("pipe.png").c_str(), 0600), 0);
  const RunResult run = Run({"info", "pipe.png"});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("cannot open 'pipe.png'"), std::string::npos) << run.err;
}

TEST_F(Formats, HelpListsTheFormats)
{
  const RunResult run = Run({"convert", "--help"});
  EXPECT_EQ(run.status, 0);
  // The list covers more than the output formats: GIF is in it, although convert refuses to write
  // o.gif.
  for (const char* format : {"PNG", "TIFF", "JPEG", "WEBP", "GIF", "BMP", "PNM", "TGA", "SGI", "ICR"})
    EXPECT_NE(run.out.find(format), std::string::npos) << format;
  EXPECT_NE(run.out.find("animated files: the first frame"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace tooltest
