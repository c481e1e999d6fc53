// Rasterising paths with cairo into coverage, tile by tile and strip by strip.
#include "hosts/engine/eng_raster.h"

#include <cairo.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <new>

#include "foundation/bits.h"
#include "hosts/engine/eng_objects.h"

namespace rh5k::engine::detail {

namespace {

// Turns paths into spans of covered pixels. RasterFill and RasterStroke work out the pixel bounds
// and wrap their cairo calls in a closure; RasterShape cuts the part inside the limit into strips
// and tiles and replays that closure for each tile. AppendMaskRow then reads the tile rows back as
// spans, which go to the sink one strip at a time. Failures found here set the last error, while a
// sink that stops the work only makes the result FALSE.
constexpr double kFixOne = 16.0;                             // 28.4 units per pixel
constexpr double kPixelCentre = 0.5;                         // integer coordinates sit on pixel centres
constexpr std::int64_t kMaxTileWidth = 4096;                 // well below cairo's image size limit
constexpr std::int64_t kStripBytes = std::int64_t{1} << 20;  // all tiles of one strip
constexpr double kSqrt2 = 1.4142135623730951;

struct SurfaceCloser {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextCloser {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceCloser>;
using ContextPtr = std::unique_ptr<cairo_t, ContextCloser>;

// Draws the shape on a context whose user space is device pixels.
using DrawShape = std::function<void(cairo_t*)>;

// Expects user space to be device pixels, since the points are only scaled from 28.4, as 168 to
// 10.5.
void AppendPath(cairo_t* cr, const EngPath& path) {
  for (const PathFigure& f : path.figures) {
    if (f.Empty()) continue;
    cairo_move_to(cr, f.start.x / kFixOne, f.start.y / kFixOne);
    for (const PathRun& run : f.runs) {
      const std::vector<POINTFIX>& p = run.points;
      if (run.beziers) {
        // Each curve takes two control points and an end point; a trailing incomplete group is
        // ignored, so 7 points draw two curves.
        for (std::size_t i = 0; i + 2 < p.size(); i += 3)
          cairo_curve_to(cr, p[i].x / kFixOne, p[i].y / kFixOne, p[i + 1].x / kFixOne, p[i + 1].y / kFixOne,
                         p[i + 2].x / kFixOne, p[i + 2].y / kFixOne);
      } else {
        for (const POINTFIX& q : p) cairo_line_to(cr, q.x / kFixOne, q.y / kFixOne);
      }
    }
    // For a stroke this decides between a join and two end caps; a fill treats open figures as
    // closed anyway.
    if (f.closed) cairo_close_path(cr);
  }
}

// The pixels a shape reaching `pad` pixels beyond the path's points may cover.
Box PathPixelBounds(const EngPath& path, double pad) {
  RECTFX fx;
  if (!path.Bounds(fx)) return {};
  // One spare pixel is added on each side after rounding outwards: with no pad, x from 160 to 328
  // (10.0 to 20.5) gives 9 to 22.
  return {std::int64_t(std::floor(fx.xLeft / kFixOne - pad)) - 1, std::int64_t(std::floor(fx.yTop / kFixOne - pad)) - 1,
          std::int64_t(std::ceil(fx.xRight / kFixOne + pad)) + 1,
          std::int64_t(std::ceil(fx.yBottom / kFixOne + pad)) + 1};
}

// Both the overhang of the shape on each side and the size of the box are limited, because cairo
// receives the whole shape relative to a tile's origin.
bool WithinReach(const Box& shape, const Box& box) {
  return shape.left >= box.left - kMaxRasterReach && shape.top >= box.top - kMaxRasterReach &&
         shape.right <= box.right + kMaxRasterReach && shape.bottom <= box.bottom + kMaxRasterReach &&
         box.Width() <= kMaxRasterReach && box.Height() <= kMaxRasterReach;
}

// One tile of a strip: its surface and where it lies.
struct Tile {
  SurfacePtr surface;
  std::int64_t left = 0;
  std::int64_t width = 0;
};

BOOL RenderTile(Tile& tile, std::int64_t top, std::int64_t height, const DrawShape& draw) {
  // A new image surface starts out cleared, so nothing from the previous strip remains. On failure
  // cairo returns an error object rather than null, hence the status check.
  tile.surface.reset(cairo_image_surface_create(CAIRO_FORMAT_A1, int(tile.width), int(height)));
  if (cairo_surface_status(tile.surface.get()) != CAIRO_STATUS_SUCCESS) return Fail(rh5k::platform::kErrorNotEnoughMemory);
  ContextPtr cr(cairo_create(tile.surface.get()));
  if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) return Fail(rh5k::platform::kErrorNotEnoughMemory);
  cairo_set_antialias(cr.get(), CAIRO_ANTIALIAS_NONE);
  // Moves device coordinates into the tile and puts integers on pixel centres: in a tile with left
  // 8, x = 10 becomes 2.5, the centre of column 2.
  cairo_translate(cr.get(), kPixelCentre - double(tile.left), kPixelCentre - double(top));
  draw(cr.get());
  // Errors stick to a cairo context, so this one check covers every call made by draw.
  if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) return Fail(rh5k::platform::kErrorNotEnoughMemory);
  // cairo requires a flush before the pixel memory is read directly.
  cairo_surface_flush(tile.surface.get());
  return TRUE;
}

BOOL RasterShape(const Box& shape, const Box& limit, const DrawShape& draw, const CoverageSink& sink) {
  const Box box = Intersect(shape, limit);
  // Nothing to draw counts as success, and the sink is not called.
  if (box.Empty() || shape.Empty()) return TRUE;
  if (!WithinReach(shape, box)) return Fail(kErrorNotSupported);

  const std::int64_t rowBytes = BytesPerLine1bpp(box.Width());
  // A row of 1024 bytes gives strips of 1024 rows; the minimum of one row keeps the strip loop
  // advancing.
  const std::int64_t stripRows = std::max<std::int64_t>(1, kStripBytes / rowBytes);
  constexpr bool kLsbFirst = std::endian::native == std::endian::little;  // cairo's A1 bit order
  try {
    std::vector<Tile> tiles;
    // A box 10000 pixels wide becomes tiles of 4096, 4096 and 1808 pixels.
    for (std::int64_t x = box.left; x < box.right; x += kMaxTileWidth)
      tiles.push_back(Tile{nullptr, x, std::min(kMaxTileWidth, box.right - x)});
    Coverage strip;
    for (std::int64_t top = box.top; top < box.bottom; top += stripRows) {
      const std::int64_t rows = std::min(stripRows, box.bottom - top);
      for (Tile& tile : tiles)
        if (!RenderTile(tile, top, rows, draw)) return FALSE;
      strip.spans.clear();
      // Rows outside and tiles inside keep the spans sorted by row, then from left to right, which
      // also lets AppendMaskRow join a run that crosses a tile border.
      for (std::int64_t i = 0; i < rows; ++i) {
        for (const Tile& tile : tiles) {
          const std::uint8_t* row =
              cairo_image_surface_get_data(tile.surface.get()) + i * cairo_image_surface_get_stride(tile.surface.get());
          AppendMaskRow(row, tile.width, kLsbFirst, top + i, tile.left, strip.spans);
        }
      }
      if (!strip.spans.empty() && !sink(strip)) return FALSE;
    }
  } catch (const std::bad_alloc&) {
    return Fail(rh5k::platform::kErrorNotEnoughMemory);
  }
  return TRUE;
}

cairo_line_cap_t CapOf(ULONG cap) {
  switch (cap) {
    case ENDCAP_ROUND:
      return CAIRO_LINE_CAP_ROUND;
    case ENDCAP_SQUARE:
      return CAIRO_LINE_CAP_SQUARE;
    default:
      return CAIRO_LINE_CAP_BUTT;
  }
}

cairo_line_join_t JoinOf(ULONG join) {
  switch (join) {
    case JOIN_ROUND:
      return CAIRO_LINE_JOIN_ROUND;
    case JOIN_BEVEL:
      return CAIRO_LINE_JOIN_BEVEL;
    default:
      return CAIRO_LINE_JOIN_MITER;
  }
}

}  // namespace

void AppendMaskRow(const std::uint8_t* bits, std::int64_t width, bool lsbFirst, std::int64_t y, std::int64_t x0,
                   std::vector<Span>& out) {
  // Start of the open run, counted from the row's first pixel; -1 while no run is open.
  std::int64_t runStart = -1;
  auto close = [&](std::int64_t end) {
    // A run at the start of one tile extends the span that ended there in the tile before: a span
    // ending at 4096 grows when x0 is 4096 and runStart is 0.
    if (!out.empty() && out.back().y == y && out.back().x1 == x0 + runStart) {
      out.back().x1 = x0 + end;
    } else {
      out.push_back(Span{y, x0 + runStart, x0 + end});
    }
    runStart = -1;
  };
  for (std::int64_t x = 0; x < width;) {
    const std::uint8_t byte = bits[x / kBitsPerByte];
    // Whole bytes that do not change the state are skipped.
    if (x % kBitsPerByte == 0 && x + kBitsPerByte <= width && byte == (runStart < 0 ? 0x00 : 0xFF)) {
      x += kBitsPerByte;
      continue;
    }
    const int bit = int(x % kBitsPerByte);
    const bool set = (byte >> (lsbFirst ? bit : kBitsPerByte - 1 - bit)) & 1;
    if (set && runStart < 0) runStart = x;
    if (!set && runStart >= 0) close(x);
    ++x;
  }
  // Closes a run that reaches the row's end. With width 12, x0 100 and bits 4 to 11 set, the span
  // is 104 to 112; padding bits beyond the width are never tested.
  if (runStart >= 0) close(width);
}

BOOL RasterFill(const EngPath& path, FillRule rule, const Box& limit, const CoverageSink& sink) {
  const Box shape = PathPixelBounds(path, 0.0);
  return RasterShape(
      shape, limit,
      [&](cairo_t* cr) {
        AppendPath(cr, path);
        cairo_set_fill_rule(cr, rule == FillRule::kWinding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
        cairo_fill(cr);
      },
      sink);
}

BOOL RasterStroke(const EngPath& path, const StrokeStyle& style, const Box& limit, const CoverageSink& sink) {
  cairo_matrix_t pen;
  cairo_matrix_init(&pen, style.m11, style.m12, style.m21, style.m22, 0.0, 0.0);
  // Inverted only to test the pen: a singular matrix would put the cairo context into an error
  // state, which RenderTile reports as lack of memory.
  cairo_matrix_t inverse = pen;
  if (!std::isfinite(style.width) || style.width < 0 || cairo_matrix_invert(&inverse) != CAIRO_STATUS_SUCCESS)
    return Fail(rh5k::platform::kErrorInvalidParameter);
  // How far the pen reaches from the path in device pixels, at most.
  const double scale =
      std::sqrt(style.m11 * style.m11 + style.m12 * style.m12 + style.m21 * style.m21 + style.m22 * style.m22);
  // A miter tip may reach miterLimit half widths from the path, the corner of a square cap sqrt(2)
  // half widths.
  const double spread = style.join == JOIN_MITER ? std::max(style.miterLimit, kSqrt2) : kSqrt2;
  // scale is an upper bound for how far the pen matrix stretches any direction. Width 2, an
  // identity matrix and miter limit 10 give 1 * 1.414 * 10 + 1, about 15.1 pixels.
  const double pad = style.width / 2 * scale * spread + 1;
  // Written so that a NaN fails too, before pad is converted to integers in PathPixelBounds.
  if (!(pad < double(kMaxRasterReach))) return Fail(kErrorNotSupported);

  const Box shape = PathPixelBounds(path, pad);
  return RasterShape(
      shape, limit,
      [&](cairo_t* cr) {
        AppendPath(cr, path);
        // The pen lives in its own space; the path stays where it was appended.
        cairo_matrix_t device;
        cairo_get_matrix(cr, &device);
        cairo_matrix_t combined;
        // Applies the pen matrix first and the tile's translation second; the other order would
        // transform the translation as well.
        cairo_matrix_multiply(&combined, &pen, &device);
        cairo_set_matrix(cr, &combined);
        cairo_set_line_width(cr, style.width);
        cairo_set_line_cap(cr, CapOf(style.cap));
        cairo_set_line_join(cr, JoinOf(style.join));
        cairo_set_miter_limit(cr, style.miterLimit);
        if (!style.dashes.empty()) cairo_set_dash(cr, style.dashes.data(), int(style.dashes.size()), style.dashOffset);
        cairo_stroke(cr);
      },
      sink);
}

}  // namespace rh5k::engine::detail
