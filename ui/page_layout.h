// The Layout page (dialog 102): N-up, border and order, a user scale or
// fitting to another paper, centring.
#pragma once
#include "platform/dialog.h"
#include "ui/uidata.h"

namespace rh5k::ui {

inline constexpr int kIdNupGroup = 600, kIdNupLabel = 601, kIdNupList = 602, kIdBorderLabel = 603,
                     kIdBorderList = 604, kIdStyleLabel = 605, kIdStyleList = 606, kIdOutputGroup = 607,
                     kIdScaleEdit = 608, kIdScaleBar = 609, kIdUserScale = 610, kIdFitToPaper = 611,
                     kIdFitScale = 612, kIdFitList = 613, kIdCenter = 614;
inline constexpr int kScaleEditChars = 3;
inline constexpr int kScaleLine = 1, kScalePage = 10;

// Hooks the page into the sheets.
void RegisterLayoutPage();

// Booklet and N-up print at 100 %: ScaleRatio becomes 100 and the scale bar
// is disabled; the border and style lists follow N-up. Any page may run it;
// controls the page lacks are left alone.
void Layout_ScaleLock(HWND page, UIDATA& ui);
// Loads the page's controls from the record.
void Layout_GetDlgSettings(HWND page, UIDATA& ui);

}  // namespace rh5k::ui
