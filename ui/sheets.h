// The property sheet framework: filling a UIDATA, the pages a sheet gets, the
// common page skeleton and the apply routine.
#pragma once
#include <array>
#include <span>
#include <string>
#include <vector>

#include "imaging/wm_store.h"
#include "platform/dialog.h"
#include "platform/printer_ui.h"
#include "ui/catalogue.h"
#include "ui/uidata.h"

namespace rh5k::ui {

// Dialog ids.
inline constexpr int kDlgBasic = 100, kDlgPaper = 101, kDlgLayout = 102, kDlgWatermark = 103;
inline constexpr int kDlgDevice = 105, kDlgDuplex = 108, kDlgMore = 816;
// The controls every document page has.
inline constexpr int kIdPreview = 951, kIdPaperText = 952;
inline constexpr int kIdIcon1 = 957, kIdIcon2 = 958, kIdIcon3 = 959;
// The device page.
inline constexpr int kIdDeviceBitmap = 800, kIdDeviceVersion = 802, kIdDeviceKind = 803,
                     kIdDeviceNote = 804;
inline constexpr const char* kDriverVersionText = "1, 0, 0, 3";
inline constexpr const char* kDriverKindText = "GDI Printer Driver";
inline constexpr std::size_t kPropSheetPageSize = 96;  // a version-4 page description
inline constexpr int kDocumentPages = 6;
inline constexpr LONG_PTR kDeviceIconId = 64082;

// What a page adds to the skeleton; a null hook does nothing.
struct PageHooks {
  void (*init)(HWND page, UIDATA& ui) = nullptr;     // texts and controls from the record
  bool (*command)(HWND page, UIDATA& ui, WORD id, WORD code) = nullptr;  // true: changed
  bool (*scroll)(HWND page, UIDATA& ui, HWND control, WORD code, WORD position) = nullptr;
  void (*reload)(HWND page, UIDATA& ui) = nullptr;   // PSN_SETACTIVE, after the conflict table
  INT_PTR (*siblings)(HWND page, UIDATA& ui, WPARAM, LPARAM) = nullptr;  // PSM_QUERYSIBLINGS
  void (*leave)(HWND page, UIDATA& ui) = nullptr;    // PSN_KILLACTIVE; leaving stays allowed
  // Notifications other than the sheet's own (PSN_*), such as UDN_DELTAPOS.
  INT_PTR (*notify)(HWND page, UIDATA& ui, const NMHDR& hdr, LPARAM lParam) = nullptr;
};

struct PageDef {
  int dialogId;
  Text title;
  DLGPROC proc;
  std::span<const DLGITEM> items;
};

// The six document pages in order; the page parts fill in their hooks and controls.
std::span<const PageDef> DocumentPages();
const PageDef& DevicePage();
// Replaces a document page's hooks and controls (by dialog id).
void SetPageHooks(int dialogId, const PageHooks& hooks, std::span<const DLGITEM> items);

// The skeleton every document page runs.
INT_PTR PageSkeleton(HWND page, UINT message, WPARAM wParam, LPARAM lParam, const PageHooks& hooks);
// Enables and disables the page's controls by the conflict table.
void Util_CheckConflictSettingNew(HWND page, DWORD conflictFlag);
// After a change: ConflictFlag, the conflict table, the preview redrawn.
void AfterChange(HWND page, UIDATA& ui);

// The watermark lists read at sheet start (slot 0 stands for no watermark and
// is never stored), the entry a watermark dialog edits (shared with its
// preview; `editing` is its slot, 0 when adding) and the temporary thumbnails
// to delete at the next apply.
inline constexpr std::size_t kStaleThumbnails = 10;
struct WatermarkLists {
  std::array<TyWM, kTextWMSlots> text{};
  std::array<TyWM, kImageWMSlots> image{};
  int textCount = 0, imageCount = 0;
  TyWM working{};
  int editing = 0;
  std::array<std::string, kStaleThumbnails> staleThumbnails{};
};
WatermarkLists& Watermarks();

}  // namespace rh5k::ui

// ---- The documented names ----------------------------------------------------------
rh5k::ui::UIDATA* PSUI_FillUiData(HANDLE printer, const BYTE* input);
int PSUI_SaveUISetting(rh5k::ui::UIDATA* pUiData);
int ovApplyOrOKProc(rh5k::ui::UIDATA* pUiData);
void ovInitDll(rh5k::ui::UIDATA* pUiData);
LONG SimpleDocumentProperties(DOCUMENTPROPERTYHEADER* header);

extern "C" {
LONG DrvDocumentPropertySheets(PROPSHEETUI_INFO* pPSUIInfo, LPARAM lParam);
LONG DrvDevicePropertySheets(PROPSHEETUI_INFO* pPSUIInfo, LPARAM lParam);
BOOL UI_PropSheets(void* pUiData);
}
