// Clip regions of page pixels: rows of runs merged into rectangles, shapes
// rasterised by cairo at pixel centres, and intersections.
#include <iterator>

#include <gtest/gtest.h>

#include "hosts/documents/pixel_region.h"

namespace rh5k::documents {
namespace {

bool Same(const RECTL& a, const RECTL& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(PixelRegion, RowsThatRepeatGrowTheRectanglesAbove) {
  RegionBuilder builder;
  // The ten equal rows merge into one band, whose exclusive bottom is 20.
  for (LONG y = 10; y < 20; ++y) {
    builder.BeginRow(y);
    builder.AddRun(5, 8);
    builder.AddRun(8, 12);  // touching runs join
    builder.AddRun(20, 25);
  }
  // Without the run at 20 this row differs from row 19, so it starts a new band. Its run from 5 to
  // 12 comes out as a rectangle of its own, although it lies right under one of the same width.
  builder.BeginRow(20);
  builder.AddRun(5, 12);
  builder.BeginRow(22);  // after a gap: a new band
  builder.AddRun(5, 12);
  const std::vector<RECTL> rects = builder.Finish().Rects();
  const RECTL want[] = {{5, 10, 12, 20}, {20, 10, 25, 20}, {5, 20, 12, 21}, {5, 22, 12, 23}};
  ASSERT_EQ(rects.size(), std::size(want));
  for (std::size_t i = 0; i < rects.size(); ++i) EXPECT_TRUE(Same(rects[i], want[i])) << i;
}

TEST(PixelRegion, ShapesCoverThePixelsWhoseCentresTheyHold) {
  struct Case {
    const char* name;
    double x0, y0, x1, y1;
    RECTL pixels;
  };
  // A pixel's centre lies at its number plus 0.5. A left edge of 10.6 misses 10.5, so pixel 11
  // comes first; a right edge of 29.4 misses 29.5, so pixel 28 is last and the exclusive right is
  // 29. Edges at 10.4 and 29.6 hold both centres, giving 10 and 30.
  const Case cases[] = {
      {"whole pixels", 10, 20, 30, 40, {10, 20, 30, 40}},
      {"edges short of the centres", 10.6, 20.6, 29.4, 39.4, {11, 21, 29, 39}},
      {"edges past the centres", 10.4, 20.4, 29.6, 39.6, {10, 20, 30, 40}},
  };
  for (const Case& c : cases) {
    PixelRegion region;
    ASSERT_TRUE(PixelRegion::Rasterise(RECTL{0, 0, 100, 100}, [&](cairo_t* cr) {
      cairo_rectangle(cr, c.x0, c.y0, c.x1 - c.x0, c.y1 - c.y0);
      cairo_fill(cr);
    }, region));
    const std::vector<RECTL> rects = region.Rects();
    ASSERT_EQ(rects.size(), 1u) << c.name;
    EXPECT_TRUE(Same(rects[0], c.pixels)) << c.name;
  }
}

TEST(PixelRegion, IntersectionKeepsWhatBothHold) {
  PixelRegion a(RECTL{0, 0, 50, 50});
  a.Intersect(PixelRegion(RECTL{25, 40, 100, 100}));
  EXPECT_TRUE(Same(a.Bounds(), RECTL{25, 40, 50, 50}));
  a.Intersect(PixelRegion(RECTL{60, 60, 70, 70}));
  EXPECT_TRUE(a.Empty());
  // Zero width makes a region empty even when it has height.
  EXPECT_TRUE(PixelRegion(RECTL{5, 5, 5, 9}).Empty());
}

}  // namespace
}  // namespace rh5k::documents
