// Opening the document sheets on a record and clicking through a page as a
// user does; what the controls show and what OK writes.
#pragma once
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dialog_model.h"
#include "platform/profile.h"
#include "settings/capability.h"
#include "ui/module_state.h"
#include "ui/sheets.h"
#include "ui_fixture.h"

namespace rh5k::ui::test {

namespace dlg = rh5k::platform::dlg;

inline constexpr std::size_t kPaperPage = 1, kLayoutPage = 2;

class PageTest : public UiTest {
 public:
  // A record of this printer: A4 from the automatic tray, plain paper.
  static ENVIRONMENT Record() {
    ENVIRONMENT env = Defaults();
    env.Set(rh5k::settings::fld::dmPaperSize, kPaperA4);
    env.Set(rh5k::settings::fld::dmPaperWidth, 2100);
    env.Set(rh5k::settings::fld::dmPaperLength, 2970);
    env.Set(rh5k::settings::fld::ScaleToPage, kPaperA4);
    return env;
  }

 protected:
  void SetUp() override {
    UiTest::SetUp();
    ResetModuleForTesting();
    SetTickSourceForTesting([this] { return now_; });
  }
  void TearDown() override {
    SetTickSourceForTesting(nullptr);
    ResetModuleForTesting();
  }
  // The capability lists the printer reported, as the query stores them; the
  // query itself is not due again.
  void PrinterReports(const char* papers, const char* media, const char* trays) {
    const std::string ini = Ini();
    rh5k::platform::WritePrivateProfileString(kCapabilitySection, "PAPER", papers, ini);
    rh5k::platform::WritePrivateProfileString(kCapabilitySection, "MEDIATYPE", media, ini);
    rh5k::platform::WritePrivateProfileString(kCapabilitySection, "TRAY", trays, ini);
    rh5k::platform::WritePrivateProfileString(kCapabilitySection, "Tickcount", std::to_string(now_ - 1000), ini);
  }
  // Opens the sheets on `in`, the user acts and presses OK; the output record.
  ENVIRONMENT Open(const ENVIRONMENT& in, const dlg::SheetUser& user) {
    ENVIRONMENT out;
    DOCUMENTPROPERTYHEADER header{};
    header.cbSize = 48;
    header.hPrinter = printer();
    header.pszPrinterName = kPrinter;
    header.pdmIn = in.bytes().data();
    header.pdmOut = out.bytes().data();
    header.cbOut = kEnvironmentSize;
    header.fMode = DM_COPY;
    DWORD result = 0;
    dlg::RunPropertySheet(DrvDocumentPropertySheets, reinterpret_cast<LPARAM>(&header),
                          [&user](dlg::Sheet& s) {
                            user(s);
                            if (!s.closed()) {
                              EXPECT_TRUE(s.Ok());
                            }
                          },
                          &result);
    return out;
  }
  static UIDATA& Ui(dlg::Dialog& page) {
    return *reinterpret_cast<UIDATA*>(GetWindowLongPtrA(page.hwnd(), DWLP_USER));
  }
  static std::vector<int> Codes(dlg::Dialog& page, int id) {
    std::vector<int> codes;
    for (const dlg::ListItem& item : page.Item(id)->items) codes.push_back(static_cast<int>(item.data));
    return codes;
  }
  // The item data of the selection; -1 without one.
  static int SelectedCode(dlg::Dialog& page, int id) {
    const dlg::Control* c = page.Item(id);
    return c->selection < 0 ? -1 : static_cast<int>(c->items[static_cast<std::size_t>(c->selection)].data);
  }
  static void SelectCode(dlg::Dialog& page, int id, int code) {
    const std::vector<int> codes = Codes(page, id);
    for (std::size_t i = 0; i < codes.size(); ++i)
      if (codes[i] == code) return page.Select(id, static_cast<int>(i));
    ADD_FAILURE() << "control " << id << " does not list " << code;
  }
  static std::string Text(dlg::Dialog& page, int id) { return page.Item(id)->text; }
  static bool Enabled(dlg::Dialog& page, int id) { return page.Item(id)->enabled; }

  DWORD now_ = 200000;
};

}  // namespace rh5k::ui::test
