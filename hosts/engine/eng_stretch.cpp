// EngStretchBlt: nearest-neighbour stretching between any formats, and
// halftoning with the destination device's pattern into 1-bit bitmaps.
#include <utility>
#include <vector>

#include "foundation/no_throw.h"
#include "hosts/engine/eng_draw.h"
#include "hosts/engine/eng_mapped.h"

namespace rh5k::engine::detail {

// Stretches a source rectangle over a destination rectangle, with mirroring and clipping.
// EngStretchBlt checks its arguments, puts both rectangles' edges in order, cuts the destination
// into clipped rectangles and hands them on with one StretchMap. Each pixel is then either
// translated and written, or halftoned from a pair of AxisMaps. MapAxis works out one axis on its
// own: it lists the source index for each destination pixel that survives the clip and the source
// bounds.
AxisMap MapAxis(std::int64_t dLo, std::int64_t dHi, std::int64_t sLo, std::int64_t sHi, bool flip,
                std::int64_t clipLo, std::int64_t clipHi, std::int64_t sourceSize) {
  AxisMap map;
  const std::int64_t from = std::max(dLo, clipLo);
  const std::int64_t to = std::min(dHi, clipHi);
  if (to <= from) return map;
  // Positive here, since a non-empty clipped run implies dHi > dLo, so the division below is
  // defined. With 32-bit edges the product (2i + 1) * sw can pass 64 bits, hence the wider type.
  const __int128 dw = dHi - dLo;
  const __int128 sw = sHi - sLo;
  // The mapping is monotonic, so the destinations with a source inside the
  // bitmap form one run.
  std::vector<LONG> sources;
  sources.reserve(std::size_t(to - from));
  std::int64_t first = -1;
  for (std::int64_t d = from; d < to; ++d) {
    __int128 i = d - dLo;
    // Mirroring counts from the far end: with dw = 4 and sw = 2, i = 0 becomes 3 and takes offset
    // 7 * 2 / 8 = 1 instead of 0.
    if (flip) i = dw - 1 - i;
    // Centre of destination pixel i, in source pixels.
    const std::int64_t s = sLo + std::int64_t((2 * i + 1) * sw / (2 * dw));
    if (s < 0 || s >= sourceSize) {
      // Misses before the run are skipped; the first miss after it ends the loop, which keeps
      // sources gap-free so that index d - first holds.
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

}  // namespace rh5k::engine::detail

extern "C" BOOL EngStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                              XLATEOBJ* pxlo, COLORADJUSTMENT* /*pca*/, POINTL* pptlHTOrg,
                              RECTL* prclDest, RECTL* prclSrc, POINTL* /*pptlMask*/, ULONG iMode) {
  return NoThrow("EngStretchBlt", FALSE, [&]() -> BOOL {
    using namespace rh5k::engine::detail;
    std::shared_ptr<EngSurface> dst = FindSurfaceObject(psoDest);
    std::shared_ptr<EngSurface> src = FindSurfaceObject(psoSrc);
    if (!dst || !src) return FALSE;
    if (!prclDest || !prclSrc || iMode < BLACKONWHITE || iMode > HALFTONE) return Fail(rh5k::platform::kErrorInvalidParameter);
    if (psoMask) return Fail(kErrorNotSupported);
    // Device surfaces carry a null scan0, so there are no pixels to read or write here.
    if (!dst->bits.scan0 || !src->bits.scan0) return Fail(kErrorNotSupported);
    Translator xlate;
    if (!xlate.Init(src->bits.format, dst->bits.format, pxlo)) return Fail(rh5k::platform::kErrorInvalidParameter);

    const auto [dest, destFlip] = Ordered(*prclDest);
    const auto [source, sourceFlip] = Ordered(*prclSrc);
    if (dest.Empty() || source.Empty()) return TRUE;
    const std::vector<Box> rects = DestRects(pco, dest, dst->bits);
    if (rects.empty()) return TRUE;

    // Drawing onto its own source would read pixels already written: work from a copy.
    EngBits from = src->bits;
    std::vector<std::uint8_t> copy;
    if (src == dst && !DetachBits(from, copy)) return Fail(rh5k::platform::kErrorNotEnoughMemory);
    // Mirroring both rectangles on an axis cancels out; only a flip of one of them mirrors the
    // image.
    const StretchMap map{dest, source, destFlip.first != sourceFlip.first, destFlip.second != sourceFlip.second};
    const EngBits& to = dst->bits;
    // The other modes, and HALFTONE into deeper formats, take the nearest-neighbour path below.
    if (iMode == HALFTONE && to.format == BMF_1BPP) {
      const std::shared_ptr<const EngHalftonePattern> pattern = PatternOf(*dst);
      const POINTL org = pptlHTOrg ? *pptlHTOrg : POINTL{};
      ForEachMappedRect(rects, map, from, [&](const AxisMap& xs, const AxisMap& ys) {
        HalftoneInto(to, from, xs, ys, pattern.get(), org);
      });
    } else {
      ForEachMappedPixel(rects, map, from, to, [&](const std::uint8_t* in, LONG sx, std::uint8_t* out, std::int64_t x) {
        WritePixel(out, x, to.format, xlate(ReadPixel(in, sx, from.format)));
      });
    }
    Touch(*dst);
    return TRUE;
  });
}
