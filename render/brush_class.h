// Which band surface a drawing call lands on, and where brush and halftone
// patterns start in the current band. Shared by every drawing hook.
#pragma once
#include <array>
#include <cstddef>

#include "platform/ddi.h"
#include "render/driver_rules.h"

struct PDEV;

// The live instance behind a surface (its marks checked), or null.
PDEV* Hook_Instance(SURFOBJ* pso);

// Colour class of a brush (CheckBrushColor) for the instance's two-colour
// difference; a null brush or a pattern brush is plain.
int Hook_BrushClass(const PDEV& pdev, BRUSHOBJ* pbo);

// The band surface for drawing with a brush of this class. With two colours
// in quality mode everything goes to the 24-bit source band, which is split
// later; without quality mode red and white brushes go to the red plane.
SURFOBJ* Hook_BandSurface(PDEV& pdev, int brushClass = kBrushClassPlain);
// The surface a hook draws on: the band behind the device surface, or the
// surface itself when it is some other bitmap.
SURFOBJ* Hook_Target(PDEV& pdev, SURFOBJ* pso, int brushClass = kBrushClassPlain);

// The surfaces text with this foreground class is drawn on, in order. White
// text on the red plane is drawn on the black plane too, so that it clears
// both. Returns how many of out are used.
std::size_t Hook_TextTargets(PDEV& pdev, SURFOBJ* pso, int brushClass,
                             std::array<SURFOBJ*, 2>& out);

// A brush origin moved into the current band, for the engine, which puts a
// pattern's cell (0, 0) on the origin (cell (x - origin) mod size at band
// pixel x). On a banded page the band's page position is added and the
// result replaced by its negated remainder modulo the dither cell, so that
// cells continue from one band to the next; a page drawn in one piece keeps
// the origin. False without an origin.
bool Hook_BandBrushOrigin(const PDEV& pdev, const POINTL* given, POINTL& out);
// The same placement for the driver's own fill, which meets band pixel x
// with cell (x + offset) mod size: the offset for a realised brush of
// width x height, so that both draw a brush in the same place.
POINTL Hook_BandOriginModulo(const PDEV& pdev, POINTL given, LONG width, LONG height);
