// The headless dialog model: what a user's clicks do to the controls and
// which messages reach the page, and the sheet's Apply/OK/Cancel rules.
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dialog_model.h"

namespace {

namespace dlg = rh5k::platform::dlg;

// Plays the user and the program against the dialog model and checks the controls and the messages
// that come out. RecordingProc is the page procedure for most tests: it appends commands, scrolls
// and notifications to g_seen, which the tests compare with what they expect. g_seen and
// g_refuseKill outlive a test, so the record is cleared just before the steps whose messages are
// counted. The modal, message box and file dialog tests use callbacks or a message list held by
// the model, and reset them when done.
struct Seen {
  UINT message;
  WORD id;
  WORD code;
};
std::vector<Seen> g_seen;
// The answer RecordingProc gives to PSN_KILLACTIVE: 0 lets the page be left, 1 keeps it active. A
// test that sets it has to put it back to 0.
LONG_PTR g_refuseKill = 0;

// Folds three message kinds into one record. WM_COMMAND has the control id in the low word of
// wParam and the notification code in the high word. The set-up under WM_INITDIALOG fills the
// combo and the trackbar of kItems.
INT_PTR RecordingProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND) g_seen.push_back({message, LOWORD(wParam), HIWORD(wParam)});
  // The words are the other way round here: the code is low and the position high, so `id` holds
  // the bar's position for a scroll.
  if (message == WM_HSCROLL) g_seen.push_back({message, HIWORD(wParam), LOWORD(wParam)});
  if (message == WM_NOTIFY) {
    const auto* n = reinterpret_cast<const PSHNOTIFY*>(lParam);
    // `id` holds the notification's lParam, which tells OK (1) from Apply (0). The PSN codes are
    // negative numbers kept unsigned, so the cast leaves their low 16 bits: PSN_APPLY, 0xFFFFFF36,
    // becomes 0xFF36. Comparisons have to cast in the same way.
    g_seen.push_back({message, static_cast<WORD>(n->lParam), static_cast<WORD>(n->hdr.code)});
    // A dialog procedure's return value just says that the message was handled; the answer to a
    // notification travels in DWLP_MSGRESULT.
    if (n->hdr.code == PSN_KILLACTIVE) SetWindowLongPtrA(page, DWLP_MSGRESULT, g_refuseKill);
    if (n->hdr.code == PSN_APPLY) SetWindowLongPtrA(page, DWLP_MSGRESULT, 0);
  }
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrA(page, DWLP_USER, lParam);
    SendDlgItemMessageA(page, 3, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("A4"));
    SendDlgItemMessageA(page, 3, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Letter"));
    // Gives "Letter", at index 1, the item data 1, which the click test reads back after selecting
    // that line.
    SendDlgItemMessageA(page, 3, CB_SETITEMDATA, 1, 1);
    // The range is packed into one value, with the minimum 1 in the low word and the maximum 10 in
    // the high word.
    SendDlgItemMessageA(page, 5, TBM_SETRANGE, 0, (10 << 16) | 1);
  }
  return 1;
}

// Controls 4 and 6 are the two radios of one group. Page passes the length of this table as a
// plain 6, so the two have to change together.
constexpr DLGITEM kItems[] = {{1, DLGITEM_CHECK, "Collate"}, {2, DLGITEM_EDIT, "1"}, {3, DLGITEM_COMBO, nullptr},
                              {4, DLGITEM_RADIO, "a"}, {6, DLGITEM_RADIO, "b"}, {5, DLGITEM_TRACKBAR, nullptr}};

PROPSHEETPAGE Page(int id) {
  // The 42 is the page's lParam; it reaches WM_INITDIALOG and is found again in DWLP_USER.
  return PROPSHEETPAGE{sizeof(PROPSHEETPAGE), PSP_USETITLE, nullptr, id, "Page", RecordingProc, 42, kItems, 6};
}

TEST(DialogModel, ClicksChangeControlsAndTellThePage) {
  g_seen.clear();
  dlg::Dialog d(nullptr, Page(100));
  d.Init();
  EXPECT_EQ(GetWindowLongPtrA(d.hwnd(), DWLP_USER), 42);
  d.Click(1);
  EXPECT_EQ(IsDlgButtonChecked(d.hwnd(), 1), BST_CHECKED);
  d.Type(2, "0012");
  char text[8];
  // The length leaves out the terminating zero, and the leading zeros of the text are kept.
  EXPECT_EQ(GetDlgItemTextA(d.hwnd(), 2, text, sizeof text), 4u);
  d.Select(3, 1);
  EXPECT_EQ(SendDlgItemMessageA(d.hwnd(), 3, CB_GETITEMDATA, SendDlgItemMessageA(d.hwnd(), 3, CB_GETCURSEL, 0, 0), 0), 1);
  d.Click(4);
  d.Click(6);
  EXPECT_EQ(d.Item(4)->checked, BST_UNCHECKED) << "one radio of a group";
  d.Scroll(5, 99);
  EXPECT_EQ(d.Item(5)->position, 10) << "held to its range";
  EnableWindow(GetDlgItem(d.hwnd(), 1), FALSE);
  // Taken after the control is disabled, so a record added by the next click would show as a
  // larger size.
  const std::size_t before = g_seen.size();
  d.Click(1);
  EXPECT_EQ(g_seen.size(), before) << "a disabled control takes no clicks";

  // Type reports the whole text as one EN_CHANGE and then the loss of focus. The list stops before
  // the scroll, whose records follow, which is why the size is checked as at least this many.
  const std::vector<std::pair<WORD, WORD>> expected = {
      {1, BN_CLICKED}, {2, EN_CHANGE}, {2, EN_KILLFOCUS}, {3, CBN_SELCHANGE}, {4, BN_CLICKED}, {6, BN_CLICKED}};
  ASSERT_GE(g_seen.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(g_seen[i].id, expected[i].first) << i;
    EXPECT_EQ(g_seen[i].code, expected[i].second) << i;
  }
}

TEST(DialogModel, SheetApplyOkCancel) {
  g_seen.clear();
  dlg::Sheet sheet;
  PROPSHEETPAGE a = Page(100), b = Page(101);
  // The return value is a handle, so anything but 0 means that the page was added.
  ASSERT_NE(dlg::Sheet::ComPropSheet(&sheet, CPSFUNC_ADD_PROPSHEETPAGEW, 0, reinterpret_cast<LPARAM>(&a)), 0);
  ASSERT_NE(dlg::Sheet::ComPropSheet(&sheet, CPSFUNC_ADD_PROPSHEETPAGEW, 0, reinterpret_cast<LPARAM>(&b)), 0);
  ASSERT_TRUE(sheet.Activate(0));
  // PSM_CHANGED goes to the page's parent, the sheet, which then enables Apply.
  SendMessageA(GetParent(sheet.Page(0).hwnd()), PSM_CHANGED, 0, 0);
  EXPECT_TRUE(sheet.applyEnabled());

  g_refuseKill = 1;
  // Leaving page 0 sends it PSN_KILLACTIVE, and the 1 it leaves in DWLP_MSGRESULT blocks the move.
  EXPECT_FALSE(sheet.Activate(1)) << "a page that refuses to be left stays";
  g_refuseKill = 0;
  EXPECT_TRUE(sheet.Activate(1));

  g_seen.clear();
  EXPECT_TRUE(sheet.Apply());
  EXPECT_FALSE(sheet.applyEnabled());
  EXPECT_FALSE(sheet.closed());
  int applies = 0;
  for (const Seen& s : g_seen)
    if (s.code == static_cast<WORD>(PSN_APPLY)) {
      ++applies;
      EXPECT_EQ(s.id, 0) << "Apply does not close";
    }
  // Pages 0 and 1 have both been activated by now, so both are created and each gets one
  // PSN_APPLY.
  EXPECT_EQ(applies, 2) << "every created page";

  g_seen.clear();
  EXPECT_TRUE(sheet.Ok());
  EXPECT_TRUE(sheet.closed());
  for (const Seen& s : g_seen)
    if (s.code == static_cast<WORD>(PSN_APPLY)) {
      EXPECT_EQ(s.id, 1) << "OK closes";
    }
  EXPECT_FALSE(sheet.Apply()) << "closed";
}

TEST(DialogModel, EditLimitUndoAndSpin) {
  static constexpr DLGITEM kEdits[] = {{10, DLGITEM_EDIT, "5"}, {11, DLGITEM_UPDOWN, nullptr},
                                       {12, DLGITEM_SCROLL, nullptr}};
  PROPSHEETPAGE page{sizeof(PROPSHEETPAGE), 0, nullptr, 100, "Page", RecordingProc, 0, kEdits, 3};
  dlg::Dialog d(nullptr, page);
  // The limit of two characters binds typed keys but not text set as a whole, as the Type call
  // further down shows.
  SendDlgItemMessageA(d.hwnd(), 10, EM_LIMITTEXT, 2, 0);
  g_seen.clear();
  d.TypeKeys(10, "1234");
  EXPECT_EQ(d.Item(10)->text, "12") << "keys past the limit are refused";
  // Of "1234" the keys 1 and 2 are taken, which gives two EN_CHANGE records and then EN_KILLFOCUS
  // as the third.
  ASSERT_EQ(g_seen.size(), 3u) << "an EN_CHANGE per key taken, then EN_KILLFOCUS";
  EXPECT_EQ(g_seen[2].code, EN_KILLFOCUS);
  SendDlgItemMessageA(d.hwnd(), 10, EM_UNDO, 0, 0);
  EXPECT_EQ(d.Item(10)->text, "5") << "the run of keys is one change";
  d.Type(10, "12345");
  EXPECT_EQ(d.Item(10)->text, "12345") << "set whole, past the limit";

  // The up-down steps from what its buddy shows, within its range.
  SendDlgItemMessageA(d.hwnd(), 11, UDM_SETRANGE32, 1, 20);
  d.TypeKeys(10, "19", false);
  g_seen.clear();
  // The first step goes from 19 to 20; the second would pass the maximum and is held at 20. The
  // new value is written into edit 10, so the last record is that edit's EN_CHANGE.
  d.Spin(11, 1);
  d.Spin(11, 1);
  EXPECT_EQ(d.Item(10)->text, "20");
  EXPECT_EQ(SendDlgItemMessageA(d.hwnd(), 11, UDM_GETPOS32, 0, 0), 20);
  ASSERT_FALSE(g_seen.empty());
  EXPECT_EQ(g_seen.back().id, 10);
  EXPECT_EQ(g_seen.back().code, EN_CHANGE);
}

TEST(DialogModel, AnEditTellsItsDialogOfTheProgramsOwnText) {
  g_seen.clear();
  dlg::Dialog d(nullptr, Page(100));
  d.Init();
  // A marker value: the EN_CHANGE raised below runs the page procedure, and that nested call must
  // not disturb a result already set.
  SetWindowLongPtrA(d.hwnd(), DWLP_MSGRESULT, 7);
  SetDlgItemTextA(d.hwnd(), 2, "5");  // an edit
  SetDlgItemTextA(d.hwnd(), 1, "x");  // a check box says nothing
  // One record in all also shows that Init itself reported nothing.
  ASSERT_EQ(g_seen.size(), 1u);
  EXPECT_EQ(g_seen[0].id, 2);
  EXPECT_EQ(g_seen[0].code, EN_CHANGE);
  EXPECT_EQ(GetWindowLongPtrA(d.hwnd(), DWLP_MSGRESULT), 7) << "the dialog's message result stays";
  EXPECT_TRUE(d.msgResultSet);
}

TEST(DialogModel, AScrollBarIsMovedByItsOwner) {
  g_seen.clear();
  dlg::Dialog d(nullptr, Page(100));
  d.Init();
  // SBM_SETRANGE takes the minimum in wParam and the maximum in lParam, unlike the packed range of
  // the trackbar message.
  SendDlgItemMessageA(d.hwnd(), 5, SBM_SETRANGE, 25, 400);
  SendDlgItemMessageA(d.hwnd(), 5, SBM_SETPOS, 500, 0);
  EXPECT_EQ(SendDlgItemMessageA(d.hwnd(), 5, SBM_GETPOS, 0, 0), 400) << "held to its range";
  // Sends the line code and then SB_ENDSCROLL. Moving the bar is left to the page procedure, and
  // RecordingProc does not do it, so the position stays 400.
  d.ScrollCode(5, SB_LINELEFT);
  EXPECT_EQ(d.Item(5)->position, 400) << "the bar does not move itself";
  ASSERT_EQ(g_seen.size(), 2u);
  EXPECT_EQ(g_seen[0].code, SB_LINELEFT);
  EXPECT_EQ(g_seen[0].id, 400) << "with the bar's position";
  EXPECT_EQ(g_seen[1].code, SB_ENDSCROLL);
}

TEST(DialogModel, ListBoxLinesAndSelection) {
  const DLGITEM items[] = {{1, DLGITEM_LIST, nullptr}};
  PROPSHEETPAGE page{sizeof(PROPSHEETPAGE), 0, nullptr, 1, "", RecordingProc, 0, items, 1};
  dlg::Dialog dialog(nullptr, page);
  dlg::Control& list = *dialog.Item(1);
  for (const char* line : {"a", "b", "c"}) SendMessageA(&list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line));
  SendMessageA(&list, LB_SETCURSEL, 2, 0);
  struct Case {
    const char* name;
    UINT message;
    WPARAM index;
    int selection;  // afterwards
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"insert before the selection moves it", LB_INSERTSTRING, 0, 3, {"x", "a", "b", "c"}},
      {"delete before the selection moves it back", LB_DELETESTRING, 0, 2, {"a", "b", "c"}},
      {"delete the selected line: none selected", LB_DELETESTRING, 2, -1, {"a", "b"}},
      {"insert at -1 appends", LB_INSERTSTRING, static_cast<WPARAM>(-1), -1, {"a", "b", "x"}},
  };
  for (const Case& c : cases) {
    SendMessageA(&list, c.message, c.index, reinterpret_cast<LPARAM>("x"));
    EXPECT_EQ(SendMessageA(&list, LB_GETCURSEL, 0, 0), c.selection) << c.name;
    std::vector<std::string> lines;
    for (const auto& item : list.items) lines.push_back(item.text);
    EXPECT_EQ(lines, c.lines) << c.name;
  }
  // Index 7 is past the three lines left, so the call fails and the count stays the same.
  EXPECT_EQ(SendMessageA(&list, LB_DELETESTRING, 7, 0), LB_ERR);
  EXPECT_EQ(SendMessageA(&list, LB_GETCOUNT, 0, 0), 3);
}

// The last argument of DialogBoxParamA arrives with WM_INITDIALOG and is stored in the user data,
// where the later Cancel command finds it.
INT_PTR ModalProc(HWND dlg, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) SetWindowLongPtrA(dlg, DWLP_USER, lParam);
  // Refuses Cancel while the user data says so; OK ends with 7.
  if (message == WM_COMMAND && LOWORD(wParam) == IDOK) EndDialog(dlg, 7);
  if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL && !GetWindowLongPtrA(dlg, DWLP_USER))
    EndDialog(dlg, IDCANCEL);
  return 1;
}

TEST(DialogModel, ModalDialogsEndWithWhatTheyAreGiven) {
  const DLGITEM items[] = {{IDOK, DLGITEM_BUTTON, "OK"}, {IDCANCEL, DLGITEM_BUTTON, "Cancel"}};
  ASSERT_TRUE(RegisterDialogTemplate(900, items, 2));
  struct Case {
    const char* name;
    int dialogId;
    LPARAM refuseCancel;
    bool pressOk;
    INT_PTR result;
  };
  // A dialog that the user callback leaves open is cancelled by the model and ends with IDCANCEL
  // even when the procedure refuses. Template 901 is not registered, so that call gives -1 and no
  // dialog runs.
  const Case cases[] = {{"OK", 900, 0, true, 7},
                        {"left open: cancelled", 900, 0, false, IDCANCEL},
                        {"cancel refused: ends anyway", 900, 1, false, IDCANCEL},
                        {"no template", 901, 0, true, -1}};
  for (const Case& c : cases) {
    dlg::SetDialogUser([&c](dlg::Dialog& d) {
      if (c.pressOk) d.Click(IDOK);
    });
    EXPECT_EQ(DialogBoxParamA(nullptr, c.dialogId, nullptr, ModalProc, c.refuseCancel), c.result) << c.name;
  }
  // The callback refers to a case of the loop, which is gone by now, so it must not stay
  // installed.
  dlg::SetDialogUser(nullptr);
  dlg::ClearDialogTemplates();

  dlg::ClearMessages();
  // The model answers at once with IDOK and keeps the box in its message list, which is emptied
  // first so that the count is exact.
  EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", MB_OK), IDOK);
  ASSERT_EQ(dlg::Messages().size(), 1u);
  EXPECT_EQ(dlg::Messages().back().caption, "caption");
  dlg::ClearMessages();
}

TEST(DialogModel, OpenFileDialogHandsBackOnlyWhatFits) {
  const std::filesystem::path existing = std::filesystem::temp_directory_path() / "rh5k_dialog_model_pick.bmp";
  // The temporary stream closes at the end of the statement, so the file is on disk before a case
  // asks for it.
  std::ofstream(existing) << "BM";
  struct Case {
    const char* name;
    std::optional<std::string> chosen;
    DWORD flags;
    DWORD maxFile;
    BOOL result;
  };
  const Case cases[] = {{"chosen", existing.string(), OFN_FILEMUSTEXIST, 260, TRUE},
                        {"cancelled", std::nullopt, 0, 260, FALSE},
                        {"missing file", "/nonexistent/x.bmp", OFN_FILEMUSTEXIST, 260, FALSE},
                        {"missing file allowed", "/nonexistent/x.bmp", 0, 260, TRUE},
                        {"longer than the buffer", existing.string(), 0, 4, FALSE}};
  // Names and patterns alternate, each ended by a zero. The last written zero and the one the
  // compiler adds form the double zero that closes the list.
  const char filter[] = "Pictures\0*.bmp;*.jpg\0All\0*.*\0";
  for (const Case& c : cases) {
    dlg::FileRequest seen;
    dlg::SetFileChooser([&](const dlg::FileRequest& r) {
      // The request is copied out so that it can be checked in the failing cases too; the chooser
      // is asked before its answer is judged.
      seen = r;
      return c.chosen;
    });
    char file[260] = "";
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof(ofn);
    ofn.lpstrFilter = filter;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    // With a size of 4 the path does not fit: the call fails and `file` stays empty, not cut
    // short.
    ofn.nMaxFile = c.maxFile;
    ofn.lpstrInitialDir = "/start";
    ofn.Flags = c.flags;
    EXPECT_EQ(GetOpenFileNameA(&ofn), c.result) << c.name;
    EXPECT_EQ(std::string(file), c.result ? *c.chosen : "") << c.name;
    EXPECT_EQ(seen.initialDir, "/start") << c.name;
    EXPECT_EQ(seen.filters, (std::vector<std::pair<std::string, std::string>>{{"Pictures", "*.bmp;*.jpg"}, {"All", "*.*"}}))
        << c.name;
  }
  // The chooser captures locals of the loop, so it is taken out before anything else could call
  // it.
  dlg::SetFileChooser(nullptr);
  std::filesystem::remove(existing);
}

}  // namespace
