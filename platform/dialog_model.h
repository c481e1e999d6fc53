// The headless dialog model behind the services of dialog.h: dialogs built
// from their templates, controls with their state, and property sheets with
// the Apply/OK/Cancel rules. Tests click through it as a user would; a
// toolkit renderer draws from it and feeds the user's actions back in.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/dialog.h"
#include "platform/gdi.h"

struct DlgWindow {
  virtual ~DlgWindow() = default;
};

namespace rh5k::platform::dlg {

class Sheet;

struct ListItem {
  std::string text;
  LPARAM data = 0;
};

class Control : public DlgWindow {
 public:
  Control(HWND parent, const DLGITEM& item)
      : parent(parent), id(item.id), kind(static_cast<DlgItemKind>(item.kind)),
        text(item.text ? item.text : "") {}
  HWND parent;
  int id;
  DlgItemKind kind;
  std::string text;
  std::string undoText;   // the text before the user's last change
  std::size_t limit = 0;  // the most characters the user may type; 0 for no limit
  UINT checked = BST_UNCHECKED;
  bool enabled = true;
  bool visible = true;
  std::vector<ListItem> items;
  int selection = -1;
  int rangeMin = 0, rangeMax = 100, position = 0;
  int invalidations = 0;  // how often the control was asked to redraw
  LRESULT Message(UINT message, WPARAM wParam, LPARAM lParam);
};

class Dialog : public DlgWindow {
 public:
  // Builds the controls of the template; the procedure gets no message yet.
  Dialog(HWND parent, const PROPSHEETPAGE& page);
  ~Dialog() override;
  HWND hwnd() { return this; }
  int dialogId() const { return dialogId_; }
  const std::string& title() const { return title_; }
  void SetTitle(std::string title) { title_ = std::move(title); }
  HWND parent() const { return parent_; }
  // The control; null for an id the template does not have.
  Control* Item(int id);
  const Control* Item(int id) const;
  // The control ids in template order, for a renderer that lays them out.
  const std::vector<int>& ItemIds() const { return order_; }

  // Delivers a message to the dialog procedure; its result.
  INT_PTR Send(UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR Init() { return Send(WM_INITDIALOG, 0, lParam_); }
  // What the procedure left in DWLP_MSGRESULT, or its own result when it left none.
  LONG_PTR Notify(UINT code, LPARAM lParam = 0);

  // The user's actions: change the control's state, then tell the page.
  void Click(int id);                       // buttons, check boxes, radio buttons
  void Type(int id, const std::string& s);  // edit: the whole text set, EN_CHANGE, then EN_KILLFOCUS
  // Edit, one key at a time (EN_CHANGE after each); then EN_KILLFOCUS when leave is set.
  void TypeKeys(int id, const std::string& keys, bool leave = true);
  void Select(int id, int index);           // combo / list: CBN_SELCHANGE
  void Scroll(int id, int position);        // trackbar / scroll: WM_HSCROLL
  // An arrow, the trough or Home/End on a scroll bar (SB_LINELEFT...): WM_HSCROLL
  // with the code, then SB_ENDSCROLL; moving the bar is the page's business.
  void ScrollCode(int id, UINT code);
  // Up-down arrow: UDN_DELTAPOS; unless refused, the position moves within
  // the range and the buddy edit shows it (EN_CHANGE to the page).
  void Spin(int id, int delta);
  // Draws an owner-drawn control as the window would: a white client area of
  // that size, WM_DRAWITEM to the page; its pixels (0xRRGGBB, row by row) and
  // the texts drawn. Empty for a control the page does not have or a bad size.
  std::vector<std::uint32_t> Paint(int id, int width, int height);
  rh5k::platform::gdi::Surface PaintSurface(int id, int width, int height);
  // The control with the focus; null for none.
  Control* focus = nullptr;

  LONG_PTR userData = 0;
  LONG_PTR msgResult = 0;
  bool msgResultSet = false;
  // A modal dialog ends with what EndDialog was given.
  bool ended = false;
  INT_PTR endResult = 0;

 private:
  HWND parent_;
  int dialogId_;
  std::string title_;
  DLGPROC proc_;
  LPARAM lParam_;
  std::map<int, std::unique_ptr<Control>> items_;
  std::vector<int> order_;  // template order: an up-down's buddy is the item before it
};

// A property sheet: pages added through its common property sheet callback,
// created when first shown, Apply/OK/Cancel as the user presses them.
class Sheet : public DlgWindow {
 public:
  Sheet() = default;
  HWND hwnd() { return this; }
  // The callback pages are added with; its handle is this sheet.
  static LONG_PTR ComPropSheet(void* hComPropSheet, UINT function, LPARAM lParam1, LPARAM lParam2);

  std::size_t PageCount() const { return pages_.size(); }
  // A page's title, without creating the page.
  const std::string& PageTitle(std::size_t index) const { return pages_.at(index)->title; }
  // The page, created (WM_INITDIALOG) on first use.
  Dialog& Page(std::size_t index);
  Dialog* ActivePage() { return active_ < pages_.size() ? &Page(active_) : nullptr; }
  // Shows a page: PSN_KILLACTIVE to the current one (refusal keeps it), PSN_SETACTIVE to the new.
  bool Activate(std::size_t index);

  // Apply: PSN_KILLACTIVE to the active page, PSN_APPLY (not closing) to every created page.
  bool Apply();
  // OK: the same with the closing flag; the sheet closes when every page accepts.
  bool Ok();
  // Cancel: PSN_RESET to every created page; the sheet closes.
  void Cancel();

  bool applyEnabled() const { return changed_; }
  bool closed() const { return closed_; }
  // The result a page reported with CPSFUNC_SET_RESULT, or none.
  bool hasResult() const { return hasResult_; }
  LONG_PTR result() const { return result_; }

  // PSM_* sent by a page.
  LRESULT Message(UINT message, WPARAM wParam, LPARAM lParam);

 private:
  bool ApplyAll(bool closing);
  struct PageSlot {
    PROPSHEETPAGE description;
    std::string title;
    std::vector<DLGITEM> items;
    std::vector<std::string> itemTexts;
    std::unique_ptr<Dialog> dialog;
  };
  std::vector<std::unique_ptr<PageSlot>> pages_;  // kept in place: the descriptions point into them
  std::size_t active_ = 0;
  bool changed_ = false;
  bool closed_ = false;
  bool hasResult_ = false;
  LONG_PTR result_ = 0;
};

// The dialog whose control last took the focus; null when it was destroyed.
Dialog*& FocusedDialog();

// What a user does with an open sheet (press Apply, OK, Cancel...).
using SheetUser = std::function<void(Sheet&)>;

// Runs a property sheet as the common property sheet UI does: INIT, the
// header, the first page shown, the user, SET_RESULT and DESTROY. Returns
// what INIT returned (negative: no sheet) and the sheet's result in *result.
LONG RunPropertySheet(PFNPROPSHEETUI pfn, LPARAM lParam, const SheetUser& user, DWORD* result);

// The user CommonPropertySheetUIW hands its sheets to (none: Cancel at once).
void SetSheetUser(SheetUser user);

// ---- Modal dialogs ------------------------------------------------------------------
// What a user does with an open modal dialog (type, choose, press OK = 1 or
// Cancel = 2). A dialog the user leaves open gets Cancel; one that refuses
// even that ends with IDCANCEL.
using DialogUser = std::function<void(Dialog&)>;
// The user DialogBoxParamA hands its dialogs to (none: Cancel at once).
void SetDialogUser(DialogUser user);
// Forgets every registered dialog template.
void ClearDialogTemplates();

// ---- Message boxes ------------------------------------------------------------------
struct MessageRecord {
  HWND owner = nullptr;
  std::string text;
  std::string caption;
  UINT flags = 0;
};
// Every message box shown since the last ClearMessages, oldest first.
const std::vector<MessageRecord>& Messages();
void ClearMessages();
// Answers a message box (a host shows it); none: IDOK at once.
void SetMessageUser(std::function<int(const MessageRecord&)> answer);

// ---- The open-file dialog -----------------------------------------------------------
struct FileRequest {
  HWND owner = nullptr;
  std::vector<std::pair<std::string, std::string>> filters;  // name, patterns
  DWORD filterIndex = 0;
  std::string file;        // the file shown first
  std::string initialDir;
  std::string title;
  DWORD flags = 0;
  DWORD maxFile = 0;
};
// The path the user chooses, or none for Cancel.
using FileChooser = std::function<std::optional<std::string>(const FileRequest&)>;
// The chooser GetOpenFileNameA asks (none: the user cancels).
void SetFileChooser(FileChooser chooser);

}  // namespace rh5k::platform::dlg
