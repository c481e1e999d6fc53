/*
 * Draws lines and filled convex polygons into a 1-bit bitmap in memory, where a set bit is black.
 * Line turns its stroke into a rectangle for FillConvexPolygon, which finds the covered pixels of
 * each row and sets them through SetBlack. The clip limits this drawing, while FillWhite, IsBlack
 * and CountBlack work on the whole bitmap regardless of it.
 */
#include "imaging/text_canvas.h"

#include <algorithm>
#include <cmath>

namespace rh5k::imaging::text {

namespace {

constexpr int kBitsPerByte = 8;

}  // namespace

// Negative sizes become 0, and rows are rounded up to whole bytes: width 10 takes 2. The later
// initialisers read earlier members, so the declaration order matters.
MemoryDC::MemoryDC(int width, int height)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      stride_((static_cast<std::size_t>(width_) + kBitsPerByte - 1) / kBitsPerByte),
      bits_(stride_ * static_cast<std::size_t>(height_), 0) {
  ResetClip();
}

void MemoryDC::SetClip(const RECTL& clip) {
  clip_.left = std::clamp<LONG>(clip.left, 0, width_);
  clip_.top = std::clamp<LONG>(clip.top, 0, height_);
  // Clamping from the new left edge makes an inverted rectangle empty: left 50 and right 20 end as
  // 50 and 50.
  clip_.right = std::clamp<LONG>(clip.right, clip_.left, width_);
  clip_.bottom = std::clamp<LONG>(clip.bottom, clip_.top, height_);
}

void MemoryDC::ResetClip() { clip_ = RECTL{0, 0, width_, height_}; }

void MemoryDC::FillWhite() { std::fill(bits_.begin(), bits_.end(), std::uint8_t{0}); }

// The leftmost pixel is the highest bit: x = 10 is mask 0x20 in byte 1. Outside the bitmap
// everything reads as white.
bool MemoryDC::IsBlack(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return false;
  return bits_[static_cast<std::size_t>(y) * stride_ + static_cast<std::size_t>(x) / kBitsPerByte] &
         (0x80 >> (x % kBitsPerByte));
}

void MemoryDC::SetBlack(int x, int y) {
  if (x < clip_.left || x >= clip_.right || y < clip_.top || y >= clip_.bottom) return;
  bits_[static_cast<std::size_t>(y) * stride_ + static_cast<std::size_t>(x) / kBitsPerByte] |=
      static_cast<std::uint8_t>(0x80 >> (x % kBitsPerByte));
}

void MemoryDC::FillConvexPolygon(const std::vector<PointF>& points) {
  if (points.size() < 3) return;
  double top = points[0].y, bottom = points[0].y;
  for (const PointF& p : points) {
    top = std::min(top, p.y);
    bottom = std::max(bottom, p.y);
  }
  const int firstRow = std::max<int>(clip_.top, static_cast<int>(std::floor(top)));
  const int lastRow = std::min<int>(clip_.bottom - 1, static_cast<int>(std::ceil(bottom)));
  for (int y = firstRow; y <= lastRow; ++y) {
    const double cy = y + 0.5;
    double left = 1e300, right = -1e300;
    for (std::size_t i = 0; i < points.size(); ++i) {
      const PointF& a = points[i];
      const PointF& b = points[(i + 1) % points.size()];
      // Half-open in y, so a vertex shared by two edges is not counted twice and a horizontal edge
      // never reaches the division.
      if ((a.y <= cy && b.y > cy) || (b.y <= cy && a.y > cy)) {
        const double x = a.x + (cy - a.y) * (b.x - a.x) / (b.y - a.y);
        left = std::min(left, x);
        right = std::max(right, x);
      }
    }
    if (left > right) continue;
    // Pixels whose centre lies inside.
    const int from = std::max<int>(clip_.left, static_cast<int>(std::ceil(left - 0.5)));
    // The right edge is exclusive: a span from 2.0 to 5.0 sets pixels 2, 3 and 4.
    const int to = std::min<int>(clip_.right - 1, static_cast<int>(std::ceil(right - 0.5)) - 1);
    for (int x = from; x <= to; ++x) SetBlack(x, y);
  }
}

// The end point is left out: a one-pixel pen from (0,0) to (10,0) sets x = 0 to 9. A line of zero
// length draws nothing, as it has no direction to divide out.
void MemoryDC::Line(int x1, int y1, int x2, int y2, int penWidth) {
  const double width = std::max(penWidth, 1);
  const double dx = x2 - x1, dy = y2 - y1;
  const double length = std::hypot(dx, dy);
  if (length == 0) return;
  // The pen's square footprint swept along the line: centred on the
  // pixel centres, ending where the last pixel before the end point ends.
  const double ux = dx / length, uy = dy / length;
  const double nx = -uy * width / 2, ny = ux * width / 2;
  const PointF start{x1 + 0.5 - ux * 0.5, y1 + 0.5 - uy * 0.5};
  const PointF end{x2 + 0.5 - ux * 0.5, y2 + 0.5 - uy * 0.5};
  FillConvexPolygon({{start.x + nx, start.y + ny},
                     {end.x + nx, end.y + ny},
                     {end.x - nx, end.y - ny},
                     {start.x - nx, start.y - ny}});
}

std::size_t MemoryDC::CountBlack(const RECTL& area) const {
  std::size_t count = 0;
  for (LONG y = std::max<LONG>(area.top, 0); y < std::min<LONG>(area.bottom, height_); ++y)
    for (LONG x = std::max<LONG>(area.left, 0); x < std::min<LONG>(area.right, width_); ++x)
      count += IsBlack(static_cast<int>(x), static_cast<int>(y));
  return count;
}

}  // namespace rh5k::imaging::text
