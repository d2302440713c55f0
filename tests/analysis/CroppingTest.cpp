/*
 * Checks border trimming and the choice of a trimming colour on small images drawn as text maps,
 * where a character stands for a pixel colour. The trimming tests work out the bounds with a plain
 * bounding-box routine and compare them with the answer of the cropping code, first on a hand-made
 * table and then on random maps. The corner tests set the four corners from a four-letter string,
 * then check how the corners are grouped by colour and which colour, if any, is picked. Bounds are
 * preset to -7, which no expected answer contains, so a call that writes nothing differs from one
 * that writes zeros.
 */
#include "PYXMMICropping.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "AnalysisTestSupport.h"

namespace {

using Map = std::vector<std::string>;

// All four edges are inclusive: (2, 2, 7, 5) covers 6 x 4 pixels. An area with nothing in it has
// top one greater than bottom. EXPECT_EQ needs the equality operator.
struct Bounds {
  int left, top, right, bottom;
  bool operator==(const Bounds& o) const
  {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
};

// GoogleTest finds this operator through the namespace of Bounds and prints the four numbers when
// a comparison fails, instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Bounds& b)
{
  return os << "(" << b.left << ", " << b.top << ", " << b.right << ", " << b.bottom << ")";
}

// The obvious answer: the bounding box of every pixel that is not '.'; an
// image of nothing else is cut down to the empty area below its last row,
// in its last column. A box of a single row is answered as (0, 0, 0, 0),
// cut whenever the image has more than that row. Otherwise something was
// cut when the box is not the whole image.
void ReferenceCrop(const Map& iMap, Bounds& oBounds, bool& oCut)
{
  const int height = static_cast<int>(iMap.size());
  const int width = static_cast<int>(iMap[0].size());
  // Each edge starts past the opposite end, so the first content pixel replaces all four. Without
  // content, right stays -1, which the test after the loop relies on.
  Bounds box{width, height, -1, -1};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (iMap[y][x] != '.') {
        box.left = std::min(box.left, x);
        box.top = std::min(box.top, y);
        box.right = std::max(box.right, x);
        box.bottom = std::max(box.bottom, y);
      }
  // Must come before the box is copied out, since without content it still holds its start values.
  // A 4 x 3 map gives (3, 3, 3, 2).
  if (box.right < 0) {
    oBounds = {width - 1, height, width - 1, height - 1};
    oCut = true;
    return;
  }
  if (box.top == box.bottom) {
    oBounds = {0, 0, 0, 0};
    // The bounds are the same zeros with or without trimming, so only this flag tells them apart:
    // "..xx." alone is not cut, while the same row among empty ones is.
    oCut = height > 1;
    return;
  }
  oBounds = box;
  oCut = !(box == Bounds{0, 0, width - 1, height - 1});
}

// One float format is included because trimming handles float pixels, unlike the corner census
// further down.
const PYXPixelImageFormat kCropFormats[] = {L, RGB, RGBA, RGBFloat};

struct CropCase {
  const char* what;
  Map map;
  Bounds expected;
  bool cut;
};

// A dot is the trimming colour and any other letter is content. Using both x and z makes
// neighbouring content pixels differ, so content is not mistaken for one uniform colour. In the 5
// x 3 case columns 3 and 4 hold only dots, so right becomes 2 while the other edges stay at the
// image border.
const CropCase kCropCases[] = {
    {"border two pixels wide on 10 x 8",
     {"..........", "..........", "..xxxxxx..", "..xzxxxx..", "..xxxxzx..", "..xxxxxx..", "..........",
      ".........."},
     {2, 2, 7, 5},
     true},
    {"no border: content touches all four sides", {"x...", "...x", "..x."}, {0, 0, 3, 2}, false},
    {"whole image of the trimming colour: empty, top below bottom", {"....", "....", "...."}, {3, 3, 3, 2}, true},
    {"only the last row differs: one row left reads as all zero", {".....", ".....", ".....", ".x.x."}, {0, 0, 0, 0}, true},
    {"only a middle row differs: top and bottom meet", {"......", "......", "..xx..", "......", "......"}, {0, 0, 0, 0}, true},
    {"columns 3 and 4 of 5 x 3 trimmed", {"xxz..", "xzx..", "zxx.."}, {0, 0, 2, 2}, true},
    {"content at the end of a row below the reference row", {".....", ".....", "....x", "....."},
     {0, 0, 0, 0}, true},
    {"first row holds the content, rows below trimmed", {".x..", "....", "....", "...."}, {0, 0, 0, 0}, true},
    {"last column only", {"...x", "...x"}, {3, 0, 3, 1}, true},
    {"only pixel (0, 0) differs", {"x..", "...", "..."}, {0, 0, 0, 0}, true},
    {"one pixel of the trimming colour", {"."}, {0, 1, 0, 0}, true},
    {"one pixel of another colour", {"x"}, {0, 0, 0, 0}, false},
    {"an image of one row is never trimmed", {"..xx."}, {0, 0, 0, 0}, false},
    {"one column, trimmed on both ends", {".", "x", "x", "."}, {0, 1, 0, 2}, true},
    {"two rows left", {"....", ".x..", "..x.", "...."}, {1, 1, 2, 2}, true},
};

TEST(Cropping, TrimsBordersOfTheTrimmingColour)
{
  for (const PYXPixelImageFormat format : kCropFormats) {
    for (const CropCase& test : kCropCases) {
      SCOPED_TRACE(std::string(FormatName(format)) + ": " + test.what);
      Bounds reference{};
      bool referenceCut = false;
      ReferenceCrop(test.map, reference, referenceCut);
      // The table is checked against the reference before the cropping code runs, so a wrong table
      // entry is reported as such and not as a cropping failure.
      ASSERT_EQ(reference, test.expected) << "the table disagrees with the bounding box";
      ASSERT_EQ(referenceCut, test.cut);

      ImagePtr image(ImageFromMap(format, test.map));
      Bounds got{-7, -7, -7, -7};
      const unsigned char cut = PYXMMICropping::ComputeCroppingAreaFromTrimmingColor(
          *image, LetterColor(*image, '.'), got.left, got.top, got.right, got.bottom);
      EXPECT_EQ(got, test.expected);
      // Only zero or non-zero counts here; the flag's exact value is left open.
      EXPECT_EQ(cut != 0, test.cut);
    }
  }
}

// Random maps of sparse content against the bounding box: catches what the
// hand-made table misses (rows settled by comparison, columns at the edges).
TEST(Cropping, AgreesWithTheBoundingBoxOnRandomMaps)
{
  // The seed is fixed and the generator's raw numbers are used directly. The standard defines that
  // sequence, so a failing map comes back on every run.
  std::mt19937 random(20261222);
  for (int round = 0; round < 300; ++round) {
    const int width = 1 + static_cast<int>(random() % 7);
    const int height = 1 + static_cast<int>(random() % 7);
    // A pixel becomes content with a chance of density in 16: at 3 that is 3/16, at 0 the map has
    // no content at all. Sizes from 1 to 7 make single rows and columns frequent.
    const unsigned density = random() % 4;  // 0: often all trimmed
    Map map(static_cast<size_t>(height), std::string(static_cast<size_t>(width), '.'));
    for (std::string& row : map)
      for (char& pixel : row)
        if (random() % 16 < density) pixel = random() % 2 ? 'x' : 'z';
    Bounds expected{};
    bool expectedCut = false;
    ReferenceCrop(map, expected, expectedCut);
    for (const PYXPixelImageFormat format : {RGB, RGBA}) {
      // The map is drawn into the trace, because a random case has no name by which to find it
      // again.
      std::string picture;
      for (const std::string& row : map) picture += row + "\n";
      SCOPED_TRACE(std::string(FormatName(format)) + "\n" + picture);
      ImagePtr image(ImageFromMap(format, map));
      // Goes through an object built on the image, where the table test uses the static call that
      // takes the image as an argument.
      PYXMMICropping cropping(*image);
      Bounds got{-7, -7, -7, -7};
      const unsigned char cut = cropping.ComputeCroppingAreaFromTrimmingColor(LetterColor(*image, '.'), got.left,
                                                                              got.top, got.right, got.bottom);
      // ASSERT ends the test at the first wrong map, so one picture is printed rather than
      // hundreds.
      ASSERT_EQ(got, expected);
      ASSERT_EQ(cut != 0, expectedCut);
    }
  }
}

// A grey colour never equals an RGB pixel, so even the dots count as content and the full 3 x 3
// area comes back uncut. The bounds are still written, unlike for images that cannot be walked.
TEST(Cropping, ColourOfAnotherFormatMatchesNothing)
{
  ImagePtr image(ImageFromMap(RGB, {"...", ".x.", "..."}));
  ImagePtr grey(ImageFromMap(L, {"."}));
  Bounds got{-7, -7, -7, -7};
  EXPECT_EQ(PYXMMICropping::ComputeCroppingAreaFromTrimmingColor(*image, LetterColor(*grey, '.'), got.left, got.top,
                                                                 got.right, got.bottom),
            0);
  EXPECT_EQ(got, (Bounds{0, 0, 2, 2}));
}

// Images the iterator cannot walk: nothing is answered and nothing written.
TEST(Cropping, ImagesWithoutIteratorAnswerNothing)
{
  struct Case {
    const char* what;
    PYXPixelImage* image;
  };
  // The table holds raw pointers, and each is handed to an ImagePtr in its own round. The loop
  // uses EXPECT only, so a failed check does not stop it before the remaining images are taken
  // over.
  const Case cases[] = {
      {"Bilevel", new PYXPixelImage(4, 3, Bilevel)},
      {"empty RGB", new PYXPixelImage(0, 0, RGB)},
      {"Unsupported", new PYXPixelImage(4, 3, Unsupported)},
  };
  ImagePtr rgb(ImageFromMap(RGB, {"."}));
  const PYXMMPIPixelColor trim = LetterColor(*rgb, '.');
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    ImagePtr image(test.image);
    Bounds got{-7, -7, -7, -7};
    EXPECT_EQ(PYXMMICropping::ComputeCroppingAreaFromTrimmingColor(*image, trim, got.left, got.top, got.right,
                                                                   got.bottom),
              0);
    EXPECT_EQ(got, (Bounds{-7, -7, -7, -7}));

    PYXMMPIPixelColor chosen = trim;
    EXPECT_EQ(PYXMMICropping::EvalTrimmingColorOnCornersStrategy(*image, chosen), 0);
    EXPECT_TRUE(chosen.HasSameSpecAndColorThan(trim)) << "the colour must stay as it was";

    int indices[4] = {-7, -7, -7, -7};
    PYXMMPIPixelColor stale;
    // Points at a real object beforehand, so a null afterwards proves that the call itself cleared
    // the pointer.
    PYXMMPIPixelColor* colors = &stale;
    EXPECT_EQ(PYXMMICropping::RetrieveCornersColors(*image, indices, colors), 0);
    EXPECT_EQ(colors, nullptr) << "delete[] of the result must be safe";
    EXPECT_EQ(indices[0], -7);
    // The preset object lives on the stack and must not go to delete[]; only a pointer the call
    // has replaced is freed.
    if (colors != &stale) delete[] colors;
  }
}

// The expected census: most is the size of the largest group of equal corners, and indices gives
// for each corner the slot of its colour in the returned array.
struct CornerCase {
  const char* corners;  // corners 0 to 3: top-left, top-right, bottom-right, bottom-left
  int most;
  int indices[4];
  char chosen;  // 0: the strategy gives no colour
};

// Slots are numbered by first appearance, then the largest group's slot is exchanged with slot 0.
// For "bgrr" that gives b 0, g 1, r 2; r occurs twice, so 0 and 2 swap and the corners read 2, 1,
// 0, 0. A colour is chosen for three or four equal corners, or for a single pair sharing a side.
const CornerCase kCornerCases[] = {
    {"wwwk", 3, {0, 0, 0, 1}, 'w'},  // three alike
    {"kwww", 3, {1, 0, 0, 0}, 'w'},  // the majority arrives second: slots exchanged
    {"wwww", 4, {0, 0, 0, 0}, 'w'},
    {"rbrg", 2, {0, 1, 0, 2}, 0},    // the pair is diagonal
    {"rrbg", 2, {0, 0, 1, 2}, 'r'},  // the pair shares the top side
    {"bgrr", 2, {2, 1, 0, 0}, 'r'},  // the pair arrives last: slots 0 and 2 exchanged
    {"grrb", 2, {1, 0, 0, 2}, 'r'},
    {"rgbr", 2, {0, 1, 2, 0}, 'r'},  // the pair shares the left side (corners 3 and 0)
    {"rrbb", 2, {0, 0, 1, 1}, 0},    // two colours on two corners each
    {"rbbr", 2, {0, 1, 1, 0}, 0},
    {"rbgw", 1, {0, 1, 2, 3}, 0},    // all different
};

// The letters run clockwise from the top left, so the third goes to the bottom right and the
// fourth to the bottom left. The string needs at least four characters. Callers put the returned
// image into an ImagePtr.
PYXPixelImage* CornerImage(PYXPixelImageFormat iFormat, const char* iCorners)
{
  // 4 x 3 with an interior of a fifth colour that no corner uses.
  Map map = {"zzzz", "zzzz", "zzzz"};
  map[0][0] = iCorners[0];
  map[0][3] = iCorners[1];
  map[2][3] = iCorners[2];
  map[2][0] = iCorners[3];
  return ImageFromMap(iFormat, map);
}

TEST(CroppingCorners, CensusAndStrategy)
{
  for (const PYXPixelImageFormat format : {L, RGB, RGBA}) {
    for (const CornerCase& test : kCornerCases) {
      SCOPED_TRACE(std::string(FormatName(format)) + ": corners " + test.corners);
      ImagePtr image(CornerImage(format, test.corners));

      int indices[4] = {-1, -1, -1, -1};
      PYXMMPIPixelColor* colors = nullptr;
      const int most = PYXMMICropping::RetrieveCornersColors(*image, indices, colors);
      // Takes the array over at once, so the ASSERT below can leave the test without leaking it.
      const std::unique_ptr<PYXMMPIPixelColor[]> owner(colors);
      EXPECT_EQ(most, test.most);
      ASSERT_NE(colors, nullptr);
      int distinct = 0;
      for (int corner = 0; corner < 4; ++corner) {
        EXPECT_EQ(indices[corner], test.indices[corner]) << "corner " << corner;
        // The highest slot in use plus one is the number of colours: "rbrg" has slots 0, 1, 0, 2,
        // hence three, and only slot 3 must be unused.
        distinct = std::max(distinct, indices[corner] + 1);
        EXPECT_TRUE(colors[indices[corner]].HasSameSpecAndColorThan(LetterColor(*image, test.corners[corner])))
            << "corner " << corner << " does not find its colour in its slot";
      }
      for (int slot = distinct; slot < 4; ++slot)
        EXPECT_FALSE(colors[slot].HasSameSpecThan(colors[0])) << "unused slot " << slot << " holds a colour";

      // Starts from the interior colour, which no corner has, so an untouched value cannot pass
      // for a chosen one.
      PYXMMPIPixelColor chosen = LetterColor(*image, 'z');
      const unsigned char found = PYXMMICropping::EvalTrimmingColorOnCornersStrategy(*image, chosen);
      EXPECT_EQ(found != 0, test.chosen != 0);
      const char expected = test.chosen ? test.chosen : 'z';  // no answer: the colour stays
      EXPECT_TRUE(chosen.HasSameSpecAndColorThan(LetterColor(*image, expected)));
    }
  }
}

// With a width and height of 1 all corners fall on the same pixel, which is counted four times.
// The caller has to free the array with delete[].
TEST(CroppingCorners, OnePixelIsAllFourCorners)
{
  ImagePtr image(ImageFromMap(RGB, {"r"}));
  int indices[4] = {-1, -1, -1, -1};
  PYXMMPIPixelColor* colors = nullptr;
  EXPECT_EQ(PYXMMICropping::RetrieveCornersColors(*image, indices, colors), 4);
  delete[] colors;
  PYXMMPIPixelColor chosen;
  EXPECT_EQ(PYXMMICropping::EvalTrimmingColorOnCornersStrategy(*image, chosen), 1);
  EXPECT_TRUE(chosen.HasSameSpecAndColorThan(LetterColor(*image, 'r')));
}

// The census reads byte formats only: float corners give no answer, though
// their image can still be cropped.
TEST(CroppingCorners, FloatImagesGiveNoCensus)
{
  for (const PYXPixelImageFormat format : {RGBFloat, RGBAFloat}) {
    SCOPED_TRACE(FormatName(format));
    ImagePtr image(CornerImage(format, "wwww"));
    int indices[4] = {-1, -1, -1, -1};
    PYXMMPIPixelColor* colors = nullptr;
    EXPECT_EQ(PYXMMICropping::RetrieveCornersColors(*image, indices, colors), 0);
    EXPECT_EQ(colors, nullptr);
    PYXMMPIPixelColor chosen;
    EXPECT_EQ(PYXMMICropping::EvalTrimmingColorOnCornersStrategy(*image, chosen), 0);
    // The colour was default-constructed and must not have taken on the image's spec.
    EXPECT_FALSE(chosen.HasSameSpecThan(LetterColor(*image, 'w')));
  }
}

}  // namespace
