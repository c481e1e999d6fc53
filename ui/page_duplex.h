// The Duplex page (dialog 108): two-sided printing and its binding edge.
#pragma once
#include "platform/dialog.h"
#include "ui/uidata.h"

namespace rh5k::ui {

inline constexpr int kIdDuplexGroup = 780, kIdDuplexBox = 781;
inline constexpr int kIdFlipHorizontal = 783, kIdFlipVertical = 784;

// What the printer offers two-sided for the current paper and media;
// recomputed at every showing of the page. This library only ever sets the
// first two.
struct DuplexSupport {
  bool unit = false;
  bool flipVertical = false;
  bool manual = false;
  bool booklet = false;
  bool bookletNoReduction = false;
  bool any() const { return unit || flipVertical || manual || booklet || bookletNoReduction; }
};
const DuplexSupport& Duplex_Support();

// Hooks the page into the sheet.
void RegisterDuplexPage();

}  // namespace rh5k::ui

// ---- The documented names ----------------------------------------------------------
void DuplexDlgInit(HWND page, rh5k::ui::UIDATA& ui);
void Duplex_GetDlgSetting(HWND page, rh5k::ui::UIDATA& ui);
void Duplex_UpdateItemsEnabled(HWND page, const rh5k::ui::UIDATA& ui);
// True when the command changed something.
bool Duplex_CmdProc(HWND page, rh5k::ui::UIDATA& ui, WORD id, WORD code);
