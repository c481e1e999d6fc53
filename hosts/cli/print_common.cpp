#include "hosts/cli/print_common.h"

#include <algorithm>
#include <ostream>
#include <vector>

#include "hosts/dispatch/dispatch.h"
#include "hosts/engine/eng.h"
#include "hosts/print/print_job.h"
#include "platform/spooler.h"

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

bool CheckPrintQueue(const std::string& printer, std::string& error) {
  if (printer == print::kDefaultPrinter) return true;
  plat::spool::PrinterHandle handle;
  if (plat::spool::OpenPrinter(printer, handle)) return true;
  std::vector<std::string> names;
  for (const auto& p : plat::spool::EnumPrinters()) names.push_back(p.printerName);
  std::sort(names.begin(), names.end());
  error = "no print queue named '" + printer + "'; queues: ";
  if (names.empty()) error += "none";
  for (std::size_t i = 0; i < names.size(); ++i) error += (i ? ", " : "") + names[i];
  error += " (the default queue '" + std::string(print::kDefaultPrinter) +
           "' is created on first use; add others with 'rh5k printer add')";
  return false;
}

}  // namespace rh5k::cli
