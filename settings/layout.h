// How logical pages are laid onto a sheet: N-up page order, the 90-degree turn
// and the reduction that fits source pages onto the output paper.
#pragma once
#include <cstdint>
#include <span>
#include <string>

// Cell k of the sheet (cells numbered row by row from the top left) receives
// logical page list[k]. orientation is the data orientation (1 portrait);
// style is NUPLayoutStyle 1..4. Empty for an N other than 2, 4, 6, 9, 16 or a
// style outside 1..4.
std::span<const int> Lib_GetNUPLayout(int orientation, int nup, int style);

// True when the page image must be turned by 90 degrees before output.
bool Lib_IsNeedRotate(int feeding, int orientation, int nup);

// Reduction in per mille that fits nup source pages onto the output paper,
// margins included. width/length (0.1 mm) stand for either paper when it is
// user-defined (256) or 0. With the diagnostic log on, PageMargin comes from
// section "Debug" of settingsFile (the shared settings file when empty).
// option is not used. A size smaller than the margins yields 1000.
std::int16_t Lib_CalculatePaperResizeScale(int option, int nup, int sourcePaper, int outputPaper,
                                           int width, int length,
                                           const std::string& settingsFile = {});
