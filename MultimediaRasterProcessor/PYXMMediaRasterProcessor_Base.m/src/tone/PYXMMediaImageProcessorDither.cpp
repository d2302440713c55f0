// Dither: reduction of an image to the grey levels 0 and 255 by error
// diffusion or a plain threshold, optionally followed by packing to Bilevel;
// and the process-wide level of that threshold.
//
// Integer arithmetic throughout. The fixed kernels keep their errors in
// units of 1/D of a level (D being the kernel's divisor); the variable
// method in units of 1/2^22. Errors are signed 32-bit values.
#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "PYXMMediaImageProcessor.h"
#include "tone/PYXMMIVariableDitherTable.h"

namespace {

// The level of DitherThreshold: one byte, process-wide, written by
// SetDitherThreshold. Atomic so that concurrent calls are well defined;
// relaxed order is enough, as nothing else is published through it.
// Constant-initialised: it holds 127 before any code of the process runs.
constinit std::atomic<unsigned char> gDitherThreshold{127};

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

// The weight a kernel gives to the pixel iDx to the right, iDy rows down.
template <class Kernel>
constexpr int TapWeight(int iDx, int iDy)
{
  for (const Tap& tap : Kernel::kTaps) {
    if (tap.dy == iDy && tap.dx == iDx) return tap.weight;
  }
  return 0;
}

// The weight a kernel gives to the pixel iDx to the right on the same row.
template <class Kernel>
constexpr int SameRowWeight(int iDx)
{
  return TapWeight<Kernel>(iDx, 0);
}

// Whether every tap of a kernel's own row is one of the two that
// DiffuseFixed carries: one or two pixels to the right.
template <class Kernel>
constexpr bool SameRowTapsAreCarried()
{
  for (const Tap& tap : Kernel::kTaps) {
    if (tap.dy == 0 && tap.dx != 1 && tap.dx != 2) return false;
  }
  return true;
}

// Error diffusion with a fixed kernel over the w x h grey bytes, rows top
// to bottom, pixels left to right.
//
// The errors for the next one or two pixels of the row are carried in
// variables rather than in the row buffer: each pixel depends on the one
// before it, and a round trip through memory would sit on that chain. The
// rows below only collect errors, and are read a row later.
template <class Kernel>
void DiffuseFixed(unsigned char* ioGrey, int iWidth, int iHeight)
{
  constexpr int32_t kDivisor = Kernel::kDivisor;
  constexpr int32_t kLevel = 128 * kDivisor;
  constexpr int32_t kRight = SameRowWeight<Kernel>(1);
  constexpr int32_t kSecondRight = SameRowWeight<Kernel>(2);
  static_assert(SameRowTapsAreCarried<Kernel>());

  const std::size_t width = static_cast<std::size_t>(iWidth);
  const std::size_t stride = width + kLeftSpare + kRightSpare;
  std::vector<int32_t> store(stride * Kernel::kRows, 0);
  int32_t* rows[Kernel::kRows];
  for (int r = 0; r < Kernel::kRows; ++r) rows[r] = store.data() + r * stride + kLeftSpare;

  for (int y = 0; y < iHeight; ++y) {
    unsigned char* line = ioGrey + static_cast<std::size_t>(y) * width;
    const int32_t* const fromAbove = rows[0];
    int32_t carried = 0;      // what the two pixels before this one give to it
    int32_t carriedNext = 0;  // what the pixel before this one gives to the next
    for (int x = 0; x < iWidth; ++x) {
      const int32_t total = kDivisor * line[x] + fromAbove[x] + carried;
      // Truncation toward zero, as integer division gives it.
      const int32_t corrected = total / kDivisor;
      const int32_t output = total >= kLevel ? 255 : 0;
      line[x] = static_cast<unsigned char>(output);
      const int32_t error = corrected - output;
      carried = carriedNext + kRight * error;
      carriedNext = kSecondRight * error;
      for (const Tap& tap : Kernel::kTaps) {
        if (tap.dy > 0) rows[tap.dy][x + tap.dx] += tap.weight * error;
      }
    }
    // The finished row's buffer becomes the last one, cleared.
    int32_t* const recycled = rows[0];
    for (int r = 0; r + 1 < Kernel::kRows; ++r) rows[r] = rows[r + 1];
    rows[Kernel::kRows - 1] = recycled;
    std::fill(recycled - kLeftSpare, recycled - kLeftSpare + stride, 0);
  }
}

// Floyd-Steinberg reaches one row down and one pixel either side, so a
// row can run two pixels behind the row above it: by the time it reaches a
// pixel, the row above has passed the pixel above-right and every error the
// pixel receives is final. Rows are diffused kFloydSteinbergRowsInFlight at
// a time in that staggered order. Each row's pixels form a dependency chain
// (every pixel waits for the error of the one before it), and the chains of
// rows in flight are independent, so the processor overlaps them instead of
// waiting on one. Every pixel sums the same errors as when the rows are done
// one after another, and integer sums do not depend on their order, so the
// bytes are the same.
constexpr int kFloydSteinbergRowsInFlight = 4;
constexpr int kFloydSteinbergLag = 2;

static_assert(TapWeight<FloydSteinberg>(-1, 1) + TapWeight<FloydSteinberg>(0, 1) + TapWeight<FloydSteinberg>(1, 1) +
                      SameRowWeight<FloydSteinberg>(1) ==
                  FloydSteinberg::kDivisor,
              "the four taps diffused below are the whole kernel");

// Floyd-Steinberg's errors stay within 127 levels either way. By
// induction: if every error so far is within 127, a pixel receives at most
// 16 x 127 units (the weights sum to 16), its corrected level is within 127
// of its input level, and its error, the corrected level less 0 below 128
// or less 255 from 128 up, is within 127 again. So every total lies between
// these two, and the outcome of each is looked up rather than computed.
constexpr int32_t kFloydSteinbergLowestTotal = -127 * FloydSteinberg::kDivisor;
constexpr int32_t kFloydSteinbergHighestTotal = (255 + 127) * FloydSteinberg::kDivisor;

// The outcome of a total: its output level in the low byte, its error (the
// total truncated toward zero to a level, as integer division gives it,
// less the output) in the high byte.
struct FloydSteinbergOutcomes {
  int16_t ofTotal[kFloydSteinbergHighestTotal - kFloydSteinbergLowestTotal + 1];
};

constexpr FloydSteinbergOutcomes MakeFloydSteinbergOutcomes()
{
  FloydSteinbergOutcomes outcomes{};
  for (int32_t total = kFloydSteinbergLowestTotal; total <= kFloydSteinbergHighestTotal; ++total) {
    const int32_t corrected = total / FloydSteinberg::kDivisor;
    const int32_t output = total >= 128 * FloydSteinberg::kDivisor ? 255 : 0;
    outcomes.ofTotal[total - kFloydSteinbergLowestTotal] = static_cast<int16_t>((corrected - output) * 256 + output);
  }
  return outcomes;
}

constexpr FloydSteinbergOutcomes kFloydSteinbergOutcomes = MakeFloydSteinbergOutcomes();

// One row in flight: the error of its previous pixel and what the two
// previous pixels give below the previous one stay in registers; the row
// below is given its errors through a buffer slot once they are complete.
struct FloydSteinbergRow {
  unsigned char* line = nullptr;
  int32_t previousError = 0;
  int32_t belowPrevious = 0;
};

// Diffuses pixel iX of a row. ioErrors[iX] holds what the row above gives
// to the pixel; once read, the slot before it, now complete, receives what
// the row below gets under the previous pixel.
inline void DiffuseFloydSteinbergPixel(FloydSteinbergRow& ioRow, int32_t* ioErrors, int iX)
{
  const int32_t total = FloydSteinberg::kDivisor * ioRow.line[iX] + ioErrors[iX] +
                        SameRowWeight<FloydSteinberg>(1) * ioRow.previousError;
  assert(total >= kFloydSteinbergLowestTotal && total <= kFloydSteinbergHighestTotal);
  // An unsigned 32-bit index needs no widening on the way to an address.
  const uint32_t index = static_cast<uint32_t>(total - kFloydSteinbergLowestTotal);
  const int32_t outcome = kFloydSteinbergOutcomes.ofTotal[index];
  ioRow.line[iX] = static_cast<unsigned char>(outcome & 0xFF);
  const int32_t error = outcome >> 8;
  ioErrors[iX - 1] = ioRow.belowPrevious + TapWeight<FloydSteinberg>(-1, 1) * error;
  ioRow.belowPrevious = TapWeight<FloydSteinberg>(1, 1) * ioRow.previousError + TapWeight<FloydSteinberg>(0, 1) * error;
  ioRow.previousError = error;
}

// Rows iFirst to iFirst + kRows - 1, staggered. At step s, row r is at
// pixel s - kFloydSteinbergLag r. A row that has not started or has ended
// is skipped; the step after its last pixel hands the last slot below.
// ioErrors holds what row iFirst receives and ends holding what the row
// after the last one receives.
template <int kRows>
void DiffuseFloydSteinbergRows(unsigned char* ioGrey, int iWidth, int iFirst, int32_t* ioErrors)
{
  FloydSteinbergRow rows[kRows];
  for (int r = 0; r < kRows; ++r) rows[r].line = ioGrey + static_cast<std::size_t>(iFirst + r) * iWidth;

  const auto edgeStep = [&](int iStep) {
    for (int r = 0; r < kRows; ++r) {
      const int x = iStep - kFloydSteinbergLag * r;
      if (x >= 0 && x < iWidth) {
        DiffuseFloydSteinbergPixel(rows[r], ioErrors, x);
      } else if (x == iWidth) {
        ioErrors[iWidth - 1] = rows[r].belowPrevious;
      }
    }
  };
  constexpr int kSpan = kFloydSteinbergLag * (kRows - 1);
  int step = 0;
  for (; step < std::min(kSpan, iWidth); ++step) edgeStep(step);
  // Every row in flight is inside the image.
  for (; step < iWidth; ++step) {
    for (int r = 0; r < kRows; ++r) DiffuseFloydSteinbergPixel(rows[r], ioErrors, step - kFloydSteinbergLag * r);
  }
  for (; step <= iWidth + kSpan; ++step) edgeStep(step);
}

void DiffuseFloydSteinberg(unsigned char* ioGrey, int iWidth, int iHeight)
{
  if (iWidth <= 0 || iHeight <= 0) return;
  // One slot per pixel: what the row being diffused receives from the row
  // above, overwritten behind it with what the row below receives. The
  // spare slot before the first takes what falls off the left edge.
  std::vector<int32_t> store(static_cast<std::size_t>(iWidth) + 1, 0);
  int32_t* const errors = store.data() + 1;
  int y = 0;
  for (; y + kFloydSteinbergRowsInFlight <= iHeight; y += kFloydSteinbergRowsInFlight) {
    DiffuseFloydSteinbergRows<kFloydSteinbergRowsInFlight>(ioGrey, iWidth, y, errors);
  }
  for (; y < iHeight; ++y) DiffuseFloydSteinbergRows<1>(ioGrey, iWidth, y, errors);
}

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
      const int32_t total = WrappingAdd(level * PYXInternal::kPYXMMIVariableDitherOne, current[x]);
      // Shift with sign: the floor of the corrected level.
      const int32_t corrected = total >> PYXInternal::kPYXMMIVariableDitherShift;
      const int32_t output = corrected > 127 ? 255 : 0;
      line[x] = static_cast<unsigned char>(output);
      const int32_t error = corrected - output;
      const int32_t* weights = PYXInternal::kPYXMMIVariableDitherTable[level <= 127 ? level : 255 - level];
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
    case DitherFloydSteinberg: DiffuseFloydSteinberg(ioGrey, iWidth, iHeight); return true;
    case DitherShiauFan: DiffuseFixed<ShiauFan>(ioGrey, iWidth, iHeight); return true;
    case DitherJarvis: DiffuseFixed<JarvisJudiceNinke>(ioGrey, iWidth, iHeight); return true;
    case DitherStucki: DiffuseFixed<Stucki>(ioGrey, iWidth, iHeight); return true;
    case DitherVariable: DiffuseVariable(ioGrey, iWidth, iHeight); return true;
    case DitherThreshold:
      ApplyThreshold(ioGrey, static_cast<std::size_t>(iWidth) * static_cast<std::size_t>(iHeight),
                     gDitherThreshold.load(std::memory_order_relaxed));
      return true;
  }
  return false;
}

}  // namespace

void PYXMMediaImageProcessor::SetDitherThreshold(int iThreshold)
{
  gDitherThreshold.store(static_cast<unsigned char>(iThreshold & 0xFF), std::memory_order_relaxed);
}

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
