/*
 * Finds a program on the PATH, spawns Xvfb with the write end of a pipe as its descriptor 3, and
 * reads the display number back from that pipe, which doubles as the wait for readiness. The
 * child's pid is the state the methods share: Start sets it, and Running and Stop put it back to
 * -1 once the child has been reaped.
 */
#include "support/xvfb.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

extern char** environ;

namespace rh5k::test {

namespace {
constexpr int kDisplayFd = 3;  // where Xvfb writes the display number it took
}

std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  const std::string dirs = path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    // After the last colon find gives npos; min turns that into size(), so start then passes the
    // end and the loop stops.
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::filesystem::path candidate = std::filesystem::path(dirs.substr(start, end - start)) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    start = end + 1;
  }
  return {};
}

bool Xvfb::Start(const std::string& screen) {
  const std::string program = FindProgram("Xvfb");
  if (program.empty()) return false;
  int fds[2];
  if (::pipe(fds) != 0) return false;
  // -noreset: a server that starts over when its last client leaves would
  // refuse the connection that follows.
  std::vector<std::string> args = {program, "-displayfd", std::to_string(kDisplayFd), "-screen", "0",
                                   screen,  "-nolisten",  "tcp",                      "-noreset"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], kDisplayFd);
  const int rc = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    pid_ = -1;
    return false;
  }
  // The number comes once the server accepts connections.
  std::string number;
  // The parent's write end is closed by now, so a server that dies early gives end of file here
  // instead of a read that blocks forever.
  char ch = 0;
  while (::read(fds[0], &ch, 1) == 1 && ch != '\n') number += ch;
  ::close(fds[0]);
  if (number.empty()) {
    Stop();
    return false;
  }
  display_ = ":" + number;
  return true;
}

bool Xvfb::Running() {
  if (pid_ <= 0) return false;
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) != pid_) return true;
  // The child is reaped, so Stop must not signal a pid the system may reuse.
  pid_ = -1;
  return false;
}

void Xvfb::Stop() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
}

}  // namespace rh5k::test
