// Strokes: widths through the pen transform, caps, joins, styles, and
// cosmetic lines.
#include <vector>

#include "engine/path_test_util.h"
#include "hosts/engine/path.h"

namespace rh5k::engine::test {
namespace {

// Draws lines and shapes on small canvases and checks which pixels take ink. Geometric fills in
// the attributes of a wide pen and Stroke paints a path with them in black, unclipped, so a test
// varies just the attribute it is about. Results are read along one row or column, at single
// telling pixels or as a total count. The last tests call EngLineTo and EngStrokeAndFillPath
// directly, for cosmetic segments and for an outline over a filled interior.
LINEATTRS Geometric(float width, ULONG cap = ENDCAP_BUTT, ULONG join = JOIN_MITER) {
  LINEATTRS la;
  la.fl = LA_GEOMETRIC;
  la.elWidth = width;
  la.iEndCap = cap;
  la.iJoin = join;
  return la;
}

// The attributes are taken by value, but a style array is still reached through its pointer and
// must outlive the call.
BOOL Stroke(const Surface& canvas, const Path& path, LINEATTRS la, XFORMOBJ* pxo = nullptr) {
  BRUSHOBJ black = SolidBrush(0);
  return EngStrokePath(canvas.obj(), path.get(), nullptr, pxo, &black, nullptr, &la, kCopyMix);
}

// Rows inked in one column.
int InkedRows(const Surface& s, LONG x) {
  // Counts inked pixels without asking that they touch, so a gap would go unnoticed here.
  int n = 0;
  for (LONG y = 0; y < s.obj()->sizlBitmap.cy; ++y) n += Ink(s, x, y);
  return n;
}

TEST(EngStrokePath, WidthScalesThroughThePenTransform) {
  struct Case {
    float width;
    float scale;
    int rows;
  };
  // The expected thickness is width times scale: a pen 3 wide at scale 2 inks 6 rows.
  for (const Case& c : {Case{1, 1, 1}, Case{2, 1, 2}, Case{3, 1, 3}, Case{5, 1, 5}, Case{3, 2, 6}}) {
    Surface canvas = WhiteCanvas(100, 100);
    Path line;
    ASSERT_TRUE(line.MoveTo(20, 50) && line.LineTo(80, 50));
    XFORMOBJ xform;
    // The transform shapes the pen alone. The path is already in device coordinates, so the line
    // stays 60 pixels long at scale 2.
    xform.eM11 = xform.eM22 = c.scale;
    ASSERT_TRUE(Stroke(canvas, line, Geometric(c.width), &xform));
    EXPECT_EQ(InkedRows(canvas, 50), c.rows) << c.width << " x " << c.scale;
    // The total also pins the length: 60 columns by 6 rows is 360, so butt ends add nothing.
    EXPECT_EQ(InkCount(canvas), 60L * c.rows) << c.width << " x " << c.scale;
  }
}

TEST(EngStrokePath, CapsSetTheEnds) {
  struct Case {
    ULONG cap;
    // With ends at 20 and 80, a reach of 4.5 gives 15.5 to 84.5, which inks columns 16 to 84; a
    // butt end stops at 79.
    LONG first, last;  // inked columns on the centre row
    bool cornerInked;  // the cap's outer corner
  };
  // Nine pixels wide: the caps reach 4.5 pixels past the ends.
  for (const Case& c :
       {Case{ENDCAP_BUTT, 20, 79, false}, Case{ENDCAP_SQUARE, 16, 84, true}, Case{ENDCAP_ROUND, 16, 84, false}}) {
    Surface canvas = WhiteCanvas(100, 100);
    Path line;
    ASSERT_TRUE(line.MoveTo(20, 50) && line.LineTo(80, 50));
    ASSERT_TRUE(Stroke(canvas, line, Geometric(9, c.cap)));
    // The text is read one pixel beyond each end, so a cap that is too long fails as surely as one
    // that is too short.
    EXPECT_EQ(RowText(canvas, 50, c.first - 1, c.last + 2), "." + std::string(c.last - c.first + 1, '#') + ".")
        << c.cap;
    // Four pixels out and four up from the end is about 5.7 away: outside a round cap of radius
    // 4.5, inside a square one.
    EXPECT_EQ(Ink(canvas, 16, 46), c.cornerInked) << c.cap;
  }
}

TEST(EngStrokePath, JoinsShapeTheOuterCorner) {
  struct Case {
    ULONG join;
    float miterLimit;
    bool cornerInked;
  };
  // A right angle's miter is sqrt(2) widths long: a limit of 1 bevels it.
  for (const Case& c : {Case{JOIN_MITER, 10, true}, Case{JOIN_MITER, 1, false}, Case{JOIN_BEVEL, 10, false},
                        Case{JOIN_ROUND, 10, false}}) {
    Surface canvas = WhiteCanvas(100, 100);
    Path corner;
    ASSERT_TRUE(corner.MoveTo(20, 80) && corner.LineTo(20, 20) && corner.LineTo(80, 20));
    LINEATTRS la = Geometric(10, ENDCAP_BUTT, c.join);
    la.eMiterLimit = c.miterLimit;
    ASSERT_TRUE(Stroke(canvas, corner, la));
    // The pen reaches 5 past the corner at (20, 20). This pixel is about 5.7 away, beyond the
    // round join, and outside the bevel from (15, 20) to (20, 15), so only a full miter covers it.
    EXPECT_EQ(Ink(canvas, 16, 16), c.cornerInked) << c.join << " " << c.miterLimit;
    EXPECT_TRUE(Ink(canvas, 17, 19)) << c.join;  // inside every join
  }
}

TEST(EngStrokePath, StylesMakeOnAndOffRuns) {
  struct Case {
    FLONG fl;
    std::vector<float> style;
    float state;
    const char* row;
  };
  // A state of 1 starts one pixel into the pattern, leaving two of the first three dash pixels. An
  // odd style such as 2, 1, 3 repeats only after 12 pixels: on 2, off 1, on 3, off 2, on 1, off 3.
  const Case cases[] = {
      {0, {3, 2}, 0, "###..###..###..###.."},
      {0, {3, 2}, 1, "##..###..###..###..#"},
      {LA_STARTGAP, {3, 2}, 0, "...##...##...##...##"},
      {0, {2, 1, 3}, 0, "##.###..#...##.###..#"},  // odd count: on and off swap
      {LA_ALTERNATE, {}, 0, "#.#.#.#.#.#.#.#.#.#."},
      {LA_GEOMETRIC, {4, 4}, 0, "####....####....####"},
  };
  for (const Case& c : cases) {
    Surface canvas = WhiteCanvas(40, 20);
    Path line;
    // The line runs well past the pixels compared, so its end does not affect the rows.
    ASSERT_TRUE(line.MoveTo(0, 10) && line.LineTo(39, 10));
    LINEATTRS la;
    la.fl = c.fl;
    la.iEndCap = ENDCAP_BUTT;
    la.cstyle = ULONG(c.style.size());
    // The alternate style needs no array, so an empty one is passed as null with a count of 0.
    la.pstyle = c.style.empty() ? nullptr : c.style.data();
    la.elStyleState = c.state;
    ASSERT_TRUE(Stroke(canvas, line, la));
    const std::string expected = c.row;
    EXPECT_EQ(RowText(canvas, 10, 0, LONG(expected.size())), expected) << c.fl << " " << c.state;
  }
}

TEST(EngStrokePath, RefusesBadAttributes) {
  Surface canvas = WhiteCanvas(20, 20);
  Path line;
  ASSERT_TRUE(line.MoveTo(0, 10) && line.LineTo(19, 10));
  const float zeros[] = {0, 0};
  LINEATTRS la;
  la.cstyle = 2;
  la.pstyle = zeros;  // a style without length
  EXPECT_FALSE(Stroke(canvas, line, la));
  XFORMOBJ flat;
  flat.eM22 = 0;  // no inverse
  EXPECT_FALSE(Stroke(canvas, line, Geometric(2), &flat));
  EXPECT_EQ(EngGetLastError(), ULONG(rh5k::platform::kErrorInvalidParameter));
  // Checked once after both refusals: neither may leave any ink behind.
  EXPECT_EQ(InkCount(canvas), 0);
}

TEST(EngLineTo, CosmeticSegmentLeavesOutItsLastPixel) {
  struct Case {
    LONG x1, y1, x2, y2;
    LONG left, top, right, bottom;  // expected ink
  };
  // The third segment starts and ends on the same pixel; leaving out the last one leaves nothing,
  // hence the empty box.
  for (const Case& c : {Case{5, 7, 15, 7, 5, 7, 15, 8}, Case{3, 2, 3, 12, 3, 2, 4, 12}, Case{4, 4, 4, 4, 0, 0, 0, 0}}) {
    Surface canvas = WhiteCanvas(20, 20);
    BRUSHOBJ black = SolidBrush(0);
    // Right and bottom are exclusive, so the extra 1 keeps the final pixel inside the bounds. Its
    // absence from the ink is then due to the line rule and not to these bounds.
    RECTL bounds{c.x1, c.y1, c.x2 + 1, c.y2 + 1};
    ASSERT_TRUE(EngLineTo(canvas.obj(), nullptr, &black, c.x1, c.y1, c.x2, c.y2, &bounds, kCopyMix));
    EXPECT_TRUE(InkIsBox(canvas, c.left, c.top, c.right, c.bottom)) << c.x1 << "," << c.y1;
  }
}

// The outline goes over the interior, each with its own brush.
TEST(EngStrokeAndFillPath, FillsThenStrokes) {
  // Eight bits per pixel keep background 0, interior 100 and outline 200 apart.
  Surface canvas = MakeBitmap(40, 40, BMF_8BPP);
  FillBytes(canvas, 0);
  Path rect;
  ASSERT_TRUE(rect.Rectangle(10, 10, 30, 30));
  BRUSHOBJ outline = SolidBrush(200), inside = SolidBrush(100);
  LINEATTRS la = Geometric(3);
  ASSERT_TRUE(EngStrokeAndFillPath(canvas.obj(), rect.get(), nullptr, nullptr, &outline, &la, &inside, nullptr,
                                   kCopyMix, FP_ALTERNATEMODE));
  EXPECT_EQ(Pixel(canvas, 20, 20), 100u);
  EXPECT_EQ(Pixel(canvas, 10, 20), 200u);
  // A pen 3 wide on the edge at 10 covers columns 9 to 11. Column 11 also belongs to the interior,
  // so 200 here proves that the outline was painted last.
  EXPECT_EQ(Pixel(canvas, 11, 20), 200u);
  EXPECT_EQ(Pixel(canvas, 12, 20), 100u);
  EXPECT_EQ(Pixel(canvas, 8, 20), 0u);
}

}  // namespace
}  // namespace rh5k::engine::test
