// Sets of page pixels for clips: disjoint rectangles, kept by pixman so
// intersections stay exact however ragged the shapes.
#pragma once
#include <cairo.h>
#include <pixman.h>

#include <functional>
#include <vector>

#include "platform/ddi.h"

namespace rh5k::documents {

class PixelRegion {
 public:
  PixelRegion();  // empty
  explicit PixelRegion(const RECTL& rect);
  ~PixelRegion();
  PixelRegion(const PixelRegion& other);
  PixelRegion& operator=(const PixelRegion& other);

  // The pixels a shape covers: draw builds a path on a 1-bit cairo context
  // (device pixels, no anti-aliasing) and fills it. Only pixels inside
  // limit are looked at. False when memory is lacking.
  static bool Rasterise(const RECTL& limit, const std::function<void(cairo_t*)>& draw,
                        PixelRegion& out);

  bool Empty() const;
  RECTL Bounds() const;
  void Intersect(const PixelRegion& other);
  std::vector<RECTL> Rects() const;

 private:
  friend class RegionBuilder;
  pixman_region32_t region_;
};

// A region built row by row from runs of pixels, rows in ascending order;
// rows repeating the row above extend its rectangles instead of adding more.
class RegionBuilder {
 public:
  void BeginRow(LONG y);
  void AddRun(LONG x0, LONG x1);
  PixelRegion Finish();

 private:
  void EndRow();
  std::vector<pixman_box32_t> boxes_;
  std::vector<std::pair<LONG, LONG>> row_, previous_;
  std::size_t previousFirst_ = 0;  // where the previous row's boxes start
  LONG y_ = 0;
  bool inRow_ = false;
};

}  // namespace rh5k::documents
