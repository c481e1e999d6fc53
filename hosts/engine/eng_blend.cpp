// EngAlphaBlend: a stretched (nearest-neighbour) source laid over the
// destination with a constant alpha, and with the per-pixel premultiplied
// alpha of a 32-bit source. The blend is done in colour and stored in the
// destination's format: on a 1-bit bitmap the blended colour prints white
// from grey 128 up, the destination's current pixel counting as black or
// white.
#include <vector>

#include "foundation/no_throw.h"
#include "hosts/engine/eng_mapped.h"

namespace rh5k::engine::detail {

namespace {

constexpr ULONG kOpaque = 255;
constexpr std::size_t kAlphaByte = 3;
constexpr std::size_t kBytesPer32 = 4;

ULONG Div255(ULONG v) { return (v + kOpaque / 2) / kOpaque; }

ULONG Channel(ULONG rgb, int shift) { return (rgb >> shift) & 0xFF; }

// Source over destination, colours 0x00RRGGBB; the source already scaled by
// its alpha when premultiplied.
ULONG Over(ULONG s, ULONG d, ULONG sourceAlpha, ULONG constant, bool premultiplied) {
  ULONG out = 0;
  for (int shift : {0, 8, 16}) {
    const ULONG sc = Channel(s, shift);
    const ULONG dc = Channel(d, shift);
    ULONG c;
    if (premultiplied) {
      const ULONG a = Div255(sourceAlpha * constant);
      c = std::min<ULONG>(kOpaque, Div255(sc * constant) + Div255(dc * (kOpaque - a)));
    } else {
      c = Div255(sc * constant + dc * (kOpaque - constant));
    }
    out |= c << shift;
  }
  return out;
}

}  // namespace

}  // namespace rh5k::engine::detail

extern "C" BOOL EngAlphaBlend(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                              RECTL* prclSrc, BLENDOBJ* pBlendObj) {
  return NoThrow("EngAlphaBlend", FALSE, [&]() -> BOOL {
    using namespace rh5k::engine::detail;
    std::shared_ptr<EngSurface> dst = FindSurfaceObject(psoDest);
    std::shared_ptr<EngSurface> src = FindSurfaceObject(psoSrc);
    if (!dst || !src) return FALSE;
    if (!prclDest || !prclSrc || !pBlendObj || pBlendObj->BlendFunction.BlendOp != AC_SRC_OVER)
      return Fail(rh5k::platform::kErrorInvalidParameter);
    const BLENDFUNCTION& blend = pBlendObj->BlendFunction;
    const bool perPixel = (blend.AlphaFormat & AC_SRC_ALPHA) != 0;
    if (perPixel && src->bits.format != BMF_32BPP) return Fail(rh5k::platform::kErrorInvalidParameter);
    StretchMap map;
    Translator xlate;
    if (!StartCopy(*dst, *src, *prclDest, *prclSrc, pxlo, map, xlate)) return FALSE;
    // Colours of an indexed source come through its table when it has one.
    const bool table = pxlo && (pxlo->flXlate & XO_TABLE) && IsIndexed(src->bits.format);
    if (map.dest.Empty() || map.source.Empty() || blend.SourceConstantAlpha == 0) return TRUE;

    EngBits from = src->bits;
    std::vector<std::uint8_t> copy;
    if (src == dst && !DetachBits(from, copy)) return Fail(rh5k::platform::kErrorNotEnoughMemory);
    const EngBits& to = dst->bits;
    ForEachMappedPixel(DestRects(pco, map.dest, to), map, from, to,
                       [&](const std::uint8_t* in, LONG sx, std::uint8_t* out, std::int64_t x) {
                         const ULONG v = ReadPixel(in, sx, from.format);
                         const ULONG colour = table ? RgbOf(to.format, xlate(v)) : RgbOf(from.format, v);
                         const ULONG alpha = perPixel ? in[std::size_t(sx) * kBytesPer32 + kAlphaByte] : kOpaque;
                         const ULONG under = RgbOf(to.format, ReadPixel(out, x, to.format));
                         WritePixel(out, x, to.format,
                                    ValueOf(to.format, Over(colour, under, alpha, blend.SourceConstantAlpha, perPixel)));
                       });
    Touch(*dst);
    return TRUE;
  });
}
