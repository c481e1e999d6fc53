// Stretching (internal): which source pixel each destination pixel takes, and
// the halftoning of a stretched source into a 1-bit bitmap.
#pragma once
#include <cstdint>
#include <vector>

#include "hosts/engine/eng_objects.h"
#include "hosts/engine/eng_pixels.h"

namespace rh5k::engine::detail {

// Destination pixels [first, last) along one axis, each with the source pixel
// it takes: the one under its centre (nearest neighbour). Only destinations
// inside the clip whose source lies inside the source bitmap are kept.
struct AxisMap {
  std::int64_t first = 0;
  std::int64_t last = 0;
  std::vector<LONG> source;  // index d - first
  bool Empty() const { return last <= first; }
};

// dest [dLo, dHi) shows source [sLo, sHi), mirrored when flip; clipped to
// [clipLo, clipHi) and to source pixels [0, sourceSize).
AxisMap MapAxis(std::int64_t dLo, std::int64_t dHi, std::int64_t sLo, std::int64_t sHi, bool flip,
                std::int64_t clipLo, std::int64_t clipHi, std::int64_t sourceSize);

// Halftones the mapped source pixels into a 1-bit destination: a pixel is
// white when its grey level is above the threshold at ((x - org.x) mod cx,
// (y - org.y) mod cy) of the pattern, whose cell (0, 0) lies on org as a
// brush's does; without a pattern the threshold is 128.
void HalftoneInto(const EngBits& dst, const EngBits& src, const AxisMap& xs, const AxisMap& ys,
                  const EngHalftonePattern* pattern, POINTL org);

}  // namespace rh5k::engine::detail
