// Paths: the registry of engine path objects and the PATHOBJ services that
// build and walk them.
#include "hosts/engine/eng_path.h"

#include <algorithm>
#include <new>

#include "foundation/no_throw.h"
#include "hosts/engine/eng_handles.h"
#include "hosts/engine/eng_objects.h"

namespace rh5k::engine::detail {

namespace {

constexpr ULONG kPointsPerBezier = 3;

// The registry is built on the first call and shared by the services below. Its lock covers
// lookups, additions and removals only; a path's own contents are changed outside it.
HandleRegistry<PATHOBJ, EngPath>& Paths() {
  static HandleRegistry<PATHOBJ, EngPath> registry;
  return registry;
}

// Index of the next figure with segments at or after i.
std::size_t NextFigure(const EngPath& path, std::size_t i) {
  while (i < path.figures.size() && path.figures[i].Empty()) ++i;
  return i;
}

// The figure open for segments, opened at the current point after a close;
// null when the path has no current point yet.
PathFigure* OpenFigure(EngPath& path) {
  if (path.hasCurrent) return &path.figures.back();
  if (path.figures.empty()) return nullptr;
  // PATHOBJ_bCloseFigure left current at the closed figure's start, so segments added after a
  // close go on from there.
  path.figures.push_back(PathFigure{path.current, {}, false});
  path.hasCurrent = true;
  return &path.figures.back();
}

// Appends to the last run of the open figure while the kind stays the same: two line calls of 2
// and 3 points make one run of 5, and a Bézier call after them starts a second run.
BOOL AddSegments(PATHOBJ* ppo, const POINTFIX* pptfx, ULONG cptfx, bool beziers) {
  std::shared_ptr<EngPath> path = FindPath(ppo);
  if (!path) return FALSE;
  // A null array passes only with a count of zero. Béziers need whole triples: 6 points are two
  // curves, 4 are refused.
  if ((!pptfx && cptfx) || (beziers && cptfx % kPointsPerBezier)) return Fail(rh5k::platform::kErrorInvalidParameter);
  // Returns before OpenFigure, so an empty call after a close does not open a new figure.
  if (cptfx == 0) return TRUE;
  // points never exceeds the limit, so the subtraction cannot wrap, while a sum with cptfx might
  // where size_t has 32 bits.
  if (cptfx > kMaxPathPoints - path->points) return Fail(rh5k::platform::kErrorNotEnoughMemory);
  PathFigure* figure = OpenFigure(*path);
  if (!figure) return Fail(rh5k::platform::kErrorInvalidParameter);
  try {
    if (figure->runs.empty() || figure->runs.back().beziers != beziers) figure->runs.push_back(PathRun{beziers, {}});
    figure->runs.back().points.insert(figure->runs.back().points.end(), pptfx, pptfx + cptfx);
  } catch (const std::bad_alloc&) {
    return Fail(rh5k::platform::kErrorNotEnoughMemory);
  }
  path->points += cptfx;
  path->current = pptfx[cptfx - 1];
  // cCurves counts segments, not points: 6 line points add 6, 6 Bézier points add 2.
  path->po.cCurves += beziers ? cptfx / kPointsPerBezier : cptfx;
  return TRUE;
}

}  // namespace

// Bézier control points count as well, so the box holds the whole curve but may be larger than it.
// Figures with only a start point are passed over.
bool EngPath::Bounds(RECTFX& out) const {
  bool any = false;
  auto take = [&](const POINTFIX& p) {
    if (!any) {
      out = RECTFX{p.x, p.y, p.x, p.y};
      any = true;
      return;
    }
    out.xLeft = std::min(out.xLeft, p.x);
    out.yTop = std::min(out.yTop, p.y);
    out.xRight = std::max(out.xRight, p.x);
    out.yBottom = std::max(out.yBottom, p.y);
  };
  for (const PathFigure& f : figures) {
    if (f.Empty()) continue;
    take(f.start);
    for (const PathRun& r : f.runs)
      for (const POINTFIX& p : r.points) take(p);
  }
  if (!any) out = RECTFX{};
  return any;
}

std::shared_ptr<EngPath> FindPath(const PATHOBJ* ppo) {
  std::shared_ptr<EngPath> path = Paths().Find(ppo);
  if (!path) EngSetLastError(rh5k::platform::kErrorInvalidHandle);
  return path;
}

}  // namespace rh5k::engine::detail

using rh5k::engine::detail::EngPath;
using rh5k::engine::detail::FindPath;
using rh5k::engine::detail::PathFigure;

extern "C" {

PATHOBJ* EngCreatePath() {
  return NoThrow<PATHOBJ*>("EngCreatePath", nullptr, [&]() -> PATHOBJ* {
    auto& r = rh5k::engine::detail::Paths();
    try {
      auto path = std::make_shared<EngPath>();
      // Taken before the move empties path. The address stays valid because only the pointer
      // moves, not the object.
      PATHOBJ* handle = &path->po;
      if (r.Add(handle, std::move(path))) return handle;
      EngSetLastError(rh5k::platform::kErrorNotEnoughMemory);
      return nullptr;
    } catch (const std::bad_alloc&) {
      EngSetLastError(rh5k::platform::kErrorNotEnoughMemory);
      return nullptr;
    }
  });
}

void EngDeletePath(PATHOBJ* ppo) {
  NoThrowVoid("EngDeletePath", [&] {
    auto& r = rh5k::engine::detail::Paths();
    if (!r.Remove(ppo)) EngSetLastError(rh5k::platform::kErrorInvalidHandle);
  });
}

BOOL PATHOBJ_bMoveTo(PATHOBJ* ppo, POINTFIX ptfx) {
  return NoThrow("PATHOBJ_bMoveTo", FALSE, [&]() -> BOOL {
    std::shared_ptr<EngPath> path = FindPath(ppo);
    if (!path) return FALSE;
    // A figure without segments only moves its start.
    if (path->hasCurrent && path->figures.back().Empty()) {
      path->figures.back().start = ptfx;
    } else {
      if (path->points >= rh5k::engine::detail::kMaxPathPoints) return rh5k::engine::detail::Fail(rh5k::platform::kErrorNotEnoughMemory);
      try {
        path->figures.push_back(PathFigure{ptfx, {}, false});
      } catch (const std::bad_alloc&) {
        return rh5k::engine::detail::Fail(rh5k::platform::kErrorNotEnoughMemory);
      }
      ++path->points;
    }
    path->hasCurrent = true;
    path->current = ptfx;
    return TRUE;
  });
}

BOOL PATHOBJ_bPolyLineTo(PATHOBJ* ppo, const POINTFIX* pptfx, ULONG cptfx) {
  return NoThrow("PATHOBJ_bPolyLineTo", FALSE, [&]() -> BOOL {
    return rh5k::engine::detail::AddSegments(ppo, pptfx, cptfx, false);
  });
}

BOOL PATHOBJ_bPolyBezierTo(PATHOBJ* ppo, const POINTFIX* pptfx, ULONG cptfx) {
  return NoThrow("PATHOBJ_bPolyBezierTo", FALSE, [&]() -> BOOL {
    return rh5k::engine::detail::AddSegments(ppo, pptfx, cptfx, true);
  });
}

BOOL PATHOBJ_bCloseFigure(PATHOBJ* ppo) {
  return NoThrow("PATHOBJ_bCloseFigure", FALSE, [&]() -> BOOL {
    std::shared_ptr<EngPath> path = FindPath(ppo);
    if (!path) return FALSE;
    // With no open figure, or one holding only its start point, there is nothing to close: the
    // call succeeds and changes nothing.
    if (!path->hasCurrent || path->figures.back().Empty()) return TRUE;
    PathFigure& figure = path->figures.back();
    figure.closed = true;
    path->hasCurrent = false;
    path->current = figure.start;  // the next segment starts a figure here
    return TRUE;
  });
}

// The position is kept in the path itself, so a path has one walk at a time and starting again
// disturbs a walk in progress.
void PATHOBJ_vEnumStart(PATHOBJ* ppo) {
  NoThrowVoid("PATHOBJ_vEnumStart", [&] {
    std::shared_ptr<EngPath> path = FindPath(ppo);
    if (!path) return;
    path->enumFigure = rh5k::engine::detail::NextFigure(*path, 0);
    path->enumRun = 0;
  });
}

// Hands out one run per call. The result says whether more follow, so the last run arrives
// together with FALSE and the caller must still use it; count is zero when there was none.
BOOL PATHOBJ_bEnum(PATHOBJ* ppo, PATHDATA* ppd) {
  return NoThrow("PATHOBJ_bEnum", FALSE, [&]() -> BOOL {
    std::shared_ptr<EngPath> path = FindPath(ppo);
    if (!path) return FALSE;
    if (!ppd) return rh5k::engine::detail::Fail(rh5k::platform::kErrorInvalidParameter);
    *ppd = PATHDATA{};
    path->enumFigure = rh5k::engine::detail::NextFigure(*path, path->enumFigure);
    if (path->enumFigure >= path->figures.size()) return FALSE;

    const PathFigure& figure = path->figures[path->enumFigure];
    const auto& run = figure.runs[path->enumRun];
    ppd->flags = run.beziers ? PD_BEZIERS : 0;
    if (path->enumRun == 0) {
      // The first run of a figure carries its start point in front.
      try {
        // The start point is stored apart from the runs, so it is joined here in a buffer the path
        // owns: a start and one Bézier give a count of 4. The next figure's first run overwrites
        // it.
        path->enumBuffer.assign(1, figure.start);
        path->enumBuffer.insert(path->enumBuffer.end(), run.points.begin(), run.points.end());
      } catch (const std::bad_alloc&) {
        return rh5k::engine::detail::Fail(rh5k::platform::kErrorNotEnoughMemory);
      }
      ppd->flags |= PD_BEGINSUBPATH;
      ppd->count = ULONG(path->enumBuffer.size());
      ppd->pptfx = path->enumBuffer.data();
    } else {
      ppd->count = ULONG(run.points.size());
      // Later runs point straight into the path's storage; adding segments may move it.
      ppd->pptfx = const_cast<POINTFIX*>(run.points.data());
    }
    // A figure with a single run gets both the begin and the end flag in one call.
    if (++path->enumRun == figure.runs.size()) {
      ppd->flags |= PD_ENDSUBPATH;
      if (figure.closed) ppd->flags |= PD_CLOSEFIGURE;
      path->enumRun = 0;
      path->enumFigure = rh5k::engine::detail::NextFigure(*path, path->enumFigure + 1);
    }
    return path->enumFigure < path->figures.size();
  });
}

void PATHOBJ_vGetBounds(PATHOBJ* ppo, RECTFX* prectfx) {
  NoThrowVoid("PATHOBJ_vGetBounds", [&] {
    std::shared_ptr<EngPath> path = FindPath(ppo);
    if (!path || !prectfx) return;
    path->Bounds(*prectfx);
  });
}

}  // extern "C"
