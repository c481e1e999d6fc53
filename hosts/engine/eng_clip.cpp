// Clip objects: EngCreateClip/EngDeleteClip, rectangle enumeration for
// drivers, and the host's Clip. Engine clips live in a registry of their own,
// so a CLIPOBJ a driver made up is never taken for one.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <new>

#include "foundation/no_throw.h"
#include "hosts/engine/clip.h"
#include "hosts/engine/eng_clip.h"
#include "hosts/engine/eng_handles.h"

namespace rh5k::engine::detail {

namespace {

// A trivial clip's bounds: farther out than any bitmap reaches.
constexpr LONG kClipPlane = LONG{1} << 27;

struct EngClip {
  CLIPOBJ co;  // what the driver gets; first, so the handle is its address
  std::mutex mutex;
  bool trivial = true;
  std::vector<RECTL> rects;  // disjoint, banded, top to bottom then left to right
  std::size_t next = 0;      // enumeration position
};

HandleRegistry<CLIPOBJ, EngClip>& Clips() {
  static HandleRegistry<CLIPOBJ, EngClip> registry;
  return registry;
}

std::shared_ptr<EngClip> FindClip(const CLIPOBJ* pco) { return Clips().Find(pco); }

// Ids are handed out once per process; 0 stays free (a driver reads it as
// "do not cache").
ULONG NewUniq() {
  static std::atomic<ULONG> next{1};
  ULONG id = next.fetch_add(1);
  if (id == 0) id = next.fetch_add(1);
  return id;
}

// ---- Rectangle lists ---------------------------------------------------------------------------

struct Interval {
  LONG lo, hi;
};

// The x intervals of the rectangles that cover row band [y0, y1), merged.
std::vector<Interval> BandOf(const std::vector<RECTL>& rects, LONG y0, LONG y1) {
  std::vector<Interval> out;
  for (const RECTL& r : rects)
    if (r.top <= y0 && r.bottom >= y1 && r.left < r.right) out.push_back({r.left, r.right});
  std::sort(out.begin(), out.end(), [](const Interval& a, const Interval& b) { return a.lo < b.lo; });
  std::vector<Interval> merged;
  for (const Interval& i : out) {
    if (!merged.empty() && i.lo <= merged.back().hi) merged.back().hi = std::max(merged.back().hi, i.hi);
    else merged.push_back(i);
  }
  return merged;
}

std::vector<Interval> Both(const std::vector<Interval>& a, const std::vector<Interval>& b) {
  std::vector<Interval> out;
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const LONG lo = std::max(a[i].lo, b[j].lo);
    const LONG hi = std::min(a[i].hi, b[j].hi);
    if (lo < hi) out.push_back({lo, hi});
    if (a[i].hi < b[j].hi) ++i;
    else ++j;
  }
  return out;
}

std::vector<Interval> Either(const std::vector<Interval>& a, const std::vector<Interval>& b) {
  std::vector<RECTL> all;
  for (const Interval& i : a) all.push_back({i.lo, 0, i.hi, 1});
  for (const Interval& i : b) all.push_back({i.lo, 0, i.hi, 1});
  return BandOf(all, 0, 1);
}

bool SameIntervals(const std::vector<Interval>& a, const std::vector<Interval>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const Interval& x, const Interval& y) { return x.lo == y.lo && x.hi == y.hi; });
}

// The area of a and b together (unite) or in common, as disjoint rectangles:
// bands of equal rows, each cut into x runs; equal neighbouring bands merge.
std::vector<RECTL> Combine(const std::vector<RECTL>& a, const std::vector<RECTL>& b, bool unite) {
  std::vector<LONG> ys;
  for (const auto* list : {&a, &b})
    for (const RECTL& r : *list)
      if (r.left < r.right && r.top < r.bottom) {
        ys.push_back(r.top);
        ys.push_back(r.bottom);
      }
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  std::vector<RECTL> out;
  std::vector<Interval> previous;
  std::size_t previousStart = 0;
  LONG previousBottom = 0;
  for (std::size_t k = 0; k + 1 < ys.size(); ++k) {
    const LONG y0 = ys[k], y1 = ys[k + 1];
    const std::vector<Interval> ia = BandOf(a, y0, y1);
    const std::vector<Interval> ib = BandOf(b, y0, y1);
    const std::vector<Interval> band = unite ? Either(ia, ib) : Both(ia, ib);
    if (band.empty()) continue;
    if (!out.empty() && previousBottom == y0 && SameIntervals(previous, band)) {
      for (std::size_t i = previousStart; i < out.size(); ++i) out[i].bottom = y1;
    } else {
      previousStart = out.size();
      for (const Interval& i : band) out.push_back({i.lo, y0, i.hi, y1});
      previous = band;
    }
    previousBottom = y1;
  }
  return out;
}

bool SameRects(const std::vector<RECTL>& a, const std::vector<RECTL>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const RECTL& x, const RECTL& y) {
    return x.left == y.left && x.top == y.top && x.right == y.right && x.bottom == y.bottom;
  });
}

// Makes the clip trivial or gives it a list, under its lock; a new id when
// anything changed.
void Assign(EngClip& c, bool trivial, std::vector<RECTL> rects) {
  if (c.trivial == trivial && SameRects(c.rects, rects)) return;
  c.trivial = trivial;
  c.rects = std::move(rects);
  c.next = 0;
  CLIPOBJ& co = c.co;
  co.iUniq = NewUniq();
  if (c.trivial) {
    co.iDComplexity = DC_TRIVIAL;
    co.rclBounds = {-kClipPlane, -kClipPlane, kClipPlane, kClipPlane};
    return;
  }
  co.iDComplexity = c.rects.size() > 1 ? DC_COMPLEX : DC_RECT;
  if (c.rects.empty()) {
    co.rclBounds = {};
    return;
  }
  RECTL b = c.rects.front();
  for (const RECTL& r : c.rects) {
    b.left = std::min(b.left, r.left);
    b.top = std::min(b.top, r.top);
    b.right = std::max(b.right, r.right);
    b.bottom = std::max(b.bottom, r.bottom);
  }
  co.rclBounds = b;
}

CLIPOBJ* CreateClip() {
  auto clip = std::shared_ptr<EngClip>(new (std::nothrow) EngClip);
  if (!clip) {
    Fail(rh5k::platform::kErrorNotEnoughMemory);
    return nullptr;
  }
  {
    std::lock_guard lock(clip->mutex);
    clip->trivial = false;  // so that the assignment below counts as a change
    Assign(*clip, true, {});
  }
  CLIPOBJ* handle = &clip->co;
  if (!Clips().Add(handle, std::move(clip))) {
    Fail(rh5k::platform::kErrorNotEnoughMemory);
    return nullptr;
  }
  return handle;
}

void DeleteClip(CLIPOBJ* pco) {
  if (!Clips().Remove(pco)) EngSetLastError(rh5k::platform::kErrorInvalidHandle);
}

}  // namespace

std::vector<Box> ClipRects(const CLIPOBJ* pco, const Box& bounds) {
  std::vector<Box> out;
  auto keep = [&](const Box& b) {
    const Box i = Intersect(b, bounds);
    if (!i.Empty()) out.push_back(i);
  };
  if (!pco || pco->iDComplexity == DC_TRIVIAL) {
    keep(bounds);
    return out;
  }
  if (std::shared_ptr<EngClip> c = FindClip(pco)) {
    std::lock_guard lock(c->mutex);
    if (c->trivial) keep(bounds);
    for (const RECTL& r : c->rects) keep(BoxOf(r));
    return out;
  }
  keep(BoxOf(pco->rclBounds));
  return out;
}

}  // namespace rh5k::engine::detail

// ---- The host's clips -----------------------------------------------------------------------------

namespace rh5k::engine {

namespace {

using detail::EngClip;

// Runs change(clip) under the clip's lock; false for a clip that is not the engine's.
template <typename Change>
bool Modify(CLIPOBJ* pco, Change change) {
  std::shared_ptr<EngClip> c = detail::FindClip(pco);
  if (!c) return false;
  std::lock_guard lock(c->mutex);
  try {
    change(*c);
  } catch (const std::bad_alloc&) {
    detail::Fail(rh5k::platform::kErrorNotEnoughMemory);
    return false;
  }
  return true;
}

}  // namespace

Clip::Clip() : pco_(EngCreateClip()) {}
Clip::~Clip() {
  if (pco_) EngDeleteClip(pco_);
}

bool Clip::SetTrivial() {
  return Modify(pco_, [](EngClip& c) { detail::Assign(c, true, {}); });
}

bool Clip::SetRects(const std::vector<RECTL>& rects) {
  return Modify(pco_, [&](EngClip& c) { detail::Assign(c, false, detail::Combine(rects, {}, true)); });
}

bool Clip::Intersect(const RECTL& rect) {
  return Modify(pco_, [&](EngClip& c) {
    if (c.trivial) return detail::Assign(c, false, detail::Combine({rect}, {}, true));
    detail::Assign(c, false, detail::Combine(c.rects, {rect}, false));
  });
}

bool Clip::Union(const RECTL& rect) {
  return Modify(pco_, [&](EngClip& c) {
    if (!c.trivial) detail::Assign(c, false, detail::Combine(c.rects, {rect}, true));
  });
}

bool Clip::Union(const Clip& other) {
  if (&other == this) return static_cast<bool>(*this);
  const std::shared_ptr<EngClip> theirs = detail::FindClip(other.pco_);
  if (!theirs) return false;
  bool trivial;
  std::vector<RECTL> rects;
  {
    std::lock_guard lock(theirs->mutex);
    trivial = theirs->trivial;
    rects = theirs->rects;
  }
  return Modify(pco_, [&](EngClip& c) {
    if (c.trivial) return;
    if (trivial) return detail::Assign(c, true, {});
    detail::Assign(c, false, detail::Combine(c.rects, rects, true));
  });
}

std::vector<RECTL> Clip::Rects() const {
  std::vector<RECTL> out;
  Modify(pco_, [&](EngClip& c) { out = c.rects; });
  return out;
}

}  // namespace rh5k::engine

// ---- The driver's side ------------------------------------------------------------------------------

extern "C" {

CLIPOBJ* EngCreateClip() {
  return NoThrow<CLIPOBJ*>("EngCreateClip", nullptr, [&]() -> CLIPOBJ* {
    return rh5k::engine::detail::CreateClip();
  });
}

void EngDeleteClip(CLIPOBJ* pco) {
  NoThrowVoid("EngDeleteClip", [&] {
    rh5k::engine::detail::DeleteClip(pco);
  });
}

ULONG CLIPOBJ_cEnumStart(CLIPOBJ* pco, BOOL /*bAll*/, ULONG iType, ULONG iDirection, ULONG cLimit) {
  return NoThrow<ULONG>("CLIPOBJ_cEnumStart", 0, [&]() -> ULONG {
    using namespace rh5k::engine::detail;
    // Every rectangle of the list lies inside the bounds, so bAll changes nothing.
    if (!pco || iType != CT_RECTANGLES || (iDirection != CD_RIGHTDOWN && iDirection != CD_ANY)) {
      Fail(rh5k::platform::kErrorInvalidParameter);
      return 0;
    }
    ULONG count = 1;
    if (std::shared_ptr<EngClip> c = FindClip(pco)) {
      std::lock_guard lock(c->mutex);
      c->next = 0;
      if (!c->trivial) count = static_cast<ULONG>(c->rects.size());
    }
    return cLimit != 0 && count > cLimit ? kClipCountUnknown : count;
  });
}

BOOL CLIPOBJ_bEnum(CLIPOBJ* pco, ULONG cj, ULONG* pul) {
  return NoThrow("CLIPOBJ_bEnum", FALSE, [&]() -> BOOL {
    using namespace rh5k::engine::detail;
    constexpr std::size_t kHeader = offsetof(ENUMRECTS, arcl);
    if (!pco || !pul || cj < kHeader + sizeof(RECTL)) return Fail(rh5k::platform::kErrorInvalidParameter);
    const std::size_t room = std::min<std::size_t>(kEnumRectsBatch, (cj - kHeader) / sizeof(RECTL));
    auto* out = reinterpret_cast<ENUMRECTS*>(pul);
    std::shared_ptr<EngClip> c = FindClip(pco);
    if (!c || c->trivial) {
      // Not an engine clip, or one that clips nothing: its bounds, in one go.
      out->c = 1;
      out->arcl[0] = pco->rclBounds;
      return FALSE;
    }
    std::lock_guard lock(c->mutex);
    const std::size_t from = std::min(c->next, c->rects.size());
    const std::size_t n = std::min(room, c->rects.size() - from);
    for (std::size_t i = 0; i < n; ++i) out->arcl[i] = c->rects[from + i];
    out->c = static_cast<ULONG>(n);
    c->next = from + n;
    return c->next < c->rects.size() ? TRUE : FALSE;
  });
}

}  // extern "C"
