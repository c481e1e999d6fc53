// Fonts for the memory device context: a face found by name through
// fontconfig ("Arial" finds a metric-compatible face such as Liberation
// Sans), opened with FreeType at a cell or character height in pixels, and
// texts measured and drawn with it, rotated by the font's escapement. Bold
// and italic are synthesised when the face found has no such style;
// underline and strike-out are drawn as bars along the text.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "imaging/text_canvas.h"
#include "platform/ddi.h"

namespace rh5k::imaging::text {

inline constexpr int kWeightThin = 100;
inline constexpr int kWeightNormal = 400;
inline constexpr int kWeightBold = 700;
// Heights beyond this many pixels are refused rather than rendered.
inline constexpr int kMaxFontPixels = 32767;

// A font as it is asked for.
struct LogFont {
  int height = 0;      // > 0 cell height, < 0 character height, in pixels
  int width = 0;       // average character width; 0: the face's own
  int escapement = 0;  // tenths of a degree, counter-clockwise
  int weight = kWeightNormal;
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;
  std::string face;
};

struct TextMetrics {
  int height = 0;  // ascent + descent
  int ascent = 0;
  int descent = 0;
  int aveCharWidth = 0;
};

class TextFont {
 public:
  // Null with `error` set when no face is found or the size is out of range.
  static std::unique_ptr<TextFont> Create(const LogFont& lf, std::string& error);
  ~TextFont();
  TextFont(const TextFont&) = delete;
  TextFont& operator=(const TextFont&) = delete;

  const LogFont& logFont() const { return lf_; }
  const TextMetrics& metrics() const { return metrics_; }
  const std::string& file() const { return file_; }

  // The text's extent unrotated: the advances' sum by the cell height.
  // Control characters take no room and draw nothing.
  SIZEL Measure(std::string_view utf8);
  // Draws in black with (x, y) the top left corner of the text's cell, the
  // text turned about it by the escapement; clipped by the context.
  void Draw(MemoryDC& dc, int x, int y, std::string_view utf8);

 private:
  struct Impl;
  struct Glyph;
  TextFont();
  const Glyph* Render(unsigned index);
  double Advance(unsigned index);

  std::unique_ptr<Impl> impl_;
  LogFont lf_;
  TextMetrics metrics_;
  std::string file_;
};

}  // namespace rh5k::imaging::text
