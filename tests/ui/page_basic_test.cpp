// The Basic page on the dialog model: what typing, spinning and clicking show
// and what OK stores, in two-colour and in bi-level printing.
#include <string>

#include <gtest/gtest.h>

#include "page_fixture.h"
#include "ui/page_basic.h"
#include "ui/page_duplex.h"

namespace rh5k::ui::test {
namespace {

namespace fld = rh5k::settings::fld;

using BasicPage = ChoicePageTest;

// Every case opens a new sheet on a record of 3 copies, makes one entry and lets Run press OK, so
// the text on screen and the two stored counts are checked from the same entry.
TEST_F(BasicPage, CopiesAsTypedPastedAndSpun) {
  // kKeys types one key at a time and then leaves the edit, kKeysStay does the same but stays in
  // it, and kPaste replaces the text in one go. The difference matters because a typed 0 is
  // corrected only on leaving, while a pasted number that is too large is held at once.
  enum class How { kKeys, kKeysStay, kPaste, kSpin };
  struct Case {
    const char* name;
    How how;
    std::string input;  // keys, pasted text, or the spin's step
    const char* shown;
    int stored;
  };
  const Case cases[] = {
      // The edit takes three characters: the fourth key is refused.
      {"1500 key by key", How::kKeys, "1500", "150", 150},
      {"1500 pasted is held at 999 at once", How::kPaste, "1500", "999", 999},
      {"999 key by key", How::kKeys, "999", "999", 999},
      {"0 becomes 1 on leaving", How::kKeys, "0", "1", 1},
      {"0 while still typing stores nothing", How::kKeysStay, "0", "0", 3},
      {"0012 pasted loses its zeros", How::kPaste, "0012", "12", 12},
      {"012 key by key loses its zero", How::kKeys, "012", "12", 12},
      {"001 key by key", How::kKeys, "001", "1", 1},
      {"letters are undone", How::kKeys, "x2", "3", 3},
      {"nothing is undone", How::kKeys, "", "3", 3},
      {"spin up from 3", How::kSpin, "1", "4", 4},
      {"spin down from 3", How::kSpin, "-1", "2", 2},
  };
  for (const ModeRecord& r : BothModes()) {
    ENVIRONMENT in = r.env;
    // Both counts start at 3, the value the cases with unusable input must fall back to: x2 and an
    // empty entry show and store 3 again. DM_COPIES marks dmCopies as set in the record.
    in.Set(fld::dmCopies, 3);
    in.Set(fld::Copies, 3);
    in.AddFields(DM_COPIES);
    for (const Case& c : cases) {
      std::string shown;
      const auto out = Run(in, [&](dlg::Sheet& s) {
        dlg::Dialog& d = Show(s, kBasicPage);
        // A failed ASSERT leaves just this lambda: Run still presses OK and the comparisons below
        // still run.
        ASSERT_EQ(d.Item(kIdCopies)->text, "3");
        switch (c.how) {
          case How::kKeys: d.TypeKeys(kIdCopies, c.input); break;
          case How::kKeysStay: d.TypeKeys(kIdCopies, c.input, false); break;
          case How::kPaste: d.Type(kIdCopies, c.input); break;
          case How::kSpin: d.Spin(kIdCopiesSpin, std::stoi(c.input)); break;
        }
        shown = d.Item(kIdCopies)->text;
      });
      EXPECT_EQ(shown, c.shown) << r.name << ": " << c.name;
      EXPECT_EQ(Out(out, fld::dmCopies), c.stored) << r.name << ": " << c.name;
      EXPECT_EQ(Out(out, fld::Copies), c.stored) << r.name << ": " << c.name;
    }
  }
}

// 998 is typed without leaving the edit, so the spin has to begin from the text on screen: the
// first step gives 999 and the second is held there instead of reaching 1000. The density shows
// the lower end, where 1 less 1 stays 1.
TEST_F(BasicPage, SpinHoldsToTheRangeAndStartsFromTheTypedText) {
  const auto out = Run(Defaults(), [](dlg::Sheet& s) {
    dlg::Dialog& d = Show(s, kBasicPage);
    d.TypeKeys(kIdCopies, "998", false);
    d.Spin(kIdCopiesSpin, 1);
    d.Spin(kIdCopiesSpin, 1);
    EXPECT_EQ(d.Item(kIdCopies)->text, "999");
    d.TypeKeys(kIdDensity, "1");
    d.Spin(kIdDensitySpin, -1);
    EXPECT_EQ(d.Item(kIdDensity)->text, "1");
  });
  EXPECT_EQ(Out(out, fld::dmCopies), 999);
  EXPECT_EQ(Out(out, fld::Density), 1u);
}

TEST_F(BasicPage, DensityAsTyped) {
  struct Case {
    const char* name;
    std::string keys;
    const char* shown;
    DWORD stored;
  };
  // The starting density of 5 is not the result of any valid entry here, so a stored 5 can come
  // from an undone key alone. The edit takes one character, which is why 23 ends as 2 and not at
  // the upper limit of 7.
  const Case cases[] = {
      {"a letter is undone and nothing stored", "x", "5", 5},
      {"a digit", "2", "2", 2},
      {"9 is held at 7", "9", "7", 7},
      {"0 becomes 1 on leaving", "0", "1", 1},
      {"only one character is taken", "23", "2", 2},
  };
  for (const ModeRecord& r : BothModes()) {
    ENVIRONMENT in = r.env;
    in.Set(fld::Density, 5);
    for (const Case& c : cases) {
      std::string shown;
      // Starts as true so that the EXPECT_FALSE below can pass only if the lambda ran to its end
      // and read the real state.
      bool changed = true;
      const auto out = Run(in, [&](dlg::Sheet& s) {
        dlg::Dialog& d = Show(s, kBasicPage);
        d.TypeKeys(kIdDensity, c.keys);
        shown = d.Item(kIdDensity)->text;
        changed = s.applyEnabled();
      });
      EXPECT_EQ(shown, c.shown) << r.name << ": " << c.name;
      EXPECT_EQ(Out(out, fld::Density), c.stored) << r.name << ": " << c.name;
      if (c.keys == "x") {
        EXPECT_FALSE(changed) << r.name << ": nothing to apply";
      }
    }
  }
}

TEST_F(BasicPage, OutOfRangeRecordsShowTheNearestValue) {
  struct Case {
    const char* name;
    int copies;
    std::int32_t density;
    const char* copiesShown;
    const char* densityShown;
  };
  const Case cases[] = {{"zero", 0, 0, "1", "1"},
                        {"negative", -5, -1, "1", "1"},
                        {"too many", 1000, 8, "999", "7"},
                        {"in range", 12, 6, "12", "6"}};
  Run(Defaults(), [&](dlg::Sheet& s) {
    for (const Case& c : cases) {
      dlg::Dialog& d = Show(s, kBasicPage);
      // The record as an application (or another page) left it; shown again.
      Ui(d).env.Set(fld::dmCopies, static_cast<std::int16_t>(c.copies));
      // The cast turns -1 into 4294967295. The expected text is 1, so the page must treat the
      // stored value as signed; taken as unsigned it would be held at 7.
      Ui(d).env.Set(fld::Density, static_cast<DWORD>(c.density));
      // The Basic page is already active, so it is left and entered again to make it read the
      // altered record.
      Show(s, kMorePage);
      Show(s, kBasicPage);
      EXPECT_EQ(d.Item(kIdCopies)->text, c.copiesShown) << c.name;
      EXPECT_EQ(d.Item(kIdDensity)->text, c.densityShown) << c.name;
    }
    s.Cancel();
  });
}

TEST_F(BasicPage, QualityModeAndTextAsBlackExcludeEachOther) {
  // The defaults have both on; text as black only locks once switched on here.
  Run(Defaults(), [](dlg::Sheet& s) {
    dlg::Dialog& d = Show(s, kBasicPage);
    EXPECT_EQ(d.Item(kIdQualityMode)->checked, BST_CHECKED);
    EXPECT_EQ(d.Item(kIdTextAsBlack)->checked, BST_CHECKED);
    EXPECT_TRUE(d.Item(kIdQualityMode)->enabled);
    EXPECT_FALSE(d.Item(kIdTextAsBlack)->enabled);
    s.Cancel();
  });
  for (ModeRecord& r : BothModes()) {
    r.env.Set(fld::TextAsBlack, 0);
    const bool quality = r.env.Get(fld::QualityMode) != 0;
    const auto out = Run(r.env, [&](dlg::Sheet& s) {
      dlg::Dialog& d = Show(s, kBasicPage);
      const auto enabled = [&d](int id) { return d.Item(id)->enabled; };
      EXPECT_EQ(d.Item(kIdQualityMode)->checked, quality ? BST_CHECKED : BST_UNCHECKED) << r.name;
      EXPECT_EQ(enabled(kIdTextAsBlack), !quality) << r.name;
      // After this step both modes stand alike, with neither box checked, so the rest of the
      // script is shared. Without it the text box would still be disabled in two-colour printing
      // and the next click would do nothing.
      if (quality) {
        d.Click(kIdQualityMode);
        EXPECT_TRUE(enabled(kIdTextAsBlack)) << r.name << ": unchecking re-enables";
      }
      d.Click(kIdTextAsBlack);
      EXPECT_FALSE(enabled(kIdQualityMode)) << r.name;
      // The lock holds on other pages too.
      Show(s, kMorePage);
      EXPECT_FALSE(Show(s, kBasicPage).Item(kIdQualityMode)->enabled) << r.name;
      d.Click(kIdTextAsBlack);
      EXPECT_TRUE(enabled(kIdQualityMode)) << r.name;
      d.Click(kIdQualityMode);
      EXPECT_FALSE(enabled(kIdTextAsBlack)) << r.name;
      d.Click(kIdTextAsBlack);  // disabled: no effect
      EXPECT_EQ(d.Item(kIdTextAsBlack)->checked, BST_UNCHECKED) << r.name;
    });
    // The last effective click was on quality mode, so both modes end with 1 and 0, even the
    // bi-level record that opened with quality mode off.
    EXPECT_EQ(Out(out, fld::QualityMode), 1) << r.name;
    EXPECT_EQ(Out(out, fld::TextAsBlack), 0) << r.name;
  }
}

TEST_F(BasicPage, ClicksReachTheRecord) {
  for (const ModeRecord& r : BothModes()) {
    bool changed = false;
    const auto out = Run(r.env, [&](dlg::Sheet& s) {
      dlg::Dialog& d = Show(s, kBasicPage);
      EXPECT_EQ(d.Item(kIdPortrait)->checked, BST_CHECKED);
      EXPECT_EQ(d.Item(kIdOrientationGroup)->text, "Orientation");
      EXPECT_EQ(d.Item(kIdDensityLabel)->text, "Density :\n(Light 1-7 Dark)");
      // Taken after the page is shown, so that only redraws caused by the clicks are counted.
      const int redraws = d.Item(kIdCollationIcon)->invalidations;
      d.Click(kIdLandscape);
      d.Click(kIdCollate);
      d.Click(kIdReverseOrder);
      d.Click(kIdTonerSave);
      d.Click(kIdNegative);
      // Five clicks but two redraws: landscape, toner saving and the negative must leave the icon
      // alone.
      EXPECT_EQ(d.Item(kIdCollationIcon)->invalidations, redraws + 2) << "collate and N to 1 redraw the icon";
      EXPECT_EQ(CollationBitmap(Ui(d).env).image, 1018);
      changed = s.applyEnabled();
    });
    EXPECT_TRUE(changed) << r.name;
    EXPECT_EQ(Out(out, fld::dmOrientation), 2) << r.name;
    EXPECT_EQ(Out(out, fld::Orientation), 2) << r.name;
    EXPECT_EQ(Out(out, fld::dmCollate), 1) << r.name;
    EXPECT_EQ(Out(out, fld::Collate), 1) << r.name;
    EXPECT_EQ(Out(out, fld::ReverseOrder), 1u) << r.name;
    EXPECT_EQ(Out(out, fld::TonerSaving), 1u) << r.name;
    EXPECT_EQ(Out(out, fld::Negative), 1u) << r.name;
    EXPECT_EQ(Out(out, fld::TwinColorEnable), r.env.Get(fld::TwinColorEnable)) << r.name;
  }
}

// Calls CollationBitmap directly, with no sheet. Either collate field being set counts as
// collated, as the two mixed cases show; reverse order then picks the second image of the pair,
// while the mask depends on collation alone: 1016 without, 1019 with.
TEST_F(BasicPage, CollationBitmapByRecord) {
  struct Case {
    const char* name;
    std::int16_t dmCollate, collate;
    DWORD reverse;
    int image, mask;
  };
  const Case cases[] = {{"uncollated", 0, 0, 0, 1014, 1016},
                        {"uncollated, reverse order", 0, 0, 1, 1015, 1016},
                        {"collated", 1, 1, 0, 1017, 1019},
                        {"collated in the private part only", 0, 1, 0, 1017, 1019},
                        {"collated, reverse order", 1, 0, 1, 1018, 1019}};
  for (const Case& c : cases) {
    ENVIRONMENT env = Defaults();
    env.Set(fld::dmCollate, c.dmCollate);
    env.Set(fld::Collate, c.collate);
    env.Set(fld::ReverseOrder, c.reverse);
    const CollationBitmaps b = CollationBitmap(env);
    EXPECT_EQ(b.image, c.image) << c.name;
    EXPECT_EQ(b.mask, c.mask) << c.name;
  }
}

// While a booklet is set, collate is shown checked without the record's own collate setting being
// changed. That is why the box is clear again once the Duplex page has replaced the booklet.
TEST_F(BasicPage, BookletLocksCollateChecked) {
  for (const std::int16_t booklet : {kDuplexBooklet, kDuplexBookletNoReduction}) {
    ENVIRONMENT in = Defaults();
    in.Set(fld::DuplexEnable, 1);
    in.Set(fld::Duplex, booklet);
    in.Set(fld::dmDuplex, DMDUP_VERTICAL);
    in.AddFields(DM_DUPLEX);
    const auto out = Run(in, [&](dlg::Sheet& s) {
      dlg::Dialog& d = Show(s, kBasicPage);
      EXPECT_EQ(d.Item(kIdCollate)->checked, BST_CHECKED) << booklet;
      EXPECT_FALSE(d.Item(kIdCollate)->enabled) << booklet;
      d.Click(kIdCollate);
      EXPECT_EQ(d.Item(kIdCollate)->checked, BST_CHECKED) << booklet << ": cannot be cleared";
      // The Duplex page cannot show a booklet: it keeps the long edge, and the lock goes.
      Show(s, kDuplexPage);
      dlg::Dialog& again = Show(s, kBasicPage);
      EXPECT_TRUE(again.Item(kIdCollate)->enabled) << booklet;
      EXPECT_EQ(again.Item(kIdCollate)->checked, BST_UNCHECKED) << booklet << ": the record's own setting";
    });
    EXPECT_EQ(Out(out, fld::Duplex), kDuplexLongEdge) << booklet;
  }
}

// The lock works both ways, and each side is cleared before the other is tried, since a click on a
// disabled box does nothing.
TEST_F(BasicPage, ReverseOrderAndDuplexExcludeEachOther) {
  for (const ModeRecord& r : BothModes()) {
    Run(r.env, [&](dlg::Sheet& s) {
      dlg::Dialog& basic = Show(s, kBasicPage);
      basic.Click(kIdReverseOrder);
      dlg::Dialog& duplex = Show(s, kDuplexPage);
      EXPECT_FALSE(duplex.Item(kIdDuplexBox)->enabled) << r.name << ": N to 1 disables Duplex";
      Show(s, kBasicPage).Click(kIdReverseOrder);
      Show(s, kDuplexPage).Click(kIdDuplexBox);
      EXPECT_EQ(duplex.Item(kIdDuplexBox)->checked, BST_CHECKED) << r.name;
      EXPECT_FALSE(Show(s, kBasicPage).Item(kIdReverseOrder)->enabled) << r.name << ": Duplex disables N to 1";
      Show(s, kDuplexPage).Click(kIdDuplexBox);
      EXPECT_TRUE(Show(s, kBasicPage).Item(kIdReverseOrder)->enabled) << r.name;
      s.Cancel();
    });
  }
}

TEST_F(BasicPage, LeavingThePageTakesTheResolutionFromTheQuality) {
  const auto out = Run(Defaults(), [](dlg::Sheet& s) {
    dlg::Dialog& d = Show(s, kBasicPage);
    // The two values differ so that the copy can be seen: leaving the page with 300 and 1200 must
    // give 300 in both.
    Ui(d).env.Set(fld::dmPrintQuality, 300);
    Ui(d).env.Set(fld::dmYResolution, 1200);
    Show(s, kMorePage);
    EXPECT_EQ(Ui(d).env.Get(fld::dmYResolution), 300);
    // Set while the More page is active. OK does not run the Basic page's leaving step for it, so
    // dmYResolution keeps 300 and does not follow to 600.
    Ui(d).env.Set(fld::dmPrintQuality, 600);
  });
  EXPECT_EQ(Out(out, fld::dmYResolution), 300) << "the Basic page was not left again";
}

}  // namespace
}  // namespace rh5k::ui::test
