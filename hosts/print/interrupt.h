// Ctrl-C or SIGTERM while a job is drawn aborts it through the engine, so the
// driver ends the job cleanly.
#pragma once
#include <csignal>

namespace rh5k::print {

// Holds the handlers for its lifetime; the ones before come back after.
class InterruptGuard {
 public:
  InterruptGuard();
  ~InterruptGuard();
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

 private:
  struct sigaction previousInt_ {};
  struct sigaction previousTerm_ {};
};

}  // namespace rh5k::print
