// Reconciling the settings record with the spooler's form database, and the
// last user-defined paper size kept in the shared settings file.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/spooler.h"
#include "settings/tables.h"

// One entry of the form list: a level-1 form record (sizes in 0.001 mm, name
// at most 31 characters) and the paper id it stands for.
struct FormEntry {
  rh5k::platform::spool::FormInfo1 form;
  std::int32_t paperId = 0;
};

// The table's offered papers (at most 8 rows examined), then the spooler forms
// whose imageable-area left edge (byte 24 of the level-1 record) is 3, with the
// top edge (byte 28) as their paper id. Empty when the spooler has no forms.
std::vector<FormEntry> GetDatabaseForms(std::span<const PAPERFORMAT> table = PaperTable());

inline constexpr int kFormMatched = 0;
inline constexpr int kFormUserSizeChecked = 1;
inline constexpr int kFormNoMatch = 2;

// Brings dmPaperSize/dmPaperWidth/dmPaperLength/dmFormName of the record's
// public part in line with the form list (table papers) or clamps a
// user-defined size (256 or 0) to 76 mm..MaxPageWidth x 127..2000 mm.
// Returns kFormMatched, kFormUserSizeChecked or kFormNoMatch (also for a span
// too short to hold the public part).
int ValidateDevModeForm(std::span<std::uint8_t> record,
                        std::span<const PAPERFORMAT> table = PaperTable());

inline constexpr int kCustomPaperInch = 2;  // kind: the size in inches as stored

// The last user-defined size from section "Printer Information" of the settings
// file at path: kind kCustomPaperInch reads "Custom width inch"/"Custom height
// inch" as they are; any other kind reads "Custom width"/"Custom height" (0.1
// mm) and returns 0.01 mm. Returns 1.
BOOL MISC_ReadCustomPaper(int& width, int& length, int kind, const std::string& path);
