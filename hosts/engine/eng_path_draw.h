// Filling and stroking a path on a surface already found in the registry
// (internal); the services' own results.
#pragma once
#include "hosts/engine/eng_objects.h"
#include "hosts/engine/eng_path.h"
#include "hosts/engine/eng_raster.h"

namespace rh5k::engine::detail {

// The box drawing may touch: the clip's bounds within the surface.
Box DrawLimit(const EngSurface& dst, const CLIPOBJ* pco);

// A sink that paints each strip of coverage with the brush and mix.
CoverageSink PaintSink(EngSurface& dst, const CLIPOBJ* pco, BRUSHOBJ* pbo, const POINTL* brushOrg, MIX mix);

BOOL FillPathOn(EngSurface& dst, const EngPath& path, const CLIPOBJ* pco, BRUSHOBJ* pbo, const POINTL* brushOrg,
                MIX mix, FLONG flOptions);
BOOL StrokePathOn(EngSurface& dst, const EngPath& path, const CLIPOBJ* pco, const XFORMOBJ* pxo, BRUSHOBJ* pbo,
                  const POINTL* brushOrg, const LINEATTRS& attrs, MIX mix);

}  // namespace rh5k::engine::detail
