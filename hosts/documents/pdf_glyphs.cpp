/*
 * Turns a character code and a matrix into a shared 1-bit bitmap in three steps: open the font,
 * find the glyph index, render or reuse the shape. FaceFor opens a font on first use and prepares
 * the table that leads from codes to glyph indices; a font that fails is remembered, so its
 * problem is reported once. Glyph then looks in a cache keyed by face, index, rounded matrix and
 * pen step before it asks FreeType. Since cache keys hold face addresses, bitmaps must leave the
 * cache together with their face, which EndPage sees to.
 */
#include "hosts/documents/pdf_glyphs.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <GfxFont.h>
#include <XRef.h>
#include <fofi/FoFiTrueType.h>
#include <goo/gmem.h>

#include <cmath>
#include <cstring>
#include <optional>

#include "foundation/bits.h"

namespace rh5k::documents {

namespace {

// FreeType's fixed-point units: sizes and positions count 64ths of a pixel, matrix entries
// 65536ths.
constexpr double kF26Dot6 = 64.0;
constexpr double kF16Dot16 = 65536.0;
// Glyphs smaller than this many pixels per em are not worth a bitmap;
// larger ones would be bigger than any page.
constexpr double kMinEmPixels = 0.05;
constexpr double kMaxEmPixels = 16384.0;
// Pens are placed to a quarter pixel; the matrix is told apart to 1/1024.
constexpr double kPenSteps = 4.0;
constexpr double kMatrixSteps = 1024.0;
constexpr unsigned kSimpleFontCodes = 256;

struct FaceCloser {
  void operator()(FT_Face face) const { FT_Done_Face(face); }
};

// The glyph indices of codes taken from a poppler map (gmalloc'd ints).
std::vector<int> TakeMap(int* map, int length) {
  // The map is copied and then released with poppler's own allocator; a null map gives an empty
  // vector, which Glyph takes as no map.
  std::vector<int> out;
  if (map && length > 0) out.assign(map, map + length);
  gfree(map);
  return out;
}

bool IsTrueType(GfxFontType t) {
  return t == fontTrueType || t == fontTrueTypeOT || t == fontCIDType2 || t == fontCIDType2OT;
}

std::string FontName(const GfxFont& font) {
  const std::optional<std::string>& name = font.getName();
  return name ? "'" + *name + "'" : "an unnamed font";
}

}  // namespace

// FreeType reads a memory face from data without copying it, so data is declared before face and
// outlives it on destruction.
struct PdfGlyphs::Face {
  std::vector<unsigned char> data;  // the font program FreeType reads from
  std::unique_ptr<FT_FaceRec_, FaceCloser> face;
  std::vector<int> codeToGid;        // empty: see byName / the code is the index
  std::vector<std::string> names;    // simple fonts without a map: glyph names by code
  bool failed = false;
};

void PdfGlyphs::LibraryDeleter::operator()(void* library) const {
  FT_Done_FreeType(static_cast<FT_Library>(library));
}

PdfGlyphs::PdfGlyphs() {
  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib) == 0) library_.reset(lib);
}

// Defined here, where Face is complete. The library is the first member and so goes last, after
// the faces opened from it.
PdfGlyphs::~PdfGlyphs() = default;

// Bitmaps go before their faces: a later face allocated at the same address would otherwise match
// the old keys. Callers that still share a bitmap keep it.
void PdfGlyphs::EndPage() {
  for (auto it = glyphs_.begin(); it != glyphs_.end();) {
    bool byAddress = false;
    for (const auto& [key, face] : byAddress_) byAddress |= face.get() == std::get<0>(it->first);
    it = byAddress ? glyphs_.erase(it) : std::next(it);
  }
  byAddress_.clear();
}

PdfGlyphs::Face* PdfGlyphs::FaceFor(GfxFont& font, XRef* xref) {
  const Ref id = *font.getID();
  std::unique_ptr<Face>& slot = id.num >= 0 ? byRef_[{id.num, id.gen}] : byAddress_[&font];
  // A slot that is already filled answers at once, also for a failed font, so no second message is
  // added.
  if (slot) return slot->failed ? nullptr : slot.get();
  slot = std::make_unique<Face>();
  Face& f = *slot;
  auto fail = [&](const std::string& why) -> Face* {
    f.failed = true;
    problems_.push_back("text in " + FontName(font) + " is left out: " + why);
    return nullptr;
  };
  if (!library_) return fail("FreeType did not start");
  std::optional<GfxFontLoc> loc = font.locateFont(xref, nullptr);
  if (!loc) return fail("neither embedded nor found on this system");
  auto lib = static_cast<FT_Library>(library_.get());
  FT_Face face = nullptr;
  std::unique_ptr<FoFiTrueType> trueType;
  if (loc->locType == gfxFontLocEmbedded) {
    std::optional<std::vector<unsigned char>> data = font.readEmbFontFile(xref);
    if (!data || data->empty()) return fail("its embedded program cannot be read");
    f.data = std::move(*data);
    // Opened from the member, not the local buffer, because the bytes must stay in place as long
    // as the face.
    if (FT_New_Memory_Face(lib, f.data.data(), static_cast<FT_Long>(f.data.size()), 0, &face) != 0)
      return fail("FreeType cannot read its embedded program");
    if (IsTrueType(loc->fontType) || loc->fontType == fontCIDType0COT)
      trueType = FoFiTrueType::make(f.data.data(), static_cast<int>(f.data.size()));
  } else if (loc->locType == gfxFontLocExternal) {
    if (FT_New_Face(lib, loc->path.c_str(), loc->fontNum, &face) != 0)
      return fail("FreeType cannot read " + loc->path);
    if (IsTrueType(loc->fontType) || loc->fontType == fontCIDType0COT)
      trueType = FoFiTrueType::load(loc->path.c_str(), loc->fontNum);
  } else {
    return fail("it is a printer-resident font");
  }
  // No return above leaves an open face behind; from here on the slot owns it.
  f.face.reset(face);

  if (!font.isCIDFont()) {
    auto& simple = static_cast<Gfx8BitFont&>(font);
    if (IsTrueType(loc->fontType) && trueType) {
      f.codeToGid = TakeMap(simple.getCodeToGIDMap(trueType.get()), kSimpleFontCodes);
    } else {
      char** enc = simple.getEncoding();
      // Sized even without an encoding, so that Glyph takes the route by name and then falls back
      // to the face's character map.
      f.names.resize(kSimpleFontCodes);
      for (unsigned c = 0; c < kSimpleFontCodes; ++c)
        if (enc && enc[c]) f.names[c] = enc[c];
    }
  } else {
    auto& cid = static_cast<GfxCIDFont&>(font);
    if (IsTrueType(loc->fontType)) {
      // A map given by the PDF wins. A substituted system font orders its glyphs in its own way,
      // so its codes need poppler's map instead.
      if (cid.getCIDToGID() && cid.getCIDToGIDLen() > 0) {
        f.codeToGid.assign(cid.getCIDToGID(), cid.getCIDToGID() + cid.getCIDToGIDLen());
      } else if (loc->locType == gfxFontLocExternal && trueType) {
        int length = 0;
        int* map = cid.getCodeToGIDMap(trueType.get(), &length);
        f.codeToGid = TakeMap(map, length);
      }
    } else if (loc->fontType == fontCIDType0COT && trueType && trueType->isOpenTypeCFF()) {
      int length = 0;
      int* map = trueType->getCIDToGIDMap(&length);
      f.codeToGid = TakeMap(map, length);
    }
    // Otherwise CIDs are the glyph indices, as in a CID-keyed CFF program.
  }
  return &f;
}

std::shared_ptr<const GlyphBitmap> PdfGlyphs::Glyph(GfxFont& font, XRef* xref, unsigned code,
                                                    const double m[4], double fracX, double fracY) {
  Face* f = FaceFor(font, xref);
  if (!f) return nullptr;
  FT_Face face = f->face.get();

  FT_UInt gid = code;
  if (!f->codeToGid.empty()) {
    // Codes beyond the map or without an entry become index 0, the font's missing-glyph shape.
    gid = code < f->codeToGid.size() && f->codeToGid[code] > 0 ? FT_UInt(f->codeToGid[code]) : 0;
  } else if (!f->names.empty()) {
    gid = 0;
    if (code < f->names.size() && !f->names[code].empty())
      gid = FT_Get_Name_Index(face, const_cast<char*>(f->names[code].c_str()));
    if (gid == 0) gid = FT_Get_Char_Index(face, code);
  }

  // The longer axis serves as the size, so a stretched or slanted glyph keeps its other axis as a
  // smaller part of the matrix.
  const double em = std::max(std::hypot(m[0], m[1]), std::hypot(m[2], m[3]));
  // Written as a negated range so that NaN is refused too; no problem is recorded for this.
  if (!(em >= kMinEmPixels && em <= kMaxEmPixels)) return nullptr;
  // A fraction of 0.6 gives step 2, so the pen is drawn at 0.5.
  const int penX = static_cast<int>(std::floor(fracX * kPenSteps));
  const int penY = static_cast<int>(std::floor(fracY * kPenSteps));
  const GlyphKey key{f, gid, std::lround(m[0] * kMatrixSteps), std::lround(m[1] * kMatrixSteps),
                     std::lround(m[2] * kMatrixSteps), std::lround(m[3] * kMatrixSteps), penX, penY};
  if (auto found = glyphs_.find(key); found != glyphs_.end()) return found->second;

  // The em is set as a size in 26.6 pixels and the rest of the matrix, y
  // turned up for FreeType, as its transform.
  const FT_F26Dot6 size = std::max<FT_F26Dot6>(1, std::lround(em * kF26Dot6));
  // Taken back from the rounded size, so the matrix makes up for what rounding changed. With m =
  // 12, 0, 0, -12 the size is 768, the scale 12 and the matrix the identity.
  const double scale = size / kF26Dot6;
  auto fixed = [&](double v) { return static_cast<FT_Fixed>(std::lround(v / scale * kF16Dot16)); };
  FT_Matrix matrix{fixed(m[0]), fixed(m[2]), fixed(-m[1]), fixed(-m[3])};
  FT_Vector delta{static_cast<FT_Pos>(std::lround(penX / kPenSteps * kF26Dot6)),
                  static_cast<FT_Pos>(-std::lround(penY / kPenSteps * kF26Dot6))};
  auto glyph = std::make_shared<GlyphBitmap>();
  // At 72 dpi a point is a pixel, so the size counts directly in pixels.
  if (FT_Set_Char_Size(face, 0, size, 72, 72) == 0) {
    FT_Set_Transform(face, &matrix, &delta);
    // Embedded bitmaps could not follow the matrix, and hinting would shift outlines, so both are
    // off.
    if (FT_Load_Glyph(face, gid, FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) == 0 &&
        FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO) == 0) {
      const FT_Bitmap& bm = face->glyph->bitmap;
      const std::size_t rowBytes = BytesPerLine1bpp(bm.width);
      if (bm.pixel_mode == FT_PIXEL_MODE_MONO && bm.width && bm.rows &&
          static_cast<std::size_t>(std::abs(bm.pitch)) >= rowBytes) {
        // FreeType measures the top upwards from the baseline while the bitmap's y runs down: a
        // top of 9 becomes -9.
        glyph->origin = POINTL{face->glyph->bitmap_left, -face->glyph->bitmap_top};
        glyph->size = SIZEL{static_cast<LONG>(bm.width), static_cast<LONG>(bm.rows)};
        glyph->bits.resize(rowBytes * bm.rows);
        for (unsigned y = 0; y < bm.rows; ++y) {
          // A negative pitch stores the rows bottom first.
          const unsigned from = bm.pitch >= 0 ? y : bm.rows - 1 - y;
          std::memcpy(glyph->bits.data() + y * rowBytes,
                      bm.buffer + static_cast<std::ptrdiff_t>(from) * std::abs(bm.pitch), rowBytes);
        }
      }
    }
    // The face is shared by later glyphs, so the transform is not left set on it.
    FT_Set_Transform(face, nullptr, nullptr);
  }
  // Stored even when nothing was rendered, so a space or a failing glyph is not tried again under
  // the same key.
  glyphs_.emplace(key, glyph);
  return glyph;
}

}  // namespace rh5k::documents
