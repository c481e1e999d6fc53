// The monitor's place in the user's session: one monitor per user and
// desktop (a lock holding the running monitor's process id), its start at
// logon (the Run value of the registry and an XDG autostart entry), and the
// program and catalogues placed where the driver looks for them.
#pragma once
#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/unique_fd.h"

namespace rh5k::statusmon {

// The Run key and value of the logon registration.
inline constexpr std::string_view kRunKey = "software\\microsoft\\windows\\currentversion\\run";
inline constexpr std::string_view kRunValue = "Tanu4k";
inline constexpr std::string_view kAutostartFileName = "Tanu4k.desktop";

// The lock of the monitor of this user on this desktop ($WAYLAND_DISPLAY,
// else $DISPLAY, else "terminal"), in the data root's Locks folder.
std::string MonitorLockPath();

// Held by the running monitor for as long as it runs.
class MonitorLock {
 public:
  // Null when another monitor holds the lock (or it cannot be had; error says).
  static std::unique_ptr<MonitorLock> Acquire(std::string& error);
  ~MonitorLock() = default;
  MonitorLock(const MonitorLock&) = delete;
  MonitorLock& operator=(const MonitorLock&) = delete;
  explicit MonitorLock(rh5k::platform::UniqueFd fd) : fd_(std::move(fd)) {}

 private:
  rh5k::platform::UniqueFd fd_;
};

// The process id of the monitor running on this desktop, 0 when none (or
// the lock's holder is not this program).
pid_t RunningMonitor();

// Asks the running monitor to end (SIGTERM) and waits for it to let go of
// its lock. True when none runs any more.
bool EndRunningMonitor();

// The absolute path of this program, empty when it cannot be had.
std::string ProgramPath();

// $XDG_CONFIG_HOME/autostart/Tanu4k.desktop (XDG_CONFIG_HOME defaults to
// ~/.config); empty when neither is set.
std::string AutostartFilePath();

// One argument of a desktop entry's Exec key, quoted where the desktop-entry
// rules want it and escaped for the key file. False for text no Exec line
// can carry (a line break).
bool DesktopExecArgument(std::string_view argument, std::string& out);

// "install": places the program (a link "Tanu4ksm.exe" in the system folder)
// and the shipped catalogues, writes the Run value and the autostart entry.
// False with a message when a step failed.
bool InstallForLogon(std::string& error);

// "uninstall": ends the running monitor, removes the Run value and the
// autostart entry. False with a message when a step failed.
bool UninstallForLogon(std::string& error);

}  // namespace rh5k::statusmon
