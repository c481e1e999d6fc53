/*
 * Connects, writes, reads and hangs up on raw descriptors, turning a relative time-out into a
 * fixed deadline on the steady clock. The transfer loops try the system call first and wait in
 * WaitFor only when it would block, so they rely on non-blocking descriptors for their waiting.
 * Failures pass through ErrorFromSocketErrno into the last error, which the port monitor then
 * reads. FinishConnection is the exception: it reports nothing and leaves closing the descriptor
 * to its caller.
 */
#include "platform/ports/port_io.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include <pthread.h>

#include "platform/ports/port_monitor.h"
#include "platform/posix_error.h"

namespace rh5k::platform::ports::io {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kDrainChunk = 4096;
constexpr auto kBusyDevicePause = std::chrono::milliseconds(10);

// Clamped at 0 because poll takes a negative time-out as "wait for ever". Fractions of a
// millisecond are dropped, so the last wait may end slightly early.
int RemainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

Clock::time_point DeadlineIn(DWORD ms) { return Clock::now() + std::chrono::milliseconds(ms); }

bool Fail(DWORD error) {
  SetLastError(error);
  return false;
}

// Waits for events on fd until the deadline: 1 ready, 0 timed out, -1 error.
int WaitFor(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, RemainingMs(deadline));
    // The remaining time is computed anew on each pass, so repeated signals do not lengthen the
    // wait.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    // Ready includes a hang-up or error condition on the descriptor; the caller's next system call
    // brings out the actual error.
    return n == 0 ? 0 : 1;
  }
}

// A write to a pipe or device node whose reader is gone raises SIGPIPE; the
// port reports a broken pipe instead of ending the process.
class SigpipeBlock {
 public:
  // Notes whether a SIGPIPE was already pending before blocking it for this thread, so that the
  // destructor can tell ours from an earlier one.
  SigpipeBlock() {
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    sigpending(&pending_);
    wasPending_ = sigismember(&pending_, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe, &old_);
  }
  ~SigpipeBlock() {
    // Our own SIGPIPE must be taken off while still blocked, or restoring the mask would deliver
    // it. One that was pending before is left for its owner. The zero time-out keeps this from
    // blocking when no signal is there.
    if (raised_ && !wasPending_) {
      sigset_t pipe;
      sigemptyset(&pipe);
      sigaddset(&pipe, SIGPIPE);
      const timespec none{0, 0};
      while (sigtimedwait(&pipe, nullptr, &none) < 0 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  void Raised() { raised_ = true; }

 private:
  sigset_t old_{};
  sigset_t pending_{};
  bool wasPending_ = false;
  bool raised_ = false;
};

bool Connect(int fd, const sockaddr* address, socklen_t length, Clock::time_point deadline) {
  if (::connect(fd, address, length) == 0) return true;
  if (errno != EINPROGRESS && errno != EAGAIN) return Fail(ErrorFromSocketErrno(errno));
  const int ready = WaitFor(fd, POLLOUT, deadline);
  if (ready < 0) return Fail(ErrorFromSocketErrno(errno));
  if (ready == 0) return Fail(kErrorTimeout);
  int err = 0;
  socklen_t size = sizeof err;
  // Writability only says that the attempt has ended; SO_ERROR holds its outcome, with 0 meaning
  // connected.
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &size) != 0) return Fail(ErrorFromSocketErrno(errno));
  return err == 0 ? true : Fail(ErrorFromSocketErrno(err));
}

}  // namespace

// Also used for device nodes: opening a FIFO for writing without a reader gives ENXIO, which
// becomes kErrorNotReady. Codes not listed go to the general mapping.
DWORD ErrorFromSocketErrno(int err) {
  switch (err) {
    case ECONNREFUSED:
      return kErrorConnectionRefused;
    case EPIPE:
    case ECONNRESET:
    case ENOTCONN:
      return kErrorBrokenPipe;
    case ETIMEDOUT:
      return kErrorTimeout;
    case ENXIO:
    case ENODEV:
    case EHOSTUNREACH:
    case ENETUNREACH:
      return kErrorNotReady;
    default:
      return ErrorFromErrno(err);
  }
}

bool ConnectTcp(const std::string& host, std::uint16_t port, DWORD timeoutMs, UniqueFd& out) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0 || !found)
    return Fail(kErrorNotReady);
  const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> list(found, ::freeaddrinfo);
  // The deadline starts after the name lookup and is shared by the addresses tried. If the first
  // uses up the time, the later ones get no further wait.
  const auto deadline = DeadlineIn(timeoutMs);
  DWORD error = kErrorNotReady;
  for (const addrinfo* a = found; a; a = a->ai_next) {
    UniqueFd fd(::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol));
    if (!fd) {
      error = ErrorFromSocketErrno(errno);
      continue;
    }
    if (Connect(fd.get(), a->ai_addr, a->ai_addrlen, deadline)) {
      out = std::move(fd);
      return true;
    }
    // Keeps the reason of the latest failed address; that is what the caller sees if none
    // connects.
    error = GetLastError();
  }
  return Fail(error);
}

bool ConnectUnix(const std::string& path, DWORD timeoutMs, UniqueFd& out) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // A path that fills sun_path completely is refused too, as the terminating zero from the cleared
  // struct must still fit.
  if (path.size() >= sizeof address.sun_path) return Fail(kErrorInvalidParameter);
  std::memcpy(address.sun_path, path.data(), path.size());
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd) return Fail(ErrorFromSocketErrno(errno));
  if (!Connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address, DeadlineIn(timeoutMs)))
    return false;
  out = std::move(fd);
  return true;
}

// done grows with each accepted piece and stays valid on failure, so the caller learns how much
// was sent. A size of 0 succeeds without touching the descriptor.
bool WriteAll(int fd, bool socket, const BYTE* data, std::size_t size, DWORD timeoutMs, std::size_t& done) {
  done = 0;
  const auto deadline = DeadlineIn(timeoutMs);
  SigpipeBlock block;
  bool readyButBusy = false;
  while (done < size) {
    const ssize_t n = socket ? ::send(fd, data + done, size - done, MSG_NOSIGNAL)
                             : ::write(fd, data + done, size - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      readyButBusy = false;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      // Only write raises the signal; send suppresses it with MSG_NOSIGNAL. Marking it for a
      // socket does no harm, as the destructor then finds nothing to take.
      if (errno == EPIPE) block.Raised();
      return Fail(ErrorFromSocketErrno(errno));
    }
    // Some device drivers (the parallel port's) always poll ready and say
    // busy when written: pause instead of spinning.
    if (readyButBusy) std::this_thread::sleep_for(kBusyDevicePause);
    const int ready = WaitFor(fd, POLLOUT, deadline);
    if (ready < 0) return Fail(ErrorFromSocketErrno(errno));
    if (ready == 0) return Fail(kErrorTimeout);
    readyButBusy = true;
  }
  return true;
}

// Returns after the first successful read rather than filling the buffer: if 12 bytes are there
// and size is 4096, got is 12. End of stream is a success with got at 0.
bool ReadSome(int fd, BYTE* buffer, std::size_t size, DWORD timeoutMs, std::size_t& got) {
  got = 0;
  const auto deadline = DeadlineIn(timeoutMs);
  for (;;) {
    const ssize_t n = ::read(fd, buffer, size);
    if (n >= 0) {
      got = static_cast<std::size_t>(n);
      return true;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return Fail(ErrorFromSocketErrno(errno));
    const int ready = WaitFor(fd, POLLIN, deadline);
    if (ready < 0) return Fail(ErrorFromSocketErrno(errno));
    if (ready == 0) return Fail(kErrorTimeout);
  }
}

void FinishConnection(int fd, DWORD timeoutMs) {
  // Ending the sending side lets the peer see end of stream after the queued data. If that fails,
  // there is no working connection left to drain.
  if (::shutdown(fd, SHUT_WR) != 0) return;
  const auto deadline = DeadlineIn(timeoutMs);
  BYTE sink[kDrainChunk];
  for (;;) {
    const ssize_t n = ::read(fd, sink, sizeof sink);
    if (n > 0) continue;
    // The peer has hung up as well, so the caller can close without waiting further.
    if (n == 0) return;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return;
    if (WaitFor(fd, POLLIN, deadline) <= 0) return;
  }
}

}  // namespace rh5k::platform::ports::io
