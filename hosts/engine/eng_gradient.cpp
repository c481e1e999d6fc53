// EngGradientFill: rectangles shaded left to right or top to bottom, and
// triangles shaded between their corners. 16-bit vertex colours are used at
// full precision and stored as 8 bits a channel; on 1-bit bitmaps the grey
// is halftoned with the device's cell (a plain threshold when it has none).
#include <algorithm>
#include <vector>

#include "foundation/no_throw.h"
#include "hosts/engine/eng_clip.h"
#include "hosts/engine/eng_pixels.h"

namespace rh5k::engine::detail {

namespace {

constexpr int kComponentShift = 8;  // 16-bit components to 8 bits

struct Colour16 {
  std::int64_t r = 0, g = 0, b = 0;
};

Colour16 ColourOf(const TRIVERTEX& v) { return {v.Red, v.Green, v.Blue}; }

ULONG Rgb(std::int64_t r, std::int64_t g, std::int64_t b) {
  auto c = [](std::int64_t v) { return ULONG(std::clamp<std::int64_t>(v, 0, 0xFFFF) >> kComponentShift); };
  return c(r) << 16 | c(g) << 8 | c(b);
}

// Writes colours into the destination in its format.
class Painter {
 public:
  Painter(const EngSurface& dst, POINTL org) : bits_(dst.bits), dither_(PatternOf(dst), org) {}
  void Put(std::int64_t x, std::int64_t y, ULONG rgb) const {
    std::uint8_t* row = bits_.Row(LONG(y));
    if (bits_.format == BMF_1BPP) WritePixel(row, x, BMF_1BPP, dither_.White(x, y, GreyOf(rgb)) ? 1 : 0);
    else WritePixel(row, x, bits_.format, ValueOf(bits_.format, rgb));
  }

 private:
  const EngBits& bits_;
  Dither dither_;
};

void FillRect(const Painter& out, const Box& clip, const TRIVERTEX& a, const TRIVERTEX& b, bool vertical) {
  const Box box{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
  const Box area = Intersect(box, clip);
  if (area.Empty()) return;
  // The first colour belongs to the vertex at the start of the shading axis.
  const bool swap = vertical ? a.y > b.y : a.x > b.x;
  const Colour16 c0 = ColourOf(swap ? b : a);
  const Colour16 c1 = ColourOf(swap ? a : b);
  const std::int64_t length = vertical ? box.Height() : box.Width();
  for (std::int64_t y = area.top; y < area.bottom; ++y)
    for (std::int64_t x = area.left; x < area.right; ++x) {
      const std::int64_t t = vertical ? y - box.top : x - box.left;
      out.Put(x, y, Rgb(c0.r + (c1.r - c0.r) * t / length, c0.g + (c1.g - c0.g) * t / length,
                        c0.b + (c1.b - c0.b) * t / length));
    }
}

// Twice the signed area of (a, b, p), points in half pixels.
__int128 Edge(__int128 ax, __int128 ay, __int128 bx, __int128 by, __int128 px, __int128 py) {
  return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}

// Pixels whose centres lie inside the triangle (edges included), coloured by
// their barycentric weights.
void FillTriangle(const Painter& out, const Box& clip, const TRIVERTEX* v[3]) {
  const Box box{std::min({v[0]->x, v[1]->x, v[2]->x}), std::min({v[0]->y, v[1]->y, v[2]->y}),
                std::max({v[0]->x, v[1]->x, v[2]->x}) + 1, std::max({v[0]->y, v[1]->y, v[2]->y}) + 1};
  const Box area = Intersect(box, clip);
  if (area.Empty()) return;
  __int128 x[3], y[3];
  for (int i = 0; i < 3; ++i) {
    x[i] = __int128{v[i]->x} * 2;
    y[i] = __int128{v[i]->y} * 2;
  }
  __int128 whole = Edge(x[0], y[0], x[1], y[1], x[2], y[2]);
  if (whole == 0) return;
  const int sign = whole < 0 ? -1 : 1;
  whole *= sign;
  const Colour16 c[3] = {ColourOf(*v[0]), ColourOf(*v[1]), ColourOf(*v[2])};
  for (std::int64_t py = area.top; py < area.bottom; ++py)
    for (std::int64_t px = area.left; px < area.right; ++px) {
      const __int128 cx = __int128{px} * 2 + 1, cy = __int128{py} * 2 + 1;
      const __int128 w0 = sign * Edge(x[1], y[1], x[2], y[2], cx, cy);
      const __int128 w1 = sign * Edge(x[2], y[2], x[0], y[0], cx, cy);
      const __int128 w2 = sign * Edge(x[0], y[0], x[1], y[1], cx, cy);
      if (w0 < 0 || w1 < 0 || w2 < 0) continue;
      const double scale = 1.0 / double(whole);
      auto mix = [&](std::int64_t Colour16::*field) {
        return std::int64_t((double(w0) * double(c[0].*field) + double(w1) * double(c[1].*field) +
                             double(w2) * double(c[2].*field)) * scale);
      };
      out.Put(px, py, Rgb(mix(&Colour16::r), mix(&Colour16::g), mix(&Colour16::b)));
    }
}

}  // namespace

}  // namespace rh5k::engine::detail

extern "C" BOOL EngGradientFill(SURFOBJ* pso, CLIPOBJ* pco, XLATEOBJ* /*pxlo*/, TRIVERTEX* pVertex, ULONG nVertex,
                                PVOID pMesh, ULONG nMesh, RECTL* /*prclExtents*/, POINTL* pptlDitherOrg,
                                ULONG ulMode) {
  return NoThrow("EngGradientFill", FALSE, [&]() -> BOOL {
    using namespace rh5k::engine::detail;
    std::shared_ptr<EngSurface> dst = FindSurfaceObject(pso);
    if (!dst) return FALSE;
    if (ulMode > GRADIENT_FILL_TRIANGLE || (nVertex && !pVertex) || (nMesh && !pMesh))
      return Fail(rh5k::platform::kErrorInvalidParameter);
    // Every index is checked before anything is drawn.
    const bool triangles = ulMode == GRADIENT_FILL_TRIANGLE;
    const auto* rects = static_cast<const GRADIENT_RECT*>(pMesh);
    const auto* tris = static_cast<const GRADIENT_TRIANGLE*>(pMesh);
    for (ULONG i = 0; i < nMesh; ++i) {
      const bool bad = triangles ? tris[i].Vertex1 >= nVertex || tris[i].Vertex2 >= nVertex || tris[i].Vertex3 >= nVertex
                                 : rects[i].UpperLeft >= nVertex || rects[i].LowerRight >= nVertex;
      if (bad) return Fail(rh5k::platform::kErrorInvalidParameter);
    }
    if (!dst->bits.scan0) return Fail(kErrorNotSupported);

    const Painter out(*dst, pptlDitherOrg ? *pptlDitherOrg : POINTL{});
    for (const Box& clip : ClipRects(pco, SurfaceBox(dst->bits))) {
      for (ULONG i = 0; i < nMesh; ++i) {
        if (triangles) {
          const TRIVERTEX* v[3] = {&pVertex[tris[i].Vertex1], &pVertex[tris[i].Vertex2], &pVertex[tris[i].Vertex3]};
          FillTriangle(out, clip, v);
        } else {
          FillRect(out, clip, pVertex[rects[i].UpperLeft], pVertex[rects[i].LowerRight],
                   ulMode == GRADIENT_FILL_RECT_V);
        }
      }
    }
    Touch(*dst);
    return TRUE;
  });
}
