// Surface choice and band brush origins for the drawing hooks.
#include "render/brush_class.h"

#include "foundation/log.h"
#include "render/pdev.h"

namespace {

bool IsDeviceSurface(const PDEV& pdev, const SURFOBJ* pso) {
  return pso && pso->iType == STYPE_DEVICE && pso->dhpdev == &pdev;
}

LONG Wrap(LONG value, LONG size) { return size > 0 ? ((value % size) + size) % size : value; }

bool MovesIntoBand(const PDEV& pdev) { return !pdev.noBanding && pdev.ditherCell != 0; }

}  // namespace

PDEV* Hook_Instance(SURFOBJ* pso) {
  if (!pso) return nullptr;
  PDEV* pdev = AsPdev(pso->dhpdev);
  return (pdev && pdev->beginId == kPdevBeginId && pdev->endId == kPdevEndId) ? pdev : nullptr;
}

int Hook_BrushClass(const PDEV& pdev, BRUSHOBJ* pbo) {
  if (!pbo || pbo->iSolidColor == kNoSolidColor) return kBrushClassPlain;
  // The solid colour is a device index on a 1-bit band; the engine keeps the
  // brush's own RGB for us.
  return CheckBrushColor(BRUSHOBJ_ulGetBrushColor(pbo), pdev.TwinColorDiff);
}

SURFOBJ* Hook_BandSurface(PDEV& pdev, int brushClass) {
  if (pdev.twoColourQuality() && pdev.srcBandSurf) return pdev.srcBandSurf.obj();
  if (pdev.TwinColorEnable && !pdev.QualityMode && pdev.twinBandSurf &&
      (brushClass == kBrushClassRed || brushClass == kBrushClassWhite))
    return pdev.twinBandSurf.obj();
  return pdev.bandSurf.obj();
}

SURFOBJ* Hook_Target(PDEV& pdev, SURFOBJ* pso, int brushClass) {
  return IsDeviceSurface(pdev, pso) ? Hook_BandSurface(pdev, brushClass) : pso;
}

std::size_t Hook_TextTargets(PDEV& pdev, SURFOBJ* pso, int brushClass,
                             std::array<SURFOBJ*, 2>& out) {
  std::size_t n = 0;
  SURFOBJ* first = Hook_Target(pdev, pso, brushClass);
  if (!first) return 0;
  out[n++] = first;
  if (IsDeviceSurface(pdev, pso) && pdev.TwinColorEnable && !pdev.QualityMode &&
      brushClass == kBrushClassWhite) {
    SURFOBJ* black = pdev.bandSurf.obj();
    if (black && black != first) out[n++] = black;
  }
  return n;
}

bool Hook_BandBrushOrigin(const PDEV& pdev, const POINTL* given, POINTL& out) {
  if (!given) return false;
  out = *given;
  if (!MovesIntoBand(pdev)) return true;
  const LONG cell = static_cast<LONG>(pdev.ditherCell);
  out.x = -Wrap(pdev.bandOrigin.x + given->x, cell);
  out.y = -Wrap(pdev.bandOrigin.y + given->y, cell);
  return true;
}

POINTL Hook_BandOriginModulo(const PDEV& pdev, POINTL given, LONG width, LONG height) {
  // The negation of the engine's origin, taken before the wrap to the dither
  // cell, which a 96-pixel brush does not divide.
  if (!MovesIntoBand(pdev)) return POINTL{Wrap(-given.x, width), Wrap(-given.y, height)};
  return POINTL{Wrap(pdev.bandOrigin.x + given.x, width), Wrap(pdev.bandOrigin.y + given.y, height)};
}
