/*
 * Controls the print queue: it cancels or restarts the held job, sets the printer's status and
 * sends the wake-up job. Printer and job are read from the status file when needed, except for the
 * wake-up, whose caller names the printer. Status changes run through SM_SetSpoolerStatus, which
 * shares a remembered value with the clear and keeps a busy mark; neither is guarded by a mutex,
 * so the calls belong on one thread.
 */
#include "statusmon/sm_spooler.h"

#include <optional>
#include <string_view>
#include <vector>

#include "foundation/log.h"
#include "foundation/paths.h"
#include "foundation/storage.h"
#include "platform/profile.h"
#include "platform/spooler.h"
#include "statusmon/printer_job.h"

namespace {

namespace spool = rh5k::platform::spool;

constexpr DWORD kPrinterNameChars = 256;
constexpr std::size_t kMaxJobsLooked = 255;
constexpr DWORD kOsWinMe = 16;  // codes above it are the NT family
constexpr DWORD kAttributeWorkOffline = 0x400;
constexpr std::string_view kUsbPortMark = "USB";
constexpr const char* kPreheatDocument = "PreHeat";

// The first escape stands in a literal of its own because E is a hex digit: "\x1bE" would read as
// one character.
constexpr std::string_view kWakeUpText =
    "\x1b"
    "E\x1b%-12345X@PJL WAKEUP\r\n@PJL PREHEAT\r\n@PJL SET TIMEOUT=5\r\n@PJL EOJ\r\n\x1b%-12345X";
static_assert(kWakeUpText.size() == kWakeUpBytes);

// The last queue status set, and the mark of a change in progress.
std::optional<DWORD> gLastQueueStatus;
bool gQueueStatusBusy = false;

bool IsNtFamily() { return (MISC_GetOSVersion() & 0xFFFF) > kOsWinMe; }

std::string StatusFile() { return MISC_SharedSettingsPath(); }

std::string PrinterName() {
  std::string name;
  rh5k::platform::GetPrivateProfileString(kSectionPrinterInformation, "PrinterName", "", name, kPrinterNameChars,
                                          StatusFile());
  return name;
}

int LastError() { return static_cast<int>(rh5k::platform::GetLastError()); }

}  // namespace

const std::array<std::uint8_t, kWakeUpBytes> kWakeUpCommand = [] {
  std::array<std::uint8_t, kWakeUpBytes> bytes{};
  for (std::size_t i = 0; i < kWakeUpBytes; ++i) bytes[i] = static_cast<std::uint8_t>(kWakeUpText[i]);
  return bytes;
}();

int SM_SetPrinterJob(DWORD jobControl) {
  LOG_FUNCTION();
  const std::string printerName = PrinterName();
  // A value other than the restart falls to Cancel here, but only kSmJobCancel clears the queue
  // status, and does so before any job is looked up.
  spool::JobCommand command = jobControl == kSmJobRestart ? spool::JobCommand::Restart : spool::JobCommand::Cancel;
  if (jobControl == kSmJobCancel) {
    SM_ClearSpoolerStatus();
    LOG_Print(1, "JOB_CONTROL_CANCEL");
    if (IsNtFamily()) command = spool::JobCommand::Delete;
  }
  spool::PrinterHandle printer;
  if (!spool::OpenPrinter(printerName, printer)) {
    LOG_Print(kLogLevelError, "OpenPrinter fail!");
    return 0;
  }
  const DWORD jobId = static_cast<DWORD>(
      rh5k::platform::GetPrivateProfileInt(kJobInformationSection, "JobID", 0, StatusFile()));
  std::vector<spool::JobInfo1> jobs = spool::EnumJobs(printerName);
  if (jobs.size() > kMaxJobsLooked) jobs.resize(kMaxJobsLooked);
  int rc = 0;
  for (const spool::JobInfo1& job : jobs) {
    // JobID 0, also the default for a missing entry, means no job, so nothing is touched and the
    // result is 0.
    if (jobId == 0 || job.jobId != jobId) continue;
    if (spool::SetJobCommand(printer, job.jobId, command)) rc = 1;
  }
  LOG_Print(1, "rc = %d", rc);
  return rc;
}

int SM_SetSpoolerStatus(DWORD status, DWORD command) {
  LOG_FUNCTION();
  if (command != kSmPrinterControlSetStatus) return 0;
  if (gQueueStatusBusy) return 0;
  if (gLastQueueStatus && *gLastQueueStatus == status) return 1;
  gQueueStatusBusy = true;
  int rc = 0;
  spool::PrinterHandle printer;
  spool::PrinterInfo2 info;
  if (!spool::OpenPrinter(PrinterName(), printer)) {
    LOG_Print(kLogLevelError, "OpenPrinter fail!");
  } else if (spool::GetPrinter2(printer, info)) {
    // The record just read goes back with only its status changed, so the printer's other settings
    // stay as they are.
    info.status = status;
    if (spool::SetPrinter2(printer, info)) {
      // Remembered only after success, so a failed value is tried again at the next call.
      gLastQueueStatus = status;
      rc = 1;
    }
  }
  if (!rc) LOG_Print(kLogLevelError, "SetPrinter fail! code = %d", LastError());
  gQueueStatusBusy = false;
  return rc;
}

int SM_ClearSpoolerStatus() {
  const int rc = SM_SetSpoolerStatus(0);
  // Forgotten even when the set failed; the next call then reaches the spooler whatever its value.
  gLastQueueStatus.reset();
  return rc;
}

int SM_PreheatPrinter(const std::string& printerName) {
  LOG_FUNCTION();
  if (printerName.empty()) {
    LOG_Print(kLogLevelError, "PrinterName is null!");
    return 0;
  }
  spool::PrinterHandle printer;
  if (!spool::OpenPrinter(printerName, printer)) {
    LOG_Print(kLogLevelError, "Open %s fail!", printerName.c_str());
    return 0;
  }
  spool::PrinterInfo2 info;
  if (!spool::GetPrinter2(printer, info)) {
    LOG_Print(kLogLevelError, "GetPrinter fail! rc = %d", LastError());
    return 0;
  }
  if (info.attributes & kAttributeWorkOffline) {
    LOG_Print(1, "Printer is offline.");
    return 0;
  }
  if (info.portName.find(kUsbPortMark) == std::string::npos) {
    LOG_Print(1, "Printer is network.");
    return 0;
  }
  const std::vector<std::uint8_t> gap(kWakeUpGap, 0);
  rh5k::statusmon::PrinterDocument doc(printer);
  // The chain stops at the first step that fails, and the result is then 0. In full it sends 77 +
  // 512 + 77 = 666 bytes.
  const bool written = doc.Start(kPreheatDocument) && doc.StartPage() && doc.Write(kWakeUpCommand) &&
                       doc.Write(gap) && doc.Write(kWakeUpCommand) && doc.EndPage() && doc.End();
  return written ? 1 : 0;
}

namespace rh5k::statusmon {
void ResetSpoolerStatusForTesting() {
  // Makes no spooler call, unlike SM_ClearSpoolerStatus.
  gLastQueueStatus.reset();
  gQueueStatusBusy = false;
}
}  // namespace rh5k::statusmon
