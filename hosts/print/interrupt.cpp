/*
 * Turns SIGINT and SIGTERM into the engine's abort flag while a guard exists; its destructor
 * restores the earlier handlers before clearing the flag, so a late signal cannot set it again.
 */
#include "hosts/print/interrupt.h"

#include "hosts/engine/eng.h"

namespace rh5k::print {

namespace {
extern "C" void OnInterrupt(int) { engine::SetAbortAll(true); }
}  // namespace

InterruptGuard::InterruptGuard() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &previousInt_);
  sigaction(SIGTERM, &action, &previousTerm_);
}

InterruptGuard::~InterruptGuard() {
  sigaction(SIGINT, &previousInt_, nullptr);
  sigaction(SIGTERM, &previousTerm_, nullptr);
  engine::SetAbortAll(false);
}

}  // namespace rh5k::print
