// The engine's path object behind a PATHOBJ (internal): figures of lines and
// cubic Béziers in 28.4 fixed point. Paths live in a registry like surfaces,
// so a PATHOBJ the engine did not create is refused.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ddi.h"

namespace rh5k::engine::detail {

// Most points one path may hold (start points and control points included).
inline constexpr std::size_t kMaxPathPoints = std::size_t{1} << 22;

// Consecutive segments of one kind: lines take one point each, Béziers three
// (two control points and the end point).
struct PathRun {
  bool beziers = false;
  std::vector<POINTFIX> points;
};

struct PathFigure {
  POINTFIX start;
  std::vector<PathRun> runs;
  bool closed = false;
  bool Empty() const { return runs.empty(); }
};

struct EngPath {
  PATHOBJ po;  // what EngCreatePath hands out
  std::vector<PathFigure> figures;
  bool hasCurrent = false;  // a figure is open for more segments
  POINTFIX current;
  std::size_t points = 0;

  // Enumeration: the next figure and run PATHOBJ_bEnum hands out.
  std::size_t enumFigure = 0;
  std::size_t enumRun = 0;
  std::vector<POINTFIX> enumBuffer;  // the first run of a figure, start point in front

  // Bounds of every point; false for a path without segments.
  bool Bounds(RECTFX& out) const;
};

// The path behind a PATHOBJ; null (and the engine's last error
// kErrorInvalidHandle) for one the registry does not know.
std::shared_ptr<EngPath> FindPath(const PATHOBJ* ppo);

}  // namespace rh5k::engine::detail
