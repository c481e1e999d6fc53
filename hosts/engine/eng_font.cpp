// Faces through fontconfig and FreeType, and glyph runs of 1-bit bitmaps.
#include "foundation/bits.h"
#include "hosts/engine/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>

#include "platform/font_match.h"
#include "platform/text.h"

namespace rh5k::engine {

namespace {

constexpr long kF26Dot6One = 64;
constexpr int kPointsPerInch = 72;

struct LibraryCloser {
  void operator()(FT_Library lib) const { FT_Done_FreeType(lib); }
};
struct FaceCloser {
  void operator()(FT_Face face) const { FT_Done_Face(face); }
};

// Nearest whole pixel, halves away from zero. Division truncates towards zero, so negatives are
// mirrored first: 96 gives 2, -96 gives -2 and -31 gives 0.
long RoundF26Dot6(long v) {
  return v >= 0 ? (v + kF26Dot6One / 2) / kF26Dot6One : -((-v + kF26Dot6One / 2) / kF26Dot6One);
}

ULONG NextFontUniq() {
  static std::atomic<ULONG> uniq{0};
  return ++uniq;
}

}  // namespace

// Members are destroyed in reverse order, so the face closes before its library. Swapping them
// would close a face that its library had already freed.
struct Font::Impl {
  std::unique_ptr<FT_LibraryRec_, LibraryCloser> library;
  std::unique_ptr<FT_FaceRec_, FaceCloser> face;
};

Font::Font(std::string_view family, int pixelSize, int dpi) : pixelSize_(pixelSize), dpi_(dpi) {
  if (pixelSize <= 0 || pixelSize > kMaxFontPixels || dpi <= 0) {
    error_ = "font size out of range";
    return;
  }
  int index = 0;
  if (!rh5k::platform::MatchFontFile({.family = family}, file_, index)) {
    error_ = "no font for the family";
    return;
  }
  auto impl = std::make_unique<Impl>();
  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib) != 0) {
    error_ = "FreeType did not start";
    return;
  }
  impl->library.reset(lib);
  FT_Face face = nullptr;
  if (FT_New_Face(lib, file_.c_str(), index, &face) != 0) {
    error_ = "cannot open " + file_;
    return;
  }
  impl->face.reset(face);
  if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixelSize)) != 0) {
    error_ = "font size not available";
    return;
  }
  // Reached only when each step succeeded. On an earlier return the local impl closes whatever was
  // opened and impl_ stays empty.
  impl_ = std::move(impl);
}

Font::~Font() = default;

GlyphRun::GlyphRun(Font& font, std::string_view utf8, POINTL origin, bool kerning) : end_(origin) {
  if (!font.ok()) {
    error_ = font.error();
    return;
  }
  FT_Face face = font.impl_->face.get();
  const bool kern = kerning && FT_HAS_KERNING(face);
  try {
    // Glyph index -> its bitmap, rendered once however often it occurs.
    std::unordered_map<FT_UInt, std::size_t> rendered;
    std::vector<std::pair<FT_UInt, long>> placed;  // glyph, pen x in 26.6 from the origin
    long pen = 0;
    FT_UInt previous = 0;
    for (std::size_t i = 0; i < utf8.size();) {
      const rh5k::platform::text::Decoded d = rh5k::platform::text::DecodeUtf8At(utf8, i);
      i += d.length;
      if (d.cp > 0xFFFF) {
        // Beyond 16 bits a code point becomes a surrogate pair: U+1F600 leaves 0xF600, giving
        // 0xD83D and 0xDE00. The text can therefore hold more units than there are glyphs.
        const char32_t v = d.cp - 0x10000;
        text_.push_back(char16_t(0xD800 + (v >> 10)));
        text_.push_back(char16_t(0xDC00 + (v & 0x3FF)));
      } else {
        text_.push_back(char16_t(d.cp));
      }
      const FT_UInt index = FT_Get_Char_Index(face, FT_ULong(d.cp));
      // Index 0 is the missing glyph, and also marks the start of the run; neither is kerned. A
      // failed lookup leaves the pen where it was.
      if (kern && previous && index) {
        FT_Vector delta{};
        if (FT_Get_Kerning(face, previous, index, FT_KERNING_DEFAULT, &delta) == 0) pen += delta.x;
      }
      // Loaded even for a repeated glyph, because the slot's advance is needed each time.
      if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) {
        error_ = "glyph " + std::to_string(index) + " not rendered";
        return;
      }
      const FT_GlyphSlot slot = face->glyph;
      if (!rendered.count(index)) {
        const FT_Bitmap& bm = slot->bitmap;
        const std::size_t rowBytes = BytesPerLine1bpp(bm.width);
        // Rows top first at a pitch of at least a row; anything else is not ours to read.
        const bool readable = bm.pixel_mode == FT_PIXEL_MODE_MONO && bm.pitch >= 0 && std::size_t(bm.pitch) >= rowBytes;
        if (bm.width && bm.rows && !readable) {
          error_ = "glyph " + std::to_string(index) + " not a 1-bit top-down bitmap";
          return;
        }
        // The next load overwrites the slot, so the rows are copied out, without their pitch
        // padding. A blank glyph such as a space gets an empty vector.
        std::vector<BYTE> bits(rowBytes * bm.rows);
        for (unsigned y = 0; y < bm.rows; ++y)
          std::memcpy(bits.data() + y * rowBytes, bm.buffer + std::ptrdiff_t(y) * bm.pitch, rowBytes);
        // Bitmaps and glyphs grow together, so this one position serves both arrays.
        rendered.emplace(index, bitmaps_.size());
        bitmaps_.push_back(std::move(bits));
        GLYPHBITS gb;
        // FreeType measures the top upwards from the baseline while y here grows downwards: a top
        // of 12 becomes -12.
        gb.ptlOrigin = POINTL{slot->bitmap_left, -slot->bitmap_top};
        gb.sizlBitmap = SIZEL{LONG(bm.width), LONG(bm.rows)};
        glyphs_.push_back(gb);
      }
      placed.emplace_back(index, pen);
      // The pen stays in 26.6 so that rounding errors do not add up: pens 0, 480 and 960 land on
      // pixels 0, 8 and 15, not 16.
      pen += slot->advance.x;
      previous = index;
    }

    // The arrays are complete: now their addresses can be handed out.
    for (std::size_t k = 0; k < glyphs_.size(); ++k) glyphs_[k].aj = bitmaps_[k].empty() ? nullptr : bitmaps_[k].data();
    LONG cxMax = 0;
    for (const GLYPHBITS& gb : glyphs_) cxMax = std::max(cxMax, gb.sizlBitmap.cx);
    for (const auto& [index, x] : placed) {
      GLYPHPOS gp;
      gp.hg = index;
      // Points into glyphs_, which must not grow from here on.
      gp.pgb = &glyphs_[rendered.at(index)];
      gp.ptl = POINTL{LONG(origin.x + RoundF26Dot6(x)), origin.y};
      positions_.push_back(gp);
    }
    end_ = POINTL{LONG(origin.x + RoundF26Dot6(pen)), origin.y};

    str_.cGlyphs = ULONG(positions_.size());
    str_.pgp = positions_.empty() ? nullptr : positions_.data();
    str_.pwszOrg = text_.c_str();
    // Spans the pen's travel, not the ink. With the baseline at 100, an ascender of 768 and a
    // descender of -256 give rows 88 to 104.
    str_.rclBkGround = RECTL{origin.x, LONG(origin.y - RoundF26Dot6(face->size->metrics.ascender)), end_.x,
                             LONG(origin.y - RoundF26Dot6(face->size->metrics.descender))};
    fo_.iUniq = NextFontUniq();
    fo_.cxMax = ULONG(cxMax);
    fo_.flFontType = FO_GLYPHBITS;
    fo_.sizLogResPpi = SIZEL{font.dpi(), font.dpi()};
    // Pixels to points, rounded down: 16 pixels at 96 dpi are 12 points, 15 are 11.
    fo_.ulStyleSize = ULONG(font.pixelSize() * kPointsPerInch / font.dpi());
    // A borrowed address: the font keeps ownership, so it is valid only while the font lives.
    fo_.pvProducer = font.impl_.get();
    // Set last, so a run that stopped early is never marked good, though its arrays may be partly
    // filled.
    ok_ = true;
  } catch (const std::bad_alloc&) {
    error_ = "out of memory";
  }
}

}  // namespace rh5k::engine
