// The Watermarks page: the text and image watermark lists, the choice of one
// of them for printing, and the commands that add, edit and remove entries.
#pragma once
#include "imaging/wm_store.h"
#include "platform/dialog.h"

namespace rh5k::ui {

inline constexpr int kIdWmFirstPage = 650;
inline constexpr int kIdWmTextList = 651;
inline constexpr int kIdWmTextNew = 652;
inline constexpr int kIdWmTextRemove = 653;
inline constexpr int kIdWmTextEdit = 654;
inline constexpr int kIdWmTextMode = 655;
inline constexpr int kIdWmImageMode = 656;
inline constexpr int kIdWmGroup = 657;
inline constexpr int kIdWmImageList = 660;
inline constexpr int kIdWmImageRemove = 669;
inline constexpr int kIdWmImageNew = 670;
inline constexpr int kIdWmImageEdit = 671;

void RegisterWatermarkPage();

}  // namespace rh5k::ui

// `list` is kWMKindText or kWMKindImage. Puts `source` (or a new entry of the
// list's kind) into the first free slot and selects its line; a full list
// adds nothing.
void AddWaterMark(HWND page, const TyWM* source, int list);
// Removes the selected user entry of the list; 1 when one was removed.
int DelWaterMark(HWND page, int list);
