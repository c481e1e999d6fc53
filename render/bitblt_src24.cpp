// Pat_BitBltSrc24Bits: halftone strip by strip, then combine with the rop.
#include "render/bitblt_src24.h"

#include <algorithm>

#include "foundation/log.h"
#include "render/brush_class.h"
#include "render/pdev.h"
#include "render/temp_clip.h"

namespace {

// Bytes of one strip of the temporary bitmap: keeps it small whatever the
// size of the destination.
constexpr std::size_t kStripBytes = 1 << 20;

}  // namespace

// Until Adopt the new surface is a bare handle that a failure must delete here; from Adopt on,
// cleanup goes through out. A format without a pixel size is refused before anything is created.
bool Pat_CreateBitmapSURFOBJ(PDEV& pdev, SIZEL size, ULONG format, EngBitmap& out) {
  if (BitsPerPixelOfFormat(format) == 0) {
    LOG_Print(kLogLevelError, "FAILED to create Bitmap Format");
    return false;
  }
  LOG_Print(1, "szlBmp.cx = %d", static_cast<int>(size.cx));
  LOG_Print(1, "szlBmp.cy = %d", static_cast<int>(size.cy));
  const HBITMAP hbm = EngCreateBitmap(size, 0, format, BMF_TOPDOWN, nullptr);
  if (!hbm) return false;
  // With no hooks (0) the engine draws on the bitmap itself instead of calling the driver's
  // drawing hooks.
  if (!EngAssociateSurface(hbm, pdev.hdev, 0)) {
    LOG_Print(kLogLevelError, "EngAssociateSurface() failed!");
    EngDeleteSurface(hbm);
    return false;
  }
  if (!out.Adopt(hbm)) {
    LOG_Print(kLogLevelError, "EngLockSruface(hBmp) failed!");
    out.reset();
    return false;
  }
  return true;
}

BOOL Pat_BitBltSrc24Bits(PDEV& pdev, SURFOBJ* dest, SURFOBJ* src, CLIPOBJ* pco, XLATEOBJ* pxlo,
                         const RECTL& destRect, POINTL srcOrigin, BRUSHOBJ* pbo,
                         const POINTL* pptlBrush, ROP4 rop4) {
  if (!dest || !src) return FALSE;
  CLIPOBJ ownClip;
  if (!pco) {
    ownClip = Hook_RectClip(destRect);
    pco = &ownClip;
  }
  RECTL area = destRect;
  if (pco->iDComplexity != DC_TRIVIAL) {
    area.left = std::max(area.left, pco->rclBounds.left);
    area.top = std::max(area.top, pco->rclBounds.top);
    area.right = std::min(area.right, pco->rclBounds.right);
    area.bottom = std::min(area.bottom, pco->rclBounds.bottom);
  }
  // Nothing left to draw counts as success. Past this point height is at least 1, which the clamp
  // below needs as its upper bound.
  if (area.left >= area.right || area.top >= area.bottom) return TRUE;

  const LONG width = area.right - area.left;
  const LONG height = area.bottom - area.top;
  // Rows are padded to 32 bits. At 1 bit a pixel, a width of 4961 takes 624 bytes, so a strip
  // holds 1048576 / 624 = 1680 lines and a height of 7016 takes five strips.
  const std::size_t rowBytes =
      (static_cast<std::size_t>(width) * BitsPerPixelOfFormat(dest->iBitmapFormat) + 31) / 32 * 4;
  const LONG stripLines =
      static_cast<LONG>(std::clamp<std::size_t>(kStripBytes / std::max<std::size_t>(rowBytes, 1), 1,
                                                static_cast<std::size_t>(height)));
  LOG_Print(1, "Loop = %d", static_cast<int>((height + stripLines - 1) / stripLines));

  EngBitmap strip;
  if (!Pat_CreateBitmapSURFOBJ(pdev, SIZEL{width, stripLines}, dest->iBitmapFormat, strip)) {
    LOG_Print(kLogLevelError, "CreateBitMapSurfObj Fail");
    return FALSE;
  }
  POINTL brushOrigin;
  const bool hasBrushOrigin = Hook_BandBrushOrigin(pdev, pptlBrush, brushOrigin);
  // This origin is never null, so bandHtOrigin is always filled and the result can be ignored;
  // brushOrigin is set only if the caller gave one.
  const POINTL pageOrigin{0, 0};
  POINTL bandHtOrigin;
  Hook_BandBrushOrigin(pdev, &pageOrigin, bandHtOrigin);
  BOOL ok = TRUE;
  for (LONG top = area.top; top < area.bottom && ok; top += stripLines) {
    const LONG lines = std::min(stripLines, area.bottom - top);
    RECTL into{0, 0, width, lines};
    // The source skips what the clip cut off: with destRect.left 100, area.left 130 and
    // srcOrigin.x 5, reading starts at 35.
    const LONG sx = srcOrigin.x + (area.left - destRect.left);
    const LONG sy = srcOrigin.y + (top - destRect.top);
    RECTL from{sx, sy, sx + width, sy + lines};
    // The strip's halftone cells line up with the band's: the band's
    // pattern origin seen from the strip's top-left corner.
    POINTL htOrigin{bandHtOrigin.x - area.left, bandHtOrigin.y - top};
    // Both rectangles have the same size, so this only halftones. The colour translation is used
    // up here, which is why the blit below passes none.
    ok = EngStretchBlt(strip.obj(), src, nullptr, nullptr, pxlo, nullptr, &htOrigin, &into, &from,
                       nullptr, HALFTONE);
    if (!ok) break;
    RECTL onto{area.left, top, area.right, top + lines};
    POINTL stripOrigin{0, 0};
    // Clip, brush and rop apply only here. Strips do not overlap, so a rop that reads the
    // destination meets each pixel once.
    ok = EngBitBlt(dest, strip.obj(), nullptr, pco, nullptr, &onto, &stripOrigin, nullptr, pbo,
                   hasBrushOrigin ? &brushOrigin : nullptr, rop4);
  }
  return ok;
}
