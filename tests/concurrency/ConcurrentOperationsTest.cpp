// The library keeps no shared mutable state but the dither threshold, so
// different operations on different images may run at once. Eight threads
// run eight kinds of work side by side, each several times; every result
// must equal the one computed alone beforehand. Under the ThreadSanitizer
// build this also proves that no two of them race.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "PYXCCITTG4.h"
#include "PYXMMReadyFilters.h"
#include "PYXMMediaRasterProcessor.h"
#include "RandomBytes.h"
#include "TempFiles.h"
#include "TestImages.h"

namespace {

// Side of the square images built by RandomImage and DrawingJob. CompareJob also takes kSide *
// kSide as the length of the array of differences, so the files it loads must have this size.
constexpr int kSide = 96;
constexpr int kRounds = 4;

// Each job passes a constant seed, so every rerun starts from the same pixels; without that, a
// result could not be compared with the serial one.
ImagePtr RandomImage(PYXPixelImageFormat iFormat, unsigned iSeed)
{
  return MakeImage(kSide, kSide, iFormat, RandomBytes(size_t{kSide} * kSide * PYXBytesPerPixel(iFormat), iSeed));
}

// Each job makes its own inputs and returns the bytes it produced.
using Job = std::function<std::vector<unsigned char>()>;

std::vector<unsigned char> ToneJob()
{
  ImagePtr image = RandomImage(RGBA, 1);
  PYXMMediaImageProcessor::Brightness(*image, 0.2f, ChannelRed | ChannelGreen | ChannelBlue, nullptr, 1);
  PYXMMediaImageProcessor::Gamma(*image, 1.8f, ChannelAlpha, nullptr, 1);
  PYXMMediaImageProcessor::StretchHistogram(*image, ChannelGreen, nullptr, 1);
  std::vector<unsigned char> result = PixelBytes(*image);
  return result;
}

std::vector<unsigned char> FilterJob()
{
  ImagePtr image = RandomImage(RGB, 2);
  PYXMMediaImageProcessor::Filter(*image, FilterGaussian, 2, nullptr, 1);
  PYXMMediaImageProcessor::Filter(*image, FilterMedian, 1, nullptr, 1);
  PYXMMediaImageProcessor::Filter(*image, FilterSobel, 1, nullptr, 1);
  std::vector<unsigned char> result = PixelBytes(*image);
  return result;
}

std::vector<unsigned char> ResizeJob()
{
  ImagePtr image = RandomImage(RGBA, 3);
  PYXMMLanczos3Filter kernel;
  PYXMMResizeEngine engine(&kernel);
  // One side shrinks from 96 to 57 while the other grows to 131, so a single call covers both
  // directions.
  const ImagePtr resized(engine.scale(image.get(), 57, 131));
  // A null result becomes an empty vector, which the serial pass in the test rejects.
  std::vector<unsigned char> result = resized ? PixelBytes(*resized) : std::vector<unsigned char>();
  return result;
}

std::vector<unsigned char> DrawingJob()
{
  ImagePtr image(new PYXPixelImage(kSide, kSide, RGBA));
  PYXMMIHelperRGBA helper(*image);
  // The helper draws into the image it is given, so the pixels are read from image at the end.
  // Clear comes first to give the shapes a known background.
  helper.Clear(0xFF202020u);
  helper.Ellipse(40, 50, 30, 20, 0xFF0000FFu, 0);
  helper.Line(0, 0, 95, 70, 0xFF00FF00u, static_cast<PYXMMIBrush>(3));
  helper.Fill(40, 50, 0xFFFF0000u);
  // The braces zero every field that is not assigned below.
  PYXMMITriangle2DP triangle{};
  triangle.flags = PYXMMITriangleSmooth;
  triangle.vertices[0].x = 5, triangle.vertices[0].y = 90, triangle.vertices[0].color = 0xFF0000FFu;
  triangle.vertices[1].x = 90, triangle.vertices[1].y = 80, triangle.vertices[1].color = 0xFF00FF00u;
  triangle.vertices[2].x = 60, triangle.vertices[2].y = 10, triangle.vertices[2].color = 0xFFFF0000u;
  helper.Draw(triangle, nullptr);
  std::vector<unsigned char> result = PixelBytes(*image);
  return result;
}

// The comparator on images loaded from files written before the threads start.
std::string gFile1, gFile2;

// Reads gFile1 and gFile2, which the test sets before any job runs and leaves alone while the
// threads are alive. If either file fails to load, the result stays empty.
std::vector<unsigned char> CompareJob()
{
  const ImagePtr first(PYXPixelImage::CreateFromFile(PYXString(gFile1.c_str()), PYXReadOnly, 0));
  const ImagePtr second(PYXPixelImage::CreateFromFile(PYXString(gFile2.c_str()), PYXReadOnly, 0));
  std::vector<unsigned char> result;
  if (first && second) {
    double mean = 0, percent = 0, deviation = 0, maximum = 0, median = 0;
    int count = 0;
    double* differences = nullptr;
    PYXPixelImageComparator::ImageLabCompare(first.get(), second.get(), PYXUnicodeString(""), 1.0, 2, mean, count, percent,
                                             deviation, maximum, median, differences);
    // The count is widened to double so that the array holds six values of one type with no
    // padding, and its raw bytes can be compared. The match is therefore bit for bit, with no
    // tolerance.
    const double statistics[] = {mean, percent, deviation, maximum, median, static_cast<double>(count)};
    result.assign(reinterpret_cast<const unsigned char*>(statistics),
                  reinterpret_cast<const unsigned char*>(statistics) + sizeof statistics);
    // The comparator hands back the array through the reference, and this job has to release it
    // after copying it.
    if (differences)
      result.insert(result.end(), reinterpret_cast<unsigned char*>(differences),
                    reinterpret_cast<unsigned char*>(differences + kSide * kSide));
    ::operator delete(differences);
  }
  return result;
}

std::vector<unsigned char> Group4Job()
{
  std::mt19937 random(5);
  // 200 x 150 pixels at one bit each are 30000 bits, or 3750 bytes; a row fills exactly 25 bytes,
  // so no row ends in padding bits.
  std::vector<unsigned char> bits((200 * 150 + 7) / 8);
  // About one byte in seven gets a random value and the others are 0, which leaves long runs
  // between short ones. The second draw happens only when the first is divisible by 7.
  for (unsigned char& byte : bits) byte = static_cast<unsigned char>(random() % 7 == 0 ? random() : 0);
  int size[2] = {200, 150};
  int capacity = 200 * 150;
  std::vector<unsigned char> coded(static_cast<size_t>(capacity));
  int length = 0, error = 0, rows = 0;
  CCITT_G4_enc(bits.data(), size, capacity, coded.data(), length, error);
  std::vector<unsigned char> decoded(bits.size());
  CCITT_G4_dec(coded.data(), length, size, decoded.data(), rows, error);
  // Only the first length bytes were produced by the encoder. The decoded bitmap is appended so
  // that both directions are compared.
  coded.resize(static_cast<size_t>(length));
  coded.insert(coded.end(), decoded.begin(), decoded.end());
  return coded;
}

std::vector<unsigned char> DitherJob()
{
  ImagePtr image = RandomImage(L, 6);
  PYXMMediaImageProcessor::Dither(*image, DitherJarvis, nullptr, 0, 1);
  std::vector<unsigned char> result = PixelBytes(*image);
  return result;
}

std::vector<unsigned char> MirrorAndGreyJob()
{
  ImagePtr image = RandomImage(RGB, 7);
  PYXMMediaImageProcessor::Mirror(*image, MirrorBoth, nullptr, 1);
  PYXMMediaImageProcessor::Grey(*image, GreyLightness, nullptr, 1);
  PYXMMediaImageProcessor::Filter(*image, FilterErode, 1, nullptr, 1);
  std::vector<unsigned char> result = PixelBytes(*image);
  return result;
}

TEST(ConcurrentOperations, EightKindsOfWorkAtOnceGiveTheirSerialResults)
{
  // Declared before the threads so that the folder outlives them: CompareJob reopens its files in
  // every round.
  const TempFolder folder;
  gFile1 = folder / "a.tif";
  gFile2 = folder / "b.tif";
  ASSERT_EQ(PYXWriteToFileSuccess, RandomImage(RGB, 8)->WriteToFile("TIFF", gFile1.c_str()));
  ASSERT_EQ(PYXWriteToFileSuccess, RandomImage(RGB, 9)->WriteToFile("TIFF", gFile2.c_str()));

  const Job jobs[] = {ToneJob, FilterJob, ResizeJob, DrawingJob, CompareJob, Group4Job, DitherJob, MirrorAndGreyJob};
  constexpr int kJobs = sizeof jobs / sizeof jobs[0];
  std::vector<std::vector<unsigned char>> expected;
  // The serial pass also finishes before any thread exists, so a failed assertion can return
  // without leaving a thread unjoined.
  for (const Job& job : jobs) {
    expected.push_back(job());
    ASSERT_FALSE(expected.back().empty());
  }

  // Each thread increments only its own element, and separate ints may be written at once without
  // a lock.
  std::vector<int> mismatches(kJobs, 0);
  std::vector<std::thread> threads;
  for (int j = 0; j < kJobs; ++j)
    threads.emplace_back([&, j] {
      for (int round = 0; round < kRounds; ++round) {
        // The threshold is process-wide; setting it while others dither
        // must be well defined (DitherJarvis does not read it).
        PYXMMediaImageProcessor::SetDitherThreshold(100 + round);
        if (jobs[j]() != expected[j]) ++mismatches[j];
      }
    });
  // The counts may be read only after all threads have been joined.
  for (std::thread& thread : threads) thread.join();
  for (int j = 0; j < kJobs; ++j) EXPECT_EQ(0, mismatches[j]) << "job " << j;
  PYXMMediaImageProcessor::SetDitherThreshold(127);
}

}  // namespace
