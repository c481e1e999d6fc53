// Strokes: EngStrokePath, EngStrokeAndFillPath and EngLineTo.
//
// A cosmetic line (no LA_GEOMETRIC) is one device pixel wide with butt ends
// and mitred corners, whatever the transform; its style lengths are device
// pixels. A geometric line takes its width, joins, caps and style lengths in
// the pen space that the XFORMOBJ maps to device space.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "foundation/no_throw.h"
#include "hosts/engine/eng_path_draw.h"

namespace rh5k::engine::detail {

namespace {

constexpr double kCosmeticWidth = 1.0;
constexpr double kCosmeticMiterLimit = 10.0;
constexpr double kMinMiterLimit = 1.0;
// Every point of LA_ALTERNATE lines: one pixel on, one off.
constexpr double kAlternateDash = 1.0;
constexpr LONG kFixShift = 16;  // 28.4 units per pixel
constexpr LONG kMaxLineCoordinate = std::numeric_limits<LONG>::max() / kFixShift;

bool Finite(float v) { return std::isfinite(v); }

// The dash pattern of a styled line: even entries on, odd entries off.
bool DashesOf(const LINEATTRS& attrs, StrokeStyle& style) {
  if (attrs.fl & LA_ALTERNATE) {
    style.dashes = {kAlternateDash, kAlternateDash};
  } else if (attrs.pstyle && attrs.cstyle > 0) {
    double total = 0;
    for (ULONG i = 0; i < attrs.cstyle; ++i) {
      const float len = attrs.pstyle[i];
      if (!Finite(len) || len < 0) return false;
      style.dashes.push_back(len);
      total += len;
    }
    if (total <= 0) return false;
    // An odd count repeats with on and off swapped: spelled out twice.
    if (style.dashes.size() % 2) style.dashes.insert(style.dashes.end(), style.dashes.begin(), style.dashes.end());
    if (attrs.fl & LA_STARTGAP) {
      // The first length is a gap: the pattern turned by one, entered at that gap.
      std::rotate(style.dashes.begin(), style.dashes.begin() + 1, style.dashes.end());
      style.dashOffset = std::accumulate(style.dashes.begin(), style.dashes.end(), 0.0) - style.dashes.back();
    }
  } else {
    return true;
  }
  if (!Finite(attrs.elStyleState) || attrs.elStyleState < 0) return false;
  style.dashOffset += attrs.elStyleState;
  return true;
}

bool StyleOf(const LINEATTRS& attrs, const XFORMOBJ* pxo, StrokeStyle& style) {
  if (attrs.fl & LA_GEOMETRIC) {
    if (!Finite(attrs.elWidth) || attrs.elWidth < 0 || !Finite(attrs.eMiterLimit)) return false;
    if (attrs.iJoin > JOIN_MITER || attrs.iEndCap > ENDCAP_BUTT) return false;
    style.width = attrs.elWidth;
    style.join = attrs.iJoin;
    style.cap = attrs.iEndCap;
    style.miterLimit = std::max<double>(attrs.eMiterLimit, kMinMiterLimit);
    if (pxo) {
      if (!Finite(pxo->eM11) || !Finite(pxo->eM12) || !Finite(pxo->eM21) || !Finite(pxo->eM22)) return false;
      style.m11 = pxo->eM11;
      style.m12 = pxo->eM12;
      style.m21 = pxo->eM21;
      style.m22 = pxo->eM22;
    }
  } else {
    style.width = kCosmeticWidth;
    style.join = JOIN_MITER;
    style.cap = ENDCAP_BUTT;
    style.miterLimit = kCosmeticMiterLimit;
  }
  return DashesOf(attrs, style);
}

}  // namespace

BOOL StrokePathOn(EngSurface& dst, const EngPath& path, const CLIPOBJ* pco, const XFORMOBJ* pxo, BRUSHOBJ* pbo,
                  const POINTL* brushOrg, const LINEATTRS& attrs, MIX mix) {
  if (!pbo) return Fail(rh5k::platform::kErrorInvalidParameter);
  StrokeStyle style;
  try {
    if (!StyleOf(attrs, pxo, style)) return Fail(rh5k::platform::kErrorInvalidParameter);
  } catch (const std::bad_alloc&) {
    return Fail(rh5k::platform::kErrorNotEnoughMemory);
  }
  return RasterStroke(path, style, DrawLimit(dst, pco), PaintSink(dst, pco, pbo, brushOrg, mix));
}

}  // namespace rh5k::engine::detail

using namespace rh5k::engine::detail;

extern "C" {

BOOL EngStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                   LINEATTRS* plineattrs, MIX mix) {
  return NoThrow("EngStrokePath", FALSE, [&]() -> BOOL {
    std::shared_ptr<EngSurface> dst = FindSurfaceObject(pso);
    if (!dst) return FALSE;
    std::shared_ptr<EngPath> path = FindPath(ppo);
    if (!path) return FALSE;
    if (!plineattrs) return Fail(rh5k::platform::kErrorInvalidParameter);
    return StrokePathOn(*dst, *path, pco, pxo, pbo, pptlBrushOrg, *plineattrs, mix);
  });
}

// The mix applies to both the interior and the outline, which goes on top.
BOOL EngStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
                          LINEATTRS* plineattrs, BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, MIX mixFill,
                          FLONG flOptions) {
  return NoThrow("EngStrokeAndFillPath", FALSE, [&]() -> BOOL {
    std::shared_ptr<EngSurface> dst = FindSurfaceObject(pso);
    if (!dst) return FALSE;
    std::shared_ptr<EngPath> path = FindPath(ppo);
    if (!path) return FALSE;
    if (!plineattrs || !pboStroke || !pboFill) return Fail(rh5k::platform::kErrorInvalidParameter);
    if (!FillPathOn(*dst, *path, pco, pboFill, pptlBrushOrg, mixFill, flOptions)) return FALSE;
    return StrokePathOn(*dst, *path, pco, pxo, pboStroke, pptlBrushOrg, *plineattrs, mixFill);
  });
}

// prclBounds only describes the line; the clip and the surface limit it.
BOOL EngLineTo(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, LONG x1, LONG y1, LONG x2, LONG y2, RECTL* /*prclBounds*/,
               MIX mix) {
  return NoThrow("EngLineTo", FALSE, [&]() -> BOOL {
    std::shared_ptr<EngSurface> dst = FindSurfaceObject(pso);
    if (!dst) return FALSE;
    for (LONG v : {x1, y1, x2, y2})
      if (v > kMaxLineCoordinate || v < -kMaxLineCoordinate) return Fail(rh5k::platform::kErrorInvalidParameter);
    EngPath line;
    try {
      line.figures.push_back(PathFigure{
          POINTFIX{x1 * kFixShift, y1 * kFixShift}, {PathRun{false, {POINTFIX{x2 * kFixShift, y2 * kFixShift}}}}, false});
    } catch (const std::bad_alloc&) {
      return Fail(rh5k::platform::kErrorNotEnoughMemory);
    }
    const LINEATTRS cosmetic;
    return StrokePathOn(*dst, line, pco, nullptr, pbo, nullptr, cosmetic, mix);
  });
}

}  // extern "C"
