// Drawing steps the engine services share (internal). Surfaces are already
// found in the registry; results are the services' own.
#pragma once
#include "hosts/engine/eng_objects.h"

namespace rh5k::engine::detail {

BOOL CopyBitsChecked(EngSurface& dst, const EngSurface& src, const CLIPOBJ* pco, const XLATEOBJ* pxlo,
                     const RECTL& rclDest, const POINTL& ptlSrc);

}  // namespace rh5k::engine::detail
