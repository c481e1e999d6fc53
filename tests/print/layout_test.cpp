// N-up sheets and image watermarks end to end: documents printed by the rh5k
// command, the stream decoded, and each page found where the layout puts it.
#include <cstdio>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "print_support.h"
#include "settings/layout.h"

namespace rh5k::print::test {
namespace {

using ::testing::HasSubstr;

// Length of the first black run on line y between x0 and x1.
std::uint32_t BlackRun(const Page& page, std::uint32_t y, std::uint32_t x0, std::uint32_t x1) {
  // Both loops stop at x1, so an all-white range gives 0 and a run that reaches the edge is cut
  // there instead of counting ink from the neighbouring cell.
  std::uint32_t x = x0;
  while (x < x1 && !page.Black(x, y)) ++x;
  const std::uint32_t start = x;
  while (x < x1 && page.Black(x, y)) ++x;
  return x - start;
}

// Starts inside out, with left and top at the maximum and right and bottom at 0, so the first
// black pixel sets all four edges through min and max.
struct Box {
  std::uint32_t left = UINT32_MAX, top = UINT32_MAX, right = 0, bottom = 0;  // inclusive
  // Testing left alone is enough: BlackBox updates all four edges together, so left keeps its
  // initial value only when no black pixel was found.
  bool empty() const { return left == UINT32_MAX; }
};

// Scans the whole page, so one stray dot anywhere widens the box. The edges are inclusive, hence
// the + 1 wherever callers work out a width or height.
Box BlackBox(const Page& page) {
  Box box;
  for (std::uint32_t y = 0; y < page.height; ++y)
    for (std::uint32_t x = 0; x < page.width; ++x)
      if (page.Black(x, y)) {
        box.left = std::min(box.left, x);
        box.right = std::max(box.right, x);
        box.top = std::min(box.top, y);
        box.bottom = std::max(box.bottom, y);
      }
  return box;
}

struct NupCase {
  const char* layout;
  // Must name the same order as layout: the string goes to the print command, this number to
  // Lib_GetNUPLayout, and the test compares the two results.
  int style;
  const char* border;
  int pages;
};

class NupOrders : public PrintTest, public ::testing::WithParamInterface<NupCase> {};

// Every cell of every sheet holds the page the layout table gives it (or
// nothing, after the last page), framed when a border is asked.
TEST_P(NupOrders, PagesLandInTheirCells) {
  const NupCase& c = GetParam();
  const std::string pdf = Out("bars.pdf");
  const std::string prn = Out("bars.prn");
  WriteA4Pdf(pdf, BarPages(c.pages));
  const Result r = Rh5k({"print", pdf, "--output", prn, "--quiet", "-o", kBiLevel, "-o",
                         std::string("number-up=4 number-up-layout=") + c.layout +
                             " page-border=" + c.border});
  ASSERT_EQ(r.status, cli::kExitOk) << r.err;
  std::vector<Page> sheets;
  const auto report = Decode(prn, sheets);
  ASSERT_TRUE(report.ok()) << report.breakMessage;
  // Rounds up to whole sheets: 4 pages give (4 + 3) / 4 = 1, 5 pages give 2.
  ASSERT_EQ(sheets.size(), static_cast<std::size_t>((c.pages + 3) / 4));

  const auto layout = Lib_GetNUPLayout(1, 4, c.style);
  ASSERT_EQ(layout.size(), 4u);
  const bool framed = std::string(c.border) != "none";
  for (std::size_t s = 0; s < sheets.size(); ++s) {
    const Page& sheet = sheets[s];
    const std::uint32_t cellW = sheet.width / 2, cellH = sheet.height / 2;
    for (std::uint32_t cell = 0; cell < 4; ++cell) {
      // Cells are counted row by row from the top left, so cell 2 starts at x 0, y cellH. The
      // layout table is indexed by the same number.
      const std::uint32_t x0 = (cell % 2) * cellW, y0 = (cell / 2) * cellH;
      // The table holds zero-based places within one sheet. On the second sheet (s = 1) an entry
      // of 0 means page 1 * 4 + 0 + 1 = 5.
      const int expected = static_cast<int>(s) * 4 + layout[cell] + 1;  // 1-based page
      const std::uint32_t run = BlackRun(sheet, y0 + cellH / 2, x0, x0 + cellW);
      // A column right of every bar crosses only the frame lines.
      std::uint32_t frameDots = 0;
      for (std::uint32_t y = y0; y < y0 + cellH; ++y) frameDots += sheet.Black(x0 + 3 * cellW / 4, y);
      SCOPED_TRACE("sheet " + std::to_string(s + 1) + " cell " + std::to_string(cell));
      if (expected > c.pages) {
        // No frame is accepted here even when a border was asked for: a cell without a page must
        // have a blank check column.
        EXPECT_LT(run, 20u) << "a cell after the last page has ink";
        EXPECT_EQ(frameDots, 0u);
        continue;
      }
      // Page n is recognised by a bar n eighths of the cell wide: in a 2400-pixel cell a run of
      // 900 gives 900 * 8 / 2400 = 3. The widest, page 5, ends before the check column at six
      // eighths.
      const double bars = run * 8.0 / cellW;
      EXPECT_NEAR(bars, expected, 0.5) << "holds another page";
      // The column crosses the frame's top and bottom lines, so at least one dot from each is
      // expected.
      if (framed)
        EXPECT_GE(frameDots, 2u) << "no frame";
      else
        EXPECT_EQ(frameDots, 0u);
    }
  }
}

std::vector<NupCase> AllNupCases() {
  // The page count of 0 is a placeholder; the loop below fills in the real one.
  const NupCase orders[] = {{"lrtb", 1, "single", 0}, {"tblr", 2, "none", 0},
                            {"rltb", 3, "none", 0}, {"tbrl", 4, "single", 0}};
  std::vector<NupCase> cases;
  // One to four pages cover a partly filled and a full sheet; the fifth spills onto a second sheet
  // with three empty cells.
  for (const NupCase& o : orders)
    for (int pages = 1; pages <= 5; ++pages) cases.push_back({o.layout, o.style, o.border, pages});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(FourUp, NupOrders, ::testing::ValuesIn(AllNupCases()),
                         [](const auto& info) {
                           // Test names must be unique and hold only letters, digits and
                           // underscores; layout and page count together give names such as
                           // lrtb_5pages.
                           return std::string(info.param.layout) + "_" +
                                  std::to_string(info.param.pages) + "pages";
                         });

// The printer's two-colour default gives way to number-up.
TEST_F(PrintTest, NumberUpAloneSwitchesTwoColourOff) {
  const std::string pdf = Out("bars.pdf");
  const std::string prn = Out("bars.prn");
  WriteA4Pdf(pdf, BarPages(2));
  // Neither a colour option nor --quiet is given: the default colours are what is tested, and the
  // summary is read from the output.
  const Result r = Rh5k({"print", pdf, "--output", prn, "-o", "number-up=2"});
  ASSERT_EQ(r.status, cli::kExitOk) << r.err;
  EXPECT_THAT(r.out, HasSubstr("2 pages, 1 sheet"));
  std::vector<Page> sheets;
  ASSERT_TRUE(Decode(prn, sheets).ok());
  ASSERT_EQ(sheets.size(), 1u);
}

class WatermarkTest : public PrintTest {
 protected:
  // Adds the example stamp (600 x 300 pixels, black frame) as an image
  // watermark at a position.
  void AddStamp(const std::string& name, const std::string& position) {
    const Result r = Rh5k({"watermark", "add-image", name, kExamples + "stamp.png", "--position",
                           position});
    // A fatal failure here leaves only this helper; the calling test carries on and then fails on
    // its own checks.
    ASSERT_EQ(r.status, cli::kExitOk) << r.err;
  }
  std::vector<Page> PrintBlank(int pages, std::vector<std::string> options,
                               const char* colours = kBiLevel) {
    const std::string pdf = Out("blank.pdf");
    const std::string prn = Out("blank.prn");
    // Each page has empty content, so black found in the output is taken to be the watermark.
    WriteA4Pdf(pdf, std::vector<std::string>(static_cast<std::size_t>(pages), ""));
    std::vector<std::string> args = {"print", pdf, "--output", prn, "--quiet", "-o", colours};
    for (auto& o : options) args.insert(args.end(), {"-o", o});
    const Result r = Rh5k(args);
    // EXPECT rather than ASSERT, because the fatal macros need a function returning void. Callers
    // therefore check the page count before indexing.
    EXPECT_EQ(r.status, cli::kExitOk) << r.err;
    std::vector<Page> out;
    EXPECT_TRUE(Decode(prn, out).ok());
    return out;
  }
};

constexpr std::uint32_t kStampWidth = 600;
constexpr std::uint32_t kStampHeight = 300;

// Nine positions: columns left, centre, right (x cut down to a whole byte),
// rows top, middle, bottom.
TEST_F(WatermarkTest, StampLandsAtEachOfTheNinePositions) {
  const char* positions[] = {"top-left",    "top",    "top-right",
                             "left",        "center", "right",
                             "bottom-left", "bottom", "bottom-right"};
  for (int p = 0; p < 9; ++p) {
    // Each position gets its own name, since the stamps added earlier in the loop remain. The
    // space in the name is why the option quotes it.
    const std::string name = std::string("Stamp ") + positions[p];
    AddStamp(name, positions[p]);
    const std::vector<Page> pages = PrintBlank(1, {"Watermark=\"" + name + "\""});
    ASSERT_EQ(pages.size(), 1u) << positions[p];
    const Page& page = pages[0];
    // Integer division does the cutting: for a page 4724 wide, the centre is 4124 / 2 = 2062, cut
    // to 2056, and the right column is 4124 cut to 4120.
    const std::uint32_t xs[] = {0, (page.width - kStampWidth) / 2 / 8 * 8,
                                (page.width - kStampWidth) / 8 * 8};
    const std::uint32_t ys[] = {0, (page.height - kStampHeight) / 2, page.height - kStampHeight};
    const Box box = BlackBox(page);
    ASSERT_FALSE(box.empty()) << positions[p] << ": no watermark";
    // Positions run row by row, so p % 3 picks the column and p / 3 the row: p = 5, "right", is
    // column 2, row 1.
    EXPECT_EQ(box.left, xs[p % 3]) << positions[p];
    EXPECT_EQ(box.top, ys[p / 3]) << positions[p];
    EXPECT_EQ(box.right + 1 - box.left, kStampWidth) << positions[p];
    EXPECT_EQ(box.bottom + 1 - box.top, kStampHeight) << positions[p];
  }
}

TEST_F(WatermarkTest, FirstPageOnlyLeavesLaterPagesClean) {
  AddStamp("Stamp", "center");
  // Printing without the restriction first shows that the stamp does reach page two, so its
  // absence below comes from the option.
  const std::vector<Page> every = PrintBlank(2, {"Watermark=Stamp"});
  ASSERT_EQ(every.size(), 2u);
  EXPECT_FALSE(BlackBox(every[0]).empty());
  EXPECT_FALSE(BlackBox(every[1]).empty());
  const std::vector<Page> first = PrintBlank(2, {"Watermark=Stamp WatermarkFirstPageOnly=true"});
  ASSERT_EQ(first.size(), 2u);
  EXPECT_FALSE(BlackBox(first[0]).empty());
  EXPECT_TRUE(BlackBox(first[1]).empty());
}

// Two colours (drawn in one bit): the first page's stamp is on its black
// image, whichever pages get it.
TEST_F(WatermarkTest, TwoColourStampIsOnTheBlackImage) {
  AddStamp("Stamp", "center");
  for (const bool firstOnly : {false, true}) {
    SCOPED_TRACE(firstOnly ? "first page only" : "every page");
    const std::vector<Page> pages =
        PrintBlank(2, {firstOnly ? "Watermark=Stamp WatermarkFirstPageOnly=true" : "Watermark=Stamp"},
                   "TwinColor=true QualityMode=0");
    ASSERT_EQ(pages.size(), 2u);
    const Box first = BlackBox(pages[0]);
    ASSERT_FALSE(first.empty()) << "no watermark on the first page";
    // The decoded page holds the black image above the red one, so the stamp must end in the upper
    // half.
    EXPECT_LT(first.bottom, pages[0].height / 2) << "stamped on the red image";
    // A second copy on the red image would stretch the box well past one stamp's height.
    EXPECT_EQ(first.bottom + 1 - first.top, kStampHeight);
    EXPECT_EQ(BlackBox(pages[1]).empty(), firstOnly);
  }
}

}  // namespace
}  // namespace rh5k::print::test
