// The filter dispatcher, the 3 x 3 kernel engine with its weight tables,
// and the raw RGBA kernel helpers.
#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <utility>
#include <vector>

#include "PYXMMediaImageProcessor.h"
#include "filters/PYXFilterRowHelpers.h"
#include "filters/PYXNonLinearFilters.h"

// The kernel engines are compiled once per instruction set: Highway's
// foreach_target includes this file again for each. The window engine's
// loops, written once, are vectorised by the compiler for each target with
// the same operations per lane; the separable engine is written with
// Highway's operations. The emulated target is the baseline build.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "filters/PYXMMediaImageProcessorFilter.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace PYXKernelFilterVectors {
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;
using std::ptrdiff_t;

// The fractions of the tables as single-precision floats. Each bit pattern
// is the one the stored results were made with: the centre of the
// Laplacian, 0xC0DA8279, is one step closer to zero than the float nearest
// to -(4 + 4 sqrt(0.5)), so its table sums to about 2.4e-7, not to 0.
constexpr float kNinth = 0x1.c71c72p-4f;             // 1/9
constexpr float kTenth = 0x1.99999ap-4f;             // 0.1
constexpr float kFifth = 0x1.99999ap-3f;             // 0.2
constexpr float kSixth = 0x1.555556p-3f;             // 1/6
constexpr float kFiveThirds = 0x1.aaaaaap+0f;        // 5/3
constexpr float kRootHalf = 0x1.6a09e6p-1f;          // sqrt(0.5)
constexpr float kLaplacianCentre = -0x1.b504f2p+2f;  // -(4 + 4 sqrt(0.5)), -6.828427
static_assert(std::bit_cast<std::uint32_t>(kNinth) == 0x3DE38E39u);
static_assert(std::bit_cast<std::uint32_t>(kTenth) == 0x3DCCCCCDu);
static_assert(std::bit_cast<std::uint32_t>(kFifth) == 0x3E4CCCCDu);
static_assert(std::bit_cast<std::uint32_t>(kSixth) == 0x3E2AAAABu);
static_assert(std::bit_cast<std::uint32_t>(kFiveThirds) == 0x3FD55555u);
static_assert(std::bit_cast<std::uint32_t>(kRootHalf) == 0x3F3504F3u);
static_assert(std::bit_cast<std::uint32_t>(kLaplacianCentre) == 0xC0DA8279u);

// Nine weights in row order: row above (left, centre, right), the pixel's
// own row, row below. They are used as they stand: no divisor, no offset.
using Kernel = std::array<float, 9>;

constexpr Kernel kKernels[] = {
    // K0, FilterMean
    {kNinth, kNinth, kNinth,   // above
     kNinth, kNinth, kNinth,   // own
     kNinth, kNinth, kNinth},  // below
    // K1, FilterSmoothLight
    {kTenth, kTenth, kTenth,   // above
     kTenth, kFifth, kTenth,   // own
     kTenth, kTenth, kTenth},  // below
    // K2, FilterGaussian
    {0.0625f, 0.125f, 0.0625f,   // above
     0.125f, 0.25f, 0.125f,      // own
     0.0625f, 0.125f, 0.0625f},  // below
    // K3, FilterSoften
    {0.0625f, 0.0625f, 0.0625f,   // above
     0.0625f, 0.5f, 0.0625f,      // own
     0.0625f, 0.0625f, 0.0625f},  // below
    // K4, FilterSharpenLight
    {0.0f, -0.0625f, 0.0f,       // above
     -0.0625f, 1.25f, -0.0625f,  // own
     0.0f, -0.0625f, 0.0f},      // below
    // K5, FilterSharpenMedium
    {0.0f, -kSixth, 0.0f,            // above
     -kSixth, kFiveThirds, -kSixth,  // own
     0.0f, -kSixth, 0.0f},           // below
    // K6, FilterSharpen
    {0.0f, -1.0f, 0.0f,   // above
     -1.0f, 5.0f, -1.0f,  // own
     0.0f, -1.0f, 0.0f},  // below
    // K7, FilterSharpenStrong
    {1.0f, -2.0f, 1.0f,   // above
     -2.0f, 5.0f, -2.0f,  // own
     1.0f, -2.0f, 1.0f},  // below
    // K8, FilterAntialias: the weights of K2 under a type of its own
    {0.0625f, 0.125f, 0.0625f,   // above
     0.125f, 0.25f, 0.125f,      // own
     0.0625f, 0.125f, 0.0625f},  // below
    // K9, FilterSharpenAll
    {-1.0f, -1.0f, -1.0f,   // above
     -1.0f, 9.0f, -1.0f,    // own
     -1.0f, -1.0f, -1.0f},  // below
    // K10, FilterSobelHorizontal
    {1.0f, 2.0f, 1.0f,      // above
     0.0f, 0.0f, 0.0f,      // own
     -1.0f, -2.0f, -1.0f},  // below
    // K11, FilterSobelVertical
    {-1.0f, 0.0f, 1.0f,   // above
     -2.0f, 0.0f, 2.0f,   // own
     -1.0f, 0.0f, 1.0f},  // below
    // K12, FilterPrewittHorizontal
    {1.0f, 1.0f, 1.0f,      // above
     0.0f, 0.0f, 0.0f,      // own
     -1.0f, -1.0f, -1.0f},  // below
    // K13, FilterPrewittVertical
    {1.0f, 0.0f, -1.0f,   // above
     1.0f, 0.0f, -1.0f,   // own
     1.0f, 0.0f, -1.0f},  // below
    // K14, FilterLaplacian
    {kRootHalf, 1.0f, kRootHalf,    // above
     1.0f, kLaplacianCentre, 1.0f,  // own
     kRootHalf, 1.0f, kRootHalf},   // below
};

// Most tables have weights n / 2^shift with small integers n (shift 0 or
// 4). For them the single-precision sum is exact: every product n x / 2^shift
// has at most 15 significant bits, and every partial sum is a multiple of
// 2^-shift no larger than 255 sum|n| / 2^shift, which stays below 2^15 /
// 2^shift, so nothing is ever rounded. The float sum then equals S / 2^shift
// for the integer S = sum of n x, and its stored byte is
// min(max(S, 0) >> shift, 255): the same bytes from 16-bit integers, twice
// as many per vector and with no conversions. Which tables qualify is
// decided here at compile time from the float weights themselves.
struct ExactForm {
  bool exact;
  int shift;
  int numerators[9];
};

constexpr ExactForm ExactFormOf(const Kernel& iKernel)
{
  for (int shift : {0, 4}) {
    ExactForm form{true, shift, {}};
    int magnitude = 0;
    for (int i = 0; i < 9 && form.exact; ++i) {
      const float scaled = iKernel[i] * static_cast<float>(1 << shift);
      // Weights here are small, so the conversion below is in range.
      const int numerator = static_cast<int>(scaled);
      form.exact = static_cast<float>(numerator) == scaled;
      form.numerators[i] = numerator;
      magnitude += numerator < 0 ? -numerator : numerator;
    }
    if (form.exact && 255 * magnitude < (1 << 15)) return form;
  }
  return {false, 0, {}};
}

constexpr int kTableCount = 15;
static_assert(std::size(kKernels) == kTableCount);

template <std::size_t... I>
constexpr std::array<ExactForm, kTableCount> ExactForms(std::index_sequence<I...>)
{
  return {ExactFormOf(kKernels[I])...};
}
constexpr std::array<ExactForm, kTableCount> kExactForms = ExactForms(std::make_index_sequence<kTableCount>());
static_assert(kExactForms[2].exact && kExactForms[2].shift == 4, "FilterGaussian takes the integer path");
static_assert(!kExactForms[0].exact, "FilterMean must round like its floats");

// Some of those tables are outer products, numerators n = r c^T of a
// column r and a row c of integers (FilterGaussian: 1 2 1 by 1 2 1). Their
// integer sum S is then the row weights c applied to the column sums
// V = r0 above + r1 own + r2 below, five additions and shifts in place of
// nine products. The order changes nothing: every partial sum is an exact
// integer, |V| <= 255 sum|r| and each sum of weighted V within
// 255 sum|r| sum|c| = 255 sum|n| < 2^15, the bound ExactFormOf checked, so
// 16-bit lanes hold them all and S is the same number.
struct SeparableForm {
  bool separable;
  int column[3];  // r: above, own, below
  int row[3];     // c: left, centre, right
};

constexpr SeparableForm SeparableFormOf(const ExactForm& iForm)
{
  if (!iForm.exact) return {};
  int pivot = 0;
  while (pivot < 9 && iForm.numerators[pivot] == 0) ++pivot;
  if (pivot == 9) return {};
  const int pivotRow = pivot / 3;
  const int pivotColumn = pivot % 3;
  SeparableForm form{true, {}, {}};
  for (int j = 0; j < 3; ++j) form.row[j] = iForm.numerators[3 * pivotRow + j];
  for (int i = 0; i < 3; ++i) {
    const int n = iForm.numerators[3 * i + pivotColumn];
    if (n % iForm.numerators[pivot] != 0) return {};
    form.column[i] = n / iForm.numerators[pivot];
  }
  for (int i = 0; i < 9; ++i)
    if (form.column[i / 3] * form.row[i % 3] != iForm.numerators[i]) return {};
  return form;
}

template <std::size_t... I>
constexpr std::array<SeparableForm, kTableCount> SeparableForms(std::index_sequence<I...>)
{
  return {SeparableFormOf(kExactForms[I])...};
}
constexpr std::array<SeparableForm, kTableCount> kSeparableForms =
    SeparableForms(std::make_index_sequence<kTableCount>());
static_assert(kSeparableForms[2].separable, "FilterGaussian sums columns first");
static_assert(!kSeparableForms[3].separable, "FilterSoften is no outer product");

template <typename Sample>
inline void ConvertSpan(const unsigned char* __restrict iBytes, Sample* __restrict oSamples, ptrdiff_t iFirst,
                        ptrdiff_t iCount)
{
  for (ptrdiff_t k = iFirst; k < iFirst + iCount; ++k) oSamples[k] = static_cast<Sample>(iBytes[k]);
}

// Fills positions 0 and width + 1 of a widened row, whose pixel positions
// 1 to width are filled, with the first and last pixel, channel by channel.
template <typename Sample>
void RepeatEdgePixels(Sample* ioWidened, ptrdiff_t iRowLength, ptrdiff_t iChannels)
{
  for (ptrdiff_t c = 0; c < iChannels; ++c) {
    ioWidened[c] = ioWidened[iChannels + c];
    ioWidened[iRowLength + iChannels + c] = ioWidened[iRowLength + c];
  }
}

// One image row at pixel positions 1 to width, the edge pixels repeated.
template <typename Sample>
void LoadWidenedRow(const unsigned char* iRow, Sample* oWidened, ptrdiff_t iRowLength, ptrdiff_t iChannels)
{
  PYXRunInBlocks<ConvertSpan<Sample>>(iRowLength, iRow, oWidened + iChannels);
  RepeatEdgePixels(oWidened, iRowLength, iChannels);
}

// In both spans, element k of a row (pixel k / channels) has its left
// neighbours at k in the widened rows, itself at k + channels, its right
// ones at k + 2 channels.
inline void FloatKernelSpan(const float* __restrict iAbove, const float* __restrict iOwn,
                            const float* __restrict iBelow, unsigned char* __restrict oRow, ptrdiff_t iChannels,
                            const float* __restrict iWeights, ptrdiff_t iFirst, ptrdiff_t iCount)
{
  const float w0 = iWeights[0], w1 = iWeights[1], w2 = iWeights[2];
  const float w3 = iWeights[3], w4 = iWeights[4], w5 = iWeights[5];
  const float w6 = iWeights[6], w7 = iWeights[7], w8 = iWeights[8];
  const ptrdiff_t c1 = iChannels;
  const ptrdiff_t c2 = 2 * iChannels;
  for (ptrdiff_t k = iFirst; k < iFirst + iCount; ++k) {
    // Nine single-precision products added left to right, never fused (the
    // build forbids contraction): the stored results depend on that order
    // and rounding; a flat 255 under FilterMean gives 254.99998, stored 254.
    const float sum = w0 * iAbove[k] + w1 * iAbove[k + c1] + w2 * iAbove[k + c2] + w3 * iOwn[k] + w4 * iOwn[k + c1] +
                      w5 * iOwn[k + c2] + w6 * iBelow[k] + w7 * iBelow[k + c1] + w8 * iBelow[k + c2];
    oRow[k] = PYXClampToByte(sum);
  }
}

template <int Table>
inline void ExactKernelSpan(const std::int16_t* __restrict iAbove, const std::int16_t* __restrict iOwn,
                            const std::int16_t* __restrict iBelow, unsigned char* __restrict oRow, ptrdiff_t iChannels,
                            ptrdiff_t iFirst, ptrdiff_t iCount)
{
  constexpr ExactForm kForm = kExactForms[Table];
  static_assert(kForm.exact);
  constexpr int n0 = kForm.numerators[0], n1 = kForm.numerators[1], n2 = kForm.numerators[2];
  constexpr int n3 = kForm.numerators[3], n4 = kForm.numerators[4], n5 = kForm.numerators[5];
  constexpr int n6 = kForm.numerators[6], n7 = kForm.numerators[7], n8 = kForm.numerators[8];
  const ptrdiff_t c1 = iChannels;
  const ptrdiff_t c2 = 2 * iChannels;
  for (ptrdiff_t k = iFirst; k < iFirst + iCount; ++k) {
    // The sum fits 16 bits (see ExactForm); saying so lets the compiler
    // keep every lane at 16 bits.
    const std::int16_t sum = static_cast<std::int16_t>(n0 * iAbove[k] + n1 * iAbove[k + c1] + n2 * iAbove[k + c2] +
                                                       n3 * iOwn[k] + n4 * iOwn[k + c1] + n5 * iOwn[k + c2] +
                                                       n6 * iBelow[k] + n7 * iBelow[k + c1] + n8 * iBelow[k + c2]);
    const std::int16_t level = static_cast<std::int16_t>(std::max<std::int16_t>(sum, 0) >> kForm.shift);
    oRow[k] = static_cast<unsigned char>(std::min<std::int16_t>(level, 255));
  }
}

// One output row. No target fuses a multiply and an add: the build forbids
// contraction.
template <typename Sample, auto Span, typename... SpanArgs>
void KernelRow(const Sample* iAbove, const Sample* iOwn, const Sample* iBelow,
                                     unsigned char* oRow, ptrdiff_t iRowLength, ptrdiff_t iChannels,
                                     SpanArgs... iSpanArgs)
{
  PYXRunInBlocks<Span, 32>(iRowLength, iAbove, iOwn, iBelow, oRow, iChannels, iSpanArgs...);
}

// An L, LA, RGB or RGBA image as the engines walk it.
struct Layout {
  unsigned char* pixels;
  int height;
  ptrdiff_t channels;
  ptrdiff_t rowLength;  // width times channels
};

// False where the engines refuse the image.
bool GetLayout(PYXPixelImage& ioImage, Layout& oLayout)
{
  unsigned char* pixels = ioImage.GetPixelsToModify();
  int width = 0;
  int height = 0;
  ioImage.GetSize(width, height);
  if (!pixels || width < 1 || height < 1) return false;
  const PYXPixelImageFormat format = ioImage.GetFormat();
  if (!PYXIsByteFormat(format)) return false;
  const ptrdiff_t channels = PYXChannelCount(format);
  oLayout = Layout{pixels, height, channels, width * channels};
  return true;
}

// iCount passes of iEngine over the rows, every channel (alpha too) weighed
// alike, the edge pixels repeated: iEngine.StartPass() before each pass,
// iEngine.Row(y) for each row in order, then the progress.
template <typename Engine>
HRESULT RunPasses(const Layout& iLayout, Engine& ioEngine, int iCount, PYXMMIProgress iProgress)
{
  if (iProgress) iProgress(0.0f);
  // 1 / (passes x rows), formed in double so that the product can neither
  // overflow nor round, then added up in single precision.
  const float step = static_cast<float>(1.0 / (static_cast<double>(iCount) * iLayout.height));
  float done = 0.0f;
  for (int pass = 0; pass < iCount; ++pass) {
    ioEngine.StartPass();
    for (int y = 0; y < iLayout.height; ++y) {
      ioEngine.Row(y);
      done += step;
      if (iProgress) iProgress(done);
    }
  }
  if (iProgress) iProgress(1.0f);
  return S_OK;
}

// The general engine: three widened rows of Sample in a window; Span
// computes a stretch of one output row from them, with iSpanArgs after the
// channel count.
template <typename Sample, auto Span, typename... SpanArgs>
class WindowEngine {
 public:
  WindowEngine(const Layout& iLayout, SpanArgs... iSpanArgs)
      : _layout(iLayout),
        _widenedLength(iLayout.rowLength + 2 * iLayout.channels),
        _rows(3 * _widenedLength),
        _spanArgs(iSpanArgs...)
  {
  }

  void StartPass()
  {
    _above = _rows.data();
    _own = _above + _widenedLength;
    _below = _own + _widenedLength;
    LoadWidenedRow(_layout.pixels, _own, _layout.rowLength, _layout.channels);
    std::copy_n(_own, _widenedLength, _above);
  }

  void Row(int iY)
  {
    unsigned char* row = _layout.pixels + iY * _layout.rowLength;
    // Row y + 1 is taken before row y is written, and row y - 1 is held
    // in the window, so a pass sees only its own input.
    if (iY + 1 < _layout.height) {
      LoadWidenedRow(row + _layout.rowLength, _below, _layout.rowLength, _layout.channels);
    } else {
      std::copy_n(_own, _widenedLength, _below);
    }
    std::apply(
        [&](SpanArgs... iArgs) {
          KernelRow<Sample, Span>(_above, _own, _below, row, _layout.rowLength, _layout.channels, iArgs...);
        },
        _spanArgs);
    Sample* reused = _above;
    _above = _own;
    _own = _below;
    _below = reused;
  }

 private:
  Layout _layout;
  ptrdiff_t _widenedLength;
  std::vector<Sample> _rows;
  std::tuple<SpanArgs...> _spanArgs;
  Sample* _above = nullptr;
  Sample* _own = nullptr;
  Sample* _below = nullptr;
};

// n x iValue for a small constant n, by additions where they do.
template <int n, class D, class V>
HWY_INLINE V Times(D d, V iValue)
{
  if constexpr (n == 0) {
    return hn::Zero(d);
  } else if constexpr (n == 1) {
    return iValue;
  } else if constexpr (n == -1) {
    return hn::Neg(iValue);
  } else if constexpr (n == 2) {
    return hn::Add(iValue, iValue);
  } else {
    return hn::Mul(iValue, hn::Set(d, static_cast<std::int16_t>(n)));
  }
}

// The engine of the separable tables (SeparableForm): each row's column
// sums V, widened like the rows of the window engine, straight from the
// bytes, then the row weights over them. Only the bytes of row y - 1 need
// keeping, as row y is written in place.
template <int Table>
class SeparableEngine {
 public:
  explicit SeparableEngine(const Layout& iLayout)
      : _layout(iLayout), _previous(iLayout.rowLength), _sums(iLayout.rowLength + 2 * iLayout.channels)
  {
  }

  void StartPass() {}

  void Row(int iY)
  {
    const ptrdiff_t length = _layout.rowLength;
    const ptrdiff_t channels = _layout.channels;
    unsigned char* row = _layout.pixels + iY * length;
    // The row above row 0 is row 0 itself, the row below the last the last.
    const unsigned char* above = iY > 0 ? _previous.data() : row;
    const unsigned char* below = iY + 1 < _layout.height ? row + length : row;
    std::int16_t* sums = _sums.data();
    ColumnSums(above, row, below, sums + channels, length);
    RepeatEdgePixels(sums, length, channels);
    std::copy_n(row, length, _previous.data());
    RowSums(sums, row, channels, length);
  }

 private:
  static constexpr SeparableForm kForm = kSeparableForms[Table];
  static constexpr int kShift = kExactForms[Table].shift;
  static_assert(kForm.separable);

  static void ColumnSums(const unsigned char* iAbove, const unsigned char* iOwn, const unsigned char* iBelow,
                         std::int16_t* oSums, ptrdiff_t iLength)
  {
    const hn::ScalableTag<std::int16_t> d;
    const hn::Rebind<std::uint8_t, decltype(d)> bytes;
    const ptrdiff_t lanes = static_cast<ptrdiff_t>(hn::Lanes(d));
    ptrdiff_t k = 0;
    for (; k + lanes <= iLength; k += lanes) {
      const auto above = hn::PromoteTo(d, hn::LoadU(bytes, iAbove + k));
      const auto own = hn::PromoteTo(d, hn::LoadU(bytes, iOwn + k));
      const auto below = hn::PromoteTo(d, hn::LoadU(bytes, iBelow + k));
      const auto sum = hn::Add(hn::Add(Times<kForm.column[0]>(d, above), Times<kForm.column[1]>(d, own)),
                               Times<kForm.column[2]>(d, below));
      hn::StoreU(sum, d, oSums + k);
    }
    for (; k < iLength; ++k)
      oSums[k] = static_cast<std::int16_t>(kForm.column[0] * iAbove[k] + kForm.column[1] * iOwn[k] +
                                           kForm.column[2] * iBelow[k]);
  }

  // Element k has its left neighbours' sums at k, its own at k + channels,
  // its right ones at k + 2 channels.
  static void RowSums(const std::int16_t* iSums, unsigned char* oRow, ptrdiff_t iChannels, ptrdiff_t iLength)
  {
    const hn::ScalableTag<std::int16_t> d;
    const hn::Rebind<std::uint8_t, decltype(d)> bytes;
    const ptrdiff_t lanes = static_cast<ptrdiff_t>(hn::Lanes(d));
    const std::int16_t* own = iSums + iChannels;
    const std::int16_t* right = iSums + 2 * iChannels;
    ptrdiff_t k = 0;
    for (; k + lanes <= iLength; k += lanes) {
      const auto sum = hn::Add(hn::Add(Times<kForm.row[0]>(d, hn::LoadU(d, iSums + k)),
                                       Times<kForm.row[1]>(d, hn::LoadU(d, own + k))),
                               Times<kForm.row[2]>(d, hn::LoadU(d, right + k)));
      // min(max(S, 0) >> shift, 255): the narrowing saturates at 255.
      hn::StoreU(hn::DemoteTo(bytes, hn::ShiftRight<kShift>(hn::Max(sum, hn::Zero(d)))), bytes, oRow + k);
    }
    for (; k < iLength; ++k) {
      const int sum = kForm.row[0] * iSums[k] + kForm.row[1] * own[k] + kForm.row[2] * right[k];
      oRow[k] = static_cast<unsigned char>(std::min(std::max(sum, 0) >> kShift, 255));
    }
  }

  Layout _layout;
  std::vector<unsigned char> _previous;
  std::vector<std::int16_t> _sums;
};

template <int Table>
HRESULT RunTable(PYXPixelImage& ioImage, int iCount, PYXMMIProgress iProgress)
{
  Layout layout{};
  if (!GetLayout(ioImage, layout)) return E_FAIL;
  if constexpr (kSeparableForms[Table].separable) {
    SeparableEngine<Table> engine(layout);
    return RunPasses(layout, engine, iCount, iProgress);
  } else if constexpr (kExactForms[Table].exact) {
    WindowEngine<std::int16_t, ExactKernelSpan<Table>> engine(layout);
    return RunPasses(layout, engine, iCount, iProgress);
  } else {
    WindowEngine<float, FloatKernelSpan, const float*> engine(layout, kKernels[Table].data());
    return RunPasses(layout, engine, iCount, iProgress);
  }
}

using TableRunner = HRESULT (*)(PYXPixelImage&, int, PYXMMIProgress);

template <std::size_t... I>
constexpr std::array<TableRunner, kTableCount> TableRunners(std::index_sequence<I...>)
{
  return {&RunTable<static_cast<int>(I)>...};
}
constexpr std::array<TableRunner, kTableCount> kTableRunners = TableRunners(std::make_index_sequence<kTableCount>());

HRESULT RunKernelTable(PYXPixelImage& ioImage, int iTable, int iCount, PYXMMIProgress iProgress)
{
  return kTableRunners[static_cast<std::size_t>(iTable)](ioImage, iCount, iProgress);
}

}  // namespace HWY_NAMESPACE
}  // namespace PYXKernelFilterVectors
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

namespace PYXKernelFilterVectors {
HWY_EXPORT(RunKernelTable);
}  // namespace PYXKernelFilterVectors

namespace {

// The signed edge kernels K10 to K13 serve FilterSobelHorizontal to
// FilterPrewittVertical in type order; K14 serves FilterLaplacian.
constexpr int kFirstSignedEdgeKernel = 10;
constexpr int kLaplacianKernel = 14;

HRESULT RunKernelTable(PYXPixelImage& ioImage, int iTable, int iCount, PYXMMIProgress iProgress)
{
  using namespace PYXKernelFilterVectors;
  return HWY_DYNAMIC_DISPATCH(RunKernelTable)(ioImage, iTable, iCount, iProgress);
}

// Byte index of pixel (iRow, iCol) in a 4-byte-per-pixel buffer, or -1
// when it lies outside the buffer. The index is checked against both ends:
// a negative one would write before the buffer.
std::int64_t RGBAIndex(int iRow, int iCol, int iWidth, int iHeight)
{
  if (iWidth < 1 || iHeight < 1) return -1;
  const std::int64_t pixel = static_cast<std::int64_t>(iRow) * iWidth + iCol;
  if (pixel < 0 || pixel >= static_cast<std::int64_t>(iWidth) * iHeight) return -1;
  return pixel * 4;
}

}  // namespace

HRESULT PYXMMediaImageProcessor::Filter(PYXPixelImage& ioImage, PYXMMIFilterType iType, int iCount,
                                        PYXMMIProgress iProgress, unsigned char)
{
  if (iCount < 1) return E_FAIL;
  switch (iType) {
    case FilterMean:
    case FilterSmoothLight:
    case FilterGaussian:
    case FilterSoften:
    case FilterSharpenLight:
    case FilterSharpenMedium:
    case FilterSharpen:
    case FilterSharpenStrong:
    case FilterAntialias:
    case FilterSharpenAll: return RunKernelTable(ioImage, iType, iCount, iProgress);
    // The signed edge kernels work on grey. A failed conversion is not
    // tested: the engine then finds no byte buffer and fails by itself.
    case FilterLaplacian: ioImage.ChangeFormat(L); return RunKernelTable(ioImage, kLaplacianKernel, iCount, iProgress);
    case FilterSobelHorizontal:
    case FilterSobelVertical:
    case FilterPrewittHorizontal:
    case FilterPrewittVertical:
      ioImage.ChangeFormat(L);
      return RunKernelTable(ioImage, kFirstSignedEdgeKernel + (iType - FilterSobelHorizontal), iCount, iProgress);
    case FilterSobel: return PYXInternal::PYXFilterSobel(ioImage, iProgress);
    case FilterPrewitt: return PYXInternal::PYXFilterPrewitt(ioImage, iProgress);
    case FilterIsotropic: return PYXInternal::PYXFilterIsotropic(ioImage, iProgress);
    case FilterPrewittCompass: return PYXInternal::PYXFilterPrewittCompass(ioImage, iProgress);
    case FilterCompass: return PYXInternal::PYXFilterCompass(ioImage, iProgress);
    case FilterRoberts: return PYXInternal::PYXFilterRoberts(ioImage, iProgress);
    case FilterMedian:
      if (ioImage.GetFormat() == L) return PYXInternal::PYXFilterMedianGrey(ioImage, iProgress);
      if (ioImage.GetFormat() == RGB) return PYXInternal::PYXFilterMedianRGB(ioImage, iProgress);
      return E_NOTIMPL;
    case FilterErode: return PYXInternal::PYXFilterErode(ioImage, iProgress);
    case FilterDilate: return PYXInternal::PYXFilterDilate(ioImage, iProgress);
    case FilterOpen: {
      const HRESULT eroded = PYXInternal::PYXFilterErode(ioImage, iProgress);
      return FAILED(eroded) ? eroded : PYXInternal::PYXFilterDilate(ioImage, iProgress);
    }
    case FilterClose: {
      const HRESULT dilated = PYXInternal::PYXFilterDilate(ioImage, iProgress);
      return FAILED(dilated) ? dilated : PYXInternal::PYXFilterErode(ioImage, iProgress);
    }
  }
  return E_NOTIMPL;
}

HRESULT PYXMMediaImageProcessor::Antialiase(PYXPixelImage& ioImage, int iLevel, PYXMMIProgress iProgress,
                                            unsigned char iApply)
{
  PYXMMIFilterType type = FilterAntialias;
  switch (iLevel) {
    case 0: type = FilterMean; break;
    case 1: type = FilterSmoothLight; break;
    case 2: type = FilterGaussian; break;
    case 3: type = FilterSoften; break;
    default: break;
  }
  return Filter(ioImage, type, 1, iProgress, iApply);
}

HRESULT PYXMMediaImageProcessor::ApplyKernelRGBA(int iRow, int iCol, int iWidth, int iHeight, int iSize,
                                                 const float* iKernel, unsigned char* iPixels, unsigned char* oPixels)
{
  if (!iPixels || !iKernel) return E_FAIL;
  // An even size would read (iSize + 1)^2 weights from a kernel of iSize^2.
  if (iSize < 1 || iSize % 2 == 0) return E_FAIL;

  const int half = iSize / 2;
  float sums[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float total = 0.0f;
  const float* weight = iKernel;
  for (int i = 0; i < iSize; ++i) {
    const std::int64_t r = static_cast<std::int64_t>(iRow) - half + i;
    for (int j = 0; j < iSize; ++j, ++weight) {
      const std::int64_t c = static_cast<std::int64_t>(iCol) - half + j;
      // A weight outside the image still counts in the divisor, so the
      // border darkens under a positive kernel.
      total += *weight;
      if (r < 0 || r >= iHeight || c < 0 || c >= iWidth) continue;
      const unsigned char* pixel = iPixels + (r * iWidth + c) * 4;
      for (int channel = 0; channel < 4; ++channel) sums[channel] += *weight * static_cast<float>(pixel[channel]);
    }
  }
  for (float& sum : sums) sum /= total;

  const std::int64_t index = RGBAIndex(iRow, iCol, iWidth, iHeight);
  if (index < 0 || !oPixels) return S_OK;
  for (int channel = 0; channel < 4; ++channel) oPixels[index + channel] = PYXClampToByte(sums[channel]);
  return S_OK;
}

void PYXMMediaImageProcessor::GetPixelRGBA(int iRow, int iCol, int iWidth, int iHeight, unsigned char* iPixels,
                                           float& oR, float& oG, float& oB, float& oA)
{
  oR = oG = oB = oA = 0.0f;
  const std::int64_t index = RGBAIndex(iRow, iCol, iWidth, iHeight);
  if (index < 0 || !iPixels) return;
  oR = static_cast<float>(iPixels[index]);
  oG = static_cast<float>(iPixels[index + 1]);
  oB = static_cast<float>(iPixels[index + 2]);
  oA = static_cast<float>(iPixels[index + 3]);
}

#endif  // HWY_ONCE
