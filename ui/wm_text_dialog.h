// The text watermark dialog (104): edits the shared working copy of one entry.
#pragma once
#include "platform/dialog.h"
#include "ui/uidata.h"

namespace rh5k::ui {

inline constexpr int kIdWmFace = 705;
inline constexpr int kIdWmStyle = 707;
inline constexpr int kIdWmSize = 710;
inline constexpr int kIdWmSizeSpin = 711;
inline constexpr int kIdWmAngle = 712;
inline constexpr int kIdWmAngleSpin = 713;
inline constexpr int kWmSizeMin = 1, kWmSizeMax = 288;
inline constexpr int kWmAngleMin = 0, kWmAngleMax = 360;
inline constexpr std::size_t kWmTextChars = 64;

// Runs the dialog modally over Watermarks().working (adding when
// Watermarks().editing is 0); IDOK when the user confirmed.
INT_PTR RunTextWatermarkDialog(HWND owner, UIDATA& ui);

}  // namespace rh5k::ui

INT_PTR WMText_DlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
void WMText_GetDlgSettings(HWND hDlg);
void WMText_CmdProc(HWND hDlg, WORD id, WORD code);
