/*
 * Turns filled shapes into sets of pixels and combines those sets. Rasterise draws a shape on a
 * 1-bit cairo surface, scans it for runs of set pixels and hands them to a RegionBuilder, whose
 * Finish loads the collected boxes into a PixelRegion. The builder keeps the open row, the row
 * before it and the boxes so far, so calls go BeginRow, AddRun from left to right, then Finish.
 * Rectangles are half-open: right and bottom lie just outside.
 */
#include "hosts/documents/pixel_region.h"

#include <bit>
#include <cstdint>
#include <memory>

#include "foundation/bits.h"

namespace rh5k::documents {

namespace {

struct SurfaceCloser {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextCloser {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};


// On a little-endian machine x = 35 reads word 1 and shifts by 3; a big-endian one numbers bits
// from the top, so the same x shifts by 28.
bool Bit(const unsigned char* row, int x) {
  // cairo's A1 rows hold 32-bit words whose bits count from the least
  // significant on little-endian machines.
  const auto* words = reinterpret_cast<const std::uint32_t*>(row);
  const std::uint32_t w = words[x / 32];
  if constexpr (std::endian::native == std::endian::little) return (w >> (x % 32)) & 1u;
  return (w >> (31 - x % 32)) & 1u;
}

}  // namespace

PixelRegion::PixelRegion() { pixman_region32_init(&region_); }

PixelRegion::PixelRegion(const RECTL& r) {
  // A rectangle without width or height becomes the empty region; the test also keeps a negative
  // difference from turning into a huge unsigned size.
  if (r.left < r.right && r.top < r.bottom)
    pixman_region32_init_rect(&region_, r.left, r.top, static_cast<unsigned>(r.right - r.left),
                              static_cast<unsigned>(r.bottom - r.top));
  else
    pixman_region32_init(&region_);
}

PixelRegion::~PixelRegion() { pixman_region32_fini(&region_); }

PixelRegion::PixelRegion(const PixelRegion& other) {
  // pixman's copy looks at the destination's current storage, so region_ must be a valid region
  // first.
  pixman_region32_init(&region_);
  pixman_region32_copy(&region_, const_cast<pixman_region32_t*>(&other.region_));
}

PixelRegion& PixelRegion::operator=(const PixelRegion& other) {
  if (this != &other) pixman_region32_copy(&region_, const_cast<pixman_region32_t*>(&other.region_));
  return *this;
}

bool PixelRegion::Empty() const {
  return !pixman_region32_not_empty(const_cast<pixman_region32_t*>(&region_));
}

RECTL PixelRegion::Bounds() const {
  const pixman_box32_t* b = pixman_region32_extents(const_cast<pixman_region32_t*>(&region_));
  return RECTL{b->x1, b->y1, b->x2, b->y2};
}

void PixelRegion::Intersect(const PixelRegion& other) {
  pixman_region32_intersect(&region_, &region_, const_cast<pixman_region32_t*>(&other.region_));
}

std::vector<RECTL> PixelRegion::Rects() const {
  int n = 0;
  // The array belongs to the region, hence the copy for the caller.
  const pixman_box32_t* boxes =
      pixman_region32_rectangles(const_cast<pixman_region32_t*>(&region_), &n);
  std::vector<RECTL> out;
  out.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) out.push_back(RECTL{boxes[i].x1, boxes[i].y1, boxes[i].x2, boxes[i].y2});
  return out;
}

bool PixelRegion::Rasterise(const RECTL& limit, const std::function<void(cairo_t*)>& draw,
                            PixelRegion& out) {
  // Cleared first, so a failed call or an empty limit leaves an empty region.
  out = PixelRegion();
  const int width = limit.right - limit.left, height = limit.bottom - limit.top;
  if (width <= 0 || height <= 0) return true;
  std::unique_ptr<cairo_surface_t, SurfaceCloser> surface(
      cairo_image_surface_create(CAIRO_FORMAT_A1, width, height));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return false;
  {
    std::unique_ptr<cairo_t, ContextCloser> cr(cairo_create(surface.get()));
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) return false;
    cairo_set_antialias(cr.get(), CAIRO_ANTIALIAS_NONE);
    // Lets draw work in page coordinates: limit's top left corner lands on surface pixel (0, 0).
    cairo_translate(cr.get(), -limit.left, -limit.top);
    draw(cr.get());
  }
  cairo_surface_flush(surface.get());
  const unsigned char* data = cairo_image_surface_get_data(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  RegionBuilder builder;
  for (int y = 0; y < height; ++y) {
    const unsigned char* row = data + static_cast<std::ptrdiff_t>(y) * stride;
    builder.BeginRow(limit.top + y);
    for (int x = 0; x < width;) {
      if (!Bit(row, x)) {
        ++x;
        continue;
      }
      const int start = x;
      while (x < width && Bit(row, x)) ++x;
      // With limit.left at 100, set pixels 3 to 6 become the run 103 to 107.
      builder.AddRun(limit.left + start, limit.left + x);
    }
  }
  out = builder.Finish();
  return true;
}

void RegionBuilder::BeginRow(LONG y) {
  if (inRow_) EndRow();
  y_ = y;
  inRow_ = true;
}

void RegionBuilder::AddRun(LONG x0, LONG x1) {
  if (x0 >= x1) return;
  if (!row_.empty() && row_.back().second == x0)
    row_.back().second = x1;
  else
    row_.emplace_back(x0, x1);
}

void RegionBuilder::EndRow() {
  inRow_ = false;
  // Growing boxes downwards needs the same runs and no gap between the rows. Row 10 and row 11,
  // both with the run 4 to 9, give one box from y 10 to 12; if row 11 were skipped, y2 would be 11
  // rather than 12 and row 12 would start new boxes.
  const bool continues = !previous_.empty() && row_ == previous_ &&
                         boxes_.size() - previousFirst_ == previous_.size() &&
                         boxes_.back().y2 == y_;
  if (continues) {
    for (std::size_t i = previousFirst_; i < boxes_.size(); ++i) boxes_[i].y2 = y_ + 1;
  } else {
    previousFirst_ = boxes_.size();
    for (const auto& [x0, x1] : row_) boxes_.push_back(pixman_box32_t{x0, y_, x1, y_ + 1});
  }
  previous_.swap(row_);
  row_.clear();
}

PixelRegion RegionBuilder::Finish() {
  if (inRow_) EndRow();
  PixelRegion region;
  if (!boxes_.empty()) {
    // The constructor already initialised the region, so that state is released before it is
    // initialised again from the boxes.
    pixman_region32_fini(&region.region_);
    pixman_region32_init_rects(&region.region_, boxes_.data(), static_cast<int>(boxes_.size()));
  }
  boxes_.clear();
  previous_.clear();
  return region;
}

}  // namespace rh5k::documents
