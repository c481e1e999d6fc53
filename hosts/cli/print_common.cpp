#include "hosts/cli/print_common.h"

#include <ostream>

#include "hosts/dispatch/dispatch.h"
#include "hosts/engine/eng.h"

namespace rh5k::cli {

bool SettleNupAndTwoColour(ENVIRONMENT& record, bool twoColourAsked, std::string& error) {
  if (record.Get(fld::NUP) <= 1 || record.Get(fld::TwinColorEnable) == 0) return true;
  if (twoColourAsked) {
    error = "number-up and two-colour printing (TwinColor=true) exclude each other";
    return false;
  }
  record.Set(fld::TwinColorEnable, 0);
  return true;
}

namespace {
extern "C" void OnInterrupt(int) { eng::SetAbortAll(true); }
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
  eng::SetAbortAll(false);
}

bool SendToPrinter(DWORD jobId, const std::string& printer, bool showProgress, Io io,
                   const std::string& command, std::string& error) {
  dispatch::ProgressFn progress;
  if (showProgress) {
    progress = [&](const dispatch::SendProgress& p) {
      if (p.waiting)
        io.err << "\r" << command << ": waiting for earlier jobs of " << printer << std::flush;
      else
        io.err << "\r" << command << ": sent " << p.sent << " of " << p.total << " bytes to " << printer
               << (p.restarts ? " (restarted)" : "") << std::flush;
    };
  }
  const bool sent = dispatch::SendJob(jobId, printer, progress, error);
  if (showProgress) io.err << "\n";
  return sent;
}

}  // namespace rh5k::cli
