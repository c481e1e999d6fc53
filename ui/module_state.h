// What one loaded interface library shares between its sheets and entry
// points: the working paper, tray and media tables (their Support flags follow
// the printer's capabilities), the path of the shared settings file, the
// widest user paper and the sheet language. Not locked: calls come on the
// application's UI thread.
#pragma once
#include <array>
#include <functional>
#include <span>
#include <string>

#include "settings/tables.h"
#include "ui/uidata.h"

namespace rh5k::ui {

inline constexpr DWORD kMediaAlwaysOffered = 262;
inline constexpr int kDefaultMaxPaperWidth = 2159;  // 0.1 mm
inline constexpr DWORD kMediaNoDuplex[] = {259, 260, 262, 265, 277};

struct ModuleState {
  std::array<PAPERFORMAT, kPaperRows + 1> paper{};
  std::array<PaperTrayRow, kTrayRows + 1> tray{};
  std::array<MediaTypeRow, kMediaRows + 1> media{};
  bool tablesInitialised = false;
  int gMaxPaperWidth = 0;   // set when a sheet reads it
  int languageColumn = 0;
};
ModuleState& Module();

// The shared settings file's path ("Tanu4k.ini"); empty when it cannot be had.
std::string IniPath();
// Forgets the tables and the sheet state, as a fresh load of the library.
void ResetModuleForTesting();
// Copies the built-in tables once per load (with the stored custom size on
// the user-defined paper) and marks media 262 available.
void InitWorkTables();
// Recomputes ConflictFlag 0x20000 and 0x40000 from paper, media and scaling.
void CheckDuplexSuitability(UIDATA& ui);

// The tick count the throttle compares ("Tickcount"); replaceable in tests.
DWORD TickCount();
void SetTickSourceForTesting(std::function<DWORD()> source);

}  // namespace rh5k::ui
