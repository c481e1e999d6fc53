// Display lists replayed through the driver's drawing hooks: every operation
// is moved into the band's coordinates and drawn with a clip of the band, the
// brush origin at the page's (the driver keeps patterns continuous across
// bands), brushes bound to the driver's surface.
#include <algorithm>
#include <limits>
#include <cstring>
#include <map>
#include <utility>

#include "hosts/engine/brush.h"
#include "hosts/engine/clip.h"
#include "hosts/engine/eng.h"
#include "hosts/engine/font.h"
#include "hosts/engine/path.h"
#include "hosts/documents/page_source.h"

namespace rh5k::documents {

namespace {

// Plays a page's drawing operations into one band at a time through the driver's hooks. DrawBand
// gets the page from PageAt, sets up a Band with the clip in force, and sends each operation to
// the Draw overload for its type. Operations that miss the band are skipped and count as drawn,
// while a failure ends the band. The list comes either from stored pages or from a recorder that
// makes one page when it is first needed. Fonts and converted images are kept between bands, since
// the same operations come round again for each band of a page.
constexpr MIX kCopyMix = R2_COPYPEN | (R2_COPYPEN << 8);
constexpr int kBytesPerPixel24 = 3;
// Glyphs reach at most this many em sizes above and one below the baseline.
constexpr LONG kTextEmsAbove = 2;
constexpr LONG kTextEmsBelow = 1;

// The gradient's vertices hold 16-bit channels with the 8-bit value in the high byte: from
// 0x336699 a shift of 8 picks 0x66 and gives 0x6600.
USHORT Channel16(ULONG rgb, int shift) { return static_cast<USHORT>(((rgb >> shift) & 0xFF) << 8); }

// Right and bottom edges are exclusive, so in a band 100 pixels high a rectangle with top 100 or
// with bottom 0 misses. An empty rectangle misses too, which keeps it from the hooks.
bool Misses(const RECTL& r, LONG width, LONG height) {
  return r.right <= 0 || r.bottom <= 0 || r.left >= width || r.top >= height ||
         r.left >= r.right || r.top >= r.bottom;
}

// Whether figures, widened by margin pixels, lie wholly outside the band.
bool Misses(const std::vector<Figure>& figures, POINTL off, double margin, LONG width, LONG height) {
  // The bounds start inside out so that the first point replaces them. Figures without points keep
  // them and so count as missing. The points stay in page pixels here, and the band is placed at
  // off instead.
  double left = 1e300, top = 1e300, right = -1e300, bottom = -1e300;
  for (const Figure& f : figures)
    for (const PointD& p : f.points) {
      left = std::min(left, p.x), right = std::max(right, p.x);
      top = std::min(top, p.y), bottom = std::max(bottom, p.y);
    }
  return right + margin < off.x || bottom + margin < off.y || left - margin >= off.x + width ||
         top - margin >= off.y + height;
}

// From page to band coordinates: with the band starting at row 1200 of the page, a top of 1300
// becomes 100. Results may be negative or run past the band, and the clip takes care of that.
RECTL Moved(const RECTL& r, POINTL by) {
  return RECTL{r.left - by.x, r.top - by.y, r.right - by.x, r.bottom - by.y};
}

// Works in one of two modes, told apart by whether recorder_ is set. Drawing fills the caches and
// replaces the recorded page, so bands of one source cannot be drawn at the same time.
class DisplayListSource : public PageSource {
 public:
  explicit DisplayListSource(std::vector<DisplayPage> pages) : pages_(std::move(pages)) {}
  explicit DisplayListSource(std::unique_ptr<DisplayListRecorder> recorder)
      : recorder_(std::move(recorder)) {}

  int PageCount() const override {
    return recorder_ ? recorder_->PageCount() : static_cast<int>(pages_.size());
  }
  // The index is not checked for stored pages; it must lie between 0 and PageCount() - 1.
  documents::PageInfo Page(int index) const override {
    return recorder_ ? recorder_->Page(index) : pages_[index].paper;
  }

  std::vector<std::string> Notes() const override {
    return recorder_ ? recorder_->Notes() : std::vector<std::string>{};
  }

  bool DrawBand(const BandTarget& band, int pageIndex, std::string& error) override {
    const DisplayPage* page = PageAt(pageIndex, error);
    if (!page) return false;
    engine::Clip clip;
    if (!clip || !clip.SetRects({RECTL{0, 0, band.width, band.height}})) {
      error = "out of memory for the clip of a band";
      return false;
    }
    // The values follow the order of Band's members. Drawing starts with the band's own clip and a
    // brush origin of (0, 0), and the same error string is shared with the caller.
    Band b{band, clip.obj(), {}, error, clip.obj(), {}, false};
    for (const DrawOp& op : page->ops) {
      // Only another clip operation can end the clipped-away state, so those must still be played
      // while everything else is passed over.
      if (b.clippedAway && !std::holds_alternative<ClipOp>(op)) continue;
      // The overload is chosen by the operation's type, so a new type in DrawOp needs its own Draw
      // here.
      const bool drawn = std::visit([&](const auto& o) { return Draw(b, o); }, op);
      if (!drawn) {
        // A message already set by Fail says more and is kept; this one covers a hook that
        // returned FALSE. Page numbers in messages count from 1.
        if (error.empty())
          error = "the driver refused the drawing of page " + std::to_string(pageIndex + 1);
        return false;
      }
    }
    return true;
  }

 private:
  // Lives for one DrawBand call. It refers to the caller's target and error and to the clip local
  // to that call, so it must not be kept beyond it.
  struct Band {
    const BandTarget& target;
    CLIPOBJ* clip;  // what drawing is kept to now
    POINTL brushOrigin;
    std::string& error;
    CLIPOBJ* bandClip;
    engine::Clip opClip;  // the page's own clip, in the band's coordinates
    bool clippedAway;
    SURFOBJ* so() const { return target.surface; }
    POINTL off() const { return target.pageOrigin; }
  };

  // Binding comes last and only for a brush that was made. The callers test the returned brush
  // before they use it.
  static engine::Brush MakeBrush(const BrushSpec& spec, SURFOBJ* so) {
    engine::Brush brush;
    switch (spec.kind) {
      case BrushKind::Solid:
        brush = engine::Brush::Solid(spec.colour, so->iBitmapFormat);
        break;
      case BrushKind::Hatch:
        brush = engine::Brush::Hatch(spec.hatch, spec.colour, spec.background);
        break;
      case BrushKind::Pattern:
        brush = engine::Brush::Pattern(spec.rows, spec.colour, spec.background);
        break;
    }
    if (brush) brush.Bind(so);
    return brush;
  }

  // Brush origins are in device pixels, whose origin is the printable
  // area's corner.
  static POINTL BrushOrigin(const Band& b, const BrushSpec& spec) {
    // A given origin moves from the paper's corner to the printable area's: (600, 600) with an
    // offset of (100, 100) gives (500, 500). The band's own offset is left out on purpose of the
    // sum, so each band of the page hands the driver the same origin.
    if (!spec.pageOrigin) return b.brushOrigin;
    return POINTL{spec.pageOrigin->x - b.target.caps.ptlPhysOffset.x,
                  spec.pageOrigin->y - b.target.caps.ptlPhysOffset.y};
  }

  // Turns figures into a path in band coordinates. A figure without points is skipped because its
  // first point is needed for the move. Open figures end where they are, so a stroke gets its end
  // caps there.
  static bool BuildPath(const std::vector<Figure>& figures, POINTL off, engine::Path& path) {
    if (!path) return false;
    for (const Figure& f : figures) {
      if (f.points.empty()) continue;
      if (!path.MoveTo(f.points[0].x - off.x, f.points[0].y - off.y)) return false;
      for (std::size_t i = 1; i < f.points.size(); ++i)
        if (!path.LineTo(f.points[i].x - off.x, f.points[i].y - off.y)) return false;
      if (f.closed && !path.Close()) return false;
    }
    return true;
  }

  bool Draw(Band& b, const RectOp& op) {
    RECTL r = Moved(op.rect, b.off());
    if (Misses(r, b.target.width, b.target.height)) return true;
    engine::Brush brush = MakeBrush(op.brush, b.so());
    if (!brush) return Fail(b, "a brush of the page cannot be made");
    POINTL origin = BrushOrigin(b, op.brush);
    return b.target.hooks.bitBlt(b.so(), nullptr, nullptr, b.clip, nullptr, &r, nullptr, nullptr,
                                 brush.obj(), &origin, op.rop) != FALSE;
  }

  bool Draw(Band& b, const FillPathOp& op) {
    // The margin of one pixel keeps a shape whose edge only just touches the band from being
    // dropped by rounding.
    if (Misses(op.figures, b.off(), 1, b.target.width, b.target.height)) return true;
    engine::Path path;
    if (!BuildPath(op.figures, b.off(), path)) return Fail(b, "a path of the page cannot be made");
    engine::Brush brush = MakeBrush(op.brush, b.so());
    if (!brush) return Fail(b, "a brush of the page cannot be made");
    POINTL origin = BrushOrigin(b, op.brush);
    // kCopyMix names the copy operation twice, in the low byte for the foreground and in the next
    // one for the background, so the brush simply replaces what lies below.
    return b.target.hooks.fillPath(b.so(), path.get(), b.clip, brush.obj(), &origin,
                                   kCopyMix, op.winding ? FP_WINDINGMODE : FP_ALTERNATEMODE) !=
           FALSE;
  }

  bool Draw(Band& b, const StrokeOp& op) {
    // Mitred corners reach out up to half the miter limit times the width.
    const double reach = 1 + op.width * std::max(1.0f, op.miterLimit);
    // With width 4 and miter limit 10 the margin is 41 pixels, although a corner reaches out 20 at
    // most. Too wide a margin costs only a needless call; too narrow a one would cut corners off
    // at band edges.
    if (Misses(op.figures, b.off(), reach, b.target.width, b.target.height)) return true;
    engine::Path path;
    if (!BuildPath(op.figures, b.off(), path)) return Fail(b, "a path of the page cannot be made");
    engine::Brush brush = MakeBrush(BrushSpec::Solid(op.colour), b.so());
    if (!brush) return Fail(b, "a brush of the page cannot be made");
    LINEATTRS attrs;
    attrs.fl = LA_GEOMETRIC;
    attrs.iJoin = op.join;
    attrs.iEndCap = op.cap;
    attrs.elWidth = op.width;
    attrs.eMiterLimit = op.miterLimit;
    attrs.elStyleState = op.dashOffset;
    // Without dashes LA_STYLED stays unset and the line is solid. The dash pointer leads into the
    // operation itself, which outlives the call.
    if (!op.dashes.empty()) {
      attrs.fl |= LA_STYLED;
      attrs.cstyle = static_cast<ULONG>(op.dashes.size());
      attrs.pstyle = op.dashes.data();
    }
    // Points and width are already in device pixels, so the hook gets a transform that changes
    // nothing.
    XFORMOBJ identity;
    return b.target.hooks.strokePath(b.so(), path.get(), b.clip, &identity, brush.obj(),
                                     &b.brushOrigin, &attrs, kCopyMix) != FALSE;
  }

  bool Draw(Band& b, const TextOp& op) {
    const POINTL at{op.origin.x - b.off().x, op.origin.y - b.off().y};
    // Only the height is tested, since the width of the run is not known before it is laid out. At
    // 100 pixels a baseline 150 above the band is skipped, because even one em below it ends 50
    // short.
    if (at.y + kTextEmsBelow * op.pixelSize < 0 ||
        at.y - kTextEmsAbove * op.pixelSize >= b.target.height)
      return true;
    engine::Font* font = FontFor(op.family, op.pixelSize);
    if (!font->ok()) return Fail(b, "font '" + op.family + "': " + font->error());
    engine::GlyphRun run(*font, op.text, at);
    if (!run.ok()) return Fail(b, "text '" + op.text + "': " + run.error());
    engine::Brush brush = MakeBrush(BrushSpec::Solid(op.colour), b.so());
    if (!brush) return Fail(b, "a brush of the page cannot be made");
    return b.target.hooks.textOut(b.so(), run.str(), run.font(), b.clip, nullptr, nullptr,
                                  brush.obj(), nullptr, &b.brushOrigin, kCopyMix) != FALSE;
  }

  bool Draw(Band& b, const ImageOp& op) {
    RECTL dest = Moved(op.dest, b.off());
    if (Misses(dest, b.target.width, b.target.height)) return true;
    SURFOBJ* src = ImageFor(op);
    if (!src) return Fail(b, "out of memory for an image of the page");
    // Equal sizes allow a plain copy; otherwise the whole picture is stretched. In both cases the
    // full destination is passed, even where it leaves the band, so that the scaling stays the
    // same in every band and the clip does the cutting.
    if (op.dest.right - op.dest.left == op.width && op.dest.bottom - op.dest.top == op.height) {
      POINTL from{0, 0};
      return b.target.hooks.bitBlt(b.so(), src, nullptr, b.clip, nullptr, &dest, &from, nullptr,
                                   nullptr, &b.brushOrigin, ROP4_SRCCOPY) != FALSE;
    }
    RECTL whole{0, 0, op.width, op.height};
    return b.target.hooks.stretchBlt(b.so(), src, nullptr, b.clip, nullptr, nullptr,
                                     &b.brushOrigin, &dest, &whole, nullptr, HALFTONE) != FALSE;
  }

  bool Draw(Band& b, const GradientOp& op) {
    RECTL r = Moved(op.rect, b.off());
    if (Misses(r, b.target.width, b.target.height)) return true;
    // The vertices are the corners of the whole rectangle, not of its part in the band, so a
    // column has the same colour in each band. The mesh joins vertices 0 and 1.
    TRIVERTEX v[2];
    v[0] = TRIVERTEX{r.left, r.top, Channel16(op.left, 16), Channel16(op.left, 8),
                     Channel16(op.left, 0), 0};
    v[1] = TRIVERTEX{r.right, r.bottom, Channel16(op.right, 16), Channel16(op.right, 8),
                     Channel16(op.right, 0), 0};
    GRADIENT_RECT mesh{0, 1};
    return b.target.hooks.gradientFill(b.so(), b.clip, nullptr, v, 2, &mesh, 1, &r,
                                       &b.brushOrigin, GRADIENT_FILL_RECT_H) != FALSE;
  }

  // Each clip replaces the one before it and is not cut with it. Null rectangles bring back the
  // band's clip. A rectangle from row 1000 to 1100, in a band starting at row 1050, becomes -50 to
  // 50 and is kept as 0 to 50.
  bool Draw(Band& b, const ClipOp& op) {
    b.clippedAway = false;
    if (!op.rects) {
      b.clip = b.bandClip;
      return true;
    }
    std::vector<RECTL> inBand;
    const RECTL band{0, 0, b.target.width, b.target.height};
    for (const RECTL& r : *op.rects) {
      const RECTL m = Overlap(Moved(r, b.off()), band);
      if (m.left < m.right && m.top < m.bottom) inBand.push_back(m);
    }
    b.clippedAway = inBand.empty();
    // The old clip stays in b.clip here, which does not matter: nothing is drawn until the next
    // clip operation sets it.
    if (b.clippedAway) return true;
    if (!b.opClip || !b.opClip.SetRects(inBand)) return Fail(b, "out of memory for a clip of the page");
    b.clip = b.opClip.obj();
    return true;
  }

  bool Draw(Band& b, const GlyphsOp& op) {
    std::vector<GLYPHBITS> bits;
    std::vector<GLYPHPOS> positions;
    // Growing the vector would move its elements and leave the pointers in the positions dangling,
    // so room for all glyphs is made beforehand.
    bits.reserve(op.glyphs.size());  // the positions point into it
    positions.reserve(op.glyphs.size());
    constexpr LONG kFar = std::numeric_limits<LONG>::max();
    // The box starts inside out, so the first glyph that is kept sets all four sides.
    RECTL bounds{kFar, kFar, -kFar, -kFar};
    LONG cxMax = 0;
    for (const PlacedGlyph& g : op.glyphs) {
      const GlyphBitmap& gb = *g.glyph;
      const POINTL pen{g.pen.x - b.off().x, g.pen.y - b.off().y};
      const RECTL box{pen.x + gb.origin.x, pen.y + gb.origin.y, pen.x + gb.origin.x + gb.size.cx,
                      pen.y + gb.origin.y + gb.size.cy};
      if (gb.bits.empty() || Misses(box, b.target.width, b.target.height)) continue;
      bits.push_back(GLYPHBITS{gb.origin, gb.size, gb.bits.data()});
      // Glyphs are numbered from 0 within the run, counting only those that meet the band.
      positions.push_back(GLYPHPOS{static_cast<ULONG>(positions.size()), &bits.back(), pen});
      bounds = RECTL{std::min(bounds.left, box.left), std::min(bounds.top, box.top),
                     std::max(bounds.right, box.right), std::max(bounds.bottom, box.bottom)};
      cxMax = std::max(cxMax, gb.size.cx);
    }
    if (positions.empty()) return true;
    STROBJ str;
    str.cGlyphs = static_cast<ULONG>(positions.size());
    str.pgp = positions.data();
    str.rclBkGround = bounds;
    FONTOBJ font;
    // Each run gets a new font number. As glyph numbers restart at 0, a driver that remembers
    // glyphs by font and number would otherwise take one run's shapes for another's.
    font.iUniq = ++glyphRuns_;
    font.cxMax = static_cast<ULONG>(cxMax);
    font.sizLogResPpi = SIZEL{static_cast<LONG>(b.target.caps.ulLogPixelsX),
                              static_cast<LONG>(b.target.caps.ulLogPixelsY)};
    engine::Brush brush = MakeBrush(BrushSpec::Solid(op.colour), b.so());
    if (!brush) return Fail(b, "a brush of the page cannot be made");
    return b.target.hooks.textOut(b.so(), &str, &font, b.clip, nullptr, nullptr, brush.obj(),
                                  nullptr, &b.brushOrigin, kCopyMix) != FALSE;
  }

  // The page's list: the stored one, or the recorder's, made when the page
  // is first drawn and kept for its other bands.
  const DisplayPage* PageAt(int index, std::string& error) {
    if (!recorder_) return &pages_[index];
    if (recordedIndex_ != index) {
      images_.clear();  // keyed by op address, which the next page reuses
      recorded_ = DisplayPage{};
      // The index is cleared before recording and set only after success, so a page that failed
      // halfway is recorded anew next time instead of being drawn from a partial list. Going back
      // and forth between pages records them again each time.
      recordedIndex_ = -1;
      if (!recorder_->Record(index, recorded_, error)) {
        error = "page " + std::to_string(index + 1) + ": " + error;
        return nullptr;
      }
      recordedIndex_ = index;
    }
    return &recorded_;
  }

  // Returns false so that a Draw can set the message and give up in one statement.
  static bool Fail(Band& b, std::string message) {
    b.error = std::move(message);
    return false;
  }

  // A font that could not be loaded is kept as well, so later text in it meets the same error
  // without another attempt.
  engine::Font* FontFor(const std::string& family, int pixelSize) {
    auto& slot = fonts_[{family, pixelSize}];
    if (!slot) slot = std::make_unique<engine::Font>(family, pixelSize);
    return slot.get();
  }

  // The op's pixels as an engine bitmap, made on first use and kept.
  SURFOBJ* ImageFor(const ImageOp& op) {
    auto found = images_.find(&op);
    if (found != images_.end()) return found->second.obj();
    const std::size_t row = static_cast<std::size_t>(op.width) * kBytesPerPixel24;
    // The pixel data must match the size exactly: 10 by 2 pixels need rows of 30 bytes and 60 in
    // all. Anything else is refused before the copy below could read past the end.
    if (op.width <= 0 || op.height <= 0 || op.bgr.size() != row * op.height) return nullptr;
    engine::Surface bitmap(
        EngCreateBitmap(SIZEL{op.width, op.height}, 0, BMF_24BPP, BMF_TOPDOWN, nullptr));
    if (!bitmap) return nullptr;
    SURFOBJ* so = bitmap.obj();
    // Rows are copied one by one because the bitmap's row step may be longer than the data's: 30
    // bytes of pixels take 32 when rows are padded to four bytes.
    for (LONG y = 0; y < op.height; ++y)
      std::memcpy(static_cast<std::uint8_t*>(so->pvScan0) + y * so->lDelta,
                  op.bgr.data() + y * row, row);
    return images_.emplace(&op, std::move(bitmap)).first->second.obj();
  }

  std::vector<DisplayPage> pages_;
  std::unique_ptr<DisplayListRecorder> recorder_;
  DisplayPage recorded_;
  int recordedIndex_ = -1;
  ULONG glyphRuns_ = 0;
  std::map<std::pair<std::string, int>, std::unique_ptr<engine::Font>> fonts_;
  // The keys are addresses of operations in pages_ or recorded_, so those lists must not change
  // while their images are kept here.
  std::map<const ImageOp*, engine::Surface> images_;
};

}  // namespace

std::unique_ptr<PageSource> MakeDisplayListSource(std::vector<DisplayPage> pages) {
  return std::make_unique<DisplayListSource>(std::move(pages));
}

std::unique_ptr<PageSource> MakeRecordedSource(std::unique_ptr<DisplayListRecorder> recorder) {
  return std::make_unique<DisplayListSource>(std::move(recorder));
}

}  // namespace rh5k::documents
