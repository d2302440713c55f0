#include "PYXMMIHelperRGBA.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

#include "drawing/PYXMMITriangleRasterizer.h"

namespace {

struct Offset {
  int dx;
  int dy;
};

// Brush offsets, one table per brush value, in the order they are stamped.
constexpr Offset kBrush0[] = {{0, 0}};
constexpr Offset kBrush1[] = {
    {-1, 2}, {0, 2},                     // dy 2
    {-1, -1}, {0, -1},                   // dy -1
    {-2, 1}, {-1, 1}, {0, 1}, {1, 1},    // dy 1
    {-2, 0}, {-1, 0}, {0, 0}, {1, 0},    // dy 0
};
constexpr Offset kBrush2[] = {
    {-1, 3}, {0, 3}, {1, 3},                                        // dy 3
    {-1, -3}, {0, -3}, {1, -3},                                     // dy -3
    {-2, 2}, {-1, 2}, {0, 2}, {1, 2}, {2, 2},                       // dy 2
    {-2, -2}, {-1, -2}, {0, -2}, {1, -2}, {2, -2},                  // dy -2
    {-3, 1}, {-2, 1}, {-1, 1}, {0, 1}, {1, 1}, {2, 1}, {3, 1},      // dy 1
    {-3, 0}, {-2, 0}, {-1, 0}, {0, 0}, {1, 0}, {2, 0}, {3, 0},      // dy 0
    {-3, -1}, {-2, -1}, {-1, -1}, {0, -1}, {1, -1}, {2, -1}, {3, -1},  // dy -1
};
constexpr Offset kBrush3[] = {{-1, 0}, {-1, 1}, {0, 0}, {0, 1}};
constexpr Offset kBrush6[] = {{0, 1}, {-1, 0}};
constexpr Offset kBrush7[] = {{2, 2}, {1, 1}, {0, 0}, {-1, -1}, {-2, -2}};
constexpr Offset kBrush8[] = {{4, 4}, {3, 3}, {2, 2}, {1, 1}, {0, 0}, {-1, -1}, {-2, -2}, {-3, -3}, {-4, -4}};
constexpr Offset kBrush9[] = {{0, 1}, {1, 0}};
constexpr Offset kBrush10[] = {{-2, 2}, {-1, 1}, {0, 0}, {1, -1}, {2, -2}};
constexpr Offset kBrush11[] = {{-4, 4}, {-3, 3}, {-2, 2}, {-1, 1}, {0, 0}, {1, -1}, {2, -2}, {3, -3}, {4, -4}};
constexpr Offset kBrush12[] = {{0, 0}, {1, -2}, {2, 5}, {3, -7}, {5, 3}, {7, -1},
                               {-1, 2}, {-3, -3}, {-4, 6}, {-5, -7}, {-6, 4}, {-7, -4}};

// Square brushes are stamped as runs of rows rather than tables.
struct BrushShape {
  const Offset* offsets;  // null for a square
  int count;              // offsets, or the half side of a square
};

template <size_t kCount>
constexpr BrushShape Table(const Offset (&iOffsets)[kCount])
{
  return BrushShape{iOffsets, static_cast<int>(kCount)};
}

constexpr BrushShape kBrushes[13] = {
    Table(kBrush0),   // 0
    Table(kBrush1),   // 1
    Table(kBrush2),   // 2
    Table(kBrush3),   // 3
    {nullptr, 2},     // 4: 5 x 5
    {nullptr, 3},     // 5: 7 x 7
    Table(kBrush6),   // 6
    Table(kBrush7),   // 7
    Table(kBrush8),   // 8
    Table(kBrush9),   // 9
    Table(kBrush10),  // 10
    Table(kBrush11),  // 11
    Table(kBrush12),  // 12
};

// No brush reaches further than this from its point; lines use it to skip
// the part of their walk that cannot touch the image.
constexpr long long kBrushReach = 7;

bool IsBrush(int iBrush) { return iBrush >= 0 && iBrush <= 12; }

// The drawing target with 64-bit coordinates, so that a point plus an
// offset, or a centre plus a radius, can never overflow before it is clipped.
struct Canvas {
  uint32_t* pixels;
  long long width;
  long long height;

  bool Inside(long long iX, long long iY) const { return iX >= 0 && iX < width && iY >= 0 && iY < height; }

  uint32_t* Word(long long iX, long long iY) const
  {
    return pixels + static_cast<size_t>(iY) * static_cast<size_t>(width) + static_cast<size_t>(iX);
  }

  void Plot(long long iX, long long iY, uint32_t iColor) const
  {
    if (Inside(iX, iY)) *Word(iX, iY) = iColor;
  }

  // The HLine rule: clamp both ends, then draw nothing when they coincide.
  void Span(long long iY, long long iX0, long long iX1, uint32_t iColor) const
  {
    if (iY < 0 || iY >= height || width < 1) return;
    const long long x0 = std::clamp(iX0, 0LL, width - 1);
    const long long x1 = std::clamp(iX1, 0LL, width - 1);
    if (x0 == x1) return;
    const long long left = std::min(x0, x1);
    std::fill_n(Word(left, iY), static_cast<size_t>(std::max(x0, x1) - left + 1), iColor);
  }

  void Stamp(long long iX, long long iY, uint32_t iColor, int iBrush) const
  {
    const BrushShape& shape = kBrushes[iBrush];
    if (shape.offsets == nullptr) {
      const long long half = shape.count;
      const long long x0 = std::max(iX - half, 0LL);
      const long long x1 = std::min(iX + half, width - 1);
      if (x0 > x1) return;
      for (long long y = std::max(iY - half, 0LL); y <= std::min(iY + half, height - 1); ++y)
        std::fill_n(Word(x0, y), static_cast<size_t>(x1 - x0 + 1), iColor);
      return;
    }
    for (int i = 0; i < shape.count; ++i) Plot(iX + shape.offsets[i].dx, iY + shape.offsets[i].dy, iColor);
  }

  // The integer line walk. Its state after k steps has a closed form (the
  // minor coordinate has moved floor((n / 2 + k * m) / n) times), so the walk
  // starts at the first step whose major coordinate can reach the image and
  // stops after the last one; the points drawn are exactly those of the
  // whole walk.
  template <typename DrawPoint>
  void Walk(long long iX0, long long iY0, long long iX1, long long iY1, long long iReach,
            const DrawPoint& iDraw) const
  {
    const long long dx = iX1 > iX0 ? iX1 - iX0 : iX0 - iX1;
    const long long dy = iY1 > iY0 ? iY1 - iY0 : iY0 - iY1;
    const long long sx = iX1 < iX0 ? -1 : 1;
    const long long sy = iY1 < iY0 ? -1 : 1;
    const bool yMajor = dy > dx;
    const long long n = yMajor ? dy : dx;
    const long long m = yMajor ? dx : dy;
    const long long major0 = yMajor ? iY0 : iX0;
    const long long minor0 = yMajor ? iX0 : iY0;
    const long long majorStep = yMajor ? sy : sx;
    const long long minorStep = yMajor ? sx : sy;
    const long long limit = yMajor ? height : width;
    if (n == 0) {
      iDraw(iX0, iY0);
      return;
    }
    // Steps k with major0 + k * majorStep in [-reach, limit - 1 + reach].
    long long first = majorStep > 0 ? -iReach - major0 : major0 - (limit - 1 + iReach);
    long long last = majorStep > 0 ? limit - 1 + iReach - major0 : major0 + iReach;
    first = std::max(first, 0LL);
    last = std::min(last, n);
    if (first > last) return;
    // n, m and first are below 2^32, so the sum fits in 64 unsigned bits.
    const unsigned long long total =
        static_cast<unsigned long long>(n / 2) + static_cast<unsigned long long>(first) * static_cast<unsigned long long>(m);
    long long err = static_cast<long long>(total % static_cast<unsigned long long>(n));
    long long major = major0 + first * majorStep;
    long long minor = minor0 + static_cast<long long>(total / static_cast<unsigned long long>(n)) * minorStep;
    for (long long k = first; k <= last; ++k) {
      if (yMajor)
        iDraw(minor, major);
      else
        iDraw(major, minor);
      err += m;
      if (err >= n) {
        err -= n;
        minor += minorStep;
      }
      major += majorStep;
    }
  }

  void Line(long long iX0, long long iY0, long long iX1, long long iY1, uint32_t iColor) const
  {
    Walk(iX0, iY0, iX1, iY1, 0, [&](long long iX, long long iY) { Plot(iX, iY, iColor); });
  }
};

// Radii up to this bound keep every term of the ellipse walk (at most a few
// times 4 * a * b * max(a, b)) well inside 64 signed bits.
constexpr long long kMaxEllipseRadius = 262144;

// Saturating conversion of a rectangle corner; false for a value that is not a number.
bool TruncateToInt(double iValue, int& oValue)
{
  if (std::isnan(iValue)) return false;
  if (iValue <= static_cast<double>(std::numeric_limits<int>::min()))
    oValue = std::numeric_limits<int>::min();
  else if (iValue >= static_cast<double>(std::numeric_limits<int>::max()))
    oValue = std::numeric_limits<int>::max();
  else
    oValue = static_cast<int>(iValue);
  return true;
}

// A polygon edge of FillArea: rows ymin <= y < ymax, x at the current row.
struct PolygonEdge {
  long long ymin;
  long long ymax;
  double slope;
  double x;
};

// Crossings are truncated toward zero; values beyond the int range saturate,
// which keeps their order and, once clamped to the image, their span.
long long CrossingColumn(double iX)
{
  if (iX <= -9.0e18) return std::numeric_limits<long long>::min() / 2;
  if (iX >= 9.0e18) return std::numeric_limits<long long>::max() / 2;
  return static_cast<long long>(iX);
}

}  // namespace

PYXMMIHelperRGBA::PYXMMIHelperRGBA(PYXPixelImage& iImage)
    : image(&iImage), pixels(nullptr), attached(false), imageWidth(0), imageHeight(0)
{
  Attach(iImage);
}

PYXMMIHelperRGBA::~PYXMMIHelperRGBA()
{
  pixels = nullptr;
  attached = false;
}

HRESULT PYXMMIHelperRGBA::Attach(PYXPixelImage& iImage)
{
  attached = false;
  if (iImage.GetFormat() != RGBA) return E_FAIL;
  unsigned char* bytes = iImage.GetPixelsToModify();
  if (bytes == nullptr) return E_FAIL;
  int width = 0;
  int height = 0;
  iImage.GetSize(width, height);
  if (width < 1 && height < 1) return E_FAIL;
  pixels = reinterpret_cast<uint32_t*>(bytes);
  imageWidth = width;
  imageHeight = height;
  if (image != &iImage) *image = iImage;
  attached = true;
  return S_OK;
}

void PYXMMIHelperRGBA::Plot(int iX, int iY, unsigned int iColor)
{
  if (!attached) return;
  Canvas{pixels, imageWidth, imageHeight}.Plot(iX, iY, iColor);
}

unsigned int PYXMMIHelperRGBA::Pick(int iX, int iY)
{
  if (!attached || iX < 0 || iX >= imageWidth || iY < 0 || iY >= imageHeight) return 0;
  return pixels[static_cast<size_t>(iY) * static_cast<size_t>(imageWidth) + static_cast<size_t>(iX)];
}

void PYXMMIHelperRGBA::Clear(unsigned int iColor)
{
  if (!attached || imageWidth < 1 || imageHeight < 1) return;
  std::fill_n(pixels, static_cast<size_t>(imageWidth) * static_cast<size_t>(imageHeight), iColor);
}

void PYXMMIHelperRGBA::HLine(int iY, int iX0, int iX1, unsigned int iColor)
{
  if (!attached) return;
  Canvas{pixels, imageWidth, imageHeight}.Span(iY, iX0, iX1, iColor);
}

void PYXMMIHelperRGBA::Line(int iX0, int iY0, int iX1, int iY1, unsigned int iColor, PYXMMIBrush iBrush)
{
  if (iBrush != PYXMMIBrushPoint) {
    LineBrush(iX0, iY0, iX1, iY1, iColor, iBrush);
    return;
  }
  if (!attached) return;
  Canvas{pixels, imageWidth, imageHeight}.Line(iX0, iY0, iX1, iY1, iColor);
}

void PYXMMIHelperRGBA::LineBrush(int iX0, int iY0, int iX1, int iY1, unsigned int iColor, PYXMMIBrush iBrush)
{
  if (!attached || !IsBrush(iBrush)) return;
  const Canvas canvas{pixels, imageWidth, imageHeight};
  canvas.Walk(iX0, iY0, iX1, iY1, kBrushReach,
              [&](long long iX, long long iY) { canvas.Stamp(iX, iY, iColor, iBrush); });
}

void PYXMMIHelperRGBA::Brush(int iX, int iY, unsigned int iColor, PYXMMIBrush iBrush)
{
  if (!attached || !IsBrush(iBrush)) return;
  Canvas{pixels, imageWidth, imageHeight}.Stamp(iX, iY, iColor, iBrush);
}

void PYXMMIHelperRGBA::Rectangle(int iX0, int iY0, int iX1, int iY1, unsigned int iColor, unsigned char iFilled)
{
  if (!attached) return;
  const Canvas canvas{pixels, imageWidth, imageHeight};
  if (!iFilled) {
    canvas.Line(iX0, iY0, iX1, iY0, iColor);
    canvas.Line(iX1, iY0, iX1, iY1, iColor);
    canvas.Line(iX1, iY1, iX0, iY1, iColor);
    canvas.Line(iX0, iY1, iX0, iY0, iColor);
    return;
  }
  if (imageHeight < 1) return;
  const int y0 = std::clamp(iY0, 0, imageHeight - 1);
  const int y1 = std::clamp(iY1, 0, imageHeight - 1);
  if (y0 == y1) return;
  for (int y = std::min(y0, y1); y <= std::max(y0, y1); ++y) canvas.Span(y, iX0, iX1, iColor);
}

void PYXMMIHelperRGBA::Draw(const PYXMMIRectangle2DP& iRectangle)
{
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  if (!TruncateToInt(iRectangle.x0, x0) || !TruncateToInt(iRectangle.y0, y0) || !TruncateToInt(iRectangle.x1, x1) ||
      !TruncateToInt(iRectangle.y1, y1))
    return;
  Rectangle(x0, y0, x1, y1, iRectangle.color, iRectangle.filled);
}

void PYXMMIHelperRGBA::Circle(int iX, int iY, int iRadius, unsigned int iColor, unsigned char iFilled)
{
  Ellipse(iX, iY, iRadius, iRadius, iColor, iFilled);
}

void PYXMMIHelperRGBA::Ellipse(int iX, int iY, int iRadiusX, int iRadiusY, unsigned int iColor,
                               unsigned char iFilled)
{
  if (!attached) return;
  const long long a = iRadiusX;
  const long long b = iRadiusY;
  if (a > kMaxEllipseRadius || a < -kMaxEllipseRadius || b > kMaxEllipseRadius || b < -kMaxEllipseRadius) return;
  const Canvas canvas{pixels, imageWidth, imageHeight};
  const long long xc = iX;
  const long long yc = iY;
  auto emit = [&](long long iDx, long long iDy) {
    if (iFilled) {
      canvas.Span(yc + iDy, xc - iDx, xc + iDx, iColor);
      canvas.Span(yc - iDy, xc - iDx, xc + iDx, iColor);
    } else {
      canvas.Plot(xc + iDx, yc + iDy, iColor);
      canvas.Plot(xc + iDx, yc - iDy, iColor);
      canvas.Plot(xc - iDx, yc + iDy, iColor);
      canvas.Plot(xc - iDx, yc - iDy, iColor);
    }
  };
  const long long a2 = a * a;
  const long long b2 = b * b;
  long long x = a;
  long long y = 0;
  long long t1 = 0;
  long long t2 = 4 * b2 * a;
  long long d1 = b2 / 2 - 2 * b2 * a + 2 * a2;
  long long d2 = a2 / 2 - t2 + 2 * b2;
  // Upper part, where y moves every step and x only when d1 says so.
  if (d2 < 0) {
    do {
      emit(x, y);
      t1 += 4 * a2;
      ++y;
      if (d1 >= 0) {
        t2 -= 4 * b2;
        d2 += t1 - t2 + 2 * b2;
        --x;
        d1 -= t2;
      } else {
        d2 += t1;
      }
      d1 += t1 + 2 * a2;
    } while (d2 < 0);
  }
  // Lower part, where x moves every step until it passes the axis.
  for (;;) {
    emit(x, y);
    t2 -= 4 * b2;
    long long s = d2 - t2;
    --x;
    if (d2 < 0) {
      t1 += 4 * a2;
      s += t1;
      ++y;
    }
    if (x < 0) break;
    d2 = s + 2 * b2;
  }
}

void PYXMMIHelperRGBA::Fill(int iX, int iY, unsigned int iColor)
{
  if (!attached || iX < 0 || iX >= imageWidth || iY < 0 || iY >= imageHeight) return;
  const Canvas canvas{pixels, imageWidth, imageHeight};
  const uint32_t old = *canvas.Word(iX, iY);
  if (old == iColor) return;

  // Columns left..right of row were filled; row + direction is to be explored.
  struct Segment {
    int row;
    int left;
    int right;
    int direction;
  };
  // A fixed table, so the fill never allocates; when it is full, further
  // segments are dropped and their part of the region stays unfilled.
  constexpr int kCapacity = 10000;
  Segment stack[kCapacity];
  int count = 0;
  const int width = imageWidth;
  const int height = imageHeight;
  // A fill that follows a corridor reaches each row ahead of it one step
  // later, and on a large image every row is a cache miss of its own (rows
  // are a whole row's bytes apart, too far for the processor to guess), so
  // each push asks for the row some steps further on in its direction.
  constexpr int kRowsAhead = 8;
  auto push = [&](int iRow, int iLeft, int iRight, int iDirection) {
    const int next = iRow + iDirection;
    if (count < kCapacity && next >= 0 && next < height) {
      stack[count++] = Segment{iRow, iLeft, iRight, iDirection};
      const int ahead = next + (kRowsAhead - 1) * iDirection;
      if (ahead >= 0 && ahead < height) __builtin_prefetch(canvas.Word(iLeft, ahead));
    }
  };
  push(iY, iX, iX, 1);
  // Made even when row iY + 1 does not exist: it explores row iY itself.
  stack[count++] = Segment{iY + 1, iX, iX, -1};

  while (count > 0) {
    const Segment segment = stack[--count];
    const int direction = segment.direction;
    const int x1 = segment.left;
    const int x2 = segment.right;
    const int r = segment.row + direction;
    uint32_t* row = canvas.Word(0, r);
    int x = x1;
    while (x >= 0 && row[x] == old) row[x--] = iColor;
    int left;
    if (x < x1) {
      left = x + 1;
      if (left < x1) push(r, left, x1 - 1, -direction);
      x = x1 + 1;
    } else {
      left = -1;  // nothing written at x1: look for the next run
    }
    for (;;) {
      if (left >= 0) {
        while (x < width && row[x] == old) row[x++] = iColor;
        push(r, left, x - 1, direction);
        if (x > x2 + 1) push(r, x2 + 1, x - 1, -direction);
      }
      ++x;
      while (x <= x2 && row[x] != old) ++x;
      left = x;
      if (x > x2) break;
    }
  }
}

void PYXMMIHelperRGBA::FillArea(int iPolygonCount, const int* iVertexCounts, const int* iCoordinates,
                                unsigned int iColor)
{
  if (iPolygonCount < 1 || iVertexCounts == nullptr || iCoordinates == nullptr) return;
  size_t total = 0;
  for (int k = 0; k < iPolygonCount; ++k) {
    if (iVertexCounts[k] < 3) return;
    total += static_cast<size_t>(iVertexCounts[k]);
  }
  if (!attached) return;
  const Canvas canvas{pixels, imageWidth, imageHeight};

  std::vector<PolygonEdge> edges;
  edges.reserve(total);
  long long largestY = std::numeric_limits<long long>::min();
  // Records the edge from start vertex iS to end vertex iE.
  auto record = [&](const int* iS, const int* iE) {
    const long long xS = iS[0], yS = iS[1], xE = iE[0], yE = iE[1];
    largestY = std::max({largestY, yS, yE});
    if (yS == yE) return;  // horizontal: drawn, but crosses no row
    PolygonEdge edge;
    edge.ymin = std::min(yS, yE);
    edge.ymax = std::max(yS, yE);
    edge.slope = static_cast<double>(xE - xS) / static_cast<double>(yE - yS);
    edge.x = static_cast<double>(yS < yE ? xS : xE);
    // A shallow edge leaving its upper vertex starts one column further on.
    if (yS < yE && edge.slope > 1) edge.x += 1;
    edges.push_back(edge);
  };
  const int* ring = iCoordinates;
  for (int k = 0; k < iPolygonCount; ++k) {
    const int n = iVertexCounts[k];
    for (int i = 0; i + 1 < n; ++i) {
      const int* p = ring + 2 * i;
      canvas.Line(p[0], p[1], p[2], p[3], iColor);
      record(p, p + 2);
    }
    // The closing edge is drawn from Pn-1 to P0 but recorded with P0 as its start.
    const int* last = ring + 2 * (n - 1);
    canvas.Line(last[0], last[1], ring[0], ring[1], iColor);
    record(ring, last);
    ring += 2 * static_cast<size_t>(n);
  }

  // Edges join the active list at their upper row. The crossing on row y is
  // the start x plus the slope once per row from ymin, added step by step
  // (not multiplied), so an edge that begins above the image is first walked
  // down to row 0.
  std::stable_sort(edges.begin(), edges.end(),
                   [](const PolygonEdge& iA, const PolygonEdge& iB) { return iA.ymin < iB.ymin; });
  const long long lastRow = std::min<long long>(imageHeight - 1, largestY);
  std::vector<PolygonEdge*> active;
  std::vector<long long> crossings;
  size_t next = 0;
  for (long long y = 0; y <= lastRow; ++y) {
    for (; next < edges.size() && edges[next].ymin <= y; ++next) {
      PolygonEdge& edge = edges[next];
      if (edge.ymax <= y) continue;
      for (long long row = edge.ymin; row < y; ++row) edge.x += edge.slope;
      active.push_back(&edge);
    }
    crossings.clear();
    for (PolygonEdge* edge : active) {
      crossings.push_back(CrossingColumn(edge->x));
      edge->x += edge->slope;
    }
    active.erase(std::remove_if(active.begin(), active.end(),
                                [y](const PolygonEdge* iEdge) { return iEdge->ymax <= y + 1; }),
                 active.end());
    if (crossings.size() < 2) continue;
    std::sort(crossings.begin(), crossings.end());
    for (size_t i = 0; i + 1 < crossings.size(); i += 2) canvas.Span(y, crossings[i], crossings[i + 1], iColor);
  }
}

HRESULT PYXMMIHelperRGBA::Blend(PYXPixelImage& iImage, int iX, int iY)
{
  if (!attached || iImage.GetFormat() != RGBA) return E_FAIL;
  const unsigned char* bytes = iImage.GetPixelsToRead();
  if (bytes == nullptr || &iImage == image) return E_FAIL;
  int sourceWidth = 0;
  int sourceHeight = 0;
  iImage.GetSize(sourceWidth, sourceHeight);
  const long long x = iX;
  const long long y = iY;
  if (x >= imageWidth || x + sourceWidth < 1 || y >= imageHeight || y + sourceHeight < 1) return E_FAIL;

  const long long targetX = x < 0 ? 0 : x;
  const long long sourceX = x < 0 ? -x : 0;
  const long long columns = std::min<long long>(x < 0 ? sourceWidth + x : sourceWidth, imageWidth - targetX);
  const long long targetY = y < 0 ? 0 : y;
  const long long sourceY = y < 0 ? -y : 0;
  const long long rows = std::min<long long>(y < 0 ? sourceHeight + y : sourceHeight, imageHeight - targetY);
  const uint32_t* source = reinterpret_cast<const uint32_t*>(bytes);
  for (long long row = 0; row < rows; ++row) {
    const uint32_t* in = source + static_cast<size_t>(sourceY + row) * static_cast<size_t>(sourceWidth) +
                         static_cast<size_t>(sourceX);
    uint32_t* out = pixels + static_cast<size_t>(targetY + row) * static_cast<size_t>(imageWidth) +
                    static_cast<size_t>(targetX);
    for (long long column = 0; column < columns; ++column) {
      const uint32_t s = in[column];
      const uint32_t d = out[column];
      // Single precision throughout: the weight, the product and the sum
      // are each rounded to float before the result is truncated.
      const float a = static_cast<float>(s >> 24) / 255.0f;
      uint32_t word = d & 0xFF000000u;
      for (int shift = 0; shift < 24; shift += 8) {
        const int sc = static_cast<int>((s >> shift) & 0xFF);
        const int dc = static_cast<int>((d >> shift) & 0xFF);
        const float v = static_cast<float>(sc) + static_cast<float>(dc - sc) * a;
        const uint32_t channel = v < 0 ? 0u : (v > 255 ? 255u : static_cast<uint32_t>(v));
        word |= channel << shift;
      }
      out[column] = word;
    }
  }
  return S_OK;
}

void PYXMMIHelperRGBA::Draw(const PYXMMITriangle2DP& iTriangle, const PYXPixelImage* iTexture)
{
  if (!attached) return;
  PYXInternal::PYXMMITriangleRasterizer rasterizer(pixels, imageWidth, imageHeight);
  rasterizer.SetTexture(iTexture);
  rasterizer.Draw(iTriangle);
}
