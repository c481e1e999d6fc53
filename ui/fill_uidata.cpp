// PSUI_FillUiData: the working record from the built-in defaults, then the
// printer's default record, then the caller's, each later one winning.
#include <algorithm>

#include "foundation/log.h"
#include "platform/profile.h"
#include "settings/forms.h"
#include "settings/metric.h"
#include "settings/validate.h"
#include "ui/module_state.h"
#include "ui/sheets.h"
#include "ui/spool_access.h"

namespace {
constexpr const char* kLanguageValue = "Language";
constexpr const char* kDebugSection = "Debug";
constexpr const char* kMaxPageWidthKey = "MaxPageWidth";
}  // namespace

// Null comes back only when the allocation fails. Otherwise the caller owns the result and gives
// it back with DestroyUiData.
rh5k::ui::UIDATA* PSUI_FillUiData(HANDLE printer, const BYTE* input) {
  using namespace rh5k::ui;
  LOG_FUNCTION();
  LOG_Print(1, "sizeof( ENVIRONMENT) = %d", static_cast<int>(sizeof(ENVIRONMENT)));
  LOG_Print(1, "sizeof( UIDATA) = %d", static_cast<int>(sizeof(UIDATA)));
  UIDATA* ui = NewUiData(printer);
  if (!ui) {
    LOG_Print(kLogLevelError, "HeapCreate fail");
    return nullptr;
  }
  ui->settings = &ui->env;
  const auto queue = printer ? spool::GetQueueInfo(printer) : std::nullopt;
  if (!queue) {
    LOG_Print(kLogLevelError, "GetPrinter fail, err = %u", rh5k::platform::GetLastError());
    // Without a printer, or when its data cannot be read, the record comes back without the
    // defaults or the input merged into it.
    return ui;
  }
  ModuleState& m = Module();
  m.languageColumn = UI_GetLanguageIndex(spool::GetDword(printer, kLanguageValue).value_or(0));
  // Cut to kNameChars - 1 characters, which leaves room for a terminator.
  ui->szDevName.assign(queue->printerName.substr(0, kNameChars - 1));
  ui->szDriverName.assign(queue->driverName.substr(0, kNameChars - 1));

  SetDefaultDevMode(ui->env, queue->printerName, IsMetricCountry());
  if (!queue->devMode.empty()) ValidateSetDevMode(&ui->env, queue->devMode);
  if (input) ValidateSetDevMode(&ui->env, RecordBytes(input));
  InitWorkTables();
  // Needs the working paper table, so it follows InitWorkTables, and it comes after the merges so
  // that it checks the final paper choice.
  ValidateDevModeForm(ui->env.bytes(), m.paper);

  m.gMaxPaperWidth = static_cast<int>(
      rh5k::platform::GetPrivateProfileInt(kDebugSection, kMaxPageWidthKey, kDefaultMaxPaperWidth, IniPath()));
  // This assignment replaces the whole flag word, so the duplex check, which changes two bits in
  // it, has to come second.
  ui->ConflictFlag = BuildConflictFlag(ui->env);
  CheckDuplexSuitability(*ui);
  LOG_Print(1, "ConflictFlag = %08x", ui->ConflictFlag);
  return ui;
}
