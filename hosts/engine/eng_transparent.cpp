// EngTransparentBlt: a stretched (nearest-neighbour) copy that leaves the
// destination alone wherever the source has the transparent colour.
#include <vector>

#include "hosts/engine/eng_clip.h"
#include "hosts/engine/eng_stretch.h"

extern "C" BOOL EngTransparentBlt(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                  RECTL* prclDst, RECTL* prclSrc, ULONG iTransColor, ULONG /*ulReserved*/) {
  using namespace rh5k::eng::detail;
  constexpr ULONG kRgbMask = 0xFFFFFF;
  constexpr ULONG kTrueColourBits = 24;
  std::shared_ptr<EngSurface> dst = FindSurfaceObject(psoDst);
  std::shared_ptr<EngSurface> src = FindSurfaceObject(psoSrc);
  if (!dst || !src) return FALSE;
  if (!prclDst || !prclSrc) return Fail(plat::kErrorInvalidParameter);
  const Box dest = BoxOf(*prclDst);
  const Box source = BoxOf(*prclSrc);
  if (dest.right < dest.left || dest.bottom < dest.top || source.right < source.left || source.bottom < source.top)
    return Fail(plat::kErrorInvalidParameter);
  if (!dst->bits.scan0 || !src->bits.scan0) return Fail(kErrorNotSupported);
  Translator xlate;
  if (!xlate.Init(src->bits.format, dst->bits.format, pxlo)) return Fail(plat::kErrorInvalidParameter);
  if (dest.Empty() || source.Empty()) return TRUE;

  EngBits from = src->bits;
  std::vector<std::uint8_t> copy;
  if (src == dst && !DetachBits(from, copy)) return Fail(plat::kErrorNotEnoughMemory);
  // The colour is compared as the source stores it (32-bit pixels without their top byte).
  const ULONG transparent =
      BitsPerPixelOfFormat(from.format) >= kTrueColourBits ? iTransColor & kRgbMask : iTransColor;
  const EngBits& to = dst->bits;
  for (const Box& r : ClipRects(pco, Intersect(dest, SurfaceBox(to)))) {
    const AxisMap xs = MapAxis(dest.left, dest.right, source.left, source.right, false, r.left, r.right, from.width);
    const AxisMap ys = MapAxis(dest.top, dest.bottom, source.top, source.bottom, false, r.top, r.bottom, from.height);
    if (xs.Empty() || ys.Empty()) continue;
    for (std::int64_t y = ys.first; y < ys.last; ++y) {
      const std::uint8_t* in = from.Row(ys.source[std::size_t(y - ys.first)]);
      std::uint8_t* out = to.Row(LONG(y));
      for (std::int64_t x = xs.first; x < xs.last; ++x) {
        const ULONG v = ReadPixel(in, xs.source[std::size_t(x - xs.first)], from.format);
        if (v != transparent) WritePixel(out, x, to.format, xlate(v));
      }
    }
  }
  Touch(*dst);
  return TRUE;
}
