// Block transfers: the driver does not rasterise; each hook picks the band
// surface the drawing belongs to, keeps brush and halftone patterns aligned
// across bands, and hands the work to the engine. Colour sources drawn on a
// 1-bit band are halftoned by the engine in the same pass; pattern fills on
// 1-bit bands are done here a word at a time.
#include <algorithm>

#include "foundation/log.h"
#include "render/bitblt_src24.h"
#include "render/brush_class.h"
#include "render/brush_realize.h"
#include "render/entry_points.h"
#include "render/instance_cache.h"
#include "render/pattern_fill.h"
#include "render/pdev.h"

namespace {

// Keeps the two ROP3 codes, one per byte, for comparing; calls that pass the operation on use the
// full rop4.
constexpr ROP4 kRopMask = 0xFFFF;
// Source copy in the high byte, destination unchanged in the low byte. DrvBitBlt treats it like
// ROP4_SRCCOPY.
constexpr ROP4 kRopSrcCopyPattern = 0xCCAA;

// Asks whether colours have to become single bits. A missing surface or a 1-bit source answers no.
bool NeedsHalftone(const PDEV& pdev, const SURFOBJ* dest, const SURFOBJ* src) {
  return pdev.is1Bit() && dest && dest->iBitmapFormat == BMF_1BPP && src &&
         src->iBitmapFormat != BMF_1BPP;
}

// A one-to-one copy rectangle: the destination cut to what the source holds
// from `from` on. False when nothing is left.
bool ClipToSource(const SURFOBJ& src, const RECTL& dest, const POINTL& from, RECTL& destOut,
                  RECTL& srcOut) {
  // The source limits the copy: with 50 rows wanted, a source 40 rows high and from.y = 15, height
  // becomes min(50, 25) = 25.
  const LONG width = std::min(dest.right - dest.left, src.sizlBitmap.cx - from.x);
  const LONG height = std::min(dest.bottom - dest.top, src.sizlBitmap.cy - from.y);
  // The out rectangles stay unwritten here, so callers must not use them after false.
  if (width <= 0 || height <= 0) return false;
  destOut = RECTL{dest.left, dest.top, dest.left + width, dest.top + height};
  srcOut = RECTL{from.x, from.y, from.x + width, from.y + height};
  return true;
}

// In a ROP3 the high nibble holds the results for pattern bit 1 and the low nibble those for
// pattern bit 0; equal nibbles mean the pattern has no effect. 0xF0 gives 0xF ^ 0x0, nonzero, so
// it uses the pattern; 0xCC gives 0xC ^ 0xC = 0. Only the low byte of rop4 is looked at.
bool UsesPattern(ROP4 rop4) { return ((rop4 ^ (rop4 >> 4)) & 0xF) != 0; }

// The driver's own realisation of a pattern brush, checked for its shape.
const RealizedBrush* RealizationOf(BRUSHOBJ* pbo) {
  // The engine keeps the realisation and calls DrvRealizeBrush when there is none yet; null means
  // that no realisation could be had.
  const auto* brush = static_cast<const RealizedBrush*>(BRUSHOBJ_pvGetRbrush(pbo));
  if (!brush) return nullptr;
  // The pointer arrives untyped, so the shape is checked before the cell is used: square, one of
  // two known sizes, and one bit per pixel, for example 4 bytes a row for a width of 32. Anything
  // else is left to the engine.
  const bool known = (brush->width == kBrushCell || brush->width == kBrushCell1200) &&
                     brush->height == brush->width && brush->rowBytes == brush->width / 8;
  return known ? brush : nullptr;
}

// The pattern fill into a 1-bit band, clip rectangle by clip rectangle.
void DirectPatternFill(PDEV& pdev, SURFOBJ& band, CLIPOBJ* pco, const RECTL& target,
                       const RealizedBrush& brush, const POINTL* pptlBrush, ROP4 rop4) {
  // The origin is wrapped by the realised brush's own size, as two cell sizes are accepted. A null
  // brush origin counts as (0, 0) and still gets the band adjustment.
  const POINTL origin = Hook_BandOriginModulo(pdev, pptlBrush ? *pptlBrush : POINTL{},
                                              static_cast<LONG>(brush.width),
                                              static_cast<LONG>(brush.height));
  // The fill writes straight into the band's memory, so the caller must have checked that the band
  // is 1-bit and has a pvScan0.
  const PatBand bits{static_cast<std::uint8_t*>(band.pvScan0), band.lDelta, band.sizlBitmap.cx,
                     band.sizlBitmap.cy};
  for (const RECTL& clip : Pat_EnumClipLines(pdev.clipLines, pco, target)) {
    // Each clip rectangle is cut to the target: clip columns 0 to 50 against target columns 30 to
    // 80 leave 30 to 50.
    const RECTL r{std::max(clip.left, target.left), std::max(clip.top, target.top),
                  std::min(clip.right, target.right), std::min(clip.bottom, target.bottom)};
    // A clip rectangle that misses the target gives left >= right or top >= bottom and is skipped.
    // The same origin serves every rectangle, so the pattern runs on across clip borders.
    if (r.left < r.right && r.top < r.bottom) Pat_FillRect(bits, brush.cell(), r, origin, rop4);
  }
}

}  // namespace

extern "C" BOOL DrvCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                            RECTL* prclDest, POINTL* pptlSrc) {
  PDEV* pdev = Hook_Instance(psoDest);
  // A copy from the device surface to a plain bitmap finds its instance through the source.
  if (!pdev) pdev = Hook_Instance(psoSrc);
  if (!pdev || !prclDest) return FALSE;
  SURFOBJ* dest = Hook_Target(*pdev, psoDest);
  SURFOBJ* src = Hook_Target(*pdev, psoSrc);
  if (!dest || !src) return FALSE;
  const POINTL from = pptlSrc ? *pptlSrc : POINTL{};
  if (NeedsHalftone(*pdev, dest, src)) {
    RECTL destRect, srcRect;
    // A copy with nothing left to draw is a success.
    if (!ClipToSource(*src, *prclDest, from, destRect, srcRect)) return TRUE;
    POINTL origin{0, 0};
    return EngStretchBlt(dest, src, nullptr, pco, pxlo, nullptr, &origin, &destRect, &srcRect,
                         nullptr, HALFTONE);
  }
  POINTL srcPoint = from;
  return EngCopyBits(dest, src, pco, pxlo, prclDest, &srcPoint);
}

extern "C" BOOL DrvStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                              XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg,
                              RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask, ULONG iMode) {
  PDEV* pdev = Hook_Instance(psoDest);
  if (!pdev) return FALSE;
  SURFOBJ* dest = Hook_Target(*pdev, psoDest);
  SURFOBJ* src = Hook_Target(*pdev, psoSrc);
  // Whatever mode the caller chose, colours on a 1-bit band are halftoned.
  if (NeedsHalftone(*pdev, dest, src)) iMode = HALFTONE;
  POINTL origin;
  const bool hasOrigin = Hook_BandBrushOrigin(*pdev, pptlHTOrg, origin);
  return EngStretchBlt(dest, src, psoMask, pco, pxlo, pca, hasOrigin ? &origin : nullptr, prclDest,
                       prclSrc, pptlMask, iMode);
}

extern "C" BOOL DrvBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                          XLATEOBJ* pxlo, RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask,
                          BRUSHOBJ* pbo, POINTL* pptlBrush, ROP4 rop4) {
  // Driver-test mode skips the drawing but reports success.
  if (MISC_IsDTM()) return TRUE;
  PDEV* pdev = Hook_Instance(psoTrg);
  if (!pdev || !prclTrg) return FALSE;
  const int brushClass = Hook_BrushClass(*pdev, pbo);
  if (pdev->TwinColorEnable) LOG_Print(1, "ChangeColorMode = %d", brushClass);
  SURFOBJ* dest = Hook_Target(*pdev, psoTrg, brushClass);
  SURFOBJ* src = Hook_Target(*pdev, psoSrc);
  // Needed because dest is read directly further down, before the engine sees it.
  if (!dest) return FALSE;
  const ROP4 rop = rop4 & kRopMask;

  // Colour sources are finished inside this block; 1-bit sources and calls without a source go on
  // below.
  if (src && src->iBitmapFormat != BMF_1BPP) {
    RECTL destRect, srcRect;
    const POINTL from = pptlSrc ? *pptlSrc : POINTL{};
    if (!ClipToSource(*src, *prclTrg, from, destRect, srcRect)) return TRUE;
    // DrvStretchBlt gets the original surfaces and the unshifted brush origin, because it resolves
    // the surfaces and adds the band offset itself; shifting here too would count the offset
    // twice. It picks its target without a brush class, so the class found above has no effect on
    // plain copies.
    if (rop == ROP4_SRCCOPY || rop == kRopSrcCopyPattern)
      return DrvStretchBlt(psoTrg, psoSrc, nullptr, pco, pxlo, nullptr, pptlBrush, &destRect,
                           &srcRect, nullptr, HALFTONE);
    // The remaining operations combine source, destination or brush. They get the resolved
    // surfaces and the clipped destination, but the brush origin as the caller gave it.
    return Pat_BitBltSrc24Bits(*pdev, dest, src, pco, pxlo, destRect, from, pbo, pptlBrush, rop4);
  }

  // The direct fill needs all of this: no source, a brush without a solid colour, an operation
  // that depends on the pattern, and a 1-bit band whose memory can be reached. The cheap tests
  // come first, so a brush is realised only when the fill could use it.
  if (!psoSrc && pbo && pbo->iSolidColor == kNoSolidColor && UsesPattern(rop4) &&
      dest->iBitmapFormat == BMF_1BPP && dest->pvScan0 && Pat_IsDirectRop(rop4)) {
    // Raster operations the fill does not do go to the engine below.
    if (const RealizedBrush* brush = RealizationOf(pbo)) {
      // Reached only with a realisation of known shape; without one, control falls through to
      // EngBitBlt.
      DirectPatternFill(*pdev, *dest, pco, *prclTrg, *brush, pptlBrush, rop4);
      return TRUE;
    }
  }

  POINTL origin;
  const bool hasOrigin = Hook_BandBrushOrigin(*pdev, pptlBrush, origin);
  return EngBitBlt(dest, src, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo,
                   hasOrigin ? &origin : nullptr, rop4);
}

extern "C" BOOL DrvPlgBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMsk, CLIPOBJ* pco,
                          XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlBrushOrg,
                          POINTFIX* pptfx, RECTL* prcl, POINTL* pptl, ULONG iMode) {
  PDEV* pdev = Hook_Instance(psoTrg);
  if (!pdev) return FALSE;
  POINTL origin;
  const bool hasOrigin = Hook_BandBrushOrigin(*pdev, pptlBrushOrg, origin);
  // Unlike DrvStretchBlt, this hook leaves iMode as the caller set it.
  return EngPlgBlt(Hook_Target(*pdev, psoTrg), Hook_Target(*pdev, psoSrc), psoMsk, pco, pxlo, pca,
                   hasOrigin ? &origin : nullptr, pptfx, prcl, pptl, iMode);
}

extern "C" BOOL DrvAlphaBlend(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                              RECTL* prclDest, RECTL* prclSrc, BLENDOBJ* pBlendObj) {
  PDEV* pdev = Hook_Instance(psoDest);
  if (!pdev) return FALSE;
  // Blending carries no pattern origin, so only the surfaces need replacing.
  return EngAlphaBlend(Hook_Target(*pdev, psoDest), Hook_Target(*pdev, psoSrc), pco, pxlo,
                       prclDest, prclSrc, pBlendObj);
}

extern "C" BOOL DrvGradientFill(SURFOBJ* psoDest, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                TRIVERTEX* pVertex, ULONG nVertex, PVOID pMesh, ULONG nMesh,
                                RECTL* prclExtents, POINTL* pptlDitherOrg, ULONG ulMode) {
  PDEV* pdev = Hook_Instance(psoDest);
  if (!pdev) return FALSE;
  POINTL origin;
  // The dither origin gets the same band adjustment as a brush origin, so that dithering lines up
  // across bands.
  const bool hasOrigin = Hook_BandBrushOrigin(*pdev, pptlDitherOrg, origin);
  return EngGradientFill(Hook_Target(*pdev, psoDest), pco, pxlo, pVertex, nVertex, pMesh, nMesh,
                         prclExtents, hasOrigin ? &origin : nullptr, ulMode);
}

extern "C" BOOL DrvTransparentBlt(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                  RECTL* prclDst, RECTL* prclSrc, ULONG iTransColor,
                                  ULONG ulReserved) {
  PDEV* pdev = Hook_Instance(psoDst);
  if (!pdev) return FALSE;
  // Rectangles and transparent colour pass through unchanged; only the surfaces are resolved.
  return EngTransparentBlt(Hook_Target(*pdev, psoDst), Hook_Target(*pdev, psoSrc), pco, pxlo,
                           prclDst, prclSrc, iTransColor, ulReserved);
}
