// Pieces the printing commands share: settling options that exclude each
// other, Ctrl-C during a job, and handing a finished job to the printer.
#pragma once
#include <csignal>
#include <string>

#include "hosts/cli/command.h"
#include "platform/types.h"
#include "settings/record.h"

namespace rh5k::cli {

// The queue a print goes to: the default queue (created on first use) or one
// that exists. Any other name is refused with the list of queues, so a typo
// does not print into a new queue nobody reads.
bool CheckPrintQueue(const std::string& printer, std::string& error);

// Ctrl-C aborts the job through the engine, so the driver ends it cleanly.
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

// How handing a job to the printer ended.
struct SendOutcome {
  bool printed = false;
  bool kept = false;  // the printer failed: the job stays in the store for a restart
  int signal = 0;     // SIGINT or SIGTERM cancelled the job while it was sent
};

// Hands the finished job to the printer's device through the language
// monitor, showing how much went out on a terminal; command names the
// command in those lines. Ctrl-C or SIGTERM meanwhile cancels the job: the
// monitor finishes the piece it writes, sends the printer its cancel and the
// job leaves the store.
SendOutcome SendToPrinter(DWORD jobId, const std::string& printer, bool showProgress, Io io,
                          const std::string& command, std::string& error);

// The message of a send that failed: the cause, and how to send a kept job again.
std::string SendFailureText(DWORD jobId, const SendOutcome& sent, const std::string& error);
// The exit status of a command whose send failed: 128 + the signal that
// cancelled it, else kExitFailure.
int SendFailureExit(const SendOutcome& sent);

}  // namespace rh5k::cli
