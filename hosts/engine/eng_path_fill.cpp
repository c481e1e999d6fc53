// EngFillPath: a path's interior by the alternate or the winding rule.
#include "foundation/no_throw.h"
#include "hosts/engine/eng_path_draw.h"

namespace rh5k::engine::detail {

Box DrawLimit(const EngSurface& dst, const CLIPOBJ* pco) { return Intersect(ClipBox(pco), SurfaceBox(dst.bits)); }

// The sink holds dst by reference and copies the other pointers, so it must not be used once the
// objects behind them are gone.
CoverageSink PaintSink(EngSurface& dst, const CLIPOBJ* pco, BRUSHOBJ* pbo, const POINTL* brushOrg, MIX mix) {
  return [&dst, pco, pbo, brushOrg, mix](const Coverage& cover) {
    return PaintCoverage(dst, cover, pco, pbo, brushOrg, mix);
  };
}

BOOL FillPathOn(EngSurface& dst, const EngPath& path, const CLIPOBJ* pco, BRUSHOBJ* pbo, const POINTL* brushOrg,
                MIX mix, FLONG flOptions) {
  // Refused before any rasterising, even for a mix that would not read the brush.
  if (!pbo) return Fail(rh5k::platform::kErrorInvalidParameter);
  const FillRule rule = (flOptions & FP_WINDINGMODE) ? FillRule::kWinding : FillRule::kAlternate;
  // DrawLimit uses only the clip's bounds; PaintCoverage cuts the spans to the single clip
  // rectangles.
  return RasterFill(path, rule, DrawLimit(dst, pco), PaintSink(dst, pco, pbo, brushOrg, mix));
}

}  // namespace rh5k::engine::detail

extern "C" BOOL EngFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix,
                            FLONG flOptions) {
  return NoThrow("EngFillPath", FALSE, [&]() -> BOOL {
    using namespace rh5k::engine::detail;
    // dst and path are held until the fill ends, so deleting either handle on another thread
    // cannot free them midway.
    std::shared_ptr<EngSurface> dst = FindSurfaceObject(pso);
    if (!dst) return FALSE;
    std::shared_ptr<EngPath> path = FindPath(ppo);
    if (!path) return FALSE;
    return FillPathOn(*dst, *path, pco, pbo, pptlBrushOrg, mix, flOptions);
  });
}
