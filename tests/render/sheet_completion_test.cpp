// Sheet completion in the driver: a new paper in a two-sided job starts on
// the front of a new sheet, the back of the last sheet is filled.
#include <gtest/gtest.h>

#include "driver_fixture.h"

namespace rh5k::render::test {
namespace {

// Papers change only when the job is not held to one work paper.
void FreePaper(Instance& inst) {
  inst.pdev().env.Set(rh5k::settings::fld::FixedPaperSize, 0);
  inst.pdev().FixedPaperSize = 0;
}

class SheetCompletionTest : public DriverTest {
 protected:
  // Page 1 on an instance of the first record, then page 2 on one of the
  // second, which takes the job over; papers are free to change. The job's
  // id (0 on failure); workPaper receives the first instance's work paper.
  DWORD PrintAcrossAReset(const ENVIRONMENT& a, const ENVIRONMENT& b, std::int16_t& workPaper) {
    auto first = std::make_unique<Instance>(a, &printer_);
    if (!first->ok()) return 0;
    FreePaper(*first);
    workPaper = first->pdev().WorkPaperSize;
    const DWORD jobId = StartJob(*first);
    if (!first->PrintPage(NumberedPage(1))) return 0;
    auto second = std::make_unique<Instance>(b, &printer_);
    if (!second->ok()) return 0;
    FreePaper(*second);
    if (!DrvResetPDEV(first->dhpdev(), second->dhpdev())) return 0;
    first.reset();
    if (!second->PrintPage(NumberedPage(2)) || !DrvEndDoc(second->surface(), 0)) return 0;
    return jobId;
  }
};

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
  std::int16_t workPaper = 0;
  const DWORD jobId =
      PrintAcrossAReset(TwoSidedRecord(kPaperA4), TwoSidedRecord(kPaperLetter), workPaper);
  ASSERT_NE(jobId, 0u);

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
    ENVIRONMENT record = TwoSidedRecord(kPaperA5);
    record.Set(rh5k::settings::fld::NUP, 2);
    record.Set(rh5k::settings::fld::Duplex, kDuplexBookletNoReduction);
    record.Set(rh5k::settings::fld::dmOrientation, orientation);
    record.AddFields(DM_ORIENTATION);
    return record;
  };
  std::int16_t workPaper = 0;
  const DWORD jobId =
      PrintAcrossAReset(booklet(DMORIENT_PORTRAIT), booklet(DMORIENT_LANDSCAPE), workPaper);
  ASSERT_NE(jobId, 0u);
  ASSERT_EQ(workPaper, kPaperA4);

  const DecodedStream out = DecodeJob(jobId);
  ASSERT_TRUE(out.report.ok()) << out.report.breakMessage;
  ASSERT_EQ(out.pages.size(), 2u);
  EXPECT_EQ(out.pages[0].report.paper, static_cast<std::uint8_t>(Lres_LocatePaperType(kPaperA4)))
      << "the first sheet, closed by a blank cell, is not on the work paper";
  EXPECT_EQ(out.pages[0].report.paper, out.pages[1].report.paper);
}

}  // namespace
}  // namespace rh5k::render::test
