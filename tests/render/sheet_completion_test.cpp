// Sheet completion in the driver: a new paper in a two-sided job starts on
// the front of a new sheet, the back of the last sheet is filled.
#include <gtest/gtest.h>

#include "driver_fixture.h"

namespace rh5k::render::test {
namespace {

using SheetCompletionTest = DriverTest;

ENVIRONMENT TwoSided(std::int16_t paper) {
  ENVIRONMENT record = DefaultRecord(paper);
  record.Set(fld::dmDuplex, DMDUP_VERTICAL);
  record.AddFields(DM_DUPLEX);
  record.Set(fld::DuplexEnable, 1);
  record.Set(fld::Duplex, kDuplexLongEdge);
  return record;
}

// Papers change only when the job is not held to one work paper.
void FreePaper(Instance& inst) {
  inst.pdev().env.Set(fld::FixedPaperSize, 0);
  inst.pdev().FixedPaperSize = 0;
}

bool Blank(const DecodedPage& page) {
  for (std::uint32_t y = 0; y < page.report.height; y += 4)
    for (std::uint32_t x = 0; x < page.report.width; x += 4)
      if (page.Black(x, y)) return false;
  return true;
}

// A4 page 1, then Letter: the A4 sheet gets an empty back before the Letter
// page, and the Letter sheet an empty back at the end. Sides go out second
// page first: blank, 1, blank, 2.
TEST_F(SheetCompletionTest, NewPaperStartsOnTheFrontOfANewSheet) {
  auto first = std::make_unique<Instance>(TwoSided(kPaperA4), &printer_);
  ASSERT_TRUE(first->ok());
  FreePaper(*first);
  const DWORD jobId = StartJob(*first);
  ASSERT_TRUE(first->PrintPage(NumberedPage(1)));
  auto second = std::make_unique<Instance>(TwoSided(kPaperLetter), &printer_);
  ASSERT_TRUE(second->ok());
  FreePaper(*second);
  ASSERT_TRUE(DrvResetPDEV(first->dhpdev(), second->dhpdev()));
  first.reset();
  ASSERT_TRUE(second->PrintPage(NumberedPage(2)));
  ASSERT_TRUE(DrvEndDoc(second->surface(), 0));

  const DecodedStream out = DecodeJob(jobId);
  ASSERT_TRUE(out.report.ok()) << out.report.breakMessage;
  ASSERT_EQ(out.pages.size(), 4u);
  const bool blank[] = {true, false, true, false};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(Blank(out.pages[i]), blank[i]) << "side " << i;
  EXPECT_EQ(out.pages[0].report.width, out.pages[1].report.width);
  EXPECT_EQ(out.pages[2].report.width, out.pages[3].report.width);
  EXPECT_NE(out.pages[1].report.width, out.pages[2].report.width) << "Letter on the A4 sheet";
}

// Booklet printing without reduction prints A5 pages on A4 (the paper's
// booklet paper). A change of orientation closes the open 2-up sheet with a
// blank cell, which must take the sheet's work paper, not the page's paper.
TEST_F(SheetCompletionTest, BlankCellsTakeThePreviousWorkPaper) {
  auto booklet = [](std::int16_t orientation) {
    ENVIRONMENT record = DefaultRecord(kPaperA5);
    record.Set(fld::NUP, 2);
    record.Set(fld::dmDuplex, DMDUP_VERTICAL);
    record.AddFields(DM_DUPLEX);
    record.Set(fld::DuplexEnable, 1);
    record.Set(fld::Duplex, kDuplexBookletNoReduction);
    record.Set(fld::dmOrientation, orientation);
    record.AddFields(DM_ORIENTATION);
    return record;
  };
  auto first = std::make_unique<Instance>(booklet(DMORIENT_PORTRAIT), &printer_);
  ASSERT_TRUE(first->ok());
  FreePaper(*first);
  ASSERT_EQ(first->pdev().WorkPaperSize, kPaperA4);
  const DWORD jobId = StartJob(*first);
  ASSERT_TRUE(first->PrintPage(NumberedPage(1)));
  auto second = std::make_unique<Instance>(booklet(DMORIENT_LANDSCAPE), &printer_);
  ASSERT_TRUE(second->ok());
  FreePaper(*second);
  ASSERT_TRUE(DrvResetPDEV(first->dhpdev(), second->dhpdev()));
  first.reset();
  ASSERT_TRUE(second->PrintPage(NumberedPage(2)));
  ASSERT_TRUE(DrvEndDoc(second->surface(), 0));

  const DecodedStream out = DecodeJob(jobId);
  ASSERT_TRUE(out.report.ok()) << out.report.breakMessage;
  ASSERT_EQ(out.pages.size(), 2u);
  EXPECT_EQ(out.pages[0].report.paper, static_cast<std::uint8_t>(Lres_LocatePaperType(kPaperA4)))
      << "the first sheet, closed by a blank cell, is not on the work paper";
  EXPECT_EQ(out.pages[0].report.paper, out.pages[1].report.paper);
}

}  // namespace
}  // namespace rh5k::render::test
