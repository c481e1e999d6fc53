// Clip objects for the host: a rectangle list the engine hands drivers as a
// CLIPOBJ. The list is kept as disjoint rectangles, top to bottom and left to
// right within a row of rectangles; every change gives the clip a new unique
// id (never reused), so a driver may cache what it derived from an id.
#pragma once
#include <vector>

#include "platform/ddi.h"

namespace rh5k::engine {

// Owns an engine clip (EngCreateClip / EngDeleteClip). A new clip is trivial:
// it clips nothing. The operations answer false when the clip could not be
// created or memory is lacking; the clip then stays as it was.
class Clip {
 public:
  Clip();
  ~Clip();
  Clip(const Clip&) = delete;
  Clip& operator=(const Clip&) = delete;

  CLIPOBJ* obj() const { return pco_; }
  explicit operator bool() const { return pco_ != nullptr; }

  bool SetTrivial();
  // The area the rectangles cover together (overlaps are merged); no
  // rectangles clip everything away.
  bool SetRects(const std::vector<RECTL>& rects);
  bool Intersect(const RECTL& rect);
  bool Union(const RECTL& rect);
  bool Union(const Clip& other);
  // The current list; empty for a trivial clip.
  std::vector<RECTL> Rects() const;

 private:
  CLIPOBJ* pco_;
};

}  // namespace rh5k::engine
