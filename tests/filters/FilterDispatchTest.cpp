// What Filter does with every type value and format, Antialiase's levels,
// and the creating forms.
#include <gtest/gtest.h>

#include <vector>

#include "PYXMMediaRasterProcessor.h"
#include "ProgressRecorder.h"
#include "RandomBytes.h"
#include "TestImages.h"

namespace {

// How Filter treats a type value.
enum class Family {
  Kernel,     // 0-9: the kernel engine on L, LA, RGB, RGBA
  GreyFirst,  // 10-16, 19-22: converted to L, then filtered
  Median,     // 23: L or RGB, E_NOTIMPL otherwise
  GreyOnly,   // 24-27: L only, E_FAIL otherwise
  Unknown,    // 17, 18, negative, 28 and above: E_NOTIMPL
};

// The ranges are restated here without asking the library, so a type that moves to another branch
// of Filter makes the tests fail. Whatever no range claims, such as 17, 18, -1 or 28, ends as
// Unknown.
Family FamilyOf(int iType)
{
  if (iType >= 0 && iType <= 9) return Family::Kernel;
  if ((iType >= 10 && iType <= 16) || (iType >= 19 && iType <= 22)) return Family::GreyFirst;
  if (iType == 23) return Family::Median;
  if (iType >= 24 && iType <= 27) return Family::GreyOnly;
  return Family::Unknown;
}

struct Outcome {
  HRESULT result;
  // False means only that the pixels are not compared, not that they must differ.
  bool unchanged;              // the image is byte-identical afterwards
  PYXPixelImageFormat format;  // the format afterwards
};


// The expectation depends on family and format alone. In this table a failing call also leaves the
// image untouched, which holds because the images used with it have pixels; an empty image can
// fail after its format has changed.
Outcome ExpectedOutcome(Family iFamily, PYXPixelImageFormat iFormat)
{
  switch (iFamily) {
    case Family::Kernel:
      if (PYXIsByteFormat(iFormat)) return {S_OK, false, iFormat};
      return {E_FAIL, true, iFormat};
    case Family::GreyFirst:
      // Everything but Unsupported converts to L, and the L image is filtered.
      if (iFormat == Unsupported) return {E_FAIL, true, iFormat};
      return {S_OK, false, L};
    case Family::Median:
      // LA and RGBA are refused with E_NOTIMPL, whereas the grey-only family below answers E_FAIL
      // for a format it does not take.
      if (iFormat == L || iFormat == RGB) return {S_OK, false, iFormat};
      return {E_NOTIMPL, true, iFormat};
    case Family::GreyOnly:
      if (iFormat == L) return {S_OK, false, L};
      return {E_FAIL, true, iFormat};
    case Family::Unknown: return {E_NOTIMPL, true, iFormat};
  }
  // Reached only for a value outside the enumerators; it gives every path a return.
  return {};
}

// The same format and seed always give the same pixels. The tests below rely on this when they
// call it twice to get a second, identical image instead of copying the first. An Unsupported
// image, when it offers no float pixels, stays as constructed.
ImagePtr MakeAnyImage(PYXPixelImageFormat iFormat, unsigned iSeed)
{
  const int width = 5;
  const int height = 4;
  // The seed plays no part here: the diagonal pattern is fixed, with black wherever x + 2y is a
  // multiple of 3.
  if (iFormat == Bilevel) return MakeBilevel(width, height, [](int x, int y) { return (x + 2 * y) % 3 == 0; });
  ImagePtr image(new PYXPixelImage(width, height, iFormat));
  if (PYXIsByteFormat(iFormat)) {
    const std::vector<unsigned char> bytes = RandomBytes(width * height * PYXChannelCount(iFormat), iSeed);
    std::copy(bytes.begin(), bytes.end(), image->GetPixelsToModify());
  } else if (float* floats = image->GetFloatingPixelsToModify()) {
    // Bytes per pixel divided by 4 is the number of floats per pixel, so one random byte is drawn
    // for each float.
    const std::vector<unsigned char> bytes = RandomBytes(width * height * image->GetbytesPerPixel() / 4, iSeed);
    // Dividing by 255 maps the bytes to the range 0 to 1.
    for (size_t i = 0; i < bytes.size(); ++i) floats[i] = bytes[i] / 255.0f;
  }
  return image;
}

const PYXPixelImageFormat kFormats[] = {L, LA, RGB, RGBA, Bilevel, Unsupported, RGBFloat, RGBAFloat};

TEST(FilterDispatch, EveryTypeOnEveryFormat)
{
  unsigned seed = 1;
  // The loop starts one below the first valid type and ends one above the last, so both outer
  // limits of the ranges are tested.
  for (int type = -1; type <= 28; ++type) {
    for (PYXPixelImageFormat format : kFormats) {
      SCOPED_TRACE(testing::Message() << "type " << type << " format " << format);
      // Each combination needs a fresh image, because Filter works in place and may change the
      // format.
      ImagePtr image = MakeAnyImage(format, seed++);
      const ImageSnapshot before(*image);
      const Outcome expected = ExpectedOutcome(FamilyOf(type), format);
      EXPECT_EQ(expected.result,
                PYXMMediaImageProcessor::Filter(*image, static_cast<PYXMMIFilterType>(type), 1, nullptr, 1));
      // The format is checked on every combination, the pixels only where nothing may change; what
      // the filters compute is not judged here.
      EXPECT_EQ(expected.format, image->GetFormat());
      if (expected.unchanged) {
        EXPECT_EQ(before, ImageSnapshot(*image));
      }
    }
  }
}

TEST(FilterDispatch, PassCountBelowOneFailsFirstForEveryType)
{
  for (int type = -1; type <= 28; ++type) {
    for (int count : {0, -1}) {
      for (PYXPixelImageFormat format : {L, RGB, Bilevel}) {
        SCOPED_TRACE(testing::Message() << "type " << type << " count " << count << " format " << format);
        ImagePtr image = MakeAnyImage(format, 9);
        const ImageSnapshot before(*image);
        // Type 17 would give E_NOTIMPL with a valid count, so E_FAIL shows that the count is
        // judged before the type. The snapshot also shows that an RGB image is not converted to L
        // before the refusal.
        EXPECT_EQ(E_FAIL,
                  PYXMMediaImageProcessor::Filter(*image, static_cast<PYXMMIFilterType>(type), count, nullptr, 1));
        EXPECT_EQ(before, ImageSnapshot(*image));
      }
    }
  }
}

TEST(FilterDispatch, AnswerOnlyFlagIsNotRead)
{
  ImagePtr applied = MakeAnyImage(RGB, 4);
  ImagePtr asked = MakeAnyImage(RGB, 4);
  ASSERT_EQ(S_OK, PYXMMediaImageProcessor::Filter(*applied, FilterSoften, 1, nullptr, 1));
  ASSERT_EQ(S_OK, PYXMMediaImageProcessor::Filter(*asked, FilterSoften, 1, nullptr, 0));
  EXPECT_EQ(ImageSnapshot(*applied), ImageSnapshot(*asked));
  // Two images that were both left alone would pass the comparison above, so this one proves that
  // the filter ran. The third call rebuilds the unfiltered input from the same seed.
  EXPECT_NE(ImageSnapshot(*MakeAnyImage(RGB, 4)), ImageSnapshot(*asked));
}

TEST(FilterDispatch, EmptyImageFailsAndAGreyConversionStays)
{
  ImagePtr empty(new PYXPixelImage(0, 0, RGB));
  EXPECT_EQ(E_FAIL, PYXMMediaImageProcessor::Filter(*empty, FilterMean, 1, nullptr, 1));
  // This type converts to L before it filters, and the conversion is not undone when the filter
  // then finds no pixels. A failure therefore does not guarantee an untouched image.
  EXPECT_EQ(E_FAIL, PYXMMediaImageProcessor::Filter(*empty, FilterLaplacian, 1, nullptr, 1));
  EXPECT_EQ(L, empty->GetFormat());
  // One zero dimension is enough to make the image empty, even with 3 rows.
  ImagePtr emptyColour(new PYXPixelImage(0, 3, RGB));
  EXPECT_EQ(E_FAIL, PYXMMediaImageProcessor::Filter(*emptyColour, FilterSobel, 1, nullptr, 1));
  EXPECT_EQ(L, emptyColour->GetFormat());
}

TEST(Antialiase, LevelsMapToTheSmoothingTypes)
{
  struct Case {
    int level;
    PYXMMIFilterType type;
  } cases[] = {{0, FilterMean},      {1, FilterSmoothLight}, {2, FilterGaussian},   {3, FilterSoften},
               {4, FilterAntialias}, {7, FilterAntialias},   {-1, FilterAntialias}, {1000, FilterAntialias}};
  const std::vector<unsigned char> input = RandomBytes(7 * 5 * 4, 21);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    ImagePtr smoothed = MakeImage(7, 5, RGBA, input);
    ImagePtr filtered = MakeImage(7, 5, RGBA, input);
    // The recorder only appends, so reports from the previous case would otherwise stay in front.
    gProgress.clear();
    ASSERT_EQ(S_OK, PYXMMediaImageProcessor::Antialiase(*smoothed, c.level, RecordProgress, 1));
    // One pass over 5 rows gives five steps of 1/5 between the opening 0 and the closing 1.
    EXPECT_EQ(ExpectedProgress(5, 1.0f / 5.0f), gProgress);
    ASSERT_EQ(S_OK, PYXMMediaImageProcessor::Filter(*filtered, c.type, 1, nullptr, 1));
    EXPECT_EQ(PixelBytes(*filtered), PixelBytes(*smoothed));
  }
  // FilterAntialias has the weights of FilterGaussian: levels 7 and -1 give level 2's result.
  ImagePtr level2 = MakeImage(7, 5, RGBA, input);
  ImagePtr level7 = MakeImage(7, 5, RGBA, input);
  PYXMMediaImageProcessor::Antialiase(*level2, 2, nullptr, 1);
  PYXMMediaImageProcessor::Antialiase(*level7, 7, nullptr, 1);
  EXPECT_EQ(PixelBytes(*level2), PixelBytes(*level7));
}

TEST(Antialiase, FailsLikeTheFilter)
{
  for (PYXPixelImageFormat format : {Bilevel, Unsupported, RGBFloat}) {
    SCOPED_TRACE(format);
    ImagePtr image = MakeAnyImage(format, 2);
    const ImageSnapshot before(*image);
    // Level 3 stands for FilterSoften, a kernel type, so these formats are refused just as Filter
    // refuses them.
    EXPECT_EQ(E_FAIL, PYXMMediaImageProcessor::Antialiase(*image, 3, nullptr, 1));
    EXPECT_EQ(before, ImageSnapshot(*image));
  }
}

TEST(CreateFiltered, CopyIsFilteredAndSourceUntouched)
{
  // The cases cover a kernel type with two passes, a type that turns RGB into L, the median, and a
  // type run on L.
  struct Case {
    PYXMMIFilterType type;
    int count;
    PYXPixelImageFormat format;
  } cases[] = {{FilterSharpenAll, 2, RGBA}, {FilterSobel, 1, RGB}, {FilterMedian, 1, RGB}, {FilterClose, 1, L}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    ImagePtr source = MakeAnyImage(c.format, 40);
    const ImageSnapshot before(*source);
    ImagePtr created(PYXMMediaImageProcessor::CreateFiltered(*source, c.type, c.count, nullptr));
    ASSERT_NE(nullptr, created);
    // The single reference is the one held by created, so the copy is freed when created goes out
    // of scope.
    EXPECT_EQ(1u, created->GetRefCount());
    EXPECT_EQ(before, ImageSnapshot(*source));
    ImagePtr inPlace = MakeAnyImage(c.format, 40);
    ASSERT_EQ(S_OK, PYXMMediaImageProcessor::Filter(*inPlace, c.type, c.count, nullptr, 1));
    // The snapshot includes the format, so the Sobel case also requires the copy to have become L.
    EXPECT_EQ(ImageSnapshot(*inPlace), ImageSnapshot(*created));
  }
}

TEST(CreateFiltered, NullWhereTheFilterFailsOrTheSourceIsRefused)
{
  struct Case {
    const char* what;
    PYXMMIFilterType type;
    int count;
    PYXPixelImageFormat format;
  } cases[] = {
      {"Bilevel source", FilterLaplacian, 1, Bilevel},  // would succeed in place
      {"Unsupported source", FilterMean, 1, Unsupported},
      {"no such type", static_cast<PYXMMIFilterType>(17), 1, RGB},
      {"no passes", FilterMean, 0, RGB},
      {"erode on colour", FilterErode, 1, RGB},
      {"float image", FilterMean, 1, RGBFloat},
      {"median on RGBA", FilterMedian, 1, RGBA},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImagePtr source = MakeAnyImage(c.format, 41);
    const ImageSnapshot before(*source);
    // A copy made and then given up is found by the leak checker of the
    // sanitizer build.
    EXPECT_EQ(nullptr, PYXMMediaImageProcessor::CreateFiltered(*source, c.type, c.count, nullptr));
    EXPECT_EQ(before, ImageSnapshot(*source));
    // A refused call must not leave an extra reference on the source, which would keep it alive
    // for good.
    EXPECT_EQ(1u, source->GetRefCount());
  }
}

TEST(CreateAntialiased, MapsLevelsLikeAntialiase)
{
  // Levels 0 to 3 each have their own type; -1 and 4 lie on either side and both fall to
  // FilterAntialias.
  for (int level : {-1, 0, 1, 2, 3, 4}) {
    SCOPED_TRACE(level);
    ImagePtr source = MakeAnyImage(LA, 50);
    const ImageSnapshot before(*source);
    ImagePtr created(PYXMMediaImageProcessor::CreateAntialiased(*source, level, nullptr));
    ASSERT_NE(nullptr, created);
    EXPECT_EQ(before, ImageSnapshot(*source));
    ImagePtr inPlace = MakeAnyImage(LA, 50);
    ASSERT_EQ(S_OK, PYXMMediaImageProcessor::Antialiase(*inPlace, level, nullptr, 1));
    EXPECT_EQ(ImageSnapshot(*inPlace), ImageSnapshot(*created));
  }
  for (PYXPixelImageFormat format : {Bilevel, Unsupported, RGBAFloat}) {
    SCOPED_TRACE(format);
    ImagePtr source = MakeAnyImage(format, 51);
    const ImageSnapshot before(*source);
    // Level 2 is valid, so the null result comes from the format alone.
    EXPECT_EQ(nullptr, PYXMMediaImageProcessor::CreateAntialiased(*source, 2, nullptr));
    EXPECT_EQ(before, ImageSnapshot(*source));
  }
}

}  // namespace
