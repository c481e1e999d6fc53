// The document sheets opened for a caller's record, with the user's clicks in
// between, and the record OK wrote back.
#pragma once
#include <functional>
#include <vector>

#include "platform/dialog_model.h"
#include "ui/module_state.h"
#include "ui/sheets.h"
#include "ui_fixture.h"

namespace rh5k::ui::test {

namespace dlg = rh5k::platform::dlg;

// Page order of the document sheets.
inline constexpr std::size_t kBasicPage = 0, kDuplexPage = 4, kMorePage = 5;

class ChoicePageTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    ResetModuleForTesting();
  }
  void TearDown() override { ResetModuleForTesting(); }

  // Bi-level printing: no two colours, no quality mode.
  static ENVIRONMENT BiLevel() {
    ENVIRONMENT env = Defaults();
    env.Set(rh5k::settings::fld::TwinColorEnable, 0);
    env.Set(rh5k::settings::fld::QualityMode, 0);
    return env;
  }

  struct ModeRecord {
    const char* name;
    ENVIRONMENT env;
  };
  static std::vector<ModeRecord> BothModes() { return {{"two-colour", Defaults()}, {"bi-level", BiLevel()}}; }
  static ENVIRONMENT Record(bool twoColour) { return twoColour ? Defaults() : BiLevel(); }

  // Opens the sheets for `in`; the user acts and presses OK unless the sheet
  // was closed. The record written back (empty when nothing was).
  std::vector<BYTE> Run(const ENVIRONMENT& in, const std::function<void(dlg::Sheet&)>& user) {
    std::vector<BYTE> out(kEnvironmentSize, 0);
    DOCUMENTPROPERTYHEADER header{};
    header.cbSize = 48;
    header.hPrinter = printer();
    header.pszPrinterName = kPrinter;
    header.pdmIn = in.bytes().data();
    header.pdmOut = out.data();
    header.cbOut = kEnvironmentSize;
    header.fMode = DM_COPY;
    DWORD result = 0;
    dlg::RunPropertySheet(DrvDocumentPropertySheets, reinterpret_cast<LPARAM>(&header),
                          [&](dlg::Sheet& s) {
                            user(s);
                            if (!s.closed()) {
                              EXPECT_TRUE(s.Ok());
                            }
                          },
                          &result);
    if (result != static_cast<DWORD>(CPSUI_OK)) out.clear();
    return out;
  }
  static dlg::Dialog& Show(dlg::Sheet& s, std::size_t page) {
    EXPECT_TRUE(s.Activate(page));
    return *s.ActivePage();
  }
  static UIDATA& Ui(dlg::Dialog& page) { return *reinterpret_cast<UIDATA*>(page.userData); }
  template <typename T>
  static T Out(const std::vector<BYTE>& out, Field<T> field) {
    EXPECT_EQ(out.size(), kEnvironmentSize) << "OK wrote no record";
    return out.size() == kEnvironmentSize ? Get(std::span<const std::uint8_t>(out), field) : T{};
  }
};

}  // namespace rh5k::ui::test
