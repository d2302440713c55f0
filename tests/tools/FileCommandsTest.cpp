// Commands that read or write other files than images: compare, draw, g4,
// ps, bmp, and the SGI and ICR formats.
#include <tiffio.h>

#include <cmath>
#include <regex>

#include "ToolRunner.h"

namespace tooltest {
namespace {

// Each test writes small inputs into its own directory, runs the tool and checks the result
// against something independent of it: the library called directly, libtiff, or the bytes of the
// file format worked out by hand. The fixture adds nothing to ToolTest and only gives the tests a
// common name.
class FileCommands : public ToolTest {};

// The number in "key": value of a JSON text, or NaN.
double JsonValue(const std::string& iJson, const std::string& iKey)
{
  std::smatch match;
  // The quotes around the key keep "max" from matching a longer name, and the first match counts.
  // A null value doesn't match the number pattern, so it gives NaN too, and NaN fails every
  // equality check.
  if (!std::regex_search(iJson, match, std::regex("\"" + iKey + "\": ([-0-9.eE+]+)"))) return NAN;
  return std::stod(match[1]);
}

// As with cmp, the status is 0 for equal images, 1 for different ones and 2 when they could not be
// compared.
TEST_F(FileCommands, CompareAnswersLikeCmp)
{
  ImagePtr first = MakePatternImage(6, 5, RGB);
  ImagePtr second = Copy(*first);
  Save(*first, At("a.tif"));
  Save(*second, At("same.tif"));
  // Three pixels changed, one of them by far the most.
  unsigned char* pixels = second->GetPixelsToModify();
  // These are bytes 0, 22 and 89 of 90, in pixels 0, 7 and 29. Three pixels of 30 differ, which
  // gives the 10 percent expected below.
  pixels[0] ^= 0x40;
  pixels[3 * 7 + 1] ^= 0x01;
  pixels[3 * 29 + 2] ^= 0x80;
  Save(*second, At("b.tif"));

  RunResult run = Run({"compare", "a.tif", "same.tif"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("images match"), std::string::npos) << run.out;

  run = Run({"compare", "a.tif", "b.tif", "--json"});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(JsonValue(run.out, "count"), 3) << run.out;
  EXPECT_NEAR(JsonValue(run.out, "percent"), 10.0, 1e-9);
  EXPECT_NE(run.out.find("\"differ\": true"), std::string::npos);
  // The library's own figures, for the same pair.
  double mean = 0, percent = 0, stdDev = 0, max = 0, median = 0, *differences = nullptr;
  int count = 0;
  ASSERT_TRUE(PYXPixelImageComparator::ImageLabCompare(first.get(), second.get(), "", 1e-9, 0, mean, count, percent,
                                                       stdDev, max, median, differences));
  ::operator delete(differences);
  EXPECT_DOUBLE_EQ(JsonValue(run.out, "max"), max);
  EXPECT_DOUBLE_EQ(JsonValue(run.out, "mean"), mean);

  // A threshold above the largest difference selects nothing.
  run = Run({"compare", "a.tif", "b.tif", "-t", std::to_string(max + 1)});
  EXPECT_EQ(run.status, 0) << run.out;

  run = Run({"compare", "a.tif", "b.tif", "-d", "pictures", "--relative"});
  EXPECT_EQ(run.status, 1);
  // The picture's name is made from the names of the two inputs without their extensions.
  ImagePtr absolute = Load(At("pictures/xAbsolutediff_a_b.TIFF"));
  ASSERT_TRUE(absolute) << run.out;
  EXPECT_TRUE(Load(At("pictures/xRelativediff_a_b.TIFF")));
  // Grey picture: white where nothing changed, darker where something did.
  EXPECT_EQ(absolute->GetPixelsToRead()[3 * 1], 255);
  EXPECT_LT(absolute->GetPixelsToRead()[0], 255);

  ImagePtr other = MakePatternImage(5, 5, RGB);
  Save(*other, At("c.tif"));
  // Different sizes, an absent file and a single argument all give 2, so a script can tell them
  // from images that merely differ.
  run = Run({"compare", "a.tif", "c.tif"});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("differ in size"), std::string::npos) << run.err;
  run = Run({"compare", "a.tif", "missing.tif"});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("No such file or directory"), std::string::npos) << run.err;
  EXPECT_EQ(Run({"compare", "a.tif"}).status, 2);
}

// The figures say what they cover: the statistics the differences at or
// above the threshold, the largest difference every pixel, and with
// --outliers how many pixels were marked (and left out of the maximum).
TEST_F(FileCommands, CompareSaysWhatEachFigureCovers)
{
  ImagePtr first = MakePatternImage(6, 5, RGB);
  ImagePtr second = Copy(*first);
  unsigned char* pixels = second->GetPixelsToModify();
  // The step of 7 reaches 13 bytes, from 0 to 84, each in a different pixel and with the channels
  // taking turns. The amounts grow from 3 to 87, so the differences vary in size; even if a byte
  // wraps round, it still changes.
  for (int i = 0; i < 6 * 5 * 3; i += 7) pixels[i] = static_cast<unsigned char>(pixels[i] + 3 + i);
  Save(*first, At("a.tif"));
  Save(*second, At("b.tif"));
  struct Figures {
    double mean = 0, percent = 0, stdDev = 0, max = 0, median = 0;
    int count = 0, marked = 0;
  };
  // Calls the library with the threshold and outlier factor of a case and returns what the tool
  // should print for it.
  auto library = [&](double iThreshold, int iOutliers) {
    Figures f;
    double* differences = nullptr;
    EXPECT_TRUE(PYXPixelImageComparator::ImageLabCompare(first.get(), second.get(), "", iThreshold, iOutliers, f.mean,
                                                         f.count, f.percent, f.stdDev, f.max, f.median, differences));
    // The library writes 1000 for a pixel it marks as an outlier, and counting these values over
    // the 30 pixels gives the number marked. It must happen before the buffer is released.
    for (int i = 0; i < 30; ++i) f.marked += differences[i] == 1000.0;
    ::operator delete(differences);
    return f;
  };
  // Taken without outliers and at the lowest threshold, this is the maximum over all pixels. Each
  // case must print it, also the second one, where no difference reaches the threshold.
  const double largest = library(1e-9, 0).max;
  struct Case {
    const char* what;
    double threshold;
    int outliers;
  };
  const Case cases[] = {
      {"any difference", 1e-9, 0},
      {"a threshold above every difference", largest + 1, 0},
      {"outliers marked", 1e-9, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Figures expected = library(c.threshold, c.outliers);
    char threshold[32];
    // Seventeen significant digits are enough to bring back the same double, so tool and library
    // use exactly the same threshold.
    std::snprintf(threshold, sizeof threshold, "%.17g", c.threshold);
    std::vector<std::string> arguments = {"compare", "a.tif", "b.tif", "-t", threshold};
    if (c.outliers) arguments.insert(arguments.end(), {"--outliers", std::to_string(c.outliers)});
    RunResult run = Run(arguments);
    // The status follows the count at or above the threshold: the case with the high threshold
    // ends with 0 although the images differ.
    EXPECT_EQ(run.status, expected.count > 0 ? 1 : 0) << run.err;
    char line[128];
    std::snprintf(line, sizeof line, "largest (all pixels)   %.6f\n", largest);
    EXPECT_NE(run.out.find(line), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("differences >= threshold:\n  count                "), std::string::npos) << run.out;
    std::snprintf(line, sizeof line, "  maximum              %.6f%s\n", expected.max,
                  c.outliers ? " (outliers left out)" : "");
    EXPECT_NE(run.out.find(line), std::string::npos) << run.out;
    // Both sides are truth values, so the line about marked outliers must be there with the option
    // and absent without it.
    EXPECT_EQ(run.out.find("outliers marked") != std::string::npos, c.outliers != 0) << run.out;
    arguments.push_back("--json");
    run = Run(arguments);
    EXPECT_DOUBLE_EQ(JsonValue(run.out, "largest"), largest) << run.out;
    EXPECT_DOUBLE_EQ(JsonValue(run.out, "max"), expected.max);
    EXPECT_EQ(JsonValue(run.out, "count"), expected.count);
    EXPECT_EQ(JsonValue(run.out, "outliers"), expected.marked);
  }
  // If nothing were marked, the third case would look just like the first and prove nothing.
  EXPECT_GT(library(1e-9, 1).marked, 0) << "the outlier case marks something";
}

TEST_F(FileCommands, CompareFloatImagesLeavesNoPreviewsBehind)
{
  ImagePtr first(new PYXPixelImage(4, 3, RGBFloat));
  float* values = first->GetFloatingPixelsToModify();
  // The 36 values run from 0 to 0.875. Value 5 is the blue of pixel 1 and goes from 0.125 to
  // 0.625, so one pixel differs, by 0.5.
  for (int i = 0; i < 4 * 3 * 3; ++i) values[i] = static_cast<float>(i) / 40.0f;
  ImagePtr second(first->Duplicate());
  second->GetFloatingPixelsToModify()[5] += 0.5f;
  Save(*first, At("a.tif"));
  Save(*second, At("b.tif"));
  RunResult run = Run({"compare", "a.tif", "b.tif", "--json"});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.out.find("\"format\": \"RGBFloat\""), std::string::npos) << run.out;
  EXPECT_EQ(JsonValue(run.out, "count"), 1) << run.out;
  EXPECT_NEAR(JsonValue(run.out, "max"), 0.5, 1e-6);
  // Comparing float images makes the library write previews. Without -d none of them may remain,
  // so the directory holds just the two inputs.
  EXPECT_EQ(Files(), (std::vector<std::string>{"a.tif", "b.tif"}));
  run = Run({"compare", "a.tif", "b.tif", "-d", "out"});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_TRUE(Load(At("out/iLDR1.TIFF")));
  EXPECT_TRUE(Load(At("out/xAbsolutediff_a_b.TIFF")));
}

TEST_F(FileCommands, DrawRendersTheSceneWithTheLibrary)
{
  // The commands overlap, so their order matters, and the calls on the helper below follow the
  // same order. Comments, a blank line and several ways to write a colour are mixed in on purpose.
  const std::string scene =
      "# a test scene\n"
      "size 20 12 #000000ff\n"
      "rect 2 2 6 5 #ff0000 filled   # red block\n"
      "line 0 11 19 0 0,255,0 disc4\n"
      "circle 14 6 3 blue\n"
      "ellipse 10 6 4 2 #11223344 filled\n"
      "polygon white 1 8 5 8 3 11\n"
      "triangle 12 0 #ff0000 19 0 #00ff00 19 4 #0000ff\n"
      "plot 19 11 #abcdef\n"
      "\n"
      "fill 0 0 #808080\n";
  WriteText(dir / "s.txt", scene);
  RunResult run = Run({"draw", "s.txt", "out.tif"});
  ASSERT_EQ(run.status, 0) << run.err;
  ImagePtr expected(new PYXPixelImage(20, 12, RGBA));
  {
    PYXMMIHelperRGBA helper(*expected);
    // Packed colours hold alpha in the highest byte and red in the lowest, the reverse of the
    // scene's notation: #11223344 becomes 0x44332211, and #abcdef without alpha becomes
    // 0xFFEFCDAB.
    helper.Clear(0xFF000000u);
    helper.Rectangle(2, 2, 6, 5, 0xFF0000FFu, 1);
    helper.Line(0, 11, 19, 0, 0xFF00FF00u, PYXMMIBrushDisc4);
    helper.Circle(14, 6, 3, 0xFFFF0000u, 0);
    helper.Ellipse(10, 6, 4, 2, 0x44332211u, 1);
    // One polygon with three corners, whose x and y values follow each other in a single list.
    const int corners = 3, coordinates[] = {1, 8, 5, 8, 3, 11};
    helper.FillArea(1, &corners, coordinates, 0xFFFFFFFFu);
    PYXMMITriangle2DP triangle{PYXMMITriangleSmooth,
                               {{12, 0, 0, 0, 0xFF0000FFu}, {19, 0, 0, 0, 0xFF00FF00u}, {19, 4, 0, 0, 0xFFFF0000u}}};
    helper.Draw(triangle, nullptr);
    helper.Plot(19, 11, 0xFFEFCDABu);
    helper.Fill(0, 0, 0xFF808080u);
  }
  ImagePtr output = Load(At("out.tif"));
  EXPECT_TRUE(SameImage(expected.get(), output.get()));
  // Independent of the helper: the red block's inside and a corner.
  const unsigned char* p = output->GetPixelsToRead();
  // Row 3, column 4 lies inside the red block, and the last pixel of the image is the plotted
  // #abcdef, whose red is 0xAB. These checks would notice swapped channels even if tool and helper
  // agreed.
  EXPECT_EQ(p[(3 * 20 + 4) * 4 + 0], 255);
  EXPECT_EQ(p[(3 * 20 + 4) * 4 + 1], 0);
  EXPECT_EQ(p[(11 * 20 + 19) * 4 + 0], 0xAB);

  // Standard input, and the line of a bad command in the message.
  run = Run({"draw", "-", "in.png"}, "size 3 2\nplot 1 1 red\n");
  ASSERT_EQ(run.status, 0) << run.err;
  WriteText(dir / "bad.txt", "size 4 4\n\nblob 1 2\n");
  run = Run({"draw", "bad.txt", "bad.tif"});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("bad.txt:3: unknown command 'blob'"), std::string::npos) << run.err;
  WriteText(dir / "bad2.txt", "size 4 4\nrect 0 0 2 x red\n");
  run = Run({"draw", "bad2.txt", "bad.tif"});
  EXPECT_NE(run.err.find("bad2.txt:2: 'x' is not a whole number"), std::string::npos) << run.err;
  WriteText(dir / "bad3.txt", "plot 1 1 red\n");
  run = Run({"draw", "bad3.txt", "bad.tif"});
  EXPECT_NE(run.err.find("first command must be 'size"), std::string::npos) << run.err;
  // All three bad scenes were to write to this name, so its absence shows that none of them left a
  // partial image.
  EXPECT_FALSE(fs::exists(At("bad.tif")));
}

// The black-and-white bitmap of iImage by the grey-below-128 rule.
std::vector<bool> BlackPixels(const PYXPixelImage& iImage)
{
  // The conversion works on a copy, so the caller's image keeps its format. The result has one
  // entry per pixel, row by row from the top.
  ImagePtr grey(iImage.Duplicate(L));
  int width = 0, height = 0;
  grey->GetSize(width, height);
  std::vector<bool> black;
  for (int i = 0; i < width * height; ++i) black.push_back(grey->GetPixelsToRead()[i] < 128);
  return black;
}

TEST_F(FileCommands, Group4RoundTripAndTiff)
{
  // A width of 37 is no multiple of 8, so the last byte of a packed row uses only five bits and a
  // mistake in the padding would show.
  ImagePtr input = MakePatternImage(37, 9, RGB);
  Save(*input, At("in.tif"));
  RunResult run = Run({"g4", "encode", "in.tif", "data.g4"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The raw data does not carry its size, so encode prints the option that decode needs.
  EXPECT_NE(run.out.find("--size 37x9"), std::string::npos) << run.out;
  run = Run({"g4", "decode", "data.g4", "back.tif", "--size", "37x9"});
  ASSERT_EQ(run.status, 0) << run.err;
  ImagePtr back = Load(At("back.tif"));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->GetFormat(), Bilevel);
  EXPECT_EQ(BlackPixels(*back), BlackPixels(*input));

  // The TIFF holds the library's coded data; libtiff decodes it.
  run = Run({"g4", "encode", "in.tif", "data.tif"});
  ASSERT_EQ(run.status, 0) << run.err;
  TIFF* tiff = TIFFOpen(At("data.tif").c_str(), "r");
  ASSERT_NE(tiff, nullptr);
  uint16_t compression = 0;
  TIFFGetField(tiff, TIFFTAG_COMPRESSION, &compression);
  EXPECT_EQ(compression, COMPRESSION_CCITTFAX4);
  std::vector<bool> decoded;
  std::vector<unsigned char> row(TIFFScanlineSize(tiff));
  for (uint32_t y = 0; y < 9; ++y) {
    ASSERT_EQ(TIFFReadScanline(tiff, row.data(), y, 0), 1);
    // The leftmost pixel is the highest bit, and a set bit is black. Column 10, for example, is in
    // byte 1 after a shift by 5.
    for (int x = 0; x < 37; ++x) decoded.push_back((row[x / 8] >> (7 - x % 8)) & 1);
  }
  TIFFClose(tiff);
  EXPECT_EQ(decoded, BlackPixels(*input));
  EXPECT_EQ(ReadText(dir / "data.g4").size() > 3, true);

  // Damaged data and a wrong size are errors, and write nothing.
  std::string data = ReadText(dir / "data.g4");
  WriteText(dir / "short.g4", data.substr(0, data.size() / 2));
  run = Run({"g4", "decode", "short.g4", "bad.tif", "--size", "37x9"});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("cannot decode 'short.g4'"), std::string::npos) << run.err;
  // The data holds 9 rows and 90 are asked for, so it ends too early.
  run = Run({"g4", "decode", "data.g4", "bad.tif", "--size", "37x90"});
  EXPECT_EQ(run.status, 2);
  EXPECT_FALSE(fs::exists(At("bad.tif")));
  EXPECT_EQ(Run({"g4", "decode", "data.g4", "bad.tif"}).status, 2);  // --size is required
}

TEST_F(FileCommands, BmpShowsTheImageUpright)
{
  ImagePtr input = MakePatternImage(5, 3, RGB);
  Save(*input, At("in.tif"));
  RunResult run = Run({"bmp", "in.tif", "out.bmp"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string file = ReadText(dir / "out.bmp");
  // Reads a little-endian number by starting at its highest byte: the bytes 05 00 00 00 give 5.
  auto le = [&](size_t at, int bytes) {
    unsigned long value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = value * 256 + static_cast<unsigned char>(file[at + i]);
    return value;
  };
  ASSERT_EQ(file.substr(0, 2), "BM");
  ASSERT_EQ(le(2, 4), file.size());
  EXPECT_EQ(le(18, 4), 5u);
  EXPECT_EQ(le(22, 4), 3u);  // positive: rows stored bottom first
  EXPECT_EQ(le(28, 2), 24u);
  // Rows of a BMP are padded to a multiple of four bytes. In the loop below, 2 - y finds the row
  // counted from the bottom, and 2 - c turns red, green, blue into the stored blue, green, red.
  const size_t offset = le(10, 4), stride = 16;  // 15 bytes padded to 16
  ASSERT_EQ(file.size(), offset + stride * 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x)
      for (int c = 0; c < 3; ++c)
        ASSERT_EQ(static_cast<unsigned char>(file[offset + (2 - y) * stride + x * 3 + (2 - c)]),
                  input->GetPixelsToRead()[(y * 5 + x) * 3 + c])
            << x << "," << y << "," << c;
  EXPECT_EQ(Run({"bmp", "in.tif", "out.png"}).status, 2);
}

TEST_F(FileCommands, SgiFilesAreStoredBottomRowFirst)
{
  ImagePtr input = MakePatternImage(4, 3, RGBA);
  Save(*input, At("in.tif"));
  RunResult run = Run({"mirror", "in.tif", "out.rgb", "horizontal"});
  ASSERT_EQ(run.status, 0) << run.err;
  ImagePtr expected = Copy(*input);
  ASSERT_EQ(PYXMMediaImageProcessor::Mirror(*expected, MirrorHorizontal, nullptr, 1), S_OK);
  // The file by hand: 512-byte header, then plane by plane, bottom row first.
  const std::string file = ReadText(dir / "out.rgb");
  // The header and 4 by 3 pixels of four channels make 560 bytes, which also shows that the data
  // is not compressed.
  ASSERT_EQ(file.size(), 512u + 4 * 3 * 4);
  EXPECT_EQ(static_cast<unsigned char>(file[0]), 0x01);
  EXPECT_EQ(static_cast<unsigned char>(file[1]), 0xDA);
  // Each plane takes 12 bytes. The byte at 512 + 14, for instance, is plane 1, row 0, column 2:
  // the green of the third pixel in the bottom row.
  for (int plane = 0; plane < 4; ++plane)
    for (int row = 0; row < 3; ++row)
      for (int x = 0; x < 4; ++x)
        ASSERT_EQ(static_cast<unsigned char>(file[512 + (plane * 3 + row) * 4 + x]),
                  expected->GetPixelsToRead()[((2 - row) * 4 + x) * 4 + plane]);
  // Read back by the tool: the same image.
  run = Run({"grey", "out.rgb", "back.tif", "-t", "green"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The expected image was mirrored above and is now made grey in place, so it has gone through
  // the same two steps as the tool's output.
  ASSERT_EQ(PYXMMediaImageProcessor::Grey(*expected, GreyGreen, nullptr, 1), S_OK);
  EXPECT_TRUE(SameImage(expected.get(), Load(At("back.tif")).get()));
  run = Run({"info", "out.rgb"});
  EXPECT_NE(run.out.find("4 x 3"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("RGBA"), std::string::npos) << run.out;
}

void PutBig(std::string& ioBytes, uint32_t iValue, int iBytes)
{
  // The highest byte comes first, so the value 1 in four bytes is 00 00 00 01. With two bytes only
  // the lower 16 bits are written.
  for (int i = iBytes - 1; i >= 0; --i) ioBytes += static_cast<char>((iValue >> (8 * i)) & 0xFF);
}

// An ICR record: a block with the body's length, then the body in blocks.
void Record(std::string& ioFile, const std::string& iBody)
{
  std::string block;
  // The length is that of the body before padding. A body of 30 bytes is announced as 30 but takes
  // a full block of 80, and one of 81 bytes would take 160.
  PutBig(block, static_cast<uint32_t>(iBody.size()), 4);
  block.resize(80, '\0');
  std::string body = iBody;
  body.resize((iBody.size() + 79) / 80 * 80, '\0');
  ioFile += block + body;
}

TEST_F(FileCommands, IcrFilesAreReadAsRgb)
{
  // Planes R, G, B of 8-bit samples stored row by row (type 10400), one
  // band per plane.
  const int width = 5, height = 3;
  std::string file(240, '\0');
  Record(file, std::string(5, 1));
  Record(file, std::string(10, 2));
  std::string count;
  PutBig(count, 1, 4);
  Record(file, count);
  Record(file, std::string(30, 3));
  std::string descriptor;
  PutBig(descriptor, 0, 2);
  PutBig(descriptor, 1, 2);
  PutBig(descriptor, 99, 4);
  PutBig(descriptor, 0, 4);
  Record(file, descriptor);
  std::string header;
  // Nine values of four bytes, 36 in all. The sixth is the number of samples in one plane, 15 for
  // this picture.
  for (uint32_t value : {uint32_t(width), uint32_t(height), 0u, 10400u, 1u, uint32_t(width * height), 0u, 0u, 0u})
    PutBig(header, value, 4);
  Record(file, header);
  // Larger sums wrap at 256: plane 2, column 4, row 2 gives 292 and is stored as 36. The same
  // function fills the file and checks the output, so both wrap alike.
  auto sample = [](int c, int x, int y) { return static_cast<unsigned char>(c * 80 + x * 13 + y * 40); };
  for (int c = 0; c < 3; ++c) {
    std::string band;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) band += static_cast<char>(sample(c, x, y));
    // Each plane is a record of its own with 15 bytes, padded to 80 behind its length block.
    Record(file, band);
  }
  WriteText(dir / "picture.icr", file);
  RunResult run = Run({"info", "picture.icr"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("5 x 3"), std::string::npos) << run.out;
  run = Run({"mirror", "picture.icr", "out.tif", "vertical"});
  ASSERT_EQ(run.status, 0) << run.err;
  ImagePtr output = Load(At("out.tif"));
  ASSERT_TRUE(output);
  // The tool mirrored the picture vertically, so row y of the output must hold the samples of row
  // height - 1 - y.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c)
        ASSERT_EQ(output->GetPixelsToRead()[(y * width + x) * 3 + c], sample(c, x, height - 1 - y));
  // The last record takes 160 bytes, a length block and a padded body. Cutting 100 leaves 60 bytes
  // of the length block, so the whole blue plane is gone.
  WriteText(dir / "broken.icr", file.substr(0, file.size() - 100));
  run = Run({"info", "broken.icr"});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("cannot read 'broken.icr'"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace tooltest
