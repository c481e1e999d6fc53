// Drawing hooks. The driver does not rasterise: each hook picks the band
// surface the drawing belongs to, keeps brush and halftone patterns aligned
// across bands, and hands the work to the engine. Colour sources drawn on a
// 1-bit band are halftoned by the engine in the same pass.
#include <algorithm>

#include "foundation/log.h"
#include "render/driver_rules.h"
#include "render/entry_points.h"
#include "render/instance_cache.h"
#include "render/pdev.h"

namespace {

// The low 16 bits of a ROP4 hold its two ROP3 codes. The mask is for comparisons only; the engine
// still gets rop4 as it came.
constexpr ROP4 kRopMask = 0xFFFF;
// High byte 0xCC copies the source, low byte 0xAA leaves the destination alone. DrvBitBlt sends
// this code down the same path as ROP4_SRCCOPY.
constexpr ROP4 kRopSrcCopyPattern = 0xCCAA;

// Null covers a missing surface, a handle that yields no instance, and a record whose begin and
// end marks do not both match. The hooks test for null before they touch the instance.
PDEV* InstanceOf(SURFOBJ* pso) {
  if (!pso) return nullptr;
  PDEV* pdev = AsPdev(pso->dhpdev);
  return (pdev && pdev->beginId == kPdevBeginId && pdev->endId == kPdevEndId) ? pdev : nullptr;
}

// Both tests count: a bitmap tied to the same instance is not the device surface, and another
// instance's device surface must not be redirected to this one's band.
bool IsDeviceSurface(const PDEV& pdev, const SURFOBJ* pso) {
  return pso && pso->iType == STYPE_DEVICE && pso->dhpdev == &pdev;
}

// The band surface for drawing with a brush of this colour class (or none).
SURFOBJ* BandSurface(PDEV& pdev, int brushClass = kBrushClassPlain) {
  // Quality mode is tested first and ignores the brush class: while srcBandSurf exists, all
  // two-colour drawing goes there.
  if (pdev.TwinColorEnable && pdev.QualityMode && pdev.srcBandSurf) return pdev.srcBandSurf.obj();
  // Without quality mode the brush decides: red and white go to the twin band, other classes to
  // the main one. A missing twin band also falls back to the main band.
  if (pdev.TwinColorEnable && !pdev.QualityMode && pdev.twinBandSurf &&
      (brushClass == kBrushClassRed || brushClass == kBrushClassWhite))
    return pdev.twinBandSurf.obj();
  return pdev.bandSurf.obj();
}

// The surface a hook draws on (the device surface stands for its band).
SURFOBJ* Target(PDEV& pdev, SURFOBJ* pso, int brushClass = kBrushClassPlain) {
  // Any other surface comes back unchanged, null included, so a hook can pass an absent source
  // through here.
  return IsDeviceSurface(pdev, pso) ? BandSurface(pdev, brushClass) : pso;
}

// Pattern origin for the current band. The engine places pattern cell
// (x + origin) mod cell at band pixel x, so the band's offset keeps patterns
// continuous from one band to the next.
bool BandBrushOrigin(const PDEV& pdev, const POINTL* given, POINTL& out) {
  // On false, out is not written; the hooks then hand the engine a null origin.
  if (!given) return false;
  out = *given;
  // With no banding there is no offset to add, and a zero cell would divide by zero in wrap, so
  // the given origin is used as it is.
  if (pdev.noBanding || pdev.ditherCell == 0) return true;
  const LONG cell = static_cast<LONG>(pdev.ditherCell);
  // The remainder of a negative number is negative in C++, so the cell is added and the remainder
  // taken again. With cell 8 and v = -3: -3 + 8 = 5, and the result stays within 0 to 7.
  const auto wrap = [cell](LONG v) { return ((v % cell) + cell) % cell; };
  // With cell 16, a band starting at y = 100 and a given y of 0, out.y is 100 mod 16 = 4: the
  // band's first row continues at pattern row 4.
  out.x = wrap(pdev.bandOrigin.x + given->x);
  out.y = wrap(pdev.bandOrigin.y + given->y);
  return true;
}

// True only when colours must be reduced to one bit. A 1-bit source needs no reduction, and a null
// surface on either side gives false.
bool NeedsHalftone(const PDEV& pdev, const SURFOBJ* dest, const SURFOBJ* src) {
  return pdev.is1Bit() && dest && dest->iBitmapFormat == BMF_1BPP && src &&
         src->iBitmapFormat != BMF_1BPP;
}

// A one-to-one copy rectangle: the destination cut to what the source holds
// from pptlSrc on. False when nothing is left.
bool ClipToSource(const SURFOBJ& src, const RECTL& dest, const POINTL& from, RECTL& destOut,
                  RECTL& srcOut) {
  // With a destination 100 wide, a source 80 wide and from.x = 10, only 70 source columns remain,
  // so width is 70. No scaling comes in, because both rectangles are built from the same width and
  // height.
  const LONG width = std::min(dest.right - dest.left, src.sizlBitmap.cx - from.x);
  const LONG height = std::min(dest.bottom - dest.top, src.sizlBitmap.cy - from.y);
  // Catches an empty or inverted destination as well as a start point at or past the source's far
  // edge.
  if (width <= 0 || height <= 0) return false;
  destOut = RECTL{dest.left, dest.top, dest.left + width, dest.top + height};
  srcOut = RECTL{from.x, from.y, from.x + width, from.y + height};
  return true;
}

}  // namespace

extern "C" BOOL DrvCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                            RECTL* prclDest, POINTL* pptlSrc) {
  PDEV* pdev = InstanceOf(psoDest);
  // When the device surface is read back into an ordinary bitmap, only the source leads to the
  // instance.
  if (!pdev) pdev = InstanceOf(psoSrc);
  if (!pdev || !prclDest) return FALSE;
  SURFOBJ* dest = Target(*pdev, psoDest);
  SURFOBJ* src = Target(*pdev, psoSrc);
  if (!dest || !src) return FALSE;
  const POINTL from = pptlSrc ? *pptlSrc : POINTL{};
  if (NeedsHalftone(*pdev, dest, src)) {
    RECTL destRect, srcRect;
    // Nothing to copy counts as done, so the result is TRUE and not an error.
    if (!ClipToSource(*src, *prclDest, from, destRect, srcRect)) return TRUE;
    POINTL origin{0, 0};
    return EngStretchBlt(dest, src, nullptr, pco, pxlo, nullptr, &origin, &destRect, &srcRect,
                         nullptr, HALFTONE);
  }
  // A local copy gives the engine a valid point even when pptlSrc is null.
  POINTL srcPoint = from;
  return EngCopyBits(dest, src, pco, pxlo, prclDest, &srcPoint);
}

extern "C" BOOL DrvStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                              XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg,
                              RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask, ULONG iMode) {
  PDEV* pdev = InstanceOf(psoDest);
  if (!pdev) return FALSE;
  SURFOBJ* dest = Target(*pdev, psoDest);
  SURFOBJ* src = Target(*pdev, psoSrc);
  // The caller's stretch mode is overruled only when colours land on a 1-bit band; otherwise it
  // goes through unchanged.
  if (NeedsHalftone(*pdev, dest, src)) iMode = HALFTONE;
  POINTL origin;
  const bool hasOrigin = BandBrushOrigin(*pdev, pptlHTOrg, origin);
  return EngStretchBlt(dest, src, psoMask, pco, pxlo, pca, hasOrigin ? &origin : nullptr, prclDest,
                       prclSrc, pptlMask, iMode);
}

extern "C" BOOL DrvBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                          XLATEOBJ* pxlo, RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask,
                          BRUSHOBJ* pbo, POINTL* pptlBrush, ROP4 rop4) {
  // In driver-test mode the transfer is reported as done and nothing is drawn.
  if (MISC_IsDTM()) return TRUE;
  PDEV* pdev = InstanceOf(psoTrg);
  if (!pdev || !prclTrg) return FALSE;
  // A missing brush is classed with the same value as a brush that has no solid colour.
  const int brushClass =
      CheckBrushColor(pbo ? pbo->iSolidColor : kNoSolidColor, pdev->TwinColorDiff);
  if (pdev->TwinColorEnable) LOG_Print(1, "ChangeColorMode = %d", brushClass);
  SURFOBJ* dest = Target(*pdev, psoTrg, brushClass);
  // The source is resolved without a brush class, so the brush affects only where the result is
  // drawn.
  SURFOBJ* src = Target(*pdev, psoSrc);
  const ROP4 rop = rop4 & kRopMask;
  if (src && src->iBitmapFormat != BMF_1BPP && (rop == ROP4_SRCCOPY || rop == kRopSrcCopyPattern)) {
    RECTL destRect, srcRect;
    if (!ClipToSource(*src, *prclTrg, pptlSrc ? *pptlSrc : POINTL{}, destRect, srcRect)) return TRUE;
    // Both rectangles have the same size, so COLORONCOLOR has nothing to scale; HALFTONE is needed
    // only for the step down to one bit.
    const ULONG mode = NeedsHalftone(*pdev, dest, src) ? HALFTONE : COLORONCOLOR;
    POINTL origin;
    const bool hasOrigin = BandBrushOrigin(*pdev, pptlBrush, origin);
    return EngStretchBlt(dest, src, nullptr, pco, pxlo, nullptr, hasOrigin ? &origin : nullptr,
                         &destRect, &srcRect, nullptr, mode);
  }
  POINTL origin;
  const bool hasOrigin = BandBrushOrigin(*pdev, pptlBrush, origin);
  // The unmasked rop4 and the caller's own rectangle go on here; the clipped rectangles belong to
  // the copy path above.
  return EngBitBlt(dest, src, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo,
                   hasOrigin ? &origin : nullptr, rop4);
}

// ---- Hooks whose own drawing comes with later work: they refuse for now. ----

extern "C" BOOL DrvRealizeBrush(BRUSHOBJ*, SURFOBJ*, SURFOBJ*, SURFOBJ*, XLATEOBJ*, ULONG) {
  return FALSE;
}
// Zero is DCR_SOLID in the DDI: no dither pattern is written through the pointer.
extern "C" ULONG DrvDitherColor(DHPDEV, ULONG, ULONG, ULONG*) { return 0; }
extern "C" BOOL DrvStrokePath(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, POINTL*,
                              LINEATTRS*, MIX) {
  return FALSE;
}
extern "C" BOOL DrvFillPath(SURFOBJ*, PATHOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX, FLONG) {
  return FALSE;
}
extern "C" BOOL DrvStrokeAndFillPath(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*,
                                     LINEATTRS*, BRUSHOBJ*, POINTL*, MIX, FLONG) {
  return FALSE;
}
extern "C" BOOL DrvPaint(SURFOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX) { return FALSE; }
extern "C" BOOL DrvTextOut(SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*,
                           BRUSHOBJ*, POINTL*, MIX) {
  return FALSE;
}
// Zero tells the caller that the escape is not supported.
extern "C" ULONG DrvEscape(SURFOBJ*, ULONG, ULONG, PVOID, ULONG, PVOID) { return 0; }
extern "C" BOOL DrvLineTo(SURFOBJ*, CLIPOBJ*, BRUSHOBJ*, LONG, LONG, LONG, LONG, RECTL*, MIX) {
  return FALSE;
}
extern "C" ULONG DrvGetGlyphMode(DHPDEV, FONTOBJ*) { return 0; }
extern "C" BOOL DrvGradientFill(SURFOBJ*, CLIPOBJ*, XLATEOBJ*, TRIVERTEX*, ULONG, PVOID, ULONG,
                                RECTL*, POINTL*, ULONG) {
  return FALSE;
}
extern "C" BOOL DrvPlgBlt(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*,
                          POINTL*, POINTFIX*, RECTL*, POINTL*, ULONG) {
  return FALSE;
}
extern "C" BOOL DrvAlphaBlend(SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, RECTL*, BLENDOBJ*) {
  return FALSE;
}
extern "C" BOOL DrvTransparentBlt(SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, RECTL*, ULONG,
                                  ULONG) {
  return FALSE;
}
extern "C" BOOL DrvQueryPerBandInfo(SURFOBJ*, PERBANDINFO*) { return FALSE; }
