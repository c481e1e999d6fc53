/*
 * Checks how the size of a document page, given in points, is matched to one of the printer's
 * papers, and that the match survives a settings record. The table cases each build a page, ask
 * PaperForPage for its paper and compare paper, orientation and side order. Two further tests
 * cover sizes beyond the custom limits and the trip through ApplyPagePaper and RecordPaper.
 */
#include "hosts/print/paper_match.h"

#include <gtest/gtest.h>

#include "settings/tables.h"

namespace rh5k::print {
namespace {

struct PaperCase {
  const char* name;
  double widthPt, heightPt;
  std::int16_t paperSize;
  // 1 goes with the upright sizes below and 2 with the sideways ones.
  std::int16_t orientation;
};

class PaperForPageTest : public ::testing::TestWithParam<PaperCase> {};

TEST_P(PaperForPageTest, FindsTheTablePaperEitherWayRound) {
  const PaperCase& c = GetParam();
  documents::PageInfo page;
  page.widthPt = c.widthPt;
  page.heightPt = c.heightPt;
  page.orientation =
      c.widthPt > c.heightPt ? documents::Orientation::Landscape : documents::Orientation::Portrait;
  const PagePaper paper = PaperForPage(page);
  EXPECT_EQ(paper.paperSize, c.paperSize);
  EXPECT_EQ(paper.orientation, c.orientation);
  // Width stays the short side for a landscape page too: the turn is told by the orientation
  // alone.
  EXPECT_LE(paper.widthTenthMm, paper.lengthTenthMm);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, PaperForPageTest,
    ::testing::Values(PaperCase{"A4", 595.276, 841.890, kPaperA4, 1},
                      PaperCase{"A4RoundedPoints", 595, 842, kPaperA4, 1},
                      PaperCase{"A4Landscape", 841.890, 595.276, kPaperA4, 2},
                      PaperCase{"Letter", 612, 792, kPaperLetter, 1},
                      PaperCase{"LetterLandscape", 792, 612, kPaperLetter, 2},
                      PaperCase{"Legal", 612, 1008, kPaperLegal, 1},
                      PaperCase{"Odd", 500, 700, kPaperUser, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PaperForPage, UserSizesStayWithinThePrinterLimits) {
  documents::PageInfo tiny{100, 100, 0, documents::Orientation::Portrait};
  documents::PageInfo huge{2000, 3000, 0, documents::Orientation::Portrait};
  const PagePaper small = PaperForPage(tiny), big = PaperForPage(huge);
  EXPECT_EQ(small.paperSize, kPaperUser);
  EXPECT_EQ(small.widthTenthMm, kCustomWidthMin);
  EXPECT_EQ(small.lengthTenthMm, kCustomLengthMin);
  EXPECT_EQ(big.widthTenthMm, kCustomWidthMax);
  // 3000 pt are 3000 / 72 * 254 = 10583.3 tenths of a millimetre, cut to 10583. That is within the
  // length limit, so only this page's width is clamped.
  EXPECT_EQ(big.lengthTenthMm, static_cast<std::int16_t>(3000 * 2540.0 / 72 / 10));
}

TEST(PaperForPage, RecordRoundTrip) {
  ENVIRONMENT record;
  // 1000, 2000 and 2 all differ, so two of them swapped on the way would not compare equal.
  const PagePaper paper{kPaperUser, 1000, 2000, 2};
  ApplyPagePaper(record, paper);
  EXPECT_EQ(RecordPaper(record), paper);
  EXPECT_TRUE(record.HasFields(DM_PAPERSIZE | DM_ORIENTATION | DM_PAPERWIDTH | DM_PAPERLENGTH));
}

}  // namespace
}  // namespace rh5k::print
