// The pixel operations on files: each command's output, read back, against
// the same library call made here (which checks the command line reaches
// the library as meant) or against an obvious reference.
#include <tiffio.h>

#include <functional>

#include "PYXMMReadyFilters.h"
#include "ToolRunner.h"

namespace tooltest {
namespace {

using P = PYXMMediaImageProcessor;

// One command line paired with the library call that should have the same effect. The call changes
// the image it is given and reports through its HRESULT.
struct InPlaceCase {
  std::vector<std::string> arguments;  // after "in.tif out.tif" for the command
  PYXPixelImageFormat format;
  std::function<HRESULT(PYXPixelImage&)> expected;
};

// Adds nothing to ToolTest; it only gives these tests a group name of their own.
class InPlaceCommands : public ToolTest {};

TEST_F(InPlaceCommands, MatchTheLibraryCall)
{
  // The three colour bits without alpha, the mask that "-c rgb" has to produce.
  const int rgb = ChannelRed | ChannelGreen | ChannelBlue;
  // The letters after -c choose the channels: "rg" must arrive as ChannelRed | ChannelGreen, "a"
  // as ChannelAlpha and "l" as ChannelGrey. Tone cases without -c whose call takes a channel mask
  // expect 31, so they fix the command's default as well. In the same way "grey" without -t must
  // mean GreyLuma.
  const InPlaceCase cases[] = {
      {{"tone", "brightness", "-0.2"}, RGB, [&](PYXPixelImage& i) { return P::Brightness(i, -0.2f, 31, nullptr, 1); }},
      {{"tone", "contrast", "0.3", "-c", "rg"}, RGBA,
       [&](PYXPixelImage& i) { return P::Contrast(i, 0.3f, ChannelRed | ChannelGreen, nullptr, 1); }},
      {{"tone", "gamma", "1.8", "-c", "rgb"}, RGB, [&](PYXPixelImage& i) { return P::Gamma(i, 1.8f, rgb, nullptr, 1); }},
      {{"tone", "negative", "-c", "a"}, RGBA, [&](PYXPixelImage& i) { return P::Negative(i, ChannelAlpha, nullptr, 1); }},
      {{"tone", "posterize", "4"}, L, [&](PYXPixelImage& i) { return P::Posterize(i, 4, 31, nullptr, 1); }},
      {{"tone", "solarize", "0.5", "-c", "l"}, LA,
       [&](PYXPixelImage& i) { return P::Solarize(i, 0.5f, ChannelGrey, nullptr, 1); }},
      // a level above 1 is read as 0-255: 128 is the same threshold as 0.5
      {{"tone", "solarize", "128"}, RGB, [&](PYXPixelImage& i) { return P::Solarize(i, 0.5f, 31, nullptr, 1); }},
      {{"tone", "solarize", "200"}, RGB, [&](PYXPixelImage& i) { return P::Solarize(i, 200 / 255.0f, 31, nullptr, 1); }},
      {{"tone", "balance", "0.1", "-0.2", "0.3"}, RGB,
       [&](PYXPixelImage& i) { return P::Balance(i, 0.1f, -0.2f, 0.3f, nullptr, 1); }},
      {{"tone", "stretch"}, RGB, [&](PYXPixelImage& i) { return P::StretchHistogram(i, 31, nullptr, 1); }},
      {{"grey"}, RGB, [&](PYXPixelImage& i) { return P::Grey(i, GreyLuma, nullptr, 1); }},
      {{"grey", "-t", "lightness"}, RGBA, [&](PYXPixelImage& i) { return P::Grey(i, GreyLightness, nullptr, 1); }},
      {{"dither", "jarvis"}, RGB, [&](PYXPixelImage& i) { return P::Dither(i, DitherJarvis, nullptr, 0, 1); }},
      {{"dither", "threshold", "--threshold", "90"}, L,
       [&](PYXPixelImage& i) {
         // The threshold is not an argument of Dither but a setting that outlasts the call. It is
         // put back to 127 before returning, so the result is kept in a variable first; otherwise
         // later dithering in this process would still use 90.
         P::SetDitherThreshold(90);
         const HRESULT result = P::Dither(i, DitherThreshold, nullptr, 0, 1);
         P::SetDitherThreshold(127);
         return result;
       }},
      {{"filter", "sharpen", "-p", "2"}, RGB, [&](PYXPixelImage& i) { return P::Filter(i, FilterSharpen, 2, nullptr, 1); }},
      {{"filter", "sobel-vertical"}, RGBA,
       [&](PYXPixelImage& i) { return P::Filter(i, FilterSobelVertical, 1, nullptr, 1); }},
      {{"filter", "median"}, L, [&](PYXPixelImage& i) { return P::Filter(i, FilterMedian, 1, nullptr, 1); }},
      {{"filter", "dilate"}, L, [&](PYXPixelImage& i) { return P::Filter(i, FilterDilate, 1, nullptr, 1); }},
      {{"mirror", "horizontal"}, RGB, [&](PYXPixelImage& i) { return P::Mirror(i, MirrorHorizontal, nullptr, 1); }},
      {{"mirror", "both"}, LA, [&](PYXPixelImage& i) { return P::Mirror(i, MirrorBoth, nullptr, 1); }},
  };
  for (const InPlaceCase& c : cases) {
    std::string name;
    // The joined arguments name the failing case in the test's output.
    for (const std::string& a : c.arguments) name += a + " ";
    SCOPED_TRACE(name);
    ImagePtr input = MakePatternImage(9, 7, c.format);
    Save(*input, At("in.tif"));
    std::vector<std::string> arguments = {c.arguments[0], "in.tif", "out.tif"};
    // The command itself, arguments[0], already stands before the file names, so copying starts at
    // the second element. {"tone", "contrast", "0.3"} becomes "tone in.tif out.tif contrast 0.3".
    arguments.insert(arguments.end(), c.arguments.begin() + 1, c.arguments.end());
    const RunResult run = Run(arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    // The library call works in place, so it gets a copy and leaves the input as it was saved.
    ImagePtr expected = Copy(*input);
    // SUCCEEDED accepts any success code, not just S_OK.
    ASSERT_TRUE(SUCCEEDED(c.expected(*expected)));
    ImagePtr output = Load(At("out.tif"));
    EXPECT_TRUE(SameImage(expected.get(), output.get()));
  }
}

TEST_F(InPlaceCommands, MirrorReversesRowsAndColumns)
{
  // This test needs no library call as reference: the expected place of each pixel is worked out
  // from its coordinates.
  ImagePtr input = MakePatternImage(5, 3, RGB);
  Save(*input, At("in.tif"));
  ASSERT_EQ(Run({"mirror", "in.tif", "out.png", "both"}).status, 0);
  ImagePtr output = Load(At("out.png"));
  ASSERT_TRUE(output);
  // Mirroring both ways sends pixel (x, y) to (4 - x, 2 - y). The first output byte, for instance,
  // must be input byte (2 * 5 + 4) * 3 = 42, the start of the last pixel.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x)
      for (int c = 0; c < 3; ++c)
        ASSERT_EQ(output->GetPixelsToRead()[(y * 5 + x) * 3 + c], input->GetPixelsToRead()[((2 - y) * 5 + 4 - x) * 3 + c]);
}

TEST_F(InPlaceCommands, DitherBilevelWritesGroup4Tiff)
{
  ImagePtr input = MakePatternImage(13, 6, RGB);
  Save(*input, At("in.tif"));
  const RunResult run = Run({"dither", "in.tif", "out.tif", "floyd-steinberg", "--bilevel"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The file is opened with libtiff directly, because the compression and the bit depth are
  // properties of the file that the loaded pixels don't show.
  TIFF* tiff = TIFFOpen(At("out.tif").c_str(), "r");
  ASSERT_NE(tiff, nullptr);
  // TIFFGetField writes through untyped variable arguments, so these must be exactly 16 bits wide.
  // Starting from 0 makes a tag that is not found fail the checks below.
  uint16_t compression = 0, bits = 0;
  TIFFGetField(tiff, TIFFTAG_COMPRESSION, &compression);
  TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFClose(tiff);
  EXPECT_EQ(compression, COMPRESSION_CCITTFAX4);
  EXPECT_EQ(bits, 1);
  ImagePtr expected = Copy(*input);
  ASSERT_EQ(P::Dither(*expected, DitherFloydSteinberg, nullptr, 0, 1), S_OK);
  ImagePtr output = Load(At("out.tif"));
  ASSERT_TRUE(output);
  ASSERT_EQ(output->GetFormat(), Bilevel);
  // The one-bit image is widened to L so that it can be compared with the dithered copy.
  ImagePtr grey(output->Duplicate(L));
  EXPECT_TRUE(SameImage(expected.get(), grey.get()));
}

TEST_F(InPlaceCommands, ConvolveTakesAMatrixInlineOrFromAFile)
{
  ImagePtr input = MakePatternImage(8, 6, RGBA);
  Save(*input, At("in.tif"));
  // Row by row, and deliberately without symmetry: a matrix read transposed, or with its rows or
  // columns reversed, would be a different one and give other pixels.
  const float matrix[9] = {1, 2, 1, 0, 3, 0, -1, 2, 1};
  ImagePtr expected = Copy(*input);
  ASSERT_EQ(P::LinearConvolveMatrix(*expected, 3, matrix), S_OK);
  // Inline, commas part the numbers and semicolons the rows; in the file below, spaces and line
  // ends do the same. Both forms must give the same image.
  ASSERT_EQ(Run({"convolve", "in.tif", "a.tif", "-m", "1,2,1;0,3,0;-1,2,1"}).status, 0);
  WriteText(dir / "m.txt", "1 2 1\n0 3 0\n-1 2 1\n");
  ASSERT_EQ(Run({"convolve", "in.tif", "b.tif", "-f", "m.txt"}).status, 0);
  EXPECT_TRUE(SameImage(expected.get(), Load(At("a.tif")).get()));
  EXPECT_TRUE(SameImage(expected.get(), Load(At("b.tif")).get()));
  // Two rows of two numbers are well formed as text, but the tool refuses a matrix of that size.
  const RunResult bad = Run({"convolve", "in.tif", "c.tif", "-m", "1,2;3,4"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("bad matrix"), std::string::npos) << bad.err;
}

TEST_F(InPlaceCommands, ResizeUsesEachReadyKernel)
{
  ImagePtr input = MakePatternImage(11, 7, RGB);
  Save(*input, At("in.tif"));
  PYXMMBoxFilter box;
  PYXMMTriangleFilter triangle;
  PYXMMCatmullRomFilter catmull;
  PYXMMMitchellNetravaliFilter mitchell;
  PYXMMLanczos3Filter lanczos;
  // Pairs each name the command line takes with its filter object. The engine is handed only a
  // pointer, so the filters are declared here, outside the loop, and outlive each engine.
  const std::pair<const char*, PYXMMGenericFilter*> kernels[] = {
      {"box", &box}, {"triangle", &triangle}, {"catmull-rom", &catmull}, {"mitchell", &mitchell}, {"lanczos3", &lanczos}};
  for (const auto& kernel : kernels) {
    SCOPED_TRACE(kernel.first);
    // Going from 11 x 7 to 17 x 4 enlarges the width and shrinks the height, so one run tries each
    // kernel in both directions.
    const RunResult run = Run({"resize", "in.tif", "out.tif", "17x4", "-k", kernel.first});
    ASSERT_EQ(run.status, 0) << run.err;
    PYXMMResizeEngine engine(kernel.second);
    // The engine returns a new image, and ImagePtr takes over its ownership.
    ImagePtr expected(engine.scale(input.get(), 17, 4));
    EXPECT_TRUE(SameImage(expected.get(), Load(At("out.tif")).get()));
  }
}

// The size forms, each against the engine called here at the size the form
// means for an 11 x 7 image.
TEST_F(InPlaceCommands, ResizeSizeForms)
{
  ImagePtr input = MakePatternImage(11, 7, RGB);
  Save(*input, At("in.tif"));
  // The size as typed, and the width and height it has to come to for the 11 x 7 input.
  struct Case {
    const char* size;
    int width, height;
  };
  // A missing side follows from the other: "22x" gives 7 * 22 / 11 = 14 rows. With ">" the result
  // may only get smaller, so "150%>" leaves 11 x 7 while "50%>" still shrinks to 6 x 4.
  const Case cases[] = {
      {"17x4", 17, 4},   // exact, aspect ratio not kept
      {"22x", 22, 14},   // height from the aspect ratio
      {"x14", 22, 14},   // width from the aspect ratio
      {"50%", 6, 4},     // 5.5 x 3.5, rounded half away from zero
      {"200%", 22, 14},  //
      {"5x5>", 5, 3},    // shrunk to fit the box, aspect kept: 7 x 5 / 11 = 3.18
      {"5x>", 5, 3},     // only shrink, height from the aspect ratio
      {"20x20>", 11, 7}, // already fits: unchanged
      {"x100>", 11, 7},  //
      {"150%>", 11, 7},  //
      {"50%>", 6, 4},    //
  };
  // The commands below name no kernel, so matching this engine also fixes lanczos3 as the default
  // of resize.
  PYXMMLanczos3Filter lanczos;
  PYXMMResizeEngine engine(&lanczos);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    const RunResult run = Run({"resize", "in.tif", "out.tif", c.size});
    ASSERT_EQ(run.status, 0) << run.err;
    ImagePtr expected(engine.scale(input.get(), c.width, c.height));
    EXPECT_TRUE(SameImage(expected.get(), Load(At("out.tif")).get()));
  }
}

// On a terminal the tool runs the engine's two passes itself, piece by
// piece, to show progress; elsewhere it calls the engine once. Both must
// give the engine's bytes, in both orders of the passes, for one pass and
// none, in byte and float formats.
TEST_F(InPlaceCommands, ResizeInPiecesGivesTheEnginesBytes)
{
  struct Case {
    const char* what;
    PYXPixelImageFormat format;
    int width, height;
  };
  // The order of the passes follows from the size of the image between them, for an input of 150 x
  // 130. For 20 x 200, horizontal first leaves 20 x 130 = 2600 pixels, vertical first 150 x 200 =
  // 30000, so horizontal goes first. The float cases compare 300 x 130 with 150 x 40, and 40 x 130
  // with 150 x 300. Changing a size here can move a case to the other order.
  const Case cases[] = {
      {"vertical pass first", RGB, 200, 20},   // 130 x 200 > 150 x 20
      {"horizontal pass first", RGBA, 20, 200},
      {"width only", RGB, 151, 130},
      {"height only", RGBA, 150, 61},
      {"same size", RGB, 150, 130},
      {"float, vertical first", RGBAFloat, 300, 40},
      {"float, horizontal first", RGBFloat, 40, 300},
  };
  PYXMMCatmullRomFilter catmull;
  PYXMMResizeEngine engine(&catmull);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The pattern is made in bytes and then converted, which also gives the float cases their
    // input.
    ImagePtr input(MakePatternImage(150, 130, RGBA)->Duplicate(c.format));
    Save(*input, At("in.tif"));
    const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
    // One result of the engine serves as reference for both runs of the tool.
    ImagePtr expected(engine.scale(input.get(), c.width, c.height));
    for (const bool terminal : {false, true}) {
      SCOPED_TRACE(terminal ? "on a terminal, in pieces" : "one call");
      // Without the script program only the terminal run is left out; the plain run has already
      // been checked.
      if (terminal && !HaveProgram("script")) continue;
      const std::vector<std::string> arguments = {"resize", "in.tif", "out.tif", size, "-k", "catmull-rom"};
      // Both runs write the same out.tif. The status is asserted before the file is loaded, so a
      // failed second run can't pass on the output of the first.
      const RunResult run = terminal ? RunOnTerminal(arguments) : Run(arguments);
      ASSERT_EQ(run.status, 0) << run.err << run.out;
      // At an unchanged size there is no pass to report on, so the finished progress bar is asked
      // for only when a side changes.
      const bool resampled = c.width != 150 || c.height != 130;
      if (terminal && resampled) {
        EXPECT_NE(run.out.find("] 100%"), std::string::npos) << run.out;
      }
      ImagePtr actual = Load(At("out.tif"));
      ASSERT_TRUE(actual);
      if (c.format == RGBFloat || c.format == RGBAFloat) {
        // This has to come before memcmp: the length is worked out from c.format, and an image
        // with fewer channels would be read past its end.
        ASSERT_EQ(actual->GetFormat(), c.format);
        // Counts floats, not bytes: 300 x 40 in RGBAFloat is 48000 floats, so memcmp looks at
        // 192000 bytes. Comparing bytes allows no rounding difference at all.
        const size_t floats = static_cast<size_t>(c.width) * c.height * (c.format == RGBFloat ? 3 : 4);
        EXPECT_EQ(std::memcmp(expected->GetFloatingPixelsToRead(), actual->GetFloatingPixelsToRead(), floats * 4), 0);
      } else {
        EXPECT_TRUE(SameImage(expected.get(), actual.get()));
      }
    }
  }
}

TEST_F(InPlaceCommands, ResizeKeepsGreyImagesGrey)
{
  ImagePtr input = MakePatternImage(6, 6, L);
  Save(*input, At("in.tif"));
  ASSERT_EQ(Run({"resize", "in.tif", "out.tif", "3x9", "-k", "triangle"}).status, 0);
  // The expected image takes the way through RGB: the grey input is widened, scaled, and then
  // brought back to L. The tool's output must have the same pixels and still be grey.
  ImagePtr rgb(input->Duplicate(RGB));
  PYXMMTriangleFilter triangle;
  PYXMMResizeEngine engine(&triangle);
  ImagePtr expected(engine.scale(rgb.get(), 3, 9));
  // ChangeFormat returns 0 on success and converts the image in place.
  ASSERT_EQ(expected->ChangeFormat(L), 0);
  EXPECT_TRUE(SameImage(expected.get(), Load(At("out.tif")).get()));
}

TEST_F(InPlaceCommands, FitPaintsTheMargins)
{
  ImagePtr input = MakePatternImage(10, 4, RGB);
  Save(*input, At("in.tif"));
  // 10 x 4 fits into 10 x 8 at scale 1, which leaves 8 - 4 = 4 rows of margin, two above and two
  // below.
  const RunResult run = Run({"fit", "in.tif", "out.tif", "10x8", "-b", "#102030"});
  ASSERT_EQ(run.status, 0) << run.err;
  ImagePtr output = Load(At("out.tif"));
  ASSERT_TRUE(output);
  int width = 0, height = 0;
  output->GetSize(width, height);
  ASSERT_EQ(width, 10);
  ASSERT_EQ(height, 8);
  // Same width: the image fills rows 2 to 5 unscaled, the rest is background.
  const unsigned char* pixels = output->GetPixelsToRead();
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 10; ++x)
      for (int c = 0; c < 3; ++c) {
        // For the background #102030 the channels are 0x10, 0x20 and 0x30, that is 0x10 * (c + 1).
        // Inside the image, output row y comes from input row y - 2.
        const unsigned char expected = (y >= 2 && y < 6) ? input->GetPixelsToRead()[((y - 2) * 10 + x) * 3 + c]
                                                         : static_cast<unsigned char>(0x10 * (c + 1));
        ASSERT_EQ(pixels[(y * 10 + x) * 3 + c], expected) << x << "," << y << "," << c;
      }
  // Without a background the margins stay black.
  ASSERT_EQ(Run({"fit", "in.tif", "plain.tif", "10x8"}).status, 0);
  // The first byte belongs to the upper margin, so it shows the default background.
  ImagePtr plain = Load(At("plain.tif"));
  EXPECT_EQ(plain->GetPixelsToRead()[0], 0);
  EXPECT_EQ(plain->GetFormat(), RGB);
}

// An image of iColour with an inner area of other pixels at (2, 1), 3 x iRows.
ImagePtr Framed(PYXPixelImageFormat iFormat, int iRows)
{
  // The border gets the bytes 200, 201, 202 and so on, by channel. An inner byte that happens to
  // equal its channel's border value is changed to 1, so no inner pixel can be taken for border
  // and the crop has exactly one right answer. The image has 6 rows and the area starts at row 1,
  // so iRows from 1 to 4 leaves a border on all four sides.
  ImagePtr image = MakePatternImage(8, 6, iFormat);
  const int bytes = image->GetbytesPerPixel();
  unsigned char* pixels = image->GetPixelsToModify();
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) {
      // Columns 2 to 4 and iRows rows from row 1 on; the border is two pixels wide on the left and
      // three on the right, so a mix-up of sides shows.
      const bool inner = x >= 2 && x < 5 && y >= 1 && y < 1 + iRows;
      for (int c = 0; c < bytes; ++c)
        if (!inner) pixels[(y * 8 + x) * bytes + c] = static_cast<unsigned char>(200 + c);
        else if (pixels[(y * 8 + x) * bytes + c] == 200 + c) pixels[(y * 8 + x) * bytes + c] = 1;
    }
  return image;
}

TEST_F(InPlaceCommands, CropCutsTheBorder)
{
  struct Case {
    PYXPixelImageFormat format;
    int rows;
    // Extra arguments that name the border colour; when empty, the tool has to find the colour
    // itself.
    std::vector<std::string> colour;
  };
  // The given colours repeat the bytes that Framed paints: four values for RGBA, a single one for
  // L. The long and the short form of the option are both tried.
  const Case cases[] = {{RGB, 3, {}}, {RGBA, 4, {"-c", "200,201,202,203"}}, {L, 2, {"--colour", "200"}},
                        {RGB, 1, {}}};  // a single row left
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.format << ", rows " << c.rows);
    ImagePtr input = Framed(c.format, c.rows);
    Save(*input, At("in.tif"));
    std::vector<std::string> arguments = {"crop", "in.tif", "out.tif"};
    arguments.insert(arguments.end(), c.colour.begin(), c.colour.end());
    const RunResult run = Run(arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    // Built by hand from the known inner area rather than by a library call.
    ImagePtr expected(new PYXPixelImage(3, c.rows, c.format));
    const int bytes = input->GetbytesPerPixel();
    // Copies row by row, since the two images differ in width. In RGB the first source byte is (1
    // * 8 + 2) * 3 = 30, the pixel at (2, 1).
    for (int y = 0; y < c.rows; ++y)
      std::memcpy(expected->GetPixelsToModify() + y * 3 * bytes, input->GetPixelsToRead() + ((1 + y) * 8 + 2) * bytes,
                  3 * bytes);
    EXPECT_TRUE(SameImage(expected.get(), Load(At("out.tif")).get()));
  }
}

// An image without a border to cut is written unchanged, with a note on
// standard error and exit status 0, so that a batch goes on.
TEST_F(InPlaceCommands, CropLeavesAnImageWithoutBorderUnchanged)
{
  struct Case {
    const char* what;
    ImagePtr image;
    std::vector<std::string> colour;
    const char* note;
  };
  // Each case stops the crop for another reason, and each must be told in its own words. The first
  // relies on a new image having one colour throughout.
  const Case cases[] = {
      {"every pixel the border colour", ImagePtr(new PYXPixelImage(4, 4, RGB)), {}, "every pixel is of the border colour"},
      {"corners that disagree", MakePatternImage(5, 4, RGB), {}, "the corners show no common colour"},
      {"no border of the given colour", MakePatternImage(5, 4, RGB), {"-c", "white"}, "no border of that colour"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Save(*c.image, At("in.tif"));
    std::vector<std::string> arguments = {"crop", "in.tif", "out.tif"};
    arguments.insert(arguments.end(), c.colour.begin(), c.colour.end());
    const RunResult run = Run(arguments);
    EXPECT_EQ(run.status, 0) << run.err;
    // rfind with position 0 can only match at the very start, so this demands that the note begin
    // with the tool and command names.
    EXPECT_EQ(run.err.rfind("pyxraster: crop: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.note), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("unchanged"), std::string::npos) << run.err;
    // Exactly one line end: one note for an image, with no further message beside it.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_TRUE(SameImage(c.image.get(), Load(At("out.tif")).get()));
  }
}

TEST_F(InPlaceCommands, MaskMatchesTheLibrary)
{
  ImagePtr input = MakePatternImage(7, 5, RGBA);
  ImagePtr mask = MakePatternImage(7, 5, RGB);  // taken as RGBA, alpha 255
  Save(*input, At("in.tif"));
  Save(*mask, At("mask.tif"));
  for (const char* type : {"luminance-alpha", "alpha"}) {
    SCOPED_TRACE(type);
    const RunResult run = Run({"mask", "in.tif", "mask.tif", "out.tif", "-t", type});
    ASSERT_EQ(run.status, 0) << run.err;
    // The tool reads an RGB mask file; the library call gets the same pixels converted to RGBA
    // here.
    ImagePtr maskRGBA(mask->Duplicate(RGBA));
    // Mask returns a new image instead of changing its first argument, so ImagePtr owns the result
    // and input serves both types.
    ImagePtr expected(P::Mask(*input, *maskRGBA, std::string(type) == "alpha" ? MaskAlpha : MaskLuminanceAlpha, nullptr));
    EXPECT_TRUE(SameImage(expected.get(), Load(At("out.tif")).get()));
  }
  ImagePtr small = MakePatternImage(3, 3, RGBA);
  Save(*small, At("small.tif"));
  // A 3 x 3 mask for a 7 x 5 image must be refused with status 2, not stretched to fit.
  const RunResult run = Run({"mask", "in.tif", "small.tif", "bad.tif"});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("same size"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace tooltest
