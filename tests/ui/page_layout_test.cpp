// The Layout page driven as a user does: N-up and its lists, the scale edit
// and bar, fitting to another paper, centring, and the Paper page's tray.
#include <algorithm>

#include "page_support.h"
#include "ui/page_layout.h"
#include "ui/page_paper.h"

namespace rh5k::ui::test {
namespace {

namespace fld = rh5k::settings::fld;

using Layout = PageTest;

// Bi-level printing: two-colour printing excludes N-up.
ENVIRONMENT BiLevel() {
  ENVIRONMENT env = PageTest::Record();
  env.Set(fld::TwinColorEnable, 0);
  env.Set(fld::QualityMode, 0);
  return env;
}

TEST_F(Layout, NupLocksTheScaleAndOpensItsLists) {
  ENVIRONMENT in = BiLevel();
  // Away from 100, so that the reset below can be seen.
  in.Set(fld::ScaleRatio, 150);
  const ENVIRONMENT out = Open(in, [&](dlg::Sheet& s) {
    ASSERT_TRUE(s.Activate(kLayoutPage));
    dlg::Dialog& page = s.Page(kLayoutPage);
    EXPECT_EQ(Text(page, kIdScaleEdit), "150");
    EXPECT_TRUE(Enabled(page, kIdNupList));
    EXPECT_FALSE(Enabled(page, kIdBorderList));
    EXPECT_FALSE(Enabled(page, kIdStyleList));

    // Choosing N-up puts the ratio back to 100 in the record, the edit and the bar, and then locks
    // edit and bar. The code given to SelectCode is the value the record gets.
    SelectCode(page, kIdNupList, 4);
    EXPECT_EQ(Ui(page).env.Get(fld::ScaleRatio), 100);
    EXPECT_EQ(Text(page, kIdScaleEdit), "100");
    EXPECT_EQ(page.Item(kIdScaleBar)->position, 100);
    EXPECT_FALSE(Enabled(page, kIdScaleBar));
    EXPECT_FALSE(Enabled(page, kIdScaleEdit));
    EXPECT_TRUE(Enabled(page, kIdBorderList));
    EXPECT_TRUE(Enabled(page, kIdStyleList));
    EXPECT_FALSE(Enabled(page, kIdCenter)) << "N-up excludes centring";
    SelectCode(page, kIdBorderList, 2);
    SelectCode(page, kIdStyleList, 4);

    // Going back to one page closes the two lists but keeps what was chosen in them: OK still
    // stores 2 and 4. The ratio stays at 100; the 150 from before N-up does not come back.
    SelectCode(page, kIdNupList, 1);
    EXPECT_FALSE(Enabled(page, kIdBorderList));
    EXPECT_FALSE(Enabled(page, kIdStyleList));
    EXPECT_TRUE(Enabled(page, kIdScaleBar));
    EXPECT_TRUE(Enabled(page, kIdCenter));
    EXPECT_TRUE(s.applyEnabled());
  });
  EXPECT_EQ(out.Get(fld::NUP), 1u);
  EXPECT_EQ(out.Get(fld::NUPBorder), 2u);
  EXPECT_EQ(out.Get(fld::NUPLayoutStyle), 4u);
  EXPECT_EQ(out.Get(fld::ScaleRatio), 100);
}

TEST_F(Layout, TwoColourPrintingDisablesNup) {
  ENVIRONMENT in = Record();
  // Both fields are set outright so that the test does not depend on the defaults in Record.
  in.Set(fld::TwinColorEnable, 1);
  in.Set(fld::NUP, 1);
  Open(in, [&](dlg::Sheet& s) {
    ASSERT_TRUE(s.Activate(kLayoutPage));
    dlg::Dialog& page = s.Page(kLayoutPage);
    EXPECT_FALSE(Enabled(page, kIdNupList));
    EXPECT_FALSE(Enabled(page, kIdBorderList));
    EXPECT_TRUE(Enabled(page, kIdScaleBar)) << "the scale stays free";
    page.Select(kIdNupList, 2);  // a disabled list takes no choice
    EXPECT_EQ(Ui(page).env.Get(fld::NUP), 1u);
  });
}

TEST_F(Layout, CentringAndNupExcludeEachOther) {
  Open(BiLevel(), [&](dlg::Sheet& s) {
    ASSERT_TRUE(s.Activate(kLayoutPage));
    dlg::Dialog& page = s.Page(kLayoutPage);
    page.Click(kIdCenter);
    EXPECT_EQ(Ui(page).env.Get(fld::CenterImage), 1);
    EXPECT_FALSE(Enabled(page, kIdNupList));
    // Centring has to be cleared first, as the N-up list takes no choice while it is on.
    page.Click(kIdCenter);
    EXPECT_TRUE(Enabled(page, kIdNupList));
    SelectCode(page, kIdNupList, 2);
    EXPECT_FALSE(Enabled(page, kIdCenter));
  });
}

TEST_F(Layout, TheScaleEditHoldsItsRange) {
  struct Case {
    const char* name;
    const char* keys;
    bool leave;
    const char* shown;
    int ratio;
  };
  // The upper limit is applied while typing, the lower one only on leaving, because a small number
  // may be the beginning of a larger one: 10 could still become 100.
  const Case cases[] = {
      {"500 shows 400 at once", "500", false, "400", 400},
      {"10 becomes 25 on leaving", "10", true, "25", 25},
      {"leading zeros go on leaving", "075", true, "75", 75},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open(BiLevel(), [&](dlg::Sheet& s) {
      ASSERT_TRUE(s.Activate(kLayoutPage));
      dlg::Dialog& page = s.Page(kLayoutPage);
      page.TypeKeys(kIdScaleEdit, c.keys, c.leave);
      EXPECT_EQ(Text(page, kIdScaleEdit), c.shown);
      EXPECT_EQ(Ui(page).env.Get(fld::ScaleRatio), c.ratio);
      EXPECT_EQ(page.Item(kIdScaleBar)->position, c.ratio);
    });
  }
}

TEST_F(Layout, TheScaleBarStepsWithinItsRange) {
  struct Step {
    UINT code;
    int thumb;  // for the thumb only
    int ratio;
  };
  // The steps build on each other from a start of 100: 101, less 10 is 91, then the left end at
  // 25, where another step left changes nothing; plus 10 is 35, then the right end at 400. The
  // thumb sets 250, and the end-of-scroll code, which carries no move, must leave it.
  const Step steps[] = {{SB_LINERIGHT, 0, 101}, {SB_PAGELEFT, 0, 91},  {SB_LEFT, 0, 25},
                        {SB_LINELEFT, 0, 25},   {SB_PAGERIGHT, 0, 35}, {SB_RIGHT, 0, 400},
                        {SB_LINERIGHT, 0, 400}, {SB_THUMBPOSITION, 250, 250}, {SB_ENDSCROLL, 0, 250}};
  const ENVIRONMENT out = Open(BiLevel(), [&](dlg::Sheet& s) {
    ASSERT_TRUE(s.Activate(kLayoutPage));
    dlg::Dialog& page = s.Page(kLayoutPage);
    for (const Step& step : steps) {
      if (step.code == SB_THUMBPOSITION) page.Scroll(kIdScaleBar, step.thumb);
      else page.ScrollCode(kIdScaleBar, step.code);
      // Checked after every step, because record, edit and bar must not drift apart.
      EXPECT_EQ(Ui(page).env.Get(fld::ScaleRatio), step.ratio) << step.code;
      EXPECT_EQ(Text(page, kIdScaleEdit), std::to_string(step.ratio)) << step.code;
      EXPECT_EQ(page.Item(kIdScaleBar)->position, step.ratio) << step.code;
    }
    // Scrolling has to take the focus along to the bar.
    EXPECT_EQ(GetFocus(), GetDlgItem(page.hwnd(), kIdScaleBar));
  });
  EXPECT_EQ(out.Get(fld::ScaleRatio), 250);
}

TEST_F(Layout, AScaleOutsideItsRangeShowsFullSize) {
  Open(BiLevel(), [&](dlg::Sheet& s) {
    // Set through page 0 before the Layout page is shown, as the two pages share one record. A bad
    // stored ratio becomes 100 and is corrected in the record, whereas a typed 10 becomes the
    // lower limit of 25.
    Ui(s.Page(0)).env.Set(fld::ScaleRatio, 0);
    ASSERT_TRUE(s.Activate(kLayoutPage));
    dlg::Dialog& page = s.Page(kLayoutPage);
    EXPECT_EQ(Text(page, kIdScaleEdit), "100");
    EXPECT_EQ(page.Item(kIdScaleBar)->position, 100);
    EXPECT_EQ(Ui(page).env.Get(fld::ScaleRatio), 100);
  });
}

TEST_F(Layout, FitToPaperShowsTheReduction) {
  const ENVIRONMENT out = Open(Record(), [&](dlg::Sheet& s) {
    ASSERT_TRUE(s.Activate(kLayoutPage));
    dlg::Dialog& page = s.Page(kLayoutPage);
    EXPECT_EQ(Text(page, kIdFitScale), "100") << "A4 onto A4";
    EXPECT_FALSE(Enabled(page, kIdFitList)) << "user scale chosen";
    page.Click(kIdFitToPaper);
    EXPECT_TRUE(Enabled(page, kIdFitList));
    EXPECT_FALSE(Enabled(page, kIdScaleBar));
    SelectCode(page, kIdFitList, kPaperLetter);
    // Cut to whole percent: rounding 93.8 would show 94.
    EXPECT_EQ(Text(page, kIdFitScale), "93");  // 938 per mille
    // Goes to the user's scale and back, so that the values checked after OK show that Letter
    // survived the change.
    page.Click(kIdUserScale);
    EXPECT_FALSE(Enabled(page, kIdFitList));
    EXPECT_TRUE(Enabled(page, kIdScaleBar));
    page.Click(kIdFitToPaper);
  });
  EXPECT_EQ(out.Get(fld::ScaleOption), kScaleOptionFitToPage);
  EXPECT_EQ(out.Get(fld::ScaleToPage), kPaperLetter);
}

TEST_F(Layout, ATrayChangeOnThePaperPageRebuildsTheFitList) {
  Open(Record(), [&](dlg::Sheet& s) {
    ASSERT_TRUE(s.Activate(kLayoutPage));
    dlg::Dialog& layout = s.Page(kLayoutPage);
    // A5 has to be in the list at first, or its absence after the tray change would prove nothing.
    const std::vector<int> before = Codes(layout, kIdFitList);
    EXPECT_NE(std::ranges::find(before, kPaperA5), before.end());
    ASSERT_TRUE(s.Activate(kPaperPage));
    SelectCode(s.Page(kPaperPage), kIdTrayList, kTray2);
    // Not shown again yet: the list was rebuilt on the Paper page's word.
    EXPECT_EQ(Codes(layout, kIdFitList), (std::vector<int>{kPaperA4, kPaperB5, kPaperLetter, kPaperLegal}));
  });
}

}  // namespace
}  // namespace rh5k::ui::test
