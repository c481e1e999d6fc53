// A page as a list of drawing operations in page pixels (600 dpi, origin at
// the paper's top-left corner), replayed through a driver's drawing hooks
// band by band the way the graphics engine plays an application's drawing.
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "hosts/documents/document.h"
#include "platform/ddi.h"

namespace rh5k::documents {

inline constexpr int kDisplayListDpi = 600;
inline constexpr ULONG kRgbBlack = 0x000000;
inline constexpr ULONG kRgbWhite = 0xFFFFFF;

enum class BrushKind { Solid, Hatch, Pattern };

struct BrushSpec {
  BrushKind kind = BrushKind::Solid;
  ULONG colour = kRgbBlack;      // 0x00RRGGBB: the solid colour, hatch lines, pattern 0 bits
  ULONG background = kRgbWhite;  // hatch background, pattern 1 bits
  ULONG hatch = HS_HORIZONTAL;
  std::array<BYTE, 8> rows{};    // 8x8 pattern, top row first, most significant bit leftmost
  // The page pixel pattern pixel (0, 0) lies on; none: the device's origin,
  // an application's default brush origin.
  std::optional<POINTL> pageOrigin;

  static BrushSpec Solid(ULONG rgb) { return {BrushKind::Solid, rgb, kRgbWhite, 0, {}, {}}; }
  static BrushSpec Hatch(ULONG style, ULONG rgb, ULONG back = kRgbWhite) {
    return {BrushKind::Hatch, rgb, back, style, {}, {}};
  }
  static BrushSpec Pattern(const std::array<BYTE, 8>& rows, ULONG rgb0 = kRgbBlack,
                           ULONG rgb1 = kRgbWhite) {
    return {BrushKind::Pattern, rgb0, rgb1, 0, rows, {}};
  }
};

// The part two rectangles share; empty (left >= right or top >= bottom)
// when they do not meet.
inline RECTL Overlap(const RECTL& a, const RECTL& b) {
  return RECTL{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
               std::min(a.bottom, b.bottom)};
}

struct PointD {
  double x = 0;
  double y = 0;
};

// Straight segments; closed figures join their last point to the first.
struct Figure {
  std::vector<PointD> points;
  bool closed = true;
};

// A rectangle filled with a brush under a raster operation (a block
// transfer without source).
struct RectOp {
  RECTL rect{};
  BrushSpec brush;
  ROP4 rop = ROP4_PATCOPY;
};

struct FillPathOp {
  std::vector<Figure> figures;
  BrushSpec brush;
  bool winding = false;
};

// A geometric pen; dashes alternate on and off lengths in pixels.
struct StrokeOp {
  std::vector<Figure> figures;
  ULONG colour = kRgbBlack;
  float width = 1;
  ULONG join = JOIN_MITER;
  ULONG cap = ENDCAP_BUTT;
  std::vector<float> dashes;
  float dashOffset = 0;  // how far into the dashes the line starts
  float miterLimit = 10;
};

// A glyph run from a point on the baseline.
struct TextOp {
  std::string family;
  int pixelSize = 0;
  POINTL origin{};
  std::string text;
  ULONG colour = kRgbBlack;
};

// A 1-bit glyph image (rows top first, each padded to a byte, most
// significant bit leftmost, 1 = ink) and where its top-left pixel lies from
// the pen position.
struct GlyphBitmap {
  POINTL origin{};
  SIZEL size{};
  std::vector<BYTE> bits;
};

struct PlacedGlyph {
  POINTL pen{};
  std::shared_ptr<const GlyphBitmap> glyph;
};

// Glyphs already rendered by the application, each at its own pen position.
struct GlyphsOp {
  std::vector<PlacedGlyph> glyphs;
  ULONG colour = kRgbBlack;
};

// From here on drawing is kept inside these disjoint rectangles of the page;
// null rectangles clip nothing.
struct ClipOp {
  std::shared_ptr<const std::vector<RECTL>> rects;
};

// 24-bit pixels (blue, green, red, rows top first, no padding) drawn into
// dest: copied one to one when the sizes agree, else stretched.
struct ImageOp {
  RECTL dest{};
  LONG width = 0;
  LONG height = 0;
  std::vector<std::uint8_t> bgr;
};

// A horizontal gradient from the left colour to the right one.
struct GradientOp {
  RECTL rect{};
  ULONG left = kRgbBlack;
  ULONG right = kRgbWhite;
};

using DrawOp =
    std::variant<RectOp, FillPathOp, StrokeOp, TextOp, ImageOp, GradientOp, GlyphsOp, ClipOp>;

struct DisplayPage {
  documents::PageInfo paper;  // size in points, as a document page states it
  std::vector<DrawOp> ops;
};

}  // namespace rh5k::documents
