// The form list and reconciling a record's paper with it.
#include "settings/forms.h"

#include <gtest/gtest.h>

#include "platform/spooler.h"
#include "settings_test_util.h"

namespace rh5k::test {
namespace {

// Checks which papers the form list offers and how a record's paper is reconciled with them. Forms
// come from two sources, the built-in paper table and spooler forms that AddSelectedForm marks
// through their imageable area. ValidateDevModeForm edits the record in place, so each test breaks
// a default record, runs it, and reads both the result code and the changed fields. The last tests
// cover limits and custom sizes read from the shared settings file. Form sizes are in thousandths
// of a millimetre, record sizes in tenths.
class Forms : public RootTest {
 protected:
  // A form the list selects: imageable-area left edge 3, paper id in the top edge.
  static void AddSelectedForm(const char* name, LONG paperId, LONG cx, LONG cy) {
    rh5k::platform::spool::FormInfo1 f;
    f.flags = rh5k::platform::spool::kFormUser;
    f.name = name;
    f.cx = cx;
    f.cy = cy;
    f.left = 3;
    f.top = paperId;
    f.right = cx;
    f.bottom = cy;
    // A failed ASSERT leaves only this helper; the calling test carries on and fails on its own
    // checks.
    ASSERT_TRUE(rh5k::platform::spool::AddForm(f));
  }
};

TEST_F(Forms, ListHoldsTheOfferedTablePapersThenSelectedSpoolerForms) {
  rh5k::platform::spool::FormInfo1 ordinary;
  ordinary.name = "Ordinary";
  ordinary.cx = 100000;
  ordinary.cy = 100000;
  ASSERT_TRUE(rh5k::platform::spool::AddForm(ordinary));
  AddSelectedForm("Photo 10 x 15 cm, a name longer than 31 characters", 300, 100000, 150000);

  const auto forms = GetDatabaseForms();
  // Eight table papers plus the one selected form. The ordinary form was added to the spooler but
  // lacks the left-edge mark, so it is not counted.
  ASSERT_EQ(forms.size(), 9u);
  EXPECT_EQ(forms[0].paperId, kPaperA4);
  EXPECT_EQ(forms[0].form.name, "A4 (210 x 297 mm)");
  EXPECT_EQ(forms[0].form.cx, 210000);
  EXPECT_EQ(forms[0].form.cy, 297000);
  EXPECT_EQ(forms[7].paperId, kPaperUser);
  EXPECT_EQ(forms[8].paperId, 300);
  // The name is cut to 31 characters, which ends it right after "longer".
  EXPECT_EQ(forms[8].form.name, "Photo 10 x 15 cm, a name longer");
  EXPECT_EQ(forms[8].form.cy, 150000);
}

TEST_F(Forms, PapersNotOfferedAreLeftOut) {
  std::vector<PAPERFORMAT> table(PaperTable().begin(), PaperTable().end());
  // Clearing Support in a copy of the table drops the paper and closes the gap: seven entries
  // remain, and A6 moves up to index 1.
  table[1].Support = 0;  // A5
  const auto forms = GetDatabaseForms(table);
  ASSERT_EQ(forms.size(), 7u);
  EXPECT_EQ(forms[1].paperId, kPaperA6);
}

TEST_F(Forms, TablePaperIsMatchedByIdOrByFormName) {
  ENVIRONMENT env = DefaultRecord();
  // A deliberately wrong width shows that a match by id rewrites the size from the table instead
  // of trusting the record.
  env.Set(rh5k::settings::fld::dmPaperWidth, 1);
  EXPECT_EQ(ValidateDevModeForm(env.bytes()), kFormMatched);
  EXPECT_EQ(env.Get(rh5k::settings::fld::dmPaperWidth), 2100);
  EXPECT_EQ(env.Get(rh5k::settings::fld::dmPaperLength), 2970);
  EXPECT_EQ(env.GetText(rh5k::settings::fld::dmFormName), "A4 (210 x 297 mm)");

  // With only the form name bit set, the name decides: the record still holds the A4 id, yet it
  // must come out as Letter.
  env.Set(rh5k::settings::fld::dmFields, DM_FORMNAME);
  env.SetText(rh5k::settings::fld::dmFormName, "Letter (215 x 279 mm)");
  EXPECT_EQ(ValidateDevModeForm(env.bytes()), kFormMatched);
  EXPECT_EQ(env.Get(rh5k::settings::fld::dmPaperSize), kPaperLetter);
  EXPECT_EQ(env.Get(rh5k::settings::fld::dmPaperWidth), 2159);
}

TEST_F(Forms, SelectedSpoolerFormIsMatchedByItsPaperId) {
  AddSelectedForm("Photo", 300, 100000, 150000);
  ENVIRONMENT env = DefaultRecord();
  env.Set(rh5k::settings::fld::dmPaperSize, 300);
  EXPECT_EQ(ValidateDevModeForm(env.bytes()), kFormMatched);
  // The record had A4's size; the form's 100000 thousandths of a millimetre become 1000 tenths.
  EXPECT_EQ(env.Get(rh5k::settings::fld::dmPaperWidth), 1000);
  EXPECT_EQ(env.Get(rh5k::settings::fld::dmPaperLength), 1500);
  EXPECT_EQ(env.GetText(rh5k::settings::fld::dmFormName), "Photo");
}

TEST_F(Forms, NoMatchSetsThePaperBitAndKeepsThePaper) {
  struct Case {
    const char* label;
    std::int16_t paper;
    DWORD fields;
    const char* formName;
  };
  // The last two rows carry the valid A4 id 9 and still fail, because the id counts only when
  // DM_PAPERSIZE is set and the name must match exactly.
  const Case cases[] = {{"unknown paper", 8, DM_PAPERSIZE, ""},
                        {"form name is case-sensitive", 9, DM_FORMNAME, "a4 (210 x 297 mm)"},
                        {"neither bit", 9, 0, ""}};
  for (const auto& c : cases) {
    ENVIRONMENT env = DefaultRecord();
    env.Set(rh5k::settings::fld::dmPaperSize, c.paper);
    // 1234 belongs to neither A4 nor the default record, so finding it afterwards proves that the
    // size was not touched.
    env.Set(rh5k::settings::fld::dmPaperWidth, 1234);
    env.Set(rh5k::settings::fld::dmFields, c.fields);
    env.SetText(rh5k::settings::fld::dmFormName, c.formName);
    EXPECT_EQ(ValidateDevModeForm(env.bytes()), kFormNoMatch) << c.label;
    EXPECT_EQ(env.Get(rh5k::settings::fld::dmPaperSize), c.paper) << c.label;
    EXPECT_EQ(env.Get(rh5k::settings::fld::dmPaperWidth), 1234) << c.label;
    EXPECT_TRUE(env.HasFields(DM_PAPERSIZE)) << c.label;
  }
}

struct ClampCase {
  const char* label;
  // All sizes are in tenths of a millimetre, as the record stores them; even the 25000 used below
  // fits a signed 16-bit field.
  std::int16_t paper, width, length;
  std::int16_t outWidth, outLength;
};

TEST_F(Forms, UserSizeIsClamped) {
  // Width is held to 760..2159 and length to 1270..20000, each on its own: 500 x 2000 becomes 760
  // x 2000, while 100 x 100 is raised on both sides to 760 x 1270.
  const ClampCase cases[] = {
      {"50 mm wide is raised to 76 mm", 256, 500, 2000, 760, 2000},
      {"300 mm wide is lowered to 215.9 mm", 256, 3000, 2000, 2159, 2000},
      {"2500 mm long is lowered to 2000 mm", 256, 1000, 25000, 1000, 20000},
      {"100 mm long is raised to 127 mm", 256, 1000, 1000, 1000, 1270},
      {"paper 0 counts as a user size", 0, 100, 100, 760, 1270},
  };
  for (const auto& c : cases) {
    ENVIRONMENT env = DefaultRecord();
    env.Set(rh5k::settings::fld::dmPaperSize, c.paper);
    env.Set(rh5k::settings::fld::dmPaperWidth, c.width);
    env.Set(rh5k::settings::fld::dmPaperLength, c.length);
    EXPECT_EQ(ValidateDevModeForm(env.bytes()), kFormUserSizeChecked) << c.label;
    EXPECT_EQ(env.Get(rh5k::settings::fld::dmPaperWidth), c.outWidth) << c.label;
    EXPECT_EQ(env.Get(rh5k::settings::fld::dmPaperLength), c.outLength) << c.label;
  }
}

TEST_F(Forms, MaxPageWidthComesFromTheDebugSection) {
  // The value is in tenths of a millimetre and replaces the usual upper limit of 2159; without it
  // the 3200 below would come out as 2159, not 3000.
  WriteShared("Debug", "MaxPageWidth", "3000");
  ENVIRONMENT env = DefaultRecord();
  env.Set(rh5k::settings::fld::dmPaperSize, kPaperUser);
  env.Set(rh5k::settings::fld::dmPaperWidth, 3200);
  ValidateDevModeForm(env.bytes());
  EXPECT_EQ(env.Get(rh5k::settings::fld::dmPaperWidth), 3000);
}

TEST_F(Forms, ShortRecordIsRefused) {
  // 100 bytes end before dmFormName at offset 102, so there is no complete record to reconcile.
  std::vector<std::uint8_t> small(100, 0);
  EXPECT_EQ(ValidateDevModeForm(small), kFormNoMatch);
}

TEST_F(Forms, CustomPaperSizeFromTheSharedFile) {
  const std::string ini = MISC_SharedSettingsPath();
  int w = 0, l = 0;
  // With no custom size written, the result is 76 x 127 mm in hundredths of a millimetre, the same
  // lower limits that the clamp applies.
  MISC_ReadCustomPaper(w, l, 1, ini);
  EXPECT_EQ(w, 7600);
  EXPECT_EQ(l, 12700);
  MISC_ReadCustomPaper(w, l, kCustomPaperInch, ini);
  EXPECT_EQ(w, 1);
  EXPECT_EQ(l, 1);

  WriteShared("Printer Information", "Custom width", "1000");
  WriteShared("Printer Information", "Custom height", "1500");
  WriteShared("Printer Information", "Custom width inch", "8");
  // The stored 1000 and 1500 are tenths of a millimetre and come back times ten, as hundredths.
  MISC_ReadCustomPaper(w, l, 0, ini);
  EXPECT_EQ(w, 10000);
  EXPECT_EQ(l, 15000);
  // Inch values have their own keys and are returned unscaled. No inch height was written, so it
  // stays at 1 even though the metric height exists.
  MISC_ReadCustomPaper(w, l, kCustomPaperInch, ini);
  EXPECT_EQ(w, 8);
  EXPECT_EQ(l, 1);
}

}  // namespace
}  // namespace rh5k::test
