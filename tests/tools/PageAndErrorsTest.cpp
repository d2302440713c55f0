// PostScript output seen through Ghostscript, the demo and its page seen
// through Chromium, help, and the errors every command shares.
#include <regex>
#include <set>

#include <unistd.h>

#include "ToolRunner.h"

namespace tooltest {
namespace {

class PostScript : public ToolTest {
 protected:
  // Renders iEps at iDpi onto a page of iWidth x iHeight pixels painted
  // blue first, so that unpainted pixels show.
  ImagePtr Render(const std::string& iEps, int iWidth, int iHeight, int iDpi)
  {
    const std::string command = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -r" + std::to_string(iDpi) +
                                " -g" + std::to_string(iWidth) + "x" + std::to_string(iHeight) + " -o '" +
                                At("render.png") + "' -c '0 0 1 setrgbcolor clippath fill' -f '" + At(iEps) +
                                "' > '" + At("gs.log") + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << ReadText(dir / "gs.log");
    return Load(At("render.png"));
  }
};

TEST_F(PostScript, GhostscriptShowsTheImage)
{
  if (!HaveProgram("gs")) GTEST_SKIP() << "Ghostscript (gs) is not installed: the PostScript output was not rendered";
  struct Case {
    PYXPixelImageFormat format;
    bool rle;
    bool mask;
  };
  const Case cases[] = {{RGB, false, false}, {RGB, true, false}, {L, false, false},  {L, true, false},
                        {RGBA, false, false}, {RGBA, true, true}, {LA, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.format << (c.rle ? " rle" : "") << (c.mask ? " mask" : ""));
    const int width = 23, height = 9;
    ImagePtr input = MakePatternImage(width, height, c.format);
    const int bytes = input->GetbytesPerPixel();
    if (c.format == RGBA || c.format == LA)  // alpha 0, 100, 127 and 255 in turn
      for (int i = 0; i < width * height; ++i)
        input->GetPixelsToModify()[i * bytes + bytes - 1] = static_cast<unsigned char>((int[]){0, 100, 127, 255}[i % 4]);
    Save(*input, At("in.tif"));
    std::vector<std::string> arguments = {"ps", "in.tif", "out.eps"};
    if (c.rle) arguments.push_back("--rle");
    if (c.mask) arguments.push_back("--mask");
    const RunResult run = Run(arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string eps = ReadText(dir / "out.eps");
    EXPECT_EQ(eps.rfind("%!PS-Adobe-3.0 EPSF-3.0\n", 0), 0u);
    EXPECT_NE(eps.find("\n%%BoundingBox: 0 0 23 9\n"), std::string::npos);
    EXPECT_EQ(eps.find("/RunLengthDecode") != std::string::npos, c.rle);
    ImagePtr rendered = Render("out.eps", width, height, 72);
    ASSERT_TRUE(rendered);
    ASSERT_EQ(rendered->GetFormat(), RGB);
    for (int i = 0; i < width * height; ++i) {
      const unsigned char* source = input->GetPixelsToRead() + i * bytes;
      const bool alpha = c.format == RGBA || c.format == LA;
      const int a = alpha ? source[bytes - 1] : 255;
      for (int k = 0; k < 3; ++k) {
        int expected = (c.format == L || c.format == LA) ? source[0] : source[k];
        if (a <= 126) expected = 255;                        // flattened to white
        if (c.mask && a == 0) expected = k == 2 ? 255 : 0;  // unpainted: the blue page
        const int actual = rendered->GetPixelsToRead()[i * 3 + k];
        ASSERT_LE(std::abs(actual - expected), 1) << "pixel " << i % width << "," << i / width << " channel " << k;
      }
    }
  }
}

TEST_F(PostScript, DpiSetsTheBoundingBox)
{
  ImagePtr input = MakePatternImage(10, 7, RGB);
  Save(*input, At("in.tif"));
  ASSERT_EQ(Run({"ps", "in.tif", "out.eps", "--dpi", "144"}).status, 0);
  const std::string eps = ReadText(dir / "out.eps");
  EXPECT_NE(eps.find("\n%%BoundingBox: 0 0 5 4\n"), std::string::npos) << eps.substr(0, 300);
  EXPECT_NE(eps.find("\n%%HiResBoundingBox: 0 0 5 3.5\n"), std::string::npos);
  if (!HaveProgram("gs")) GTEST_SKIP() << "Ghostscript (gs) is not installed: the PostScript output was not rendered";
  ImagePtr rendered = Render("out.eps", 10, 7, 144);
  ASSERT_TRUE(rendered);
  for (int i = 0; i < 10 * 7 * 3; ++i)
    ASSERT_LE(std::abs(rendered->GetPixelsToRead()[i] - input->GetPixelsToRead()[i]), 1) << i;
  const RunResult run = Run({"ps", "in.tif", "mask.eps", "--mask"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("--mask needs an image with alpha"), std::string::npos) << run.err;
}

class Demo : public ToolTest {};

TEST_F(Demo, WritesEveryResultAndAWellFormedPage)
{
  const RunResult run = Run({"demo", "--out", "results"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "") << "no progress bar when standard error is not a terminal";
  EXPECT_NE(run.out.find("open results/index.html"), std::string::npos) << run.out;
  const std::string page = ReadText(dir / "results" / "index.html");
  EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_NE(page.find("</html>\n"), std::string::npos);
  std::set<std::string> shown, linked;
  const std::regex image("<img src=\"([^\"]+)\""), link("<a href=\"([^\"]+)\"");
  for (auto m = std::sregex_iterator(page.begin(), page.end(), image); m != std::sregex_iterator(); ++m)
    shown.insert((*m)[1]);
  for (auto m = std::sregex_iterator(page.begin(), page.end(), link); m != std::sregex_iterator(); ++m)
    linked.insert((*m)[1]);
  EXPECT_GE(shown.size(), 15u);
  for (const std::string& name : shown) {
    SCOPED_TRACE(name);
    const fs::path path = dir / "results" / name;
    ASSERT_TRUE(fs::is_regular_file(path));
    if (path.extension() == ".png") {
      EXPECT_TRUE(Load(path.string()));
    }
  }
  for (const char* expected : {"chart.eps", "chart.rgb", "dither.g4", "dither.tif", "chart.scene"})
    EXPECT_EQ(linked.count(expected), 1u) << expected;
  for (const std::string& name : linked) EXPECT_TRUE(fs::is_regular_file(dir / "results" / name)) << name;
  // Every step has a caption and a time; opening and closing tags pair up.
  const std::regex figure("<figure>"), closing("</figure>"), time("[0-9]+\\.[0-9] ms</span>");
  const auto count = [&](const std::regex& r) {
    return std::distance(std::sregex_iterator(page.begin(), page.end(), r), std::sregex_iterator());
  };
  EXPECT_EQ(count(figure), count(closing));
  EXPECT_EQ(count(figure), count(time));
  EXPECT_GE(count(figure), 15);
  // The round trips report success in their captions.
  EXPECT_NE(page.find("decoded to the same bits"), std::string::npos);
  EXPECT_NE(page.find("read back: identical"), std::string::npos);
  EXPECT_NE(page.find("the chart exactly"), std::string::npos);
  // The scene it drew is a valid scene for draw.
  const RunResult draw = Run({"draw", "results/chart.scene", "chart-again.tif"});
  ASSERT_EQ(draw.status, 0) << draw.err;
  ImagePtr again = Load(At("chart-again.tif"));
  ASSERT_EQ(again->ChangeFormat(RGB), 0);
  EXPECT_TRUE(SameImage(Load(At("results/chart.tif")).get(), again.get()));
}

TEST_F(Demo, ShowsProgressOnATerminal)
{
  if (!HaveProgram("script")) GTEST_SKIP() << "script (util-linux) is not installed: no terminal to test with";
#ifdef PYXRASTER_PATH
  // script runs the tool on a pseudo-terminal and copies what it shows.
  const std::string command = "cd '" + dir.string() + "' && script -qec \"'" PYXRASTER_PATH
                              "' demo --out results\" /dev/null > terminal.txt 2>&1 < /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << ReadText(dir / "terminal.txt");
  const std::string shown = ReadText(dir / "terminal.txt");
  EXPECT_NE(shown.find("\rdemo"), std::string::npos) << shown;
  EXPECT_NE(shown.find("] 100%"), std::string::npos) << shown;
#endif
}

TEST_F(Demo, ChromiumLoadsEveryPicture)
{
  const char* browser = HaveProgram("chromium") ? "chromium" : HaveProgram("chromium-browser") ? "chromium-browser" : nullptr;
  if (!browser) GTEST_SKIP() << "Chromium is not installed (Debian package chromium): the demo page was not opened";
  ASSERT_EQ(Run({"demo", "--out", "results"}).status, 0);
  const std::string page = ReadText(dir / "results" / "index.html");
  const std::regex image("<img ");
  const long images = std::distance(std::sregex_iterator(page.begin(), page.end(), image), std::sregex_iterator());
  std::string dom;
  ASSERT_TRUE(OpenInChromium(browser, "results/index.html", "", dom));
  std::smatch match;
  ASSERT_TRUE(std::regex_search(dom, match, std::regex("data-images-loaded=\"([0-9]+)\" data-images-broken=\"([0-9]+)\"")))
      << dom.substr(0, 500);
  EXPECT_EQ(std::stol(match[1]), images);
  EXPECT_EQ(std::stol(match[2]), 0);
}

class Errors : public ToolTest {};

TEST_F(Errors, OneLineMessageAndExitStatus)
{
  ImagePtr input = MakePatternImage(4, 4, RGB);
  Save(*input, At("in.tif"));
  WriteText(dir / "junk.png", "this is not an image\n");
  fs::create_directory(dir / "folder");
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {{"info", "missing.tif"}, 1, "cannot open 'missing.tif': no such file"},
      {{"tone", "missing.tif", "o.tif", "negative"}, 1, "cannot open 'missing.tif': no such file"},
      {{"info", "junk.png"}, 1, "cannot read 'junk.png': not an image in a format this tool reads"},
      {{"grey", "folder", "o.tif"}, 1, "cannot open 'folder': not a file"},
      {{"tone", "in.tif", "o.tif", "gamma"}, 1, "gamma takes 1 value(s), got 0"},
      {{"tone", "in.tif", "o.tif", "negative", "-c", "xyz"}, 1, "bad channel mask 'xyz'"},
      {{"tone", "in.tif", "o.tif", "sharpen"}, 2, "operation"},
      {{"filter", "in.tif", "o.tif", "blur-a-lot"}, 2, "name"},
      {{"resize", "in.tif", "o.tif", "12by5"}, 1, "bad size '12by5'"},
      {{"fit", "in.tif", "o.tif", "8x8", "-b", "#12"}, 1, "bad background '#12'"},
      {{"resize", "in.tif", "o.gif", "2x2"}, 1, "cannot write 'o.gif': unknown output format '.gif'"},
      {{"mirror", "in.tif", "no/such/folder/o.tif", "both"}, 1, "cannot write 'no/such/folder/o.tif'"},
      {{"filter", "in.tif", "o.tif", "erode"}, 1, "filter erode on a RGB image failed"},
      {{"g4", "encode", "in.tif", "o.png"}, 1, "use .g4 for raw data or .tif"},
      {{"bogus"}, 2, "bogus"},
      {{}, 2, "subcommand"},
  };
  for (const Case& c : cases) {
    std::string name;
    for (const std::string& a : c.arguments) name += a + " ";
    SCOPED_TRACE(name);
    const RunResult run = Run(c.arguments);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err.rfind("pyxraster: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_FALSE(fs::exists(dir / "o.tif"));
  }
  EXPECT_EQ(Files(), (std::vector<std::string>{"folder", "in.tif", "junk.png"})) << "no temporary file left";
}

TEST_F(Errors, FailureLeavesTheOutputAndTheInputAlone)
{
  ImagePtr flat(new PYXPixelImage(4, 4, RGB));
  Save(*flat, At("in.tif"));
  WriteText(dir / "out.tif", "an older output");
  const std::string before = ReadText(dir / "in.tif");
  const RunResult run = Run({"crop", "in.tif", "out.tif"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(ReadText(dir / "out.tif"), "an older output");
  ASSERT_EQ(Run({"tone", "in.tif", "new.tif", "negative"}).status, 0);
  EXPECT_EQ(ReadText(dir / "in.tif"), before);
  EXPECT_EQ(Files(), (std::vector<std::string>{"in.tif", "new.tif", "out.tif"}));
}

TEST_F(Errors, EverySubcommandHasHelp)
{
  for (const std::vector<std::string>& command :
       std::vector<std::vector<std::string>>{{"info"}, {"tone"}, {"grey"}, {"dither"}, {"mask"}, {"filter"},
                                             {"convolve"}, {"resize"}, {"fit"}, {"mirror"}, {"crop"}, {"compare"},
                                             {"draw"}, {"g4"}, {"g4", "encode"}, {"g4", "decode"}, {"ps"}, {"bmp"},
                                             {"demo"}}) {
    SCOPED_TRACE(command.back());
    std::vector<std::string> arguments = command;
    arguments.push_back("--help");
    const RunResult run = Run(arguments);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Usage:"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(command.back()), std::string::npos) << run.out;
  }
  const RunResult run = Run({"--help"});
  EXPECT_EQ(run.status, 0);
  for (const char* name : {"resize", "compare", "draw", "g4", "ps", "bmp", "demo"})
    EXPECT_NE(run.out.find(name), std::string::npos) << name;
}

}  // namespace
}  // namespace tooltest
