// Paths, lines and paints: surface by brush, band brush origin, the engine draws.
#include "render/hooks_path.h"

#include <algorithm>

#include "foundation/log.h"
#include "render/brush_class.h"
#include "render/entry_points.h"
#include "render/instance_cache.h"
#include "render/pdev.h"
#include "render/temp_clip.h"

namespace {

constexpr int kFixShift = 4;  // 28.4 fixed point

// The shift rounds down, also below zero: 40 (2.5 pixels) gives 2, and -8 (-0.5) gives -1, where a
// division by 16 would give 0.
LONG FloorPixel(LONG fix) { return fix >> kFixShift; }

}  // namespace

bool Hook_StrokeClipRect(const RECTFX& bounds, const RECTL& clip, RECTL& widened) {
  // Clamped to 0 so that a path starting slightly off the page, say at -8, still matches a clip
  // that starts at 0.
  const LONG left = std::max<LONG>(FloorPixel(bounds.xLeft), 0);
  const LONG top = std::max<LONG>(FloorPixel(bounds.yTop), 0);
  const LONG right = FloorPixel(bounds.xRight);
  const LONG bottom = FloorPixel(bounds.yBottom);
  // The path must begin exactly at the clip's top left pixel; otherwise it does not fill the clip
  // and the clip is kept.
  if (left != clip.left || top != clip.top) return false;
  // For a clip ending at 100, an xRight of 1600 is pixel 100 and touches the edge, so right
  // becomes 101; 1590 is pixel 99 and leaves it alone.
  const bool onRight = right == clip.right;
  const bool onBottom = bottom == clip.bottom;
  if (!onRight && !onBottom) return false;
  // Written only on success; after false the caller must not read widened.
  widened = clip;
  if (onRight) ++widened.right;
  if (onBottom) ++widened.bottom;
  return true;
}

extern "C" BOOL DrvStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo,
                              BRUSHOBJ* pbo, POINTL* pptlBrushOrg, LINEATTRS* plineattrs,
                              MIX mix) {
  PDEV* pdev = Hook_Instance(pso);
  if (!pdev) return FALSE;
  if (!pdev->noBanding && !pptlBrushOrg) return TRUE;
  POINTL origin;
  const bool hasOrigin = Hook_BandBrushOrigin(*pdev, pptlBrushOrg, origin);
  SURFOBJ* dest = Hook_Target(*pdev, pso, Hook_BrushClass(*pdev, pbo));
  // Declared outside the test below because pco may point to it until EngStrokePath returns.
  CLIPOBJ widenedClip;
  // Only a single-rectangle clip is fully described by rclBounds; widening the bounds of a complex
  // clip would lose its shape.
  if (pco && pco->iDComplexity == DC_RECT && ppo) {
    RECTFX bounds;
    PATHOBJ_vGetBounds(ppo, &bounds);
    RECTL widened;
    if (Hook_StrokeClipRect(bounds, pco->rclBounds, widened)) {
      widenedClip = Hook_RectClip(widened);
      pco = &widenedClip;
    }
  }
  return EngStrokePath(dest, ppo, pco, pxo, pbo, hasOrigin ? &origin : nullptr, plineattrs, mix);
}

extern "C" BOOL DrvFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo,
                            POINTL* pptlBrushOrg, MIX mix, FLONG flOptions) {
  // Driver-test mode reports the fill as done without drawing it.
  if (MISC_IsDTM()) return TRUE;
  PDEV* pdev = Hook_Instance(pso);
  if (!pdev) return FALSE;
  POINTL origin;
  const bool hasOrigin = Hook_BandBrushOrigin(*pdev, pptlBrushOrg, origin);
  // The fill's brush picks the band, so in two-colour mode red and other fills can land on
  // different surfaces.
  return EngFillPath(Hook_Target(*pdev, pso, Hook_BrushClass(*pdev, pbo)), ppo, pco, pbo,
                     hasOrigin ? &origin : nullptr, mix, flOptions);
}

extern "C" BOOL DrvStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo,
                                     BRUSHOBJ* pboStroke, LINEATTRS* plineattrs,
                                     BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, MIX mixFill,
                                     FLONG flOptions) {
  PDEV* pdev = Hook_Instance(pso);
  if (!pdev) return FALSE;
  POINTL origin;
  const bool hasOrigin = Hook_BandBrushOrigin(*pdev, pptlBrushOrg, origin);
  // One engine call draws both parts, so there can be only one surface: the fill brush chooses it
  // and the outline follows.
  return EngStrokeAndFillPath(Hook_Target(*pdev, pso, Hook_BrushClass(*pdev, pboFill)), ppo, pco,
                              pxo, pboStroke, plineattrs, pboFill, hasOrigin ? &origin : nullptr,
                              mixFill, flOptions);
}

extern "C" BOOL DrvLineTo(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, LONG x1, LONG y1, LONG x2,
                          LONG y2, RECTL* prclBounds, MIX mix) {
  PDEV* pdev = Hook_Instance(pso);
  if (!pdev) return FALSE;
  // The plain band surface (as the surface without brush, so that two-colour
  // quality mode still splits what is drawn).
  return EngLineTo(Hook_Target(*pdev, pso), pco, pbo, x1, y1, x2, y2, prclBounds, mix);
}

extern "C" BOOL DrvPaint(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix) {
  PDEV* pdev = Hook_Instance(pso);
  if (!pdev) return FALSE;
  // The surface is chosen without a brush class, and the brush origin goes on as given.
  return EngPaint(Hook_Target(*pdev, pso), pco, pbo, pptlBrushOrg, mix);
}
