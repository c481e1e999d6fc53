// Job-start services: waking the printer and asking for credentials through
// the status monitor program, registering the printer in the status
// monitor's query list, the optional processing libraries, and the job's
// spool directory.
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "foundation/log.h"
#include "foundation/paths.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/system.h"
#include "render/job_services.h"
#include "render/pdev.h"
#include "render/shell_execute.h"

namespace {

// Each x becomes a random hex digit and y one of 8, 9, A or B, while the 4 and the hyphens stay.
// That is the shape of a version 4 UUID.
constexpr std::string_view kSpoolDirTemplate = "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx";
constexpr std::string_view kHexDigits = "0123456789ABCDEF";
constexpr std::string_view kVariantDigits = "89AB";
// Page files hold document content, so the directory is open to its owner alone.
constexpr mode_t kSpoolDirMode = 0700;

// Status monitor command words.
constexpr const char* kPreheatCommand = "PREHEAT";
constexpr const char* kSecurityCommand = "security";
constexpr const char* kAccountingCommand = "accounting";

// Credentials the status monitor leaves in the shared status file.
constexpr std::string_view kPrinterInformation = "Printer Information";
constexpr std::string_view kKeySecId = "SecID";
constexpr std::string_view kKeySecPassword = "SecPassWord";
constexpr std::string_view kKeySecRemoveFile = "SecRemoveFile";
constexpr std::string_view kKeyActName = "ActName";
constexpr std::string_view kKeyActPassword = "ActPWD";
constexpr DWORD kCredentialChars = 260;  // buffer size, terminator included
constexpr int kDefaultSecRemoveFile = 1;
// At this level a password is needed as well as an id; at other non-zero levels an id is enough to
// skip the dialog.
constexpr int kSecLevelWithPassword = 2;

// The status monitor's list of printers to query.
constexpr std::string_view kQueryListSection = "Setting";
constexpr std::string_view kQueryListKey = "QueryPrinters";
constexpr DWORD kQueryListGrowChars = 260;
constexpr DWORD kSelectorQueryList = kBaseCommonDocuments | kFileStatusMonitorList;

// The optional libraries of the printer's maker. They are taken only from the
// directory the driver itself was loaded from: the data root is writable by
// its user, and a library put there would run in every process that loads
// the driver.
constexpr std::string_view kCopyLibraryName = "Quoxel.dll";
constexpr const char* kCopyRunSymbol = "CopyRun_V3";
constexpr const char* kCopyRunInitialSymbol = "CopyRun_Initial";
constexpr std::string_view kEnhanceLibraryName = "Brantel.dll";
constexpr const char* kInitializeLibSymbol = "InitializeLib";
constexpr const char* kTerminateLibSymbol = "TerminateLib";
constexpr const char* kThresholdSymbol = "lThreshold";

// A missing key reads as an empty string, which the callers treat as a credential that was not
// given.
std::string ReadCredential(std::string_view key, const std::string& ini) {
  std::string value;
  rh5k::platform::GetPrivateProfileString(kPrinterInformation, key, "", value, kCredentialChars, ini);
  return value;
}

// Reads a password and takes it off the disk at once.
std::string TakePassword(std::string_view key, const std::string& ini) {
  // The value has to be read before its key is deleted. A failed deletion is logged, and the
  // password is still returned for the job.
  std::string value = ReadCredential(key, ini);
  if (!rh5k::platform::DeletePrivateProfileKey(kPrinterInformation, key, ini))
    LOG_Print(kLogLevelError, "remove %.*s from %s fail!", static_cast<int>(key.size()), key.data(),
              ini.c_str());
  return value;
}

// The whole value of the query list, however long.
std::string ReadQueryList(const std::string& file) {
  std::string value;
  // A result that fills the buffer may have been cut, so the read is repeated with 260 more
  // characters. A list of 300 first returns 259, which is not below 259, then returns 300 with a
  // buffer of 520 and is accepted. A list of exactly 259 costs one extra read.
  for (DWORD chars = kQueryListGrowChars;; chars += kQueryListGrowChars) {
    const DWORD got = rh5k::platform::GetPrivateProfileString(kQueryListSection, kQueryListKey, "", value,
                                                    chars, file);
    if (got < chars - 1) return value;
  }
}

// An unknown directory gives an empty path, which LoadedLibrary::Open turns into an empty library.
// A bare file name must not come out of here, because dlopen would then search the system's
// library directories.
std::string LibraryPath(std::string_view name) {
  const std::string dir = LoadedLibrary::OwnDirectory();
  if (dir.empty()) return {};
  return (dir == "/" ? dir : dir + "/") + std::string(name);
}

}  // namespace

// Having no status monitor program is not an error: the job goes on without the wake-up.
BOOL Page_ExecutePreheat(PDEV& pdev) {
  LOG_FUNCTION();
  if (pdev.SMExePath.empty()) return TRUE;
  LOG_Print(1, "%s %s", kPreheatCommand, pdev.printerName.c_str());
  if (!MISC_ShellExecute(rh5k::platform::kInfinite, pdev.SMExePath, {kPreheatCommand, pdev.printerName})) {
    LOG_Print(kLogLevelError, "MISC_ShellExecute fail!");
    return FALSE;
  }
  return TRUE;
}

// Level 0 clears the credentials so that none from earlier settings go into the job header. The
// function returns TRUE on each path, so missing credentials do not stop the job here.
BOOL Page_ExecuteSecDlg(PDEV& pdev) {
  LOG_FUNCTION();
  if (pdev.SecLevel == 0) {
    pdev.SecID.clear();
    pdev.SecPassWord.clear();
    pdev.SecRemoveFile = 0;
    return TRUE;
  }
  if (pdev.SMExePath.empty()) return TRUE;
  // With an id but no password, level 2 opens the dialog and level 1 does not.
  const bool needPassword = pdev.SecLevel == kSecLevelWithPassword && pdev.SecPassWord.empty();
  if (!pdev.SecID.empty() && !needPassword) return TRUE;

  LOG_Print(1, "%s %d", kSecurityCommand, pdev.SecLevel);
  // The result is not looked at: the status file is read in any case, and what it holds replaces
  // the instance's values, including an id that was already set.
  MISC_ShellExecute(rh5k::platform::kInfinite, pdev.SMExePath,
                    {kSecurityCommand, std::to_string(pdev.SecLevel)});
  pdev.SecID = ReadCredential(kKeySecId, pdev.iniPath);
  pdev.SecPassWord = TakePassword(kKeySecPassword, pdev.iniPath);
  pdev.SecRemoveFile = rh5k::platform::GetPrivateProfileInt(kPrinterInformation, kKeySecRemoveFile,
                                                  kDefaultSecRemoveFile, pdev.iniPath);
  // Only whether each value is set is logged, which keeps the credentials themselves out of the
  // log.
  LOG_Print(1, "secure print: id %s, password %s, remove file %u",
            pdev.SecID.empty() ? "empty" : "set", pdev.SecPassWord.empty() ? "empty" : "set",
            pdev.SecRemoveFile);
  return TRUE;
}

// Works like Page_ExecuteSecDlg, except that there are no levels: the dialog is skipped only when
// both name and password are present.
BOOL Page_ExecuteActDlg(PDEV& pdev) {
  LOG_FUNCTION();
  if (!pdev.AccountingEnable) {
    pdev.ActName.clear();
    pdev.ActPWD.clear();
    return TRUE;
  }
  if (pdev.SMExePath.empty()) return TRUE;
  if (!pdev.ActName.empty() && !pdev.ActPWD.empty()) return TRUE;

  LOG_Print(1, "%s", kAccountingCommand);
  MISC_ShellExecute(rh5k::platform::kInfinite, pdev.SMExePath, {kAccountingCommand});
  pdev.ActName = ReadCredential(kKeyActName, pdev.iniPath);
  pdev.ActPWD = TakePassword(kKeyActPassword, pdev.iniPath);
  LOG_Print(1, "accounting: name %s, password %s", pdev.ActName.empty() ? "empty" : "set",
            pdev.ActPWD.empty() ? "empty" : "set");
  return TRUE;
}

// For the printer B, an empty list becomes "B|" and "A|" becomes "A|B|". The closing '|' matters,
// since a list without one is taken as having no entries and is replaced.
std::string AddToQueryList(const std::string& list, const std::string& printerName) {
  if (list.find('|') == std::string::npos) return printerName + "|";
  // A name inside another (Printer in MyPrinter|) counts as present: the
  // status monitor matches the same way.
  if (list.find(printerName) != std::string::npos) return list;
  LOG_Print(1, "add %s", printerName.c_str());
  return list + printerName + "|";
}

// The list is written back even when the name was already in it. Failures are at most logged,
// because the job does not depend on the list.
void Page_InformStatusMonitor(PDEV& pdev) {
  LOG_FUNCTION();
  std::string file;
  if (!MISC_GetPathName(file, kMaxPathChars, kSelectorQueryList)) return;
  const std::string list = AddToQueryList(ReadQueryList(file), pdev.printerName);
  if (!rh5k::platform::WritePrivateProfileString(kQueryListSection, kQueryListKey, list, file))
    LOG_Print(kLogLevelError, "write %s fail!", file.c_str());
}

// Returns TRUE whether or not the libraries are found, so callers have to test the stored
// libraries and symbols before use.
BOOL Page_GetConvetFuncAddr(PDEV& pdev) {
  LOG_FUNCTION();
  Page_ReleaseConvetLibraries(pdev);  // a document that did not end keeps nothing loaded twice

  if (LoadedLibrary copy = LoadedLibrary::Open(LibraryPath(kCopyLibraryName))) {
    if (copy.Symbol(kCopyRunSymbol)) {
      // The initializer runs only when the run symbol exists too. The library is kept in either
      // case, and Page_ReleaseConvetLibraries unloads it.
      if (auto initial = reinterpret_cast<void (*)()>(copy.Symbol(kCopyRunInitialSymbol))) {
        initial();
        LOG_Print(1, "CopyRun initialize succ");
      }
    }
    pdev.copyLib = std::move(copy);
  }

  if (LoadedLibrary enhance = LoadedLibrary::Open(LibraryPath(kEnhanceLibraryName))) {
    // These addresses are valid only while the library stays loaded. Moving the handle into the
    // instance below keeps it loaded after this local object is gone.
    pdev.m_InitializeLib = enhance.Symbol(kInitializeLibSymbol);
    pdev.m_TerminateLib = enhance.Symbol(kTerminateLibSymbol);
    pdev.m_lThreshold = enhance.Symbol(kThresholdSymbol);
    if (pdev.m_InitializeLib && pdev.m_TerminateLib && pdev.m_lThreshold)
      LOG_Print(1, "dynamic threshold initialize succ");
    pdev.enhanceLib = std::move(enhance);
  }
  return TRUE;
}

void Page_ReleaseConvetLibraries(PDEV& pdev) {
  if (pdev.copyLib) LOG_Print(1, "release copy process library DLL");
  if (pdev.enhanceLib) LOG_Print(1, "release dynamic threshold library DLL");
  // The symbol addresses are dropped before the library is unloaded, so none is left pointing into
  // unmapped code. A second call finds everything empty and does nothing.
  pdev.m_InitializeLib = nullptr;
  pdev.m_TerminateLib = nullptr;
  pdev.m_lThreshold = nullptr;
  pdev.copyLib.reset();
  pdev.enhanceLib.reset();
}

std::string SpoolDirName(std::mt19937& random) {
  // Both ends of the distribution are included, hence the size minus 1 for the last valid index.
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

// mkdir fails when the name exists, so success means the directory is new and belongs to this job.
// It creates just the last path component, so base must exist already. Each attempt draws a new
// name. With 10 attempts and a pause only between them, total failure takes about 9 times 2000 ms,
// or 18 seconds.
BOOL CreateTempSpoolDir(PDEV& pdev, const std::string& base) {
  LOG_FUNCTION();
  for (int attempt = 0; attempt < kSpoolDirAttempts; ++attempt) {
    std::mt19937 random(static_cast<std::mt19937::result_type>(
        std::chrono::steady_clock::now().time_since_epoch().count()));
    const std::string dir = base + SpoolDirName(random);
    if (mkdir(dir.c_str(), kSpoolDirMode) == 0) {
      // The closing '/' lets file names be appended directly. The flag below marks the directory
      // as one that RemoveTempSpoolDir may delete.
      pdev.SavePath = dir + "/";
      pdev.savePathCreated = true;
      LOG_Print(1, "SavePath = %s", pdev.SavePath.c_str());
      return TRUE;
    }
    LOG_Print(kLogLevelError, "Create directory for software spool, fail!, error code = %d", errno);
    if (attempt + 1 < kSpoolDirAttempts) rh5k::platform::Sleep(kSpoolDirRetryMs);
  }
  return FALSE;
}

void RemoveTempSpoolDir(PDEV& pdev) {
  // A SavePath that was set in some other way is left alone.
  if (!pdev.savePathCreated || pdev.SavePath.empty()) return;
  std::error_code ec;
  // Only an empty directory goes: debug dumps left in it stay for inspection.
  if (!std::filesystem::remove(pdev.SavePath, ec) || ec)
    LOG_Print(1, "spool folder %s kept", pdev.SavePath.c_str());
  // Forgotten even when the directory was kept, so a second call does nothing.
  pdev.SavePath.clear();
  pdev.savePathCreated = false;
}
