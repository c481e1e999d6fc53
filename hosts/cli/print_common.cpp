/*
 * Runs one send for a printing command and turns its outcome into progress lines, a failure
 * message and an exit status. SendFailureText and SendFailureExit both work from the SendOutcome
 * that SendToPrinter returned.
 */
#include "hosts/cli/print_common.h"

#include <ostream>

namespace rh5k::cli {

namespace {

constexpr int kSignalExitBase = 128;

}  // namespace

SendOutcome SendToPrinter(DWORD jobId, const std::string& printer, bool showProgress, Io io,
                          const std::string& command, std::string& error) {
  job_sender::ProgressFn progress;
  if (showProgress) {
    progress = [&](const job_sender::SendProgress& p) {
      if (p.waiting)
        io.err << "\r" << command << ": waiting for earlier jobs of " << printer << std::flush;
      else
        io.err << "\r" << command << ": sent " << p.sent << " of " << p.total << " bytes to " << printer
               << (p.restarts ? " (restarted)" : "") << std::flush;
    };
  }
  const SendOutcome outcome = job_sender::SendJobInterruptible(jobId, printer, progress, error);
  // The progress lines end without a newline and overwrite each other through \r, so this moves
  // later output onto a fresh line.
  if (showProgress) io.err << "\n";
  return outcome;
}

std::string SendFailureText(DWORD jobId, const SendOutcome& sent, const std::string& error) {
  if (!sent.kept) return error;
  const std::string id = std::to_string(jobId);
  return error + "; job " + id + " is kept: 'rh5k restart " + id + "' sends it again";
}

int SendFailureExit(const SendOutcome& sent) {
  // A cancel by SIGINT (2) gives 130, one by SIGTERM (15) gives 143.
  return sent.signal != 0 ? kSignalExitBase + sent.signal : kExitFailure;
}

}  // namespace rh5k::cli
