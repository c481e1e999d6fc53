// The More page (dialog 816): the printer's wait time-out and two-colour printing.
#pragma once
#include "platform/dialog.h"
#include "ui/uidata.h"

namespace rh5k::ui {

inline constexpr int kIdWaitTimeout = 817, kIdWaitLabel = 818, kIdSecondLabel = 819;
inline constexpr int kIdTwinColor = 820, kIdTwinDiffBar = 821, kIdTwinDiff = 822;
inline constexpr int kIdMonochromeBlack = 827, kIdMonochromeRed = 828, kIdTwinColorGroup = 829;
inline constexpr int kTwinDiffMin = 0, kTwinDiffMax = 255;
inline constexpr int kTwinDiffLine = 1, kTwinDiffPage = 10;

// Hooks the page into the sheet.
void RegisterMorePage();

}  // namespace rh5k::ui

// ---- The documented names ----------------------------------------------------------
void MoreDlgInit(HWND page, rh5k::ui::UIDATA& ui);
