/*
 * Holds the parts both watermark dialogs are built from. WatermarkDialogProc receives the window
 * messages, passes set-up and commands to the caller's two functions and draws the preview itself.
 * The remaining helpers move values between the controls and the entries that Watermarks()
 * returns, whose working copy is the state shared by dialog and preview. Texts come from the
 * catalogue in the module's current language column.
 */
#include "ui/wm_dialog_common.h"

#include <vector>

#include "foundation/paths.h"
#include "ui/module_state.h"
#include "ui/preview.h"
#include "ui/sheets.h"

namespace rh5k::ui {

void SetItemTexts(HWND dlg, std::span<const std::pair<int, Text>> texts) {
  const int column = Module().languageColumn;
  // The std::string copy supplies the terminating NUL and lives until the call returns.
  for (const auto& [id, text] : texts) SetDlgItemTextA(dlg, id, std::string(UI_Text(text, column)).c_str());
}

void SetWatermarkCaption(HWND dlg, bool adding) {
  const Text caption = adding ? Text::kWmAddCaption : Text::kWmEditCaption;
  SetWindowTextA(dlg, std::string(UI_Text(caption, Module().languageColumn)).c_str());
}

// Each row's value is stored as item data, so ChosenValue can return it whatever the row's
// position or language. A row the list refuses is skipped, and if two rows carry `value` the later
// one is selected.
int FillChoice(HWND dlg, int id, std::span<const TextRow> rows, int value) {
  const int column = Module().languageColumn;
  int selected = -1;
  for (const TextRow& row : rows) {
    const std::string text(UI_Text(row.text, column));
    const LRESULT at = SendDlgItemMessageA(dlg, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    if (at < 0) continue;
    SendDlgItemMessageA(dlg, id, CB_SETITEMDATA, static_cast<WPARAM>(at), row.value);
    if (row.value == value) selected = static_cast<int>(at);
  }
  if (selected >= 0) SendDlgItemMessageA(dlg, id, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
  return selected;
}

int ChosenValue(HWND dlg, int id, int fallback) {
  const LRESULT at = SendDlgItemMessageA(dlg, id, CB_GETCURSEL, 0, 0);
  if (at < 0) return fallback;
  return static_cast<int>(SendDlgItemMessageA(dlg, id, CB_GETITEMDATA, static_cast<WPARAM>(at), 0));
}

std::string ItemText(HWND dlg, int id) {
  std::vector<char> text(kMaxPathChars * 4 + 1);
  // A longer text is cut to the buffer; n leaves out the terminator.
  const UINT n = GetDlgItemTextA(dlg, id, text.data(), static_cast<int>(text.size()));
  return std::string(text.data(), n);
}

bool IsBlank(std::string_view text) {
  return text.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos;
}

void DiscardWorkingThumbnail() {
  WatermarkLists& wm = Watermarks();
  std::string& thumbnail = wm.working.thumbnail;
  if (thumbnail.empty()) return;
  bool stored = false;
  // Entries are counted from slot 1, and only valid ones can keep the file alive. The path is
  // cleared in either case, so a second call does nothing.
  for (std::size_t slot = 1; slot < wm.image.size(); ++slot)
    stored = stored || (wm.image[slot].valid && wm.image[slot].thumbnail == thumbnail);
  if (!stored) MISC_Remove(thumbnail);
  thumbnail.clear();
}

bool RefuseDuplicate(HWND dlg, std::span<const TyWM> slots) {
  const WatermarkLists& wm = Watermarks();
  for (int slot = 1; slot < static_cast<int>(slots.size()); ++slot) {
    // The entry being edited would always match itself, so it is passed over: with editing at 3,
    // slots 1, 2, 4 and up are compared. When adding, editing is 0 and no slot is exempt.
    if (slot == wm.editing || !slots[slot].valid || !WM_IsTheSameTextWM(slots[slot], wm.working)) continue;
    const int column = Module().languageColumn;
    const std::string text(UI_Text(Text::kSameWatermark, column));
    const std::string caption(UI_Text(Text::kWatermarks, column));
    MessageBoxA(dlg, text.c_str(), caption.c_str(), MB_OK | MB_ICONEXCLAMATION);
    return true;
  }
  return false;
}

INT_PTR WatermarkDialogProc(HWND dlg, UINT message, WPARAM wParam, LPARAM lParam, void (*init)(HWND),
                            void (*command)(HWND, WORD, WORD), bool stepsNotify) {
  switch (message) {
    case WM_INITDIALOG:
      // Stored before init runs, because DrawWorkingCopy fetches the UIDATA from here and draws
      // nothing while it is null.
      SetWindowLongPtrA(dlg, DWLP_USER, lParam);
      init(dlg);
      return 0;  // the focus is set
    case WM_COMMAND:
      command(dlg, LOWORD(wParam), HIWORD(wParam));
      return 1;
    case WM_NOTIFY:
      if (!stepsNotify) return 0;
      // The return value only says that the message was handled; the answer to the notification
      // itself travels in DWLP_MSGRESULT.
      SetWindowLongPtrA(dlg, DWLP_MSGRESULT, 0);  // every step of the arrows is taken
      return 1;
    case WM_DRAWITEM:
      DrawWorkingCopy(dlg, lParam);
      return 1;
    case WM_HELP:
    case WM_CONTEXTMENU:
      return 1;
    default:
      return 0;
  }
}

void DrawWorkingCopy(HWND dlg, LPARAM drawItem) {
  auto* ui = reinterpret_cast<UIDATA*>(GetWindowLongPtrA(dlg, DWLP_USER));
  const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(drawItem);
  if (!ui || !item || item->CtlID != static_cast<UINT>(kIdPreview)) return;
  Util_DrawNupParer(ui, item->hDC, &item->rcItem, &Watermarks().working);
}

}  // namespace rh5k::ui
