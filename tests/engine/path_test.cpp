// Engine paths: building and walking PATHOBJs, and filling them.
#include "hosts/engine/path.h"

#include <cmath>
#include <numbers>
#include <vector>

#include "engine/path_test_util.h"
#include "hosts/engine/eng_objects.h"

namespace rh5k::engine::test {
namespace {

POINTFIX Fx(LONG x, LONG y) { return POINTFIX{x * 16, y * 16}; }

struct PathRunSeen {
  FLONG flags;
  ULONG count;
};

TEST(EngPath, EnumeratesFiguresAsRunsWithTheirFlags) {
  Path path;
  ASSERT_TRUE(path);
  ASSERT_TRUE(path.MoveTo(Fx(1, 1)));
  ASSERT_TRUE(path.MoveTo(Fx(0, 0)));  // replaces a start without segments
  ASSERT_TRUE(path.LineTo(Fx(10, 0)));
  ASSERT_TRUE(path.LineTo(Fx(10, 10)));
  ASSERT_TRUE(path.BezierTo(Fx(-5, 20), Fx(30, -7), Fx(0, 10)));
  ASSERT_TRUE(path.Close());
  ASSERT_TRUE(path.LineTo(Fx(4, 4)));  // a new figure from the closed one's start
  EXPECT_EQ(path.get()->cCurves, 4u);

  const std::vector<PathRunSeen> expected = {
      {PD_BEGINSUBPATH, 3}, {PD_BEZIERS | PD_ENDSUBPATH | PD_CLOSEFIGURE, 3}, {PD_BEGINSUBPATH | PD_ENDSUBPATH, 2}};
  for (int pass = 0; pass < 2; ++pass) {  // a second start walks it again
    PATHOBJ_vEnumStart(path.get());
    std::vector<PathRunSeen> runs;
    std::vector<POINTFIX> last;
    BOOL more = TRUE;
    while (more) {
      PATHDATA pd;
      more = PATHOBJ_bEnum(path.get(), &pd);
      runs.push_back({pd.flags, pd.count});
      last.assign(pd.pptfx, pd.pptfx + pd.count);
    }
    ASSERT_EQ(runs.size(), expected.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
      EXPECT_EQ(runs[i].flags, expected[i].flags) << i;
      EXPECT_EQ(runs[i].count, expected[i].count) << i;
    }
    EXPECT_EQ(last[0].x, 0);
    EXPECT_EQ(last[1].y, 4 * 16);
  }

  RECTFX bounds;
  PATHOBJ_vGetBounds(path.get(), &bounds);  // control points count
  EXPECT_EQ(bounds.xLeft, -5 * 16);
  EXPECT_EQ(bounds.yTop, -7 * 16);
  EXPECT_EQ(bounds.xRight, 30 * 16);
  EXPECT_EQ(bounds.yBottom, 20 * 16);
}

TEST(EngPath, RefusesForeignPathsAndMalformedSegments) {
  PATHOBJ foreign;
  const POINTFIX p = Fx(1, 1);
  EXPECT_FALSE(PATHOBJ_bMoveTo(&foreign, p));
  EXPECT_EQ(EngGetLastError(), ULONG(rh5k::platform::kErrorInvalidHandle));
  Surface canvas = WhiteCanvas(8, 8);
  BRUSHOBJ black = SolidBrush(0);
  EXPECT_FALSE(EngFillPath(canvas.obj(), &foreign, nullptr, &black, nullptr, kCopyMix, FP_ALTERNATEMODE));
  PATHDATA pd;
  EXPECT_FALSE(PATHOBJ_bEnum(&foreign, &pd));

  Path path;
  EXPECT_FALSE(PATHOBJ_bPolyLineTo(path.get(), &p, 1));  // no current point yet
  ASSERT_TRUE(path.MoveTo(p));
  const POINTFIX two[] = {p, p};
  EXPECT_FALSE(PATHOBJ_bPolyBezierTo(path.get(), two, 2));
  EXPECT_EQ(EngGetLastError(), ULONG(rh5k::platform::kErrorInvalidParameter));

  PATHOBJ_vEnumStart(path.get());  // only a start point: nothing to walk
  EXPECT_FALSE(PATHOBJ_bEnum(path.get(), &pd));
  EXPECT_EQ(pd.count, 0u);
}

// A five-pointed star drawn in one stroke crosses itself: its centre is
// outside by the alternate rule and inside by the winding rule.
TEST(EngFillPath, FillRulesOnASelfIntersectingStar) {
  struct Case {
    FLONG mode;
    bool centreInked;
  };
  for (const Case& c : {Case{FP_ALTERNATEMODE, false}, Case{FP_WINDINGMODE, true}}) {
    Surface canvas = WhiteCanvas(100, 100);
    Path star;
    for (int i = 0; i < 5; ++i) {
      const double a = -std::numbers::pi / 2 + i * 4 * std::numbers::pi / 5;
      const double x = 50 + 45 * std::cos(a), y = 50 + 45 * std::sin(a);
      ASSERT_TRUE(i == 0 ? star.MoveTo(x, y) : star.LineTo(x, y));
    }
    ASSERT_TRUE(star.Close());
    BRUSHOBJ black = SolidBrush(0);
    ASSERT_TRUE(EngFillPath(canvas.obj(), star.get(), nullptr, &black, nullptr, kCopyMix, c.mode));
    EXPECT_EQ(Ink(canvas, 50, 50), c.centreInked) << c.mode;
    EXPECT_TRUE(Ink(canvas, 50, 12)) << c.mode;  // the top point
    EXPECT_FALSE(Ink(canvas, 2, 2)) << c.mode;
  }
}

// Integer coordinates are pixel centres; a centre on a left or top edge is
// inside, on a right or bottom edge outside.
TEST(EngFillPath, RectangleCoversExactlyItsPixels) {
  struct Case {
    LONG cx, cy;
    double left, top, right, bottom;
    LONG eLeft, eTop, eRight, eBottom;
  };
  const Case cases[] = {
      {40, 40, 10, 10, 20, 25, 10, 10, 20, 25},
      {40, 40, 10.5, 10.5, 12.5, 12.5, 11, 11, 13, 13},
      {40, 40, -5, -5, 4, 3, 0, 0, 4, 3},    // off the surface's corner
      {40, 40, 30, 30, 30, 35, 0, 0, 0, 0},  // no width
      // Wider than a raster tile and taller than a strip.
      {8200, 1100, 10, 10, 8190, 1090, 10, 10, 8190, 1090},
  };
  for (const Case& c : cases) {
    Surface canvas = WhiteCanvas(c.cx, c.cy);
    Path rect;
    ASSERT_TRUE(rect.Rectangle(c.left, c.top, c.right, c.bottom));
    BRUSHOBJ black = SolidBrush(0);
    ASSERT_TRUE(EngFillPath(canvas.obj(), rect.get(), nullptr, &black, nullptr, kCopyMix, FP_ALTERNATEMODE));
    EXPECT_TRUE(InkIsBox(canvas, c.eLeft, c.eTop, c.eRight, c.eBottom)) << c.left << "," << c.top;
  }
}

TEST(EngFillPath, BezierCircleHasTheCirclesArea) {
  constexpr double kR = 100, kC = 150, kK = 0.5522847498 * kR;
  Surface canvas = WhiteCanvas(300, 300);
  Path circle;
  ASSERT_TRUE(circle.MoveTo(kC + kR, kC));
  ASSERT_TRUE(circle.BezierTo(kC + kR, kC + kK, kC + kK, kC + kR, kC, kC + kR));
  ASSERT_TRUE(circle.BezierTo(kC - kK, kC + kR, kC - kR, kC + kK, kC - kR, kC));
  ASSERT_TRUE(circle.BezierTo(kC - kR, kC - kK, kC - kK, kC - kR, kC, kC - kR));
  ASSERT_TRUE(circle.BezierTo(kC + kK, kC - kR, kC + kR, kC - kK, kC + kR, kC));
  ASSERT_TRUE(circle.Close());
  BRUSHOBJ black = SolidBrush(0);
  ASSERT_TRUE(EngFillPath(canvas.obj(), circle.get(), nullptr, &black, nullptr, kCopyMix, FP_WINDINGMODE));
  const double area = std::numbers::pi * kR * kR;
  EXPECT_NEAR(double(InkCount(canvas)), area, area * 0.01);
}

TEST(EngFillPath, ClipRectangleCutsTheShape) {
  Surface canvas = WhiteCanvas(100, 100);
  Path rect;
  ASSERT_TRUE(rect.Rectangle(-10, -10, 110, 110));
  CLIPOBJ clip = RectClip(RECTL{20, 30, 60, 50});
  BRUSHOBJ black = SolidBrush(0);
  ASSERT_TRUE(EngFillPath(canvas.obj(), rect.get(), &clip, &black, nullptr, kCopyMix, FP_ALTERNATEMODE));
  EXPECT_TRUE(InkIsBox(canvas, 20, 30, 60, 50));
}

// Coordinates that far from the drawing would overflow the rasteriser's own
// fixed point: refused rather than drawn wrong.
TEST(EngFillPath, RefusesAShapeOutOfTheRasterisersReach) {
  Surface canvas = WhiteCanvas(20, 20);
  Path sliver;
  ASSERT_TRUE(sliver.MoveTo(-9e6, -9e6) && sliver.LineTo(9e6, 9e6 + 6) && sliver.LineTo(9e6, 9e6 + 12) &&
              sliver.Close());
  BRUSHOBJ black = SolidBrush(0);
  EXPECT_FALSE(EngFillPath(canvas.obj(), sliver.get(), nullptr, &black, nullptr, kCopyMix, FP_ALTERNATEMODE));
  EXPECT_EQ(EngGetLastError(), rh5k::engine::detail::kErrorNotSupported);
  EXPECT_EQ(InkCount(canvas), 0);
  EXPECT_FALSE(sliver.LineTo(2e8, 0));  // beyond 28.4
}

}  // namespace
}  // namespace rh5k::engine::test
