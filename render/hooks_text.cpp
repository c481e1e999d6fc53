// Text, and the small questions the engine asks about colours, glyphs and bands.
#include "foundation/log.h"
#include "render/brush_class.h"
#include "render/entry_points.h"
#include "render/pdev.h"

// Draws the same text on each surface that Hook_TextTargets lists for the foreground brush's
// class, at most two, and fails when there is none. The opaque brush has no say in the choice.
extern "C" BOOL DrvTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco,
                           RECTL* prclExtra, RECTL* prclOpaque, BRUSHOBJ* pboFore,
                           BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix) {
  PDEV* pdev = Hook_Instance(pso);
  if (!pdev) return FALSE;
  std::array<SURFOBJ*, 2> targets{};
  const std::size_t count = Hook_TextTargets(*pdev, pso, Hook_BrushClass(*pdev, pboFore), targets);
  if (count == 0) return FALSE;
  if (targets[0] == pdev->twinBandSurf.obj()) LOG_Print(1, "Change surface 2016 12 27 01");
  BOOL ok = TRUE;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0 && !pdev->noBanding && pptlOrg) LOG_Print(1, "AdjustBrushOrg");
    POINTL origin;
    // Worked out anew from pptlOrg on each pass, so the band offset is never added on top of an
    // earlier result.
    const bool hasOrigin = Hook_BandBrushOrigin(*pdev, pptlOrg, origin);
    // A failure on one surface does not stop the other from being drawn, but the hook then returns
    // FALSE.
    if (!EngTextOut(targets[i], pstro, pfo, pco, prclExtra, prclOpaque, pboFore, pboOpaque,
                    hasOrigin ? &origin : nullptr, mix))
      ok = FALSE;
  }
  return ok;
}

// The engine halftones solid colours itself.
extern "C" ULONG DrvDitherColor(DHPDEV, ULONG, ULONG, ULONG*) { return DCR_HALFTONE; }

// Glyphs come as bitmaps.
extern "C" ULONG DrvGetGlyphMode(DHPDEV, FONTOBJ*) { return FO_GLYPHBITS; }

extern "C" BOOL DrvQueryPerBandInfo(SURFOBJ* pso, PERBANDINFO* pbi) {
  PDEV* pdev = Hook_Instance(pso);
  if (!pdev || !pbi) return FALSE;
  // Each band is to be played once; the size and resolutions below come from the instance.
  pbi->bRepeatThisBand = FALSE;
  pbi->szlBand = pdev->bandSize;
  pbi->ulHorizontalResolution = pdev->horzRes;
  pbi->ulVerticalResolution = pdev->vertRes;
  return TRUE;
}
