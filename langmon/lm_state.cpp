/*
 * Holds the process-wide Monitor and the replaceable clock, both created on first use, and
 * implements the auto-reset event. A Set without a waiter is remembered, but several in a row
 * release just one Wait.
 */
#include "langmon/lm_state.h"

#include <utility>

#include "platform/system.h"

namespace rh5k::langmon {

namespace {

struct Clock {
  std::function<void(DWORD)> sleep;
  std::function<DWORD()> tick;
};

Clock& TheClock() {
  static Clock clock;
  return clock;
}

}  // namespace

void AutoResetEvent::Set() {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    signalled_ = true;
  }
  cv_.notify_one();
}

void AutoResetEvent::Wait() {
  std::unique_lock<std::mutex> hold(mutex_);
  // The predicate covers both a signal given before the wait began and a spurious wake-up.
  cv_.wait(hold, [this] { return signalled_; });
  signalled_ = false;
}

Monitor& Instance() {
  static Monitor monitor;
  return monitor;
}

void LM_Sleep(DWORD milliseconds) {
  if (TheClock().sleep) {
    TheClock().sleep(milliseconds);
    return;
  }
  rh5k::platform::Sleep(milliseconds);
}

DWORD LM_Tick() { return TheClock().tick ? TheClock().tick() : rh5k::platform::GetTickCount(); }

// Passing empty functions brings back the platform's own sleep and tick.
void LM_SetClockForTesting(std::function<void(DWORD)> sleep, std::function<DWORD()> tick) {
  TheClock().sleep = std::move(sleep);
  TheClock().tick = std::move(tick);
}

void LM_ResetForTesting() {
  Monitor& m = Instance();
  // The mutex is not recursive, so the caller must not already hold it.
  std::lock_guard<std::mutex> hold(m.lock);
  m.ports.clear();
  m.statusFile.clear();
  m.portType = kPortOther;
  m.simulate = false;
  m.jobInProgress = false;
  m.printerName.clear();
  m.jobId = 0;
  m.stream = StreamState{};
  m.status = StatusState{};
  m.lastStatusSent.clear();
  m.capture.reset();
}

}  // namespace rh5k::langmon
