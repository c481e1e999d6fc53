/*
 * Turns a selector into a full path and supplies the file operations that go with it.
 * MISC_GetPathName splits the selector: the high half picks a base directory, which must exist,
 * and the low half a fixed name, a message catalogue or a new temporary name. Some files are also
 * checked for a UTF-16 mark and recreated when it is missing. The one shared setting is the path
 * flavor, which steers the driver directory, the catalogue and the system code, so it has to be
 * set before paths are asked for. LOG_Init calls in here while these functions log, which is why
 * it does so before taking its lock.
 */
#include "foundation/paths.h"

#include <glob.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <memory>
#include <new>
#include <vector>

#include "foundation/log.h"
#include "foundation/storage.h"
#include "platform/folders.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "platform/file_handle.h"

namespace {

constexpr DWORD kBaseMask = 0xFFFF0000;
constexpr DWORD kFileIdMask = 0x0000FFFF;

constexpr std::string_view kWatermarkListName = "wmTanu4k.ini";
constexpr std::string_view kStatusMonitorName = "Tanu4ksm.exe";
constexpr std::string_view kSharedSettingsName = "Tanu4k.ini";
constexpr std::string_view kStatusMonitorListName = "StatusMonitorV3.ini";
constexpr std::string_view kEnglishCatalogue = "Tanusmen.ini";
constexpr std::string_view kDriverTail32 = "spool/drivers/w32x86/3/";

struct CatalogueRow {
  DWORD language;
  std::string_view file;  // empty: the directory alone
};
constexpr std::array<CatalogueRow, 12> kCatalogues = {{
    {1025, "Tanusmar.ini"},
    {1028, "Tanusmct.ini"},
    {1031, "Tanusmgr.ini"},
    {1036, "Tanusmfr.ini"},
    {1040, "Tanusmit.ini"},
    {1045, ""},  // no catalogue: lookups fall back to the built-in English texts
    {1046, "Tanusmbr.ini"},
    {1049, "Tanusmru.ini"},
    {1055, "Tanusmtk.ini"},
    {1065, "Tanusmps.ini"},
    {2052, "Tanusmcs.ini"},
    {3082, "Tanusmsp.ini"},
}};

// Temporary names.
constexpr std::string_view kTempMutexName = "MISC_GetPathName";
constexpr std::string_view kTempPrefix = "$";
constexpr DWORD kMutexRetryMs = 100;
constexpr DWORD kRandomDelayUnitMs = 10;
constexpr int kRandomSpan = 99;
constexpr double kRandomRange = 32768.0;

// The Unicode check and the delete retry.
constexpr std::array<unsigned char, 2> kUtf16Bom = {0xFF, 0xFE};
constexpr int kUniCheckAttempts = 5;
constexpr DWORD kUniCheckRetryMs = 200;
constexpr DWORD kRemoveRetryMs = 200;
constexpr DWORD kRemoveGiveUpMs = 2000;

// Copy.
constexpr size_t kCopyChunkBytes = 6451200;
constexpr int kCopyOk = 1;
constexpr int kCopyAllocFail = -1;
constexpr int kCopyIoError = -2;
constexpr int kCopyOpenFail = -4;
constexpr DWORD kCheckStringSleepMs = 20;

// Version classification.
constexpr DWORD kOsQueryFailed = 1;
constexpr DWORD kOsWin32s = 2;
constexpr DWORD kOsWin95 = 4;
constexpr DWORD kOsWin98 = 8;
constexpr DWORD kOsWinMe = 16;
constexpr DWORD kOsOtherNonNt = 128;
constexpr DWORD kOsNt3 = 32;
constexpr DWORD kOsNt4 = 64;
constexpr DWORD kOsNt5 = 256;
constexpr DWORD kOsNt60 = 512;
constexpr DWORD kOsNt61 = 2048;
constexpr DWORD kOsNt62 = 4096;
constexpr DWORD kOsNt63 = 8192;
constexpr DWORD kOsNtOther = 0x4000;
constexpr DWORD kOs64BitFlag = 0x10000000;
constexpr DWORD kPlatformWin32s = 0;
constexpr DWORD kPlatformWindows = 1;
constexpr DWORD kPlatformNt = 2;
constexpr DWORD kMinorWin95 = 0;
constexpr DWORD kMinorWinMe = 90;

// Atomic because lookups read it without a lock; until MISC_SetPathFlavor is called, the 64-bit
// rules apply.
std::atomic<PathFlavor> gFlavor{PathFlavor::Native64};

using File = rh5k::platform::File;

File OpenFile(const std::string& path, const char* mode) {
  return File(std::fopen(path.c_str(), mode));
}

// The caller's buffer counts UTF-16 units, terminator included.
size_t Utf16Units(std::string_view utf8) {
  // Counts lead bytes and skips continuation bytes. A lead byte of F0 or more starts a character
  // beyond U+FFFF, which takes two UTF-16 units: one ASCII letter, one two-byte letter and one
  // four-byte symbol are 7 bytes but 4 units.
  size_t units = 0;
  for (unsigned char c : utf8) {
    if ((c & 0xC0) == 0x80) continue;
    units += (c >= 0xF0) ? 2 : 1;
  }
  return units;
}

std::string WithSlash(std::string dir) {
  // An empty directory means failure and must stay empty; MISC_AddBackslash would turn it into
  // "/", the root.
  if (dir.empty()) return dir;
  MISC_AddBackslash(dir);
  return dir;
}

std::string CommonDocumentsOrTemp() {
  const DWORD os = MISC_GetOSVersion();
  // The 32-bit status monitor sees plain codes: the 9x family also falls back.
  const bool useCommonDocuments =
      os != kOsQueryFailed &&
      (gFlavor.load() != PathFlavor::StatusMonitor || os > kOsWinMe);
  // For the status monitor the codes compare as numbers: kOsWin98 (8) goes to the temp folder,
  // kOsNt5 (256) to Common Documents. Other flavors use temp only when the version query failed. A
  // registry failure in this branch returns empty and does not fall back to temp.
  if (useCommonDocuments) {
    rh5k::platform::RegKey key;
    if (rh5k::platform::RegOpenKey(nullptr, rh5k::platform::kShellFoldersKey, key) != rh5k::platform::kErrorSuccess) return {};
    std::string dir;
    if (rh5k::platform::RegQueryString(key, rh5k::platform::kCommonDocumentsValue, dir) != rh5k::platform::kErrorSuccess)
      return {};
    return dir;
  }
  std::string temp = rh5k::platform::KnownFolder(rh5k::platform::Folder::Temp);
  if (temp.empty()) LOG_Print(kLogLevelError, "get temp path fail!!");
  return temp;
}

// The base directory with its final '/', empty when it cannot be had or does
// not exist.
std::string BaseDirectory(DWORD base) {
  std::string dir;
  switch (base) {
    case kBaseCommonDocuments:
      dir = CommonDocumentsOrTemp();
      break;
    case kBaseWindowsTemp:
      // The system's own Windows\temp, which the platform keeps under the Windows folder.
      dir = rh5k::platform::KnownFolder(rh5k::platform::Folder::WindowsTemp);
      break;
    case kBaseSystem:
      dir = rh5k::platform::KnownFolder(rh5k::platform::Folder::System);
      break;
    case kBaseWindows:
      dir = rh5k::platform::KnownFolder(rh5k::platform::Folder::Windows);
      break;
    case kBaseCurrent:
      dir = rh5k::platform::CurrentDirectory();
      break;
    case kBaseDriver:
      if (gFlavor.load() == PathFlavor::StatusMonitor) {
        dir = WithSlash(rh5k::platform::KnownFolder(rh5k::platform::Folder::System));
        if (!dir.empty()) dir += kDriverTail32;
      } else {
        // The installed driver directory exists as a known folder of the system.
        dir = rh5k::platform::KnownFolder(rh5k::platform::Folder::DriverDir);
      }
      break;
    case kBaseTemp:
      dir = rh5k::platform::KnownFolder(rh5k::platform::Folder::Temp);
      break;
    default:
      return {};
  }
  if (dir.empty()) return {};
  MISC_AddBackslash(dir);
  // A missing directory is reported as a failure, not created.
  if (!rh5k::platform::IsDirectory(dir)) {
    LOG_Print(kLogLevelError, "directory %s not exist", dir.c_str());
    return {};
  }
  return dir;
}

// Flavors other than the status monitor get the English catalogue whatever the language. For the
// status monitor, a language without a row, such as the initial 0, also gets English, while a row
// with an empty file yields the directory alone.
std::string_view CatalogueName() {
  if (gFlavor.load() != PathFlavor::StatusMonitor) return kEnglishCatalogue;
  DWORD language = 0;
  MISC_GetRegValue(kRegLanguage, language, kModelName);
  for (const auto& row : kCatalogues)
    if (row.language == language) return row.file;
  return kEnglishCatalogue;
}

// The C run time's generator of the system: 15-bit results, seeded per use.
class Rand15 {
 public:
  explicit Rand15(DWORD seed) : state_(seed) {}
  int Next() {
    // The 32-bit state is meant to wrap; bits 16 to 30 form the result, 0 to 32767.
    state_ = state_ * 214013u + 2531011u;
    return static_cast<int>((state_ >> 16) & 0x7FFF);
  }

 private:
  std::uint32_t state_;
};

int RandomOneTo99(DWORD seed) {
  Rand15 rng(seed);
  // Dividing by 32768, one more than the largest result, keeps the quotient below 1, so the sum
  // stays within 1 to 99. Seed 0 draws 38, and 38 / 32768 * 99 is 0.11, which gives 1; the largest
  // draw, 32767, gives 99.
  return static_cast<int>(rng.Next() / kRandomRange * kRandomSpan) + 1;
}

// Serialises temporary names across processes; retries without limit, as the
// holder always finishes its name in a bounded time.
std::unique_ptr<rh5k::platform::NamedMutex> AcquireTempMutex() {
  for (;;) {
    LOG_Print(1, "CreateMutex");
    DWORD error = rh5k::platform::kErrorSuccess;
    auto mutex = rh5k::platform::NamedMutex::Create(kTempMutexName, error);
    if (mutex) return mutex;
    if (error == rh5k::platform::kErrorAlreadyExists)
      LOG_Print(1, "ERROR_ALREADY_EXISTS, %x", 0u);
    else
      LOG_Print(1, "ERROR_ACCESS_DENIED %x", 0u);
    LOG_Print(1, "Sleep 100 for next time");
    rh5k::platform::Sleep(kMutexRetryMs);
  }
}

// Builds the name from a system temp name without its extension, the local time, two random
// numbers and the extension asked for. At minute 5, second 7 and 12 ms, with draws 3 and 40, the
// added part is "5_7_12_3_40". The mutex is held throughout, including the random sleep of 10 to
// 990 ms, so callers in other processes wait that long.
bool MakeTempName(const std::string& baseDir, DWORD fileId, std::string& name) {
  auto mutex = AcquireTempMutex();

  const int r1 = RandomOneTo99(static_cast<DWORD>(std::time(nullptr)));
  rh5k::platform::Sleep(static_cast<DWORD>(r1) * kRandomDelayUnitMs);
  const int r2 = RandomOneTo99(rh5k::platform::GetTickCount());

  const rh5k::platform::LocalTime now = rh5k::platform::GetLocalTime();
  std::array<char, 64> piece{};
  std::snprintf(piece.data(), piece.size(), "%d_%d_%d_%d_%d", now.minute, now.second,
                now.millisecond, r1, r2);

  std::string temp;
  // If the base directory yields no name, the user's temp folder is tried, so the result may lie
  // outside baseDir.
  if (rh5k::platform::GetTempFileName(baseDir, kTempPrefix, temp) == 0) {
    const std::string tempDir = rh5k::platform::KnownFolder(rh5k::platform::Folder::Temp);
    if (tempDir.empty() || rh5k::platform::GetTempFileName(tempDir, kTempPrefix, temp) == 0) {
      LOG_Print(kLogLevelError, "create temp file name fail!");
      LOG_Print(1, "CloseHandle Mutex");
      return false;
    }
  }
  // The file under the system's temp name is not wanted, only its name, which is changed below.
  if (MISC_FileExists(temp)) rh5k::platform::DeleteFile(temp);
  if (const auto dot = temp.rfind('.'); dot != std::string::npos) temp.resize(dot);
  temp += piece.data();

  // The extension flags are tested in this order and the first one set wins; with none set the
  // name has no extension.
  if (fileId & kTempExtTxt)
    temp += ".txt";
  else if (fileId & kTempExtBmp)
    temp += ".bmp";
  else if (fileId & kTempExtSpl)
    temp += ".spl";
  if (MISC_FileExists(temp)) MISC_Remove(temp);

  // Only a message: the mutex is let go when the local variable is destroyed on return.
  LOG_Print(1, "CloseHandle Mutex");
  name = std::move(temp);
  return true;
}

}  // namespace

void MISC_SetPathFlavor(PathFlavor flavor) { gFlavor.store(flavor); }

// Clears buffer first and fills it last, so a FALSE leaves it empty. bufferLength counts UTF-16
// units with the terminator: a path of 259 units needs 260. For the watermark list and the shared
// settings the call also touches the disk, creating the file or replacing one that lacks the mark.
BOOL MISC_GetPathName(std::string& buffer, DWORD bufferLength, DWORD selector) {
  LOG_FUNCTION();
  buffer.clear();
  const DWORD base = selector & kBaseMask;
  const DWORD fileId = selector & kFileIdMask;

  std::string path = BaseDirectory(base);
  if (path.empty()) {
    LOG_Print(kLogLevelError, "get directory fail!");
    return FALSE;
  }

  std::string_view name;
  bool uniFile = false;
  bool tempName = false;
  switch (fileId) {
    case kFileDirectory:
      break;
    case kFileWatermarkList:
      name = kWatermarkListName;
      uniFile = true;
      break;
    case kFileMessageCatalogue:
      name = CatalogueName();
      break;
    case kFileStatusMonitor:
    case kFileStatusMonitorAlt:
      name = kStatusMonitorName;
      break;
    case kFileSharedSettings:
      name = kSharedSettingsName;
      uniFile = true;
      break;
    case kFileStatusMonitorList:
      name = kStatusMonitorListName;
      break;
    // File ids not listed above, including those with extension flags, ask for a temporary name.
    default:
      tempName = true;
      break;
  }

  if (tempName) {
    std::string temp;
    if (!MakeTempName(path, fileId, temp)) return FALSE;
    path = std::move(temp);
  } else {
    path += name;
  }
  // Checked before the Unicode step so that a name the caller cannot hold
  // never creates or empties a file.
  if (Utf16Units(path) + 1 > bufferLength) {
    LOG_Print(kLogLevelError, "buffer too small, %u for %s", bufferLength, path.c_str());
    return FALSE;
  }
  if (uniFile) {
    // -2 means the file opens but lacks the mark, so it is removed and its contents are lost; -1
    // means it could not be opened, and only creation is tried. A TRUE result does not depend on
    // either step succeeding.
    const int rc = MISC_CheckUniFile(path);
    if (rc == -2) {
      if (MISC_FileExists(path)) MISC_Remove(path);
      MISC_CreateUniFile(path);
    } else if (rc == -1) {
      MISC_CreateUniFile(path);
    }
  }
  buffer = std::move(path);
  LOG_Print(1, "pathname = %s", buffer.c_str());
  return TRUE;
}

// Returns 1 when the file starts with FF FE, -2 when it opens but does not, also when shorter than
// two bytes, and -1 when it cannot be opened. Five tries with four waits of 200 ms give another
// process time to finish writing; the last try decides, so a missing file costs about 800 ms.
int MISC_CheckUniFile(const std::string& path) {
  LOG_FUNCTION();
  int rc = -1;
  for (int attempt = 0; attempt < kUniCheckAttempts; ++attempt) {
    if (attempt > 0) rh5k::platform::Sleep(kUniCheckRetryMs);
    File file = OpenFile(path, "rb");
    if (!file) {
      rc = -1;
      LOG_Print(kLogLevelError, "file not found!");
      continue;
    }
    std::array<unsigned char, 2> head{};
    const size_t got = std::fread(head.data(), 1, head.size(), file.get());
    if (got == head.size() && head == kUtf16Bom) {
      rc = 1;
      break;
    }
    rc = -2;
    LOG_Print(kLogLevelError, "file not unicode!");
  }
  LOG_Print(1, "rc = %d", rc);
  return rc;
}

// Mode "wb" empties an existing file before the mark is written. The result is 1 even on failure,
// which shows only in the log.
int MISC_CreateUniFile(const std::string& path) {
  LOG_FUNCTION();
  LOG_Print(1, "create file %s", path.c_str());
  File file = OpenFile(path, "wb");
  if (!file || std::fwrite(kUtf16Bom.data(), 1, kUtf16Bom.size(), file.get()) != kUtf16Bom.size())
    LOG_Print(kLogLevelError, "create file %s fail!", path.c_str());
  return 1;
}

int MISC_Remove(const std::string& path) {
  LOG_FUNCTION();
  LOG_Print(1, "remove file %s", path.c_str());
  const DWORD start = rh5k::platform::GetTickCount();
  while (!rh5k::platform::DeleteFile(path)) {
    // Retrying helps with a file another process still holds, never with
    // one that is not there.
    const DWORD error = rh5k::platform::GetLastError();
    if (error == rh5k::platform::kErrorFileNotFound || error == rh5k::platform::kErrorPathNotFound) break;
    // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFF00 to 0x100 is
    // 0x200, or 512 ms. After two seconds the loop gives up, and the result is 1 all the same.
    if (rh5k::platform::GetTickCount() - start >= kRemoveGiveUpMs) break;
    rh5k::platform::Sleep(kRemoveRetryMs);
  }
  return 1;
}

BOOL MISC_Rename(const std::string& oldPath, const std::string& newPath) {
  LOG_FUNCTION();
  LOG_Print(1, "do rename.");
  // An existing target is removed before the rename, so FALSE does not mean newPath is untouched.
  if (MISC_FileExists(newPath)) MISC_Remove(newPath);
  const BOOL rc = std::rename(oldPath.c_str(), newPath.c_str()) == 0 ? TRUE : FALSE;
  LOG_Print(1, "rc = %d", rc);
  return rc;
}

// Appends to the target rather than replacing it: copying the same source twice leaves its
// contents there twice. Returns 1 on success and a negative code otherwise; after a read or write
// error, the part already copied stays in the target.
int MISC_CopyFile(const std::string& source, const std::string& target) {
  LOG_FUNCTION();
  std::vector<unsigned char> chunk;
  try {
    chunk.resize(kCopyChunkBytes);
  } catch (const std::bad_alloc&) {
    LOG_Print(kLogLevelError, "alloc memory fail!");
    return kCopyAllocFail;
  }
  // The source is opened before the target, because mode "ab" would create an empty target even
  // for a missing source.
  File in = OpenFile(source, "rb");
  if (!in) {
    LOG_Print(kLogLevelError, "can't open source file %s", source.c_str());
    return kCopyOpenFail;
  }
  File out = OpenFile(target, "ab");
  if (!out) {
    LOG_Print(kLogLevelError, "can't open target file %s", target.c_str());
    return kCopyOpenFail;
  }
  for (;;) {
    const size_t got = std::fread(chunk.data(), 1, chunk.size(), in.get());
    if (got < chunk.size() && std::ferror(in.get())) {
      LOG_Print(kLogLevelError, "read source file data error!");
      return kCopyIoError;
    }
    if (got > 0 && std::fwrite(chunk.data(), 1, got, out.get()) != got) {
      LOG_Print(kLogLevelError, "write target file data error!");
      return kCopyIoError;
    }
    // A short read without an error is the end of the file. A source of exactly two chunks takes a
    // third read, which returns 0.
    if (got < chunk.size()) break;
  }
  // Data may still sit in the stream's buffer, so a full disk can show up only here.
  if (std::fflush(out.get()) != 0) {
    LOG_Print(kLogLevelError, "write target file data error!");
    return kCopyIoError;
  }
  return kCopyOk;
}

// Falls back to the system folder, which is not checked for existence; FALSE comes only when that
// folder is unknown too.
BOOL MISC_GetDirectory(std::string& buffer) {
  LOG_FUNCTION();
  if (MISC_GetPathName(buffer, kMaxPathChars, kBaseCommonDocuments | kFileDirectory)) return TRUE;
  LOG_Print(1, "Dir doesn't exist. (%s)", buffer.c_str());
  buffer = rh5k::platform::KnownFolder(rh5k::platform::Folder::System);
  if (buffer.empty()) return FALSE;
  MISC_AddBackslash(buffer);
  return TRUE;
}

BOOL MISC_CheckString(std::string_view text, size_t length) {
  LOG_FUNCTION();
  const std::string copy(text);
  LOG_Print(1, "%s", copy.c_str());
  rh5k::platform::Sleep(kCheckStringSleepMs);
  // length counts bytes and may exceed the text. A byte search is enough, as '|' cannot occur
  // inside a UTF-8 sequence: "ab|c" gives TRUE for length 2 and FALSE for 3.
  const std::string_view head = text.substr(0, std::min(length, text.size()));
  return head.find('|') == std::string_view::npos ? TRUE : FALSE;
}

BOOL MISC_FileExists(const std::string& path) {
  if (path.empty()) return FALSE;
  // A find-first-file also takes wildcards.
  if (path.find_first_of("*?") != std::string::npos) {
    glob_t found{};
    const int rc = ::glob(path.c_str(), GLOB_NOSORT, nullptr, &found);
    const bool any = rc == 0 && found.gl_pathc > 0;
    ::globfree(&found);
    return any ? TRUE : FALSE;
  }
  // stat also succeeds for directories, so they count as existing.
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? TRUE : FALSE;
}

void MISC_AddBackslash(std::string& path) {
  // Makes "/" of an empty path, so callers must rule out an empty directory first.
  if (path.empty() || path.back() != '/') path += '/';
}

// Maps platform, major and minor version to one code, then adds the 64-bit flag for the Native64
// flavor: NT 6.1 gives 0x800, or 0x10000800 with the flag. A failed query returns kOsQueryFailed
// without the flag, so callers can compare it in any flavor.
DWORD MISC_GetOSVersion() {
  LOG_FUNCTION();
  rh5k::platform::OsVersion version{};
  if (!rh5k::platform::GetOsVersion(version)) return kOsQueryFailed;
  DWORD code = kOsOtherNonNt;
  switch (version.platformId) {
    case kPlatformWin32s:
      code = kOsWin32s;
      break;
    case kPlatformWindows:
      code = version.minor == kMinorWin95 ? kOsWin95
             : version.minor == kMinorWinMe ? kOsWinMe
                                            : kOsWin98;
      break;
    case kPlatformNt:
      switch (version.major) {
        case 3: code = kOsNt3; break;
        case 4: code = kOsNt4; break;
        case 5: code = kOsNt5; break;
        case 6:
          code = version.minor == 1   ? kOsNt61
                 : version.minor == 2 ? kOsNt62
                 : version.minor == 3 ? kOsNt63
                                      : kOsNt60;
          break;
        default: code = kOsNtOther; break;
      }
      break;
    default:
      break;
  }
  if (gFlavor.load() == PathFlavor::Native64) code += kOs64BitFlag;
  LOG_Print(1, "OS version = %x", code);
  return code;
}

// Besides returning the path, this creates the settings file with its mark if it is missing; an
// empty result means failure.
std::string MISC_SharedSettingsPath() {
  std::string path;
  if (!MISC_GetPathName(path, kMaxPathChars, kBaseCommonDocuments | kFileSharedSettings))
    path.clear();
  return path;
}
