// The sheet framework on the dialog model: UIDATA, the order the settings
// are merged in, Apply/OK/Cancel, the capability throttle and the language.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dialog_model.h"
#include "foundation/storage.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "ui/module_state.h"
#include "ui/sheets.h"
#include "ui_fixture.h"

namespace rh5k::ui::test {
namespace {

namespace fld = rh5k::settings::fld;
namespace dlg = rh5k::platform::dlg;

// Fixture that opens the driver's document sheets on the dialog model, with a lambda playing the
// user. Time comes from now_ instead of the system clock, so a test can set the moment of each
// opening. Module state is reset before and after every test.
class Sheets : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    ResetModuleForTesting();
    SetTickSourceForTesting([this] { return now_; });
  }
  void TearDown() override {
    // The tick source holds a pointer to this fixture, so it has to be taken out before the
    // fixture is destroyed.
    SetTickSourceForTesting(nullptr);
    ResetModuleForTesting();
  }
  // Opens the document sheets for the caller's record; the user acts; the sheet's result.
  DWORD Open(const BYTE* in, BYTE* out, DWORD mode, const dlg::SheetUser& user, LONG* init = nullptr) {
    DOCUMENTPROPERTYHEADER header{};
    header.cbSize = 48;
    header.hPrinter = printer();
    header.pszPrinterName = kPrinter;
    header.pdmIn = in;
    header.pdmOut = out;
    // Without an output buffer its size is given as 0.
    header.cbOut = out ? kEnvironmentSize : 0;
    header.fMode = mode;
    DWORD result = 0;
    const LONG rc = dlg::RunPropertySheet(DrvDocumentPropertySheets, reinterpret_cast<LPARAM>(&header), user, &result);
    if (init) *init = rc;
    return result;
  }
  DWORD now_ = 100000;
};

TEST_F(Sheets, UiDataCarriesItsOwnAddressTwice) {
  UIDATA* ui = PSUI_FillUiData(printer(), nullptr);
  ASSERT_NE(ui, nullptr);
  EXPECT_EQ(ui->selfHead, ui);
  EXPECT_EQ(ui->selfTail, ui);
  EXPECT_EQ(ui->version, 500u);
  EXPECT_EQ(ui->size, sizeof(UIDATA));
  EXPECT_EQ(ui->settings, &ui->env);
  EXPECT_EQ(ui->szDevName, kPrinter);
  EXPECT_TRUE(ValidUiData(ui));
  // Breaking one of the two self pointers is enough to make the record invalid.
  ui->selfTail = nullptr;
  EXPECT_FALSE(ValidUiData(ui));

  // A sheet whose stored UIDATA went bad fails every later call.
  PROPSHEETUI_INFO info{};
  DOCUMENTPROPERTYHEADER header{};
  header.hPrinter = printer();
  info.lParamInit = reinterpret_cast<LPARAM>(&header);
  info.Reason = PROPSHEETUI_REASON_DESTROY;
  info.UserData = reinterpret_cast<LONG_PTR>(ui);
  EXPECT_EQ(DrvDocumentPropertySheets(&info, 0), -1);
  // The refused destroy call did not free the record, so the test mends the pointer and frees it
  // itself.
  ui->selfTail = ui;
  DestroyUiData(ui);
  EXPECT_FALSE(ValidUiData(nullptr));
}

TEST_F(Sheets, CallerWinsOverPrinterDefaultOverBuiltIn) {
  ENVIRONMENT printerDefault = Defaults();
  printerDefault.Set(fld::dmCopies, 5);
  // dmFields tells which public fields of the record hold a value, so the copies need their bit.
  // The private Density has none.
  printerDefault.AddFields(DM_COPIES);
  printerDefault.Set(fld::Density, 2);
  ENVIRONMENT caller = Defaults();
  caller.Set(fld::dmCopies, 7);
  caller.AddFields(DM_COPIES);
  caller.Set(fld::Density, 4);

  struct Case {
    const char* name;
    const BYTE* input;
    int copies;
    DWORD density;
  };
  // The order matters: the printer default is stored just before the second case and stays for the
  // third, where the caller's 7 and 4 must win over its 5 and 2.
  const Case cases[] = {{"built-in", nullptr, 1, 3},
                        {"printer default over built-in", nullptr, 5, 2},
                        {"caller over printer default", caller.bytes().data(), 7, 4}};
  for (const Case& c : cases) {
    if (&c == &cases[1]) SetPrinterDefault(printerDefault);
    UIDATA* ui = PSUI_FillUiData(printer(), c.input);
    ASSERT_NE(ui, nullptr) << c.name;
    EXPECT_EQ(ui->env.Get(fld::dmCopies), c.copies) << c.name;
    EXPECT_EQ(ui->env.Get(fld::Density), c.density) << c.name;
    DestroyUiData(ui);
  }
}

// Without a printer handle the call still returns a record, but with every setting zero, no
// conflict flags and no device name.
TEST_F(Sheets, NoQueueInformationLeavesAZeroRecord) {
  UIDATA* ui = PSUI_FillUiData(nullptr, nullptr);
  ASSERT_NE(ui, nullptr);
  EXPECT_EQ(ui->env, ENVIRONMENT{});
  EXPECT_EQ(ui->ConflictFlag, 0u);
  EXPECT_TRUE(ui->szDevName.empty());
  DestroyUiData(ui);
}

TEST_F(Sheets, ConflictFlagFollowsTheRecord) {
  ENVIRONMENT caller = Defaults();
  // The private duplex fields and the public dmDuplex are set to agree, so the flag does not
  // depend on which of them is read.
  caller.Set(fld::DuplexEnable, 1);
  caller.Set(fld::Duplex, 171);
  caller.Set(fld::dmDuplex, DMDUP_VERTICAL);
  caller.AddFields(DM_DUPLEX);
  caller.Set(fld::TwinColorEnable, 1);
  UIDATA* ui = PSUI_FillUiData(printer(), caller.bytes().data());
  ASSERT_NE(ui, nullptr);
  // Masking with both bits and comparing with one checks two things at once: "on" is set and "off"
  // is clear.
  EXPECT_EQ(ui->ConflictFlag & (kCfDuplexOn | kCfDuplexOff), kCfDuplexOn);
  EXPECT_TRUE(ui->ConflictFlag & kCfTwinColor);
  EXPECT_FALSE(ui->ConflictFlag & (kCfMediaNoDuplex | kCfPaperNoDuplex)) << "plain A4 or Letter go two-sided";
  EXPECT_FALSE(ui->ConflictFlag & kCfTextAsBlack) << "never set at start";
  DestroyUiData(ui);

  ENVIRONMENT envelope = Defaults();
  envelope.Set(fld::dmMediaType, 265);  // never two-sided
  envelope.AddFields(DM_MEDIATYPE);
  ui = PSUI_FillUiData(printer(), envelope.bytes().data());
  ASSERT_NE(ui, nullptr);
  EXPECT_TRUE(ui->ConflictFlag & kCfMediaNoDuplex);
  // The media type alone settles this: a medium that can't be printed two-sided also sets the
  // "off" flag.
  EXPECT_TRUE(ui->ConflictFlag & kCfDuplexOff);
  DestroyUiData(ui);
}

TEST_F(Sheets, OkWritesTheRecordAndReportsOk) {
  ENVIRONMENT in = Defaults();
  in.Set(fld::dmCopies, 3);
  in.AddFields(DM_COPIES);
  // Filled with 0xAB so that bytes the driver writes can be told from bytes it left alone.
  std::vector<BYTE> out(kEnvironmentSize, 0xAB);
  LONG init = 0;
  const DWORD result = Open(in.bytes().data(), out.data(), DM_COPY, [](dlg::Sheet& s) { EXPECT_TRUE(s.Ok()); }, &init);
  EXPECT_EQ(init, 1);
  EXPECT_EQ(result, static_cast<DWORD>(CPSUI_OK));
  const std::span<const std::uint8_t> o(out);
  EXPECT_EQ(Get(o, fld::dmCopies), 3);
  EXPECT_EQ(Get(o, fld::SavedPaperSize), Get(o, fld::dmPaperSize));
  // OK also stores the paper width in the ini file, as decimal text.
  EXPECT_EQ(Key("Printer Information", "Custom width"), std::to_string(Get(o, fld::dmPaperWidth)));
}

TEST_F(Sheets, ApplyThenCancelKeepsTheAppliedRecord) {
  const ENVIRONMENT in = Defaults();
  std::vector<BYTE> out(kEnvironmentSize, 0xAB);
  const DWORD result = Open(in.bytes().data(), out.data(), DM_UPDATE, [](dlg::Sheet& s) {
    s.Page(1);  // a second page created: Apply reaches every created page
    EXPECT_TRUE(s.Apply());
    s.Cancel();
  });
  // Cancelling after Apply still reports CPSUI_OK, because the caller's buffer already holds the
  // applied record.
  EXPECT_EQ(result, static_cast<DWORD>(CPSUI_OK));
  EXPECT_TRUE(HasOwnPrivatePart(out));
}

TEST_F(Sheets, CancelOrNoPermissionWritesNothing) {
  const ENVIRONMENT in = Defaults();
  struct Case {
    const char* name;
    DWORD mode;
    bool ok;
  };
  const Case cases[] = {{"cancel", DM_COPY, false},
                        {"no DM_UPDATE or DM_COPY", DM_PROMPT, true},
                        {"DM_NOPERMISSION", DM_COPY | DM_NOPERMISSION, true}};
  for (const Case& c : cases) {
    std::vector<BYTE> out(kEnvironmentSize, 0xAB);
    const DWORD result = Open(in.bytes().data(), out.data(), c.mode, [&c](dlg::Sheet& s) {
      if (c.ok) s.Ok(); else s.Cancel();
    });
    // Compares the whole buffer with its fill, so a single written byte fails the test.
    EXPECT_EQ(out, std::vector<BYTE>(kEnvironmentSize, 0xAB)) << c.name;
    if (!c.ok) {
      EXPECT_NE(result, static_cast<DWORD>(CPSUI_OK)) << c.name;
    }
  }
}

TEST_F(Sheets, OpeningTwiceWithinFiveSecondsQueriesOnce) {
  // The "PDM Version" key serves as the trace of a query. forget deletes it between openings, so
  // finding it again means that the printer was asked anew.
  const auto queried = [] { return Key("Printer Information", "PDM Version") == "43521"; };
  const auto forget = [] {
    rh5k::platform::DeletePrivateProfileKey("Printer Information", "PDM Version", Ini());
  };
  const auto cancel = [](dlg::Sheet& s) { s.Cancel(); };
  now_ = 100000;
  Open(nullptr, nullptr, 0, cancel);
  EXPECT_TRUE(queried()) << "first opening asks the printer";
  EXPECT_EQ(Key("Printer Capability", "Tickcount"), "100000");

  forget();
  // 4999 ms after the first opening, just inside the limit.
  now_ = 104999;
  Open(nullptr, nullptr, 0, cancel);
  EXPECT_FALSE(queried()) << "within 5 s only the stamp moves";
  EXPECT_EQ(Key("Printer Capability", "Tickcount"), "104999");

  // 5001 ms after the second opening. The time is measured from the last opening, not from the
  // last query, so opening again and again within 5 s keeps putting the query off.
  now_ = 110000;
  Open(nullptr, nullptr, 0, cancel);
  EXPECT_TRUE(queried()) << "more than 5 s after the last opening";
}

TEST_F(Sheets, PageTitlesFollowTheQueuesLanguage) {
  struct Case {
    const char* name;
    DWORD language;
    const char* first;
  };
  const Case cases[] = {{"Chinese (Simplified)", 2052, "基本"}, {"English", 1033, "Basic"}, {"German", 1031, "Allgemein"}};
  for (const Case& c : cases) {
    rh5k::platform::RegKey key;
    ASSERT_TRUE(MISC_OpenRegKey(kModelName, key));
    // The language is written before the sheet opens, since the titles are made during opening.
    // Each case overwrites the value of the one before.
    ASSERT_EQ(rh5k::platform::RegSetDword(key, "Language", c.language), rh5k::platform::kErrorSuccess);
    std::vector<std::string> titles;
    Open(nullptr, nullptr, 0, [&titles](dlg::Sheet& s) {
      // Titles are copied out while the sheet is open and checked after it has closed.
      for (std::size_t i = 0; i < s.PageCount(); ++i) titles.push_back(s.Page(i).title());
      s.Cancel();
    });
    ASSERT_EQ(titles.size(), 6u) << c.name;
    EXPECT_EQ(titles[0], c.first) << c.name;
  }
}

TEST_F(Sheets, TheConflictTableDisablesByFlag) {
  // The page description below keeps a pointer to this array, and its last value, 4, has to match
  // the number of entries.
  static constexpr DLGITEM kItems[] = {{781, DLGITEM_CHECK, "Duplex"}, {527, DLGITEM_CHECK, "Quality Mode"},
                                       {529, DLGITEM_CHECK, "Text as black"}, {kIdPreview, DLGITEM_PICTURE, nullptr}};
  PROPSHEETPAGE page{sizeof(PROPSHEETPAGE), 0, nullptr, 108, "Duplex", nullptr, 0, kItems, 4};
  dlg::Dialog dialog(nullptr, page);
  Util_CheckConflictSettingNew(dialog.hwnd(), kCfMediaNoDuplex | kCfQualityMode);
  EXPECT_FALSE(dialog.Item(781)->enabled);
  EXPECT_TRUE(dialog.Item(527)->enabled);
  EXPECT_FALSE(dialog.Item(529)->enabled) << "quality mode excludes text as black";
  // The second call works from its flags alone and also enables again what the first had disabled:
  // items 781 and 529 come back, and now 527 is off.
  Util_CheckConflictSettingNew(dialog.hwnd(), kCfTextAsBlack);
  EXPECT_TRUE(dialog.Item(781)->enabled);
  EXPECT_FALSE(dialog.Item(527)->enabled);
  EXPECT_TRUE(dialog.Item(529)->enabled);
}

}  // namespace
}  // namespace rh5k::ui::test
