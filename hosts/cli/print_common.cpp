#include "hosts/cli/print_common.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ostream>
#include <thread>
#include <vector>

#include "hosts/job_sender/job_sender.h"
#include "hosts/engine/eng.h"
#include "hosts/print/print_job.h"
#include "platform/spooler.h"
#include "platform/unique_fd.h"

namespace rh5k::cli {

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

namespace {

constexpr int kSignalExitBase = 128;

std::atomic<int> gSendSignal{0};
std::atomic<int> gSendPipe{-1};

extern "C" void OnSendSignal(int signal) {
  int none = 0;
  gSendSignal.compare_exchange_strong(none, signal);
  const int saved = errno;
  const int fd = gSendPipe.load();
  const char byte = 1;
  if (fd >= 0 && ::write(fd, &byte, 1) < 0) {
    // nothing to do in a handler; the flag alone still tells
  }
  errno = saved;
}

// While a job goes to the printer, Ctrl-C and SIGTERM cancel it through the
// spooler store, which the monitor and the sending look at between pieces;
// the signal handler only wakes the thread that does it.
class SendInterrupt {
 public:
  explicit SendInterrupt(DWORD jobId) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;  // signals then act as they did
    read_ = plat::UniqueFd(fds[0]);
    write_ = plat::UniqueFd(fds[1]);
    gSendSignal = 0;
    gSendPipe = write_.get();
    struct sigaction action {};
    action.sa_handler = OnSendSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &previousInt_);
    sigaction(SIGTERM, &action, &previousTerm_);
    watcher_ = std::thread([this, jobId] {
      char byte = 0;
      ssize_t n;
      do {
        n = ::read(read_.get(), &byte, 1);
      } while (n < 0 && errno == EINTR);
      if (n == 1 && gSendSignal != 0) job_sender::CancelJob(jobId);
    });
  }
  ~SendInterrupt() {
    if (!watcher_.joinable()) return;
    sigaction(SIGINT, &previousInt_, nullptr);
    sigaction(SIGTERM, &previousTerm_, nullptr);
    gSendPipe = -1;
    write_.reset();  // the watcher reads the end of the pipe and stops
    watcher_.join();
  }
  SendInterrupt(const SendInterrupt&) = delete;
  SendInterrupt& operator=(const SendInterrupt&) = delete;
  int Signal() const { return gSendSignal; }

 private:
  plat::UniqueFd read_, write_;
  struct sigaction previousInt_ {};
  struct sigaction previousTerm_ {};
  std::thread watcher_;
};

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
  SendOutcome outcome;
  job_sender::SendEnd end = job_sender::SendEnd::kNotSent;
  {
    SendInterrupt interrupt(jobId);
    outcome.printed = job_sender::SendJob(jobId, printer, progress, error, &end);
    if (!outcome.printed) outcome.signal = interrupt.Signal();
  }
  if (showProgress) io.err << "\n";
  outcome.kept = end == job_sender::SendEnd::kDeviceFailed;
  if (outcome.signal != 0 && end == job_sender::SendEnd::kCanceled)
    error = "interrupted (" + std::string(outcome.signal == SIGINT ? "SIGINT" : "SIGTERM") +
            "): job " + std::to_string(jobId) + " was canceled on the printer";
  return outcome;
}

std::string SendFailureText(DWORD jobId, const SendOutcome& sent, const std::string& error) {
  if (!sent.kept) return error;
  const std::string id = std::to_string(jobId);
  return error + "; job " + id + " is kept: 'rh5k restart " + id + "' sends it again";
}

int SendFailureExit(const SendOutcome& sent) {
  return sent.signal != 0 ? kSignalExitBase + sent.signal : kExitFailure;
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
