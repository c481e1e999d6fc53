/*
 * Builds one A4 page as a list of drawing operations covering text, strokes, fills, gradients,
 * images, raster operations and paths. Each section function appends to the shared page and keeps
 * to its own range of y, from text at the top to paths at the bottom. Overlapping items depend on
 * their order in the list. Paper size is in points, while the operations use pixels at
 * kTestPageDpi.
 */
#include "hosts/print/test_page.h"

#include <cmath>
#include <numbers>
#include <string>

namespace rh5k::print {

namespace {

// At 600 dpi the sheet is about 4960 by 7015 pixels, so the span from kLeft to kRight leaves a
// margin on both sides.
constexpr double kA4WidthPt = 595.276;
constexpr double kA4HeightPt = 841.89;
constexpr int kPointsPerInch = 72;
constexpr LONG kLeft = 300;
constexpr LONG kRight = 4600;

// Multiplying first keeps precision in integer arithmetic: at 600 dpi, 8 points give 4800 / 72 =
// 66, while dividing first would turn the scale into 8 and give 64.
int PointsToPixels(int points) { return points * kTestPageDpi / kPointsPerInch; }

void Text(DisplayPage& page, LONG x, LONG y, int points, const std::string& text,
          ULONG colour = kRgbBlack) {
  page.ops.push_back(TextOp{kTestPageFont, PointsToPixels(points), {x, y}, text, colour});
}

void Box(DisplayPage& page, RECTL r, const BrushSpec& brush, ROP4 rop = ROP4_PATCOPY) {
  page.ops.push_back(RectOp{r, brush, rop});
}

Figure Line(double x0, double y, double x1) { return Figure{{{x0, y}, {x1, y}}, false}; }

void TextSection(DisplayPage& page) {
  Text(page, kLeft, 700, 48, "rh5k test page");
  LONG y = 950;
  for (int points : {8, 12, 24}) {
    Text(page, kLeft, y, points,
         std::to_string(points) + " pt: The quick brown fox jumps over the lazy dog 0123456789");
    // The step grows with the size just drawn, so larger text does not run into the next line: at
    // 600 dpi the three lines are placed at y 950, 1076 and 1236.
    y += PointsToPixels(points) + 60;
  }
}

// Widths 1 to 16 pixels, then each dash style at two widths. Edges fall on
// whole pixels so every line has one exact form.
void LineSection(DisplayPage& page) {
  constexpr LONG kTop = 1450;
  constexpr LONG kPitch = 60;
  for (int w = 1; w <= 16; ++w) {
    // A stroke is centred on its path, so half the width is added to put its upper edge on a whole
    // pixel. Width 1 is centred at 1450.5 and covers 1450 to 1451; width 16 is centred at 2358 and
    // covers 2350 to 2366.
    const double y = kTop + (w - 1) * kPitch + w / 2.0;
    page.ops.push_back(StrokeOp{{Line(kLeft, y, 2300)}, kRgbBlack, float(w), JOIN_MITER,
                                ENDCAP_BUTT, {}});
  }
  const std::vector<std::vector<float>> styles = {
      {}, {48, 24}, {8, 8}, {48, 16, 8, 16}};  // solid, dash, dot, dash-dot
  LONG y = kTop;
  for (const auto& dashes : styles) {
    for (int w : {2, 8}) {
      page.ops.push_back(StrokeOp{{Line(2600, y + w / 2.0, kRight)}, kRgbBlack, float(w),
                                  JOIN_MITER, ENDCAP_BUTT, dashes});
      // Four styles at two widths make eight lines, the last starting at 2220, clear of the
      // hatches at 2500.
      y += 110;
    }
  }
}

void HatchSection(DisplayPage& page) {
  // HS_DDI_MAX is one past the last hatch style. The style number also sets the column, so style 5
  // sits at x 3800 to 4400.
  for (ULONG style = HS_HORIZONTAL; style < HS_DDI_MAX; ++style) {
    const LONG x = kLeft + LONG(style) * 700;
    Box(page, RECTL{x, 2500, x + 600, 3000}, BrushSpec::Hatch(style, kRgbBlack));
  }
}

void PatternSection(DisplayPage& page) {
  LONG x = kLeft;
  for (const PatternSample& p : TestPagePatterns()) {
    Box(page, RECTL{x, 3150, x + 340, 3550}, BrushSpec::Pattern(p.rows));
    // Ten samples end at x 4060. The row has room for one more before kRight; a twelfth would
    // reach 4820.
    x += 380;
  }
  // The sparse dot class in red and white is darkened before dithering.
  Box(page, RECTL{kLeft, 3600, kRight, 3700},
      BrushSpec::Pattern(TestPagePatterns().back().rows, kRgbRed, kRgbWhite));
}

void SolidSection(DisplayPage& page) {
  Box(page, RECTL{kLeft, 4000, 900, 4500}, BrushSpec::Solid(kRgbBlack));
  Box(page, RECTL{1000, 4000, 1600, 4500}, BrushSpec::Solid(kRgbGrey));
  Box(page, kTestPageRedBox, BrushSpec::Solid(kRgbRed));
  Box(page, RECTL{2400, 4000, 3300, 4500}, BrushSpec::Solid(kRgbBlack));
  // Drawn after the black box around it, which leaves a black frame 200 pixels wide at the sides
  // and 100 at top and bottom.
  Box(page, RECTL{2600, 4100, 3100, 4400}, BrushSpec::Solid(kRgbWhite));
  Box(page, RECTL{3400, 4000, kRight, 4500}, BrushSpec::Solid(kRgbBlack));
  // White text shows only because the black box beneath it is already in the list.
  Text(page, 3480, 4300, 24, "White on black", kRgbWhite);
  Text(page, kLeft, 4700, 24, "Red text on the red plane", kRgbRed);
  page.ops.push_back(GradientOp{RECTL{kLeft, 4800, kRight, 5100}, kRgbBlack, kRgbWhite});
}

// A smooth picture: colour ramps with a shaded disc.
ImageOp Picture(RECTL dest, LONG width, LONG height) {
  ImageOp image{dest, width, height, {}};
  // Three bytes per pixel with no row padding; the cast comes first so the product is computed in
  // size_t.
  image.bgr.reserve(std::size_t(width) * height * 3);
  const double cx = width / 2.0, cy = height / 2.0, radius = width / 3.0;
  for (LONG y = 0; y < height; ++y)
    for (LONG x = 0; x < width; ++x) {
      // Dividing by the full width or height keeps the ramps below 255, so the BYTE casts cannot
      // overflow: at width 500 the last column gives 254.49, stored as 254.
      double r = 255.0 * x / width, g = 255.0 * y / height, b = 160;
      const double d = std::hypot(x - cx, y - cy);
      if (d < radius) {
        // Brightness falls from 1.0 at the centre to just above 0.2 at the rim, so red goes from
        // 230 to about 46.
        const double shade = 1.0 - 0.8 * d / radius;
        r = 230 * shade;
        g = 190 * shade;
        b = 60 * shade;
      }
      image.bgr.push_back(BYTE(b));
      image.bgr.push_back(BYTE(g));
      image.bgr.push_back(BYTE(r));
    }
  return image;
}

void PictureAndRopSection(DisplayPage& page) {
  // A 500-pixel image on a 1000-pixel square is enlarged twofold; the next one maps its pixels one
  // to one.
  page.ops.push_back(Picture(RECTL{kLeft, 5250, kLeft + 1000, 6250}, 500, 500));
  page.ops.push_back(Picture(RECTL{1450, 5250, 1850, 5650}, 400, 400));
  // Raster operations over a cross-hatched background.
  Box(page, RECTL{2200, 5250, kRight, 6250}, BrushSpec::Hatch(HS_DIAGCROSS, kRgbBlack));
  const BrushSpec dots = BrushSpec::Pattern(TestPagePatterns()[6].rows);
  // Both bytes of each code are equal, so foreground and background mix alike and no mask is
  // needed. The results depend on the destination, so the hatched background must come first.
  const ROP4 rops[] = {0x5A5A /* D xor P */, 0xA0A0 /* D and P */, 0xFAFA /* D or P */};
  LONG x = 2300;
  for (ROP4 rop : rops) {
    Box(page, RECTL{x, 5350, x + 500, 6150}, dots, rop);
    x += 570;
  }
  // The loop leaves x at 4010, so this fourth box ends at 4510, inside the background. The
  // operation ignores the brush and inverts what is there.
  Box(page, RECTL{x, 5350, x + 500, 6150}, BrushSpec::Solid(kRgbBlack), 0x5555 /* not D */);
}

void PathSection(DisplayPage& page) {
  Figure star;
  const double cx = 550, cy = 6600, outer = 250, inner = 100;
  for (int i = 0; i < 10; ++i) {
    // Ten points lie 36 degrees apart, alternating outer and inner radius. Subtracting a quarter
    // turn puts the first at (550, 6350), the top, because y grows downwards.
    const double angle = std::numbers::pi * i / 5 - std::numbers::pi / 2;
    const double r = (i % 2) ? inner : outer;
    star.points.push_back({cx + r * std::cos(angle), cy + r * std::sin(angle)});
  }
  page.ops.push_back(FillPathOp{{star}, BrushSpec::Solid(kRgbBlack), false});
  page.ops.push_back(FillPathOp{{Figure{{{1000.3, 6850.2}, {1250.6, 6350.7}, {1500.1, 6850.2}}, true}},
                                BrushSpec::Solid(kRgbRed), false});
  Text(page, 2200, 6700, 12, "Printed through the driver's drawing hooks at 600 dpi");
}

}  // namespace

// Built once, on first call, and valid until the program exits. Order matters: the raster
// operation boxes use entry 6 and the red and white strip uses the last entry, so inserting or
// appending samples can change those drawings.
const std::vector<PatternSample>& TestPagePatterns() {
  static const std::vector<PatternSample> patterns = {
      {0, {0x7F, 0xBF, 0xDF, 0xEF, 0xF7, 0xFB, 0xFD, 0xFE}},
      {0, {0x77, 0xBB, 0xDD, 0xEE, 0x77, 0xBB, 0xDD, 0xEE}},
      {1, {0xEE, 0xDD, 0xBB, 0x77, 0x77, 0xBB, 0xDD, 0xEE}},
      {1, {0xF7, 0xFB, 0xFD, 0xFE, 0x7F, 0xBF, 0xDF, 0xEF}},
      {2, {0x77, 0xAA, 0xDD, 0xAA, 0x77, 0xAA, 0xDD, 0xAA}},
      {2, {0x7E, 0xAD, 0xDA, 0xE7, 0xE7, 0xDA, 0xAD, 0x7E}},
      {255, {0x7F, 0xFF, 0xFF, 0xFF, 0xF7, 0xFF, 0xFF, 0xFF}},
      {256, {0x7F, 0xFF, 0xF7, 0xFF, 0x7F, 0xFF, 0xF7, 0xFF}},
      {257, {0x77, 0xFF, 0xDD, 0xFF, 0x77, 0xFF, 0xDD, 0xFF}},
      {258, {0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD}},
  };
  return patterns;
}

DisplayPage BuildTestPage() {
  DisplayPage page;
  page.paper.widthPt = kA4WidthPt;
  page.paper.heightPt = kA4HeightPt;
  TextSection(page);
  LineSection(page);
  HatchSection(page);
  PatternSection(page);
  SolidSection(page);
  PictureAndRopSection(page);
  PathSection(page);
  return page;
}

}  // namespace rh5k::print
