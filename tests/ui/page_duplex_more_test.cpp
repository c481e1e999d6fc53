// The Duplex and More pages on the dialog model: which paper and media allow
// two-sided printing, the binding edges, the wait time-out and two-colour
// printing, in two-colour and in bi-level printing.
#include <string>

#include <gtest/gtest.h>

#include "page_fixture.h"
#include "settings/tables.h"
#include "ui/page_basic.h"
#include "ui/page_duplex.h"
#include "ui/page_more.h"

namespace rh5k::ui::test {
namespace {

namespace fld = rh5k::settings::fld;

using DuplexPage = ChoicePageTest;
using MorePage = ChoicePageTest;

TEST_F(DuplexPage, WhatTheRecordShows) {
  struct Case {
    const char* name;
    std::int16_t paper;
    DWORD media;
    std::int16_t duplexEnable, duplex, dmDuplex;
    bool boxChecked, boxEnabled, horizontal, vertical;
    std::int16_t outEnable, outDuplex, outDmDuplex;
  };
  // The names cross over: the flip-horizontal button stands for the long edge and DMDUP_VERTICAL,
  // the flip-vertical button for the short edge and DMDUP_HORIZONTAL. Where the fields disagree,
  // dmDuplex decides: the short-edge request comes with DuplexEnable 0 and a long edge, yet opens
  // checked and stores 1 and the short edge. Unsuitable paper or media force one-sided printing
  // even when all three fields ask for two sides.
  const Case cases[] = {
      {"A5 cannot go two-sided", kPaperA5, kMediaPlain, 1, kDuplexLongEdge, DMDUP_VERTICAL,
       false, false, true, false, 0, 1, DMDUP_SIMPLEX},
      {"envelopes cannot go two-sided", kPaperA4, kMediaEnvelope, 1, kDuplexLongEdge, DMDUP_VERTICAL,
       false, false, true, false, 0, 1, DMDUP_SIMPLEX},
      {"an application's short-edge request", kPaperA4, kMediaPlain, 0, kDuplexLongEdge, DMDUP_HORIZONTAL,
       true, true, false, true, 1, kDuplexShortEdge, DMDUP_HORIZONTAL},
      {"a booklet is kept as the long edge", kPaperA4, kMediaPlain, 1, kDuplexBooklet, DMDUP_VERTICAL,
       true, true, true, false, 1, kDuplexLongEdge, DMDUP_VERTICAL},
      {"one-sided on A4", kPaperA4, kMediaPlain, 0, kDuplexShortEdge, DMDUP_SIMPLEX,
       false, true, false, true, 0, kDuplexShortEdge, DMDUP_SIMPLEX},
      {"manual two-sided shows no edge", kPaperLetter, kMediaPlain, 1, kDuplexManual, DMDUP_VERTICAL,
       true, true, false, false, 1, kDuplexManual, DMDUP_VERTICAL},
  };
  for (const bool twoColour : {true, false}) {
    for (const Case& c : cases) {
      ENVIRONMENT in = Record(twoColour);
      in.Set(fld::dmPaperSize, c.paper);
      in.Set(fld::dmMediaType, c.media);
      in.Set(fld::DuplexEnable, c.duplexEnable);
      in.Set(fld::Duplex, c.duplex);
      in.Set(fld::dmDuplex, c.dmDuplex);
      // dmFields says which members of the record are set, so each changed dm field is marked as
      // well.
      in.AddFields(DM_PAPERSIZE | DM_MEDIATYPE | DM_DUPLEX);
      const std::string name = std::string(twoColour ? "two-colour: " : "bi-level: ") + c.name;
      const auto out = Run(in, [&](dlg::Sheet& s) {
        dlg::Dialog& d = Show(s, kDuplexPage);
        EXPECT_EQ(d.Item(kIdDuplexBox)->checked == BST_CHECKED, c.boxChecked) << name;
        EXPECT_EQ(d.Item(kIdDuplexBox)->enabled, c.boxEnabled) << name;
        EXPECT_EQ(d.Item(kIdFlipHorizontal)->checked == BST_CHECKED, c.horizontal) << name;
        EXPECT_EQ(d.Item(kIdFlipVertical)->checked == BST_CHECKED, c.vertical) << name;
        // The edges follow the box's check mark, not its enabled state: one-sided A4 has a box
        // that can be clicked but both edges disabled.
        EXPECT_EQ(d.Item(kIdFlipHorizontal)->enabled, c.boxChecked) << name;
        EXPECT_EQ(d.Item(kIdFlipVertical)->enabled, c.boxChecked) << name;
        EXPECT_EQ(Duplex_Support().unit, c.boxEnabled) << name;
        // Two-sided or not, the Basic page's N to 1 follows.
        EXPECT_EQ(Show(s, kBasicPage).Item(kIdReverseOrder)->enabled, !c.boxChecked) << name;
      });
      EXPECT_EQ(Out(out, fld::DuplexEnable), c.outEnable) << name;
      EXPECT_EQ(Out(out, fld::Duplex), c.outDuplex) << name;
      EXPECT_EQ(Out(out, fld::dmDuplex), c.outDmDuplex) << name;
    }
  }
}

TEST_F(DuplexPage, ClickingTheBoxAndTheEdges) {
  // Each step starts from the state the step before left, so the order of the table counts.
  struct Step {
    int click;
    std::int16_t enable, duplex, dmDuplex;
    bool changed;
  };
  // Clearing the box sets dmDuplex to DMDUP_SIMPLEX but leaves the short edge in Duplex, and the
  // last step turns it back into DMDUP_HORIZONTAL. The second step clicks an edge that is already
  // chosen, which is no change.
  const Step steps[] = {
      {kIdDuplexBox, 1, kDuplexLongEdge, DMDUP_VERTICAL, true},
      {kIdFlipHorizontal, 1, kDuplexLongEdge, DMDUP_VERTICAL, false},
      {kIdFlipVertical, 1, kDuplexShortEdge, DMDUP_HORIZONTAL, true},
      {kIdDuplexBox, 0, kDuplexShortEdge, DMDUP_SIMPLEX, true},
      {kIdFlipHorizontal, 0, kDuplexShortEdge, DMDUP_SIMPLEX, false},  // disabled
      {kIdDuplexBox, 1, kDuplexShortEdge, DMDUP_HORIZONTAL, true},
  };
  for (const bool twoColour : {true, false}) {
    const auto out = Run(Record(twoColour), [&](dlg::Sheet& s) {
      dlg::Dialog& d = Show(s, kDuplexPage);
      ASSERT_EQ(d.Item(kIdDuplexBox)->checked, BST_UNCHECKED);
      for (const Step& step : steps) {
        // Applying first disables the button again, so that applyEnabled below speaks of this one
        // click and not of an earlier one.
        s.Apply();
        d.Click(step.click);
        const ENVIRONMENT& env = Ui(d).env;
        const std::string at = std::to_string(&step - steps);
        EXPECT_EQ(env.Get(fld::DuplexEnable), step.enable) << at;
        EXPECT_EQ(env.Get(fld::Duplex), step.duplex) << at;
        EXPECT_EQ(env.Get(fld::dmDuplex), step.dmDuplex) << at;
        EXPECT_EQ(s.applyEnabled(), step.changed) << at;
        EXPECT_EQ(d.Item(kIdFlipVertical)->enabled, step.enable == 1) << at;
        EXPECT_EQ((Ui(d).ConflictFlag & kCfDuplexOn) != 0, step.enable == 1) << at;
      }
    });
    EXPECT_EQ(Out(out, fld::dmDuplex), DMDUP_HORIZONTAL);
    EXPECT_EQ(Out(out, fld::TwinColorEnable), twoColour ? 1 : 0);
  }
}

// The tray moves when two-sided printing is switched on, not when the page is shown: the record
// opens with manual duplex and the automatic tray together, and that tray stays until the box is
// checked again.
TEST_F(DuplexPage, ManualTwoSidedFromTheAutomaticTrayMovesToTheMainTray) {
  ENVIRONMENT in = Defaults();
  in.Set(fld::DuplexEnable, 1);
  in.Set(fld::Duplex, kDuplexManual);
  in.Set(fld::dmDuplex, DMDUP_VERTICAL);
  in.Set(fld::dmDefaultSource, kTrayAuto);
  in.AddFields(DM_DUPLEX | DM_DEFAULTSOURCE);
  Run(in, [](dlg::Sheet& s) {
    dlg::Dialog& d = Show(s, kDuplexPage);
    d.Click(kIdDuplexBox);
    EXPECT_EQ(Ui(d).env.Get(fld::dmDefaultSource), kTrayAuto) << "clearing leaves the tray";
    d.Click(kIdDuplexBox);
    EXPECT_EQ(Ui(d).env.Get(fld::dmDefaultSource), kTrayMain);
    s.Cancel();
  });
}

// A page shown while nothing two-sided was possible leaves no binding edge in
// the record; switching on later must still give a two-sided job.
TEST_F(DuplexPage, SwitchingOnAfterUnsuitableMediaStoresTheEdgeShown) {
  ENVIRONMENT in = Defaults();
  in.Set(fld::dmMediaType, kMediaEnvelope);
  in.AddFields(DM_MEDIATYPE);
  const auto out = Run(in, [](dlg::Sheet& s) {
    dlg::Dialog& d = Show(s, kDuplexPage);
    EXPECT_FALSE(d.Item(kIdDuplexBox)->enabled);
    // Plain paper chosen again (as the Paper page does it).
    Ui(d).env.Set(fld::dmMediaType, kMediaPlain);
    // Suitability is worked out apart from the media field, so this has to follow the media change
    // and come before the page is shown again.
    CheckDuplexSuitability(Ui(d));
    // The Duplex page is already in front; going to another page and back makes it read the new
    // state.
    Show(s, kBasicPage);
    Show(s, kDuplexPage);
    ASSERT_TRUE(d.Item(kIdDuplexBox)->enabled);
    EXPECT_EQ(d.Item(kIdFlipHorizontal)->checked, BST_CHECKED);
    // No edge is clicked: the one shown as checked has to be stored by the box alone.
    d.Click(kIdDuplexBox);
  });
  EXPECT_EQ(Out(out, fld::DuplexEnable), 1);
  EXPECT_EQ(Out(out, fld::Duplex), kDuplexLongEdge);
  EXPECT_EQ(Out(out, fld::dmDuplex), DMDUP_VERTICAL);
}

TEST_F(MorePage, WaitTimeoutIsHeldToItsRange) {
  struct Case {
    const char* typed;
    const char* shown;
    WORD stored;
  };
  // Text without a number ends at the lower limit of 60 instead of returning to the 300 shown
  // before, unlike the copies edit, which undoes letters. The last entry has twenty digits, more
  // than 64 bits can hold, and must still end at 1800 and not wrap around.
  const Case cases[] = {{"30", "60", 60},     {"5000", "1800", 1800}, {"60", "60", 60},
                        {"1800", "1800", 1800}, {"450", "450", 450}, {"abc", "60", 60},
                        {"", "60", 60},       {"99999999999999999999", "1800", 1800}};
  for (const Case& c : cases) {
    std::string shown, label;
    const auto out = Run(Defaults(), [&](dlg::Sheet& s) {
      dlg::Dialog& d = Show(s, kMorePage);
      label = d.Item(kIdWaitLabel)->text;
      // None of the cases expects 300, so a result can never be the starting value left in place.
      EXPECT_EQ(d.Item(kIdWaitTimeout)->text, "300");
      d.Type(kIdWaitTimeout, c.typed);
      shown = d.Item(kIdWaitTimeout)->text;
    });
    EXPECT_EQ(label, "Wait Timeout (60 - 1800):");
    EXPECT_EQ(shown, c.shown) << c.typed;
    EXPECT_EQ(Out(out, fld::WaitTimeout), c.stored) << c.typed;
  }
}

TEST_F(MorePage, TwinColourSwitchesTheMonochromeChoiceAndTheDifference) {
  for (const bool twoColour : {true, false}) {
    const auto out = Run(Record(twoColour), [&](dlg::Sheet& s) {
      dlg::Dialog& d = Show(s, kMorePage);
      for (int pass = 0; pass < 2; ++pass) {
        // Pass 0 sees the mode the sheet opened with, pass 1 the opposite. From two-colour this
        // gives on, then off; from bi-level, off, then on.
        const bool on = (pass == 0) == twoColour;
        const std::string at = std::string(twoColour ? "from two-colour" : "from bi-level") + ", pass " +
                               std::to_string(pass);
        EXPECT_EQ(d.Item(kIdTwinColor)->checked == BST_CHECKED, on) << at;
        EXPECT_EQ(d.Item(kIdMonochromeBlack)->enabled, !on) << at;
        EXPECT_EQ(d.Item(kIdMonochromeRed)->enabled, !on) << at;
        EXPECT_EQ(d.Item(kIdTwinDiffBar)->enabled, on) << at;
        EXPECT_EQ(d.Item(kIdTwinDiff)->enabled, on) << at;
        if (pass == 0) d.Click(kIdTwinColor);
      }
      // Now bi-level when the sheet opened two-coloured, and the other way round.
      d.Click(kIdMonochromeRed);
      // From two-colour the sheet is now bi-level and red is taken, giving 1. From bi-level the
      // monochrome buttons are now disabled, so the click does nothing and the 0 stays.
      EXPECT_EQ(Ui(d).env.Get(fld::MonochromeType), twoColour ? 1 : 0);
    });
    EXPECT_EQ(Out(out, fld::TwinColorEnable), twoColour ? 0 : 1);
    EXPECT_EQ(Out(out, fld::MonochromeType), twoColour ? 1 : 0);
  }
}

TEST_F(MorePage, MonochromeChoiceIsNoChangeToApply) {
  const auto out = Run(BiLevel(), [](dlg::Sheet& s) {
    dlg::Dialog& d = Show(s, kMorePage);
    EXPECT_EQ(d.Item(kIdMonochromeBlack)->checked, BST_CHECKED);
    d.Click(kIdMonochromeRed);
    // The choice goes into the record without enabling Apply, so a check that it was taken must
    // look at the record and not at the button.
    EXPECT_FALSE(s.applyEnabled());
  });
  EXPECT_EQ(Out(out, fld::MonochromeType), 1) << "OK still stores it";
}

TEST_F(MorePage, TheDifferenceBarLikeAScaleBar) {
  struct Case {
    const char* name;
    int from;
    UINT code;  // SB_THUMBPOSITION: dragged to `to`
    int to;
  };
  // A line step is 1 and a page step 10, held to 0-255: from 250 a page right would give 260 and
  // stops at 255.
  const Case cases[] = {
      {"line left", 30, SB_LINELEFT, 29},    {"line right", 30, SB_LINERIGHT, 31},
      {"page left", 30, SB_PAGELEFT, 20},    {"page right", 30, SB_PAGERIGHT, 40},
      {"left end", 30, SB_LEFT, 0},          {"right end", 30, SB_RIGHT, 255},
      {"line left at 0", 0, SB_LINELEFT, 0}, {"page right near the end", 250, SB_PAGERIGHT, 255},
      {"dragged", 30, SB_THUMBPOSITION, 200},
  };
  for (const Case& c : cases) {
    ENVIRONMENT in = Defaults();
    in.Set(fld::TwinColorDiff, static_cast<std::uint8_t>(c.from));
    const auto out = Run(in, [&](dlg::Sheet& s) {
      dlg::Dialog& d = Show(s, kMorePage);
      ASSERT_EQ(d.Item(kIdTwinDiffBar)->position, c.from) << c.name;
      if (c.code == SB_THUMBPOSITION) d.Scroll(kIdTwinDiffBar, c.to); else d.ScrollCode(kIdTwinDiffBar, c.code);
      EXPECT_EQ(d.Item(kIdTwinDiffBar)->position, c.to) << c.name;
      EXPECT_EQ(d.Item(kIdTwinDiff)->text, std::to_string(c.to)) << c.name;
      EXPECT_EQ(d.focus, d.Item(kIdTwinDiffBar)) << c.name;
      // This holds for the line left at 0 too: a bar message enables Apply even when the value
      // cannot move.
      EXPECT_TRUE(s.applyEnabled()) << c.name;
    });
    EXPECT_EQ(Out(out, fld::TwinColorDiff), c.to) << c.name;
  }
}

TEST_F(MorePage, TheDifferenceAsTyped) {
  struct Case {
    std::string keys;
    const char* shown;
    int stored;
  };
  // The default is 30, so undoing x gives 30 again. Unlike the copies, 0 is a valid entry here,
  // and -4 ends at that lower limit, not at 4.
  const Case cases[] = {{"300", "255", 255}, {"0", "0", 0}, {"x", "30", 30}, {"007", "7", 7}, {"-4", "0", 0}};
  for (const Case& c : cases) {
    const auto out = Run(Defaults(), [&](dlg::Sheet& s) {
      dlg::Dialog& d = Show(s, kMorePage);
      d.TypeKeys(kIdTwinDiff, c.keys);
      EXPECT_EQ(d.Item(kIdTwinDiff)->text, c.shown) << c.keys;
      EXPECT_EQ(d.Item(kIdTwinDiffBar)->position, c.stored) << c.keys;
    });
    EXPECT_EQ(Out(out, fld::TwinColorDiff), c.stored) << c.keys;
  }
}

TEST_F(MorePage, NupDisablesTwinColour) {
  // Bi-level because N-up and two-colour printing exclude each other; with N-up set, the
  // two-colour box is disabled while the monochrome choice stays open.
  ENVIRONMENT in = BiLevel();
  in.Set(fld::NUP, 4);
  Run(in, [](dlg::Sheet& s) {
    dlg::Dialog& d = Show(s, kMorePage);
    EXPECT_FALSE(d.Item(kIdTwinColor)->enabled);
    EXPECT_TRUE(d.Item(kIdMonochromeBlack)->enabled);
    s.Cancel();
  });
}

}  // namespace
}  // namespace rh5k::ui::test
