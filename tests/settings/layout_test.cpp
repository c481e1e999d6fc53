// N-up page order, the 90-degree turn and the fit reduction.
#include "settings/layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

#include "settings_test_util.h"

namespace rh5k::test {
namespace {

// Checks how several pages share a sheet: which page lands in which cell, when the content is
// turned by 90 degrees, and by how much the source is scaled to fit. Layout copies the returned
// cells into a vector so that they can be compared and sorted. The tables hold hand-picked cases,
// while the permutation test covers each supported page count, orientation and style. The last
// test shows that the margin setting counts only while logging is on.
std::vector<int> Layout(int orientation, int nup, int style) {
  const auto s = Lib_GetNUPLayout(orientation, nup, style);
  return {s.begin(), s.end()};
}

struct LayoutCase {
  const char* label;
  int orientation, nup, style;
  // Indexed by cell, left to right and top to bottom; the value is the page placed there. {2, 0,
  // 3, 1} puts page 2 top left and page 0 top right.
  std::vector<int> cells;
};

// 6-up changes its grid with the orientation: portrait is three across and two down, the other two
// across and three down. An empty result means that there is no layout.
const LayoutCase kLayouts[] = {
    {"2-up portrait, right to left", 1, 2, 3, {1, 0}},
    {"2-up landscape is always in order", 2, 2, 4, {0, 1}},
    {"4-up style 4: page 0 top right, page 1 below it", 1, 4, 4, {2, 0, 3, 1}},
    {"4-up style 2: columns", 2, 4, 2, {0, 2, 1, 3}},
    {"6-up portrait style 2", 1, 6, 2, {0, 2, 4, 1, 3, 5}},
    {"6-up other style 4", 2, 6, 4, {3, 0, 4, 1, 5, 2}},
    {"9-up style 3", 1, 9, 3, {2, 1, 0, 5, 4, 3, 8, 7, 6}},
    {"16-up style 4", 1, 16, 4, {12, 8, 4, 0, 13, 9, 5, 1, 14, 10, 6, 2, 15, 11, 7, 3}},
    {"N = 3 is no layout", 1, 3, 1, {}},
    {"N = 1 is no layout", 1, 1, 1, {}},
    {"style 0 is no layout", 1, 4, 0, {}},
    {"style 5 is no layout", 1, 4, 5, {}},
};

TEST(NupLayout, CellsOfEachLayout) {
  for (const auto& c : kLayouts)
    EXPECT_EQ(Layout(c.orientation, c.nup, c.style), c.cells) << c.label;
}

TEST(NupLayout, EveryLayoutIsAPermutation) {
  for (int nup : {2, 4, 6, 9, 16})
    for (int orientation : {1, 2})
      for (int style = 1; style <= 4; ++style) {
        auto cells = Layout(orientation, nup, style);
        std::sort(cells.begin(), cells.end());
        // Comparing with 0..nup-1 after sorting catches a page that is missing, doubled or out of
        // range, and a wrong cell count.
        std::vector<int> expected(static_cast<std::size_t>(nup));
        std::iota(expected.begin(), expected.end(), 0);
        EXPECT_EQ(cells, expected) << nup << "/" << orientation << "/" << style;
      }
}

TEST(Rotation, TurnDependsOnFeedOrientationAndN) {
  struct Case {
    int feeding, orientation;
    std::vector<int> turned;
  };
  // When feeding and orientation agree, 2-up and 6-up are turned; when they differ, 1, 4, 9 and 16
  // are. N = 3 is not turned in either case, and other feed or orientation values turn nothing.
  const Case cases[] = {
      {1, 1, {2, 6}}, {1, 2, {1, 4, 9, 16}}, {2, 1, {1, 4, 9, 16}}, {2, 2, {2, 6}}, {3, 1, {}},
      {1, 0, {}}};
  for (const auto& c : cases) {
    std::vector<int> turned;
    for (int nup : {1, 2, 3, 4, 6, 9, 16})
      if (Lib_IsNeedRotate(c.feeding, c.orientation, nup)) turned.push_back(nup);
    EXPECT_EQ(turned, c.turned) << c.feeding << "/" << c.orientation;
  }
}

struct ScaleCase {
  const char* label;
  int nup, source, output, width, length;
  // In thousandths, rounded down; above 1000 the source is enlarged.
  int expected;
};

// The smaller ratio of the margin-reduced sizes wins. A4 onto Letter: 27080 / 28840 gives 938.
// 2-up A4 onto A4: newH = 20140 - 430 = 19710, newW = 19710 * 19710 / 28840 = 13470, and 13470 /
// 20140 gives 668.
const ScaleCase kScales[] = {
    {"A4 onto A4", 1, 9, 9, 0, 0, 1000},
    {"A4 onto Letter", 1, 9, 1, 0, 0, 938},
    {"2-up A4 onto A4", 2, 9, 9, 0, 0, 668},
    // dstW 20140-430, dstH 28840: newW 28840/3 = 9613, newH 19710/2 = 9855.
    {"6-up A4 onto A4", 6, 9, 9, 0, 0, 341},
    // dstW 19710: newH 14420, newW 14420*19710/28840 = 9855.
    {"4-up A4 onto A4", 4, 9, 9, 0, 0, 489},
    // 100 x 150 mm source: 10000-860 x 15000-860 onto A4.
    {"user size onto A4", 1, 256, 9, 1000, 1500, 2039},
    // A5 is tall: newW = 13510^2 / 20140, newH = 13510.
    {"2-up Letter onto A5", 2, 1, 11, 0, 0, 437},
    // A wide sheet: newW = 20140 / 2, newH = 20140^2 / (2 x 28410).
    {"2-up A4 onto a wide user size", 2, 9, 256, 2970, 2100, 247},
};

TEST(ResizeScale, ReductionOfSourceOntoOutputPaper) {
  for (const auto& c : kScales)
    EXPECT_EQ(Lib_CalculatePaperResizeScale(2, c.nup, c.source, c.output, c.width, c.length),
              c.expected)
        << c.label;
}

TEST(ResizeScale, SizeBelowTheMarginsGivesNoReduction) {
  // 4 mm is 400 hundredths, less than the 860 taken off for margins, so no size is left to scale
  // and the answer is 1000.
  EXPECT_EQ(Lib_CalculatePaperResizeScale(2, 1, 256, 9, 40, 40), 1000);
}

class ResizeScaleMargin : public RootTest {};

TEST_F(ResizeScaleMargin, PageMarginFromTheSettingsFileOnlyWithTheLogOn) {
  WriteShared("Debug", "PageMargin", "0");
  EXPECT_EQ(Lib_CalculatePaperResizeScale(2, 1, 9, 1, 0, 0), 938);
  // The call above ran without a capture and ignored the stored margin of 0; from here on the log
  // is on and the setting takes effect.
  LogCapture log;
  // Without margins: min(21590*1000/21000, 27940*1000/29700) = 940.
  EXPECT_EQ(Lib_CalculatePaperResizeScale(2, 1, 9, 1, 0, 0), 940);
  EXPECT_TRUE(log.Contains("scale = 940"));
}

}  // namespace
}  // namespace rh5k::test
