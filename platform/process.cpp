#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>

#include "platform/system.h"
#include "platform/unique_fd.h"

extern char** environ;

namespace rh5k::platform {
namespace {

constexpr const char* kNullDevice = "/dev/null";
constexpr int kFirstUninheritedFd = 3;  // stdin, stdout and stderr are set up explicitly
constexpr DWORD kPollFallbackMs = 10;   // only where pidfd_open is missing

class SpawnActions {
 public:
  SpawnActions() { ok_ = posix_spawn_file_actions_init(&actions_) == 0; }
  ~SpawnActions() {
    if (ok_) posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;

  // Every standard stream on /dev/null and nothing else of ours inherited.
  int Hide() {
    if (!ok_) return ENOMEM;
    if (int rc = posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, kNullDevice, O_RDONLY, 0))
      return rc;
    for (int fd : {STDOUT_FILENO, STDERR_FILENO})
      if (int rc = posix_spawn_file_actions_addopen(&actions_, fd, kNullDevice, O_WRONLY, 0)) return rc;
    return posix_spawn_file_actions_addclosefrom_np(&actions_, kFirstUninheritedFd);
  }
  const posix_spawn_file_actions_t* get() const { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
  bool ok_ = false;
};

class SpawnAttributes {
 public:
  SpawnAttributes() { ok_ = posix_spawnattr_init(&attr_) == 0; }
  ~SpawnAttributes() {
    if (ok_) posix_spawnattr_destroy(&attr_);
  }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;

  // The child starts with no signal blocked and default dispositions, whatever
  // the calling thread (an application's print thread) has set.
  int CleanSignals() {
    if (!ok_) return ENOMEM;
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    if (int rc = posix_spawnattr_setsigmask(&attr_, &none)) return rc;
    if (int rc = posix_spawnattr_setsigdefault(&attr_, &all)) return rc;
    return posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  const posix_spawnattr_t* get() const { return &attr_; }

 private:
  posix_spawnattr_t attr_;
  bool ok_ = false;
};

// True once the child is reaped. ECHILD (a host that ignores SIGCHLD, or
// reaped it elsewhere) also means there is nothing left to wait for.
bool TryReap(pid_t pid, int& status, int options) {
  for (;;) {
    const pid_t rc = waitpid(pid, &status, options);
    if (rc == pid) return true;
    if (rc == 0) return false;
    if (errno == EINTR) continue;
    status = 0;
    return true;
  }
}

// Through syscall: the library's own declaration is not usable from C++ in
// every version.
int PidFdOpen(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

bool WaitWithTimeout(pid_t pid, DWORD timeoutMs, int& status) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  // A pidfd becomes readable when the child ends, so the wait needs no polling.
  const UniqueFd pidfd(PidFdOpen(pid));
  for (;;) {
    if (TryReap(pid, status, WNOHANG)) return true;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    const int waitMs = static_cast<int>(std::min<long long>(left, INT_MAX));
    if (pidfd) {
      pollfd entry{pidfd.get(), POLLIN, 0};
      ::poll(&entry, 1, waitMs);
    } else {
      Sleep(std::min<DWORD>(static_cast<DWORD>(waitMs), kPollFallbackMs));
    }
  }
}

}  // namespace

ProgramResult RunProgramHidden(const std::string& program, const std::vector<std::string>& arguments,
                               DWORD timeoutMs) {
  ProgramResult result;
  SpawnActions actions;
  SpawnAttributes attributes;
  if (int rc = actions.Hide()) {
    result.error = rc;
    return result;
  }
  if (int rc = attributes.CleanSignals()) {
    result.error = rc;
    return result;
  }

  std::vector<std::string> owned;
  owned.reserve(arguments.size() + 1);
  owned.push_back(program);
  owned.insert(owned.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  argv.reserve(owned.size() + 1);
  for (std::string& s : owned) argv.push_back(s.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  if (int rc = posix_spawn(&pid, program.c_str(), actions.get(), attributes.get(), argv.data(), environ)) {
    result.error = rc;
    return result;
  }

  int status = 0;
  const bool ended = timeoutMs == kInfinite ? TryReap(pid, status, 0)
                                            : WaitWithTimeout(pid, timeoutMs, status);
  if (!ended) {
    ::kill(pid, SIGKILL);
    TryReap(pid, status, 0);
    result.run = ProgramRun::TimedOut;
    return result;
  }
  result.run = ProgramRun::Ended;
  result.exitStatus = status;
  return result;
}

}  // namespace rh5k::platform
