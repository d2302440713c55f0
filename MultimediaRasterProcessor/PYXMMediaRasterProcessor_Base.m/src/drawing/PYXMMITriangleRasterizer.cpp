/*
 * Fills triangles in a 32-bit pixel buffer with a flat colour, interpolated colours, a texture, or
 * a texture multiplied by colours. Draw rejects what cannot show, orders the corners, derives
 * gradients, clips if needed and splits the outline into a left and a right chain of edges.
 * WalkRows then steps down both chains together, and DrawSpan fills the columns between them.
 * Polygon, gradients and edge tables are members that a Draw call overwrites, so one object cannot
 * serve two threads at once. SetTexture has to come before textured triangles and stays in effect
 * until its next call.
 */
#include "drawing/PYXMMITriangleRasterizer.h"

#include <cmath>

namespace {

// One bit per window side, so that Draw can combine the codes of three corners with AND and OR.
constexpr int kOutLeft = 1;
constexpr int kOutRight = 2;
constexpr int kOutTop = 4;
constexpr int kOutBottom = 8;

// Interpolated colour channel: clamped, then truncated toward zero (a value
// that is not a number gives 0).
inline uint32_t Channel(double iValue)
{
  if (!(iValue >= 0)) return 0;
  if (iValue > 255) return 255;
  return static_cast<uint32_t>(iValue);
}

// Texel channel times interpolated channel, scaled back to 0..255.
inline uint32_t Modulate(uint32_t iTexel, double iValue)
{
  const double product = static_cast<double>(iTexel) * iValue;
  if (!(product >= 0)) return 0;
  // 65025 is 255 * 255, the largest product of two full channels. Texel 200 with value 127.5 gives
  // 25500, and 25500 / 255 = 100.
  if (product > 65025) return 255;
  return static_cast<uint32_t>(product / 255);
}

// Repeating texture index: (int)(n * t) modulo n, made non-negative. A
// product beyond the int range is first reduced by fmod, which is exact and
// keeps the sign, so the index is that of the exact truncated product.
inline int RepeatIndex(double iCoordinate, int iSize)
{
  double position = static_cast<double>(iSize) * iCoordinate;
  // The negated test also sends NaN this way. An infinite product turns into NaN in fmod and ends
  // as index 0.
  if (!(std::fabs(position) < 2147483648.0)) {
    position = std::fmod(position, static_cast<double>(iSize));
    if (std::isnan(position)) position = 0;
  }
  int index = static_cast<int>(position) % iSize;
  // The remainder takes the sign of the position: size 4 and coordinate -0.3 give -1.2, truncated
  // to -1, which wraps to 3.
  if (index < 0) index += iSize;
  return index;
}

// Clamped texture index: 0 below 0 (or not a number), n - 1 from 1 up.
inline int ClampIndex(double iCoordinate, int iSize)
{
  if (!(iCoordinate >= 0)) return 0;
  if (iCoordinate >= 1) return iSize - 1;
  return static_cast<int>(static_cast<double>(iSize) * iCoordinate);
}

inline uint32_t Pack(uint32_t iRed, uint32_t iGreen, uint32_t iBlue, uint32_t iAlpha)
{
  // Red lands in the lowest byte. Nothing is masked here, so a channel above 255 would spill into
  // its neighbour.
  return iRed | (iGreen << 8) | (iBlue << 16) | (iAlpha << 24);
}

}  // namespace

// A negative size counts as 0, which leaves no row or column to write. The clip limits are
// computed from the clamped members, so _width and _height must stay declared before them.
PYXInternal::PYXMMITriangleRasterizer::PYXMMITriangleRasterizer(uint32_t* ioPixels, int iWidth, int iHeight)
    : _pixels(ioPixels),
      _width(iWidth < 0 ? 0 : iWidth),
      _height(iHeight < 0 ? 0 : iHeight),
      _clipRight(static_cast<double>(_width)),
      _clipBottom(static_cast<double>(_height))
{
}

void PYXInternal::PYXMMITriangleRasterizer::SetTexture(const PYXPixelImage* iTexture)
{
  // Cleared first, so that each early return below leaves no texture instead of the previous one.
  _texels = nullptr;
  _textureWidth = _textureHeight = 0;
  if (iTexture == nullptr || iTexture->GetFormat() != RGBA) return;
  int width = 0;
  int height = 0;
  iTexture->GetSize(width, height);
  // Both sides must be at least 1: an empty side has no texel to repeat.
  if (width < 1 || height < 1) return;
  const unsigned char* bytes = iTexture->GetPixelsToRead();
  if (bytes == nullptr) return;
  // Only the pointer is kept and DrawSpan reads through it later, so the image's pixels must
  // remain valid while textured triangles are drawn.
  _texels = reinterpret_cast<const uint32_t*>(bytes);
  _textureWidth = width;
  _textureHeight = height;
}

// Clips _polygon in place against one boundary, walking its sides from previous to current corner.
// A point exactly on the limit counts as inside.
void PYXInternal::PYXMMITriangleRasterizer::ClipAgainst(int iAxis, double iLimit, bool iKeepAbove)
{
  auto coordinate = [iAxis](const Point& iPoint) { return iAxis == 0 ? iPoint.x : iPoint.y; };
  auto inside = [&](const Point& iPoint) {
    return iKeepAbove ? coordinate(iPoint) >= iLimit : coordinate(iPoint) <= iLimit;
  };
  bool allInside = true;
  for (int i = 0; i < _count; ++i) allInside = allInside && inside(_polygon[i]);
  if (allInside) return;

  // Called only when one end is inside and the other outside, so the divisor is not zero. The
  // clipped coordinate is set to iLimit itself, free of rounding. From (-2, 0) to (2, 4) with x
  // limit 0, y becomes 0 + 2 * 4 / 4 = 2.
  auto intersection = [&](const Point& iP, const Point& iQ) {
    if (iAxis == 0) return Point{iLimit, iP.y + (iLimit - iP.x) * (iQ.y - iP.y) / (iQ.x - iP.x)};
    return Point{iP.x + (iLimit - iP.y) * (iQ.x - iP.x) / (iQ.y - iP.y), iLimit};
  };
  int count = 0;
  for (int i = 0; i < _count; ++i) {
    const Point& previous = _polygon[i == 0 ? _count - 1 : i - 1];
    const Point& current = _polygon[i];
    const bool previousInside = inside(previous);
    if (inside(current)) {
      // A side that enters adds the crossing and then its end; one that leaves adds the crossing
      // alone. This keeps the corners in their turning order, which the edge chains in Draw depend
      // on.
      if (!previousInside) _scratch[count++] = intersection(previous, current);
      _scratch[count++] = current;
    } else if (previousInside) {
      _scratch[count++] = intersection(previous, current);
    }
  }
  // The result is built in _scratch because a side can yield two points, which would overwrite
  // corners not yet read.
  for (int i = 0; i < count; ++i) _polygon[i] = _scratch[i];
  _count = count;
}

bool PYXInternal::PYXMMITriangleRasterizer::ClipToWindow()
{
  ClipAgainst(0, 0.0, true);
  if (_count >= 3) ClipAgainst(1, 0.0, true);
  if (_count >= 3) ClipAgainst(0, _clipRight, false);
  if (_count >= 3) ClipAgainst(1, _clipBottom, false);
  if (_count < 3) return false;
  // Rounding keeps clipped vertices within a hair of the window; only
  // coordinates so large that their arithmetic overflowed fall further out.
  for (int i = 0; i < _count; ++i) {
    const Point& p = _polygon[i];
    // Written as a negated range test so that a NaN coordinate is rejected too.
    if (!(p.x >= -1 && p.x <= _clipRight + 1 && p.y >= -1 && p.y <= _clipBottom + 1)) return false;
  }
  return true;
}

// Prepares an edge at the top of its first row, not at its upper corner. The caller must pass
// corners in different rows, or the slope would divide by zero. From (2, 1.5) to (6, 3.5): row 1,
// 4 - 1 = 3 rows, dx 2, and x = 2 - 0.5 * 2 = 1.
void PYXInternal::PYXMMITriangleRasterizer::SetUpEdge(Edge& oEdge, const Point& iUpper, const Point& iLower) const
{
  const double firstRow = std::floor(iUpper.y);
  oEdge.row = static_cast<int>(firstRow);
  oEdge.rows = static_cast<int>(std::ceil(iLower.y)) - oEdge.row;
  oEdge.dx = (iLower.x - iUpper.x) / (iLower.y - iUpper.y);
  oEdge.x = iUpper.x + (firstRow - iUpper.y) * oEdge.dx;
  // Selects the attributes in use: 0 to 3 for colours, 4 and 5 for the texture, and an empty range
  // for a flat fill.
  const int from = _smooth ? 0 : kU;
  const int to = _textured ? kAttributes : kU;
  for (int a = from; a < to; ++a) {
    oEdge.value[a] = _base[a] + (oEdge.x - _reference.x) * _ddx[a] + (firstRow - _reference.y) * _ddy[a];
    // One row down also moves x by dx, so the step combines both gradients.
    oEdge.step[a] = oEdge.dx * _ddx[a] + _ddy[a];
  }
}

// kShading holds two bits: 1 for textured, 2 for smooth. Columns are half open: edges at 2.3 and
// 5.0 fill columns 3 and 4.
template <int kShading>
void PYXInternal::PYXMMITriangleRasterizer::DrawSpan(int iRow, const Edge& iLeft, const Edge& iRight) const
{
  // Clipping keeps rows in the image up to rounding; this bound makes sure.
  if (iRow < 0 || iRow >= _height) return;
  // Clamped as doubles, so that no value beyond the int range is converted.
  const double left = std::ceil(iLeft.x);
  const double right = std::ceil(iRight.x);
  const int first = left > 0 ? (left < _clipRight ? static_cast<int>(left) : _width) : 0;
  const int end = right < _clipRight ? (right > 0 ? static_cast<int>(right) : 0) : _width;
  if (end <= first) return;
  uint32_t* out = _pixels + static_cast<size_t>(iRow) * static_cast<size_t>(_width);

  if constexpr (kShading == 0) {
    for (int x = first; x < end; ++x) out[x] = _flatColor;
    return;
  } else {
    constexpr bool kTextured = (kShading & 1) != 0;
    constexpr bool kSmooth = (kShading & 2) != 0;
    constexpr int kFrom = kSmooth ? 0 : kU;
    constexpr int kTo = kTextured ? kAttributes : kU;
    double value[kAttributes];
    // The edge's values belong to its fractional x, so they are moved to the first column actually
    // drawn, including when that was clamped to 0.
    const double offset = static_cast<double>(first) - iLeft.x;
    for (int a = kFrom; a < kTo; ++a) value[a] = iLeft.value[a] + offset * _ddx[a];
    for (int x = first; x < end; ++x) {
      if constexpr (kShading == 1) {
        // A texture without colours repeats, while the combined case below clamps its coordinates.
        const int tx = RepeatIndex(value[kU], _textureWidth);
        const int ty = RepeatIndex(value[kV], _textureHeight);
        out[x] = _texels[static_cast<size_t>(ty) * static_cast<size_t>(_textureWidth) + static_cast<size_t>(tx)];
      } else if constexpr (kShading == 2) {
        out[x] = Pack(Channel(value[0]), Channel(value[1]), Channel(value[2]), Channel(value[3]));
      } else {
        const int tx = ClampIndex(value[kU], _textureWidth);
        const int ty = ClampIndex(value[kV], _textureHeight);
        const uint32_t texel =
            _texels[static_cast<size_t>(ty) * static_cast<size_t>(_textureWidth) + static_cast<size_t>(tx)];
        // The interpolated alpha is not used: the texel keeps its own.
        out[x] = Pack(Modulate(texel & 0xFF, value[0]), Modulate((texel >> 8) & 0xFF, value[1]),
                      Modulate((texel >> 16) & 0xFF, value[2]), texel >> 24);
      }
      for (int a = kFrom; a < kTo; ++a) value[a] += _ddx[a];
    }
  }
}

// Consumes the edges in place, so Draw must rebuild both chains before each walk.
template <int kShading>
void PYXInternal::PYXMMITriangleRasterizer::WalkRows()
{
  constexpr bool kTextured = (kShading & 1) != 0;
  constexpr bool kSmooth = (kShading & 2) != 0;
  constexpr int kFrom = kSmooth ? 0 : kU;
  constexpr int kTo = kTextured ? kAttributes : kU;
  int l = 0;
  int r = 0;
  // Both chains advance by the same count of rows; the row drawn is the
  // left edge's, even where a chain's edges overlap by a row.
  while (l < _leftCount && r < _rightCount) {
    Edge& left = _left[l];
    Edge& right = _right[r];
    // Runs until the shorter edge ends. A left edge of 5 rows beside right edges of 2 and 3 takes
    // two passes, of 2 and 3 rows.
    const int k = left.rows < right.rows ? left.rows : right.rows;
    for (int i = 0; i < k; ++i) {
      DrawSpan<kShading>(left.row, left, right);
      for (Edge* edge : {&left, &right}) {
        edge->x += edge->dx;
        ++edge->row;
        --edge->rows;
        for (int a = kFrom; a < kTo; ++a) edge->value[a] += edge->step[a];
      }
    }
    if (left.rows == 0) ++l;
    if (right.rows == 0) ++r;
  }
}

void PYXInternal::PYXMMITriangleRasterizer::Draw(PYXMMITriangle2DP iTriangle)
{
  _smooth = (iTriangle.flags & PYXMMITriangleSmooth) != 0;
  _textured = (iTriangle.flags & PYXMMITriangleTextured) != 0;
  if (_textured && _texels == nullptr) return;
  const PYXMMIVertex2DP* v = iTriangle.vertices;
  // NaN or infinite positions would break the conversions to int further down.
  for (int i = 0; i < 3; ++i)
    if (!std::isfinite(v[i].x) || !std::isfinite(v[i].y)) return;

  int codes[3];
  for (int i = 0; i < 3; ++i) {
    codes[i] = (v[i].x < 0 ? kOutLeft : 0) | (v[i].x > _clipRight ? kOutRight : 0) | (v[i].y < 0 ? kOutTop : 0) |
               (v[i].y > _clipBottom ? kOutBottom : 0);
  }
  // A shared bit means that all three corners lie beyond the same side: codes 1, 5 and 9 share 1.
  // Codes 1, 2 and 0 share none and go on to clipping.
  if ((codes[0] & codes[1] & codes[2]) != 0) return;
  const bool inside = (codes[0] | codes[1] | codes[2]) == 0;

  // The sign of s gives the turning sense. Swapping the last two corners when it is negative makes
  // a forward walk from the top follow the left side, with y growing downward.
  const double s = (v[2].x - v[1].x) * v[0].y + (v[1].y - v[2].y) * v[0].x + v[1].x * v[2].y - v[2].x * v[1].y;
  const PYXMMIVertex2DP& p1 = v[0];
  const PYXMMIVertex2DP& p2 = s < 0 ? v[1] : v[2];
  const PYXMMIVertex2DP& p3 = s < 0 ? v[2] : v[1];

  const double dx1 = p2.x - p1.x;
  const double dy1 = p2.y - p1.y;
  const double dx2 = p3.x - p1.x;
  const double dy2 = p3.y - p1.y;
  const double det = dx2 * dy1 - dy2 * dx1;
  // Without area there are no gradients, and det is their divisor.
  if (det == 0) return;
  _reference = Point{p1.x, p1.y};
  // From the values at P1 and their differences at P2 and P3.
  auto gradient = [&](int iAttribute, double iA1, double iDelta2, double iDelta3) {
    // With P1 (0, 0), P2 (0, 4) and P3 (4, 0), det is 16. A value 200 higher at P3 gives 200 * 4 /
    // 16 = 50 per column and 0 per row.
    _base[iAttribute] = iA1;
    _ddx[iAttribute] = (iDelta3 * dy1 - iDelta2 * dy2) / det;
    _ddy[iAttribute] = -(iDelta3 * dx1 - iDelta2 * dx2) / det;
  };
  if (_smooth) {
    for (int c = 0; c < 4; ++c) {
      const int shift = 8 * c;
      // Signed, because the differences below can be negative and would wrap around as unsigned
      // values.
      const int a1 = static_cast<int>((p1.color >> shift) & 0xFF);
      const int a2 = static_cast<int>((p2.color >> shift) & 0xFF);
      const int a3 = static_cast<int>((p3.color >> shift) & 0xFF);
      gradient(c, a1, a2 - a1, a3 - a1);
    }
  }
  if (_textured) {
    gradient(kU, p1.u, p2.u - p1.u, p3.u - p1.u);
    gradient(kV, p1.v, p2.v - p1.v, p3.v - p1.v);
  }
  // Taken from the first corner as passed in, which the swap above leaves in place.
  _flatColor = v[0].color;

  _polygon[0] = Point{p1.x, p1.y};
  _polygon[1] = Point{p2.x, p2.y};
  _polygon[2] = Point{p3.x, p3.y};
  _count = 3;
  if (!inside && !ClipToWindow()) return;

  int rows[kMaxVertices];
  int top = 0;
  int bottom = 0;
  for (int i = 0; i < _count; ++i) {
    rows[i] = static_cast<int>(_polygon[i].y);
    // If all corners share a row, top and bottom both stay 0, both chains remain empty and nothing
    // is drawn.
    if (rows[i] < rows[top]) top = i;
    if (rows[i] > rows[bottom]) bottom = i;
  }
  _leftCount = _rightCount = 0;
  for (int i = top; i != bottom;) {
    const int next = i + 1 == _count ? 0 : i + 1;
    // Sides that stay within a row or climb are skipped, which keeps SetUpEdge's divisor positive.
    if (rows[next] > rows[i]) SetUpEdge(_left[_leftCount++], _polygon[i], _polygon[next]);
    i = next;
  }
  // The same descent in the opposite direction collects the right side.
  for (int i = top; i != bottom;) {
    const int previous = i == 0 ? _count - 1 : i - 1;
    if (rows[previous] > rows[i]) SetUpEdge(_right[_rightCount++], _polygon[i], _polygon[previous]);
    i = previous;
  }

  // Turns the run-time flags into a template argument, so the pixel loops carry no shading tests.
  switch ((_textured ? 1 : 0) + (_smooth ? 2 : 0)) {
    case 0: WalkRows<0>(); break;
    case 1: WalkRows<1>(); break;
    case 2: WalkRows<2>(); break;
    default: WalkRows<3>(); break;
  }
}
