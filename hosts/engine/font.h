// Host-side text for the engine: a FreeType face found through fontconfig by
// family name ("Arial" finds Liberation Sans where that is installed), and
// glyph runs of 1-bit glyph bitmaps handed to EngTextOut as a STROBJ and
// FONTOBJ pair.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ddi.h"

namespace rh5k::engine {

// Largest em size in pixels a face is opened at.
inline constexpr int kMaxFontPixels = 8192;
// Resolution a face is assumed to serve unless told otherwise.
inline constexpr int kDefaultFontDpi = 600;

class Font {
 public:
  // Opens the face fontconfig picks for the family at pixelSize pixels per
  // em; ok() tells whether it worked, error() why not.
  Font(std::string_view family, int pixelSize, int dpi = kDefaultFontDpi);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  bool ok() const { return impl_ != nullptr; }
  const std::string& error() const { return error_; }
  const std::string& file() const { return file_; }
  int pixelSize() const { return pixelSize_; }
  int dpi() const { return dpi_; }

 private:
  friend class GlyphRun;
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string error_;
  std::string file_;
  int pixelSize_ = 0;
  int dpi_ = kDefaultFontDpi;
};

// The glyphs of a UTF-8 string laid out from a point on the baseline (device
// pixels), left to right by the glyphs' advances, kerned when asked. Owns
// every bitmap and array the STROBJ and FONTOBJ point at; not copyable or
// movable because they point into it.
class GlyphRun {
 public:
  GlyphRun(Font& font, std::string_view utf8, POINTL origin, bool kerning = false);
  GlyphRun(const GlyphRun&) = delete;
  GlyphRun& operator=(const GlyphRun&) = delete;

  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }
  STROBJ* str() { return &str_; }
  FONTOBJ* font() { return &fo_; }
  // Where the pen ends up after the last glyph.
  POINTL end() const { return end_; }

 private:
  bool ok_ = false;
  std::string error_;
  std::vector<std::vector<BYTE>> bitmaps_;
  std::vector<GLYPHBITS> glyphs_;
  std::vector<GLYPHPOS> positions_;
  std::u16string text_;
  STROBJ str_;
  FONTOBJ fo_;
  POINTL end_;
};

}  // namespace rh5k::engine
