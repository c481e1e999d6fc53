// Painting with a brush and a mix: covered spans (paths, strokes, glyphs)
// and EngPaint over a clip's area.
#include "foundation/no_throw.h"
#include "hosts/engine/eng_clip.h"
#include "hosts/engine/eng_coverage.h"
#include "hosts/engine/eng_rop.h"

namespace rh5k::engine::detail {

namespace {

// Brush and operation of a mix, or the reason they cannot be drawn.
bool Prepare(const EngSurface& dst, BRUSHOBJ* pbo, MIX mix, ULONG& rop3, BrushPattern& pattern) {
  if (!dst.bits.scan0) return Fail(kErrorNotSupported);
  if (!Rop3OfMix(mix, rop3)) return Fail(rh5k::platform::kErrorInvalidParameter);
  if (UsesPattern(rop3) && !PatternOfBrush(pbo, dst, pattern)) return Fail(kErrorNotSupported);
  return true;
}

}  // namespace

BOOL PaintCoverage(EngSurface& dst, const Coverage& cover, const CLIPOBJ* pco, BRUSHOBJ* pbo,
                   const POINTL* brushOrg, MIX mix) {
  ULONG rop3 = 0;
  BrushPattern pattern;
  if (!Prepare(dst, pbo, mix, rop3, pattern)) return FALSE;
  const std::vector<Box> rects = ClipRects(pco, SurfaceBox(dst.bits));
  RopPainter painter(dst.bits, rop3, &pattern, brushOrg ? *brushOrg : POINTL{}, nullptr);
  // Both lists run top to bottom: rectangles above the current row are done with.
  std::size_t firstLive = 0;
  for (const Span& span : cover.spans) {
    while (firstLive < rects.size() && rects[firstLive].bottom <= span.y) ++firstLive;
    for (std::size_t i = firstLive; i < rects.size() && rects[i].top <= span.y; ++i) {
      const Box& r = rects[i];
      if (span.y >= r.bottom) continue;
      painter.Run(span.y, std::max(span.x0, r.left), std::min(span.x1, r.right));
    }
  }
  Touch(dst);
  return TRUE;
}

}  // namespace rh5k::engine::detail

extern "C" BOOL EngPaint(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix) {
  return NoThrow("EngPaint", FALSE, [&]() -> BOOL {
    using namespace rh5k::engine::detail;
    std::shared_ptr<EngSurface> dst = FindSurfaceObject(pso);
    if (!dst) return FALSE;
    ULONG rop3 = 0;
    BrushPattern pattern;
    if (!Prepare(*dst, pbo, mix, rop3, pattern)) return FALSE;
    RopPainter painter(dst->bits, rop3, &pattern, pptlBrushOrg ? *pptlBrushOrg : POINTL{}, nullptr);
    for (const Box& r : ClipRects(pco, SurfaceBox(dst->bits))) painter.Fill(r);
    Touch(*dst);
    return TRUE;
  });
}
