// EngCopyBits: a rectangle from one bitmap to another of the same or any
// other format, clipped to the clip object and to both bitmaps.
#include <vector>

#include "foundation/no_throw.h"
#include "hosts/engine/eng_clip.h"
#include "hosts/engine/eng_draw.h"
#include "hosts/engine/eng_pixels.h"

namespace rh5k::engine::detail {

namespace {

// Copies the rows of a clipped box; src pixel (sx, sy) lands on dst pixel
// (sx + offX, sy + offY).
void CopyRows(const EngBits& dst, const EngBits& src, const Box& box, std::int64_t offX,
              std::int64_t offY, const Translator& xlate, bool sameBitmap) {
  const std::int64_t n = box.Width();
  // Within one bitmap a row may overlap itself, and rows must be taken in
  // the order that reads each before it is written over.
  std::vector<std::uint8_t> rowCopy;
  if (sameBitmap) rowCopy.resize(std::size_t(src.delta < 0 ? -src.delta : src.delta));
  const bool upward = sameBitmap && offY > 0;
  for (std::int64_t i = 0; i < box.Height(); ++i) {
    const std::int64_t y = upward ? box.bottom - 1 - i : box.top + i;
    const std::uint8_t* from = src.Row(LONG(y - offY));
    if (sameBitmap) {
      std::copy(from, from + rowCopy.size(), rowCopy.begin());
      from = rowCopy.data();
    }
    ConvertRun(from, src.format, box.left - offX, dst.Row(LONG(y)), dst.format, box.left, n, xlate);
  }
}

}  // namespace

BOOL CopyBitsChecked(EngSurface& dst, const EngSurface& src, const CLIPOBJ* pco, const XLATEOBJ* pxlo,
                     const RECTL& rclDest, const POINTL& ptlSrc) {
  if (!dst.bits.scan0 || !src.bits.scan0) return Fail(kErrorNotSupported);
  if (rclDest.right < rclDest.left || rclDest.bottom < rclDest.top) return Fail(rh5k::platform::kErrorInvalidParameter);
  Translator xlate;
  if (!xlate.Init(src.bits.format, dst.bits.format, pxlo)) return Fail(rh5k::platform::kErrorInvalidParameter);
  const Box dest = BoxOf(rclDest);
  const std::int64_t offX = dest.left - ptlSrc.x;
  const std::int64_t offY = dest.top - ptlSrc.y;
  const Box area = Intersect(Intersect(dest, SurfaceBox(dst.bits)), Shift(SurfaceBox(src.bits), offX, offY));
  const std::vector<Box> rects = ClipRects(pco, area);
  if (rects.empty()) return TRUE;
  // Row by row a single box copies onto its own bitmap safely; several boxes
  // could read what an earlier one wrote, so they read from a copy.
  EngBits from = src.bits;
  std::vector<std::uint8_t> copy;
  bool sameBitmap = &dst == &src;
  if (sameBitmap && rects.size() > 1) {
    if (!DetachBits(from, copy)) return Fail(rh5k::platform::kErrorNotEnoughMemory);
    sameBitmap = false;
  }
  for (const Box& box : rects) CopyRows(dst.bits, from, box, offX, offY, xlate, sameBitmap);
  Touch(dst);
  return TRUE;
}

}  // namespace rh5k::engine::detail

extern "C" BOOL EngCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                            RECTL* prclDest, POINTL* pptlSrc) {
  return NoThrow("EngCopyBits", FALSE, [&]() -> BOOL {
    using namespace rh5k::engine::detail;
    std::shared_ptr<EngSurface> dst = FindSurfaceObject(psoDest);
    std::shared_ptr<EngSurface> src = FindSurfaceObject(psoSrc);
    if (!dst || !src) return FALSE;
    if (!prclDest || !pptlSrc) return Fail(rh5k::platform::kErrorInvalidParameter);
    return CopyBitsChecked(*dst, *src, pco, pxlo, *prclDest, *pptlSrc);
  });
}
