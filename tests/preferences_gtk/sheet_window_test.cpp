// The sheet window on a sheet of its own making: every kind of control
// drawn from the template, the user's actions through the GTK widgets
// reaching the page, the page's answers shown back, Apply, refused page
// changes, OK, Cancel and a close.
#include <gtkmm.h>
#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "hosts/preferences/sheet_runner.h"
#include "hosts/preferences/sheet_window.h"
#include "platform/dialog_model.h"
#include "preferences_gtk/desktop.h"
#include "support/test_root.h"

namespace rh5k::preferences::test {
namespace {

namespace dlg = rh5k::platform::dlg;

// Checks that the GTK widgets, the dialog model and the page procedures stay in step. TestSheets
// adds two pages built from the item tables, Run opens them in a window and hands window and sheet
// to the test's callback, and the callback acts on widgets and compares them with the model's
// items. The procedures write what they receive to the global gLog, which also tells the first
// page whether to refuse being left, so it has to be reset before a run whose counts matter. The
// ids below tie a table entry, its model item and its widget together.
enum Id : int {
  kGroup = 100, kCopiesLabel = 101, kCopies = 102, kCopiesSpin = 103, kCollate = 104,
  kPortrait = 111, kLandscape = 112, kPaperLabel = 120, kPaper = 121, kTray = 122,
  kDensityLabel = 130, kDensity = 131, kRestore = 140, kPreview = 951, kSecondCheck = 201,
};

// An ampersand marks a mnemonic and is not shown: "&Copies:" is expected on screen as "Copies:"
// and "C&ollate" as "Collate". Entries with a null text get their content or range from FirstPage
// when it is initialised.
constexpr DLGITEM kFirstItems[] = {
    {kGroup, DLGITEM_GROUP, "Copies"},
    {kCopiesLabel, DLGITEM_STATIC, "&Copies:"},
    {kCopies, DLGITEM_EDIT, "1"},
    {kCopiesSpin, DLGITEM_UPDOWN, nullptr},
    {kCollate, DLGITEM_CHECK, "C&ollate"},
    {110, DLGITEM_GROUP, "Orientation"},
    {kPortrait, DLGITEM_RADIO, "Portrait"},
    {kLandscape, DLGITEM_RADIO, "Landscape"},
    {kPaperLabel, DLGITEM_STATIC, "Paper:"},
    {kPaper, DLGITEM_COMBO, nullptr},
    {kTray, DLGITEM_LIST, nullptr},
    {kDensityLabel, DLGITEM_STATIC, "Density:"},
    {kDensity, DLGITEM_TRACKBAR, nullptr},
    {kRestore, DLGITEM_BUTTON, "Restore"},
    {kPreview, DLGITEM_PICTURE, "preview"},
};
constexpr DLGITEM kSecondItems[] = {{kSecondCheck, DLGITEM_CHECK, "Second"}};

// What the pages were told; the procedures are plain functions.
struct PageLog {
  // Entries read "command id/notification" or "scroll position/code", in the order received; the
  // tests search for exact strings.
  std::vector<std::string> events;
  // An input, not a record: the test sets it and FirstPage reads it when the sheet asks to leave
  // the page.
  bool refuseLeave = false;
  // Only FirstPage counts, so applying the whole sheet once adds one, however many pages have been
  // made.
  int applies = 0, resets = 0;
};
PageLog gLog;

// The parent of a page is the sheet, and this message is what makes Apply sensitive. Handlers that
// skip it leave the button as it was.
void Changed(HWND page) { SendMessageA(GetParent(page), PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0); }

// Returns 1 for a handled message and 0 otherwise. That value is no answer to a notification; the
// answer goes through DWLP_MSGRESULT.
INT_PTR FirstPage(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      // The order gives the indexes used later: A4 is 0, Letter 1 and Legal 2.
      for (const char* paper : {"A4", "Letter", "Legal"})
        SendDlgItemMessageA(page, kPaper, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(paper));
      SendDlgItemMessageA(page, kPaper, CB_SETCURSEL, 0, 0);
      // The list box takes the same messages as the combo box. No row is selected here, so the
      // test's own selection is the first.
      for (const char* tray : {"Auto", "Tray 1", "Manual"})
        SendDlgItemMessageA(page, kTray, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(tray));
      // The low bound is in wParam and the high one in lParam: 1 to 999.
      SendDlgItemMessageA(page, kCopiesSpin, UDM_SETRANGE32, 1, 999);
      SendDlgItemMessageA(page, kCopiesSpin, UDM_SETPOS32, 0, 1);
      // Here one parameter packs both bounds, the minimum in the low word and the maximum in the
      // high word, so 8 << 16 means 0 to 8.
      SendDlgItemMessageA(page, kDensity, TBM_SETRANGE, 0, 8 << 16);
      SendDlgItemMessageA(page, kDensity, TBM_SETPOS, 0, 4);
      CheckDlgButton(page, kPortrait, BST_CHECKED);
      return 1;
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      // The low word is the control and the high word its notification: EN_CHANGE is 0x300, so an
      // edited copies field logs "command 102/768".
      gLog.events.push_back("command " + std::to_string(id) + "/" + std::to_string(HIWORD(wParam)));
      if (id == kCollate) {
        // Collating leaves nothing to restore: the page answers by disabling a control.
        EnableWindow(GetDlgItem(page, kRestore), IsDlgButtonChecked(page, kCollate) ? FALSE : TRUE);
        Changed(page);
      }
      if (id == kPaper && HIWORD(wParam) == CBN_SELCHANGE) {
        // CB_GETLBTEXT is given no buffer size, so this must hold the longest entry and its
        // terminator; "Letter" takes 7 bytes. A longer paper name needs a larger buffer.
        char text[32];
        const auto index = SendDlgItemMessageA(page, kPaper, CB_GETCURSEL, 0, 0);
        SendDlgItemMessageA(page, kPaper, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
        SetDlgItemTextA(page, kPaperLabel, (std::string("Paper (") + text + "):").c_str());
        ShowWindow(GetDlgItem(page, kTray), index == 2 ? SW_HIDE : SW_SHOW);
        Changed(page);
      }
      if (id == kCopies || id == kPortrait || id == kLandscape || id == kTray) Changed(page);
      return 1;
    }
    case WM_HSCROLL:
      // The high word is the position and the low word the scroll code; moving the slider to 7
      // logs "scroll 7/4".
      gLog.events.push_back("scroll " + std::to_string(HIWORD(wParam)) + "/" + std::to_string(LOWORD(wParam)));
      Changed(page);
      return 1;
    case WM_NOTIFY: {
      const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
      // A nonzero result keeps the page active. Both answers are written, so the result does not
      // depend on an earlier one.
      if (hdr->code == PSN_KILLACTIVE) SetWindowLongPtrA(page, DWLP_MSGRESULT, gLog.refuseLeave ? 1 : 0);
      if (hdr->code == PSN_APPLY) ++gLog.applies;
      if (hdr->code == PSN_RESET) ++gLog.resets;
      return 1;
    }
    default:
      return 0;
  }
}

// Handles only its initialisation, so it never refuses to be left and adds nothing to gLog.
INT_PTR SecondPage(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG ? 1 : 0; }

LONG TestSheets(PROPSHEETUI_INFO* info, LPARAM) {
  // The function is called for other reasons too; pages may be added only on the initial call.
  if (info->Reason != PROPSHEETUI_REASON_INIT) return 1;
  struct Def {
    const char* title;
    DLGPROC proc;
    std::span<const DLGITEM> items;
  };
  // The order sets the page index, First being 0. The page structure lasts one turn of the loop,
  // but the item tables it points to are static and outlive the sheet.
  for (const Def& def : {Def{"First", FirstPage, kFirstItems}, Def{"Second", SecondPage, kSecondItems}}) {
    PROPSHEETPAGE page{};
    page.dwSize = sizeof(PROPSHEETPAGE);
    page.dwFlags = PSP_USETITLE;
    page.pszTitle = def.title;
    page.pfnDlgProc = def.proc;
    page.pItems = def.items.data();
    page.cItems = static_cast<UINT>(def.items.size());
    // Zero means the page was not added, and the -1 reports the failure to the caller.
    if (!info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_PROPSHEETPAGEW, 0, reinterpret_cast<LPARAM>(&page)))
      return -1;
  }
  return 1;
}

class SheetWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!XvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed: the window cannot be shown";
    ASSERT_TRUE(UseDesktop());
    gLog = {};
  }
  // The hook refers to locals of Run, which are gone by now, so it must not stay installed for a
  // later window.
  void TearDown() override { SetWindowShownHookForTesting(nullptr); }

  // Opens the sheet in the window; user acts on it once it is up.
  void Run(const std::function<void(SheetWindow&, dlg::Sheet&)>& user) {
    // Filled in by the runner below before it opens the window, so it is valid by the time the
    // hook dereferences it.
    dlg::Sheet* sheet = nullptr;
    SetWindowShownHookForTesting([&](SheetWindow& window) {
      ASSERT_TRUE(PumpUntil([&] { return window.get_mapped(); })) << "the window never showed";
      user(window, *sheet);
    });
    DWORD result = 0;
    dlg::RunPropertySheet(
        TestSheets, 0,
        [&](dlg::Sheet& s) {
          sheet = &s;
          RunSheetWindow(s, "Test Printing Preferences");
          // Read here because the sheet is only handed to this callback; the test looks at the
          // copy after Run has returned.
          closed_ = s.closed();
        },
        &result);
  }
  // The cast checks the widget's type as well as its presence. The page must have been shown
  // before, since its widgets do not exist until then.
  template <class W>
  W& Widget(SheetWindow& window, int id, std::size_t page = 0) {
    auto* widget = dynamic_cast<W*>(window.ControlWidget(page, id));
    EXPECT_NE(widget, nullptr) << "control " << id;
    return *widget;
  }
  bool closed_ = false;
};

// One long session: the steps build on each other's state, so moving one changes what later checks
// should see, such as the spin position or the apply count.
TEST_F(SheetWindowTest, ControlsFollowTheModelBothWays) {
  Run([&](SheetWindow& w, dlg::Sheet& sheet) {
    dlg::Dialog& page = sheet.Page(0);
    EXPECT_EQ(w.get_title(), "Test Printing Preferences");
    ASSERT_EQ(w.notebook().get_n_pages(), 2);
    EXPECT_EQ(w.notebook().get_tab_label_text(*w.notebook().get_nth_page(1)), "Second");
    EXPECT_EQ(w.ControlWidget(1, kSecondCheck), nullptr) << "a page is made when first shown";

    // What the template and WM_INITDIALOG set up.
    EXPECT_EQ(Widget<Gtk::Frame>(w, kGroup).get_label(), "Copies");
    EXPECT_EQ(Widget<Gtk::Label>(w, kCopiesLabel).get_text(), "Copies:") << "no mnemonic marks";
    EXPECT_EQ(Widget<Gtk::Entry>(w, kCopies).get_text(), "1");
    EXPECT_TRUE(Widget<Gtk::RadioButton>(w, kPortrait).get_active());
    EXPECT_FALSE(Widget<Gtk::RadioButton>(w, kLandscape).get_active());
    EXPECT_EQ(Widget<Gtk::ComboBoxText>(w, kPaper).get_active_text(), "A4");
    EXPECT_TRUE(Widget<Gtk::ComboBoxText>(w, kPaper).is_sensitive());
    EXPECT_TRUE(Widget<Gtk::Label>(w, kPaperLabel).is_sensitive());
    EXPECT_EQ(Widget<Gtk::Scale>(w, kDensity).get_value(), 4);
    EXPECT_TRUE(Widget<Gtk::DrawingArea>(w, kPreview).get_mapped());
    EXPECT_FALSE(w.applyButton().get_sensitive()) << "nothing changed yet";

    // A check box clicked as GTK clicks it.
    auto& collate = Widget<Gtk::CheckButton>(w, kCollate);
    EXPECT_EQ(collate.get_label(), "Collate");
    gtk_button_clicked(GTK_BUTTON(collate.gobj()));
    EXPECT_EQ(page.Item(kCollate)->checked, BST_CHECKED);
    EXPECT_TRUE(collate.get_active());
    EXPECT_FALSE(Widget<Gtk::Button>(w, kRestore).get_sensitive()) << "the page's answer is shown";
    EXPECT_TRUE(w.applyButton().get_sensitive());

    // Apply: the pages apply, the button goes insensitive until the next change.
    w.applyButton().clicked();
    EXPECT_EQ(gLog.applies, 1);
    EXPECT_FALSE(w.applyButton().get_sensitive());
    // Setting the state from code emits the toggle signal too, so the page hears it as it hears a
    // click and enables Restore again.
    collate.set_active(false);
    EXPECT_EQ(page.Item(kCollate)->checked, BST_UNCHECKED);
    EXPECT_TRUE(Widget<Gtk::Button>(w, kRestore).get_sensitive());
    EXPECT_TRUE(w.applyButton().get_sensitive());

    Widget<Gtk::RadioButton>(w, kLandscape).clicked();
    EXPECT_EQ(page.Item(kLandscape)->checked, BST_CHECKED);
    EXPECT_EQ(page.Item(kPortrait)->checked, BST_UNCHECKED);
    EXPECT_FALSE(Widget<Gtk::RadioButton>(w, kPortrait).get_active()) << "the model's group, shown";

    Widget<Gtk::ComboBoxText>(w, kPaper).set_active(1);
    EXPECT_EQ(page.Item(kPaper)->selection, 1);
    // Only the paper label was rewritten by the page; another label must be untouched.
    EXPECT_EQ(Widget<Gtk::Label>(w, kCopiesLabel).get_text(), "Copies:");
    EXPECT_EQ(Widget<Gtk::Label>(w, kPaperLabel).get_text(), "Paper (Letter):") << "texts come back from the page";

    // GTK puts a viewport between a scrolled window and a child that cannot scroll by itself, so
    // the list may be the direct child or one level deeper.
    auto* trays = dynamic_cast<Gtk::ListBox*>(
        dynamic_cast<Gtk::ScrolledWindow&>(*w.ControlWidget(0, kTray)).get_child()) ;
    if (!trays) {
      auto* viewport = dynamic_cast<Gtk::Viewport*>(dynamic_cast<Gtk::ScrolledWindow&>(*w.ControlWidget(0, kTray)).get_child());
      ASSERT_NE(viewport, nullptr);
      trays = dynamic_cast<Gtk::ListBox*>(viewport->get_child());
    }
    ASSERT_NE(trays, nullptr);
    EXPECT_EQ(trays->get_children().size(), 3u);
    trays->select_row(*trays->get_row_at_index(2));
    EXPECT_EQ(page.Item(kTray)->selection, 2);

    Widget<Gtk::Scale>(w, kDensity).set_value(7);
    EXPECT_EQ(page.Item(kDensity)->position, 7);
    EXPECT_NE(std::find(gLog.events.begin(), gLog.events.end(), "scroll 7/4"), gLog.events.end());

    // The up arrow steps the model's up-down; its buddy edit shows the step.
    ASSERT_NE(w.SpinButton(0, kCopiesSpin, true), nullptr);
    // Starting from 1, up, up and down give 2, 3 and 2. Ending at 2 rather than 1 also shows that
    // the steps were not simply lost.
    w.SpinButton(0, kCopiesSpin, true)->clicked();
    w.SpinButton(0, kCopiesSpin, true)->clicked();
    w.SpinButton(0, kCopiesSpin, false)->clicked();
    EXPECT_EQ(page.Item(kCopiesSpin)->position, 2);
    EXPECT_EQ(page.Item(kCopies)->text, "2");
    EXPECT_EQ(Widget<Gtk::Entry>(w, kCopies).get_text(), "2");

    // Typing goes to the page when the edit is left or Enter is pressed.
    auto& copies = Widget<Gtk::Entry>(w, kCopies);
    copies.set_text("12");
    EXPECT_EQ(page.Item(kCopies)->text, "2") << "not before";
    copies.activate();
    EXPECT_EQ(page.Item(kCopies)->text, "12");
    EXPECT_NE(std::find(gLog.events.begin(), gLog.events.end(), "command 102/768"), gLog.events.end())
        << "EN_CHANGE";

    // Visibility follows the model: Legal hides the tray list.
    Widget<Gtk::ComboBoxText>(w, kPaper).set_active(2);
    // The id names the scrolled window around the list, so that is what gets hidden.
    EXPECT_FALSE(w.ControlWidget(0, kTray)->get_visible());

    // A page that refuses to be left keeps its tab.
    gLog.refuseLeave = true;
    w.notebook().set_current_page(1);
    // The tab may return only on a later turn of the loop, so the test waits for it.
    EXPECT_TRUE(PumpUntil([&] { return w.notebook().get_current_page() == 0; }));
    EXPECT_EQ(w.ControlWidget(1, kSecondCheck), nullptr);
    // Must be cleared before the next switch, or ShowTab would wait for a page that is never
    // reached.
    gLog.refuseLeave = false;
    ASSERT_TRUE(ShowTab(w, 1));
    auto& second = Widget<Gtk::CheckButton>(w, kSecondCheck, 1);
    second.clicked();
    EXPECT_EQ(sheet.Page(1).Item(kSecondCheck)->checked, BST_CHECKED);

    w.okButton().clicked();
    EXPECT_TRUE(w.finished());
  });
  EXPECT_TRUE(closed_);
  EXPECT_EQ(gLog.applies, 2) << "Apply, then OK";
  EXPECT_EQ(gLog.resets, 0);
}

// Both endings must discard a pending change: the box is ticked first, so there is something an
// apply could have stored.
TEST_F(SheetWindowTest, CancelAndCloseApplyNothing) {
  struct Case {
    const char* name;
    std::function<void(SheetWindow&)> end;
  };
  const Case cases[] = {
      {"Cancel button", [](SheetWindow& w) { w.cancelButton().clicked(); }},
      {"window closed",
       [](SheetWindow& w) {
         // What a window manager's close does: a delete event to the window.
         GdkEvent* event = gdk_event_new(GDK_DELETE);
         // Freeing the event drops a reference to its window, so one is taken here; without it the
         // window would lose a reference it still needs.
         event->any.window = GDK_WINDOW(g_object_ref(w.get_window()->gobj()));
         event->any.send_event = TRUE;
         gtk_main_do_event(event);
         gdk_event_free(event);
       }},
  };
  for (const Case& c : cases) {
    // SetUp runs once per test, not per case; without this the second case would count two resets.
    gLog = {};
    Run([&](SheetWindow& w, dlg::Sheet& sheet) {
      Widget<Gtk::CheckButton>(w, kCollate).clicked();
      EXPECT_EQ(sheet.Page(0).Item(kCollate)->checked, BST_CHECKED) << c.name;
      c.end(w);
    });
    EXPECT_TRUE(closed_) << c.name;
    EXPECT_EQ(gLog.applies, 0) << c.name;
    EXPECT_EQ(gLog.resets, 1) << c.name;
  }
}

TEST_F(SheetWindowTest, OwnerDrawnControlsArePainted) {
  const rh5k::test::TempRoot root;
  Run([&](SheetWindow& w, dlg::Sheet& sheet) {
    // The size and the picture mean something only after a first draw.
    ASSERT_TRUE(PumpUntil([&] { return w.draws() > 0; }));
    auto& area = Widget<Gtk::DrawingArea>(w, kPreview);
    EXPECT_GE(area.get_allocated_width(), 100);
    const std::vector<std::uint32_t> pixels =
        PaintControl(sheet.Page(0), kPreview, area.get_allocated_width(), area.get_allocated_height());
    // FirstPage paints nothing for the preview, so an empty result is accepted; otherwise there
    // must be one value per pixel, 8000 for an area of 100 by 80.
    EXPECT_TRUE(pixels.empty() || pixels.size() == static_cast<std::size_t>(area.get_allocated_width()) *
                                                        static_cast<std::size_t>(area.get_allocated_height()));
    EXPECT_GT(Screenshot(w, root.file("first.png")), 8u);
    EXPECT_TRUE(Widget<Gtk::ComboBoxText>(w, kPaper).is_sensitive());
    EXPECT_TRUE(Widget<Gtk::Label>(w, kPaperLabel).is_sensitive());
    w.cancelButton().clicked();
  });
}

}  // namespace
}  // namespace rh5k::preferences::test
