// Glyphs of a PDF's fonts as 1-bit bitmaps: the embedded font program, or
// the system font poppler substitutes, opened by FreeType and rendered
// through the glyph's device matrix, each shape rendered once and shared.
#pragma once
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "hosts/documents/display_list.h"

class GfxFont;
class XRef;

namespace rh5k::documents {

class PdfGlyphs {
 public:
  PdfGlyphs();
  ~PdfGlyphs();
  PdfGlyphs(const PdfGlyphs&) = delete;
  PdfGlyphs& operator=(const PdfGlyphs&) = delete;

  // The glyph of code (a character code; a CID for composite fonts) drawn
  // through m, the 2x2 matrix from text space to device pixels (y down),
  // from a pen at the given fraction of a pixel right of and below a whole
  // pixel. Null when the font cannot be used; the reason is kept once per
  // font in Problems().
  std::shared_ptr<const GlyphBitmap> Glyph(GfxFont& font, XRef* xref, unsigned code,
                                           const double m[4], double fracX, double fracY);

  const std::vector<std::string>& Problems() const { return problems_; }

  // Fonts that have no object number are known only by their address, which
  // a later page may reuse: they are forgotten when a page ends.
  void EndPage();

 private:
  struct Face;
  Face* FaceFor(GfxFont& font, XRef* xref);

  struct LibraryDeleter {
    void operator()(void* library) const;
  };
  std::unique_ptr<void, LibraryDeleter> library_;
  std::map<std::pair<int, int>, std::unique_ptr<Face>> byRef_;
  std::map<const GfxFont*, std::unique_ptr<Face>> byAddress_;
  using GlyphKey = std::tuple<const Face*, unsigned, long, long, long, long, int, int>;
  std::map<GlyphKey, std::shared_ptr<const GlyphBitmap>> glyphs_;
  std::vector<std::string> problems_;
};

}  // namespace rh5k::documents
