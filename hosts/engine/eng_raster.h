// Paths to coverage through cairo (internal). Shapes are rasterised without
// anti-aliasing on 1-bit image tiles covering only the box asked for, strip by
// strip, and each strip's spans go to a sink (which paints them), so memory
// stays bounded however large the shape.
//
// Pixel rule: integer device coordinates are pixel centres, and a pixel is
// covered when its centre lies inside the shape. A centre exactly on an edge
// counts when the edge is a left or top edge of the shape, so a rectangle
// from (10, 10) to (20, 20) fills pixels 10..19 in both directions and a
// one-pixel line along y = 5 fills row 5.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "hosts/engine/eng_coverage.h"
#include "hosts/engine/eng_path.h"
#include "hosts/engine/eng_pixels.h"

namespace rh5k::engine::detail {

// Receives the spans of one strip (sorted, rows ascending); FALSE stops.
using CoverageSink = std::function<BOOL(const Coverage&)>;

enum class FillRule { kAlternate, kWinding };

// How a path is stroked, in the units of `matrix` (device from pen space).
struct StrokeStyle {
  double width = 1.0;
  ULONG join = JOIN_MITER;
  ULONG cap = ENDCAP_BUTT;
  double miterLimit = 10.0;
  std::vector<double> dashes;  // on, off, ...; empty: solid
  double dashOffset = 0.0;
  double m11 = 1.0, m12 = 0.0, m21 = 0.0, m22 = 1.0;
};

// Farthest a shape's coordinates may lie from the box it is rasterised in;
// beyond it cairo's own fixed-point coordinates would overflow.
inline constexpr std::int64_t kMaxRasterReach = std::int64_t{1} << 22;

// The path's pixels inside `limit`. FALSE with the engine's last error when
// the path is out of reach or memory is lacking, or when the sink stops.
BOOL RasterFill(const EngPath& path, FillRule rule, const Box& limit, const CoverageSink& sink);
BOOL RasterStroke(const EngPath& path, const StrokeStyle& style, const Box& limit, const CoverageSink& sink);

// Appends the runs of set bits in one row of a 1-bit mask (width pixels,
// bits ordered as `lsbFirst` says) as spans of row y starting at x0, joining a
// run that continues the last span.
void AppendMaskRow(const std::uint8_t* bits, std::int64_t width, bool lsbFirst, std::int64_t y, std::int64_t x0,
                   std::vector<Span>& out);

}  // namespace rh5k::engine::detail
