#include "langmon/lm_exchange.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <cstdio>

#include "foundation/log.h"
#include "langmon/lm_constants.h"
#include "langmon/lm_state.h"
#include "platform/profile.h"
#include "platform/spooler.h"
#include "platform/text.h"
#include "platform/unique_fd.h"

namespace rh5k::langmon {

namespace {

constexpr std::string_view kLockPrefix = ".";
constexpr std::string_view kLockSuffix = ".exchange.lock";
constexpr mode_t kLockFileMode = 0666;
constexpr DWORD kValueChars = 1024;

// Monitors of several printers (one process each) share the file: one holds
// this lock for a whole update, so that the keys of an update belong together
// and nobody clears what another has just written. Without a lock file the
// update goes unlocked rather than not at all.
class ExchangeLock {
 public:
  ExchangeLock() {
    const std::string& file = Instance().statusFile;
    if (file.empty()) return;
    const std::size_t slash = file.rfind('/');
    const std::string path = file.substr(0, slash + 1) + std::string(kLockPrefix) +
                             file.substr(slash + 1) + std::string(kLockSuffix);
    fd_ = rh5k::platform::UniqueFd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, kLockFileMode));
    if (!fd_) return;
    int rc;
    do {
      rc = ::flock(fd_.get(), LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) fd_.reset();
  }
  ExchangeLock(const ExchangeLock&) = delete;
  ExchangeLock& operator=(const ExchangeLock&) = delete;

 private:
  rh5k::platform::UniqueFd fd_;
};

std::string ReadKey(std::string_view section, std::string_view key) {
  std::string value;
  rh5k::platform::GetPrivateProfileString(section, key, "", value, kValueChars, Instance().statusFile);
  return value;
}

std::string OwnJobId() { return std::to_string(static_cast<long>(Instance().jobId)); }

// The printer keys name the printer and job the shown status is about; only
// that job's monitor may take its Continue or clear its keys.
bool OwnsExchange() {
  const Monitor& m = Instance();
  return rh5k::platform::text::EqualsNoCase(ReadKey(kSectionPrinter, "PrinterName"), m.printerName) &&
         ReadKey(kSectionJob, "JobID") == OwnJobId();
}

// Another printer's job shows a fault that its user has not answered yet.
bool OtherPrinterShowsFault() {
  return !OwnsExchange() && ReadKey(kSectionJob, "LMRun") == "1" &&
         ReadKey(kSectionPrinter, "Message") == std::to_string(kMsgStatus) &&
         !ReadKey(kSectionPrinter, "Status").empty() && ReadKey(kSectionPrinter, "Status") != "0";
}

void WriteUpdate(int message, const std::string& statusText) {
  LM_WriteKey(kSectionPrinter, "Message", std::to_string(message));
  LM_WriteKey(kSectionPrinter, "Status", statusText);
  LM_WriteKey(kSectionPrinter, "LastMsg", std::to_string(static_cast<long>(LM_Tick())));
}

// The status keys of one update; the caller holds the lock. An update with
// errors claims the keys for this job; one without touches only its own.
void CallSMLocked(int message, const std::string& statusText) {
  LOG_Print(1, "through ini");
  const Monitor& m = Instance();
  if (message == kMsgStatus && !statusText.empty()) {
    if (!OwnsExchange()) {
      LM_WriteKey(kSectionPrinter, "PrinterName", m.printerName);
      LM_WriteKey(kSectionJob, "JobID", OwnJobId());
    }
  } else if (!OwnsExchange()) {
    LOG_Print(1, "status keys belong to %s, left alone", ReadKey(kSectionPrinter, "PrinterName").c_str());
    return;
  }
  WriteUpdate(message, statusText);
}

}  // namespace

void LM_WriteKey(std::string_view section, std::string_view key, std::string_view value) {
  const std::string& file = Instance().statusFile;
  if (file.empty()) return;
  for (int attempt = 0; attempt < kProfileWriteAttempts; ++attempt)
    if (rh5k::platform::WritePrivateProfileString(section, key, value, file)) return;
}

int LM_CallSM(int message, const std::string& statusText) {
  ExchangeLock hold;
  CallSMLocked(message, statusText);
  return 1;
}

int LM_CloseSM() {
  LOG_Print(1, "using ini");
  return LM_CallSM(kMsgExit, "");
}

bool LM_TakeContinueSignal() {
  const std::string& file = Instance().statusFile;
  if (file.empty()) return false;
  ExchangeLock hold;
  // A Continue answers the printer whose status is shown; another printer's
  // monitor leaves it to that one.
  if (rh5k::platform::GetPrivateProfileInt(kSectionPrinter, "ContinuePrint", 0, file) == 0 || !OwnsExchange())
    return false;
  LOG_Print(1, "check ini ok, got continue");
  LM_WriteKey(kSectionPrinter, "ContinuePrint", "0");
  LOG_Print(1, "got need continue signal");
  Instance().status.renamed = false;
  return true;
}

BOOL LM_GetJobStatus(DWORD& status) {
  const Monitor& m = Instance();
  rh5k::platform::spool::PrinterHandle printer;
  if (!rh5k::platform::spool::OpenPrinter(m.printerName, printer)) return FALSE;
  rh5k::platform::spool::JobInfo1 job;
  if (!rh5k::platform::spool::GetJob1(printer, m.jobId, job)) return FALSE;
  status = job.status;
  LOG_Print(1, "Status = %u", status);
  LOG_Print(1, "cb = %zu", sizeof job);
  return TRUE;
}

int LM_IsJobCancel() {
  DWORD status = 0;
  if (!LM_GetJobStatus(status) || !(status & rh5k::platform::spool::kJobStatusDeleting)) return 0;
  LOG_Print(1, "pc cancel job!");
  return 1;
}

int LM_IsJobRestart() {
  DWORD status = 0;
  if (!LM_GetJobStatus(status) || !(status & rh5k::platform::spool::kJobStatusRestart)) return 0;
  LOG_Print(1, "pc restart job!");
  return 1;
}

void LM_ExchangeStartDoc(const std::string& printerName, DWORD jobId) {
  ExchangeLock hold;
  if (OtherPrinterShowsFault()) {
    // Its user still has to answer it; this job claims the keys with its
    // own first fault.
    LOG_Print(1, "status of %s kept", ReadKey(kSectionPrinter, "PrinterName").c_str());
    return;
  }
  LM_WriteKey(kSectionPrinter, "PrinterName", printerName);
  LM_WriteKey(kSectionJob, "JobID", std::to_string(static_cast<long>(jobId)));
  LM_WriteKey(kSectionJob, "dwLevel", "1");
  LM_WriteKey(kSectionJob, "PageNo", "0");
  LM_WriteKey(kSectionJob, "LMRun", "1");
  for (const char* key : {"ContinuePrint", "Message", "Status", "LastMsg"})
    LM_WriteKey(kSectionPrinter, key, "0");
}

void LM_ExchangeEndDoc(bool sentCancel) {
  ExchangeLock hold;
  if (!OwnsExchange()) {
    LOG_Print(1, "status keys belong to %s, left alone", ReadKey(kSectionPrinter, "PrinterName").c_str());
    return;
  }
  if (sentCancel) LM_WriteKey(kSectionJob, "JobCancel", "0");
  LM_WriteKey(kSectionJob, "LMRun", "0");
  LM_WriteKey(kSectionJob, "JobID", "0");
  LM_WriteKey(kSectionJob, "PageNo", "0");
  LM_WriteKey(kSectionPrinter, "Message", "");
  LM_WriteKey(kSectionPrinter, "Status", "");
  Instance().lastStatusSent.clear();
  // An update with an empty list, then the one that closes the status display.
  LOG_Print(1, "through ini");
  WriteUpdate(kMsgStatus, "");
  LOG_Print(1, "using ini");
  WriteUpdate(kMsgExit, "");
}

}  // namespace rh5k::langmon
