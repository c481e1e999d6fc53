// A memory device context for text and line drawing: a 1-bit canvas of the
// bitmap's size with a clip rectangle. It is made compatible with the
// screen, as a memory context is, so its device sizes say 96 dpi whatever
// resolution the bitmap is printed at; the callers' size factors were chosen
// for that.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ddi.h"

namespace rh5k::imaging::text {

// The screen a memory context is compatible with: HORZRES x VERTRES pixels
// on HORZSIZE x VERTSIZE millimetres, and its logical pixels per inch.
inline constexpr int kScreenHorzRes = 1920;
inline constexpr int kScreenHorzSizeMm = 508;
inline constexpr int kScreenVertRes = 1200;
inline constexpr int kScreenVertSizeMm = 317;
inline constexpr int kScreenLogPixels = 96;
// The resolution the canvas's bitmap is written at.
inline constexpr int kCanvasDpi = 600;

struct PointF {
  double x = 0;
  double y = 0;
};

// One text drawn, for callers that check what was drawn rather than pixels.
struct DrawnText {
  std::string text;  // UTF-8
  int x = 0;
  int y = 0;
  int height = 0;  // the font's cell height in pixels
  int escapement = 0;
};

class MemoryDC {
 public:
  // A white canvas; the clip rectangle is the whole canvas. Throws
  // std::bad_alloc when the pixels cannot be had.
  MemoryDC(int width, int height);

  int width() const { return width_; }
  int height() const { return height_; }

  // Clip rectangle (right and bottom exclusive), cut to the canvas.
  void SetClip(const RECTL& clip);
  void ResetClip();
  const RECTL& clip() const { return clip_; }

  void FillWhite();
  bool IsBlack(int x, int y) const;
  // Sets a pixel black when it lies inside the clip rectangle.
  void SetBlack(int x, int y);
  // Blackens the pixels whose centres lie inside the convex polygon, clipped.
  void FillConvexPolygon(const std::vector<PointF>& points);
  // A straight line of the pen's width from (x1, y1) towards (x2, y2), the
  // end point left out as a pen line leaves it; width 0 counts as 1.
  void Line(int x1, int y1, int x2, int y2, int penWidth);

  // Pixels top line first, (width + 7) / 8 bytes a line, most significant
  // bit leftmost, 1 = black.
  const std::vector<std::uint8_t>& bits() const { return bits_; }
  std::size_t stride() const { return stride_; }
  std::size_t CountBlack(const RECTL& area) const;

  // When set, every text drawn is also noted here.
  std::vector<DrawnText>* record = nullptr;

 private:
  int width_;
  int height_;
  std::size_t stride_;
  RECTL clip_;
  std::vector<std::uint8_t> bits_;
};

}  // namespace rh5k::imaging::text
