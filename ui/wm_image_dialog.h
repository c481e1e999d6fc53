// The image watermark dialog (106): edits the shared working copy of one entry.
#pragma once
#include "platform/dialog.h"
#include "ui/uidata.h"

namespace rh5k::ui {

inline constexpr int kIdWmSpecify = 663;
inline constexpr int kIdWmResize = 722;
inline constexpr std::size_t kWmPathChars = 260;  // the file dialog's buffer, terminator included

// Runs the dialog modally over Watermarks().working (adding when
// Watermarks().editing is 0); IDOK when the user confirmed.
INT_PTR RunImageWatermarkDialog(HWND owner, UIDATA& ui);

// The open-file dialog's filter list (name and patterns, each ending in NUL,
// the list in a second NUL) and start folder for a current picture path.
std::string ImageFileFilter();
std::string ImageStartFolder(const std::string& currentPath);

}  // namespace rh5k::ui

void WMBMP_GetDlgSettings(HWND hDlg);
void WMBMP_CmdProc(HWND hDlg, WORD id, WORD code);
