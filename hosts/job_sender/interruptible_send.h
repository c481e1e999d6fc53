// Sending a job from a program a person can stop: Ctrl-C or SIGTERM while
// the job goes out cancels it on the printer instead of killing the sender
// halfway through a piece.
#pragma once
#include <string>

#include "hosts/job_sender/job_sender.h"
#include "platform/types.h"

namespace rh5k::job_sender {

// How an interruptible sending ended.
struct SendOutcome {
  bool printed = false;
  bool kept = false;  // the printer failed: the job stays in the store for a restart
  int signal = 0;     // SIGINT or SIGTERM cancelled the job while it was sent
  SendEnd end = SendEnd::kNotSent;
};

// SendJob with SIGINT and SIGTERM caught meanwhile: either cancels the job,
// the monitor finishes the piece it writes, sends the printer its cancel and
// the job leaves the store; `error` then names the signal. The handlers
// before come back afterwards.
SendOutcome SendJobInterruptible(DWORD jobId, const std::string& printer, ProgressFn progress,
                                 std::string& error);

}  // namespace rh5k::job_sender
