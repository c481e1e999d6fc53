#include "langmon/lm_exchange.h"

#include <cstdio>

#include "foundation/log.h"
#include "langmon/lm_constants.h"
#include "langmon/lm_state.h"
#include "platform/profile.h"
#include "platform/spooler.h"

namespace lm {

void LM_WriteKey(std::string_view section, std::string_view key, std::string_view value) {
  const std::string& file = Instance().statusFile;
  if (file.empty()) return;
  for (int attempt = 0; attempt < kProfileWriteAttempts; ++attempt)
    if (plat::WritePrivateProfileString(section, key, value, file)) return;
}

int LM_CallSM(int message, const std::string& statusText) {
  LOG_Print(1, "through ini");
  LM_WriteKey(kSectionPrinter, "Message", std::to_string(message));
  LM_WriteKey(kSectionPrinter, "Status", statusText);
  LM_WriteKey(kSectionPrinter, "LastMsg", std::to_string(static_cast<long>(LM_Tick())));
  return 1;
}

int LM_CloseSM() {
  LOG_Print(1, "using ini");
  return LM_CallSM(kMsgExit, "");
}

bool LM_TakeContinueSignal() {
  const std::string& file = Instance().statusFile;
  if (file.empty()) return false;
  if (plat::GetPrivateProfileInt(kSectionPrinter, "ContinuePrint", 0, file) == 0) return false;
  LOG_Print(1, "check ini ok, got continue");
  LM_WriteKey(kSectionPrinter, "ContinuePrint", "0");
  LOG_Print(1, "got need continue signal");
  Instance().status.renamed = false;
  return true;
}

BOOL LM_GetJobStatus(DWORD& status) {
  const Monitor& m = Instance();
  plat::spool::PrinterHandle printer;
  if (!plat::spool::OpenPrinter(m.printerName, printer)) return FALSE;
  plat::spool::JobInfo1 job;
  if (!plat::spool::GetJob1(printer, m.jobId, job)) return FALSE;
  status = job.status;
  LOG_Print(1, "Status = %u", status);
  LOG_Print(1, "cb = %zu", sizeof job);
  return TRUE;
}

int LM_IsJobCancel() {
  DWORD status = 0;
  if (!LM_GetJobStatus(status) || !(status & plat::spool::kJobStatusDeleting)) return 0;
  LOG_Print(1, "pc cancel job!");
  return 1;
}

int LM_IsJobRestart() {
  DWORD status = 0;
  if (!LM_GetJobStatus(status) || !(status & plat::spool::kJobStatusRestart)) return 0;
  LOG_Print(1, "pc restart job!");
  return 1;
}

void LM_ExchangeStartDoc(const std::string& printerName, DWORD jobId) {
  LM_WriteKey(kSectionPrinter, "PrinterName", printerName);
  LM_WriteKey(kSectionJob, "JobID", std::to_string(static_cast<long>(jobId)));
  LM_WriteKey(kSectionJob, "dwLevel", "1");
  LM_WriteKey(kSectionJob, "PageNo", "0");
  LM_WriteKey(kSectionJob, "LMRun", "1");
  for (const char* key : {"ContinuePrint", "Message", "Status", "LastMsg"})
    LM_WriteKey(kSectionPrinter, key, "0");
}

void LM_ExchangeEndDoc() {
  LM_WriteKey(kSectionJob, "LMRun", "0");
  LM_WriteKey(kSectionJob, "JobID", "0");
  LM_WriteKey(kSectionJob, "PageNo", "0");
  LM_WriteKey(kSectionPrinter, "Message", "");
  LM_WriteKey(kSectionPrinter, "Status", "");
}

}  // namespace lm
