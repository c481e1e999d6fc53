// Walking a stretched copy (internal): the destination pixels a source
// rectangle lands on, each with the source pixel it takes (nearest neighbour),
// shared by the stretching, blending and transparent copies.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "hosts/engine/eng_clip.h"
#include "hosts/engine/eng_stretch.h"

namespace rh5k::engine::detail {

// dest shows source; the flags mirror the source along an axis.
struct StretchMap {
  Box dest;
  Box source;
  bool flipX = false;
  bool flipY = false;
};

// Starts a copy of source onto dest between two bitmaps, neither mirrored:
// FALSE, with the error set, for edges out of order, a device surface on
// either side or a translation that lacks its table.
inline BOOL StartCopy(const EngSurface& dst, const EngSurface& src, const RECTL& dest, const RECTL& source,
                      const XLATEOBJ* pxlo, StretchMap& map, Translator& xlate) {
  map = StretchMap{BoxOf(dest), BoxOf(source)};
  const auto backwards = [](const Box& b) { return b.right < b.left || b.bottom < b.top; };
  if (backwards(map.dest) || backwards(map.source)) return Fail(rh5k::platform::kErrorInvalidParameter);
  if (!dst.bits.scan0 || !src.bits.scan0) return Fail(kErrorNotSupported);
  if (!xlate.Init(src.bits.format, dst.bits.format, pxlo)) return Fail(rh5k::platform::kErrorInvalidParameter);
  return TRUE;
}

// The clip rectangles a copy into dest may touch on the bitmap to.
inline std::vector<Box> DestRects(const CLIPOBJ* pco, const Box& dest, const EngBits& to) {
  return ClipRects(pco, Intersect(dest, SurfaceBox(to)));
}

// Calls fn(xs, ys) for each clip rectangle holding destination pixels whose
// source lies inside the bitmap from.
template <class Fn>
void ForEachMappedRect(const std::vector<Box>& rects, const StretchMap& map, const EngBits& from, Fn&& fn) {
  for (const Box& r : rects) {
    const AxisMap xs = MapAxis(map.dest.left, map.dest.right, map.source.left, map.source.right, map.flipX,
                               r.left, r.right, from.width);
    const AxisMap ys = MapAxis(map.dest.top, map.dest.bottom, map.source.top, map.source.bottom, map.flipY,
                               r.top, r.bottom, from.height);
    if (xs.Empty() || ys.Empty()) continue;
    fn(xs, ys);
  }
}

// Calls visit(in, sx, out, x) for each pixel of a mapped rectangle: in is the
// source row, sx the source pixel, out the destination row, x the destination pixel.
template <class Visit>
void ForEachPixel(const AxisMap& xs, const AxisMap& ys, const EngBits& from, const EngBits& to, Visit&& visit) {
  for (std::int64_t y = ys.first; y < ys.last; ++y) {
    const std::uint8_t* in = from.Row(ys.source[std::size_t(y - ys.first)]);
    std::uint8_t* out = to.Row(LONG(y));
    for (std::int64_t x = xs.first; x < xs.last; ++x) visit(in, xs.source[std::size_t(x - xs.first)], out, x);
  }
}

// Every destination pixel inside dest and the clip rectangles, with its source pixel.
template <class Visit>
void ForEachMappedPixel(const std::vector<Box>& rects, const StretchMap& map, const EngBits& from, const EngBits& to,
                        Visit&& visit) {
  ForEachMappedRect(rects, map, from,
                    [&](const AxisMap& xs, const AxisMap& ys) { ForEachPixel(xs, ys, from, to, visit); });
}

}  // namespace rh5k::engine::detail
