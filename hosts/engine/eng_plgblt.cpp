// EngPlgBlt: a source rectangle mapped onto a parallelogram. Each
// destination pixel centre is taken back through the inverse mapping to the
// source pixel it falls on (nearest neighbour); a colour source on a 1-bit
// bitmap is halftoned with the device's cell in HALFTONE mode.
#include <cmath>
#include <vector>

#include "foundation/no_throw.h"
#include "hosts/engine/eng_clip.h"
#include "hosts/engine/eng_pixels.h"

// Checks every argument before it writes a pixel, then walks the clipped bounding box of the
// parallelogram and solves a 2x2 system for each pixel to find its place in the source rectangle.
// The source value read there goes through the Translator or, when halftoning, through the Dither
// as a grey level. Pixels outside the parallelogram or without a source pixel keep their old
// value.
extern "C" BOOL EngPlgBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMsk, CLIPOBJ* pco, XLATEOBJ* pxlo,
                          COLORADJUSTMENT* /*pca*/, POINTL* pptlBrushOrg, POINTFIX* pptfx, RECTL* prcl,
                          POINTL* /*pptl*/, ULONG iMode) {
  return NoThrow("EngPlgBlt", FALSE, [&]() -> BOOL {
    using namespace rh5k::engine::detail;
    constexpr double kFixOne = 16.0;  // 28.4 fixed point
    std::shared_ptr<EngSurface> dst = FindSurfaceObject(psoTrg);
    std::shared_ptr<EngSurface> src = FindSurfaceObject(psoSrc);
    // FindSurfaceObject has already set the last error, so a plain FALSE is enough.
    if (!dst || !src) return FALSE;
    if (!pptfx || !prcl || iMode < BLACKONWHITE || iMode > HALFTONE) return Fail(rh5k::platform::kErrorInvalidParameter);
    if (psoMsk) return Fail(kErrorNotSupported);
    const Box source = BoxOf(*prcl);
    if (source.right < source.left || source.bottom < source.top) return Fail(rh5k::platform::kErrorInvalidParameter);
    if (!dst->bits.scan0 || !src->bits.scan0) return Fail(kErrorNotSupported);
    Translator xlate;
    if (!xlate.Init(src->bits.format, dst->bits.format, pxlo)) return Fail(rh5k::platform::kErrorInvalidParameter);
    if (source.Empty()) return TRUE;

    // Upper-left a; source x runs along b - a, source y along c - a.
    const double ax = pptfx[0].x / kFixOne, ay = pptfx[0].y / kFixOne;
    const double ux = pptfx[1].x / kFixOne - ax, uy = pptfx[1].y / kFixOne - ay;
    const double vx = pptfx[2].x / kFixOne - ax, vy = pptfx[2].y / kFixOne - ay;
    // Twice the signed area of triangle abc; a mirrored shape gives a negative value and still
    // maps correctly. With a (10,10), b (20,10), c (10,30) it is 200, and pixel (12,15) yields u =
    // 2.5 * 20 / 200 = 0.25 and v = 10 * 5.5 / 200 = 0.275.
    const double det = ux * vy - uy * vx;
    if (det == 0.0) return TRUE;
    const double xs[4] = {ax, ax + ux, ax + vx, ax + ux + vx};
    const double ys[4] = {ay, ay + uy, ay + vy, ay + uy + vy};
    const Box reach{std::int64_t(std::floor(*std::min_element(xs, xs + 4))),
                    std::int64_t(std::floor(*std::min_element(ys, ys + 4))),
                    std::int64_t(std::ceil(*std::max_element(xs, xs + 4))),
                    std::int64_t(std::ceil(*std::max_element(ys, ys + 4)))};
    const Box sourceArea = Intersect(source, SurfaceBox(src->bits));

    // A copy of the descriptor, so that DetachBits can point it at other memory while the
    // surface's own bits stay as they are.
    EngBits from = src->bits;
    std::vector<std::uint8_t> copy;
    if (src == dst && !DetachBits(from, copy)) return Fail(rh5k::platform::kErrorNotEnoughMemory);
    const EngBits& to = dst->bits;
    const bool halftone = iMode == HALFTONE && to.format == BMF_1BPP && from.format != BMF_1BPP;
    const Dither dither(halftone ? PatternOf(*dst) : nullptr, pptlBrushOrg ? *pptlBrushOrg : POINTL{});
    for (const Box& r : ClipRects(pco, Intersect(reach, SurfaceBox(to)))) {
      for (std::int64_t y = r.top; y < r.bottom; ++y) {
        std::uint8_t* out = to.Row(LONG(y));
        for (std::int64_t x = r.left; x < r.right; ++x) {
          const double qx = double(x) + 0.5 - ax, qy = double(y) + 0.5 - ay;
          const double u = (qx * vy - qy * vx) / det;
          const double v = (ux * qy - uy * qx) / det;
          // Half-open ranges keep the far edges out, and the negated test also drops a NaN.
          if (!(u >= 0.0 && u < 1.0 && v >= 0.0 && v < 1.0)) continue;
          const std::int64_t sx = source.left + std::int64_t(std::floor(u * double(source.Width())));
          const std::int64_t sy = source.top + std::int64_t(std::floor(v * double(source.Height())));
          // The source rectangle may reach beyond its bitmap; such pixels are skipped, not clamped
          // to the border.
          if (sx < sourceArea.left || sx >= sourceArea.right || sy < sourceArea.top || sy >= sourceArea.bottom) continue;
          const ULONG value = ReadPixel(from.Row(LONG(sy)), sx, from.format);
          // Halftoning takes the grey of the source colour and bypasses xlate.
          if (halftone) WritePixel(out, x, BMF_1BPP, dither.White(x, y, GreyOf(RgbOf(from.format, value))) ? 1 : 0);
          else WritePixel(out, x, to.format, xlate(value));
        }
      }
    }
    Touch(*dst);
    return TRUE;
  });
}
