// What the two watermark dialogs share: setting texts from the catalogue,
// drop-down lists of (text, value) rows, blank names.
#pragma once
#include <span>
#include <string>
#include <string_view>

#include "imaging/wm_store.h"
#include "platform/dialog.h"
#include "ui/catalogue.h"

namespace rh5k::ui {

inline constexpr int kIdWmName = 701;
inline constexpr int kIdWmString = 703;  // the text, or the picture's path
inline constexpr int kIdWmPosition = 709;
inline constexpr int kIdWmShading = 721;
inline constexpr int kDlgTextWatermark = 104;
inline constexpr int kDlgImageWatermark = 106;
inline constexpr std::size_t kWmNameChars = 63;  // the name field keeps one unit for its terminator

struct TextRow {
  Text text;
  int value;
};

void SetItemTexts(HWND dlg, std::span<const std::pair<int, Text>> texts);
// The caption: "Add a new Watermarks" when adding, else "Edit a Watermarks".
void SetWatermarkCaption(HWND dlg, bool adding);
// Fills a drop-down list with the rows (values as item data) and selects the
// row of `value`; the position selected, -1 when no row has it.
int FillChoice(HWND dlg, int id, std::span<const TextRow> rows, int value);
// The value of the selected row; `fallback` when none is selected.
int ChosenValue(HWND dlg, int id, int fallback);
std::string ItemText(HWND dlg, int id);
bool IsBlank(std::string_view text);
// True, after message 724, when an entry in use other than the one edited is
// the same watermark as the working copy.
bool RefuseDuplicate(HWND dlg, std::span<const TyWM> slots);
// The dialog routine both watermark dialogs share: `init` on WM_INITDIALOG,
// `command` on WM_COMMAND, the preview on WM_DRAWITEM; `stepsNotify` answers
// the up-down steps of a dialog that has them.
INT_PTR WatermarkDialogProc(HWND dlg, UINT message, WPARAM wParam, LPARAM lParam, void (*init)(HWND),
                            void (*command)(HWND, WORD, WORD), bool stepsNotify);
// WM_DRAWITEM of a watermark dialog: the sheet with the watermark being edited.
void DrawWorkingCopy(HWND dlg, LPARAM drawItem);
// Drops the working copy's thumbnail; its file goes unless a stored entry still uses it.
void DiscardWorkingThumbnail();

}  // namespace rh5k::ui
