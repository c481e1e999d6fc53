// Text for the drawing layer: the face fontconfig matches for the font's
// name, rendered by FreeType in grey and set where it covers half a pixel or
// more, so a text keeps its exact colour.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>

#include "platform/font_match.h"
#include "platform/gdi_objects.h"

namespace rh5k::platform::gdi {

namespace {
constexpr int kDefaultPixels = 16;
constexpr int kCoverageOn = 128;
}  // namespace

struct FontFace {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  int pixels = kDefaultPixels;  // the cell height
  int ascent = 0;
  ~FontFace() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

namespace {

std::shared_ptr<FontFace> Open(const LOGFONTA& lf) {
  auto face = std::make_shared<FontFace>();
  std::string file;
  int index = 0;
  const std::string family = lf.lfFaceName[0] ? lf.lfFaceName : "sans-serif";
  FontQuery query;
  query.family = family;
  query.weight = lf.lfWeight >= FW_BOLD ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR;
  query.slant = lf.lfItalic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN;
  query.scalableOnly = true;
  if (!MatchFontFile(query, file, index)) return nullptr;
  if (FT_Init_FreeType(&face->library) != 0) return nullptr;
  if (FT_New_Face(face->library, file.c_str(), index, &face->face) != 0) return nullptr;
  const int height = lf.lfHeight == 0 ? kDefaultPixels : std::abs(static_cast<int>(lf.lfHeight));
  // A positive height is the whole cell; a negative one the character (em) height.
  int em = height;
  if (lf.lfHeight > 0 && face->face->units_per_EM > 0) {
    const double cell = static_cast<double>(face->face->ascender - face->face->descender) / face->face->units_per_EM;
    if (cell > 0) em = std::max(1, static_cast<int>(std::lround(height / cell)));
  }
  if (FT_Set_Pixel_Sizes(face->face, 0, static_cast<FT_UInt>(em)) != 0) return nullptr;
  face->ascent = static_cast<int>(face->face->size->metrics.ascender >> 6);
  face->pixels = static_cast<int>((face->face->size->metrics.ascender - face->face->size->metrics.descender) >> 6);
  return face;
}

FontFace* FaceOf(Font& font) {
  if (!font.face) font.face = Open(font.lf);
  return font.face.get();
}

}  // namespace

SIZE TextRun(Font& font, Surface* surface, int x, int y, const std::string& text, COLORREF colour,
             bool draw) {
  FontFace* face = FaceOf(font);
  if (!face) return {0, 0};
  int penX = 0;
  for (unsigned char c : text) {
    // Single bytes only: the texts drawn here are numbers and short labels.
    if (c < 0x20) continue;
    if (FT_Load_Char(face->face, c, draw ? FT_LOAD_RENDER : FT_LOAD_DEFAULT) != 0) continue;
    const FT_GlyphSlot g = face->face->glyph;
    if (draw && surface) {
      const FT_Bitmap& bm = g->bitmap;
      for (unsigned row = 0; row < bm.rows; ++row)
        for (unsigned col = 0; col < bm.width; ++col) {
          if (bm.buffer[row * static_cast<unsigned>(std::abs(bm.pitch)) + col] < kCoverageOn) continue;
          const int px = x + penX + g->bitmap_left + static_cast<int>(col);
          const int py = y + face->ascent - g->bitmap_top + static_cast<int>(row);
          if (px < 0 || py < 0 || px >= surface->width || py >= surface->height) continue;
          surface->pixels[static_cast<std::size_t>(py) * surface->width + px] = colour & 0xFFFFFF;
        }
    }
    penX += static_cast<int>(g->advance.x >> 6);
  }
  return {penX, face->pixels};
}

TEXTMETRICA FontMetrics(Font& font) {
  FontFace* face = FaceOf(font);
  if (!face) return {};
  TEXTMETRICA m{};
  m.tmHeight = face->pixels;
  m.tmAscent = face->ascent;
  m.tmDescent = face->pixels - face->ascent;
  m.tmAveCharWidth = static_cast<LONG>(face->face->size->metrics.max_advance >> 6);
  return m;
}

}  // namespace rh5k::platform::gdi
