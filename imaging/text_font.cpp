/*
 * Finds a font file for a requested face, sizes it to a pixel height, and measures and draws UTF-8
 * text with it on a 1-bit canvas. Create settles what depends on the request: the em size, the
 * metrics, any synthetic bold, and the rotation and slant, which become a transform on the
 * FreeType face. Measure and Draw decode the text in the same way and share two caches keyed by
 * glyph index, one of advances and one of rendered bitmaps. Draw keeps the pen as a distance along
 * the baseline and projects it onto the escapement's direction for each glyph.
 */
#include "imaging/text_font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include FT_ADVANCES_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "platform/font_match.h"
#include "platform/text.h"

namespace rh5k::imaging::text {

namespace {

// FreeType sizes count 64 units to the pixel; advances and matrix entries count 65536 to one.
constexpr double kF26Dot6 = 64.0;
constexpr double kF16Dot16 = 65536.0;
constexpr double kTenthsPerHalfTurn = 1800.0;
// The slant of a synthesised italic, as a shear (about 12 degrees).
constexpr double kItalicShear = 0.2126;
// A synthesised bold widens the strokes by this part of the character height.
constexpr double kBoldStrength = 1.0 / 24.0;
constexpr char32_t kFirstPrintable = 0x20;
constexpr int kStyleBoldWeight = 600;  // from this weight on a font is bold

// Reduces the weight to two choices, so 599 asks for regular and 600 for bold. Only scalable faces
// are wanted because Create refuses the others. The face found may still lack the style, which
// Create makes up for.
bool MatchFace(const LogFont& lf, std::string& file, int& index) {
  rh5k::platform::FontQuery query;
  query.family = lf.face;
  query.weight = lf.weight >= kStyleBoldWeight ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR;
  query.slant = lf.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN;
  query.scalableOnly = true;
  return rh5k::platform::MatchFontFile(query, file, index);
}

FT_Fixed ToFixed(double v) { return static_cast<FT_Fixed>(std::lround(v * kF16Dot16)); }

}  // namespace

// Offsets and bits belong to the glyph already turned and slanted, so Draw needs no further
// geometry per pixel.
struct TextFont::Glyph {
  int left = 0;  // from the pen position to the bitmap's left column
  int top = 0;   // from the pen position up to the bitmap's top row
  int width = 0;
  int rows = 0;
  std::size_t rowBytes = 0;
  std::vector<std::uint8_t> bits;  // 1-bit, top row first
};

// The caches hold for one size and one transform. Create sets both before the first glyph is
// cached; changing them later would leave stale entries.
struct TextFont::Impl {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  double emX = 0;  // pixels per em
  double emY = 0;
  double cosE = 1;  // the escapement's direction
  double sinE = 0;
  bool synthBold = false;
  // Stays 0 without synthetic bold, so Advance can add it unconditionally.
  double boldPixels = 0;
  // Render hands out pointers into this map, which relies on map nodes not moving when others are
  // inserted.
  std::map<unsigned, Glyph> glyphs;
  std::map<unsigned, double> advances;

  ~Impl() {
    // The face goes first, since closing the library also destroys the faces it still owns. Either
    // may be null when Create gave up early.
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

TextFont::TextFont() : impl_(std::make_unique<Impl>()) {}
// Defined here because the unique_ptr needs the complete Impl to delete it.
TextFont::~TextFont() = default;

std::unique_ptr<TextFont> TextFont::Create(const LogFont& lf, std::string& error) {
  if (lf.height == 0 || std::abs(lf.height) > kMaxFontPixels || lf.width < 0 ||
      lf.width > kMaxFontPixels) {
    error = "font size out of range";
    return nullptr;
  }
  std::unique_ptr<TextFont> font(new TextFont());
  font->lf_ = lf;
  int index = 0;
  if (!MatchFace(lf, font->file_, index)) {
    error = "no font for the face " + lf.face;
    return nullptr;
  }
  Impl& impl = *font->impl_;
  if (FT_Init_FreeType(&impl.library) != 0) {
    error = "FreeType did not start";
    return nullptr;
  }
  if (FT_New_Face(impl.library, font->file_.c_str(), index, &impl.face) != 0 ||
      !FT_IS_SCALABLE(impl.face)) {
    error = "cannot open " + font->file_;
    return nullptr;
  }
  FT_Face face = impl.face;
  const double upm = face->units_per_EM;
  // The face's descender is negative below the baseline, so it is negated to a positive depth.
  // Half an em stands in for the average width until the OS/2 table offers one.
  double ascUnits = face->ascender, descUnits = -face->descender, avgUnits = upm / 2;
  if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2))) {
    if (os2->usWinAscent + os2->usWinDescent > 0) {
      ascUnits = os2->usWinAscent;
      descUnits = os2->usWinDescent;
    }
    if (os2->xAvgCharWidth > 0) avgUnits = os2->xAvgCharWidth;
  }
  if (ascUnits + descUnits <= 0 || upm <= 0) {
    error = "the face has no usable metrics";
    return nullptr;
  }
  // A positive height is the cell (ascent + descent), a negative one the em.
  impl.emY = lf.height > 0 ? lf.height * upm / (ascUnits + descUnits) : -lf.height;
  // With 1000 units per em, ascent 900 and descent 300, a cell height of 120 gives an em of 100
  // pixels. If the average width is 500 units, a requested width of 60 stretches emX to 120; width
  // 0 keeps the proportions.
  impl.emX = lf.width > 0 ? lf.width * upm / avgUnits : impl.emY;
  // At 72 dpi a point is one pixel, so the em goes in directly as 26.6 pixels: 100 becomes 6400.
  if (impl.emX < 1 || impl.emY < 1 ||
      FT_Set_Char_Size(face, static_cast<FT_F26Dot6>(impl.emX * kF26Dot6),
                       static_cast<FT_F26Dot6>(impl.emY * kF26Dot6), 72, 72) != 0) {
    error = "font size not available";
    return nullptr;
  }
  TextMetrics& m = font->metrics_;
  // The parts are rounded separately and then added, so height is exactly ascent + descent, even
  // where that differs by a pixel from the cell asked for.
  m.ascent = static_cast<int>(std::lround(ascUnits * impl.emY / upm));
  m.descent = static_cast<int>(std::lround(descUnits * impl.emY / upm));
  m.height = m.ascent + m.descent;
  m.aveCharWidth = static_cast<int>(std::lround(avgUnits * impl.emX / upm));

  const bool wantBold = lf.weight >= kStyleBoldWeight;
  // Only a face without the bold style is thickened. An em of 100 pixels gives 4 extra pixels, and
  // small sizes get at least 1.
  impl.synthBold = wantBold && !(face->style_flags & FT_STYLE_FLAG_BOLD);
  impl.boldPixels = impl.synthBold ? std::max(1.0, std::round(impl.emY * kBoldStrength)) : 0;
  const bool synthItalic = lf.italic && !(face->style_flags & FT_STYLE_FLAG_ITALIC);

  const double angle = lf.escapement * std::numbers::pi / kTenthsPerHalfTurn;
  impl.cosE = std::cos(angle);
  impl.sinE = std::sin(angle);
  // Rotation after the italic's shear, in FreeType's y-up coordinates.
  const double shear = synthItalic ? kItalicShear : 0;
  // At 900 tenths without shear the matrix is (0, -1; 1, 0), which sends a point on the baseline
  // straight up: counter-clockwise. FreeType keeps its own copy and applies it to each glyph
  // loaded afterwards.
  FT_Matrix matrix;
  matrix.xx = ToFixed(impl.cosE);
  matrix.xy = ToFixed(impl.cosE * shear - impl.sinE);
  matrix.yx = ToFixed(impl.sinE);
  matrix.yy = ToFixed(impl.sinE * shear + impl.cosE);
  FT_Set_Transform(face, &matrix, nullptr);
  return font;
}

// A failed lookup is cached as 0 and not tried again. The bold pixels are added to make room for
// the wider strokes.
double TextFont::Advance(unsigned index) {
  auto it = impl_->advances.find(index);
  if (it != impl_->advances.end()) return it->second;
  FT_Fixed advance = 0;
  double pixels = 0;
  if (FT_Get_Advance(impl_->face, index, FT_LOAD_NO_HINTING, &advance) == 0)
    pixels = advance / kF16Dot16 + impl_->boldPixels;
  impl_->advances.emplace(index, pixels);
  return pixels;
}

// Failures are cached too, as a glyph without rows: Draw paints nothing for it but still moves the
// pen.
const TextFont::Glyph* TextFont::Render(unsigned index) {
  auto it = impl_->glyphs.find(index);
  if (it != impl_->glyphs.end()) return &it->second;
  FT_Face face = impl_->face;
  Glyph glyph;
  // Embedded bitmaps are refused because the transform and the emboldening work on outlines.
  if (FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0 &&
      face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
    if (impl_->synthBold)
      FT_Outline_Embolden(&face->glyph->outline, static_cast<FT_Pos>(impl_->boldPixels * kF26Dot6));
    if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO) == 0) {
      const FT_Bitmap& bm = face->glyph->bitmap;
      glyph.left = face->glyph->bitmap_left;
      glyph.top = face->glyph->bitmap_top;
      glyph.width = static_cast<int>(bm.width);
      glyph.rows = static_cast<int>(bm.rows);
      glyph.rowBytes = (bm.width + 7) / 8;
      const std::size_t pitch = static_cast<std::size_t>(std::abs(bm.pitch));
      if (bm.pixel_mode == FT_PIXEL_MODE_MONO && pitch >= glyph.rowBytes && bm.buffer) {
        glyph.bits.resize(glyph.rowBytes * bm.rows);
        for (unsigned y = 0; y < bm.rows; ++y) {
          // With a negative pitch the buffer starts at the bottom row, so rows are read in reverse
          // to store the top one first.
          const unsigned row = bm.pitch >= 0 ? y : bm.rows - 1 - y;
          std::memcpy(glyph.bits.data() + y * glyph.rowBytes, bm.buffer + row * pitch, glyph.rowBytes);
        }
      } else {
        // Without copied bits the size must be zero, or Draw would read from an empty vector.
        glyph.width = glyph.rows = 0;
      }
    }
  }
  return &impl_->glyphs.emplace(index, std::move(glyph)).first->second;
}

// Fractions are summed and rounded once: three advances of 10.4 give 31, not 30. Empty text has
// width 0 but the full cell height.
SIZEL TextFont::Measure(std::string_view utf8) {
  double width = 0;
  for (std::size_t pos = 0; pos < utf8.size();) {
    const platform::text::Decoded d = platform::text::DecodeUtf8At(utf8, pos);
    pos += d.length;
    if (d.cp < kFirstPrintable) continue;
    width += Advance(FT_Get_Char_Index(impl_->face, d.cp));
  }
  return SIZEL{static_cast<LONG>(std::lround(width)), metrics_.height};
}

void TextFont::Draw(MemoryDC& dc, int x, int y, std::string_view utf8) {
  if (dc.record) dc.record->push_back({std::string(utf8), x, y, metrics_.height, lf_.escapement});
  const double c = impl_->cosE, s = impl_->sinE;
  // Device coordinates (y down): along the baseline (c, -s), down across it (s, c).
  const double baseX = x + metrics_.ascent * s;
  // The baseline lies one ascent down from the corner, in the turned sense. At 900 tenths and
  // ascent 90 it starts at (x + 90, y) and runs upwards.
  const double baseY = y + metrics_.ascent * c;
  double pen = 0;
  for (std::size_t pos = 0; pos < utf8.size();) {
    const platform::text::Decoded d = platform::text::DecodeUtf8At(utf8, pos);
    pos += d.length;
    if (d.cp < kFirstPrintable) continue;
    const unsigned index = FT_Get_Char_Index(impl_->face, d.cp);
    const Glyph* glyph = Render(index);
    // Each position is rounded from the exact pen, so rounding errors do not add up along the
    // text.
    const long ox = std::lround(baseX + pen * c) + glyph->left;
    const long oy = std::lround(baseY - pen * s) - glyph->top;
    for (int row = 0; row < glyph->rows; ++row) {
      const std::uint8_t* line = glyph->bits.data() + static_cast<std::size_t>(row) * glyph->rowBytes;
      for (std::size_t b = 0; b < glyph->rowBytes; ++b) {
        if (!line[b]) continue;
        for (int bit = 0; bit < 8; ++bit)
          if (line[b] & (0x80 >> bit))
            dc.SetBlack(static_cast<int>(ox + static_cast<long>(b) * 8 + bit), static_cast<int>(oy + row));
      }
    }
    pen += Advance(index);
  }
  // Bars along the text: from `near` to `far` pixels below the baseline.
  const auto bar = [&](double nearBelow, double farBelow) {
    const auto at = [&](double along, double below) {
      return PointF{baseX + along * c + below * s, baseY - along * s + below * c};
    };
    // The corners go round the bar in order, as a convex outline requires.
    dc.FillConvexPolygon({at(0, nearBelow), at(pen, nearBelow), at(pen, farBelow), at(0, farBelow)});
  };
  FT_Face face = impl_->face;
  const double scale = impl_->emY / face->units_per_EM;
  if (lf_.underline) {
    const double thick = std::max(1.0, face->underline_thickness * scale);
    // Font units count upwards while bar counts downwards, hence the minus. Position -100 and
    // thickness 50 at 0.1 pixel per unit give a bar from 7.5 to 12.5 below the baseline.
    const double centre = -face->underline_position * scale;
    bar(centre - thick / 2, centre + thick / 2);
  }
  if (lf_.strikeOut) {
    // Without usable OS/2 values the bar sits at 0.3 of the ascent, as thick as the underline.
    double top = metrics_.ascent * 0.3, size = std::max(1.0, face->underline_thickness * scale);
    if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        os2 && os2->yStrikeoutSize > 0) {
      top = os2->yStrikeoutPosition * scale;
      size = os2->yStrikeoutSize * scale;
    }
    // A top 26 pixels above the baseline and a size of 5 give the range -26 to -21.
    bar(-top, -top + std::max(1.0, size));
  }
}

}  // namespace rh5k::imaging::text
