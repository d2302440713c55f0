// demo: a test chart drawn by the library, a pipeline of its operations
// over it, every result written, and index.html showing them with the time
// each step took.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "BitmapFile.h"
#include "Commands.h"
#include "EpsWriter.h"
#include "GeometryOperations.h"
#include "Group4Data.h"
#include "ImageFiles.h"
#include "PYXMMediaRasterProcessor.h"
#include "Progress.h"
#include "SceneFile.h"
#include "ToolError.h"

namespace fs = std::filesystem;

namespace {

// The coordinates in ChartScene are laid out for this size and reach x = 310 and y = 230. Changing
// these two constants resizes the canvas and the later resize and fit steps, but does not move or
// scale the drawing.
constexpr int kChartWidth = 320;
constexpr int kChartHeight = 240;

// The chart as a scene file, so that it doubles as an example of the format.
std::string ChartScene()
{
  std::ostringstream s;
  s << "# pyxraster demo chart (" << kChartWidth << " x " << kChartHeight << ")\n"
    << "size " << kChartWidth << ' ' << kChartHeight << " white\n"
    << "# grey ramp: two smooth triangles\n"
    << "triangle 10 10 #000000 310 10 #ffffff 310 40 #ffffff\n"
    << "triangle 10 10 #000000 310 40 #ffffff 10 40 #000000\n"
    << "# hue ramp: red, yellow, green, cyan, blue, magenta, red\n";
  // Six strips need seven hues, because strip i runs from hues[i] to hues[i + 1]; red stands at
  // both ends to close the circle.
  const char* hues[] = {"#ff0000", "#ffff00", "#00ff00", "#00ffff", "#0000ff", "#ff00ff", "#ff0000"};
  for (int i = 0; i < 6; ++i) {
    // Strip 0 spans x 10 to 60 and strip 5 spans 260 to 310; neighbours share an edge and the hue
    // on it, so the ramp has no jumps.
    const int x0 = 10 + 50 * i, x1 = 60 + 50 * i;
    // Two triangles make one strip. They share the diagonal from (x0, 44) to (x1, 74), and both
    // give its ends the same colours, so the colour depends on x alone and the seam does not show.
    s << "triangle " << x0 << " 44 " << hues[i] << ' ' << x1 << " 44 " << hues[i + 1] << ' ' << x1 << " 74 "
      << hues[i + 1] << "\n"
      << "triangle " << x0 << " 44 " << hues[i] << ' ' << x1 << " 74 " << hues[i + 1] << ' ' << x0 << " 74 "
      << hues[i] << "\n";
  }
  s << "# colour patches\n";
  const char* patches[] = {"#e03c31", "#f6a800", "#ffe500", "#43b02a", "#00a3e0", "#1d4f91",
                           "#7d3f98", "#8a8d8f", "#2b2b2b", "#c8a2c8", "#704214", "#f5deb3"};
  for (int i = 0; i < 12; ++i) {
    // Six patches to a row on a pitch of 25, with corners 21 apart to leave a gap. Patch 7, for
    // example, has column 1 and row 1, so it starts at (35, 107).
    const int x = 10 + (i % 6) * 25, y = 82 + (i / 6) * 25;
    s << "rect " << x << ' ' << y << ' ' << x + 21 << ' ' << y + 21 << ' ' << patches[i] << " filled\n";
  }
  s << "# fine lines: 1, 2 and 3 pixels apart, then a fan\n";
  // Odd columns are black and even ones white, both drawn explicitly; the next two loops draw
  // black lines alone and let the white ground show between them.
  for (int x = 170; x < 200; ++x) s << "line " << x << " 82 " << x << " 106 " << ((x % 2) ? "black" : "white") << "\n";
  for (int x = 205; x < 245; x += 2) s << "line " << x << " 82 " << x << " 106 black\n";
  for (int x = 250; x < 310; x += 3) s << "line " << x << " 82 " << x << " 106 black\n";
  // Thirteen lines leave (170, 131) for x = 310 at heights 107 to 155 in steps of 4; the one for k
  // = 6 is exactly horizontal.
  for (int k = 0; k <= 12; ++k) s << "line 170 131 " << 310 << ' ' << 107 + 4 * k << " #1d4f91\n";
  // Order matters here, since later commands paint over earlier ones. The flood fill at (285, 170)
  // starts inside the black rectangle drawn just before it, whose outline is what bounds the fill.
  s << "# shapes\n"
    << "circle 40 175 22 #e03c31 filled\n"
    << "circle 40 175 26 black\n"
    << "ellipse 105 175 30 16 #43b02a filled\n"
    << "rect 145 155 195 195 #1d4f91\n"
    << "polygon #f6a800 210 195 235 150 260 195 230 170\n"
    << "rect 270 150 305 195 black\n"
    << "fill 285 170 #00a3e0\n"
    << "# text-like strokes: P Y X\n"
    << "line 20 205 20 230 black disc4\n"
    << "line 20 205 32 205 black disc4\nline 32 205 35 211 black disc4\n"
    << "line 35 211 32 217 black disc4\nline 32 217 20 217 black disc4\n"
    << "line 45 205 52 217 black disc4\nline 59 205 52 217 black disc4\nline 52 217 52 230 black disc4\n"
    << "line 66 205 82 230 black disc4\nline 82 205 66 230 black disc4\n"
    << "line 95 230 300 230 #8a8d8f square2\n"
    << "line 95 215 300 215 #8a8d8f point\n";
  return s.str();
}

// One figure of the page and one row of the printed table. The names in shown and files are
// relative to the results folder, because Page puts them unchanged, apart from escaping, into src
// and href.
struct Step {
  std::string title;
  std::string caption;
  std::vector<std::string> shown;  // pictures on the page
  std::vector<std::string> files;  // other outputs, linked
  // Set by the run helper in RunDemo after the work returns, so it covers saving and loading files
  // as well as the operation itself.
  double milliseconds = 0;
};

// Escapes text for element content and for attributes in double quotes. Single quotes pass
// through, so an attribute that takes this text must not be delimited by them.
std::string Html(const std::string& iText)
{
  std::string out;
  for (char c : iText) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// Builds the whole document in memory, with the figures in the order of iSteps. The style and the
// script are inline, so the page needs nothing but the pictures and files beside it.
std::string Page(const std::vector<Step>& iSteps, double iTotal)
{
  std::ostringstream p;
  // Adding 0.5 before the cast, which cuts off the fraction, rounds the total to whole
  // milliseconds: 812.6 becomes 813 and 812.4 becomes 812.
  p << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
    << "<title>pyxraster demo</title>\n<style>\n"
    << "body { font-family: sans-serif; margin: 2em; background: #f4f4f4; color: #222; }\n"
    << ".steps { display: grid; grid-template-columns: repeat(auto-fill, minmax(340px, 1fr)); gap: 1.2em; }\n"
    << "figure { margin: 0; padding: 0.8em; background: white; border: 1px solid #ccc; }\n"
    << "figure img { display: block; max-width: 100%; margin-bottom: 0.4em; image-rendering: pixelated; "
       "background: repeating-conic-gradient(#ddd 0% 25%, white 0% 50%) 50% / 16px 16px; }\n"
    << ".time { color: #666; font-variant-numeric: tabular-nums; }\n"
    << "</style>\n</head>\n<body>\n<h1>pyxraster demo</h1>\n"
    << "<p>A test chart drawn by the library's own drawing and triangle code, and a pipeline of its operations over "
       "it. Total "
    << Html(std::to_string(static_cast<long long>(iTotal + 0.5))) << " ms.</p>\n<div class=\"steps\">\n";
  for (const Step& step : iSteps) {
    char time[32];
    std::snprintf(time, sizeof time, "%.1f ms", step.milliseconds);
    p << "<figure>\n";
    // A step may show several pictures, as "Fit and crop" does, or none, as "PostScript" does; all
    // of them share the step's title as alternative text.
    for (const std::string& picture : step.shown)
      p << "<img src=\"" << Html(picture) << "\" alt=\"" << Html(step.title) << "\">\n";
    p << "<figcaption><strong>" << Html(step.title) << "</strong> <span class=\"time\">" << time << "</span><br>"
      << Html(step.caption);
    if (!step.files.empty()) {
      p << "<br>Files:";
      for (const std::string& file : step.files) p << " <a href=\"" << Html(file) << "\">" << Html(file) << "</a>";
    }
    p << "</figcaption>\n</figure>\n";
  }
  // Once everything has loaded, the page records on its body how many
  // pictures loaded and how many did not (for checks in a headless browser).
  p << "</div>\n<script>\n"
    << "window.addEventListener('load', function () {\n"
    << "  var images = Array.from(document.images);\n"
    << "  var loaded = images.filter(function (i) { return i.complete && i.naturalWidth > 0; }).length;\n"
    << "  document.body.setAttribute('data-images-loaded', loaded);\n"
    << "  document.body.setAttribute('data-images-broken', images.length - loaded);\n"
    << "});\n</script>\n</body>\n</html>\n";
  return p.str();
}

// Whether an executable iName is in one of the folders of PATH.
bool OnPath(const char* iName)
{
  // getenv returns null when PATH is unset; the empty string used instead yields no folders, and
  // so the answer is false. Empty entries between colons are skipped too.
  const char* path = std::getenv("PATH");
  std::istringstream folders(path ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');)
    if (!folder.empty() && access((fs::path(folder) / iName).c_str(), X_OK) == 0) return true;
  return false;
}

// Renders iEps to the PNG iPng with Ghostscript at 72 dpi, when gs is on
// the path; false when it is missing or fails. The arguments go straight to
// the program, through no shell.
bool RenderWithGhostscript(const std::string& iEps, const std::string& iPng)
{
  // The argument array holds bare pointers into this string and iEps, so the string needs a name
  // that lives until the program has been spawned.
  const std::string output = "-sOutputFile=" + iPng;
  // The first entry is the program's own name and the null ends the list. -dBATCH and -dNOPAUSE
  // make Ghostscript exit instead of waiting for a key, and -dEPSCrop takes the page size from the
  // bounding box. At 72 dpi a point is a pixel, so the 320 x 240 chart, written at the default 72
  // dpi, renders at its own size.
  const char* arguments[] = {"gs",       "-q",          "-dSAFER",       "-dBATCH", "-dNOPAUSE", "-dEPSCrop",
                             "-r72",     "-sDEVICE=png16m", output.c_str(), iEps.c_str(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child gets /dev/null for input, output and errors, so it cannot wait for typing or mix its
  // messages with the tool's own output.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  // posix_spawnp returns an error number instead of setting errno, which is why the result is
  // compared with 0 below.
  const int spawned = posix_spawnp(&child, "gs", &actions, nullptr, const_cast<char* const*>(arguments), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  // Waiting both collects the child's exit status and makes sure the PNG is finished before it is
  // looked for.
  if (waitpid(child, &status, 0) != child) return false;
  std::error_code error;
  // Three things must hold: the child exited by itself and not by a signal, its status is 0, and
  // the picture is there. The overload taking an error code reports a file system failure as false
  // instead of throwing.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 && fs::is_regular_file(iPng, error);
}

// True when size, format and all pixel bytes agree; an image without readable pixels equals
// nothing. The same pixels held in two formats count as different, so the round-trip steps also
// test that the format survives.
bool SamePixels(const PYXPixelImage& iFirst, const PYXPixelImage& iSecond)
{
  int w1 = 0, h1 = 0, w2 = 0, h2 = 0;
  iFirst.GetSize(w1, h1);
  iSecond.GetSize(w2, h2);
  if (w1 != w2 || h1 != h2 || iFirst.GetFormat() != iSecond.GetFormat() || !iFirst.GetPixelsToRead() ||
      !iSecond.GetPixelsToRead())
    return false;
  // The formats are known to be equal by now, so the pixel size of the first serves both. The cast
  // makes the whole product size_t, so it does not overflow int on large images.
  return std::memcmp(iFirst.GetPixelsToRead(), iSecond.GetPixelsToRead(),
                     static_cast<size_t>(w1) * h1 * iFirst.GetbytesPerPixel()) == 0;
}

std::string SizeText(const PYXPixelImage& iImage)
{
  int width = 0, height = 0;
  iImage.GetSize(width, height);
  return std::to_string(width) + " x " + std::to_string(height);
}

// Runs the steps in a fixed order that later ones rely on: the chart is the source of nearly all
// of them, "Compare" reads chart.tif and tone.tif back from the folder, "Group 4 round trip" needs
// the dithered image, and the Ghostscript step needs chart.eps. An exception from a step ends the
// run before index.html is written, leaving the files made so far in place.
void RunDemo(const std::string& iFolder)
{
  std::error_code error;
  // A folder that already exists is no error, so the demo can be run again into the same place;
  // the check after it is for a path that exists but is not a folder.
  fs::create_directories(iFolder, error);
  if (error) throw ToolError("cannot make the folder '" + iFolder + "': " + error.message());
  if (!fs::is_directory(iFolder, error)) throw ToolError("cannot write into '" + iFolder + "': " + std::strerror(ENOTDIR));
  // Checked with the name of the page, which is written last, so that an unusable folder shows up
  // before any drawing is done.
  CheckOutputFolder((fs::path(iFolder) / "index.html").string());
  const fs::path folder(iFolder);
  auto at = [&](const std::string& iName) { return (folder / iName).string(); };

  std::vector<Step> steps;
  // These outlive the single steps because the lambdas below hand results on through them; images
  // that no later step needs are local to their lambda.
  PYXReference<PYXPixelImage> chart, tone, dithered;
  PackedBitmap ditherBits;
  const bool ghostscript = OnPath("gs");
  // Must equal the number of run calls below, counting the filter loop as four; otherwise the
  // progress does not finish at exactly 1. The extra step is the Ghostscript rendering.
  const int kSteps = ghostscript ? 18 : 17;
  // Times one piece of work and records it. The work fills in the caption and the file names;
  // title and time are set here, and the step is stored after the work has returned without
  // throwing.
  auto run = [&](const std::string& iTitle, const std::function<void(Step&)>& iWork) {
    Step step;
    step.title = iTitle;
    // The steady clock does not jump when the system time is set, so the differences cannot be
    // negative.
    const auto start = std::chrono::steady_clock::now();
    iWork(step);
    step.milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    steps.push_back(step);
    // An empty progress function skips the report. Otherwise the fraction is finished steps over
    // all steps, for example 9 / 18 = 0.5.
    if (PYXMMIProgress bar = StartProgress("demo")) bar(static_cast<float>(steps.size()) / kSteps);
  };
  // Saves the picture and lists it under the same bare name, so that the page cannot refer to a
  // file other than the one written.
  auto show = [&](Step& ioStep, const PYXPixelImage& iImage, const std::string& iName) {
    SaveImage(iImage, at(iName));
    ioStep.shown.push_back(iName);
  };
  // The library's operations change an image in place, so a step works on a copy and the chart
  // stays as drawn for the steps after it. A null duplicate is reported as lack of memory.
  auto copyOf = [&](const PYXPixelImage& iImage) {
    PYXReference<PYXPixelImage> copy(iImage.Duplicate());
    if (!copy) throw ToolError("out of memory");
    return copy;
  };

  run("Test chart", [&](Step& s) {
    // The same text is rendered and written out, so chart.scene can be given to the draw command
    // to repeat the drawing.
    const std::string scene = ChartScene();
    chart = RenderScene(scene, "chart.scene");
    // ChangeFormat returns 0 on success. From here on the chart is RGB, which is the format the
    // later CheckResult calls name.
    if (chart->ChangeFormat(RGB) != 0) throw ToolError("cannot convert the chart to RGB");
    WriteFileAtomically(at("chart.scene"), scene);
    SaveImage(*chart, at("chart.tif"));
    show(s, *chart, "chart.png");
    s.files = {"chart.scene", "chart.tif"};
    s.caption = SizeText(*chart) + " RGB, drawn from a scene file: smooth triangles, filled rectangles, lines with "
                                   "brushes, circles, an ellipse, a polygon and a flood fill.";
  });
  run("Tone", [&](Step& s) {
    // The result is kept in the shared variable and also saved as TIFF, because "Compare" takes
    // its two inputs from files.
    tone = copyOf(*chart);
    CheckResult(PYXMMediaImageProcessor::AdjustColor(*tone, 0.1f, 0.25f, 1.2f, ChannelRed | ChannelGreen | ChannelBlue,
                                                     nullptr, 1),
                "tone", RGB);
    SaveImage(*tone, at("tone.tif"));
    show(s, *tone, "tone.png");
    s.files = {"tone.tif"};
    s.caption = "Brightness 0.1, contrast 0.25 and gamma 1.2 through one ramp per channel.";
  });
  run("Grey", [&](Step& s) {
    PYXReference<PYXPixelImage> grey = copyOf(*chart);
    // The three weights named in the caption add up to 10000, so white stays white and black stays
    // black.
    CheckResult(PYXMMediaImageProcessor::Grey(*grey, GreyLuma, nullptr, 1), "grey", RGB);
    show(s, *grey, "grey.png");
    s.caption = "Luma grey (2125 R + 7154 G + 721 B) / 10000.";
  });
  // One row per filter step. The title also names the operation when CheckResult reports a
  // failure, and name is the picture's file name.
  struct FilterStep {
    const char* title;
    const char* name;
    PYXMMIFilterType type;
    int passes;
    const char* caption;
  };
  const FilterStep filters[] = {
      {"Sharpen", "sharpen.png", FilterSharpen, 1, "3 x 3 sharpening kernel, one pass."},
      {"Gaussian blur", "gaussian.png", FilterGaussian, 3, "3 x 3 Gaussian kernel, three passes."},
      {"Sobel edges", "sobel.png", FilterSobel, 1, "Sobel edge magnitude."},
      {"Median", "median.png", FilterMedian, 1, "3 x 3 median."},
  };
  // The inner lambda refers to f by reference, which is fine because run calls it at once, before
  // the loop moves on.
  for (const FilterStep& f : filters)
    run(f.title, [&](Step& s) {
      PYXReference<PYXPixelImage> image = copyOf(*chart);
      CheckResult(PYXMMediaImageProcessor::Filter(*image, f.type, f.passes, nullptr, 1), f.title, RGB);
      show(s, *image, f.name);
      s.caption = f.caption;
    });
  run("Resize down", [&](Step& s) {
    // Half of 320 x 240 is 160 x 120; the step after this one doubles the chart to 640 x 480.
    PYXReference<PYXPixelImage> small = ResizeImage(*chart, kChartWidth / 2, kChartHeight / 2, "lanczos3");
    show(s, *small, "resize-lanczos3.png");
    s.caption = "Half size, " + SizeText(*small) + ", with the Lanczos-3 kernel.";
  });
  run("Resize up", [&](Step& s) {
    PYXReference<PYXPixelImage> big = ResizeImage(*chart, kChartWidth * 2, kChartHeight * 2, "mitchell");
    show(s, *big, "resize-mitchell.png");
    s.caption = "Double size, " + SizeText(*big) + ", with the Mitchell-Netravali kernel.";
  });
  run("Dither", [&](Step& s) {
    // Kept after the step, since "Group 4 round trip" packs and codes this same image.
    dithered = copyOf(*chart);
    CheckResult(PYXMMediaImageProcessor::Dither(*dithered, DitherFloydSteinberg, nullptr, 1, 1), "dither", RGB);
    SaveImage(*dithered, at("dither.tif"));
    show(s, *dithered, "dither.png");
    s.files = {"dither.tif"};
    s.caption = "Floyd-Steinberg error diffusion to a 1-bit image, saved as a Group 4 TIFF.";
  });
  run("Mirror", [&](Step& s) {
    PYXReference<PYXPixelImage> image = copyOf(*chart);
    CheckResult(PYXMMediaImageProcessor::Mirror(*image, MirrorBoth, nullptr, 1), "mirror", RGB);
    show(s, *image, "mirror.png");
    s.caption = "Flipped left to right and top to bottom.";
  });
  run("Fit and crop", [&](Step& s) {
    // The frame is 480 x 240: the chart's own height and 160 columns more. The chart therefore
    // fits at scale 1, and cropping the background away can give back exactly the same pixels,
    // which the caption tests.
    PYXReference<PYXPixelImage> framed = FitImage(*chart, kChartWidth + 160, kChartHeight, "#204080");
    show(s, *framed, "framed.png");
    std::string report;
    bool cut = false;
    PYXReference<PYXPixelImage> cropped = CropImage(*framed, "", report, cut);
    show(s, *cropped, "cropped.png");
    s.caption = "Fitted into " + SizeText(*framed) + " on a blue background, then auto-cropped by the corner colour " +
                "back to " + SizeText(*cropped) + (SamePixels(*cropped, *chart) ? ": the chart exactly." : ".");
  });
  run("Compare", [&](Step& s) {
    double mean = 0, percent = 0, stdDev = 0, max = 0, median = 0;
    int count = 0;
    // Works on the files from the first two steps, not on the images in memory. The 1.0 and 20.0
    // passed here are the limits quoted in the caption, so the two have to be changed together.
    if (!PYXPixelImageComparator::ImageCompare(at("chart.tif").c_str(), at("tone.tif").c_str(), iFolder.c_str(), 1.0,
                                               0, 20.0, mean, count, percent, stdDev, max, median, true, false))
      throw ToolError("compare failed");
    // The difference picture is found again by a fixed name that contains the names of both
    // inputs; renaming chart.tif or tone.tif means revisiting it.
    const std::string picture = at("xAbsolutediff_chart_tone.TIFF");
    PYXReference<PYXPixelImage> difference = LoadImage(picture);
    show(s, *difference, "compare.png");
    s.files = {"xAbsolutediff_chart_tone.TIFF"};
    char text[200];
    std::snprintf(text, sizeof text,
                  "Chart against tone by CIEDE2000: %.1f %% of the pixels differ by 1 or more, mean %.2f, "
                  "maximum %.2f (blue small, red 20 and above).",
                  percent, mean, max);
    s.caption = text;
  });
  run("Group 4 round trip", [&](Step& s) {
    // T.6 data carries no dimensions, so the decoder is told the width and height of the bitmap
    // that was coded. The caption then compares the unpacked bits of both ends.
    ditherBits = PackImage(*dithered);
    const std::string data = EncodeGroup4(ditherBits);
    WriteFileAtomically(at("dither.g4"), data);
    const PackedBitmap back = DecodeGroup4(data, ditherBits.width, ditherBits.height, "dither.g4");
    show(s, *UnpackImage(back), "g4.png");
    s.files = {"dither.g4"};
    s.caption = "The dithered bitmap coded as " + std::to_string(data.size()) + " bytes of T.6 data (" +
                std::to_string(ditherBits.bits.size()) + " bytes unpacked) and decoded " +
                (back.bits == ditherBits.bits ? "to the same bits." : "with differences!");
  });
  run("SGI round trip", [&](Step& s) {
    // Loads the file that was just written, so the caption reports on the writer and the reader
    // together.
    SaveImage(*chart, at("chart.rgb"));
    PYXReference<PYXPixelImage> back = LoadImage(at("chart.rgb"));
    show(s, *back, "sgi.png");
    s.files = {"chart.rgb"};
    s.caption = std::string("Written as an SGI file and read back: ") +
                (SamePixels(*back, *chart) ? "identical." : "different!");
  });
  run("PostScript", [&](Step& s) {
    EpsOptions options;
    // The image is coded twice: the run-length version is written to the folder, and the plain one
    // is made just to quote its size.
    options.runLength = true;
    options.title = "chart";
    const std::string eps = MakeEps(*chart, options);
    WriteFileAtomically(at("chart.eps"), eps);
    options.runLength = false;
    const std::string plain = MakeEps(*chart, options);
    s.files = {"chart.eps"};
    s.caption = "Encapsulated PostScript, run-length coded and ASCII85: " + std::to_string(eps.size()) +
                " bytes (" + std::to_string(plain.size()) + " without run-length coding)." +
                (ghostscript ? "" : " Install Ghostscript (gs) to see it rendered here.");
  });
  if (ghostscript)
    run("PostScript rendered", [&](Step& s) {
      // A failed rendering changes the caption and leaves the step without a picture; it does not
      // stop the demo.
      if (RenderWithGhostscript(at("chart.eps"), at("eps.png"))) {
        s.shown = {"eps.png"};
        s.caption = "chart.eps as Ghostscript renders it at 72 dpi (the time is Ghostscript's).";
      } else {
        s.caption = "Ghostscript could not render chart.eps.";
      }
    });
  run("Bitmap export", [&](Step& s) {
    // The bytes come ready-made from ExportBmp, so the file is written directly and its name
    // listed by hand instead of through show.
    WriteFileAtomically(at("chart.bmp"), ExportBmp(*chart));
    s.shown = {"chart.bmp"};
    s.caption = "Exported as a device bitmap through the bitmap handle and written as a 24-bit BMP file.";
  });

  // The progress display is closed before the table is printed, so that the two do not mix on a
  // terminal.
  EndProgress();
  double total = 0;
  // The total is the sum of the step times; building and writing the page is not part of it.
  for (const Step& step : steps) total += step.milliseconds;
  WriteFileAtomically(at("index.html"), Page(steps, total));
  std::printf("%-20s %10s\n", "step", "time");
  for (const Step& step : steps) std::printf("%-20s %7.1f ms\n", step.title.c_str(), step.milliseconds);
  std::printf("%zu steps in %.1f ms; open %s\n", steps.size(), total, at("index.html").c_str());
}

}  // namespace

void RegisterDemoCommand(CLI::App& ioApp)
{
  // Holds the default and is overwritten by the parser if --out is given; the callback shares
  // ownership because it runs after this function has returned.
  auto folder = std::make_shared<std::string>("pyxraster-demo");
  CLI::App* command = ioApp.add_subcommand(
      "demo", "Draw a test chart, run a pipeline of operations over it and write the results with index.html");
  command->add_option("-o,--out", *folder, "Folder for the results (default: pyxraster-demo)");
  command->callback([folder] { RunDemo(*folder); });
}
