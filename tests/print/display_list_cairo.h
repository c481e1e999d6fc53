// An independent rendering of a display list with cairo (1 bit, no
// anti-aliasing) for the parts a 600-dpi bi-level printer draws exactly:
// black and white fills, hatches and 8x8 patterns as the driver sizes them
// at 600 dpi, raster operations with them, black lines and paths. Halftoned
// and text operations are left out, and the mask says which pixels the
// reference vouches for.
#pragma once
#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

#include "hosts/documents/display_list.h"

namespace rh5k::print::test {

// The cases draw pages of the documents library's display lists.
using namespace rh5k::documents;

// The 600-dpi hatch cells: 16 rows of 16 pixels, 0 bits are the lines.
inline constexpr std::array<std::array<std::uint16_t, 16>, 6> kHatch600 = {{
    {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0x0000, 0xFFFF, 0xFFFF,
     0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF},
    {0xFF7F, 0xFF7F, 0xFF7F, 0xFF7F, 0xFF7F, 0xFF7F, 0xFF7F, 0xFF7F, 0xFF7F, 0xFF7F, 0xFF7F,
     0xFF7F, 0xFF7F, 0xFF7F, 0xFF7F, 0xFF7F},
    {0x7FFF, 0xBFFF, 0xDFFF, 0xEFFF, 0xF7FF, 0xFBFF, 0xFDFF, 0xFEFF, 0xFF7F, 0xFFBF, 0xFFDF,
     0xFFEF, 0xFFF7, 0xFFFB, 0xFFFD, 0xFFFE},
    {0xFFFE, 0xFFFD, 0xFFFB, 0xFFF7, 0xFFEF, 0xFFDF, 0xFFBF, 0xFF7F, 0xFEFF, 0xFDFF, 0xFBFF,
     0xF7FF, 0xEFFF, 0xDFFF, 0xBFFF, 0x7FFF},
    {0xFF7F, 0xFF7F, 0xFF7F, 0xFF7F, 0xFF7F, 0xFF7F, 0xFF7F, 0xFF7F, 0x0000, 0xFF7F, 0xFF7F,
     0xFF7F, 0xFF7F, 0xFF7F, 0xFF7F, 0xFF7F},
    {0x7FFE, 0xBFFD, 0xDFFB, 0xEFF7, 0xF7EF, 0xFBDF, 0xFDBF, 0xFE7F, 0xFE7F, 0xFDBF, 0xFBDF,
     0xF7EF, 0xEFF7, 0xDFFB, 0xBFFD, 0x7FFE},
}};

struct Reference {
  int width = 0, height = 0;
  std::vector<std::uint8_t> ink;    // 1 = black, one byte a pixel
  std::vector<std::uint8_t> exact;  // 1 = the reference vouches for the pixel
};

namespace cairo_detail {

constexpr int kCell = 32;

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};
struct PatternDeleter {
  void operator()(cairo_pattern_t* p) const { cairo_pattern_destroy(p); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using ContextPtr = std::unique_ptr<cairo_t, ContextDeleter>;
using PatternPtr = std::unique_ptr<cairo_pattern_t, PatternDeleter>;

inline bool BlackOnWhite(const BrushSpec& b) {
  return b.kind != BrushKind::Solid && b.colour == kRgbBlack && b.background == kRgbWhite;
}
inline bool ExactBrush(const BrushSpec& b) {
  return BlackOnWhite(b) ||
         (b.kind == BrushKind::Solid && (b.colour == kRgbBlack || b.colour == kRgbWhite));
}

// The brush's 32 x 32 ink cell (1 = black), aligned to the printable area.
inline SurfacePtr Cell(const BrushSpec& b, bool invert) {
  SurfacePtr s(cairo_image_surface_create(CAIRO_FORMAT_A1, kCell, kCell));
  cairo_surface_flush(s.get());
  auto* data = cairo_image_surface_get_data(s.get());
  const int stride = cairo_image_surface_get_stride(s.get());
  for (int y = 0; y < kCell; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
    for (int x = 0; x < kCell; ++x) {
      bool white;
      if (b.kind == BrushKind::Hatch)
        white = (kHatch600[b.hatch][y % 16] >> (15 - x % 16)) & 1;
      else
        white = (b.rows[(y / 2) % 8] >> (7 - (x / 2) % 8)) & 1;
      const bool ink = white == invert;
      // A1 pixels are 32-bit words, first pixel in the least significant bit
      // on little-endian machines.
      if (ink) row[x / 32] |= 1u << (x % 32);
    }
  }
  cairo_surface_mark_dirty(s.get());
  return s;
}

inline void SetCellSource(cairo_t* cr, const BrushSpec& b, bool invert, POINTL offset) {
  SurfacePtr cell = Cell(b, invert);
  PatternPtr pattern(cairo_pattern_create_for_surface(cell.get()));
  cairo_pattern_set_extend(pattern.get(), CAIRO_EXTEND_REPEAT);
  cairo_pattern_set_filter(pattern.get(), CAIRO_FILTER_NEAREST);
  cairo_matrix_t m;
  cairo_matrix_init_translate(&m, -offset.x, -offset.y);
  cairo_pattern_set_matrix(pattern.get(), &m);
  cairo_set_source(cr, pattern.get());
}

inline void SetInk(cairo_t* cr, bool black) { cairo_set_source_rgba(cr, 0, 0, 0, black ? 1 : 0); }

// The engine places pixel centres on whole coordinates, as the driver
// interface has it; cairo puts them half a pixel further on.
constexpr double kPixelCentre = 0.5;

// Paths reach the engine in 28.4 fixed point.
constexpr double kFixOne = 16;
inline double Fixed(double v) { return std::round(v * kFixOne) / kFixOne + kPixelCentre; }

inline void AddPath(cairo_t* cr, const std::vector<Figure>& figures) {
  for (const Figure& f : figures) {
    if (f.points.empty()) continue;
    cairo_move_to(cr, Fixed(f.points[0].x), Fixed(f.points[0].y));
    for (std::size_t i = 1; i < f.points.size(); ++i) cairo_line_to(cr, Fixed(f.points[i].x), Fixed(f.points[i].y));
    if (f.closed) cairo_close_path(cr);
  }
}

// Bounds in page pixels, grown by margin.
struct Box {
  double left, top, right, bottom;
};

inline Box FigureBounds(const std::vector<Figure>& figures, double margin) {
  Box b{1e9, 1e9, -1e9, -1e9};
  for (const Figure& f : figures)
    for (const PointD& p : f.points) {
      b.left = std::min(b.left, p.x - margin);
      b.top = std::min(b.top, p.y - margin);
      b.right = std::max(b.right, p.x + margin);
      b.bottom = std::max(b.bottom, p.y + margin);
    }
  return b;
}

inline Box RectBox(const RECTL& r) { return Box{double(r.left), double(r.top), double(r.right), double(r.bottom)}; }

// Draws op when the reference can; says whether it did and the op's bounds.
class Painter {
 public:
  Painter(cairo_t* cr, POINTL offset) : cr_(cr), offset_(offset) {}

  bool operator()(const RectOp& op, Box& box) {
    box = RectBox(op.rect);
    if (!ExactBrush(op.brush)) return false;
    cairo_save(cr_);
    cairo_rectangle(cr_, op.rect.left, op.rect.top, op.rect.right - op.rect.left,
                    op.rect.bottom - op.rect.top);
    cairo_clip(cr_);
    const bool solid = op.brush.kind == BrushKind::Solid;
    bool drawn = true;
    // Raster operations are written for 1 = white; the reference draws ink.
    switch (op.rop) {
      case ROP4_PATCOPY:
        cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
        if (solid) SetInk(cr_, op.brush.colour == kRgbBlack);
        else SetCellSource(cr_, op.brush, false, offset_);
        break;
      case 0x5A5A:  // D xor P: ink stays where the pattern is ink
        cairo_set_operator(cr_, CAIRO_OPERATOR_XOR);
        SetCellSource(cr_, op.brush, true, offset_);
        break;
      case 0xA0A0:  // D and P: ink of either
        cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
        SetCellSource(cr_, op.brush, false, offset_);
        break;
      case 0xFAFA:  // D or P: ink of both
        cairo_set_operator(cr_, CAIRO_OPERATOR_IN);
        SetCellSource(cr_, op.brush, false, offset_);
        break;
      case 0x5555:  // not D
        cairo_set_operator(cr_, CAIRO_OPERATOR_XOR);
        SetInk(cr_, true);
        break;
      default:
        drawn = false;
    }
    if (drawn) cairo_paint(cr_);
    cairo_restore(cr_);
    return drawn;
  }

  bool operator()(const FillPathOp& op, Box& box) {
    box = FigureBounds(op.figures, 1);
    if (!(op.brush.kind == BrushKind::Solid && op.brush.colour == kRgbBlack)) return false;
    AddPath(cr_, op.figures);
    cairo_set_fill_rule(cr_, op.winding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    SetInk(cr_, true);
    cairo_fill(cr_);
    return true;
  }

  bool operator()(const StrokeOp& op, Box& box) {
    box = FigureBounds(op.figures, op.width / 2 + 1);
    if (op.colour != kRgbBlack) return false;
    AddPath(cr_, op.figures);
    cairo_set_line_width(cr_, op.width);
    cairo_set_line_cap(cr_, op.cap == ENDCAP_BUTT ? CAIRO_LINE_CAP_BUTT
                            : op.cap == ENDCAP_SQUARE ? CAIRO_LINE_CAP_SQUARE
                                                      : CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr_, op.join == JOIN_MITER  ? CAIRO_LINE_JOIN_MITER
                             : op.join == JOIN_BEVEL ? CAIRO_LINE_JOIN_BEVEL
                                                     : CAIRO_LINE_JOIN_ROUND);
    std::vector<double> dashes(op.dashes.begin(), op.dashes.end());
    cairo_set_dash(cr_, dashes.data(), int(dashes.size()), 0);
    SetInk(cr_, true);
    cairo_stroke(cr_);
    return true;
  }

  bool operator()(const TextOp& op, Box& box) {
    constexpr double kAscent = 1.0, kDescent = 0.35, kAdvance = 0.75;  // em, generous
    box = Box{double(op.origin.x), op.origin.y - kAscent * op.pixelSize,
              op.origin.x + kAdvance * op.pixelSize * op.text.size(),
              op.origin.y + kDescent * op.pixelSize};
    return false;
  }
  bool operator()(const ImageOp& op, Box& box) {
    box = RectBox(op.dest);
    return false;
  }
  bool operator()(const GradientOp& op, Box& box) {
    box = RectBox(op.rect);
    return false;
  }
  bool operator()(const GlyphsOp& op, Box& box) {
    box = Box{1e9, 1e9, -1e9, -1e9};
    for (const PlacedGlyph& g : op.glyphs) {
      const double left = g.pen.x + g.glyph->origin.x, top = g.pen.y + g.glyph->origin.y;
      box = Box{std::min(box.left, left), std::min(box.top, top),
                std::max(box.right, left + g.glyph->size.cx),
                std::max(box.bottom, top + g.glyph->size.cy)};
    }
    return false;
  }
  // Clips are not modelled: everything after one is compared loosely.
  bool operator()(const ClipOp&, Box& box) {
    box = Box{-1e9, -1e9, 1e9, 1e9};
    return false;
  }

 private:
  cairo_t* cr_;
  POINTL offset_;
};

inline void Mark(std::vector<std::uint8_t>& mask, int width, int height, Box b, POINTL offset,
                 std::uint8_t value) {
  const int x0 = std::max(0, int(std::floor(b.left)) - offset.x);
  const int y0 = std::max(0, int(std::floor(b.top)) - offset.y);
  const int x1 = std::min(width, int(std::ceil(b.right)) - offset.x);
  const int y1 = std::min(height, int(std::ceil(b.bottom)) - offset.y);
  for (int y = y0; y < y1; ++y)
    std::fill(mask.begin() + std::size_t(y) * width + std::max(x0, 0),
              mask.begin() + std::size_t(y) * width + std::max(x1, x0), value);
}

}  // namespace cairo_detail

// The printable area of width x height pixels whose top-left corner is page
// pixel offset.
inline Reference RenderReference(const DisplayPage& page, int width, int height, POINTL offset) {
  using namespace cairo_detail;
  constexpr double kGuard = 2;  // pixels around what the reference does not draw
  Reference ref;
  ref.width = width;
  ref.height = height;
  SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_A1, width, height));
  ContextPtr cr(cairo_create(surface.get()));
  cairo_set_antialias(cr.get(), CAIRO_ANTIALIAS_NONE);
  cairo_translate(cr.get(), -offset.x, -offset.y);
  Painter painter(cr.get(), offset);
  std::vector<Box> exact, inexact;
  for (const DrawOp& op : page.ops) {
    Box box{};
    const bool drawn = std::visit([&](const auto& o) { return painter(o, box); }, op);
    (drawn ? exact : inexact).push_back(box);
  }
  cairo_surface_flush(surface.get());
  ref.exact.assign(std::size_t(width) * height, 0);
  for (const Box& b : exact) Mark(ref.exact, width, height, b, offset, 1);
  for (Box b : inexact) {
    b = Box{b.left - kGuard, b.top - kGuard, b.right + kGuard, b.bottom + kGuard};
    Mark(ref.exact, width, height, b, offset, 0);
  }
  const auto* data = cairo_image_surface_get_data(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  ref.ink.resize(std::size_t(width) * height);
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
    for (int x = 0; x < width; ++x) ref.ink[std::size_t(y) * width + x] = (row[x / 32] >> (x % 32)) & 1;
  }
  return ref;
}

}  // namespace rh5k::print::test
