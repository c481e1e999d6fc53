// EngStretchBlt: nearest-neighbour stretching between any formats, and
// halftoning with the destination device's pattern into 1-bit bitmaps.
#include <utility>
#include <vector>

#include "hosts/engine/eng_clip.h"
#include "hosts/engine/eng_draw.h"
#include "hosts/engine/eng_stretch.h"

namespace rh5k::eng::detail {

AxisMap MapAxis(std::int64_t dLo, std::int64_t dHi, std::int64_t sLo, std::int64_t sHi, bool flip,
                std::int64_t clipLo, std::int64_t clipHi, std::int64_t sourceSize) {
  AxisMap map;
  const std::int64_t from = std::max(dLo, clipLo);
  const std::int64_t to = std::min(dHi, clipHi);
  if (to <= from) return map;
  const __int128 dw = dHi - dLo;
  const __int128 sw = sHi - sLo;
  // The mapping is monotonic, so the destinations with a source inside the
  // bitmap form one run.
  std::vector<LONG> sources;
  sources.reserve(std::size_t(to - from));
  std::int64_t first = -1;
  for (std::int64_t d = from; d < to; ++d) {
    __int128 i = d - dLo;
    if (flip) i = dw - 1 - i;
    // Centre of destination pixel i, in source pixels.
    const std::int64_t s = sLo + std::int64_t((2 * i + 1) * sw / (2 * dw));
    if (s < 0 || s >= sourceSize) {
      if (first >= 0) break;
      continue;
    }
    if (first < 0) first = d;
    sources.push_back(LONG(s));
  }
  if (first < 0) return map;
  map.first = first;
  map.last = first + std::int64_t(sources.size());
  map.source = std::move(sources);
  return map;
}

namespace {

void StretchNearest(const EngBits& dst, const EngBits& src, const AxisMap& xs, const AxisMap& ys,
                    const Translator& xlate) {
  for (std::int64_t y = ys.first; y < ys.last; ++y) {
    const std::uint8_t* from = src.Row(ys.source[std::size_t(y - ys.first)]);
    std::uint8_t* to = dst.Row(LONG(y));
    for (std::int64_t x = xs.first; x < xs.last; ++x)
      WritePixel(to, x, dst.format, xlate(ReadPixel(from, xs.source[std::size_t(x - xs.first)], src.format)));
  }
}

// A rectangle with its edges in order, and whether they were swapped.
std::pair<Box, std::pair<bool, bool>> Ordered(const RECTL& r) {
  Box b = BoxOf(r);
  const bool flipX = b.right < b.left;
  const bool flipY = b.bottom < b.top;
  if (flipX) std::swap(b.left, b.right);
  if (flipY) std::swap(b.top, b.bottom);
  return {b, {flipX, flipY}};
}

}  // namespace

}  // namespace rh5k::eng::detail

extern "C" BOOL EngStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                              XLATEOBJ* pxlo, COLORADJUSTMENT* /*pca*/, POINTL* pptlHTOrg,
                              RECTL* prclDest, RECTL* prclSrc, POINTL* /*pptlMask*/, ULONG iMode) {
  using namespace rh5k::eng::detail;
  std::shared_ptr<EngSurface> dst = FindSurfaceObject(psoDest);
  std::shared_ptr<EngSurface> src = FindSurfaceObject(psoSrc);
  if (!dst || !src) return FALSE;
  if (!prclDest || !prclSrc || iMode < BLACKONWHITE || iMode > HALFTONE) return Fail(plat::kErrorInvalidParameter);
  if (psoMask) return Fail(kErrorNotSupported);
  if (!dst->bits.scan0 || !src->bits.scan0) return Fail(kErrorNotSupported);
  Translator xlate;
  if (!xlate.Init(src->bits.format, dst->bits.format, pxlo)) return Fail(plat::kErrorInvalidParameter);

  const auto [dest, destFlip] = Ordered(*prclDest);
  const auto [source, sourceFlip] = Ordered(*prclSrc);
  if (dest.Empty() || source.Empty()) return TRUE;
  const std::vector<Box> rects = ClipRects(pco, Intersect(dest, SurfaceBox(dst->bits)));
  if (rects.empty()) return TRUE;

  // Drawing onto its own source would read pixels already written: work from a copy.
  EngBits from = src->bits;
  PageBuffer snapshot;
  if (src == dst) {
    const std::size_t bytes = std::size_t(from.delta) * std::size_t(from.height);
    if (!snapshot.Allocate(bytes)) return Fail(plat::kErrorNotEnoughMemory);
    std::copy(from.scan0, from.scan0 + bytes, snapshot.data());
    from.scan0 = snapshot.data();
  }
  const std::shared_ptr<const EngHalftonePattern> pattern = PatternOf(*dst);
  for (const Box& clip : rects) {
    const AxisMap xs = MapAxis(dest.left, dest.right, source.left, source.right,
                               destFlip.first != sourceFlip.first, clip.left, clip.right, src->bits.width);
    const AxisMap ys = MapAxis(dest.top, dest.bottom, source.top, source.bottom,
                               destFlip.second != sourceFlip.second, clip.top, clip.bottom, src->bits.height);
    if (xs.Empty() || ys.Empty()) continue;
    if (iMode == HALFTONE && dst->bits.format == BMF_1BPP)
      HalftoneInto(dst->bits, from, xs, ys, pattern.get(), pptlHTOrg ? *pptlHTOrg : POINTL{});
    else
      StretchNearest(dst->bits, from, xs, ys, xlate);
  }
  Touch(*dst);
  return TRUE;
}
