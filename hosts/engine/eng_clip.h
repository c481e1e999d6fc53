// The rectangles a clip lets through (internal). Engine clips give their
// list; any other CLIPOBJ is taken as its bounds.
#pragma once
#include <vector>

#include "hosts/engine/eng_pixels.h"

namespace rh5k::engine::detail {

// The clip's rectangles inside bounds, each non-empty and none overlapping,
// top to bottom. No clip, or a trivial one, gives bounds itself.
std::vector<Box> ClipRects(const CLIPOBJ* pco, const Box& bounds);

}  // namespace rh5k::engine::detail
