// A PDF's pages as display lists: poppler interprets the content and hands
// each path, glyph and image to an output device, which records them in page
// pixels for the driver's hooks instead of rasterising them itself.
#include <Gfx.h>
#include <GfxFont.h>
#include <GfxState.h>
#include <GlobalParams.h>
#include <OutputDev.h>
#include <PDFDoc.h>
#include <Stream.h>
#include <goo/GooString.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "hosts/documents/document.h"
#include "hosts/engine/eng.h"
#include "hosts/documents/page_source.h"
#include "hosts/documents/pdf_glyphs.h"
#include "hosts/documents/pixel_region.h"

namespace rh5k::documents {

namespace {

// Curves become straight segments no farther than this from the curve.
constexpr double kFlatness = 0.25;
constexpr int kMaxCurveSegments = 1024;
// The thinnest line a page gets, in pixels (PDF's zero-width lines too).
constexpr double kMinLineWidth = 1.0;
// Images are kept at the pixels they cover on the page unless that is more
// than this many times their own pixels; then they stay near their own size
// and the driver stretches them.
constexpr double kMaxImageGrowth = 4.0;
// Images with more pixels than this are left out (a page at 600 dpi has
// about 35 million).
constexpr double kMaxImagePixels = 1 << 27;
// Matrix terms smaller than this part of the largest count as zero.
constexpr double kAxisTolerance = 1e-6;
// Our engine counts whole coordinates as pixel centres; poppler counts them
// as pixel corners.
constexpr double kCentre = 0.5;
constexpr int kRgbBytes = 3;
// The driver draws each bit of an 8 x 8 pattern brush as a square of
// pixels this wide at 600 dpi, so tiling patterns whose cell is made of such
// squares and is the brush's width (or a divisor of it) become brushes.
constexpr int kBrushBits = 8;
constexpr int kBrushBitPixels = 2;
constexpr int kBrushCell = kBrushBits * kBrushBitPixels;
// Cells whose content reaches over more neighbours than this are drawn by
// poppler tile by tile.
constexpr int kMaxCellCopies = 64;
// A pattern of black ink and transparent gaps: destination AND pattern.
constexpr ROP4 kRopMaskPattern = 0xA0A0;
constexpr int kPaintUncoloured = 2;

// Points are kept this far from the page at most: the engine refuses
// coordinates much beyond it, and such paths only matter where they cross
// the page.
constexpr double kMaxReach = 1 << 21;

PointD Pixel(double x, double y) {
  auto keep = [](double v) { return std::isfinite(v) ? std::clamp(v, -kMaxReach, kMaxReach) : 0.0; };
  return PointD{keep(x - kCentre), keep(y - kCentre)};
}

ULONG Rgb(const GfxRGB& c) {
  return (ULONG(colToByte(c.r)) << 16) | (ULONG(colToByte(c.g)) << 8) | ULONG(colToByte(c.b));
}

struct DevicePoint {
  double x, y;
};

void Flatten(DevicePoint p0, DevicePoint p1, DevicePoint p2, DevicePoint p3,
             std::vector<PointD>& out) {
  const double dd = std::max(std::hypot(p0.x - 2 * p1.x + p2.x, p0.y - 2 * p1.y + p2.y),
                             std::hypot(p1.x - 2 * p2.x + p3.x, p1.y - 2 * p2.y + p3.y));
  const double segments = std::ceil(std::sqrt(0.75 * dd / kFlatness));
  const int n = std::isfinite(segments) ? static_cast<int>(std::clamp(segments, 1.0, double(kMaxCurveSegments))) : 1;
  for (int i = 1; i <= n; ++i) {
    const double t = double(i) / n, u = 1 - t;
    const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    out.push_back(Pixel(a * p0.x + b * p1.x + c * p2.x + d * p3.x,
                        a * p0.y + b * p1.y + c * p2.y + d * p3.y));
  }
}

// The state's current path in device pixels, visited as moves, lines and
// curves.
template <typename Move, typename Line, typename Curve, typename Close>
void WalkPath(GfxState* state, Move move, Line line, Curve curve, Close close) {
  const GfxPath* path = state->getPath();
  for (int s = 0; s < path->getNumSubpaths(); ++s) {
    const GfxSubpath* sub = path->getSubpath(s);
    const int n = sub->getNumPoints();
    if (n == 0) continue;
    auto at = [&](int i) {
      DevicePoint p;
      state->transform(sub->getX(i), sub->getY(i), &p.x, &p.y);
      return p;
    };
    DevicePoint current = at(0);
    move(current);
    for (int i = 1; i < n;) {
      if (sub->getCurve(i) && i + 2 < n) {
        const DevicePoint c1 = at(i), c2 = at(i + 1), end = at(i + 2);
        curve(current, c1, c2, end);
        current = end;
        i += 3;
      } else {
        current = at(i);
        line(current);
        ++i;
      }
    }
    if (sub->isClosed()) close();
  }
}

std::vector<Figure> Figures(GfxState* state) {
  std::vector<Figure> figures;
  WalkPath(
      state,
      [&](DevicePoint p) { figures.push_back(Figure{{Pixel(p.x, p.y)}, false}); },
      [&](DevicePoint p) { figures.back().points.push_back(Pixel(p.x, p.y)); },
      [&](DevicePoint p0, DevicePoint c1, DevicePoint c2, DevicePoint p3) {
        Flatten(p0, c1, c2, p3, figures.back().points);
      },
      [&] { figures.back().closed = true; });
  return figures;
}

void CairoPath(GfxState* state, cairo_t* cr) {
  WalkPath(
      state, [&](DevicePoint p) { cairo_move_to(cr, p.x, p.y); },
      [&](DevicePoint p) { cairo_line_to(cr, p.x, p.y); },
      [&](DevicePoint, DevicePoint c1, DevicePoint c2, DevicePoint p3) {
        cairo_curve_to(cr, c1.x, c1.y, c2.x, c2.y, p3.x, p3.y);
      },
      [&] { cairo_close_path(cr); });
}

// An axis-aligned rectangle path as the pixels whose centres it holds, or
// nothing when the path is another shape.
std::optional<RECTL> PathRectangle(GfxState* state) {
  const GfxPath* path = state->getPath();
  if (path->getNumSubpaths() != 1) return std::nullopt;
  const GfxSubpath* sub = path->getSubpath(0);
  const int n = sub->getNumPoints();
  if (n != 4 && n != 5) return std::nullopt;
  std::vector<DevicePoint> p;
  for (int i = 0; i < n; ++i) {
    if (sub->getCurve(i)) return std::nullopt;
    DevicePoint d;
    state->transform(sub->getX(i), sub->getY(i), &d.x, &d.y);
    p.push_back(d);
  }
  if (n == 5 && (p[4].x != p[0].x || p[4].y != p[0].y)) return std::nullopt;
  const bool across = p[0].y == p[1].y && p[1].x == p[2].x && p[2].y == p[3].y && p[3].x == p[0].x;
  const bool down = p[0].x == p[1].x && p[1].y == p[2].y && p[2].x == p[3].x && p[3].y == p[0].y;
  if (!across && !down) return std::nullopt;
  const double x0 = std::min(p[0].x, p[2].x), x1 = std::max(p[0].x, p[2].x);
  const double y0 = std::min(p[0].y, p[2].y), y1 = std::max(p[0].y, p[2].y);
  auto first = [](double v) { return static_cast<LONG>(std::ceil(v - kCentre)); };
  return RECTL{first(x0), first(y0), first(x1), first(y1)};
}

// Where image space (the unit square, row 0 at the top) lands on the page.
struct ImagePlacement {
  double m[6];
  RECTL bounds{};      // the pixels it touches
  bool axisAligned = false;
};

ImagePlacement Place(GfxState* state) {
  ImagePlacement p;
  const double* ctm = state->getCTM();
  // Image row 0 is at the top of the unit square (v = 1).
  p.m[0] = ctm[0];
  p.m[1] = ctm[1];
  p.m[2] = -ctm[2];
  p.m[3] = -ctm[3];
  p.m[4] = ctm[2] + ctm[4];
  p.m[5] = ctm[3] + ctm[5];
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
  for (int corner = 0; corner < 4; ++corner) {
    const double u = corner & 1, v = corner >> 1;
    const double x = u * p.m[0] + v * p.m[2] + p.m[4], y = u * p.m[1] + v * p.m[3] + p.m[5];
    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
  }
  auto clampL = [](double v) { return static_cast<LONG>(std::clamp(v, -1e8, 1e8)); };
  p.bounds = RECTL{clampL(std::round(x0)), clampL(std::round(y0)), clampL(std::round(x1)),
                   clampL(std::round(y1))};
  const double big = std::max({std::abs(ctm[0]), std::abs(ctm[1]), std::abs(ctm[2]), std::abs(ctm[3])});
  p.axisAligned = (std::abs(ctm[1]) <= big * kAxisTolerance && std::abs(ctm[2]) <= big * kAxisTolerance) ||
                  (std::abs(ctm[0]) <= big * kAxisTolerance && std::abs(ctm[3]) <= big * kAxisTolerance);
  return p;
}

// Visits the grid of tw x th cells over area (part of the placement's
// bounds) with the image pixel (column, row) under each cell's centre; -1
// off the image.
template <typename Visit>
void MapGrid(const ImagePlacement& p, const RECTL& area, int width, int height, int tw, int th,
             Visit visit) {
  const double det = p.m[0] * p.m[3] - p.m[1] * p.m[2];
  if (det == 0) return;
  const double i0 = p.m[3] / det, i1 = -p.m[1] / det, i2 = -p.m[2] / det, i3 = p.m[0] / det;
  const double bw = area.right - area.left, bh = area.bottom - area.top;
  for (int ty = 0; ty < th; ++ty) {
    const double y = area.top + (ty + 0.5) * bh / th - p.m[5];
    for (int tx = 0; tx < tw; ++tx) {
      const double x = area.left + (tx + 0.5) * bw / tw - p.m[4];
      const double u = x * i0 + y * i2, v = x * i1 + y * i3;
      const int col = u >= 0 && u < 1 ? std::min(width - 1, static_cast<int>(u * width)) : -1;
      const int row = v >= 0 && v < 1 ? std::min(height - 1, static_cast<int>(v * height)) : -1;
      visit(tx, ty, col < 0 || row < 0 ? -1 : col, row);
    }
  }
}

// A clip the page has set, and its rectangles for the display list.
struct ClipState {
  PixelRegion region;
  std::shared_ptr<const std::vector<RECTL>> rects;
};

class Recorder : public OutputDev {
 public:
  Recorder(PdfGlyphs& glyphs, PDFDoc* doc, const VectorOptions& options, DisplayPage& page)
      : glyphs_(glyphs), doc_(doc), xref_(doc->getXRef()), options_(options), page_(page) {}

  bool upsideDown() override { return true; }
  bool useDrawChar() override { return true; }
  bool interpretType3Chars() override { return true; }

  void saveState(GfxState*) override { saved_.push_back(clip_); }
  void restoreState(GfxState*) override {
    if (saved_.empty()) return;
    clip_ = saved_.back();
    saved_.pop_back();
  }

  // A soft mask's group is drawn only to make the mask, never on the page.
  void beginTransparencyGroup(GfxState*, const double*, GfxColorSpace*, bool, bool,
                              bool forSoftMask) override {
    groups_.push_back(forSoftMask);
    maskGroups_ += forSoftMask;
  }
  void endTransparencyGroup(GfxState*) override {
    if (groups_.empty()) return;
    maskGroups_ -= groups_.back();
    groups_.pop_back();
  }

  void stroke(GfxState* state) override {
    if (!Drawing()) return;
    StrokeOp op;
    op.figures = Figures(state);
    if (op.figures.empty()) return;
    GfxRGB rgb;
    state->getStrokeRGB(&rgb);
    op.colour = Rgb(rgb);
    const double* ctm = state->getCTM();
    const double scale = std::sqrt(std::abs(ctm[0] * ctm[3] - ctm[1] * ctm[2]));
    op.width = static_cast<float>(std::max(kMinLineWidth, state->getLineWidth() * scale));
    static constexpr ULONG kJoins[] = {JOIN_MITER, JOIN_ROUND, JOIN_BEVEL};
    static constexpr ULONG kCaps[] = {ENDCAP_BUTT, ENDCAP_ROUND, ENDCAP_SQUARE};
    op.join = kJoins[std::clamp(state->getLineJoin(), 0, 2)];
    op.cap = kCaps[std::clamp(state->getLineCap(), 0, 2)];
    op.miterLimit = static_cast<float>(std::max(1.0, state->getMiterLimit()));
    double phase = 0;
    const std::vector<double>& dashes = state->getLineDash(&phase);
    double total = 0;
    for (double d : dashes) total += std::max(0.0, d);
    if (total > 0) {
      for (double d : dashes) op.dashes.push_back(static_cast<float>(std::max(0.0, d) * scale));
      if (op.dashes.size() % 2) op.dashes.insert(op.dashes.end(), op.dashes.begin(), op.dashes.end());
      op.dashOffset = static_cast<float>(std::fmod(std::fmod(phase, total) + total, total) * scale);
    }
    Emit(std::move(op));
  }

  // Small black patterns become one brush fill the driver does a word at a
  // time; poppler draws any other pattern tile by tile.
  bool useTilingPatternFill() override { return true; }
  bool tilingPatternFill(GfxState* state, Gfx* gfx, Catalog*, GfxTilingPattern* pattern,
                         const double* mat, int, int, int, int, double xStep,
                         double yStep) override {
    if (!Drawing()) return true;
    if (!options_.patternBrushes) return false;
    // mat takes pattern space to user space; the cell is drawn in device pixels.
    const double* c = state->getCTM();
    const double device[6] = {mat[0] * c[0] + mat[1] * c[2],         mat[0] * c[1] + mat[1] * c[3],
                              mat[2] * c[0] + mat[3] * c[2],         mat[2] * c[1] + mat[3] * c[3],
                              mat[4] * c[0] + mat[5] * c[2] + c[4], mat[4] * c[1] + mat[5] * c[3] + c[5]};
    std::optional<std::array<BYTE, 8>> rows = PatternBrush(state, gfx, pattern, device, xStep, yStep);
    if (!rows || !clip_) return false;
    BrushSpec brush = BrushSpec::Pattern(*rows);
    brush.pageOrigin = POINTL{0, 0};  // the PDF's cells are laid from the page's corner
    Emit(RectOp{clip_->region.Bounds(), brush, kRopMaskPattern});
    return true;
  }

  void fill(GfxState* state) override { Fill(state, true); }
  void eoFill(GfxState* state) override { Fill(state, false); }

  void clip(GfxState* state) override { Clip(state, CAIRO_FILL_RULE_WINDING); }
  void eoClip(GfxState* state) override { Clip(state, CAIRO_FILL_RULE_EVEN_ODD); }

  void drawChar(GfxState* state, double x, double y, double, double, double originX,
                double originY, CharCode code, int, const Unicode*, int) override {
    const int render = state->getRender() & 3;
    constexpr int kInvisible = 3, kStrokeOnly = 1;
    const std::shared_ptr<GfxFont>& font = state->getFont();
    if (render == kInvisible || !font || font->getType() == fontType3 || !Drawing()) return;
    const double* tm = state->getTextMat();
    const double* ctm = state->getCTM();
    const double size = state->getFontSize(), h = state->getHorizScaling();
    const double t[4] = {size * h * tm[0], size * h * tm[1], size * tm[2], size * tm[3]};
    const double m[4] = {t[0] * ctm[0] + t[1] * ctm[2], t[0] * ctm[1] + t[1] * ctm[3],
                         t[2] * ctm[0] + t[3] * ctm[2], t[2] * ctm[1] + t[3] * ctm[3]};
    double px, py;
    state->transform(x - originX, y - originY, &px, &py);
    if (!std::isfinite(px) || !std::isfinite(py) || std::abs(px) > 1e8 || std::abs(py) > 1e8) return;
    const double fx = std::floor(px), fy = std::floor(py);
    std::shared_ptr<const GlyphBitmap> glyph = glyphs_.Glyph(*font, xref_, code, m, px - fx, py - fy);
    if (!glyph || glyph->bits.empty()) return;
    GfxRGB rgb;
    if (render == kStrokeOnly)
      state->getStrokeRGB(&rgb);
    else
      state->getFillRGB(&rgb);
    const PlacedGlyph placed{POINTL{static_cast<LONG>(fx), static_cast<LONG>(fy)}, std::move(glyph)};
    EmitClip();
    auto* run = page_.ops.empty() ? nullptr : std::get_if<GlyphsOp>(&page_.ops.back());
    if (run && run->colour == Rgb(rgb)) {
      run->glyphs.push_back(placed);
      return;
    }
    page_.ops.push_back(GlyphsOp{{placed}, Rgb(rgb)});
  }

  void drawImageMask(GfxState* state, Object*, Stream* str, int width, int height, bool invert,
                     bool, bool) override {
    if (!Drawing()) return;
    const ImagePlacement place = Place(state);
    const std::vector<std::uint8_t> mask = ReadMask(str, width, height, invert);
    GfxRGB rgb;
    state->getFillRGB(&rgb);
    if (mask.empty()) return;
    std::optional<PixelRegion> painted = MaskPixels(place, mask, width, height);
    if (!painted) return;
    WithClip(Narrowed(std::move(*painted)), [&] {
      Emit(RectOp{Visible(place.bounds), BrushSpec::Solid(Rgb(rgb)), ROP4_PATCOPY});
    });
  }

  void drawImage(GfxState* state, Object*, Stream* str, int width, int height,
                 GfxImageColorMap* colorMap, bool, const int*, bool) override {
    Image(state, str, width, height, colorMap);
  }

  void drawMaskedImage(GfxState* state, Object*, Stream* str, int width, int height,
                       GfxImageColorMap* colorMap, bool, Stream* maskStr, int maskWidth,
                       int maskHeight, bool maskInvert, bool) override {
    // The mask's painted pixels (sample 0, or 1 when inverted) show the image.
    const std::vector<std::uint8_t> mask = ReadMask(maskStr, maskWidth, maskHeight, maskInvert);
    MaskedImage(state, str, width, height, colorMap, mask, maskWidth, maskHeight);
  }

  void drawSoftMaskedImage(GfxState* state, Object*, Stream* str, int width, int height,
                           GfxImageColorMap* colorMap, bool, Stream* maskStr, int maskWidth,
                           int maskHeight, GfxImageColorMap* maskColorMap, bool) override {
    // Printed without shades of transparency: pixels at least half opaque show.
    std::vector<std::uint8_t> mask;
    if (ReadSoftMask(maskStr, maskWidth, maskHeight, maskColorMap, mask))
      MaskedImage(state, str, width, height, colorMap, mask, maskWidth, maskHeight);
  }

 private:
  template <typename Op>
  void Emit(Op&& op) {
    EmitClip();
    page_.ops.emplace_back(std::forward<Op>(op));
  }

  // Tells the list when the clip has changed since its last drawing.
  void EmitClip() {
    if (clip_ == emitted_) return;
    emitted_ = clip_;
    page_.ops.push_back(ClipOp{clip_ ? clip_->rects : nullptr});
  }

  bool ClippedAway() const { return clip_ && clip_->region.Empty(); }

  // The part of a box on the page and inside the clip's bounds.
  RECTL Visible(const RECTL& r) const {
    const RECTL onPage = Overlap(r, pageRect_);
    return clip_ ? Overlap(onPage, clip_->region.Bounds()) : onPage;
  }

  void Note(const std::string& what) {
    if (notes_ && std::find(notes_->begin(), notes_->end(), what) == notes_->end())
      notes_->push_back(what);
  }
  bool Drawing() const { return maskGroups_ == 0 && !ClippedAway(); }

  void Fill(GfxState* state, bool winding) {
    if (!Drawing()) return;
    FillPathOp op;
    op.figures = Figures(state);
    if (op.figures.empty()) return;
    GfxRGB rgb;
    state->getFillRGB(&rgb);
    op.brush = BrushSpec::Solid(Rgb(rgb));
    op.winding = winding;
    Emit(std::move(op));
  }

  void Clip(GfxState* state, cairo_fill_rule_t rule) {
    PixelRegion region;
    if (std::optional<RECTL> rect = PathRectangle(state)) {
      region = PixelRegion(*rect);
    } else {
      double x0, y0, x1, y1;
      state->getClipBBox(&x0, &y0, &x1, &y1);
      const RECTL limit{static_cast<LONG>(std::floor(std::max<double>(x0, pageRect_.left))),
                        static_cast<LONG>(std::floor(std::max<double>(y0, pageRect_.top))),
                        static_cast<LONG>(std::ceil(std::min<double>(x1, pageRect_.right))),
                        static_cast<LONG>(std::ceil(std::min<double>(y1, pageRect_.bottom)))};
      if (!PixelRegion::Rasterise(limit, [&](cairo_t* cr) {
            CairoPath(state, cr);
            cairo_set_fill_rule(cr, rule);
            cairo_fill(cr);
          }, region))
        return;  // out of memory: the clip is not narrowed
    }
    SetClip(std::move(region));
  }

  // The pattern's cell as 8 x 8 rows (0 bits ink) placed for a brush origin
  // at the page's corner, when the cell is axis-aligned, fits the brush's
  // width and height a whole number of times, is made of the squares the
  // driver draws a brush bit as, and its ink is black.
  std::optional<std::array<BYTE, 8>> PatternBrush(GfxState* state, Gfx* gfx,
                                                  GfxTilingPattern* pattern, const double* m,
                                                  double xStep, double yStep) {
    const double big = std::max({std::abs(m[0]), std::abs(m[1]), std::abs(m[2]), std::abs(m[3])});
    if (std::abs(m[1]) > big * kAxisTolerance || std::abs(m[2]) > big * kAxisTolerance)
      return std::nullopt;
    const double cw = std::abs(xStep * m[0]), ch = std::abs(yStep * m[3]);
    const int w = static_cast<int>(std::lround(cw)), h = static_cast<int>(std::lround(ch));
    constexpr double kCellTolerance = 0.01;
    if (w < kBrushBitPixels || h < kBrushBitPixels || kBrushCell % w || kBrushCell % h ||
        std::abs(cw - w) > kCellTolerance ||
        std::abs(ch - h) > kCellTolerance)
      return std::nullopt;
    const bool uncoloured = pattern->getPaintType() == kPaintUncoloured;
    if (uncoloured) {
      GfxRGB rgb;
      state->getFillRGB(&rgb);
      if (Rgb(rgb) != kRgbBlack) return std::nullopt;
    }

    // The cell drawn once, its origin moved by whole cells next to the
    // page's corner.
    const double ex = m[4] - std::floor(m[4] / w) * w, ey = m[5] - std::floor(m[5] / h) * h;
    DisplayPage cell;
    Recorder child(glyphs_, doc_, options_, cell);
    constexpr LONG kCellReach = kBrushCell * kMaxCellCopies;  // farther copies are refused below
    child.SetPageRect(RECTL{-kCellReach, -kCellReach, kCellReach, kCellReach});
    child.SetNotes(notes_);
    const double* bbox = pattern->getBBox();
    PDFRectangle box(bbox[0], bbox[1], bbox[2], bbox[3]);
    Gfx cellGfx(doc_, &child, pattern->getResDict(), &box, nullptr, nullptr, nullptr, gfx);
    cellGfx.getState()->setCTM(m[0], 0, 0, m[3], ex, ey);
    double x0, y0, x1, y1;
    cellGfx.getState()->transform(bbox[0], bbox[1], &x0, &y0);
    cellGfx.getState()->transform(bbox[2], bbox[3], &x1, &y1);
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    auto first = [](double v) { return static_cast<LONG>(std::ceil(v - kCentre)); };
    const RECTL content{first(x0), first(y0), first(x1), first(y1)};
    child.SetClip(PixelRegion(content));
    cellGfx.display(pattern->getContentStream());

    // Every copy of the cell that reaches into one cell of the grid.
    const LONG kx0 = -((content.right + w - 1) / w), kx1 = (w - content.left + w - 1) / w;
    const LONG ky0 = -((content.bottom + h - 1) / h), ky1 = (h - content.top + h - 1) / h;
    if ((kx1 - kx0 + 1) * (ky1 - ky0 + 1) > kMaxCellCopies) return std::nullopt;
    engine::Surface surface(EngCreateBitmap(SIZEL{w, h}, 0, BMF_24BPP, BMF_TOPDOWN, nullptr));
    if (!surface) return std::nullopt;
    SURFOBJ* so = surface.obj();
    for (int y = 0; y < h; ++y)
      std::memset(static_cast<std::uint8_t*>(so->pvScan0) + y * so->lDelta, 0xFF,
                  static_cast<std::size_t>(w) * kRgbBytes);
    static const DriverHooks kEngine{EngCopyBits, EngBitBlt, EngStretchBlt, EngFillPath,
                                     EngStrokePath, EngTextOut, EngGradientFill};
    GDIINFO caps{};
    caps.ulLogPixelsX = caps.ulLogPixelsY = kDisplayListDpi;
    std::unique_ptr<PageSource> copies = MakeDisplayListSource({std::move(cell)});
    for (LONG ky = ky0; ky <= ky1; ++ky)
      for (LONG kx = kx0; kx <= kx1; ++kx) {
        std::string error;
        const BandTarget target{kEngine, so, caps, POINTL{-kx * w, -ky * h}, w, h};
        if (!copies->DrawBand(target, 0, error)) return std::nullopt;
      }

    auto ink = [&](int x, int y) {
      const std::uint8_t* p = static_cast<const std::uint8_t*>(so->pvScan0) +
                              (y % h) * so->lDelta + (x % w) * kRgbBytes;
      if (p[0] == 0xFF && p[1] == 0xFF && p[2] == 0xFF) return 0;
      return uncoloured || (!p[0] && !p[1] && !p[2]) ? 1 : -1;  // -1: a colour
    };
    std::array<BYTE, kBrushBits> rows;
    rows.fill(0xFF);
    for (int y = 0; y < kBrushBits; ++y)
      for (int x = 0; x < kBrushBits; ++x) {
        const int bit = ink(x * kBrushBitPixels, y * kBrushBitPixels);
        if (bit < 0) return std::nullopt;
        for (int dy = 0; dy < kBrushBitPixels; ++dy)
          for (int dx = 0; dx < kBrushBitPixels; ++dx)
            if (ink(x * kBrushBitPixels + dx, y * kBrushBitPixels + dy) != bit) return std::nullopt;
        if (bit) rows[y] &= static_cast<BYTE>(~(0x80u >> x));
      }
    return rows;
  }

  // The current clip narrowed to the pixels of region.
  std::shared_ptr<const ClipState> Narrowed(PixelRegion region) const {
    if (clip_) region.Intersect(clip_->region);
    auto state = std::make_shared<ClipState>();
    state->rects = std::make_shared<const std::vector<RECTL>>(region.Rects());
    state->region = std::move(region);
    return state;
  }

  void SetClip(PixelRegion region) { clip_ = Narrowed(std::move(region)); }

  // What draw records is kept to clip; the page's own clip holds again after.
  template <typename Draw>
  void WithClip(std::shared_ptr<const ClipState> clip, Draw draw) {
    std::swap(clip_, clip);
    draw();
    clip_ = std::move(clip);
  }

  // Image samples as 0/1 bytes, 1 where the mask paints.
  static std::vector<std::uint8_t> ReadMask(Stream* str, int width, int height, bool invert) {
    std::vector<std::uint8_t> mask;
    if (width <= 0 || height <= 0 || double(width) * height > kMaxImagePixels) return mask;
    ImageStream image(str, width, 1, 1);
    image.reset();
    mask.resize(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
      const unsigned char* line = image.getLine();
      if (!line) break;
      for (int x = 0; x < width; ++x)
        mask[static_cast<std::size_t>(y) * width + x] = (line[x] ? 1 : 0) == (invert ? 1 : 0);
    }
    image.close();
    return mask;
  }

  static bool ReadSoftMask(Stream* str, int width, int height, GfxImageColorMap* map,
                           std::vector<std::uint8_t>& mask) {
    constexpr GfxGray kHalf = gfxColorComp1 / 2;
    if (width <= 0 || height <= 0 || !map || double(width) * height > kMaxImagePixels) return false;
    ImageStream image(str, width, map->getNumPixelComps(), map->getBits());
    image.reset();
    mask.assign(static_cast<std::size_t>(width) * height, 0);
    const int comps = map->getNumPixelComps();
    for (int y = 0; y < height; ++y) {
      const unsigned char* line = image.getLine();
      if (!line) break;
      for (int x = 0; x < width; ++x) {
        GfxGray alpha;
        map->getGray(line + x * comps, &alpha);
        mask[static_cast<std::size_t>(y) * width + x] = alpha >= kHalf;
      }
    }
    image.close();
    return true;
  }

  // The page pixels a mask paints.
  std::optional<PixelRegion> MaskPixels(const ImagePlacement& place, const std::vector<std::uint8_t>& mask,
                                    int width, int height) {
    const RECTL b = Visible(place.bounds);
    const int tw = b.right - b.left, th = b.bottom - b.top;
    if (tw <= 0 || th <= 0) return std::nullopt;
    RegionBuilder builder;
    int runStart = -1, lastRow = -1;
    MapGrid(place, b, width, height, tw, th, [&](int tx, int ty, int col, int row) {
      if (ty != lastRow) {
        if (runStart >= 0) builder.AddRun(b.left + runStart, b.left + tw);
        builder.BeginRow(b.top + ty);
        runStart = -1;
        lastRow = ty;
      }
      const bool on = col >= 0 && mask[static_cast<std::size_t>(row) * width + col];
      if (on && runStart < 0) runStart = tx;
      if (!on && runStart >= 0) {
        builder.AddRun(b.left + runStart, b.left + tx);
        runStart = -1;
      }
    });
    if (runStart >= 0) builder.AddRun(b.left + runStart, b.left + tw);
    return builder.Finish();
  }

  void MaskedImage(GfxState* state, Stream* str, int width, int height, GfxImageColorMap* colorMap,
                   const std::vector<std::uint8_t>& mask, int maskWidth, int maskHeight) {
    if (mask.empty()) return Image(state, str, width, height, colorMap);
    std::optional<PixelRegion> shown = MaskPixels(Place(state), mask, maskWidth, maskHeight);
    if (!shown) return;
    WithClip(Narrowed(std::move(*shown)), [&] { Image(state, str, width, height, colorMap); });
  }

  void Image(GfxState* state, Stream* str, int width, int height, GfxImageColorMap* colorMap) {
    if (width <= 0 || height <= 0 || !colorMap || !Drawing()) return;
    if (double(width) * height > kMaxImagePixels)
      return Note("an image of " + std::to_string(width) + " x " + std::to_string(height) +
                  " pixels is left out: it is too large");
    const ImagePlacement place = Place(state);
    const RECTL b = Visible(place.bounds);
    const double bw = b.right - b.left, bh = b.bottom - b.top;
    if (bw <= 0 || bh <= 0) return;
    const double fullW = place.bounds.right - place.bounds.left;
    const double fullH = place.bounds.bottom - place.bounds.top;
    // The source's pixels as RGB.
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * kRgbBytes, 0xFF);
    {
      ImageStream image(str, width, colorMap->getNumPixelComps(), colorMap->getBits());
      image.reset();
      for (int y = 0; y < height; ++y) {
        unsigned char* line = image.getLine();
        if (!line) break;
        colorMap->getRGBLine(line, rgb.data() + static_cast<std::size_t>(y) * width * kRgbBytes, width);
      }
      image.close();
    }
    // The grid the image is resampled to: the page's pixels, or near the
    // image's own size when that is much smaller.
    const double growth = fullW * fullH / (double(width) * height);
    const double k = growth > kMaxImageGrowth ? std::sqrt(kMaxImageGrowth / growth) : 1.0;
    const int tw = std::max(1, static_cast<int>(std::ceil(bw * k)));
    const int th = std::max(1, static_cast<int>(std::ceil(bh * k)));
    ImageOp op;
    op.dest = b;
    op.width = tw;
    op.height = th;
    op.bgr.assign(static_cast<std::size_t>(tw) * th * kRgbBytes, 0xFF);
    bool outside = false;
    MapGrid(place, b, width, height, tw, th, [&](int tx, int ty, int col, int row) {
      std::uint8_t* to = op.bgr.data() + (static_cast<std::size_t>(ty) * tw + tx) * kRgbBytes;
      if (col < 0) {
        outside = true;
        return;
      }
      const std::uint8_t* from = rgb.data() + (static_cast<std::size_t>(row) * width + col) * kRgbBytes;
      to[0] = from[2];
      to[1] = from[1];
      to[2] = from[0];
    });
    rgb = {};
    if (!outside || place.axisAligned) return Emit(std::move(op));
    // A turned image covers only part of its bounds: clip to its outline.
    PixelRegion outline;
    const double* m = place.m;
    if (!PixelRegion::Rasterise(b, [&](cairo_t* cr) {
          cairo_move_to(cr, m[4], m[5]);
          cairo_line_to(cr, m[0] + m[4], m[1] + m[5]);
          cairo_line_to(cr, m[0] + m[2] + m[4], m[1] + m[3] + m[5]);
          cairo_line_to(cr, m[2] + m[4], m[3] + m[5]);
          cairo_close_path(cr);
          cairo_fill(cr);
        }, outline))
      return Emit(std::move(op));
    WithClip(Narrowed(std::move(outline)), [&] { Emit(std::move(op)); });
  }

 public:
  void SetPageRect(const RECTL& rect) { pageRect_ = rect; }
  void SetNotes(std::vector<std::string>* notes) { notes_ = notes; }

 private:
  PdfGlyphs& glyphs_;
  PDFDoc* doc_;
  XRef* xref_;
  const VectorOptions& options_;
  DisplayPage& page_;
  RECTL pageRect_{};
  std::vector<std::string>* notes_ = nullptr;
  std::shared_ptr<const ClipState> clip_;     // null: the page is not clipped
  std::shared_ptr<const ClipState> emitted_;  // the clip the list has now
  std::vector<std::shared_ptr<const ClipState>> saved_;
  std::vector<bool> groups_;  // open transparency groups: true for a soft mask's
  int maskGroups_ = 0;
};

void IgnorePopplerMessage(ErrorCategory, Goffset, const char*) {}

class PdfRecorder : public DisplayListRecorder {
 public:
  PdfRecorder(std::unique_ptr<documents::Document> info, std::unique_ptr<PDFDoc> doc,
              const VectorOptions& options)
      : info_(std::move(info)), doc_(std::move(doc)), options_(options) {}

  int PageCount() const override { return info_->PageCount(); }
  documents::PageInfo Page(int index) const override { return info_->Pages()[index]; }

  bool Record(int index, DisplayPage& page, std::string& error) override {
    page.paper = Page(index);
    page.ops.clear();
    const documents::PixelSize pixels = documents::PagePixels(page.paper, kDisplayListDpi);
    try {
      Recorder recorder(glyphs_, doc_.get(), options_, page);
      recorder.SetPageRect(RECTL{0, 0, pixels.width, pixels.height});
      recorder.SetNotes(&notes_);
      doc_->displayPage(&recorder, index + 1, kDisplayListDpi, kDisplayListDpi, 0,
                        /*useMediaBox=*/false, /*crop=*/true, /*printing=*/true);
    } catch (const std::bad_alloc&) {
      glyphs_.EndPage();
      page.ops.clear();
      error = "out of memory for its drawing";
      return false;
    }
    glyphs_.EndPage();
    return true;
  }

  std::vector<std::string> Notes() const override {
    std::vector<std::string> all = glyphs_.Problems();
    all.insert(all.end(), notes_.begin(), notes_.end());
    return all;
  }

 private:
  // Before the document: poppler's settings must outlive it.
  GlobalParamsIniter params_{IgnorePopplerMessage};
  std::unique_ptr<documents::Document> info_;
  std::unique_ptr<PDFDoc> doc_;
  VectorOptions options_;
  PdfGlyphs glyphs_;
  std::vector<std::string> notes_;
};

}  // namespace

std::unique_ptr<PageSource> OpenVectorDocumentSource(const std::filesystem::path& path,
                                                     std::string& error,
                                                     const VectorOptions& options) {
  // The document library checks the file and sizes its pages as the bitmap
  // road does, so both roads lay a page out alike.
  std::unique_ptr<documents::Document> info = documents::OpenDocument(path, error);
  if (!info) return nullptr;
  if (info->Type() != documents::DocumentType::Pdf) {
    error = "'" + path.string() + "' is not a PDF: only PDF documents can be drawn as vectors";
    return nullptr;
  }
  GlobalParamsIniter params(IgnorePopplerMessage);
  auto doc = std::make_unique<PDFDoc>(std::make_unique<GooString>(path.string()));
  if (!doc->isOk()) {
    error = "cannot open PDF '" + path.string() + "'";
    return nullptr;
  }
  return MakeRecordedSource(
      std::make_unique<PdfRecorder>(std::move(info), std::move(doc), options));
}

}  // namespace rh5k::documents
