// An X server of a suite's own: Xvfb picks a free display number itself and
// writes it to a pipe, so suites started side by side never share a server.
#pragma once
#include <sys/types.h>

#include <string>

namespace rh5k::test {

// The program's full path from PATH; empty when it is not there.
std::string FindProgram(const std::string& name);

class Xvfb {
 public:
  Xvfb() = default;
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;
  ~Xvfb() { Stop(); }

  // Starts Xvfb with one screen of `screen` (e.g. "1024x768x24"); false when
  // Xvfb is missing or does not come up. The display is ready once this returns.
  bool Start(const std::string& screen);
  void Stop();
  // Whether the server is still running (it may end on its own).
  bool Running();
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace rh5k::test
