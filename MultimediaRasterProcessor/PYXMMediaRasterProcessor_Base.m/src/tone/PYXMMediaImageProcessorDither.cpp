// Dither: reduction of an image to the grey levels 0 and 255 by error
// diffusion or a plain threshold, optionally followed by packing to Bilevel.
//
// Integer arithmetic throughout. The fixed kernels keep their errors in
// units of 1/D of a level (D being the kernel's divisor); the variable
// method in units of 1/2^22. Errors are signed 32-bit values.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "PYXMMediaImageProcessor.h"
#include "frame/PYXDitherThreshold.h"

namespace {

// One neighbour of a fixed kernel: column offset, row offset (0 this row,
// 1 the next, 2 the one after) and weight in units of 1/D.
struct Tap {
  int dx;
  int dy;
  int weight;
};

struct FloydSteinberg {
  static constexpr int kDivisor = 16;
  static constexpr int kRows = 2;
  static constexpr Tap kTaps[] = {{1, 0, 7}, {-1, 1, 3}, {0, 1, 5}, {1, 1, 1}};
};

struct ShiauFan {
  static constexpr int kDivisor = 16;
  static constexpr int kRows = 2;
  static constexpr Tap kTaps[] = {{1, 0, 8}, {-3, 1, 1}, {-2, 1, 1}, {-1, 1, 2}, {0, 1, 4}};
};

struct JarvisJudiceNinke {
  static constexpr int kDivisor = 48;
  static constexpr int kRows = 3;
  static constexpr Tap kTaps[] = {
      {1, 0, 7},  {2, 0, 5},                                         // this row
      {-2, 1, 3}, {-1, 1, 5}, {0, 1, 7}, {1, 1, 5}, {2, 1, 3},  // next row
      {-2, 2, 1}, {-1, 2, 3}, {0, 2, 5}, {1, 2, 3}, {2, 2, 1},  // row after
  };
};

struct Stucki {
  static constexpr int kDivisor = 42;
  static constexpr int kRows = 3;
  static constexpr Tap kTaps[] = {
      {1, 0, 8},  {2, 0, 4},                                         // this row
      {-2, 1, 2}, {-1, 1, 4}, {0, 1, 8}, {1, 1, 4}, {2, 1, 2},  // next row
      {-2, 2, 1}, {-1, 2, 2}, {0, 2, 4}, {1, 2, 2}, {2, 2, 1},  // row after
  };
};

template <class Kernel>
constexpr int TotalWeight()
{
  int total = 0;
  for (const Tap& tap : Kernel::kTaps) total += tap.weight;
  return total;
}

// The weights of each kernel spread exactly one whole error, which also
// bounds every accumulated error to a few levels' worth of units.
static_assert(TotalWeight<FloydSteinberg>() == FloydSteinberg::kDivisor);
static_assert(TotalWeight<ShiauFan>() == ShiauFan::kDivisor);
static_assert(TotalWeight<JarvisJudiceNinke>() == JarvisJudiceNinke::kDivisor);
static_assert(TotalWeight<Stucki>() == Stucki::kDivisor);

// Spare accumulator slots beside each row: the kernels reach three pixels
// to the left and two to the right. What lands there is never read.
constexpr int kLeftSpare = 3;
constexpr int kRightSpare = 2;

// Error diffusion with a fixed kernel over the w x h grey bytes, rows top
// to bottom, pixels left to right.
template <class Kernel>
void DiffuseFixed(unsigned char* ioGrey, int iWidth, int iHeight)
{
  constexpr int32_t kDivisor = Kernel::kDivisor;
  constexpr int32_t kLevel = 128 * kDivisor;
  const std::size_t width = static_cast<std::size_t>(iWidth);
  const std::size_t stride = width + kLeftSpare + kRightSpare;
  std::vector<int32_t> store(stride * Kernel::kRows, 0);
  int32_t* rows[Kernel::kRows];
  for (int r = 0; r < Kernel::kRows; ++r) rows[r] = store.data() + r * stride + kLeftSpare;

  for (int y = 0; y < iHeight; ++y) {
    unsigned char* line = ioGrey + static_cast<std::size_t>(y) * width;
    int32_t* const current = rows[0];
    for (int x = 0; x < iWidth; ++x) {
      const int32_t total = kDivisor * line[x] + current[x];
      // Truncation toward zero, as integer division gives it.
      const int32_t corrected = total / kDivisor;
      const int32_t output = total >= kLevel ? 255 : 0;
      line[x] = static_cast<unsigned char>(output);
      const int32_t error = corrected - output;
      for (const Tap& tap : Kernel::kTaps) rows[tap.dy][x + tap.dx] += tap.weight * error;
    }
    // The finished row's buffer becomes the last one, cleared.
    int32_t* const recycled = rows[0];
    for (int r = 0; r + 1 < Kernel::kRows; ++r) rows[r] = rows[r + 1];
    rows[Kernel::kRows - 1] = recycled;
    std::fill(recycled - kLeftSpare, recycled - kLeftSpare + stride, 0);
  }
}

// Coefficients of the variable method for the input levels 0 to 127 (level
// v above 127 uses row 255 - v): to the next pixel in the direction of
// travel, to the pixel of the next row one step behind, and to the pixel
// directly below, in units of 1/2^22. Each row sums to 2^22.
constexpr int32_t kVariableCoefficients[128][3] = {
    {3029219, 0, 1165085}, {1572864, 0, 2621440}, {381300, 0, 3813004}, {2669102, 0, 1525202},  // 0-3
    {2581110, 0, 1613194}, {2527337, 161319, 1505648}, {2473564, 322639, 1398101}, {2419791, 483958, 1290555},  // 4-7
    {2366018, 645278, 1183008}, {2312245, 806597, 1075462}, {2258471, 967916, 967917}, {2245028, 1003765, 945511},  // 8-11
    {2231585, 1039614, 923105}, {2218142, 1075463, 900699}, {2204698, 1111311, 878295}, {2191255, 1147160, 855889},  // 12-15
    {2177812, 1183009, 833483}, {2164368, 1218858, 811078}, {2150925, 1254706, 788673}, {2137482, 1290555, 766267},  // 16-19
    {2124039, 1326404, 743861}, {2110595, 1362253, 721456}, {2097152, 1398101, 699051}, {2058633, 1343889, 791782},  // 20-23
    {2020114, 1289677, 884513}, {1981595, 1235465, 977244}, {1943076, 1181253, 1069975}, {1904556, 1127041, 1162707},  // 24-27
    {1866037, 1072829, 1255438}, {1827518, 1018617, 1348169}, {1788999, 964405, 1440900}, {1750480, 910193, 1533631},  // 28-31
    {1711960, 855980, 1626364}, {1723998, 894767, 1575539}, {1736035, 933554, 1524715}, {1748072, 972340, 1473892},  // 32-35
    {1760110, 1011127, 1423067}, {1772147, 1049913, 1372244}, {1784184, 1088700, 1321420}, {1796221, 1127487, 1270596},  // 36-39
    {1808259, 1166273, 1219772}, {1820296, 1205060, 1168948}, {1832333, 1243847, 1118124}, {1844370, 1282633, 1067301},  // 40-43
    {1856408, 1321420, 1016476}, {1868445, 1360206, 965653}, {1880482, 1398993, 914829}, {1892519, 1437780, 864005},  // 44-47
    {1904556, 1476566, 813182}, {1916594, 1515353, 762357}, {1928631, 1554139, 711534}, {1940668, 1592926, 660710},  // 48-51
    {1952705, 1631713, 609886}, {1964743, 1670499, 559062}, {1976780, 1709286, 508238}, {1988817, 1748072, 457415},  // 52-55
    {2000854, 1786859, 406591}, {2012891, 1825646, 355767}, {2024929, 1864432, 304943}, {2036966, 1903219, 254119},  // 56-59
    {2049003, 1942006, 203295}, {2061040, 1980792, 152472}, {2073078, 2019579, 101647}, {2085115, 2058365, 50824},  // 60-63
    {2097152, 2097152, 0}, {2036657, 2117317, 40330}, {1976162, 2137482, 80660}, {1915668, 2157647, 120989},  // 64-67
    {1855173, 2177812, 161319}, {1794678, 2197977, 201649}, {1734183, 2218142, 241979}, {1673689, 2238306, 282309},  // 68-71
    {1613193, 2258471, 322640}, {1849796, 1946587, 397921}, {2086397, 1634703, 473204}, {2322999, 1322819, 548486},  // 72-75
    {2559601, 1010935, 623768}, {2796202, 699050, 699052}, {2796203, 699051, 699050}, {2796203, 699051, 699050},  // 76-79
    {2796203, 699051, 699050}, {2796203, 699051, 699050}, {2796203, 699051, 699050}, {2796203, 699051, 699050},  // 80-83
    {2796203, 699051, 699050}, {2796202, 699050, 699052}, {2726298, 754975, 713031}, {2656393, 810899, 727012},  // 84-87
    {2586487, 866823, 740994}, {2516582, 922747, 754975}, {2446677, 978671, 768956}, {2376772, 1034595, 782937},  // 88-91
    {2306867, 1090519, 796918}, {2236962, 1146443, 810899}, {2167057, 1202367, 824880}, {2097152, 1258291, 838861},  // 92-95
    {2097152, 1258291, 838861}, {2097152, 1258291, 838861}, {2097152, 1258291, 838861}, {2097152, 1258291, 838861},  // 96-99
    {2097152, 1258291, 838861}, {2097152, 1258291, 838861}, {2097152, 1258291, 838861}, {2097152, 1258291, 838861},  // 100-103
    {2097152, 1258291, 838861}, {2097152, 1258291, 838861}, {2097152, 1258291, 838861}, {2097152, 1258291, 838861},  // 104-107
    {2132105, 1230329, 831870}, {2167057, 1202367, 824880}, {2202010, 1174405, 817889}, {2236962, 1146443, 810899},  // 108-111
    {2271915, 1118481, 803908}, {2306867, 1090519, 796918}, {2341820, 1062557, 789927}, {2376772, 1034595, 782937},  // 112-115
    {2411725, 1006633, 775946}, {2446677, 978671, 768956}, {2481630, 950709, 761965}, {2516582, 922747, 754975},  // 116-119
    {2551535, 894785, 747984}, {2586487, 866823, 740994}, {2621440, 838861, 734003}, {2656393, 810899, 727012},  // 120-123
    {2691345, 782937, 720022}, {2726298, 754975, 713031}, {2761250, 727013, 706041}, {2796202, 699050, 699052},  // 124-127
};

constexpr int kVariableShift = 22;
constexpr int32_t kVariableOne = int32_t{1} << kVariableShift;

constexpr bool EveryVariableRowSumsToOne()
{
  for (const auto& row : kVariableCoefficients) {
    if (row[0] + row[1] + row[2] != kVariableOne) return false;
  }
  return true;
}
static_assert(EveryVariableRowSumsToOne());

// The variable method's weights do not add up to one per receiving pixel,
// so on an adversarial image its errors can outgrow 32 bits. They then wrap
// as two's-complement 32-bit values, which is defined here and is what the
// method's 32-bit arithmetic gives.
int32_t WrappingAdd(int32_t iA, int32_t iB)
{
  return static_cast<int32_t>(static_cast<uint32_t>(iA) + static_cast<uint32_t>(iB));
}

int32_t WrappingMultiply(int32_t iA, int32_t iB)
{
  return static_cast<int32_t>(static_cast<uint32_t>(iA) * static_cast<uint32_t>(iB));
}

// Serpentine error diffusion: even rows left to right, odd rows right to
// left, with per-level weights.
void DiffuseVariable(unsigned char* ioGrey, int iWidth, int iHeight)
{
  const std::size_t width = static_cast<std::size_t>(iWidth);
  // One spare slot each side: the next pixel past either end of a row, and
  // the pixel behind the first one.
  const std::size_t stride = width + 2;
  std::vector<int32_t> store(2 * stride, 0);
  int32_t* current = store.data() + 1;
  int32_t* next = store.data() + stride + 1;

  for (int y = 0; y < iHeight; ++y) {
    unsigned char* line = ioGrey + static_cast<std::size_t>(y) * width;
    const bool forward = (y % 2) == 0;
    const int step = forward ? 1 : -1;
    int x = forward ? 0 : iWidth - 1;
    for (int i = 0; i < iWidth; ++i, x += step) {
      const int32_t level = line[x];
      const int32_t total = WrappingAdd(level * kVariableOne, current[x]);
      // Shift with sign: the floor of the corrected level.
      const int32_t corrected = total >> kVariableShift;
      const int32_t output = corrected > 127 ? 255 : 0;
      line[x] = static_cast<unsigned char>(output);
      const int32_t error = corrected - output;
      const int32_t* weights = kVariableCoefficients[level <= 127 ? level : 255 - level];
      current[x + step] = WrappingAdd(current[x + step], WrappingMultiply(weights[0], error));
      next[x - step] = WrappingAdd(next[x - step], WrappingMultiply(weights[1], error));
      next[x] = WrappingAdd(next[x], WrappingMultiply(weights[2], error));
    }
    std::swap(current, next);
    std::fill(next - 1, next - 1 + stride, 0);
  }
}

void ApplyThreshold(unsigned char* ioGrey, std::size_t iCount, unsigned char iThreshold)
{
  for (std::size_t i = 0; i < iCount; ++i) ioGrey[i] = ioGrey[i] > iThreshold ? 255 : 0;
}

// Runs method iType over the grey bytes; false for an unknown type.
bool RunMethod(unsigned char* ioGrey, int iWidth, int iHeight, PYXMMIDitherType iType)
{
  switch (iType) {
    case DitherFloydSteinberg: DiffuseFixed<FloydSteinberg>(ioGrey, iWidth, iHeight); return true;
    case DitherShiauFan: DiffuseFixed<ShiauFan>(ioGrey, iWidth, iHeight); return true;
    case DitherJarvis: DiffuseFixed<JarvisJudiceNinke>(ioGrey, iWidth, iHeight); return true;
    case DitherStucki: DiffuseFixed<Stucki>(ioGrey, iWidth, iHeight); return true;
    case DitherVariable: DiffuseVariable(ioGrey, iWidth, iHeight); return true;
    case DitherThreshold:
      ApplyThreshold(ioGrey, static_cast<std::size_t>(iWidth) * static_cast<std::size_t>(iHeight),
                     PYXGetDitherThreshold());
      return true;
  }
  return false;
}

}  // namespace

HRESULT PYXMMediaImageProcessor::Dither(PYXPixelImage& ioImage, PYXMMIDitherType iType, PYXMMIProgress,
                                        unsigned char iMakeBilevel, unsigned char iApply)
{
  // Already two levels: the answer-only test is the only one there is.
  if (ioImage.GetFormat() == Bilevel) return iApply ? S_OK : E_FAIL;

  // The conversion's result is not needed: a failed one leaves no grey
  // buffer, which is the test that follows.
  ioImage.ChangeFormat(L);
  unsigned char* grey = ioImage.GetPixelsToModify();
  if (!grey) return E_FAIL;
  int width = 0;
  int height = 0;
  ioImage.GetSize(width, height);

  const bool done = RunMethod(grey, width, height, iType);
  // Packing follows even an unknown type, whose image stays undithered grey.
  if (iMakeBilevel) ioImage.ChangeFormat(Bilevel);
  return done ? S_OK : E_FAIL;
}
