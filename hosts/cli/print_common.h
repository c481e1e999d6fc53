// Handing a finished job to the printer, as the printing commands share it.
#pragma once
#include <string>

#include "hosts/cli/command.h"
#include "hosts/job_sender/interruptible_send.h"
#include "platform/types.h"

namespace rh5k::cli {

using job_sender::SendOutcome;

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
