// What every page of the sheets does alike: the UIDATA in the dialog's user
// data, the common notifications, the conflict table after every change, and
// the page table the page parts hook into.
#include <array>
#include <string>

#include "foundation/log.h"
#include "ui/module_state.h"
#include "ui/pages.h"
#include "ui/preview.h"
#include "ui/sheets.h"

namespace rh5k::ui {

namespace {

// One rule: the control is disabled while at least one bit of disabledBy is set in the conflict
// flag.
struct ConflictRow {
  // Used for the log line only; it does not decide whether the control is enabled.
  DWORD ownBit;
  int control;
  DWORD disabledBy;
};
constexpr DWORD kBooklet = kCfBooklet173 | kCfBooklet174;
// Each control has a single row. A second row for the same control would override the first,
// because every row sets the enabled state outright. Example: with kCfNup set, controls 609, 608,
// 614 and 820 are disabled.
constexpr std::array<ConflictRow, 17> kConflictTable = {{
    {kCfReverseOrder, 509, kCfDuplexOn},
    {kCfDuplexOn, 781, kCfPaperNoDuplex | kCfMediaNoDuplex | kCfSecure | kCfReverseOrder},
    {kCfNup, 602, kCfTwinColor | kBooklet | kCfCenter},
    {kCfNup, 606, kCfTwinColor | kBooklet | kCfCenter},
    {kCfNup, 604, kCfTwinColor | kBooklet | kCfCenter},
    {kCfFitToPaper, 611, kBooklet},
    {kCfFitToPaper, 613, kBooklet | kCfUserScale},
    {kCfFitToPaper, 612, kBooklet | kCfUserScale},
    {kCfUserScale, 610, kBooklet},
    {kCfUserScale, 609, kBooklet | kCfFitToPaper | kCfNup},
    {kCfUserScale, 608, kBooklet | kCfFitToPaper | kCfNup},
    {kCfCenter, 614, kCfNup},
    {kCfTwinColor, 820, kCfNup},
    {kCfMonochrome, 827, kCfTwinColor},
    {kCfMonochrome, 828, kCfTwinColor},
    {kCfQualityMode, 527, kCfTextAsBlack},
    {kCfTextAsBlack, 529, kCfQualityMode},
}};

constexpr DLGITEM kCommonItems[] = {
    {kIdPreview, DLGITEM_PICTURE, nullptr}, {kIdPaperText, DLGITEM_STATIC, nullptr},
    {kIdIcon1, DLGITEM_PICTURE, nullptr},   {kIdIcon2, DLGITEM_PICTURE, nullptr},
    {kIdIcon3, DLGITEM_PICTURE, nullptr},
};
constexpr DLGITEM kDeviceItems[] = {
    {kIdDeviceBitmap, DLGITEM_PICTURE, nullptr}, {801, DLGITEM_STATIC, nullptr},
    {kIdDeviceVersion, DLGITEM_PICTURE, nullptr}, {kIdDeviceKind, DLGITEM_PICTURE, nullptr},
    {kIdDeviceNote, DLGITEM_PICTURE, nullptr},
};

// The definition is there from the start; the hooks stay empty until SetPageHooks fills them.
struct PageSlot {
  PageHooks hooks;
  PageDef def;
};

template <int N>
INT_PTR DocumentPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

// A local static is built on first use, so registration does not depend on the order in which
// files are initialised. The template number of each procedure must equal its index here, or a
// page would run another page's hooks.
std::array<PageSlot, kDocumentPages>& Slots() {
  static std::array<PageSlot, kDocumentPages> slots = {{
      {{}, {kDlgBasic, Text::kBasic, DocumentPageProc<0>, kCommonItems}},
      {{}, {kDlgPaper, Text::kPaper, DocumentPageProc<1>, kCommonItems}},
      {{}, {kDlgLayout, Text::kLayout, DocumentPageProc<2>, kCommonItems}},
      {{}, {kDlgWatermark, Text::kWatermarks, DocumentPageProc<3>, kCommonItems}},
      {{}, {kDlgDuplex, Text::kDuplex, DocumentPageProc<4>, kCommonItems}},
      {{}, {kDlgMore, Text::kMore, DocumentPageProc<5>, kCommonItems}},
  }};
  return slots;
}

// A dialog procedure receives nothing that names its slot, so the template number carries the
// index.
template <int N>
INT_PTR DocumentPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  return PageSkeleton(page, message, wParam, lParam, Slots()[N].hooks);
}

// Valid only after WM_INITDIALOG has stored the pointer; callers must expect null before that.
UIDATA* PageUiData(HWND page) { return reinterpret_cast<UIDATA*>(GetWindowLongPtrA(page, DWLP_USER)); }

// Notifications every page answers alike; true when handled.
bool CommonNotify(HWND page, UIDATA& ui, const NMHDR& hdr, LPARAM lParam, INT_PTR& result) {
  switch (hdr.code) {
    case PSN_APPLY:
      // In PSN_APPLY the lParam is nonzero for OK and zero for Apply. The state is set first
      // because ovApplyOrOKProc receives the whole UIDATA.
      ui.ApplyState = reinterpret_cast<const PSHNOTIFY*>(lParam)->lParam ? kApplyOk : kApplyApply;
      ovApplyOrOKProc(&ui);
      SetWindowLongPtrA(page, DWLP_MSGRESULT, 0);  // PSNRET_NOERROR
      result = 1;
      return true;
    case PSN_RESET:
      ui.ApplyState = kApplyNone;
      result = 1;
      return true;
    case PSN_KILLACTIVE:
    case PSN_HELP:
      // A zero result lets the page lose activation.
      SetWindowLongPtrA(page, DWLP_MSGRESULT, 0);
      result = 1;
      return true;
    default:
      return false;
  }
}

INT_PTR DevicePageProc(HWND page, UINT message, WPARAM, LPARAM lParam) {
  switch (message) {
    case WM_DRAWITEM:
      if (lParam) DrawDeviceItem(page, PageUiData(page), *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
      return 1;
    case WM_INITDIALOG: {
      SetWindowLongPtrA(page, DWLP_USER, lParam);
      // The texts the owner-drawn lines show.
      const std::string version = std::string(UI_Text(Text::kVersion, Module().languageColumn)) + kDriverVersionText;
      SetDlgItemTextA(page, kIdDeviceVersion, version.c_str());
      SetDlgItemTextA(page, kIdDeviceKind, kDriverKindText);
      SetDlgItemTextA(page, kIdDeviceNote, "rh5k host software");
      return 1;
    }
    case WM_NOTIFY: {
      UIDATA* ui = PageUiData(page);
      const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
      INT_PTR result = 1;
      // With these two codes left out, apply and reset are the ones CommonNotify acts on for this
      // page.
      if (hdr && ui && ValidUiData(ui) && hdr->code != PSN_KILLACTIVE && hdr->code != PSN_HELP)
        CommonNotify(page, *ui, *hdr, lParam, result);
      return 1;
    }
    default:
      return 0;
  }
}

}  // namespace

std::span<const PageDef> DocumentPages() {
  // Runs the registration once, before the definitions are copied, because SetPageHooks may
  // replace a page's items.
  static const bool registered = (RegisterPages(), true);
  (void)registered;
  static std::array<PageDef, kDocumentPages> defs;
  // Copied again on each call into the same static array, so the returned span stays valid but
  // shows the latest state.
  for (std::size_t i = 0; i < defs.size(); ++i) defs[i] = Slots()[i].def;
  return defs;
}

const PageDef& DevicePage() {
  static const PageDef device{kDlgDevice, Text::kDevice, DevicePageProc, kDeviceItems};
  return device;
}

// An unknown dialog id changes nothing, and an empty item list keeps the slot's common items.
void SetPageHooks(int dialogId, const PageHooks& hooks, std::span<const DLGITEM> items) {
  for (PageSlot& slot : Slots())
    if (slot.def.dialogId == dialogId) {
      slot.hooks = hooks;
      if (!items.empty()) slot.def.items = items;
    }
}

void Util_CheckConflictSettingNew(HWND page, DWORD conflictFlag) {
  for (const ConflictRow& row : kConflictTable) {
    HWND control = GetDlgItem(page, row.control);
    // The table covers the controls of several pages; rows whose control is not in this dialog are
    // skipped.
    if (!control) continue;
    const bool disabled = (conflictFlag & row.disabledBy) != 0;
    if (disabled) LOG_Print(1, "Conflict, %04x", row.ownBit);
    // Rows without a conflict enable their control, so a page that disables one of these for its
    // own reasons must do so after this call.
    EnableWindow(control, disabled ? FALSE : TRUE);
  }
}

void AfterChange(HWND page, UIDATA& ui) {
  // These three bits are carried over from the old flag; the assignment below would otherwise lose
  // them where BuildConflictFlag does not return them.
  const DWORD kept = ui.ConflictFlag & (kCfTextAsBlack | kCfMediaNoDuplex | kCfPaperNoDuplex);
  ui.ConflictFlag = BuildConflictFlag(ui.env) | kept;
  // Takes the whole UIDATA, so it runs before the flag is applied to the controls.
  CheckDuplexSuitability(ui);
  Util_CheckConflictSettingNew(page, ui.ConflictFlag);
  InvalidateRect(GetDlgItem(page, kIdPreview), nullptr, FALSE);
  for (int id : {kIdPaperText, kIdIcon1, kIdIcon2, kIdIcon3}) InvalidateRect(GetDlgItem(page, id), nullptr, TRUE);
}

namespace {

// A page's own writes into its edits come back as commands while it is still
// busy (starting, reloading, handling an action); they are handled, but only
// the outermost action, the user's, reports a change to the sheet.
int& BusyDepth() {
  // Kept per thread, so a sheet busy on one thread does not make another thread's actions look
  // nested.
  thread_local int depth = 0;
  return depth;
}
// Lowers the depth again on every return path of PageSkeleton.
struct Busy {
  Busy() { ++BusyDepth(); }
  ~Busy() { --BusyDepth(); }
  Busy(const Busy&) = delete;
  Busy& operator=(const Busy&) = delete;
};

void ReportChange(HWND page, UIDATA& ui) {
  AfterChange(page, ui);
  SendMessageA(GetParent(page), PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
}

}  // namespace

INT_PTR PageSkeleton(HWND page, UINT message, WPARAM wParam, LPARAM lParam, const PageHooks& hooks) {
  // Read before Busy raises the depth, otherwise each call would see itself as nested. Example: a
  // paper selected at depth 0 rewrites the size edits, whose commands arrive at depth 1 and are
  // handled silently; the selection then reports once.
  const bool nested = BusyDepth() > 0;
  Busy busy;
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrA(page, DWLP_USER, lParam);
    auto* ui = reinterpret_cast<UIDATA*>(lParam);
    if (!ValidUiData(ui)) return 0;
    // Commands caused by filling the controls arrive nested, so opening a page does not mark the
    // sheet as changed.
    if (hooks.init) hooks.init(page, *ui);
    return 1;
  }
  UIDATA* ui = PageUiData(page);
  if (!ui || !ValidUiData(ui)) return 0;
  switch (message) {
    case WM_HELP:
    case WM_CONTEXTMENU:
      return 1;
    case WM_DRAWITEM:
      if (lParam) DrawPreviewItem(page, *ui, *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
      return 1;
    case WM_COMMAND:
      // The nested test stands last so that the hook runs in either case; only the report is left
      // out.
      if (hooks.command && hooks.command(page, *ui, LOWORD(wParam), HIWORD(wParam)) && !nested)
        ReportChange(page, *ui);
      return 1;
    case WM_HSCROLL:
      if (hooks.scroll &&
          hooks.scroll(page, *ui, reinterpret_cast<HWND>(lParam), LOWORD(wParam), HIWORD(wParam)) &&
          !nested)
        ReportChange(page, *ui);
      return 1;
    case PSM_QUERYSIBLINGS:
      // A nonzero answer ends the sheet's round through its pages, so a hook that wants the others
      // asked as well must return 0.
      return hooks.siblings ? hooks.siblings(page, *ui, wParam, lParam) : 0;
    case WM_NOTIFY: {
      const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
      if (!hdr) return 0;
      if (hdr->code == PSN_SETACTIVE) {
        Util_CheckConflictSettingNew(page, ui->ConflictFlag);
        if (hooks.reload) hooks.reload(page, *ui);
        SetWindowLongPtrA(page, DWLP_MSGRESULT, 0);
        return 1;
      }
      // Has to run before CommonNotify, which answers PSN_KILLACTIVE and ends the handling.
      if (hdr->code == PSN_KILLACTIVE && hooks.leave) hooks.leave(page, *ui);
      INT_PTR result = 0;
      if (CommonNotify(page, *ui, *hdr, lParam, result)) return result;
      // Reached only by codes that CommonNotify leaves open, such as the spin notifications of the
      // paper page.
      return hooks.notify ? hooks.notify(page, *ui, *hdr, lParam) : 0;
    }
    default:
      return 0;
  }
}

WatermarkLists& Watermarks() {
  static WatermarkLists lists;
  return lists;
}

}  // namespace rh5k::ui
