// EngBitBlt: any ternary raster operation of brush, source and destination
// on engine bitmaps of any format, clipped rectangle by rectangle.
#include <vector>

#include "foundation/no_throw.h"
#include "hosts/engine/eng_clip.h"
#include "hosts/engine/eng_rop.h"

extern "C" BOOL EngBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* /*psoMask*/, CLIPOBJ* pco,
                          XLATEOBJ* pxlo, RECTL* prclTrg, POINTL* pptlSrc, POINTL* /*pptlMask*/,
                          BRUSHOBJ* pbo, POINTL* pptlBrush, ROP4 rop4) {
  return NoThrow("EngBitBlt", FALSE, [&]() -> BOOL {
    using namespace rh5k::engine::detail;
    std::shared_ptr<EngSurface> dst = FindSurfaceObject(psoTrg);
    if (!dst) return FALSE;
    if (!prclTrg || prclTrg->right < prclTrg->left || prclTrg->bottom < prclTrg->top)
      return Fail(rh5k::platform::kErrorInvalidParameter);
    const ULONG rop3 = rop4 & kRop3Mask;
    // Different foreground and background operations need a mask: not offered.
    if (((rop4 >> 8) & kRop3Mask) != rop3) return Fail(kErrorNotSupported);
    if (!dst->bits.scan0) return Fail(kErrorNotSupported);
    if (rop3 == kRop3Nop) return TRUE;

    Box area = Intersect(BoxOf(*prclTrg), SurfaceBox(dst->bits));
    std::shared_ptr<EngSurface> src;
    RopSource source;
    if (UsesSource(rop3)) {
      src = FindSurfaceObject(psoSrc);
      if (!src) return FALSE;
      if (!pptlSrc) return Fail(rh5k::platform::kErrorInvalidParameter);
      if (!src->bits.scan0) return Fail(kErrorNotSupported);
      source.bits = src->bits;
      source.offX = std::int64_t{prclTrg->left} - pptlSrc->x;
      source.offY = std::int64_t{prclTrg->top} - pptlSrc->y;
      if (!source.xlate.Init(src->bits.format, dst->bits.format, pxlo)) return Fail(rh5k::platform::kErrorInvalidParameter);
      area = Intersect(area, Shift(SurfaceBox(src->bits), source.offX, source.offY));
    }
    BrushPattern pattern;
    if (UsesPattern(rop3) && !PatternOfBrush(pbo, *dst, pattern)) return Fail(kErrorNotSupported);

    const std::vector<Box> rects = ClipRects(pco, area);
    if (rects.empty()) return TRUE;
    // Drawing onto its own source: the operation reads a copy, so no rectangle
    // sees pixels another one (or its own earlier rows) already changed.
    std::vector<std::uint8_t> detached;
    if (src == dst) {
      Box all = rects.front();
      for (const Box& r : rects) all = {std::min(all.left, r.left), std::min(all.top, r.top),
                                        std::max(all.right, r.right), std::max(all.bottom, r.bottom)};
      if (!Detach(source, all, detached)) return Fail(rh5k::platform::kErrorNotEnoughMemory);
    }
    RopPainter painter(dst->bits, rop3, &pattern, pptlBrush ? *pptlBrush : POINTL{}, src ? &source : nullptr);
    for (const Box& r : rects) painter.Fill(r);
    Touch(*dst);
    return TRUE;
  });
}
