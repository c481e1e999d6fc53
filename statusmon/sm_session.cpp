/*
 * Keeps one monitor per user and desktop and registers the program to start at logon. An flock on
 * the lock file says whether a monitor runs; the process id inside only says whom to signal, and
 * is used only while the lock is held. Ending a monitor therefore means signalling that id and
 * waiting for the lock to come free. Installing stops at the first failed step and keeps what
 * earlier steps placed, while uninstalling goes through all its steps and reports failure at the
 * end.
 */
#include "statusmon/sm_session.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "foundation/log.h"
#include "foundation/paths.h"
#include "platform/folders.h"
#include "platform/registry.h"
#include "platform/system.h"

namespace rh5k::statusmon {

namespace {

namespace fs = std::filesystem;
using rh5k::platform::UniqueFd;

constexpr std::string_view kLockPrefix = "Tanu4ksm.";
constexpr std::string_view kLockSuffix = ".lock";
constexpr std::string_view kNoDesktop = "terminal";
constexpr std::string_view kProgramName = "Tanu4ksm";
constexpr std::string_view kCataloguePrefix = "Tanusm";
constexpr std::string_view kCatalogueExt = ".ini";
constexpr mode_t kLockFileMode = 0600;
// How long uninstall waits for the running monitor to end.
constexpr DWORD kEndWaitMs = 5000;
constexpr DWORD kEndPollMs = 50;
// Characters that make a desktop-entry Exec argument need quotes, and those
// that need a backslash inside the quotes.
constexpr std::string_view kExecReserved = " \t\n\"'\\><~|&;$*?#()`";
constexpr std::string_view kExecEscaped = "\"`$\\";

// A lock name may hold only these; others become '_'.
std::string SafeName(std::string_view text) {
  // Replacing '/' matters most: a WAYLAND_DISPLAY given as a path, such as
  // "/run/user/1000/wayland-0", becomes "_run_user_1000_wayland-0" and stays one file name inside
  // the Locks folder.
  std::string out;
  for (char ch : text) {
    const bool safe = (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
                      ch == '-' || ch == '.';
    out.push_back(safe ? ch : '_');
  }
  return out;
}

// WAYLAND_DISPLAY is asked first because a Wayland session often sets DISPLAY too, for X programs.
// A variable set to nothing counts as unset.
std::string Desktop() {
  for (const char* name : {"WAYLAND_DISPLAY", "DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value && *value) return value;
  }
  return std::string(kNoDesktop);
}

std::string ReadLink(const std::string& path) {
  std::error_code ec;
  const fs::path target = fs::read_symlink(path, ec);
  return ec ? std::string() : target.string();
}

// The lock's holder is this program (any build of it, or the same file).
bool IsOurProgram(pid_t pid) {
  const std::string exe = ReadLink("/proc/" + std::to_string(pid) + "/exe");
  if (exe.empty()) return false;
  return exe == ProgramPath() || fs::path(exe).filename() == kProgramName;
}

// True when somebody holds the lock file now.
bool LockHeld(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd) return false;
  // A shared lock is refused only while someone holds the exclusive one, so two probes at once do
  // not take each other for a monitor. When it is granted, closing the descriptor on return gives
  // it back.
  if (::flock(fd.get(), LOCK_SH | LOCK_NB) == 0) return false;
  return errno == EWOULDBLOCK;
}

std::string SelectorPath(DWORD selector) {
  std::string path;
  if (!MISC_GetPathName(path, kMaxPathChars, selector)) return {};
  return path;
}

// Points the link at the program; a link (ours or stale) is replaced, a
// real program someone placed there is left alone.
bool PlaceProgramLink(const std::string& link, const std::string& program, std::string& error) {
  // symlink_status looks at the link itself, so a link whose target has gone is still seen as a
  // link and replaced.
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(link, ec);
  if (fs::exists(st) && !fs::is_symlink(st)) return true;
  if (fs::is_symlink(st) && ReadLink(link) == program) return true;
  // The new link is made under a second name and renamed over the old one, so an existing path
  // does not vanish in between. A leftover from an interrupted run is removed first, as
  // create_symlink fails on an existing name.
  const std::string temporary = link + ".new";
  fs::remove(temporary, ec);
  fs::create_symlink(program, temporary, ec);
  if (!ec) fs::rename(temporary, link, ec);
  if (ec) {
    fs::remove(temporary, ec);
    error = "cannot link " + link + " to " + program + ": " + ec.message();
    return false;
  }
  return true;
}

// The catalogues shipped next to the program go to the system folder,
// where a catalogue already there (perhaps edited) is kept.
bool PlaceCatalogues(const std::string& program, const std::string& systemDir, std::string& error) {
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(program).parent_path(), ec)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(kCataloguePrefix) || !name.ends_with(kCatalogueExt) || !entry.is_regular_file()) continue;
    const fs::path target = fs::path(systemDir) / name;
    // When the program already sits in the system folder, each catalogue is its own target and is
    // skipped here.
    if (fs::exists(target)) continue;
    std::error_code copyError;
    fs::copy_file(entry.path(), target, copyError);
    if (copyError) {
      error = "cannot install " + target.string() + ": " + copyError.message();
      return false;
    }
    LOG_Print(1, "catalogue %s installed", target.c_str());
  }
  return true;
}

bool WriteAutostart(const std::string& program, std::string& error) {
  const std::string path = AutostartFilePath();
  if (path.empty()) {
    error = "no autostart folder: neither XDG_CONFIG_HOME nor HOME is set";
    return false;
  }
  std::string exec;
  std::string quoted;
  // The data root the monitor was installed for goes with it to the session.
  if (const char* root = std::getenv("RH5K_ROOT"); root && *root) {
    if (!DesktopExecArgument(std::string("RH5K_ROOT=") + rh5k::platform::DataRoot(), quoted)) {
      error = "the data root's path cannot go into an autostart entry";
      return false;
    }
    exec = "env " + quoted + " ";
  }
  if (!DesktopExecArgument(program, quoted)) {
    error = "the program's path cannot go into an autostart entry";
    return false;
  }
  exec += quoted;
  std::error_code ec;
  // A failure here is not tested by itself; the file below then cannot be opened, and the stream's
  // state reports it.
  fs::create_directories(fs::path(path).parent_path(), ec);
  const std::string temporary = path + ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=MFP Status Monitor\n"
           "Comment=Shows the printer's state and lets you continue or delete a held job\n"
           "Exec=" << exec << "\n"
           "Terminal=false\n"
           "NoDisplay=true\n";
    // Closing flushes the buffer, so a full disk shows in the stream's state before the rename
    // puts the file in place.
    out.close();
    if (!out) {
      error = "cannot write " + temporary;
      fs::remove(temporary, ec);
      return false;
    }
  }
  fs::rename(temporary, path, ec);
  if (ec) {
    error = "cannot write " + path + ": " + ec.message();
    fs::remove(temporary, ec);
    return false;
  }
  return true;
}

}  // namespace

std::string MonitorLockPath() {
  const std::string locks = rh5k::platform::KnownFolder(rh5k::platform::Folder::Locks);
  if (locks.empty()) return {};
  // For user 1000 with only DISPLAY=":0" the name is "Tanu4ksm.1000._0.lock".
  return locks + "/" + std::string(kLockPrefix) + std::to_string(::getuid()) + "." + SafeName(Desktop()) +
         std::string(kLockSuffix);
}

std::unique_ptr<MonitorLock> MonitorLock::Acquire(std::string& error) {
  const std::string path = MonitorLockPath();
  if (path.empty()) {
    error = "no folder for the monitor's lock";
    return nullptr;
  }
  // Opened without O_TRUNC, since until the lock is won the content belongs to the running
  // monitor. O_CLOEXEC keeps a program started from here from inheriting the descriptor and
  // holding the lock after the monitor ends.
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, kLockFileMode));
  if (!fd) {
    error = "cannot open " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    error = errno == EWOULDBLOCK ? "a status monitor runs already" : std::string(std::strerror(errno));
    return nullptr;
  }
  const std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd.get(), 0) != 0 || ::pwrite(fd.get(), pid.data(), pid.size(), 0) != ssize_t(pid.size())) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  // The descriptor moves into the object, so the lock lasts until that is destroyed or the process
  // ends, even by a crash; the file itself stays.
  return std::make_unique<MonitorLock>(std::move(fd));
}

pid_t RunningMonitor() {
  const std::string path = MonitorLockPath();
  // The lock is tested before the file is read: a file left by a monitor that has ended still
  // holds its old id, which may belong to another process by now.
  if (path.empty() || !LockHeld(path)) return 0;
  std::ifstream in(path);
  long pid = 0;
  // kill() takes 0 and negative numbers as process groups, so only a positive id may leave here;
  // the own id is excluded so that a monitor does not signal itself.
  if (!(in >> pid) || pid <= 0 || pid == ::getpid()) return 0;
  return IsOurProgram(static_cast<pid_t>(pid)) ? static_cast<pid_t>(pid) : 0;
}

bool EndRunningMonitor() {
  const pid_t pid = RunningMonitor();
  if (pid == 0) return true;
  LOG_Print(1, "PostMessage WM_QUIT");
  // ESRCH means the monitor ended between the lookup and the signal, which is the wanted result.
  if (::kill(pid, SIGTERM) != 0) return errno == ESRCH;
  const std::string path = MonitorLockPath();
  // At 50 ms a step this looks up to 100 times in 5 seconds; the look after the loop covers a
  // release during the last sleep.
  for (DWORD waited = 0; waited < kEndWaitMs; waited += kEndPollMs) {
    if (!LockHeld(path)) return true;
    rh5k::platform::Sleep(kEndPollMs);
  }
  return !LockHeld(path);
}

std::string ProgramPath() {
  std::error_code ec;
  const fs::path self = fs::canonical("/proc/self/exe", ec);
  return ec ? std::string() : self.string();
}

std::string AutostartFilePath() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::string base;
  if (config && *config == '/') {
    base = config;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = std::string(home) + "/.config";
  } else {
    return {};
  }
  return base + "/autostart/" + std::string(kAutostartFileName);
}

// Works in two passes, quoting for Exec first and escaping for the key file second, since the
// second must also double the backslashes the first adds: a$b becomes "a\$b" and then "a\\$b". A
// false result leaves out empty.
bool DesktopExecArgument(std::string_view argument, std::string& out) {
  out.clear();
  if (argument.find_first_of("\n\r") != std::string_view::npos) return false;
  const bool quote = argument.empty() || argument.find_first_of(kExecReserved) != std::string_view::npos;
  std::string exec;
  if (quote) exec.push_back('"');
  for (char ch : argument) {
    if (quote && kExecEscaped.find(ch) != std::string_view::npos) exec.push_back('\\');
    if (ch == '%') exec.push_back('%');  // not a field code
    exec.push_back(ch);
  }
  if (quote) exec.push_back('"');
  // The key file's own escapes come on top of the Exec quoting.
  for (char ch : exec) {
    if (ch == '\\') {
      out += "\\\\";
    } else if (ch == '\t') {
      out += "\\t";
    } else {
      out.push_back(ch);
    }
  }
  return true;
}

bool InstallForLogon(std::string& error) {
  LOG_FUNCTION();
  const std::string program = ProgramPath();
  if (program.empty()) {
    error = "cannot find this program's own path";
    return false;
  }
  const std::string inSystem = SelectorPath(kBaseSystem | kFileStatusMonitor);
  const std::string systemDir = SelectorPath(kBaseSystem | kFileDirectory);
  if (inSystem.empty() || systemDir.empty()) {
    error = "no system folder in the data root";
    return false;
  }
  if (!PlaceProgramLink(inSystem, program, error) || !PlaceCatalogues(program, systemDir, error)) return false;

  // The driver finds the program in the system folder, else in the driver folder.
  std::string registered;
  // The Run value gets the path where the driver looks, while the autostart entry gets the
  // program's real path. With neither file there, the Run value is left as it was and the
  // autostart entry is still written.
  if (MISC_FileExists(inSystem)) {
    registered = inSystem;
  } else if (const std::string inDriver = SelectorPath(kBaseDriver | kFileStatusMonitorAlt);
             !inDriver.empty() && MISC_FileExists(inDriver)) {
    registered = inDriver;
  }
  if (!registered.empty()) {
    rh5k::platform::RegKey run;
    if (rh5k::platform::RegCreateKey(nullptr, kRunKey, run) != rh5k::platform::kErrorSuccess ||
        rh5k::platform::RegSetString(run, kRunValue, registered) != rh5k::platform::kErrorSuccess) {
      error = "cannot write the registry's Run value";
      return false;
    }
  }
  return WriteAutostart(program, error);
}

bool UninstallForLogon(std::string& error) {
  LOG_FUNCTION();
  // error keeps the text of the last step that failed; the link and the catalogues stay in the
  // system folder.
  bool ok = true;
  if (!EndRunningMonitor()) {
    error = "the running status monitor did not end";
    ok = false;
  }
  rh5k::platform::RegKey run;
  if (rh5k::platform::RegOpenKey(nullptr, kRunKey, run) == rh5k::platform::kErrorSuccess) {
    const LONG rc = rh5k::platform::RegDeleteValue(run, kRunValue);
    if (rc != rh5k::platform::kErrorSuccess && rc != rh5k::platform::kErrorFileNotFound) {
      error = "cannot remove the registry's Run value";
      ok = false;
    }
  }
  const std::string autostart = AutostartFilePath();
  std::error_code ec;
  // remove() returns false without an error code for a missing file; only a set code is a failure.
  if (!autostart.empty() && !fs::remove(autostart, ec) && ec) {
    error = "cannot remove " + autostart + ": " + ec.message();
    ok = false;
  }
  return ok;
}

}  // namespace rh5k::statusmon
