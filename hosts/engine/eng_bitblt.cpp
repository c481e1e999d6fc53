// EngBitBlt: source copies, solid fills, and any ternary raster operation of a
// solid brush, a source and the destination on 1-bit bitmaps.
#include <vector>

#include "hosts/engine/eng_draw.h"
#include "hosts/engine/eng_pixels.h"

namespace rh5k::eng::detail {

namespace {

constexpr ULONG kRop3Mask = 0xFF;
constexpr ULONG kRop3Blackness = 0x00;
constexpr ULONG kRop3Whiteness = 0xFF;
constexpr ULONG kRop3PatCopy = 0xF0;
constexpr ULONG kRop3SrcCopy = 0xCC;
constexpr ULONG kRop3Nop = 0xAA;  // D: the destination stays
constexpr ULONG kNoSolidColor = 0xFFFFFFFF;
constexpr int kBitsPerByte = 8;

// Which operands a raster operation reads: its result changes with P, S or D.
bool UsesPattern(ULONG rop3) { return ((rop3 >> 4) ^ rop3) & 0x0F; }
bool UsesSource(ULONG rop3) { return ((rop3 >> 2) ^ rop3) & 0x33; }

struct Operation {
  EngSurface* dst = nullptr;
  const EngSurface* src = nullptr;  // set when the operation reads a source
  Box box;                          // clipped destination
  std::int64_t offX = 0, offY = 0;  // destination = source + offset
  Translator xlate;                 // source to destination values
};

void FillBox(const EngBits& bits, const Box& box, ULONG value) {
  for (std::int64_t y = box.top; y < box.bottom; ++y) FillRun(bits.Row(LONG(y)), bits.format, box.left, box.right, value);
}

// Any raster operation on a 1-bit destination with a constant pattern byte.
void Rop1Bit(Operation& op, ULONG rop3, BYTE pattern) {
  // The operation for this pattern, as a function of source and destination:
  // f[s][d] all ones or all zeros.
  const unsigned p = pattern ? 1 : 0;
  BYTE f[2][2];
  for (unsigned s = 0; s < 2; ++s)
    for (unsigned d = 0; d < 2; ++d) f[s][d] = ((rop3 >> ((p << 2) | (s << 1) | d)) & 1) ? 0xFF : 0x00;

  const EngBits& dst = op.dst->bits;
  const std::int64_t first = op.box.left >> 3;
  const std::int64_t last = (op.box.right - 1) >> 3;
  const int lead = int(op.box.left & 7);
  const std::int64_t n = op.box.Width();
  std::vector<std::uint8_t> source(std::size_t(last - first + 1), 0);
  const bool upward = op.src == op.dst && op.offY > 0;
  for (std::int64_t i = 0; i < op.box.Height(); ++i) {
    const std::int64_t y = upward ? op.box.bottom - 1 - i : op.box.top + i;
    if (op.src) {
      // The source bits at the destination's bit positions, taken before the
      // row is written (source and destination may be one bitmap).
      ConvertRun(op.src->bits.Row(LONG(y - op.offY)), op.src->bits.format, op.box.left - op.offX,
                 source.data(), BMF_1BPP, lead, n, op.xlate);
    }
    std::uint8_t* row = dst.Row(LONG(y));
    for (std::int64_t k = first; k <= last; ++k) {
      const BYTE s = source[std::size_t(k - first)];
      const BYTE d = row[k];
      const BYTE r = BYTE((f[0][0] & ~s & ~d) | (f[0][1] & ~s & d) | (f[1][0] & s & ~d) | (f[1][1] & s & d));
      BYTE mask = 0xFF;
      if (k == first) mask &= BYTE(0xFF >> lead);
      if (k == last) mask &= BYTE(0xFF << (kBitsPerByte - 1 - ((op.box.right - 1) & 7)));
      row[k] = BYTE((d & ~mask) | (r & mask));
    }
  }
}

}  // namespace

}  // namespace rh5k::eng::detail

extern "C" BOOL EngBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* /*psoMask*/, CLIPOBJ* pco,
                          XLATEOBJ* pxlo, RECTL* prclTrg, POINTL* pptlSrc, POINTL* /*pptlMask*/,
                          BRUSHOBJ* pbo, POINTL* /*pptlBrush*/, ROP4 rop4) {
  using namespace rh5k::eng::detail;
  std::shared_ptr<EngSurface> dst = FindSurfaceObject(psoTrg);
  if (!dst) return FALSE;
  if (!prclTrg || prclTrg->right < prclTrg->left || prclTrg->bottom < prclTrg->top)
    return Fail(plat::kErrorInvalidParameter);
  const ULONG rop3 = rop4 & kRop3Mask;
  // Different foreground and background operations need a mask: not offered.
  if (((rop4 >> 8) & kRop3Mask) != rop3) return Fail(kErrorNotSupported);
  if (!dst->bits.scan0) return Fail(kErrorNotSupported);
  if (rop3 == kRop3Nop) return TRUE;

  std::shared_ptr<EngSurface> src;
  if (UsesSource(rop3)) {
    src = FindSurfaceObject(psoSrc);
    if (!src) return FALSE;
    if (!pptlSrc) return Fail(plat::kErrorInvalidParameter);
    if (rop3 == kRop3SrcCopy) return CopyBitsChecked(*dst, *src, pco, pxlo, *prclTrg, *pptlSrc);
    if (!src->bits.scan0) return Fail(kErrorNotSupported);
  }
  const bool solid = pbo && pbo->iSolidColor != kNoSolidColor;
  if (UsesPattern(rop3) && !solid) return Fail(kErrorNotSupported);

  Operation op;
  op.dst = dst.get();
  op.box = Intersect(Intersect(BoxOf(*prclTrg), ClipBox(pco)), SurfaceBox(dst->bits));
  if (src) {
    op.src = src.get();
    op.offX = std::int64_t{prclTrg->left} - pptlSrc->x;
    op.offY = std::int64_t{prclTrg->top} - pptlSrc->y;
    op.box = Intersect(op.box, Shift(SurfaceBox(src->bits), op.offX, op.offY));
    if (!op.xlate.Init(src->bits.format, BMF_1BPP, pxlo)) return Fail(plat::kErrorInvalidParameter);
  }

  const ULONG format = dst->bits.format;
  if (format == BMF_1BPP) {
    if (!op.box.Empty()) Rop1Bit(op, rop3, solid && (pbo->iSolidColor & 1) ? 0xFF : 0x00);
  } else if (rop3 == kRop3PatCopy || rop3 == kRop3Blackness || rop3 == kRop3Whiteness) {
    const ULONG value = rop3 == kRop3PatCopy    ? pbo->iSolidColor
                        : rop3 == kRop3Whiteness ? ValueOf(format, kRgbWhite)
                                                 : ValueOf(format, kRgbBlack);
    FillBox(dst->bits, op.box, value);
  } else {
    return Fail(kErrorNotSupported);
  }
  Touch(*dst);
  return TRUE;
}
