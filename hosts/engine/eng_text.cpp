// EngTextOut and the glyph enumeration of a STROBJ.
//
// The opaque rectangle is painted first with its own brush as a plain copy.
// Then the glyph bitmaps and the extra rectangles (underline, strike-out) are
// gathered into one mask, strip by strip, and painted once with the
// foreground brush and the mix, so pixels where they overlap are not mixed
// twice.
#include <algorithm>
#include <new>
#include <vector>

#include "foundation/bits.h"
#include "foundation/no_throw.h"
#include "hosts/engine/eng_path_draw.h"

namespace rh5k::engine::detail {

namespace {

constexpr std::uint8_t kHighBit = 0x80;
constexpr std::int64_t kStripBytes = std::int64_t{1} << 20;
constexpr MIX kOpaqueMix = R2_COPYPEN | (R2_COPYPEN << 8);

bool ZeroRect(const RECTL& r) { return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0; }

struct GlyphBox {
  const GLYPHBITS* bits;
  Box box;  // where its pixels land
};

// The mask's pieces: glyph bitmaps and solid rectangles.
struct TextMask {
  std::vector<GlyphBox> glyphs;
  std::vector<Box> rects;
  Box bounds;  // of everything, not yet limited
  bool any = false;

  void Grow(const Box& b) {
    if (b.Empty()) return;
    bounds = any ? Box{std::min(bounds.left, b.left), std::min(bounds.top, b.top), std::max(bounds.right, b.right),
                       std::max(bounds.bottom, b.bottom)}
                 : b;
    any = true;
  }
};

void SetBits(std::uint8_t* row, std::int64_t x0, std::int64_t x1) {
  for (std::int64_t x = x0; x < x1; ++x) row[x / kBitsPerByte] |= std::uint8_t(kHighBit >> (x % kBitsPerByte));
}

// Paints the mask's pixels inside `limit`, one strip of rows at a time.
BOOL PaintMask(const TextMask& mask, const Box& limit, const CoverageSink& sink) {
  const Box box = Intersect(mask.bounds, limit);
  if (!mask.any || box.Empty()) return TRUE;
  const std::int64_t rowBytes = BytesPerLine1bpp(box.Width());
  const std::int64_t stripRows = std::max<std::int64_t>(1, kStripBytes / rowBytes);
  std::vector<std::uint8_t> bits;
  Coverage strip;
  for (std::int64_t top = box.top; top < box.bottom; top += stripRows) {
    const Box band{box.left, top, box.right, std::min(box.bottom, top + stripRows)};
    bits.assign(std::size_t(rowBytes * band.Height()), 0);
    auto row = [&](std::int64_t y) { return bits.data() + (y - band.top) * rowBytes; };
    for (const Box& r : mask.rects) {
      const Box part = Intersect(r, band);
      if (part.Empty()) continue;
      for (std::int64_t y = part.top; y < part.bottom; ++y)
        SetBits(row(y), part.left - band.left, part.right - band.left);
    }
    for (const GlyphBox& g : mask.glyphs) {
      const Box part = Intersect(g.box, band);
      if (part.Empty()) continue;
      const std::int64_t srcBytes = BytesPerLine1bpp(g.bits->sizlBitmap.cx);
      for (std::int64_t y = part.top; y < part.bottom; ++y) {
        const BYTE* src = g.bits->aj + (y - g.box.top) * srcBytes;
        std::uint8_t* dst = row(y);
        for (std::int64_t x = part.left; x < part.right; ++x) {
          const std::int64_t sx = x - g.box.left;
          if (src[sx / kBitsPerByte] & (kHighBit >> (sx % kBitsPerByte))) {
            const std::int64_t dx = x - band.left;
            dst[dx / kBitsPerByte] |= std::uint8_t(kHighBit >> (dx % kBitsPerByte));
          }
        }
      }
    }
    strip.spans.clear();
    for (std::int64_t y = band.top; y < band.bottom; ++y)
      AppendMaskRow(row(y), band.Width(), false, y, band.left, strip.spans);
    if (!strip.spans.empty() && !sink(strip)) return FALSE;
  }
  return TRUE;
}

// Collects the glyphs and extra rectangles; false for a malformed glyph.
bool GatherMask(const STROBJ& str, const RECTL* prclExtra, TextMask& mask) {
  for (ULONG i = 0; i < str.cGlyphs; ++i) {
    const GLYPHPOS& gp = str.pgp[i];
    const GLYPHBITS* gb = gp.pgb;
    if (!gb) continue;  // nothing to draw (a space)
    if (gb->sizlBitmap.cx < 0 || gb->sizlBitmap.cy < 0) return false;
    if (!gb->aj && gb->sizlBitmap.cx && gb->sizlBitmap.cy) return false;
    const std::int64_t left = std::int64_t{gp.ptl.x} + gb->ptlOrigin.x;
    const std::int64_t top = std::int64_t{gp.ptl.y} + gb->ptlOrigin.y;
    const Box box{left, top, left + gb->sizlBitmap.cx, top + gb->sizlBitmap.cy};
    if (box.Empty()) continue;
    mask.glyphs.push_back(GlyphBox{gb, box});
    mask.Grow(box);
  }
  for (const RECTL* r = prclExtra; r && !ZeroRect(*r); ++r) {
    mask.rects.push_back(BoxOf(*r));
    mask.Grow(mask.rects.back());
  }
  return true;
}

}  // namespace

}  // namespace rh5k::engine::detail

using namespace rh5k::engine::detail;

extern "C" {

BOOL EngTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* /*pfo*/, CLIPOBJ* pco, RECTL* prclExtra, RECTL* prclOpaque,
                BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix) {
  return NoThrow("EngTextOut", FALSE, [&]() -> BOOL {
    std::shared_ptr<EngSurface> dst = FindSurfaceObject(pso);
    if (!dst) return FALSE;
    if (!pstro || (!pstro->pgp && pstro->cGlyphs)) return Fail(rh5k::platform::kErrorInvalidParameter);
    const Box limit = DrawLimit(*dst, pco);

    if (prclOpaque) {
      if (!pboOpaque) return Fail(rh5k::platform::kErrorInvalidParameter);
      TextMask opaque;
      try {
        opaque.rects.push_back(BoxOf(*prclOpaque));
        opaque.Grow(opaque.rects.back());
        if (!PaintMask(opaque, limit, PaintSink(*dst, pco, pboOpaque, pptlOrg, kOpaqueMix))) return FALSE;
      } catch (const std::bad_alloc&) {
        return Fail(rh5k::platform::kErrorNotEnoughMemory);
      }
    }

    try {
      TextMask mask;
      if (!GatherMask(*pstro, prclExtra, mask)) return Fail(rh5k::platform::kErrorInvalidParameter);
      if (!mask.any) return TRUE;
      if (!pboFore) return Fail(rh5k::platform::kErrorInvalidParameter);
      return PaintMask(mask, limit, PaintSink(*dst, pco, pboFore, pptlOrg, mix));
    } catch (const std::bad_alloc&) {
      return Fail(rh5k::platform::kErrorNotEnoughMemory);
    }
  });
}

// The glyphs go out in one batch.
void STROBJ_vEnumStart(STROBJ* /*pstro*/) {}

BOOL STROBJ_bEnum(STROBJ* pstro, ULONG* pc, GLYPHPOS** ppgpos) {
  return NoThrow("STROBJ_bEnum", FALSE, [&]() -> BOOL {
    if (!pstro || !pc || !ppgpos) return Fail(rh5k::platform::kErrorInvalidParameter);
    *pc = pstro->cGlyphs;
    *ppgpos = pstro->pgp;
    return FALSE;
  });
}

}  // extern "C"
