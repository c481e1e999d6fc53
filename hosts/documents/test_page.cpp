/*
 * Builds a one-page display list that exercises text, lines, hatches, patterns, solid colours,
 * pictures, raster operations and filled paths. BuildTestPage sets the paper size and passes the
 * page through one section function after another, roughly from top to bottom. Each section
 * appends to page.ops, and the order matters where shapes overlap, since later operations fall on
 * earlier ones. Positions are fixed page pixels, while text sizes start in points and are
 * converted.
 */
#include "hosts/documents/test_page.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <utility>

#include "render/pattern_classes.h"

namespace rh5k::documents {

namespace {

// 210 by 297 mm in points.
constexpr double kA4WidthPt = 595.276;
constexpr double kA4HeightPt = 841.89;
constexpr int kPointsPerInch = 72;
// Left and right edges shared by the sections, in pixels.
constexpr LONG kLeft = 300;
constexpr LONG kRight = 4600;

// Multiplies before dividing to keep precision: at 600 dpi, 8 points give 4800 / 72 = 66 pixels,
// whereas dividing first would give 64. The remainder is dropped.
int PointsToPixels(int points) { return points * kTestPageDpi / kPointsPerInch; }

void Text(DisplayPage& page, LONG x, LONG y, int points, const std::string& text,
          ULONG colour = kRgbBlack) {
  page.ops.push_back(TextOp{kTestPageFont, PointsToPixels(points), {x, y}, text, colour});
}

void Box(DisplayPage& page, RECTL r, const BrushSpec& brush, ROP4 rop = ROP4_PATCOPY) {
  page.ops.push_back(RectOp{r, brush, rop});
}

// The rows of the first pattern of a class in the driver's table.
const std::array<BYTE, kBrushPatternRows>& RowsOfClass(int patternClass) {
  return std::find_if(kPatternClasses.begin(), kPatternClasses.end(),
                      [&](const PatternClassRows& p) { return p.patternClass == patternClass; })
      ->rows;
}

Figure Line(double x0, double y, double x1) { return Figure{{{x0, y}, {x1, y}}, false}; }

void TextSection(DisplayPage& page) {
  Text(page, kLeft, 700, 48, "rh5k test page");
  LONG y = 950;
  for (int points : {8, 12, 24}) {
    Text(page, kLeft, y, points,
         std::to_string(points) + " pt: The quick brown fox jumps over the lazy dog 0123456789");
    // Moves on by the text height plus a gap of 60: at 600 dpi the 12 point line starts at 950 +
    // 66 + 60 = 1076.
    y += PointsToPixels(points) + 60;
  }
}

// Widths 1 to 16 pixels, then each dash style at two widths. Edges fall on
// whole pixels so every line has one exact form.
void LineSection(DisplayPage& page) {
  constexpr LONG kTop = 1450;
  constexpr LONG kPitch = 60;
  for (int w = 1; w <= 16; ++w) {
    // The centre sits half a width below the line's top edge. For w = 3 it is 1570 + 1.5 = 1571.5,
    // so the stroke covers exactly rows 1570 to 1572.
    const double y = kTop + (w - 1) * kPitch + w / 2.0;
    page.ops.push_back(StrokeOp{{Line(kLeft, y, 2300)}, kRgbBlack, float(w), JOIN_MITER,
                                ENDCAP_BUTT, {}});
  }
  const std::vector<std::vector<float>> styles = {
      {}, {48, 24}, {8, 8}, {48, 16, 8, 16}};  // solid, dash, dot, dash-dot
  LONG y = kTop;
  for (const auto& dashes : styles) {
    // Eight lines at a pitch of 110 put the last at 2220, clear of the hatches that start at 2500.
    for (int w : {2, 8}) {
      page.ops.push_back(StrokeOp{{Line(2600, y + w / 2.0, kRight)}, kRgbBlack, float(w),
                                  JOIN_MITER, ENDCAP_BUTT, dashes});
      y += 110;
    }
  }
}

void HatchSection(DisplayPage& page) {
  for (ULONG style = HS_HORIZONTAL; style < HS_DDI_MAX; ++style) {
    // The style number picks the column: style 2 runs from 1700 to 2300, leaving 100 pixels before
    // the next.
    const LONG x = kLeft + LONG(style) * 700;
    Box(page, RECTL{x, 2500, x + 600, 3000}, BrushSpec::Hatch(style, kRgbBlack));
  }
}

void PatternSection(DisplayPage& page) {
  LONG x = kLeft;
  for (const PatternClassRows& p : kPatternClasses) {
    Box(page, RECTL{x, 3150, x + 340, 3550}, BrushSpec::Pattern(p.rows));
    x += 380;
  }
  // The sparse dot class in red and white is darkened before dithering.
  Box(page, RECTL{kLeft, 3600, kRight, 3700},
      BrushSpec::Pattern(RowsOfClass(kPatternClassSparseLast), kRgbRed, kRgbWhite));
}

void SolidSection(DisplayPage& page) {
  // In drawing order: the white box lies on the black one before it.
  constexpr struct {
    RECTL box;
    ULONG colour;
  } kSolids[] = {
      {{kLeft, 4000, 900, 4500}, kRgbBlack},  {{1000, 4000, 1600, 4500}, kRgbGrey},
      {kTestPageRedBox, kRgbRed},             {{2400, 4000, 3300, 4500}, kRgbBlack},
      {{2600, 4100, 3100, 4400}, kRgbWhite},  {{3400, 4000, kRight, 4500}, kRgbBlack},
  };
  for (const auto& solid : kSolids) Box(page, solid.box, BrushSpec::Solid(solid.colour));
  // Must follow the boxes: the white text shows only against the last black one, which spans 3400
  // to 4600.
  Text(page, 3480, 4300, 24, "White on black", kRgbWhite);
  Text(page, kLeft, 4700, 24, "Red text on the red plane", kRgbRed);
  page.ops.push_back(GradientOp{RECTL{kLeft, 4800, kRight, 5100}, kRgbBlack, kRgbWhite});
}

// A smooth picture: colour ramps with a shaded disc.
ImageOp Picture(RECTL dest, LONG width, LONG height) {
  ImageOp image{dest, width, height, {}};
  image.bgr.reserve(std::size_t(width) * height * 3);
  const double cx = width / 2.0, cy = height / 2.0, radius = width / 3.0;
  for (LONG y = 0; y < height; ++y)
    for (LONG x = 0; x < width; ++x) {
      // x and y stay below width and height, so the ramps stay below 255 and fit a BYTE when
      // truncated.
      double r = 255.0 * x / width, g = 255.0 * y / height, b = 160;
      const double d = std::hypot(x - cx, y - cy);
      if (d < radius) {
        // Falls from 1.0 at the centre towards 0.2 at the rim, so the disc stays visible against
        // the ramps.
        const double shade = 1.0 - 0.8 * d / radius;
        r = 230 * shade;
        g = 190 * shade;
        b = 60 * shade;
      }
      // Blue goes first, as the bgr buffer expects.
      image.bgr.push_back(BYTE(b));
      image.bgr.push_back(BYTE(g));
      image.bgr.push_back(BYTE(r));
    }
  return image;
}

void PictureAndRopSection(DisplayPage& page) {
  // Each sample is enlarged to 2 by 2 pixels here, while the next picture maps one to one.
  page.ops.push_back(Picture(RECTL{kLeft, 5250, kLeft + 1000, 6250}, 500, 500));
  page.ops.push_back(Picture(RECTL{1450, 5250, 1850, 5650}, 400, 400));
  // Raster operations over a cross-hatched background.
  Box(page, RECTL{2200, 5250, kRight, 6250}, BrushSpec::Hatch(HS_DIAGCROSS, kRgbBlack));
  const BrushSpec dots = BrushSpec::Pattern(RowsOfClass(kPatternClassSparseFirst));
  // Both bytes of each code are equal, so foreground and background get the same operation. The
  // last one ignores its brush, as inverting the destination needs no pattern.
  const std::pair<BrushSpec, ROP4> samples[] = {
      {dots, 0x5A5A /* D xor P */},
      {dots, 0xA0A0 /* D and P */},
      {dots, 0xFAFA /* D or P */},
      {BrushSpec::Solid(kRgbBlack), 0x5555 /* not D */},
  };
  // Four boxes at a pitch of 570 end at 4510, inside the hatched background, which must already be
  // drawn for the operations to have something to combine with.
  LONG x = 2300;
  for (const auto& [brush, rop] : samples) {
    Box(page, RECTL{x, 5350, x + 500, 6150}, brush, rop);
    x += 570;
  }
}

void PathSection(DisplayPage& page) {
  Figure star;
  const double cx = 550, cy = 6600, outer = 250, inner = 100;
  for (int i = 0; i < 10; ++i) {
    // Ten corners 36 degrees apart, alternating between outer and inner radius. Subtracting a
    // quarter turn puts the first at the top, (550, 6350), since y grows downwards.
    const double angle = std::numbers::pi * i / 5 - std::numbers::pi / 2;
    const double r = (i % 2) ? inner : outer;
    star.points.push_back({cx + r * std::cos(angle), cy + r * std::sin(angle)});
  }
  page.ops.push_back(FillPathOp{{star}, BrushSpec::Solid(kRgbBlack), false});
  // Corners at fractions of a pixel, unlike the whole-pixel edges of the boxes, so the fill has to
  // decide which pixels the slanted edges take in.
  page.ops.push_back(FillPathOp{{Figure{{{1000.3, 6850.2}, {1250.6, 6350.7}, {1500.1, 6850.2}}, true}},
                                BrushSpec::Solid(kRgbRed), false});
  Text(page, 2200, 6700, 12, "Printed through the driver's drawing hooks at 600 dpi");
}

}  // namespace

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

}  // namespace rh5k::documents
