/*
 * Holds the tables and settings that sheets and entry points share, in one object created on first
 * use. InitWorkTables fills its tables from the built-in ones and must run before they are read;
 * later calls keep the copies. The duplex check then looks up the current paper there and updates
 * the record's conflict flags.
 */
#include "ui/module_state.h"

#include <algorithm>

#include "foundation/log.h"
#include "foundation/paths.h"
#include "platform/system.h"
#include "settings/forms.h"

namespace rh5k::ui {

namespace fld = rh5k::settings::fld;

namespace {
std::function<DWORD()> g_tickSource;
}  // namespace

ModuleState& Module() {
  static ModuleState state;
  return state;
}

std::string IniPath() {
  std::string path;
  if (!MISC_GetPathName(path, kMaxPathChars, kBaseCommonDocuments | kFileSharedSettings)) path.clear();
  return path;
}

void ResetModuleForTesting() { Module() = ModuleState{}; }

void InitWorkTables() {
  ModuleState& m = Module();
  if (!m.tablesInitialised) {
    // The working arrays set the number of rows copied, so the built-in table must have at least
    // that many.
    std::ranges::copy(PaperTable().first(m.paper.size()), m.paper.begin());
    std::ranges::copy(TrayTable().first(m.tray.size()), m.tray.begin());
    std::ranges::copy(MediaTable().first(m.media.size()), m.media.begin());
    for (PAPERFORMAT& p : m.paper) {
      if (p.code != kPaperUser || p.Support != kSupportOffered) continue;
      int width = 0, length = 0;
      // Only an offered user-defined row takes the stored size; the other rows keep their built-in
      // one.
      MISC_ReadCustomPaper(width, length, 0, IniPath());
      p.PaperWidth = width;
      p.PaperLength = length;
    }
    LOG_Print(1, "gIniti_gCapabilityFormat done.");
    m.tablesInitialised = true;
  }
  // Runs on every call, not only the first, so this media row is offered again even if its flag
  // was changed in between.
  for (MediaTypeRow& row : m.media)
    if (row.id == static_cast<std::int16_t>(kMediaAlwaysOffered)) row.Support = kSupportOffered;
}

void CheckDuplexSuitability(UIDATA& ui) {
  const ENVIRONMENT& env = ui.env;
  // When scaling to a page is on, the target page is the sheet that gets turned over, so it is
  // tested instead of the document's paper.
  const int paper = env.Get(fld::ScaleOption) == 1 ? env.Get(fld::ScaleToPage) : env.Get(fld::dmPaperSize);
  const ModuleState& m = Module();
  DWORD attrib = 0;
  for (const PAPERFORMAT& p : m.paper)
    if (p.code == paper && p.code != 0) {
      attrib = p.attrib;
      break;
    }
  // Both bits are cleared first, so a conflict from an earlier choice goes away. A paper not found
  // in the table leaves attrib at 0 and counts as unfit for duplex.
  ui.ConflictFlag &= ~(kCfMediaNoDuplex | kCfPaperNoDuplex);
  if (!(attrib & (kAttribManualDuplex | kAttribDuplexUnit))) ui.ConflictFlag |= kCfPaperNoDuplex;
  const DWORD media = env.Get(fld::dmMediaType);
  if (std::ranges::find(kMediaNoDuplex, media) != std::end(kMediaNoDuplex)) ui.ConflictFlag |= kCfMediaNoDuplex;
}

DWORD TickCount() { return g_tickSource ? g_tickSource() : rh5k::platform::GetTickCount(); }
void SetTickSourceForTesting(std::function<DWORD()> source) { g_tickSource = std::move(source); }

}  // namespace rh5k::ui
