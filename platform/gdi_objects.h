// The objects behind the drawing handles (gdi.h), shared by the surface and
// text parts of the layer.
#pragma once
#include <memory>
#include <string>

#include "platform/gdi.h"

struct GdiObject {
  enum class Kind { Bitmap, Pen, Brush, Font };
  explicit GdiObject(Kind k) : kind(k) {}
  virtual ~GdiObject() = default;
  Kind kind;
  bool stock = false;
  int selections = 0;  // contexts that hold it selected
};

namespace rh5k::platform::gdi {

struct Bitmap : GdiObject {
  Bitmap() : GdiObject(Kind::Bitmap) {}
  Surface surface;
};
struct Pen : GdiObject {
  Pen() : GdiObject(Kind::Pen) {}
  int style = PS_SOLID;
  int width = 1;
  COLORREF colour = 0;
};
struct Brush : GdiObject {
  Brush() : GdiObject(Kind::Brush) {}
  bool hollow = false;
  COLORREF colour = 0xFFFFFF;
};
struct FontFace;  // the opened face (gdi_text.cpp)
struct Font : GdiObject {
  Font() : GdiObject(Kind::Font) {}
  ~Font() override;
  LOGFONTA lf{};
  std::shared_ptr<FontFace> face;  // opened on first use
};

// Draws a text run on a surface with (x, y) the top left of its cell;
// transparent background. Returns the extent; draws nothing when draw is false.
SIZE TextRun(Font& font, Surface* surface, int x, int y, const std::string& text, COLORREF colour,
             bool draw);
TEXTMETRICA FontMetrics(Font& font);

}  // namespace rh5k::platform::gdi
