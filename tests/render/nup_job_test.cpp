// N-up jobs through the driver: pages reduced into the cells of sheets, the
// sheet printed at its last cell, and an open last sheet completed at the
// end of the job so that no page is lost.
#include <gtest/gtest.h>

#include "driver_fixture.h"

namespace rh5k::render::test {
namespace {

using NupJobTest = DriverTest;

// Page n (1-based) is a black bar over the left n/8 of its width.
PagePattern BarPage(std::uint32_t width, int n) {
  return [width, n](std::uint32_t x, std::uint32_t) { return x < width * static_cast<std::uint32_t>(n) / 8; };
}

// Length of the first black run on line y from x0 to x1 of a decoded sheet.
std::uint32_t BlackRun(const DecodedPage& page, std::uint32_t y, std::uint32_t x0, std::uint32_t x1) {
  std::uint32_t x = x0;
  while (x < x1 && !page.Black(x, y)) ++x;
  const std::uint32_t start = x;
  while (x < x1 && page.Black(x, y)) ++x;
  return x - start;
}

struct NupCase {
  const char* name;
  bool threads;
};

class NupFourUpTest : public DriverTest, public ::testing::WithParamInterface<NupCase> {};

// Five pages 4-up: the first sheet holds pages 1 to 4 in reading order with
// their frames, the second page 5 at the top left and nothing else.
TEST_P(NupFourUpTest, FivePagesMakeTwoSheets) {
  if (!GetParam().threads) SetDebug("ThreadJBIG", "0");
  ENVIRONMENT record = DefaultRecord(kPaperA4);
  record.Set(rh5k::settings::fld::NUP, 4);
  record.Set(rh5k::settings::fld::NUPLayoutStyle, 1);
  record.Set(rh5k::settings::fld::NUPBorder, 1);
  Instance inst(record, &printer_);
  ASSERT_TRUE(inst.ok());
  const DWORD jobId = StartJob(inst);
  for (int n = 1; n <= 5; ++n) ASSERT_TRUE(inst.PrintPage(BarPage(inst.width(), n))) << n;
  ASSERT_TRUE(DrvEndDoc(inst.surface(), 0));
  const std::uint32_t cellW = inst.pdev().NUPWidth;
  const std::uint32_t cellH = inst.pdev().NUPHeight;
  ASSERT_GT(cellW, 0u);
  ASSERT_GT(cellH, 0u);

  const DecodedStream out = DecodeJob(jobId);
  ASSERT_TRUE(out.report.ok()) << out.report.breakMessage;
  ASSERT_EQ(out.report.jobs.size(), 1u);
  EXPECT_EQ(out.report.jobs[0].totalPages, 2u);
  ASSERT_EQ(out.pages.size(), 2u);
  for (const DecodedPage& sheet : out.pages) {
    EXPECT_EQ(sheet.report.width, 4768u);
    EXPECT_EQ(sheet.report.height, 6816u);
    ASSERT_GE(sheet.report.width, 2 * cellW);
    ASSERT_GE(sheet.report.height, 2 * cellH);
  }

  // Bar length in the middle line of each cell, page by page.
  auto run = [&](const DecodedPage& sheet, std::uint32_t column, std::uint32_t row) {
    return BlackRun(sheet, row * cellH + cellH / 2, column * cellW, (column + 1) * cellW);
  };
  const std::uint32_t first = run(out.pages[0], 0, 0);
  ASSERT_GT(first, 100u);
  for (std::uint32_t cell = 1; cell < 4; ++cell) {
    const double ratio = static_cast<double>(run(out.pages[0], cell % 2, cell / 2)) / first;
    EXPECT_NEAR(ratio, cell + 1.0, 0.05) << "cell " << cell;
  }
  EXPECT_NEAR(static_cast<double>(run(out.pages[1], 0, 0)) / first, 5.0, 0.05);
  for (std::uint32_t cell = 1; cell < 4; ++cell)
    EXPECT_EQ(run(out.pages[1], cell % 2, cell / 2), 0u) << "blank cell " << cell << " has ink";

  // A framed page: its bottom line is black where the bar is not.
  const DecodedPage& sheet = out.pages[0];
  std::uint32_t bottom = cellH;
  while (bottom > 0 && !sheet.Black(cellW / 2 + cellW / 4, bottom - 1)) --bottom;
  ASSERT_GT(bottom, cellH / 2);
  EXPECT_GT(BlackRun(sheet, bottom - 1, first + 8, cellW), cellW / 2) << "no frame line";
}

INSTANTIATE_TEST_SUITE_P(Flow, NupFourUpTest,
                         ::testing::Values(NupCase{"Threads", true}, NupCase{"Inline", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Black lines at column x of the decoded sheet between lines y0 and y1.
std::uint32_t BlackLines(const DecodedPage& page, std::uint32_t x, std::uint32_t y0, std::uint32_t y1) {
  std::uint32_t lines = 0;
  for (std::uint32_t y = y0; y < y1; ++y) lines += page.Black(x, y);
  return lines;
}

// 2-up portrait: two cells side by side on a sideways sheet that is turned
// for output, so the sheet comes out upright on the paper: page 1 (the left
// cell) on top, page 2 below it, each page's left edge turned to the top.
TEST_F(NupJobTest, TwoUpPortraitTurnsTheSheet) {
  ENVIRONMENT record = DefaultRecord(kPaperA4);
  record.Set(rh5k::settings::fld::NUP, 2);
  Instance inst(record, &printer_);
  ASSERT_TRUE(inst.ok());
  const DWORD jobId = StartJob(inst);
  // Bars of 2/8 and 4/8 of the page width tell the pages apart.
  for (int n = 1; n <= 2; ++n) ASSERT_TRUE(inst.PrintPage(BarPage(inst.width(), 2 * n))) << n;
  ASSERT_TRUE(DrvEndDoc(inst.surface(), 0));
  const std::uint32_t cellW = inst.pdev().NUPWidth;
  const std::uint32_t cellH = inst.pdev().NUPHeight;
  EXPECT_LT(cellW, cellH);  // portrait cells

  const DecodedStream out = DecodeJob(jobId);
  ASSERT_TRUE(out.report.ok()) << out.report.breakMessage;
  ASSERT_EQ(out.pages.size(), 1u);
  const DecodedPage& page = out.pages[0];
  EXPECT_EQ(page.report.width, 4768u);
  EXPECT_EQ(page.report.height, 6816u);
  // Turned: each bar runs across the paper at the top of its page's half,
  // as deep as the bar was wide; the second page's twice as deep.
  const std::uint32_t w = page.report.width, h = page.report.height;
  const std::uint32_t top = BlackLines(page, w / 2, 0, h / 2);
  const std::uint32_t bottom = BlackLines(page, w / 2, h / 2, h);
  ASSERT_GT(top, 100u) << "no page on the top half";
  EXPECT_NEAR(static_cast<double>(bottom) / top, 2.0, 0.1) << "pages in the wrong halves";
  EXPECT_NEAR(top, cellW / 4.0, cellW / 16.0);
  // Each bar starts at its page's top edge (a turned left edge), not its foot.
  std::uint32_t firstTop = 0, firstBottom = h / 2;
  while (firstTop < h / 2 && !page.Black(w / 2, firstTop)) ++firstTop;
  while (firstBottom < h && !page.Black(w / 2, firstBottom)) ++firstBottom;
  EXPECT_LT(firstTop, h / 8);
  EXPECT_LT(firstBottom - h / 2, h / 8);
  // A bar spans most of the width: the whole height of its page.
  EXPECT_GT(BlackRun(page, firstTop + top / 2, 0, w), w / 2);
  EXPECT_GT(BlackRun(page, firstBottom + bottom / 2, 0, w), w / 2);
}

}  // namespace
}  // namespace rh5k::render::test
