// EngTransparentBlt: a stretched (nearest-neighbour) copy that leaves the
// destination alone wherever the source has the transparent colour.
#include <vector>

#include "foundation/no_throw.h"
#include "hosts/engine/eng_mapped.h"

// The transparency test runs on the raw source pixel, before pxlo translates it. iTransColor is
// therefore given in the source's colours, and two source colours that translate to the same value
// can still differ in whether they are drawn.
extern "C" BOOL EngTransparentBlt(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                  RECTL* prclDst, RECTL* prclSrc, ULONG iTransColor, ULONG /*ulReserved*/) {
  return NoThrow("EngTransparentBlt", FALSE, [&]() -> BOOL {
    using namespace rh5k::engine::detail;
    constexpr ULONG kRgbMask = 0xFFFFFF;
    constexpr ULONG kTrueColourBits = 24;
    std::shared_ptr<EngSurface> dst = FindSurfaceObject(psoDst);
    std::shared_ptr<EngSurface> src = FindSurfaceObject(psoSrc);
    if (!dst || !src) return FALSE;
    if (!prclDst || !prclSrc) return Fail(rh5k::platform::kErrorInvalidParameter);
    StretchMap map;
    Translator xlate;
    if (!StartCopy(*dst, *src, *prclDst, *prclSrc, pxlo, map, xlate)) return FALSE;
    // An empty rectangle counts as success with nothing drawn.
    if (map.dest.Empty() || map.source.Empty()) return TRUE;

    EngBits from = src->bits;
    std::vector<std::uint8_t> copy;
    // When a surface is copied onto itself, writes could change pixels that are still to be read,
    // so the source is detached first. The vector is declared outside the loop's scope to outlive
    // the reads.
    if (src == dst && !DetachBits(from, copy)) return Fail(rh5k::platform::kErrorNotEnoughMemory);
    // The colour is compared as the source stores it (32-bit pixels without their top byte).
    const ULONG transparent =
        BitsPerPixelOfFormat(from.format) >= kTrueColourBits ? iTransColor & kRgbMask : iTransColor;
    // With 0xFF00FF00 as iTransColor and a 32-bit source, the value compared is 0x00FF00.
    const EngBits& to = dst->bits;
    ForEachMappedPixel(DestRects(pco, map.dest, to), map, from, to,
                       [&](const std::uint8_t* in, LONG sx, std::uint8_t* out, std::int64_t x) {
                         const ULONG v = ReadPixel(in, sx, from.format);
                         if (v != transparent) WritePixel(out, x, to.format, xlate(v));
                       });
    Touch(*dst);
    return TRUE;
  });
}
