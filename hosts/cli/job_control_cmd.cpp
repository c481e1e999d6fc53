// rh5k cancel and rh5k restart: job controls on jobs of the spooler store.
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "hosts/cli/command.h"
#include "hosts/cli/print_common.h"
#include "hosts/job_sender/printer_queues.h"
#include "platform/spooler.h"

namespace rh5k::cli {

namespace {

namespace spool = rh5k::platform::spool;

constexpr std::string_view kCancelUsage =
    "usage: rh5k cancel JOBID...\n"
    "\n"
    "Cancels jobs of the spooler store: each is marked as being deleted, so a\n"
    "driver still writing it stops, a printer still receiving it is told to\n"
    "cancel it, and the job ends as deleted. 'rh5k jobs' shows the ids.\n"
    "\n"
    "options:\n"
    "  -h, --help         this help\n";

constexpr std::string_view kRestartUsage =
    "usage: rh5k restart JOBID...\n"
    "\n"
    "Prints jobs of the spooler store again from the start. A job the printer\n"
    "is receiving is cancelled there and sent again from its first page; any\n"
    "other job of a printer with a device (one kept after the printer failed,\n"
    "say) is sent to it now. 'rh5k jobs' shows the ids.\n"
    "\n"
    "options:\n"
    "  -h, --help         this help\n";

// The highest id accepted, the largest positive 32-bit signed number; ParseJobId refuses anything
// above it.
constexpr DWORD kMaxJobId = 0x7FFFFFFF;
constexpr DWORD kDecimalBase = 10;

// What differs between cancel and restart; RunControl does the rest for both. Without a follow-up
// function the command is finished once the store has accepted it.
struct Control {
  std::string_view name;
  std::string_view usage;
  spool::JobCommand command;
  std::string_view done;  // what the job is now
  // Runs after the command took; the exit status of the job's part.
  int (*then)(DWORD id, Io io) = nullptr;
};

// A restarted job nobody sends goes to its printer now; one being sent is
// started over by its sender.
int SendRestarted(DWORD id, Io io) {
  std::string printer, error;
  if (!job_sender::RestartedJobToSend(id, printer)) {
    io.out << "job " << id << ": restarting\n";
    return kExitOk;
  }
  // Progress is shown only when the error stream is a terminal, so a redirected log stays free of
  // it.
  const bool showProgress = ::isatty(STDERR_FILENO) != 0;
  const SendOutcome sent = SendToPrinter(id, printer, showProgress, io, "rh5k restart", error);
  if (!sent.printed) {
    io.err << "rh5k restart: " << SendFailureText(id, sent, error) << "\n";
    // The status comes from the outcome of the sending and may lie above kExitUsage, which
    // RunControl takes as the sign to stop.
    return SendFailureExit(sent);
  }
  io.out << "job " << id << ": printed on " << printer << "\n";
  return kExitOk;
}

// A job id: decimal digits only, 1 to kMaxJobId.
bool ParseJobId(std::string_view text, DWORD& id) {
  if (text.empty()) return false;
  // Wider than the id, so the range check below sees the true value: before each step it is at
  // most kMaxJobId, and ten times that plus 9 still fits.
  std::uint64_t value = 0;
  for (char ch : text) {
    if (ch < '0' || ch > '9') return false;
    value = value * kDecimalBase + std::uint64_t(ch - '0');
    if (value > kMaxJobId) return false;
  }
  id = static_cast<DWORD>(value);
  // Zero passes the digit loop, as "0" or "000", and is refused here. Leading zeros are otherwise
  // harmless: "007" is job 7.
  return id != 0;
}

// Works in two passes: all ids are parsed first, then the command is given to each job in the
// order typed. A help flag anywhere among the words wins over both.
int RunControl(const Control& c, const std::vector<std::string>& args, Io io) {
  for (const std::string& a : args) {
    if (a == "-h" || a == "--help") {
      io.out << c.usage;
      return kExitOk;
    }
  }
  std::vector<DWORD> ids;
  for (const std::string& a : args) {
    DWORD id = 0;
    if (!ParseJobId(a, id)) {
      io.err << "rh5k " << c.name << ": '" << a << "' is not a job id\n" << c.usage;
      // Returning here means one mistyped id leaves every job untouched: "cancel 4 x" does not
      // cancel job 4.
      return kExitUsage;
    }
    ids.push_back(id);
  }
  if (ids.empty()) {
    io.err << "rh5k " << c.name << ": expects one or more job ids\n" << c.usage;
    return kExitUsage;
  }
  int status = kExitOk;
  for (DWORD id : ids) {
    // A handle without a queue reaches every queue's jobs.
    if (spool::SetJobCommand(spool::PrinterHandle{}, id, c.command)) {
      // With no follow-up step the word in the table is the whole report. A follow-up step writes
      // its own lines, and its status counts towards the result.
      if (!c.then) {
        io.out << "job " << id << ": " << c.done << "\n";
        continue;
      }
      const int sent = c.then(id, io);
      if (sent > kExitUsage) return sent;  // a signal ended it: nothing more goes
      // The first failure is kept; a later job that goes well does not reset it.
      if (sent != kExitOk && status == kExitOk) status = sent;
      continue;
    }
    // The store's invalid-parameter error is reported as an id it does not know; other errors are
    // shown by number.
    if (rh5k::platform::GetLastError() == rh5k::platform::kErrorInvalidParameter) {
      io.err << "rh5k " << c.name << ": no job " << id << "\n";
      // An unknown id sets the usage status even after an earlier failure, while the branch below
      // only replaces success. With one unknown id and one job that could not be changed, the
      // result is kExitUsage in either order.
      status = kExitUsage;
    } else {
      io.err << "rh5k " << c.name << ": job " << id << " could not be changed (error "
             << rh5k::platform::GetLastError() << ")\n";
      if (status == kExitOk) status = kExitFailure;
    }
  }
  return status;
}

}  // namespace

int RunCancel(const std::vector<std::string>& args, Io io) {
  // No follow-up function: marking the job is all this command does, and it reports "job 7:
  // deleting".
  return RunControl({"cancel", kCancelUsage, spool::JobCommand::Cancel, "deleting"}, args, io);
}

int RunRestart(const std::vector<std::string>& args, Io io) {
  return RunControl({"restart", kRestartUsage, spool::JobCommand::Restart, "restarting", SendRestarted},
                    args, io);
}

}  // namespace rh5k::cli
