// The Paper page (dialog 101): paper size, a user-defined size, the tray and
// the media type, each list filtered by what the printer offers.
#pragma once
#include <cstddef>

#include "platform/dialog.h"
#include "ui/uidata.h"

namespace rh5k::ui {

inline constexpr int kIdPaperGroup = 550, kIdSizeLabel = 551, kIdPaperList = 552, kIdMediaLabel = 553,
                     kIdMediaList = 554, kIdTrayLabel = 556, kIdTrayList = 557, kIdPaperIcon = 558,
                     kIdWidthLabel = 559, kIdWidthEdit = 560, kIdWidthSpin = 561, kIdLengthLabel = 562,
                     kIdLengthEdit = 563, kIdLengthSpin = 564;

// Hooks the page into the sheets.
void RegisterPaperPage();

void PaperDlgInit(HWND page, UIDATA& ui);
void SetBin(HWND page, UIDATA& ui, int binCode);
void Paper_SetPaperInfo(HWND page, ENVIRONMENT& env);
void Paper_CheckPaperInfoEnable(HWND page, const ENVIRONMENT& env);
void SelectCustomSize(HWND page, HWND paperList, ENVIRONMENT& env);
// The number at the start of a text such as "21.59 cm" (point as decimal
// separator); 0 when there is none.
double Paper_atof(const char* text, std::size_t length);
bool Paper_CmdProc(HWND page, UIDATA& ui, WORD id, WORD code);
INT_PTR PaperDlgNotify(HWND page, UIDATA& ui, const NMHDR& hdr, LPARAM lParam);

}  // namespace rh5k::ui
