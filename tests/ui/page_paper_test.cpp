// The Paper page driven as a user does: typed and stepped sizes, the lists
// that follow the tray, the printer and the two-sided setting.
#include <algorithm>

#include "page_support.h"
#include "ui/page_paper.h"

namespace rh5k::ui::test {
namespace {

namespace fld = rh5k::settings::fld;

using Paper = PageTest;

// Finds the user-size entry in the module's own paper table, so a test sees what the page wrote
// there as well as what the record got. When no entry has the code, the result is a zeroed one and
// its width reads as 0.
const PAPERFORMAT& UserEntry() {
  for (const PAPERFORMAT& p : Module().paper)
    if (p.code == kPaperUser) return p;
  // Static because the function returns a reference, which has to stay valid after the return.
  static const PAPERFORMAT none{};
  return none;
}

bool Has(const std::vector<int>& codes, int code) { return std::ranges::find(codes, code) != codes.end(); }

// Drives the two size edits and checks four results of one typing: the paper selected, the text
// shown, the module's user entry and the record after OK. A size that equals a listed paper
// selects that paper; other sizes select the user paper.
TEST_F(Paper, TypedSizesAreClampedAndMatchedToAListedPaper) {
  struct Case {
    const char* name;
    int startPaper;
    const char* width;   // null: not typed
    const char* length;
    // Record sizes are in tenths of a millimetre, so 21.59 cm is 2159 here, while the user entry's
    // unit is ten times finer and holds 21590.
    int paper, recordWidth, recordLength;
    const char* widthShown;
    const char* lengthShown;
    int userEntryWidth;  // 0.01 mm; 0: the entry keeps what it had
  };
  // In the first case 30 cm would be 3000, which is cut to 2159; the edit is rewritten as "21.59
  // cm", the user entry gets 21590 and the length stays at 2970. In the A4 case both sizes match a
  // listed paper, so the user entry must end as it began.
  const Case cases[] = {
      {"wider than the printer takes", kPaperA4, "30", nullptr, kPaperUser, 2159, 2970, "21.59 cm", nullptr, 21590},
      {"shorter than the least length", kPaperA4, nullptr, "5", kPaperUser, 2100, 1270, nullptr, "12.70 cm", 21000},
      {"A4 typed in centimetres", kPaperLetter, "21.00", "29.70", kPaperA4, 2100, 2970, nullptr, nullptr, 0},
      {"a size no paper has", kPaperA4, "15", "20.5 cm", kPaperUser, 1500, 2050, nullptr, nullptr, 15000},
      {"not a number reads as the least", kPaperA4, "abc", nullptr, kPaperUser, 760, 2970, "7.60 cm", nullptr, 7600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The user entry lives in module state, so a size typed in one case would otherwise still be
    // there in the next.
    ResetModuleForTesting();
    ENVIRONMENT in = Record();
    in.Set(fld::dmPaperSize, static_cast<std::int16_t>(c.startPaper));
    int userBefore = 0;
    const ENVIRONMENT out = Open(in, [&](dlg::Sheet& s) {
      // A failed ASSERT leaves just this lambda. Open still presses OK, and the checks on the
      // output record below still run.
      ASSERT_TRUE(s.Activate(kPaperPage));
      dlg::Dialog& page = s.Page(kPaperPage);
      // Read after the page has started and before anything is typed, which makes it the value to
      // compare with when the case expects the entry to be left alone.
      userBefore = UserEntry().PaperWidth;
      EXPECT_TRUE(Enabled(page, kIdWidthEdit)) << "the automatic tray takes a user size";
      if (c.width) page.Type(kIdWidthEdit, c.width);
      if (c.length) page.Type(kIdLengthEdit, c.length);
      EXPECT_EQ(SelectedCode(page, kIdPaperList), c.paper);
      // A null means the text is not checked; the guard also keeps a null pointer out of the
      // string comparison.
      if (c.widthShown) {
        EXPECT_EQ(Text(page, kIdWidthEdit), c.widthShown);
      }
      if (c.lengthShown) {
        EXPECT_EQ(Text(page, kIdLengthEdit), c.lengthShown);
      }
      EXPECT_EQ(UserEntry().PaperWidth, c.userEntryWidth ? c.userEntryWidth : userBefore);
      EXPECT_TRUE(s.applyEnabled());
    });
    EXPECT_EQ(out.Get(fld::dmPaperSize), c.paper);
    EXPECT_EQ(out.Get(fld::dmPaperWidth), c.recordWidth);
    EXPECT_EQ(out.Get(fld::dmPaperLength), c.recordLength);
  }
}

// One step is one unit of the record: from A4's 2100 a step up gives 2101, shown as "21.01 cm". At
// a limit the step leaves the value where it is.
TEST_F(Paper, UpDownStepsATenthOfAMillimetreWithinTheLimits) {
  struct Case {
    const char* name;
    int spin;
    const char* typed;  // into the buddy first, or null
    int delta;
    const char* shown;
    int paper;
  };
  // The limit cases type the limit first and then step outwards: 21.59 cm plus one step would be
  // 2160, but the edit must still show 21.59. "7.6" and "200" also show that the text is rewritten
  // with two decimals and the unit.
  const Case cases[] = {
      {"up from A4", kIdWidthSpin, nullptr, 1, "21.01 cm", kPaperUser},
      {"down from A4", kIdLengthSpin, nullptr, -1, "29.69 cm", kPaperUser},
      {"width held at the widest", kIdWidthSpin, "21.59", 1, "21.59 cm", kPaperUser},
      {"width held at the narrowest", kIdWidthSpin, "7.6", -1, "7.60 cm", kPaperUser},
      {"length held at the longest", kIdLengthSpin, "200", 1, "200.00 cm", kPaperUser},
      {"length held at the shortest", kIdLengthSpin, "12.70", -1, "12.70 cm", kPaperUser},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open(Record(), [&](dlg::Sheet& s) {
      ASSERT_TRUE(s.Activate(kPaperPage));
      dlg::Dialog& page = s.Page(kPaperPage);
      // The step is sent to the spin control, but its result is read from the edit that belongs to
      // it.
      const int edit = c.spin == kIdWidthSpin ? kIdWidthEdit : kIdLengthEdit;
      if (c.typed) page.Type(edit, c.typed);
      page.Spin(c.spin, c.delta);
      EXPECT_EQ(Text(page, edit), c.shown);
      EXPECT_EQ(SelectedCode(page, kIdPaperList), c.paper);
    });
  }
  // Back and forth returns to A4.
  const ENVIRONMENT out = Open(Record(), [&](dlg::Sheet& s) {
    ASSERT_TRUE(s.Activate(kPaperPage));
    dlg::Dialog& page = s.Page(kPaperPage);
    page.Spin(kIdWidthSpin, 1);
    // Looks at the record while the sheet is open: the step has already reached it, without
    // waiting for OK.
    EXPECT_EQ(Ui(page).env.Get(fld::dmPaperWidth), 2101);
    page.Spin(kIdWidthSpin, -1);
    // Stepping back to 2100 by 2970 matches A4 again, so the selection leaves the user paper, just
    // as it does for a typed size.
    EXPECT_EQ(SelectedCode(page, kIdPaperList), kPaperA4);
  });
  EXPECT_EQ(out.Get(fld::dmPaperSize), kPaperA4);
  EXPECT_EQ(out.Get(fld::dmPaperWidth), 2100);
}

// A tray change rebuilds the paper list. A paper that is still listed stays selected; otherwise A4
// is taken, and without A4 the first line of the list.
TEST_F(Paper, TheTrayDecidesThePapersAndFallsBack) {
  struct Case {
    const char* name;
    int paper;
    int tray;
    bool letterOffManual;  // the manual tray refuses Letter
    bool a4Unavailable;
    int expected;
  };
  // Legal in tray 2 is the control case: the tray changes but the paper stays. In the last case
  // neither A5 nor A4 is reported, which leaves B5 as the first line.
  const Case cases[] = {
      {"manual tray refuses Letter: A4", kPaperLetter, kTrayManual, true, false, kPaperA4},
      {"tray 2 takes no A5: A4", kPaperA5, kTray2, false, false, kPaperA4},
      {"tray 2 takes Legal", kPaperLegal, kTray2, false, false, kPaperLegal},
      {"no A4 offered: the first listed", kPaperA5, kTray2, false, true, kPaperB5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetModuleForTesting();
    // The tables are filled here, before the sheets open, so that there are entries whose tray
    // bits can be changed. The case relies on the opening sheets keeping this edited table.
    InitWorkTables();
    for (PAPERFORMAT& p : Module().paper) {
      if (c.letterOffManual && p.code == kPaperLetter) p.attrib &= ~kAttribManualTray;
    }
    // The report goes into the profile, and cases without this flag do not write it anew. The case
    // that sets it is the last one, so the short lists do not reach the others.
    if (c.a4Unavailable) PrinterReports("  12|  15|  16|", "   8|", "   3|");  // B5, Letter, Legal
    ENVIRONMENT in = Record();
    in.Set(fld::dmPaperSize, static_cast<std::int16_t>(c.paper));
    const ENVIRONMENT out = Open(in, [&](dlg::Sheet& s) {
      ASSERT_TRUE(s.Activate(kPaperPage));
      dlg::Dialog& page = s.Page(kPaperPage);
      // The record starts on the automatic tray, so this is a real change of tray with the page
      // already showing.
      SelectCode(page, kIdTrayList, c.tray);
      EXPECT_EQ(SelectedCode(page, kIdPaperList), c.expected);
      // The size edits must be usable exactly when the list offers the user paper. Comparing the
      // two answers checks both directions without a column in the table.
      EXPECT_EQ(Enabled(page, kIdWidthEdit), Has(Codes(page, kIdPaperList), kPaperUser));
    });
    EXPECT_EQ(out.Get(fld::dmDefaultSource), c.tray);
    EXPECT_EQ(out.Get(fld::dmPaperSize), c.expected);
  }
}

TEST_F(Paper, TwoSidedPrintingNarrowsTheLists) {
  // Two-sided: only papers that can be turned; media that jam in the duplex path go.
  struct Case {
    const char* name;
    int duplexEnable, duplex, tray;
    std::vector<int> papers;
    // Stands for the post card as well: both media are expected to come and go together.
    bool envelopeListed;
  };
  // The comparison below is of whole vectors, so the order of the lines counts as well as their
  // presence.
  const std::vector<int> all = {kPaperA4, kPaperA5, kPaperA6, kPaperB5, kPaperB6, kPaperLetter, kPaperLegal, kPaperUser};
  // The first case has a long-edge duplex value but the enable flag at 0, and the full lists show
  // that the flag decides. The other two differ in the way of turning the paper and still get the
  // same narrowed lists.
  const Case cases[] = {
      {"one-sided, manual tray", 0, kDuplexLongEdge, kTrayManual, all, true},
      {"duplex unit, manual tray", 1, kDuplexLongEdge, kTrayManual, {kPaperA4, kPaperLetter}, false},
      {"manual two-sided", 1, kDuplexManual, kTrayManual, {kPaperA4, kPaperLetter}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ENVIRONMENT in = Record();
    in.Set(fld::DuplexEnable, static_cast<std::int16_t>(c.duplexEnable));
    in.Set(fld::Duplex, static_cast<std::int16_t>(c.duplex));
    in.Set(fld::dmDefaultSource, static_cast<std::int16_t>(c.tray));
    Open(in, [&](dlg::Sheet& s) {
      dlg::Dialog& basic = s.Page(0);
      // This has to come before the Paper page is activated, because the page fills its lists from
      // the record at that moment.
      Ui(basic).env = in;  // as the caller's record, whatever the merge made of it
      ASSERT_TRUE(s.Activate(kPaperPage));
      dlg::Dialog& page = s.Page(kPaperPage);
      EXPECT_EQ(Codes(page, kIdPaperList), c.papers);
      const std::vector<int> media = Codes(page, kIdMediaList);
      EXPECT_EQ(Has(media, static_cast<int>(kMediaEnvelope)), c.envelopeListed);
      EXPECT_EQ(Has(media, static_cast<int>(kMediaPostCard)), c.envelopeListed);
      EXPECT_TRUE(Has(media, static_cast<int>(kMediaPlain)));
    });
  }
}

// Manual two-sided printing cannot stay on the automatic tray. The change is made directly in the
// shared record, so the page learns of it when it starts again.
TEST_F(Paper, ManualTwoSidedLeavesTheAutomaticTrayAtTheNextPageStart) {
  const ENVIRONMENT out = Open(Record(), [&](dlg::Sheet& s) {
    ASSERT_TRUE(s.Activate(kPaperPage));
    dlg::Dialog& page = s.Page(kPaperPage);
    // Fixes the starting point: without it the test would also pass if the main tray had been
    // selected all along.
    EXPECT_EQ(SelectedCode(page, kIdTrayList), kTrayAuto);
    // What the two-sided page does when the user picks manual two-sided printing.
    Ui(page).env.Set(fld::DuplexEnable, 1);
    Ui(page).env.Set(fld::Duplex, kDuplexManual);
    // Going to another page and back is what makes the Paper page start again; setting the record
    // alone would leave its tray list as it was.
    ASSERT_TRUE(s.Activate(kLayoutPage));
    ASSERT_TRUE(s.Activate(kPaperPage));
    EXPECT_EQ(SelectedCode(page, kIdTrayList), kTrayMain);
  });
  EXPECT_EQ(out.Get(fld::dmDefaultSource), kTrayMain);
  EXPECT_EQ(out.Get(fld::DuplexEnable), 1);
}

TEST_F(Paper, APaperThatCannotGoTwoSidedSwitchesTwoSidedOff) {
  struct Case {
    const char* name;
    int paper, scaleOption, scaleToPage, duplexEnable;
  };
  // The second case prints from A4, which may be turned, but the output is scaled to A5, so the
  // target paper decides. The ratio cases leave the target at A4, and their own paper is what
  // matters.
  const Case cases[] = {
      {"A5", kPaperA5, kScaleOptionRatio, kPaperA4, 0},
      {"fit to A5", kPaperA4, kScaleOptionFitToPage, kPaperA5, 0},
      {"Letter keeps it", kPaperLetter, kScaleOptionRatio, kPaperA4, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ENVIRONMENT in = Record();
    in.Set(fld::dmPaperSize, static_cast<std::int16_t>(c.paper));
    in.Set(fld::ScaleOption, static_cast<std::int16_t>(c.scaleOption));
    in.Set(fld::ScaleToPage, static_cast<std::int16_t>(c.scaleToPage));
    in.Set(fld::DuplexEnable, 1);
    in.Set(fld::Duplex, kDuplexLongEdge);
    const ENVIRONMENT out = Open(in, [&](dlg::Sheet& s) {
      Ui(s.Page(0)).env = in;
      ASSERT_TRUE(s.Activate(kPaperPage));
      // Two-sided printing is already off once the page has started, before OK; the check after
      // Open shows that the output record agrees.
      EXPECT_EQ(Ui(s.Page(kPaperPage)).env.Get(fld::DuplexEnable), c.duplexEnable);
    });
    EXPECT_EQ(out.Get(fld::DuplexEnable), c.duplexEnable);
  }
}

// The lists hold what the driver knows and the printer reports. A tray or medium in the record
// that is not listed gives way to the first line, and the output record follows.
TEST_F(Paper, ThePrintersCapabilitiesFilterTheLists) {
  PrinterReports("   2|  15|", "   8|  17|", "   1|");  // A4, Letter; plain, thick; auto and manual
  ENVIRONMENT in = Record();
  in.Set(fld::dmDefaultSource, kTrayMain);  // not there: the first tray
  in.Set(fld::dmMediaType, kMediaThin);     // not there: the first medium
  const ENVIRONMENT out = Open(in, [&](dlg::Sheet& s) {
    ASSERT_TRUE(s.Activate(kPaperPage));
    dlg::Dialog& page = s.Page(kPaperPage);
    EXPECT_EQ(Codes(page, kIdPaperList), (std::vector<int>{kPaperA4, kPaperLetter}));
    EXPECT_EQ(Codes(page, kIdTrayList), (std::vector<int>{kTrayAuto, kTrayManual}));
    EXPECT_EQ(Codes(page, kIdMediaList), (std::vector<int>{static_cast<int>(kMediaPlain), static_cast<int>(kMediaThick)}));
    EXPECT_FALSE(Enabled(page, kIdWidthEdit)) << "no user size offered";
    EXPECT_FALSE(Enabled(page, kIdLengthEdit));
    EXPECT_EQ(Text(page, kIdSizeLabel), "Original Size :");
    // Index 1 is the manual tray because of the order checked above.
    EXPECT_EQ(page.Item(kIdTrayList)->items[1].text, "Manual Tray");
  });
  EXPECT_EQ(out.Get(fld::dmDefaultSource), kTrayAuto);
  EXPECT_EQ(out.Get(fld::dmMediaType), kMediaPlain);
}

// With an empty paper list there is nothing to fall back to, so the page must leave the paper and
// its size in the record untouched.
TEST_F(Paper, NoPaperOfferedKeepsTheRecordsPaper) {
  PrinterReports(" 200|", "   8|", "   3|");  // a paper this driver does not know
  ENVIRONMENT in = Record();
  in.Set(fld::dmPaperSize, kPaperLetter);
  in.Set(fld::dmPaperWidth, 2159);
  in.Set(fld::dmPaperLength, 2794);
  const ENVIRONMENT out = Open(in, [&](dlg::Sheet& s) {
    ASSERT_TRUE(s.Activate(kPaperPage));
    dlg::Dialog& page = s.Page(kPaperPage);
    EXPECT_TRUE(Codes(page, kIdPaperList).empty());
    EXPECT_EQ(SelectedCode(page, kIdPaperList), -1);
    // The size shown comes from the record, as no list line can supply it; with no user paper
    // offered it cannot be edited.
    EXPECT_EQ(Text(page, kIdWidthEdit), "21.59 cm");
    EXPECT_FALSE(Enabled(page, kIdWidthEdit));
    // A tray change normally picks a replacement paper. Here it must write nothing, or the checks
    // on the output record would fail.
    SelectCode(page, kIdTrayList, kTrayManual);  // rebuilding finds nothing either
  });
  EXPECT_EQ(out.Get(fld::dmPaperSize), kPaperLetter);
  EXPECT_EQ(out.Get(fld::dmPaperWidth), 2159);
  EXPECT_EQ(out.Get(fld::dmPaperLength), 2794);
}

// The size belongs to the job: 1000 by 1500 lies within the limits and must come from the record,
// not be replaced by the size kept in the module's user entry.
TEST_F(Paper, AJobsOwnUserSizeIsKept) {
  ENVIRONMENT in = Record();
  in.Set(fld::dmPaperSize, kPaperUser);
  in.Set(fld::dmPaperWidth, 1000);
  in.Set(fld::dmPaperLength, 1500);
  const ENVIRONMENT out = Open(in, [&](dlg::Sheet& s) {
    ASSERT_TRUE(s.Activate(kPaperPage));
    dlg::Dialog& page = s.Page(kPaperPage);
    EXPECT_EQ(SelectedCode(page, kIdPaperList), kPaperUser);
    EXPECT_EQ(Text(page, kIdWidthEdit), "10.00 cm");
    EXPECT_EQ(Text(page, kIdLengthEdit), "15.00 cm");
    EXPECT_FALSE(s.applyEnabled()) << "showing the record changes nothing";
  });
  EXPECT_EQ(out.Get(fld::dmPaperSize), kPaperUser);
  EXPECT_EQ(out.Get(fld::dmPaperWidth), 1000);
  EXPECT_EQ(out.Get(fld::dmPaperLength), 1500);
}

TEST(PaperNumbers, ReadTheNumberBeforeTheUnit) {
  struct Case {
    const char* text;
    double value;
  };
  // Leading blanks and a plus sign are accepted, and text without a number gives 0, which is why
  // "abc" typed as a width ends at the least width. "1e30" gives 1 because reading stops at the
  // "e"; an exponent is not understood.
  const Case cases[] = {{"21.59 cm", 21.59}, {"  7.6", 7.6}, {"+3", 3}, {"cm", 0}, {"", 0}, {"1e30", 1}, {"-5", -5}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(Paper_atof(c.text, std::char_traits<char>::length(c.text)), c.value) << c.text;
  // The buffer goes on with ".5", but a length of 2 ends the number after "12".
  EXPECT_DOUBLE_EQ(Paper_atof("12.5", 2), 12) << "only within the given length";
}

}  // namespace
}  // namespace rh5k::ui::test
