// Pixels a shape covers, as runs on rows (internal): paths, strokes and
// glyph runs are rasterised into coverage, and coverage is painted with a
// brush and a mix. Whole pixels only, no anti-aliasing.
#pragma once
#include <cstdint>
#include <vector>

#include "hosts/engine/eng_objects.h"

namespace rh5k::engine::detail {

// Pixels [x0, x1) of row y.
struct Span {
  std::int64_t y = 0;
  std::int64_t x0 = 0;
  std::int64_t x1 = 0;
};

// Runs sorted by row, then by x0, never overlapping.
struct Coverage {
  std::vector<Span> spans;
};

// Paints the covered pixels that lie inside the clip and the surface with
// the brush (solid colour, or its realisation, or the engine's own pattern)
// and the mix's foreground R2 code, the brush pattern aligned to brushOrg
// (null: 0, 0). FALSE with the engine's last error for a brush it cannot
// draw.
BOOL PaintCoverage(EngSurface& dst, const Coverage& cover, const CLIPOBJ* pco, BRUSHOBJ* pbo,
                   const POINTL* brushOrg, MIX mix);

}  // namespace rh5k::engine::detail
