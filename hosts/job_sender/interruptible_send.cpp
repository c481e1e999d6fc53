#include "hosts/job_sender/interruptible_send.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <thread>

#include "platform/unique_fd.h"

namespace rh5k::job_sender {

namespace {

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
    read_ = rh5k::platform::UniqueFd(fds[0]);
    write_ = rh5k::platform::UniqueFd(fds[1]);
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
      if (n == 1 && gSendSignal != 0) CancelJob(jobId);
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
  rh5k::platform::UniqueFd read_, write_;
  struct sigaction previousInt_ {};
  struct sigaction previousTerm_ {};
  std::thread watcher_;
};

}  // namespace

SendOutcome SendJobInterruptible(DWORD jobId, const std::string& printer, ProgressFn progress,
                                 std::string& error) {
  SendOutcome outcome;
  SendEnd end = SendEnd::kNotSent;
  {
    SendInterrupt interrupt(jobId);
    outcome.printed = SendJob(jobId, printer, progress, error, &end);
    if (!outcome.printed) outcome.signal = interrupt.Signal();
  }
  outcome.kept = end == SendEnd::kDeviceFailed;
  outcome.end = end;
  if (outcome.signal != 0 && end == SendEnd::kCanceled)
    error = "interrupted (" + std::string(outcome.signal == SIGINT ? "SIGINT" : "SIGTERM") +
            "): job " + std::to_string(jobId) + " was canceled on the printer";
  return outcome;
}

}  // namespace rh5k::job_sender
