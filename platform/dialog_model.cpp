/*
 * Models dialogs, property sheets, list and edit controls, message boxes and the open-file dialog
 * in memory, without any real window. A library calls the C services at the end, which resolve a
 * handle by dynamic_cast to a control, dialog or sheet and act on its fields. In the other
 * direction, host callbacks play the user: they call methods such as Click, Type or Spin, which
 * change the control first and then send the dialog procedure the matching message. A procedure
 * answers by its return value or through DWLP_MSGRESULT. The callbacks, registered templates,
 * message log and focused dialog are process-wide statics without locking.
 */
#include "platform/dialog_model.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace rh5k::platform::dlg {

// The dialog whose control last took the focus (the active window's).
Dialog*& FocusedDialog() {
  static Dialog* dialog = nullptr;
  return dialog;
}

// ---- Control ------------------------------------------------------------------

LRESULT Control::Message(UINT message, WPARAM wParam, LPARAM lParam) {
  // For the list messages wParam is an index; -1 arrives as a huge unsigned value and so counts as
  // outside the list. Other messages use wParam differently and ignore this flag.
  const bool inList = wParam < items.size();
  switch (message) {
    case BM_GETCHECK:
      return checked;
    case BM_SETCHECK:
      checked = static_cast<UINT>(wParam);
      return 0;
    case CB_ADDSTRING:
      items.push_back({lParam ? reinterpret_cast<const char*>(lParam) : "", 0});
      return static_cast<LRESULT>(items.size() - 1);
    case CB_RESETCONTENT:
      items.clear();
      selection = -1;
      return 0;
    case CB_GETCOUNT:
      return static_cast<LRESULT>(items.size());
    case CB_GETCURSEL:
      return selection;
    case CB_SETCURSEL:
      // As the system does: an index out of the list clears the selection.
      selection = inList ? static_cast<int>(wParam) : -1;
      return inList ? selection : CB_ERR;
    case CB_GETITEMDATA:
      return inList ? items[wParam].data : CB_ERR;
    case CB_SETITEMDATA:
      if (!inList) return CB_ERR;
      items[wParam].data = lParam;
      return 0;
    case CB_GETLBTEXT:
      if (!inList) return CB_ERR;
      // The caller's buffer must hold the whole text and its terminator, since no size is passed.
      // With a null lParam only the length is returned.
      if (lParam) std::strcpy(reinterpret_cast<char*>(lParam), items[wParam].text.c_str());
      return static_cast<LRESULT>(items[wParam].text.size());
    // ---- List boxes (and the drop-down list's insert and delete).
    case LB_ADDSTRING:
      items.push_back({lParam ? reinterpret_cast<const char*>(lParam) : "", 0});
      return static_cast<LRESULT>(items.size() - 1);
    case LB_INSERTSTRING:
    case CB_INSERTSTRING: {
      // Read as signed so that -1 means the end of the list; an index equal to the count also
      // appends, and anything beyond it is refused.
      const auto at = static_cast<std::intptr_t>(wParam);
      if (at > static_cast<std::intptr_t>(items.size())) return LB_ERR;
      const std::size_t index = at < 0 ? items.size() : static_cast<std::size_t>(at);
      items.insert(items.begin() + static_cast<std::ptrdiff_t>(index),
                   ListItem{lParam ? reinterpret_cast<const char*>(lParam) : "", 0});
      if (selection >= static_cast<int>(index)) ++selection;
      return static_cast<LRESULT>(index);
    }
    case LB_DELETESTRING:
    case CB_DELETESTRING: {
      if (!inList) return LB_ERR;
      const int index = static_cast<int>(wParam);
      items.erase(items.begin() + index);
      // As the system does: the selected line gone, nothing is selected.
      if (selection == index) selection = -1;
      else if (selection > index) --selection;
      return static_cast<LRESULT>(items.size());
    }
    case LB_RESETCONTENT:
      items.clear();
      selection = -1;
      return 0;
    case LB_SETCURSEL:
      selection = inList ? static_cast<int>(wParam) : -1;
      return inList ? selection : LB_ERR;
    case LB_GETCURSEL:
      return selection;
    case LB_GETTEXT:
      if (!inList) return LB_ERR;
      if (lParam) std::strcpy(reinterpret_cast<char*>(lParam), items[wParam].text.c_str());
      return static_cast<LRESULT>(items[wParam].text.size());
    case LB_GETTEXTLEN:
      return inList ? static_cast<LRESULT>(items[wParam].text.size()) : LB_ERR;
    case LB_GETCOUNT:
      return static_cast<LRESULT>(items.size());
    case LB_GETITEMDATA:
      return inList ? items[wParam].data : LB_ERR;
    case LB_SETITEMDATA:
      if (!inList) return LB_ERR;
      items[wParam].data = lParam;
      return 0;
    case EM_LIMITTEXT:
      limit = static_cast<std::size_t>(wParam);
      return 0;
    case EM_UNDO:
      // Swapping rather than copying makes a second undo restore the text the first one removed.
      // No EN_CHANGE is sent for it.
      std::swap(text, undoText);
      return 1;
    case EM_SETSEL:
      return 0;
    case UDM_SETRANGE32:
      rangeMin = static_cast<int>(wParam);
      rangeMax = static_cast<int>(lParam);
      // A new range can leave the old position outside, so it is pulled in at once. The minimum
      // must not exceed the maximum, as std::clamp requires.
      position = std::clamp(position, rangeMin, rangeMax);
      return 0;
    case UDM_GETRANGE32:
      if (wParam) *reinterpret_cast<int*>(wParam) = rangeMin;
      if (lParam) *reinterpret_cast<int*>(lParam) = rangeMax;
      return 0;
    case UDM_SETPOS32:
      position = std::clamp(static_cast<int>(lParam), rangeMin, rangeMax);
      return 0;
    case UDM_GETPOS32:
      return position;
    case SBM_SETPOS:
      position = std::clamp(static_cast<int>(wParam), rangeMin, rangeMax);
      return 0;
    case SBM_GETPOS:
      return position;
    case SBM_SETRANGE:
      rangeMin = static_cast<int>(wParam);
      rangeMax = static_cast<int>(lParam);
      position = std::clamp(position, rangeMin, rangeMax);
      return 0;
    case SBM_GETRANGE:
      if (wParam) *reinterpret_cast<int*>(wParam) = rangeMin;
      if (lParam) *reinterpret_cast<int*>(lParam) = rangeMax;
      return 0;
    case TBM_GETPOS:
      return position;
    case TBM_SETPOS:
      position = std::clamp(static_cast<int>(lParam), rangeMin, rangeMax);
      return 0;
    case TBM_SETRANGE:
      // Each half is taken as a signed 16-bit number, so negative limits work: an lParam of
      // 0x0064FFCE gives the range -50 to 100.
      rangeMin = static_cast<std::int16_t>(lParam & 0xFFFF);
      rangeMax = static_cast<std::int16_t>((lParam >> 16) & 0xFFFF);
      position = std::clamp(position, rangeMin, rangeMax);
      return 0;
    default:
      return 0;
  }
}

// ---- Dialog -------------------------------------------------------------------

Dialog::Dialog(HWND parent, const PROPSHEETPAGE& page)
    : parent_(parent), dialogId_(page.dialogId), title_(page.pszTitle ? page.pszTitle : ""),
      proc_(page.pfnDlgProc), lParam_(page.lParam) {
  // The map finds controls by id, while order_ keeps the order of the template, which Spin needs
  // to find the edit listed before an up-down control.
  for (UINT i = 0; i < page.cItems; ++i) {
    items_[page.pItems[i].id] = std::make_unique<Control>(this, page.pItems[i]);
    order_.push_back(page.pItems[i].id);
  }
}

// The focus pointer is not owning; clearing it here keeps GetFocus from reading a destroyed
// dialog.
Dialog::~Dialog() {
  if (FocusedDialog() == this) FocusedDialog() = nullptr;
}

Control* Dialog::Item(int id) {
  const auto it = items_.find(id);
  return it == items_.end() ? nullptr : it->second.get();
}
const Control* Dialog::Item(int id) const {
  const auto it = items_.find(id);
  return it == items_.end() ? nullptr : it->second.get();
}

// Clears the flag first, so that after the call msgResultSet tells whether this message set
// DWLP_MSGRESULT. A nested Send to the same dialog clears it again, so a procedure should set its
// result after such calls.
INT_PTR Dialog::Send(UINT message, WPARAM wParam, LPARAM lParam) {
  msgResultSet = false;
  return proc_ ? proc_(this, message, wParam, lParam) : 0;
}

// An explicit DWLP_MSGRESULT wins over the procedure's return value, even when it is 0. The
// notification lives on the stack, so the procedure must not keep its pointer.
LONG_PTR Dialog::Notify(UINT code, LPARAM lParam) {
  PSHNOTIFY notify{{parent_, 0, code}, lParam};
  const INT_PTR handled = Send(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&notify));
  return msgResultSet ? msgResult : handled;
}

// Acts as a user's click: a missing or disabled control ignores it. The check state is already
// changed when the procedure gets BN_CLICKED, so a handler reads the new state.
void Dialog::Click(int id) {
  Control* c = Item(id);
  if (!c || !c->enabled) return;
  if (c->kind == DLGITEM_CHECK) c->checked = c->checked ? BST_UNCHECKED : BST_CHECKED;
  if (c->kind == DLGITEM_RADIO) {
    // Radio buttons of one group: those of the same kind in a run of ids.
    for (auto& [otherId, other] : items_)
      if (other->kind == DLGITEM_RADIO && other.get() != c && std::abs(otherId - id) < 16)
        other->checked = BST_UNCHECKED;
    c->checked = BST_CHECKED;
  }
  Send(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), reinterpret_cast<LPARAM>(c));
}

// Replaces the text in one change and then leaves the field, so the procedure sees one EN_CHANGE
// followed by EN_KILLFOCUS. Use TypeKeys where the limit or the change after each key matters.
void Dialog::Type(int id, const std::string& s) {
  Control* c = Item(id);
  if (!c || !c->enabled) return;
  c->undoText = c->text;
  c->text = s;  // set whole, as a paste over the limit would be
  Send(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), EN_CHANGE), reinterpret_cast<LPARAM>(c));
  Send(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), EN_KILLFOCUS), reinterpret_cast<LPARAM>(c));
}

void Dialog::TypeKeys(int id, const std::string& keys, bool leave) {
  Control* c = Item(id);
  if (!c || !c->enabled) return;
  // The user selects the whole text and types over it: the run of keys is
  // one change, which EM_UNDO takes back as a whole.
  c->undoText = c->text;
  c->text.clear();
  for (char key : keys) {
    // A full edit refuses the key, as the system's does.
    if (c->limit && c->text.size() >= c->limit) continue;
    c->text += key;
    // The handler may rewrite the edit here; the next key is then appended to whatever text it
    // left.
    Send(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), EN_CHANGE), reinterpret_cast<LPARAM>(c));
  }
  if (leave) Send(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), EN_KILLFOCUS), reinterpret_cast<LPARAM>(c));
}

void Dialog::Select(int id, int index) {
  Control* c = Item(id);
  if (!c || !c->enabled || index < 0 || index >= static_cast<int>(c->items.size())) return;
  c->selection = index;
  // CBN_SELCHANGE and LBN_SELCHANGE have the same value, so this serves drop-down lists and list
  // boxes alike. An index outside the list returns earlier, without a message.
  Send(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), CBN_SELCHANGE), reinterpret_cast<LPARAM>(c));
}

void Dialog::Scroll(int id, int position) {
  Control* c = Item(id);
  if (!c || !c->enabled) return;
  c->position = std::clamp(position, c->rangeMin, c->rangeMax);
  // Only the low 16 bits of the position fit into the message. A handler that needs the full or a
  // negative value should ask the control, which already holds the new position.
  Send(WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(c->position)),
       reinterpret_cast<LPARAM>(c));
  Send(WM_HSCROLL, MAKEWPARAM(SB_ENDSCROLL, 0), reinterpret_cast<LPARAM>(c));
}

// Unlike Scroll, this leaves the position alone and sends the current one with the code; moving
// the control is up to the dialog procedure.
void Dialog::ScrollCode(int id, UINT code) {
  Control* c = Item(id);
  if (!c || !c->enabled) return;
  Send(WM_HSCROLL, MAKEWPARAM(static_cast<WORD>(code), static_cast<WORD>(c->position)),
       reinterpret_cast<LPARAM>(c));
  Send(WM_HSCROLL, MAKEWPARAM(SB_ENDSCROLL, 0), reinterpret_cast<LPARAM>(c));
}

void Dialog::Spin(int id, int delta) {
  Control* c = Item(id);
  if (!c || !c->enabled || c->kind != DLGITEM_UPDOWN) return;
  // The buddy is the entry just before this one in template order, and only if it is an edit.
  // Without one, the control still steps but writes no text.
  const auto at = std::find(order_.begin(), order_.end(), id);
  Control* buddy = at == order_.begin() ? nullptr : Item(*(at - 1));
  if (buddy && buddy->kind != DLGITEM_EDIT) buddy = nullptr;
  // As with a buddy that holds a number, the step starts from what the edit
  // shows (the user may have typed since the last step).
  if (buddy) {
    char* end = nullptr;
    const long shown = std::strtol(buddy->text.c_str(), &end, 10);
    // strtol must have consumed the whole text for it to count as a number. The empty text needs
    // its own test, as its end is also a terminator; for "" or "12x" the stored position is kept.
    if (!buddy->text.empty() && *end == '\0')
      c->position = static_cast<int>(std::clamp<long>(shown, c->rangeMin, c->rangeMax));
  }
  // The procedure sees the position before the step. With a range of 1 to 99, an edit showing "98"
  // and a delta of 5, it gets 98 and 5; the step then gives 103, clamped to 99, and the edit shows
  // "99".
  NMUPDOWN notify{{c, static_cast<std::uintptr_t>(id), UDN_DELTAPOS}, c->position, delta};
  Send(WM_NOTIFY, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&notify));
  // Only a nonzero DWLP_MSGRESULT refuses the step; the procedure's plain return value is not
  // consulted. The edit then keeps its text.
  if (msgResultSet && msgResult != 0) return;
  c->position = std::clamp(c->position + delta, c->rangeMin, c->rangeMax);
  if (!buddy) return;
  buddy->undoText = buddy->text;
  buddy->text = std::to_string(c->position);
  Send(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(buddy->id), EN_CHANGE), reinterpret_cast<LPARAM>(buddy));
}

// Has the dialog procedure draw a control into a temporary surface through WM_DRAWITEM and returns
// the result. An unknown id or a failed device context gives an empty surface.
rh5k::platform::gdi::Surface Dialog::PaintSurface(int id, int width, int height) {
  Control* c = Item(id);
  if (!c) return {};
  HDC dc = rh5k::platform::gdi::CreateSurfaceDC(width, height);
  if (!dc) return {};
  DRAWITEMSTRUCT item{};
  item.CtlType = ODT_STATIC;
  item.CtlID = static_cast<UINT>(id);
  item.itemAction = ODA_DRAWENTIRE;
  item.itemState = c->enabled ? 0 : ODS_DISABLED;
  item.hwndItem = c;
  item.hDC = dc;
  item.rcItem = {0, 0, width, height};
  Send(WM_DRAWITEM, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&item));
  // The surface is copied out while its device context still exists; after DeleteDC the pointer
  // from SurfaceOf must not be used.
  rh5k::platform::gdi::Surface surface = *rh5k::platform::gdi::SurfaceOf(dc);
  DeleteDC(dc);
  return surface;
}

std::vector<std::uint32_t> Dialog::Paint(int id, int width, int height) {
  return PaintSurface(id, width, height).pixels;
}

// ---- Sheet --------------------------------------------------------------------

LONG_PTR Sheet::ComPropSheet(void* hComPropSheet, UINT function, LPARAM lParam1, LPARAM lParam2) {
  auto* sheet = static_cast<Sheet*>(hComPropSheet);
  if (!sheet) return 0;
  switch (function) {
    case CPSFUNC_ADD_PROPSHEETPAGEW: {
      const auto* page = reinterpret_cast<const PROPSHEETPAGE*>(lParam2);
      // The size must match exactly, which rejects a page built against another layout of the
      // structure.
      if (!page || page->dwSize != sizeof(PROPSHEETPAGE)) return 0;
      // The page is copied in depth, so the library may release its structures after the call.
      // Each slot has its own heap allocation, which keeps the pointers into it valid when pages_
      // grows.
      auto owned = std::make_unique<PageSlot>();
      PageSlot& slot = *owned;
      slot.description = *page;
      slot.title = page->pszTitle ? page->pszTitle : "";
      slot.items.assign(page->pItems, page->pItems + page->cItems);
      // Reserving first is essential: each item keeps a c_str() pointer into itemTexts, and a
      // reallocation could move short strings stored inside their objects.
      slot.itemTexts.reserve(slot.items.size());
      for (DLGITEM& item : slot.items) {
        slot.itemTexts.emplace_back(item.text ? item.text : "");
        item.text = slot.itemTexts.back().c_str();
      }
      slot.description.pszTitle = slot.title.c_str();
      slot.description.pItems = slot.items.data();
      sheet->pages_.push_back(std::move(owned));
      // Returns the page's number counted from 1, so that 0 can mean failure.
      return static_cast<LONG_PTR>(sheet->pages_.size());
    }
    case CPSFUNC_SET_RESULT:
      sheet->hasResult_ = true;
      sheet->result_ = lParam2;
      return 1;
    default:
      (void)lParam1;
      return 0;
  }
}

// Creates the dialog on first use, so pages that were never visited have none and the sheet skips
// them in its notifications. An index out of range throws from at().
Dialog& Sheet::Page(std::size_t index) {
  PageSlot& slot = *pages_.at(index);
  if (!slot.dialog) {
    // The dialog is stored before Init runs, so a call that comes back to the sheet during Init
    // finds this dialog instead of creating a second one.
    slot.dialog = std::make_unique<Dialog>(this, slot.description);
    slot.dialog->Init();
  }
  return *slot.dialog;
}

// Returns false, with the active page unchanged, for an index out of range or when the current
// page refuses to be left. Activating the page already active skips PSN_KILLACTIVE but sends
// PSN_SETACTIVE again.
bool Sheet::Activate(std::size_t index) {
  if (index >= pages_.size()) return false;
  // PSN_KILLACTIVE answers TRUE (DWLP_MSGRESULT) to keep the page.
  if (index != active_ && pages_[active_]->dialog) {
    Dialog& current = *pages_[active_]->dialog;
    current.Notify(PSN_KILLACTIVE);
    if (current.msgResultSet && current.msgResult != 0) return false;
  }
  active_ = index;
  Page(index).Notify(PSN_SETACTIVE);
  return true;
}

// The active page must first agree to be left, then each created page applies in order. A refusal
// stops at once and leaves the sheet open and its changed flag as it was, but pages before it have
// already applied: if the second of three refuses, the first is applied and the third is not
// asked.
bool Sheet::ApplyAll(bool closing) {
  if (closed_) return false;
  if (Dialog* active = ActivePage()) {
    active->Notify(PSN_KILLACTIVE);
    if (active->msgResultSet && active->msgResult != 0) return false;
  }
  for (auto& slot : pages_) {
    if (!slot->dialog) continue;
    slot->dialog->Notify(PSN_APPLY, closing ? 1 : 0);
    // PSNRET_INVALID and its kin keep the sheet open on that page.
    if (slot->dialog->msgResultSet && slot->dialog->msgResult != 0) return false;
  }
  changed_ = false;
  if (closing) closed_ = true;
  return true;
}

bool Sheet::Apply() { return ApplyAll(false); }
bool Sheet::Ok() { return ApplyAll(true); }

void Sheet::Cancel() {
  if (closed_) return;
  // PSN_RESET cannot be refused, so its answer is ignored. Marking the sheet closed makes a second
  // Cancel, or a later Ok, do nothing.
  for (auto& slot : pages_)
    if (slot->dialog) slot->dialog->Notify(PSN_RESET);
  closed_ = true;
}

LRESULT Sheet::Message(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case PSM_CHANGED:
      changed_ = true;
      return 0;
    case PSM_UNCHANGED:
      changed_ = false;
      return 0;
    case PSM_QUERYSIBLINGS:
      // Every created page, until one answers non-zero.
      for (auto& slot : pages_) {
        if (!slot->dialog) continue;
        // The page that asked is not skipped, so its own procedure must cope with receiving the
        // query too.
        const INT_PTR r = slot->dialog->Send(PSM_QUERYSIBLINGS, wParam, lParam);
        if (r != 0) return r;
      }
      return 0;
    default:
      return 0;
  }
}

// Runs a whole sheet in one call: pfn gets INIT, where it adds its pages, then GET_INFO_HEADER,
// then the user callback acts, and SET_RESULT and DESTROY follow. The same info is passed
// throughout, so UserData stored at INIT is there at each later reason.
LONG RunPropertySheet(PFNPROPSHEETUI pfn, LPARAM lParam, const SheetUser& user, DWORD* result) {
  if (result) *result = static_cast<DWORD>(CPSUI_CANCEL);
  if (!pfn) return -1;
  Sheet sheet;
  PROPSHEETUI_INFO info{};
  info.cbSize = sizeof(info);
  info.Version = 0x100;
  info.Reason = PROPSHEETUI_REASON_INIT;
  info.hComPropSheet = &sheet;
  info.pfnComPropSheet = &Sheet::ComPropSheet;
  info.lParamInit = lParam;
  const LONG init = pfn(&info, lParam);
  // Zero or a negative answer to INIT abandons the sheet with a negative return value; no DESTROY
  // follows, and *result stays CPSUI_CANCEL.
  if (init <= 0) return init < 0 ? init : -1;
  PROPSHEETUI_INFO_HEADER header{};
  header.cbSize = sizeof(header);
  info.Reason = PROPSHEETUI_REASON_GET_INFO_HEADER;
  pfn(&info, reinterpret_cast<LPARAM>(&header));
  if (sheet.PageCount() > 0) sheet.Activate(0);
  if (user) user(sheet);
  // A user callback that leaves the sheet open, or no callback at all, counts as cancelling, so
  // the pages still get PSN_RESET.
  if (!sheet.closed()) sheet.Cancel();
  // SET_RESULT is sent only if CPSFUNC_SET_RESULT was called on the sheet. The value reaches the
  // caller only if pfn copies it into info.Result, which starts as 0, the value of CPSUI_CANCEL.
  if (sheet.hasResult()) {
    SETRESULT_INFO set{sizeof(SETRESULT_INFO), 0, &sheet, sheet.result()};
    info.Reason = PROPSHEETUI_REASON_SET_RESULT;
    pfn(&info, reinterpret_cast<LPARAM>(&set));
  }
  info.Reason = PROPSHEETUI_REASON_DESTROY;
  pfn(&info, 0);
  if (result) *result = static_cast<DWORD>(info.Result);
  return init;
}

namespace {
SheetUser& CurrentUser() {
  static SheetUser user;
  return user;
}
}  // namespace

void SetSheetUser(SheetUser user) { CurrentUser() = std::move(user); }

}  // namespace rh5k::platform::dlg

LONG CommonPropertySheetUIW(HWND, PFNPROPSHEETUI pfnPropSheetUI, LPARAM lParam, DWORD* pResult) {
  return rh5k::platform::dlg::RunPropertySheet(pfnPropSheetUI, lParam, rh5k::platform::dlg::CurrentUser(), pResult);
}

// ---- Modal dialogs, message boxes, the open-file dialog ----------------------------

namespace rh5k::platform::dlg {
namespace {

struct DialogTemplate {
  std::vector<DLGITEM> items;
  std::vector<std::unique_ptr<std::string>> texts;  // kept in place: the items point into them
};
std::map<int, DialogTemplate>& Templates() {
  static std::map<int, DialogTemplate> templates;
  return templates;
}
DialogUser& CurrentDialogUser() {
  static DialogUser user;
  return user;
}
std::vector<MessageRecord>& MessageLog() {
  static std::vector<MessageRecord> log;
  return log;
}
std::function<int(const MessageRecord&)>& MessageAnswer() {
  static std::function<int(const MessageRecord&)> answer;
  return answer;
}
FileChooser& CurrentChooser() {
  static FileChooser chooser;
  return chooser;
}

}  // namespace

void SetDialogUser(DialogUser user) { CurrentDialogUser() = std::move(user); }
void ClearDialogTemplates() { Templates().clear(); }
const std::vector<MessageRecord>& Messages() { return MessageLog(); }
void ClearMessages() { MessageLog().clear(); }
void SetMessageUser(std::function<int(const MessageRecord&)> answer) { MessageAnswer() = std::move(answer); }
void SetFileChooser(FileChooser chooser) { CurrentChooser() = std::move(chooser); }

}  // namespace rh5k::platform::dlg

BOOL RegisterDialogTemplate(int dialogId, const DLGITEM* items, UINT count) {
  if (!items && count) return FALSE;
  rh5k::platform::dlg::DialogTemplate entry;
  for (UINT i = 0; i < count; ++i) {
    entry.texts.push_back(std::make_unique<std::string>(items[i].text ? items[i].text : ""));
    entry.items.push_back({items[i].id, items[i].kind, entry.texts.back()->c_str()});
  }
  // Registering an id again replaces its template. The move carries over the pointers to the
  // strings, not the strings themselves, so the items' text pointers stay valid.
  rh5k::platform::dlg::Templates()[dialogId] = std::move(entry);
  return TRUE;
}

// Runs the dialog to its end within this call, reusing the property-page structure to build it. A
// null procedure gives -1, like an unknown template.
INT_PTR DialogBoxParamA(void* hInstance, int dialogId, HWND hWndParent, DLGPROC proc, LPARAM init) {
  namespace dlg = rh5k::platform::dlg;
  const auto found = dlg::Templates().find(dialogId);
  if (found == dlg::Templates().end() || !proc) return -1;
  PROPSHEETPAGE page{};
  page.dwSize = sizeof(PROPSHEETPAGE);
  page.hInstance = hInstance;
  page.dialogId = dialogId;
  page.pfnDlgProc = proc;
  page.lParam = init;
  page.pItems = found->second.items.data();
  page.cItems = static_cast<UINT>(found->second.items.size());
  // Remembered because a box opened from another dialog may take the focus, and its destructor
  // then leaves none; the outer dialog gets it back afterwards.
  dlg::Dialog* focusedBefore = dlg::FocusedDialog();
  INT_PTR result = IDCANCEL;
  {
    dlg::Dialog dialog(hWndParent, page);
    dialog.Init();
    // The procedure may already have called EndDialog during Init, in which case the user never
    // gets to act.
    if (!dialog.ended && dlg::CurrentDialogUser()) dlg::CurrentDialogUser()(dialog);
    // A dialog still open is closed as if Cancel were pressed. If the procedure does not call
    // EndDialog even then, the result stays IDCANCEL.
    if (!dialog.ended) dialog.Send(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    if (dialog.ended) result = dialog.endResult;
  }
  dlg::FocusedDialog() = focusedBefore;
  return result;
}

// Only marks the dialog as ended; the object lives on until DialogBoxParamA returns, so the
// procedure can still use its controls. A second call overwrites the result.
BOOL EndDialog(HWND hDlg, INT_PTR result) {
  auto* dialog = dynamic_cast<rh5k::platform::dlg::Dialog*>(hDlg);
  if (!dialog) return FALSE;
  dialog->ended = true;
  dialog->endResult = result;
  return TRUE;
}

BOOL SetWindowTextA(HWND hWnd, const char* text) {
  if (auto* dialog = dynamic_cast<rh5k::platform::dlg::Dialog*>(hWnd)) {
    dialog->SetTitle(text ? text : "");
    return TRUE;
  }
  if (auto* control = dynamic_cast<rh5k::platform::dlg::Control*>(hWnd)) {
    // Unlike SetDlgItemTextA, this sends no EN_CHANGE, even for an edit.
    control->text = text ? text : "";
    return TRUE;
  }
  return FALSE;
}

int MessageBoxA(HWND hWnd, const char* text, const char* caption, UINT flags) {
  namespace dlg = rh5k::platform::dlg;
  dlg::MessageRecord record{hWnd, text ? text : "", caption ? caption : "", flags};
  // Logged before the answer is asked for, so the callback finds this box in Messages(). It
  // receives the local copy, which stays valid even if it clears the log or opens another box.
  dlg::MessageLog().push_back(record);
  return dlg::MessageAnswer() ? dlg::MessageAnswer()(record) : IDOK;
}

BOOL GetOpenFileNameA(OPENFILENAMEA* ofn) {
  namespace dlg = rh5k::platform::dlg;
  if (!ofn || ofn->lStructSize != sizeof(OPENFILENAMEA) || !ofn->lpstrFile || ofn->nMaxFile == 0) return FALSE;
  dlg::FileRequest request;
  request.owner = ofn->hwndOwner;
  // Reads the pairs up to the second NUL: "Text\0*.txt\0\0" gives the one pair "Text" and "*.txt".
  // The break on empty patterns comes before the pointer moves on, as it would otherwise pass the
  // end of the list.
  for (const char* p = ofn->lpstrFilter; p && *p;) {
    std::string name = p;
    p += name.size() + 1;
    std::string patterns = p;  // a name without patterns ends the list
    request.filters.emplace_back(std::move(name), patterns);
    if (patterns.empty()) break;
    p += patterns.size() + 1;
  }
  request.filterIndex = ofn->nFilterIndex;
  request.file = ofn->lpstrFile;
  request.initialDir = ofn->lpstrInitialDir ? ofn->lpstrInitialDir : "";
  request.title = ofn->lpstrTitle ? ofn->lpstrTitle : "";
  request.flags = ofn->Flags;
  request.maxFile = ofn->nMaxFile;
  if (!dlg::CurrentChooser()) return FALSE;
  const std::optional<std::string> chosen = dlg::CurrentChooser()(request);
  // This and the refusals below leave lpstrFile as the caller filled it.
  if (!chosen || chosen->empty()) return FALSE;
  // The system's dialog lets no missing file through when asked, nor a path too long for the buffer.
  std::error_code error;
  if ((ofn->Flags & OFN_FILEMUSTEXIST) && !std::filesystem::is_regular_file(*chosen, error)) return FALSE;
  // nMaxFile includes the terminator, so a buffer of 10 takes a path of at most 9 bytes.
  if (chosen->size() + 1 > ofn->nMaxFile) return FALSE;
  std::memcpy(ofn->lpstrFile, chosen->c_str(), chosen->size() + 1);
  return TRUE;
}

// ---- The C services ---------------------------------------------------------------

using rh5k::platform::dlg::Control;
using rh5k::platform::dlg::Dialog;
using rh5k::platform::dlg::Sheet;

namespace {
// dynamic_cast of a null handle gives null, so the services built on these helpers answer a null
// or wrong kind of handle with their failure value.
Control* AsControl(HWND hWnd) { return dynamic_cast<Control*>(hWnd); }
Dialog* AsDialog(HWND hWnd) { return dynamic_cast<Dialog*>(hWnd); }
Sheet* AsSheet(HWND hWnd) { return dynamic_cast<Sheet*>(hWnd); }
Control* ItemOf(HWND hDlg, int id) {
  Dialog* dialog = AsDialog(hDlg);
  return dialog ? dialog->Item(id) : nullptr;
}
}  // namespace

// A message sent to a dialog returns what its procedure returned; DWLP_MSGRESULT is consulted only
// by the methods that deliver notifications.
LRESULT SendMessageA(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (Control* c = AsControl(hWnd)) return c->Message(message, wParam, lParam);
  if (Sheet* s = AsSheet(hWnd)) return s->Message(message, wParam, lParam);
  if (Dialog* d = AsDialog(hWnd)) return d->Send(message, wParam, lParam);
  return 0;
}

LRESULT SendDlgItemMessageA(HWND hDlg, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  Control* c = ItemOf(hDlg, id);
  return c ? c->Message(message, wParam, lParam) : 0;
}

HWND GetDlgItem(HWND hDlg, int id) { return ItemOf(hDlg, id); }

// A control leads to its dialog and a page to its sheet, which is how a page finds the target for
// PSM_CHANGED. A sheet has no parent here.
HWND GetParent(HWND hWnd) {
  if (Control* c = AsControl(hWnd)) return c->parent;
  if (Dialog* d = AsDialog(hWnd)) return d->parent();
  return nullptr;
}

LONG_PTR SetWindowLongPtrA(HWND hWnd, int index, LONG_PTR value) {
  Dialog* d = AsDialog(hWnd);
  if (!d) return 0;
  LONG_PTR& slot = index == DWLP_USER ? d->userData : d->msgResult;
  // Recorded apart from the value, so that an explicit 0 differs from no answer.
  if (index == DWLP_MSGRESULT) d->msgResultSet = true;
  const LONG_PTR previous = slot;
  slot = value;
  return previous;
}

LONG_PTR GetWindowLongPtrA(HWND hWnd, int index) {
  Dialog* d = AsDialog(hWnd);
  if (!d) return 0;
  return index == DWLP_USER ? d->userData : d->msgResult;
}

// The procedure is called from inside this function, so a handler that rewrites its edit on
// EN_CHANGE must guard against endless recursion. The undo text is untouched, as this is no change
// by the user.
BOOL SetDlgItemTextA(HWND hDlg, int id, const char* text) {
  Control* c = ItemOf(hDlg, id);
  if (!c) return FALSE;
  c->text = text ? text : "";
  // An edit tells its dialog of every new text, the program's own included;
  // what the dialog left as its message result stays.
  Dialog* d = AsDialog(hDlg);
  if (c->kind == DLGITEM_EDIT && d) {
    // Send clears the flag and the handler may set its own result. Without saving both, a
    // procedure that refuses PSN_KILLACTIVE and then rewrites an edit would lose its refusal.
    const LONG_PTR result = d->msgResult;
    const bool resultSet = d->msgResultSet;
    d->Send(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), EN_CHANGE), reinterpret_cast<LPARAM>(c));
    d->msgResult = result;
    d->msgResultSet = resultSet;
  }
  return TRUE;
}

UINT GetDlgItemTextA(HWND hDlg, int id, char* text, int maxChars) {
  Control* c = ItemOf(hDlg, id);
  if (!text || maxChars <= 0) return 0;
  text[0] = '\0';
  if (!c) return 0;
  // Cuts the text to fit and leaves room for the terminator: "12345" with maxChars of 4 gives
  // "123" and returns 3.
  const std::size_t n = std::min(c->text.size(), static_cast<std::size_t>(maxChars - 1));
  std::memcpy(text, c->text.data(), n);
  text[n] = '\0';
  return static_cast<UINT>(n);
}

BOOL CheckDlgButton(HWND hDlg, int id, UINT check) {
  Control* c = ItemOf(hDlg, id);
  if (!c) return FALSE;
  // Sets this control alone; other radio buttons of its group are not cleared, as Click would do.
  c->checked = check;
  return TRUE;
}

UINT IsDlgButtonChecked(HWND hDlg, int id) {
  Control* c = ItemOf(hDlg, id);
  return c ? c->checked : BST_UNCHECKED;
}

BOOL EnableWindow(HWND hWnd, BOOL enable) {
  Control* c = AsControl(hWnd);
  if (!c) return FALSE;
  const bool wasDisabled = !c->enabled;
  c->enabled = enable != FALSE;
  // Answers whether the control was disabled before, not whether the call succeeded.
  return wasDisabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hWnd) {
  Control* c = AsControl(hWnd);
  return c && c->enabled ? TRUE : FALSE;
}

BOOL ShowWindow(HWND hWnd, int show) {
  Control* c = AsControl(hWnd);
  if (!c) return FALSE;
  const bool wasVisible = c->visible;
  c->visible = show != SW_HIDE;
  return wasVisible ? TRUE : FALSE;
}

BOOL InvalidateRect(HWND hWnd, const void*, BOOL) {
  Control* c = AsControl(hWnd);
  if (!c) return FALSE;
  ++c->invalidations;
  return TRUE;
}

// Returns the control focused earlier in the same dialog, or null if there was none. Only the
// record changes: no focus notification is sent.
HWND SetFocus(HWND hWnd) {
  Control* c = AsControl(hWnd);
  if (!c) return nullptr;
  Dialog* dialog = AsDialog(c->parent);
  if (!dialog) return nullptr;
  Control* before = dialog->focus;
  dialog->focus = c;
  rh5k::platform::dlg::FocusedDialog() = dialog;
  return before;
}

HWND GetFocus() {
  Dialog* dialog = rh5k::platform::dlg::FocusedDialog();
  return dialog ? dialog->focus : nullptr;
}
