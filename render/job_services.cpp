// Job-start services. The job's spool directory is made here; waking the
// printer, credentials, the query list and the optional libraries come with
// the status monitor work and succeed without doing anything until then.
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "foundation/log.h"
#include "platform/system.h"
#include "render/job_services.h"
#include "render/pdev.h"

namespace {

constexpr std::string_view kSpoolDirTemplate = "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx";
constexpr std::string_view kHexDigits = "0123456789ABCDEF";
constexpr std::string_view kVariantDigits = "89AB";
constexpr mode_t kSpoolDirMode = 0700;

}  // namespace

BOOL Page_ExecutePreheat(PDEV& pdev) {
  if (!pdev.SMExePath.empty()) LOG_Print(1, "status monitor %s: no warm-up yet", pdev.SMExePath.c_str());
  return TRUE;
}

BOOL Page_ExecuteSecDlg(PDEV& pdev) {
  if (pdev.SecLevel == 0) {
    pdev.SecID.clear();
    pdev.SecPassWord.clear();
    pdev.SecRemoveFile = 0;
  }
  return TRUE;
}

BOOL Page_ExecuteActDlg(PDEV& pdev) {
  if (!pdev.AccountingEnable) {
    pdev.ActName.clear();
    pdev.ActPWD.clear();
  }
  return TRUE;
}

void Page_InformStatusMonitor(PDEV& /*pdev*/) {}

BOOL Page_GetConvetFuncAddr(PDEV& /*pdev*/) { return TRUE; }

void Page_ReleaseConvetLibraries(PDEV& pdev) {
  if (pdev.copyLib) LOG_Print(1, "release copy process library DLL");
  if (pdev.enhanceLib) LOG_Print(1, "release dynamic threshold library DLL");
  pdev.copyLib = nullptr;
  pdev.enhanceLib = nullptr;
}

std::string SpoolDirName(std::mt19937& random) {
  std::uniform_int_distribution<std::size_t> hex(0, kHexDigits.size() - 1);
  std::uniform_int_distribution<std::size_t> variant(0, kVariantDigits.size() - 1);
  std::string name(kSpoolDirTemplate);
  for (char& c : name) {
    if (c == 'x')
      c = kHexDigits[hex(random)];
    else if (c == 'y')
      c = kVariantDigits[variant(random)];
  }
  return name;
}

BOOL CreateTempSpoolDir(PDEV& pdev, const std::string& base) {
  LOG_FUNCTION();
  for (int attempt = 0; attempt < kSpoolDirAttempts; ++attempt) {
    std::mt19937 random(static_cast<std::mt19937::result_type>(
        std::chrono::steady_clock::now().time_since_epoch().count()));
    const std::string dir = base + SpoolDirName(random);
    if (mkdir(dir.c_str(), kSpoolDirMode) == 0) {
      pdev.SavePath = dir + "/";
      pdev.savePathCreated = true;
      LOG_Print(1, "SavePath = %s", pdev.SavePath.c_str());
      return TRUE;
    }
    LOG_Print(kLogLevelError, "Create directory for software spool, fail!, error code = %d", errno);
    if (attempt + 1 < kSpoolDirAttempts) plat::Sleep(kSpoolDirRetryMs);
  }
  return FALSE;
}

void RemoveTempSpoolDir(PDEV& pdev) {
  if (!pdev.savePathCreated || pdev.SavePath.empty()) return;
  std::error_code ec;
  // Only an empty directory goes: debug dumps left in it stay for inspection.
  if (!std::filesystem::remove(pdev.SavePath, ec) || ec)
    LOG_Print(1, "spool folder %s kept", pdev.SavePath.c_str());
  pdev.SavePath.clear();
  pdev.savePathCreated = false;
}
