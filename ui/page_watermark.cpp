/*
 * Runs the text and the image watermark list through one set of functions, with a WmList naming
 * the messages, controls and slots of each kind. The entries live in the slots of Watermarks(),
 * and every list line carries its slot number as item data; slot 0 stands for no watermark.
 * Command carries out the user's action and then calls UpdateChoice, which sets the buttons and
 * copies the chosen entry's name and text into the record. New and edited entries pass through a
 * shared working copy that is stored only when the dialog ends with IDOK.
 */
#include "ui/page_watermark.h"

#include <array>
#include <span>
#include <string>

#include "foundation/log.h"
#include "ui/module_state.h"
#include "ui/sheets.h"
#include "ui/wm_image_dialog.h"
#include "ui/wm_text_dialog.h"

namespace fld = rh5k::settings::fld;
using namespace rh5k::ui;

namespace {

// The text list is a list box, the image list a drop-down list: the same
// operations, different messages.
struct ListMessages {
  UINT add, insert, remove, count, getSelection, setSelection, getData, setData;
};
// The values are positional and must follow the member order of ListMessages, here and in
// kDropDown.
constexpr ListMessages kListBox{LB_ADDSTRING, LB_INSERTSTRING, LB_DELETESTRING, LB_GETCOUNT,
                                LB_GETCURSEL, LB_SETCURSEL,    LB_GETITEMDATA,  LB_SETITEMDATA};
constexpr ListMessages kDropDown{CB_ADDSTRING, CB_INSERTSTRING, CB_DELETESTRING, CB_GETCOUNT,
                                 CB_GETCURSEL, CB_SETCURSEL,    CB_GETITEMDATA,  CB_SETITEMDATA};

// The slots are a view of the shared lists, so writing through even a const WmList changes the
// stored entries.
struct WmList {
  int kind;
  int control;
  const ListMessages& m;
  std::span<TyWM> slots;
  int newButton, editButton, removeButton;
};

// Any kind other than image yields the text list.
WmList ListOf(int kind) {
  WatermarkLists& wm = Watermarks();
  if (kind == kWMKindImage)
    return {kWMKindImage, kIdWmImageList, kDropDown, wm.image, kIdWmImageNew, kIdWmImageEdit, kIdWmImageRemove};
  return {kWMKindText, kIdWmTextList, kListBox, wm.text, kIdWmTextNew, kIdWmTextEdit, kIdWmTextRemove};
}

LRESULT Send(HWND page, const WmList& l, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
  return SendDlgItemMessageA(page, l.control, message, wParam, lParam);
}

// Without a selection both control types answer -1.
int Selection(HWND page, const WmList& l) { return static_cast<int>(Send(page, l, l.m.getSelection)); }

// The slot of the selected line; 0 (no watermark) when the line is not a user entry.
int SelectedUserSlot(HWND page, const WmList& l) {
  const int position = Selection(page, l);
  if (position <= 0) return 0;
  const LRESULT slot = Send(page, l, l.m.getData, static_cast<WPARAM>(position));
  // Item data is checked before it is used as an index; a failed query gives -1 and ends here too.
  if (slot <= 0 || slot >= static_cast<LRESULT>(l.slots.size()) || !l.slots[slot].valid) return 0;
  return static_cast<int>(slot);
}

// Selects a position; past the end the last line, and line 0 when there is none.
void SelectPosition(HWND page, const WmList& l, int position) {
  // Counted after a removal, so with three lines left a wanted position 3 becomes 2, the new last
  // line.
  const int count = static_cast<int>(Send(page, l, l.m.count));
  if (position >= count) position = count - 1;
  if (position < 0) position = 0;
  Send(page, l, l.m.setSelection, static_cast<WPARAM>(position));
}

// Starts at 1 because slot 0 is not for user entries.
bool HasFreeSlot(const WmList& l) {
  for (std::size_t slot = 1; slot < l.slots.size(); ++slot)
    if (!l.slots[slot].valid) return true;
  return false;
}

// Any value other than text counts as image mode.
bool TextMode(const UIDATA& ui) { return ui.env.Get(fld::WMBGEnable) == kWMTypeText; }

// The enabling of both lists and the record's choice from the chosen mode's selection.
void UpdateChoice(HWND page, UIDATA& ui) {
  const bool textMode = TextMode(ui);
  for (const WmList& l : {ListOf(kWMKindText), ListOf(kWMKindImage)}) {
    const bool active = textMode == (l.kind == kWMKindText);
    const bool userLine = Selection(page, l) > 0;
    EnableWindow(GetDlgItem(page, l.newButton), active && HasFreeSlot(l));
    EnableWindow(GetDlgItem(page, l.editButton), active && userLine);
    EnableWindow(GetDlgItem(page, l.removeButton), active && userLine);
    EnableWindow(GetDlgItem(page, l.control), active);
  }
  const WmList chosen = ListOf(textMode ? kWMKindText : kWMKindImage);
  const int slot = SelectedUserSlot(page, chosen);
  ui.env.SetText(fld::wmName, slot ? chosen.slots[slot].szName : "");
  ui.env.SetText(fld::wmString, slot ? chosen.slots[slot].szString : "");
}

// The slot whose name and text equal the record's exactly (case matters); 0 for none.
int SlotOfRecord(const WmList& l, const UIDATA& ui) {
  const std::string name = ui.env.GetText(fld::wmName);
  const std::string text = ui.env.GetText(fld::wmString);
  // A record cleared by UpdateChoice ends here, so it cannot match a stored entry whose name or
  // text is empty.
  if (name.empty() || text.empty()) return 0;
  for (std::size_t slot = 1; slot < l.slots.size(); ++slot)
    if (l.slots[slot].valid && l.slots[slot].szName == name && l.slots[slot].szString == text)
      return static_cast<int>(slot);
  return 0;
}

int PositionOfSlot(HWND page, const WmList& l, int slot) {
  const int count = static_cast<int>(Send(page, l, l.m.count));
  for (int position = 0; position < count; ++position)
    if (Send(page, l, l.m.getData, static_cast<WPARAM>(position)) == slot) return position;
  return 0;
}

// Expects an empty list, as nothing is removed first. Slot 0 is included and, when valid, becomes
// the first line.
void FillList(HWND page, const WmList& l) {
  for (std::size_t slot = 0; slot < l.slots.size(); ++slot) {
    if (!l.slots[slot].valid) continue;
    const LRESULT position = Send(page, l, l.m.add, 0, reinterpret_cast<LPARAM>(l.slots[slot].szName.c_str()));
    // Uses the position the control reports, which need not be the end of the list if the control
    // sorts.
    if (position >= 0) Send(page, l, l.m.setData, static_cast<WPARAM>(position), static_cast<LPARAM>(slot));
  }
}

void InitPage(HWND page, UIDATA& ui) {
  const int column = Module().languageColumn;
  const std::pair<int, Text> texts[] = {
      {kIdWmFirstPage, Text::kWmFirstPageOnly}, {kIdWmTextMode, Text::kWmText},
      {kIdWmTextNew, Text::kWmNewAdd},          {kIdWmTextEdit, Text::kWmEdit},
      {kIdWmTextRemove, Text::kWmRemove},       {kIdWmGroup, Text::kWmGroup},
      {kIdWmImageMode, Text::kWmImage},         {kIdWmImageNew, Text::kWmNewAdd},
      {kIdWmImageEdit, Text::kWmEdit},          {kIdWmImageRemove, Text::kWmRemove},
  };
  for (const auto& [id, text] : texts) SetDlgItemTextA(page, id, std::string(UI_Text(text, column)).c_str());
  CheckDlgButton(page, kIdWmFirstPage, ui.env.Get(fld::WMBGApply) == kWMApplyFirstPage ? BST_CHECKED : BST_UNCHECKED);
  const bool textMode = TextMode(ui);
  CheckDlgButton(page, kIdWmTextMode, textMode ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(page, kIdWmImageMode, textMode ? BST_UNCHECKED : BST_CHECKED);
  const WmList text = ListOf(kWMKindText), image = ListOf(kWMKindImage);
  FillList(page, text);
  FillList(page, image);
  const WmList& chosen = textMode ? text : image;
  const WmList& other = textMode ? image : text;
  SelectPosition(page, other, 0);
  // The record's entry must be selected before UpdateChoice runs, since that call writes the
  // selection back and would otherwise clear the record's choice.
  SelectPosition(page, chosen, PositionOfSlot(page, chosen, SlotOfRecord(chosen, ui)));
  UpdateChoice(page, ui);
}

// Puts an edited entry back into its slot and its line (same place), selected.
void ReplaceEntry(HWND page, const WmList& l, int slot, const TyWM& entry) {
  TyWM& stored = l.slots[slot];
  // A picture replaced in the entry leaves its old thumbnail behind.
  if (!stored.thumbnail.empty() && stored.thumbnail != entry.thumbnail) {
    for (std::string& name : Watermarks().staleThumbnails)
      if (name.empty()) {
        name = stored.thumbnail;
        break;
      }
  }
  stored = entry;
  stored.valid = 1;
  const int position = PositionOfSlot(page, l, slot);
  // Neither control can change a line's text in place, so the line is removed and inserted again
  // at the same position.
  Send(page, l, l.m.remove, static_cast<WPARAM>(position));
  const LRESULT at = Send(page, l, l.m.insert, static_cast<WPARAM>(position),
                          reinterpret_cast<LPARAM>(stored.szName.c_str()));
  // The inserted line starts without its slot number; without this step it could no longer be
  // traced to its entry.
  if (at >= 0) Send(page, l, l.m.setData, static_cast<WPARAM>(at), static_cast<LPARAM>(slot));
  SelectPosition(page, l, position);
}

// New or edit: the dialog works on the shared working copy; true when the user confirmed.
bool RunEntryDialog(HWND page, UIDATA& ui, const WmList& l, int slot) {
  // Slot 0 asks for a new entry, starting from the kind's default; any other slot is edited as a
  // copy.
  WatermarkLists& wm = Watermarks();
  wm.working = slot ? l.slots[slot] : WM_DefaultEntry(l.kind);
  wm.editing = slot;
  const INT_PTR result = l.kind == kWMKindText ? RunTextWatermarkDialog(page, ui) : RunImageWatermarkDialog(page, ui);
  // Reset as soon as the dialog returns, on cancel as well as on OK.
  wm.editing = 0;
  if (result != IDOK) return false;
  if (slot) ReplaceEntry(page, l, slot, wm.working);
  else AddWaterMark(page, &wm.working, l.kind);
  return true;
}

bool Command(HWND page, UIDATA& ui, WORD id, WORD code) {
  const WmList text = ListOf(kWMKindText), image = ListOf(kWMKindImage);
  bool changed = false;
  switch (id) {
    case kIdWmFirstPage:
      ui.env.Set(fld::WMBGApply, IsDlgButtonChecked(page, id) ? kWMApplyFirstPage : kWMApplyEveryPage);
      // Returns directly because this setting affects neither the lists nor the chosen entry.
      return true;
    case kIdWmTextMode:
    case kIdWmImageMode:
      if (code != BN_CLICKED) return false;
      // Stored before UpdateChoice, which reads the mode from the record.
      ui.env.Set(fld::WMBGEnable, id == kIdWmTextMode ? kWMTypeText : kWMTypeImage);
      changed = true;
      break;
    case kIdWmTextList:
    case kIdWmImageList:
      // LBN_SELCHANGE and CBN_SELCHANGE have the same value, so one test serves the list box and
      // the drop-down list.
      if (code != LBN_SELCHANGE) return false;
      changed = true;
      break;
    case kIdWmTextNew:
      changed = RunEntryDialog(page, ui, text, 0);
      break;
    case kIdWmImageNew:
      changed = RunEntryDialog(page, ui, image, 0);
      break;
    case kIdWmTextEdit:
    case kIdWmImageEdit: {
      const WmList& l = id == kIdWmTextEdit ? text : image;
      const int slot = SelectedUserSlot(page, l);
      // With no user entry selected the dialog is not opened and nothing counts as changed.
      changed = slot && RunEntryDialog(page, ui, l, slot);
      break;
    }
    case kIdWmTextRemove:
      changed = DelWaterMark(page, kWMKindText) != 0;
      break;
    case kIdWmImageRemove:
      changed = DelWaterMark(page, kWMKindImage) != 0;
      break;
    default:
      return false;
  }
  if (changed) UpdateChoice(page, ui);
  return changed;
}

// The page's own controls; the common preview controls follow.
constexpr DLGITEM kItems[] = {
    {kIdWmGroup, DLGITEM_GROUP, "Watermark"},
    {kIdWmFirstPage, DLGITEM_CHECK, "First Page Only"},
    {kIdWmTextMode, DLGITEM_RADIO, "Text"},
    {kIdWmTextList, DLGITEM_LIST, nullptr},
    {kIdWmTextNew, DLGITEM_BUTTON, "New/Add"},
    {kIdWmTextEdit, DLGITEM_BUTTON, "Edit"},
    {kIdWmTextRemove, DLGITEM_BUTTON, "Remove"},
    {kIdWmImageMode, DLGITEM_RADIO, "Image"},
    {kIdWmImageList, DLGITEM_COMBO, nullptr},
    {kIdWmImageNew, DLGITEM_BUTTON, "New/Add"},
    {kIdWmImageEdit, DLGITEM_BUTTON, "Edit"},
    {kIdWmImageRemove, DLGITEM_BUTTON, "Remove"},
    {kIdPreview, DLGITEM_PICTURE, nullptr},
    {kIdPaperText, DLGITEM_STATIC, nullptr},
    {kIdIcon1, DLGITEM_PICTURE, nullptr},
    {kIdIcon2, DLGITEM_PICTURE, nullptr},
    {kIdIcon3, DLGITEM_PICTURE, nullptr},
};

}  // namespace

// Stores a copy of the source, or the kind's default for null, in the first free slot from 1 up.
// Slots freed by a removal are used again, so a new last line may carry a low slot number.
void AddWaterMark(HWND page, const TyWM* source, int list) {
  const WmList l = ListOf(list);
  for (std::size_t slot = 1; slot < l.slots.size(); ++slot) {
    if (l.slots[slot].valid) continue;
    TyWM entry = source ? *source : WM_DefaultEntry(l.kind);
    const LRESULT position = Send(page, l, l.m.add, 0, reinterpret_cast<LPARAM>(entry.szName.c_str()));
    // The line is added before the slot is filled, so a failure here leaves the slot free.
    if (position < 0) {
      LOG_Print(kLogLevelError, "AddWaterMark: line not added");
      return;
    }
    Send(page, l, l.m.setData, static_cast<WPARAM>(position), static_cast<LPARAM>(slot));
    entry.valid = 1;
    l.slots[slot] = std::move(entry);
    // Selects the new line, from which UpdateChoice then takes the record's choice.
    Send(page, l, l.m.setSelection, static_cast<WPARAM>(position));
    LOG_Print(1, "AddWaterMark slot %d", static_cast<int>(slot));
    return;
  }
  LOG_Print(1, "AddWaterMark: list full");
}

// Returns 1 when an entry was removed and 0 when the selected line is not a user entry.
int DelWaterMark(HWND page, int list) {
  const WmList l = ListOf(list);
  // Remembered before the line goes, both for the removal and for choosing the next selection.
  const int position = Selection(page, l);
  const int slot = SelectedUserSlot(page, l);
  if (!slot) return 0;
  // The other lines keep their item data and the other slots do not move, so nothing has to be
  // renumbered.
  Send(page, l, l.m.remove, static_cast<WPARAM>(position));
  TyWM& entry = l.slots[slot];
  if (l.kind == kWMKindImage && !entry.thumbnail.empty()) {
    for (std::string& name : Watermarks().staleThumbnails)
      if (name.empty()) {
        name = entry.thumbnail;
        break;
      }
  }
  entry = WM_DefaultEntry(l.kind);
  // Selects the entry that moved up into the gap, or the new last line if the last one was
  // removed.
  SelectPosition(page, l, position);
  LOG_Print(1, "DelWaterMark slot %d", slot);
  return 1;
}

namespace rh5k::ui {

// No reload hook is set: the lists are filled once at init, and filling them again without
// clearing would double the lines.
void RegisterWatermarkPage() {
  PageHooks hooks;
  hooks.init = InitPage;
  hooks.command = Command;
  SetPageHooks(kDlgWatermark, hooks, kItems);
}

}  // namespace rh5k::ui
