// PostScript output seen through Ghostscript, the demo and its page seen
// through Chromium, help, and the errors every command shares.
#include <cstdlib>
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
    // The text after -c runs before the file named after -f, so the blue is under the image. The
    // -g size is in device pixels and -r sets how many of them make an inch: at 72 dpi a point is
    // one pixel, so a box of 23 x 9 points fills a 23 x 9 page exactly.
    const std::string command = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -r" + std::to_string(iDpi) +
                                " -g" + std::to_string(iWidth) + "x" + std::to_string(iHeight) + " -o '" +
                                At("render.png") + "' -c '0 0 1 setrgbcolor clippath fill' -f '" + At(iEps) +
                                "' > '" + At("gs.log") + "' 2>&1";
    // An ASSERT returns without a value and cannot stand in a function that returns an image, so a
    // failure is only recorded here and the callers check the pointer they get.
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
  // The --mask rows use only formats with alpha, since the tool refuses the option for others, as
  // the next test shows.
  const Case cases[] = {{RGB, false, false}, {RGB, true, false}, {L, false, false},  {L, true, false},
                        {RGBA, false, false}, {RGBA, true, true}, {LA, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.format << (c.rle ? " rle" : "") << (c.mask ? " mask" : ""));
    const int width = 23, height = 9;
    ImagePtr input = MakePatternImage(width, height, c.format);
    const int bytes = input->GetbytesPerPixel();
    // The values 100 and 127 lie on either side of the cut at 126 used below. As 23 is not a
    // multiple of 4, the alphas shift from row to row: the second row starts at pixel 23, and 23 %
    // 4 = 3 gives it alpha 255, where the first row starts with 0.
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
    // The filter's name must appear exactly when --rle was given, so a file that is always or
    // never compressed fails one of the rows.
    EXPECT_EQ(eps.find("/RunLengthDecode") != std::string::npos, c.rle);
    ImagePtr rendered = Render("out.eps", width, height, 72);
    ASSERT_TRUE(rendered);
    ASSERT_EQ(rendered->GetFormat(), RGB);
    for (int i = 0; i < width * height; ++i) {
      const unsigned char* source = input->GetPixelsToRead() + i * bytes;
      const bool alpha = c.format == RGBA || c.format == LA;
      // A format without alpha counts as opaque, so neither of the two exceptions below applies to
      // it.
      const int a = alpha ? source[bytes - 1] : 255;
      for (int k = 0; k < 3; ++k) {
        // Grey formats hold one value, which the rendered RGB page must show in all three
        // channels.
        int expected = (c.format == L || c.format == LA) ? source[0] : source[k];
        // Alpha decides between paint and no paint; nothing is blended. Alpha 127 must show the
        // full source colour and alpha 100 plain white. The order of these two lines matters: with
        // --mask, alpha 0 is first set to white here and then replaced by the blue of the page (0,
        // 0, 255), while alpha 100 stays white.
        if (a <= 126) expected = 255;                        // flattened to white
        if (c.mask && a == 0) expected = k == 2 ? 255 : 0;  // unpainted: the blue page
        const int actual = rendered->GetPixelsToRead()[i * 3 + k];
        // A difference of 1 is let through for rounding on the way through the PostScript and the
        // renderer.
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
  // At 144 dpi a pixel is half a point: 10 pixels make 5 points and 7 make 3.5. The plain box
  // holds whole numbers and must enclose the image, so 3.5 becomes 4, while the HiRes box keeps
  // the fraction.
  EXPECT_NE(eps.find("\n%%BoundingBox: 0 0 5 4\n"), std::string::npos) << eps.substr(0, 300);
  EXPECT_NE(eps.find("\n%%HiResBoundingBox: 0 0 5 3.5\n"), std::string::npos);
  if (!HaveProgram("gs")) GTEST_SKIP() << "Ghostscript (gs) is not installed: the PostScript output was not rendered";
  // Rendering at the same 144 dpi puts one device pixel on each image pixel again (5 points x 2 =
  // 10, 3.5 x 2 = 7), so the bytes can be compared one for one.
  ImagePtr rendered = Render("out.eps", 10, 7, 144);
  ASSERT_TRUE(rendered);
  for (int i = 0; i < 10 * 7 * 3; ++i)
    ASSERT_LE(std::abs(rendered->GetPixelsToRead()[i] - input->GetPixelsToRead()[i]), 1) << i;
  // The input is RGB and has no alpha to make a mask from, so the option must be refused rather
  // than ignored.
  const RunResult run = Run({"ps", "in.tif", "mask.eps", "--mask"});
  EXPECT_EQ(run.status, 2);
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
  // Sets, so a file that the page names twice is checked once and the count of pictures below
  // means different files.
  std::set<std::string> shown, linked;
  // The attribute must follow the tag name directly, and group 1 is the bare file name. The
  // iterators below keep pointers to these expressions and into page, so all of them have to
  // outlive the loops.
  const std::regex image("<img src=\"([^\"]+)\""), link("<a href=\"([^\"]+)\"");
  for (auto m = std::sregex_iterator(page.begin(), page.end(), image); m != std::sregex_iterator(); ++m)
    shown.insert((*m)[1]);
  for (auto m = std::sregex_iterator(page.begin(), page.end(), link); m != std::sregex_iterator(); ++m)
    linked.insert((*m)[1]);
  // This lower bound also keeps the loop below from passing over an empty set, should the page's
  // markup stop matching the expression.
  EXPECT_GE(shown.size(), 15u);
  for (const std::string& name : shown) {
    SCOPED_TRACE(name);
    const fs::path path = dir / "results" / name;
    ASSERT_TRUE(fs::is_regular_file(path));
    // Only the PNG files are decoded; a picture with another extension just has to exist.
    if (path.extension() == ".png") {
      EXPECT_TRUE(Load(path.string()));
    }
  }
  for (const char* expected : {"chart.eps", "chart.rgb", "dither.g4", "dither.tif", "chart.scene"})
    EXPECT_EQ(linked.count(expected), 1u) << expected;
  for (const std::string& name : linked) EXPECT_TRUE(fs::is_regular_file(dir / "results" / name)) << name;
  // Every step has a caption and a time; opening and closing tags pair up.
  const std::regex figure("<figure>"), closing("</figure>"), time("[0-9]+\\.[0-9] ms</span>");
  // Counts the matches that do not overlap in page. The time pattern wants exactly one decimal:
  // "12.3 ms" before a closing span counts, "12.34 ms" does not.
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
  // SameImage is given two images in RGB, so the redrawn chart is converted first, whatever format
  // draw wrote it in; 0 means the conversion succeeded.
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
  // With -e, script ends with the exit status of the command it ran, so this checks the tool and
  // not just script. The transcript file goes to /dev/null; terminal.txt gets the copy that script
  // prints.
  ASSERT_EQ(std::system(command.c_str()), 0) << ReadText(dir / "terminal.txt");
  const std::string shown = ReadText(dir / "terminal.txt");
  // The bar is redrawn after a carriage return on the same line, so the captured text holds each
  // state it went through, one after another.
  EXPECT_NE(shown.find("\rdemo"), std::string::npos) << shown;
  EXPECT_NE(shown.find("] 100%"), std::string::npos) << shown;
#endif
}

// On a terminal, the resize bar runs through both passes, and a step that
// reports nothing (here a read that waits for its data) shows its seconds.
TEST_F(Demo, ResizeAndSlowStepsShowProgressOnATerminal)
{
  if (!HaveProgram("script")) GTEST_SKIP() << "script (util-linux) is not installed: no terminal to test with";
#ifdef PYXRASTER_PATH
  // The width grows from 150 to 200 and the height shrinks from 130 to 20, so there is work in
  // both directions.
  Save(*MakePatternImage(150, 130, RGB), At("in.tif"));
  std::string command = "cd '" + dir.string() + "' && script -qec \"'" PYXRASTER_PATH
                        "' resize in.tif out.tif 200x20\" /dev/null > terminal.txt 2>&1 < /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << ReadText(dir / "terminal.txt");
  std::string shown = ReadText(dir / "terminal.txt");
  // A set counts each percentage once however often the bar is redrawn with it: ten different
  // values show that it moved, where ten redraws at 0% would count as one.
  std::set<int> percents;
  const std::regex bar("\rresize +\\[#* *\\] +([0-9]+)%");
  for (std::sregex_iterator i(shown.begin(), shown.end(), bar), end; i != end; ++i) percents.insert(std::stoi((*i)[1]));
  EXPECT_GE(percents.size(), 10u) << shown;
  EXPECT_EQ(percents.count(100), 1u) << shown;

  // strace holds the opening of the input for 1.5 s, as a slow disk or
  // network share would (pipes are refused, so they cannot stand in).
  if (!HaveProgram("strace")) GTEST_SKIP() << "strace is not installed: no way to slow a read down";
  // LeakSanitizer cannot work under a tracer, and the leak check is not what
  // this test is about.
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  // getenv gives null for an unset variable, and adding null to a string is undefined, hence the
  // empty text. Options already set are kept in front: unset gives "ASAN_OPTIONS=:detect_leaks=0",
  // and "a=1" gives "ASAN_OPTIONS=a=1:detect_leaks=0".
  const std::string leaks = std::string("ASAN_OPTIONS=") + (sanitizer ? sanitizer : "") + ":detect_leaks=0 ";
  // The delay is in microseconds. -P limits strace to calls on in.tif and when=1 to the first of
  // them, so the opening of libraries is not slowed. A wait of 1.5 s is long enough for the
  // counter to reach the "1 s" looked for below, with half a second to spare.
  command = "cd '" + dir.string() + "' && script -qec \"" + leaks + "strace -qq -o /dev/null -P in.tif -e trace=openat"
            " -e inject=openat:delay_exit=1500000:when=1 '" PYXRASTER_PATH "' info in.tif\" /dev/null > terminal.txt 2>&1 < /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << ReadText(dir / "terminal.txt");
  shown = ReadText(dir / "terminal.txt");
  EXPECT_NE(shown.find("\rreading in.tif ... 1 s"), std::string::npos) << shown;
#endif
}

TEST_F(Demo, ChromiumLoadsEveryPicture)
{
  // The program has different names on different systems; the first one found is used, and null
  // means neither is there.
  const char* browser = HaveProgram("chromium") ? "chromium" : HaveProgram("chromium-browser") ? "chromium-browser" : nullptr;
  if (!browser) GTEST_SKIP() << "Chromium is not installed (Debian package chromium): the demo page was not opened";
  ASSERT_EQ(Run({"demo", "--out", "results"}).status, 0);
  const std::string page = ReadText(dir / "results" / "index.html");
  const std::regex image("<img ");
  // Counted in the file as written, independently of the browser, to have a number to hold the
  // browser's own count against.
  const long images = std::distance(std::sregex_iterator(page.begin(), page.end(), image), std::sregex_iterator());
  std::string dom;
  ASSERT_TRUE(OpenInChromium(browser, "results/index.html", "", dom));
  // The match keeps positions inside dom, not copies, so dom must stay unchanged until both
  // numbers are read.
  std::smatch match;
  ASSERT_TRUE(std::regex_search(dom, match, std::regex("data-images-loaded=\"([0-9]+)\" data-images-broken=\"([0-9]+)\"")))
      << dom.substr(0, 500);
  // Both checks are needed: a picture still loading is neither loaded nor broken, and only the
  // comparison with the number of tags notices it.
  EXPECT_EQ(std::stol(match[1]), images);
  EXPECT_EQ(std::stol(match[2]), 0);
}

class Errors : public ToolTest {};

// Every error: exit status 2, one line "pyxraster: COMMAND: what: why" with
// the reason in words, and no file left behind. Each row is one complaint.
TEST_F(Errors, OneLineMessageAndExitStatus)
{
  ImagePtr input = MakePatternImage(4, 4, RGB);
  Save(*input, At("in.tif"));
  ImagePtr grey = MakePatternImage(4, 4, L);
  Save(*grey, At("grey.tif"));
  // The L image is a temporary that lasts until the end of this statement; bilevel holds the
  // converted copy, which does not depend on it.
  ImagePtr bilevel(MakePatternImage(4, 4, L)->Duplicate(Bilevel));
  Save(*bilevel, At("bilevel.tif"));
  // The extension promises an image and the content is text, so the refusal has to come from
  // reading the file and not from its name.
  WriteText(dir / "junk.png", "this is not an image\n");
  WriteText(dir / "plain.txt", "a file, not a folder\n");
  fs::create_directory(dir / "folder");
  // Taken once all the inputs exist. Each row is compared with this same list, so a row that
  // leaves a file fails by itself, and so do the rows after it.
  const std::vector<std::string> before = Files();
  struct Case {
    std::vector<std::string> arguments;
    std::string pattern;  // the whole line, as a regular expression
  };
  // The loop adds "pyxraster: " in front and the newline behind. Parentheses of the message are
  // escaped because bare ones would form a group, and .* stands where the rest of the wording is
  // left open. Many rows sit just outside a range, such as solarize 256 where 0 to 255 is allowed.
  // An empty list runs the tool with no command.
  const Case cases[] = {
      // files that cannot be read, with the system's reason
      {{"info", "missing.tif"}, "info: cannot open 'missing.tif': No such file or directory"},
      {{"tone", "missing.tif", "o.tif", "negative"}, "tone: cannot open 'missing.tif': No such file or directory"},
      {{"info", "junk.png"}, "info: cannot read 'junk.png': not an image in a format this tool reads .*"},
      {{"grey", "folder", "o.tif"}, "grey: cannot open 'folder': Is a directory"},
      // outputs that cannot be written, found before any work
      {{"mirror", "in.tif", "no/such/folder/o.tif", "both"},
       "mirror: cannot write 'no/such/folder/o.tif': No such file or directory"},
      {{"mirror", "in.tif", "plain.txt/o.tif", "both"}, "mirror: cannot write 'plain.txt/o.tif': Not a directory"},
      {{"mirror", "in.tif", "o", "both"}, "mirror: cannot write 'o': no extension to choose the format by .*"},
      {{"resize", "in.tif", "o.gif", "2x2"}, "resize: cannot write 'o.gif': unknown output format '.gif' .*"},
      {{"g4", "encode", "in.tif", "o.png"}, "g4 encode: cannot write 'o.png': use .g4 for raw data or .tif .*"},
      {{"compare", "in.tif", "in.tif", "-d", "plain.txt"}, "compare: cannot make the folder 'plain.txt': .*"},
      {{"demo", "-o", "plain.txt"}, "demo: cannot make the folder 'plain.txt': .*"},
      // operations the image does not allow, in words
      {{"tone", "in.tif", "o.tif", "negative", "-c", "l"},
       "tone: --channels l selects no channel of an RGB image \\(its channels are rgb\\)"},
      {{"tone", "bilevel.tif", "o.tif", "negative"},
       "tone: negative needs an 8-bit image \\(L, LA, RGB or RGBA\\); this one is Bilevel: convert it to grey first"},
      {{"tone", "grey.tif", "o.tif", "balance", "0.1", "0", "0"},
       "tone: balance needs a colour image \\(RGB or RGBA\\); this one is L"},
      {{"grey", "grey.tif", "o.tif"}, "grey: the image must be colour \\(RGB, RGBA\\) or Bilevel; this one is L, grey already"},
      {{"grey", "in.tif", "o.tif", "--type", "smoothed"}, "grey: --type smoothed is for Bilevel images; this one is RGB"},
      {{"filter", "in.tif", "o.tif", "erode"}, "filter: erode needs a grey \\(L\\) image; this one is RGB: .*"},
      // parameters outside their range or not for the method chosen
      {{"tone", "in.tif", "o.tif", "gamma"}, "tone: gamma takes 1 value, got 0"},
      {{"tone", "in.tif", "o.tif", "gamma", "0"}, "tone: bad gamma value '0': use a number from 0.0001 to 3"},
      {{"tone", "in.tif", "o.tif", "gamma", "-1"}, "tone: bad gamma value '-1': use a number from 0.0001 to 3"},
      {{"tone", "in.tif", "o.tif", "solarize", "256"}, "tone: bad solarize value '256': use a number from 0 to 255"},
      {{"tone", "in.tif", "o.tif", "posterize", "2.5"},
       "tone: bad posterize value '2.5': use a whole number from 2 to 255"},
      {{"tone", "in.tif", "o.tif", "brightness", "1.5"},
       "tone: bad brightness value '1.5': use a number from -1 to 1"},
      {{"tone", "in.tif", "o.tif", "balance", "0", "0", "0", "-c", "r"},
       "tone: --channels does not apply to balance, .*"},
      {{"tone", "in.tif", "o.tif", "negative", "-c", "xyz"}, "tone: bad channels 'xyz': use the letters .*"},
      {{"tone", "in.tif", "o.tif", "sharpen"}, "tone: operation: unknown name 'sharpen': use balance, .*"},
      {{"filter", "in.tif", "o.tif", "blur-a-lot"}, "filter: name: unknown name 'blur-a-lot': use .*"},
      {{"filter", "in.tif", "o.tif", "mean", "--passes", "0"},
       "filter: --passes: bad value '0': use a whole number from 1 to 1000"},
      {{"filter", "in.tif", "o.tif", "median", "--passes", "2"},
       "filter: --passes does not apply to median, which makes one pass"},
      {{"compare", "in.tif", "in.tif", "--scale", "5"}, "compare: --scale requires --pictures"},
      {{"compare", "in.tif", "in.tif", "--relative"}, "compare: --relative requires --pictures"},
      {{"dither", "in.tif", "o.tif", "floyd-steinberg", "--threshold", "100"},
       "dither: --threshold applies only to the threshold method, not to floyd-steinberg"},
      {{"dither", "in.tif", "o.tif", "threshold", "--threshold", "256"},
       "dither: --threshold: bad value '256': use a whole number from 0 to 255"},
      {{"resize", "in.tif", "o.tif", "12by5"}, "resize: bad size '12by5': use WIDTHxHEIGHT, WIDTHx, xHEIGHT or N%.*"},
      {{"resize", "in.tif", "o.tif", "99999999x99999999"},
       "resize: bad size '99999999x99999999': each side must be 1 to 1000000 pixels .*"},
      {{"resize", "in.tif", "o.tif", "0%"}, "resize: bad size '0%': the percentage must be a number above 0 .*"},
      {{"fit", "in.tif", "o.tif", "8x8", "-b", "#12"}, "fit: bad background '#12': use #rrggbb, .*"},
      {{"compare", "in.tif", "in.tif", "--threshold", "-1"},
       "compare: --threshold: bad value '-1': use a number above 0 up to 1000000"},
      {{"compare", "in.tif", "in.tif", "--outliers", "1.5"},
       "compare: --outliers: bad value '1.5': use a whole number from 0 to 1000"},
      {{"ps", "in.tif", "o.eps", "--dpi", "0"}, "ps: --dpi: bad value '0': use a number above 0 up to 1000000"},
      // command lines that cannot be parsed
      {{"mirror", "-in.tif", "o.tif", "both"}, "mirror: .* write ./-in.tif or put -- before the file names\\)"},
      {{"bogus"}, "unknown command 'bogus' \\(see pyxraster --help\\)"},
      {{}, "a command is required \\(see pyxraster --help\\)"},
      {{"help", "bogus"}, "help: unknown command 'bogus' \\(see pyxraster --help\\)"},
  };
  for (const Case& c : cases) {
    std::string name;
    for (const std::string& a : c.arguments) name += a + " ";
    SCOPED_TRACE(name);
    const RunResult run = Run(c.arguments);
    EXPECT_EQ(run.status, 2);
    // regex_match has to cover the whole of standard error, and a dot does not match a newline, so
    // .* cannot swallow a second line: this one check proves both the wording and that there is a
    // single line.
    EXPECT_TRUE(std::regex_match(run.err, std::regex("pyxraster: " + c.pattern + "\n"))) << run.err;
    // The complaint belongs on standard error alone; a reader of standard output must not receive
    // it as data.
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(Files(), before) << "no file left behind";
  }
}

TEST_F(Errors, FailureLeavesTheOutputAndTheInputAlone)
{
  ImagePtr input = MakePatternImage(4, 4, RGB);
  Save(*input, At("in.tif"));
  WriteText(dir / "out.tif", "an older output");
  const std::string before = ReadText(dir / "in.tif");
  // Erode needs a grey image and in.tif is RGB, so the command fails while out.tif already exists,
  // which is the case where an early truncation would lose the older output.
  const RunResult run = Run({"filter", "in.tif", "out.tif", "erode"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(ReadText(dir / "out.tif"), "an older output");
  ASSERT_EQ(Run({"tone", "in.tif", "new.tif", "negative"}).status, 0);
  // Works only if the input is read completely before the output replaces it.
  ASSERT_EQ(Run({"tone", "in.tif", "in.tif", "negative"}).status, 0) << "the input may be the output";
  // The negative changes the pixels, so equal bytes would mean that the command reported success
  // without writing.
  EXPECT_NE(ReadText(dir / "in.tif"), before);
  // The exact list also rules out a temporary file left by the two successful runs.
  EXPECT_EQ(Files(), (std::vector<std::string>{"in.tif", "new.tif", "out.tif"}));
}

// Every command's help names its ranges and defaults, and "help COMMAND"
// prints the same text as "COMMAND --help".
TEST_F(Errors, EveryCommandsHelpNamesRangesAndDefaults)
{
  struct Case {
    std::vector<std::string> command;
    // Searched for as plain text, not as regular expressions, so parentheses are not escaped here.
    // A phrase must stand on one line of the help: a line break inside it would make the search
    // fail.
    std::vector<std::string> phrases;
  };
  // g4 appears three times because the group and each of its two subcommands have a help text of
  // their own.
  const Case cases[] = {
      {{"info"}, {"1 bit per pixel for Bilevel", "size of its file"}},
      {{"tone"},
       {"-1 to 1", "0.0001 to 3", "2 to 255", "above 1 up to 255", "solarize 0.5 and solarize 128 both mean half",
        "(default all)"}},
      {{"grey"}, {"(default luma)", "Bilevel images only"}},
      {{"dither"}, {"a whole number from 0 to 255 (default 127)", "threshold method only"}},
      {{"mask"}, {"luminance-alpha (default)"}},
      {{"filter"}, {"a whole number from 1 to 1000 (default 1)"}},
      {{"convolve"}, {"1 x 1 to 99 x 99", "not flipped", "darker and more transparent"}},
      {{"resize"}, {"WIDTHx or xHEIGHT", "N%", "only shrinks", "1 to 1000000", "(default lanczos3)"}},
      {{"fit"}, {"2 to 1000000"}},
      {{"mirror"}, {"horizontal, vertical or both"}},
      {{"crop"}, {"written unchanged"}},
      {{"compare"},
       {"above 0 up to 1000000 (default 1e-09", "a whole number from 0 to 1000 (default 0", "(default 10)",
        "linear RGB", "no sRGB decoding", "0 when no difference reaches the threshold, 1 when some does, 2 on error"}},
      {{"draw"}, {"standard input"}},
      {{"g4"}, {"encode", "decode"}},
      {{"g4", "encode"}, {"below 128 is black"}},
      {{"g4", "decode"}, {"1 to 1000000"}},
      {{"ps"}, {"above 0 up to 1000000 (default 72)"}},
      {{"bmp"}, {"24-bit"}},
      {{"demo"}, {"(default: pyxraster-demo)"}},
  };
  for (const Case& c : cases) {
    std::string name;
    // Joins the words with single spaces and none in front, since the result must match the usage
    // line: {"g4", "encode"} gives "g4 encode".
    for (const std::string& word : c.command) name += (name.empty() ? "" : " ") + word;
    SCOPED_TRACE(name);
    std::vector<std::string> arguments = c.command;
    arguments.push_back("--help");
    const RunResult run = Run(arguments);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Usage: pyxraster " + name), std::string::npos) << run.out;
    for (const std::string& phrase : c.phrases) EXPECT_NE(run.out.find(phrase), std::string::npos) << phrase;
    // The same help by the other route: "g4 encode --help" becomes "help g4 encode". The two
    // outputs must be equal to the byte.
    std::vector<std::string> help = {"help"};
    help.insert(help.end(), c.command.begin(), c.command.end());
    const RunResult viaHelp = Run(help);
    EXPECT_EQ(viaHelp.status, 0) << viaHelp.err;
    EXPECT_EQ(viaHelp.out, run.out);
  }
  const RunResult run = Run({"--help"});
  EXPECT_EQ(run.status, 0);
  for (const char* name : {"resize", "compare", "draw", "g4", "ps", "bmp", "demo", "help"})
    EXPECT_NE(run.out.find(name), std::string::npos) << name;
  EXPECT_NE(run.out.find("Exit status: 0 on success; 1 only for compare when a difference reaches the threshold; 2 "
                         "for any error"),
            std::string::npos)
      << run.out;
  // Without a command name, help is not an error but prints the general help.
  EXPECT_EQ(Run({"help"}).out, run.out);
}

TEST_F(Errors, VersionIsTheProjects)
{
  const RunResult run = Run({"--version"});
  EXPECT_EQ(run.status, 0);
  // The version macro has to expand to a string literal, because it is joined with its neighbours
  // when compiled. The comparison is exact, so nothing may follow the version but one newline.
  EXPECT_EQ(run.out, "pyxraster " PYX_PROJECT_VERSION "\n");
}

}  // namespace
}  // namespace tooltest
