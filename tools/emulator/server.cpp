/*
 * Accepts connections on a TCP port, a Unix stream socket or both, and runs a Session over each
 * one's bytes. Open has to succeed before Run, which polls the listeners and passes one accepted
 * connection at a time to Serve, so a single JobOutput receives the jobs of all of them in turn.
 * Serve loops over sending the session's replies, waiting, reading no more than the session
 * allows, and letting its time pass. No poll here lasts longer than kPollMs, which is how the
 * loops come to notice the stop flag.
 */
#include "tools/emulator/server.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <vector>

#include "tools/emulator/job_output.h"
#include "tools/emulator/session.h"
#include "platform/unique_fd.h"

namespace rh5k::emulator {

namespace {

// How often a wait looks at the stop flag.
constexpr int kPollMs = 200;
constexpr int kBacklog = 4;

using Fd = rh5k::platform::UniqueFd;

std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }

// The cast drops the fraction of a millisecond, so one is added back to keep poll from waking just
// before the deadline: 37.6 ms left gives 37, then 38. Without a deadline, or with 200 ms or more
// to go, the wait is kPollMs.
int MsUntil(std::optional<Clock::time_point> at) {
  if (!at) return kPollMs;
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(*at - Clock::now()).count();
  if (left <= 0) return 0;
  return left < kPollMs ? static_cast<int>(left) + 1 : kPollMs;
}

// One send may take only part of the bytes, so the loop goes on from where it stopped.
// MSG_NOSIGNAL turns a closed peer into a false return instead of a SIGPIPE that would end the
// process. With nothing to send it returns true at once, which Serve relies on in each pass.
bool SendAll(int fd, const std::vector<std::uint8_t>& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

std::string PeerName(const sockaddr_storage& addr) {
  char host[NI_MAXHOST] = "", port[NI_MAXSERV] = "";
  if (getnameinfo(reinterpret_cast<const sockaddr*>(&addr), sizeof addr, host, sizeof host, port,
                  sizeof port, NI_NUMERICHOST | NI_NUMERICSERV) != 0)
    return "tcp";
  return std::string("tcp ") + host + ":" + port;
}

}  // namespace

Server::Server(ServerOptions options, std::ostream& lines)
    : options_(std::move(options)), lines_(lines) {}

Server::~Server() {
  if (tcpFd_ >= 0) ::close(tcpFd_);
  if (unixFd_ >= 0) ::close(unixFd_);
  if (unixBound_) ::unlink(options_.usbSocket.c_str());
}

bool Server::Open(std::string& error) {
  if (options_.tcp) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(options_.port);
    // A null host together with AI_PASSIVE yields the wildcard address, so an empty host option
    // listens on all interfaces.
    const int rc = getaddrinfo(options_.host.empty() ? nullptr : options_.host.c_str(),
                               port.c_str(), &hints, &found);
    if (rc != 0) {
      error = "cannot listen on " + options_.host + ": " + gai_strerror(rc);
      return false;
    }
    std::string why = "no address";
    // The first address that both binds and listens wins; if none does, the message carries the
    // reason of the last failed bind or listen.
    for (addrinfo* a = found; a && tcpFd_ < 0; a = a->ai_next) {
      const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
      if (fd < 0) continue;
      // Lets a restarted emulator bind its port while connections of the previous run are still in
      // TIME_WAIT.
      const int on = 1;
      ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
      if (::bind(fd, a->ai_addr, a->ai_addrlen) == 0 && ::listen(fd, kBacklog) == 0) {
        tcpFd_ = fd;
      } else {
        // Taken before close, which may overwrite errno.
        why = std::strerror(errno);
        ::close(fd);
      }
    }
    freeaddrinfo(found);
    if (tcpFd_ < 0) {
      error = "cannot listen on " + options_.host + ":" + port + ": " + why;
      return false;
    }
    // With port 0 the kernel picks the port, so the real number is read back from the socket. The
    // port field is in network byte order in both address families.
    sockaddr_storage bound{};
    socklen_t len = sizeof bound;
    if (::getsockname(tcpFd_, reinterpret_cast<sockaddr*>(&bound), &len) == 0)
      boundPort_ =
          ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                            : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
  }
  if (!options_.usbSocket.empty()) {
    sockaddr_un addr{};
    // sun_path must also hold the terminating zero that the memcpy below copies, so a path of
    // exactly its size is already too long.
    if (options_.usbSocket.size() >= sizeof addr.sun_path) {
      error = "socket path too long: " + options_.usbSocket;
      return false;
    }
    // Only a socket left behind by an earlier run is replaced, never a file.
    struct stat st {};
    // lstat looks at the path itself, so a symbolic link counts as "not a socket" even when it
    // points to one.
    if (::lstat(options_.usbSocket.c_str(), &st) == 0) {
      if (!S_ISSOCK(st.st_mode)) {
        error = options_.usbSocket + " exists and is not a socket";
        return false;
      }
      ::unlink(options_.usbSocket.c_str());
    }
    unixFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (unixFd_ < 0) {
      error = Errno("cannot create a Unix socket");
      return false;
    }
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, options_.usbSocket.c_str(), options_.usbSocket.size() + 1);
    if (::bind(unixFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      error = Errno("cannot listen on " + options_.usbSocket);
      return false;
    }
    // Set between bind and listen: from here on the path exists and is ours, so the destructor
    // removes it even if listen fails. Before this point it must leave the path alone.
    unixBound_ = true;
    if (::listen(unixFd_, kBacklog) != 0) {
      error = Errno("cannot listen on " + options_.usbSocket);
      return false;
    }
  }
  if (tcpFd_ < 0 && unixFd_ < 0) {
    error = "nothing to listen on";
    return false;
  }
  return true;
}

bool Server::Run(const std::atomic<bool>& stop, std::string& error) {
  JobOutput output(options_.outDir, lines_);
  std::size_t served = 0;
  while (!stop.load()) {
    pollfd fds[2];
    nfds_t n = 0;
    if (tcpFd_ >= 0) fds[n++] = {tcpFd_, POLLIN, 0};
    if (unixFd_ >= 0) fds[n++] = {unixFd_, POLLIN, 0};
    const int rc = ::poll(fds, n, kPollMs);
    if (rc < 0 && errno != EINTR) {
      error = Errno("poll");
      return false;
    }
    // A timeout or an interrupted poll only leads back to the check of the stop flag.
    if (rc <= 0) continue;
    for (nfds_t i = 0; i < n && !stop.load(); ++i) {
      if (!(fds[i].revents & POLLIN)) continue;
      sockaddr_storage peer{};
      socklen_t len = sizeof peer;
      const int fd = ::accept4(fds[i].fd, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
      if (fd < 0) continue;
      Fd conn(fd);
      output.SetConnection(fds[i].fd == tcpFd_ ? PeerName(peer) : "usb");
      Serve(conn.get(), output, stop, fds[i].fd != tcpFd_);
      if (!output.error().empty()) {
        error = output.error();
        return false;
      }
      // Zero short-circuits the count, so there is no limit. With 2, the second connection to end
      // makes served 2 and Run returns true.
      if (options_.connections != 0 && ++served == options_.connections) return true;
    }
  }
  return true;
}

void Server::Serve(int fd, JobSink& sink, const std::atomic<bool>& stop, bool usb) {
  Session session(options_.script, sink, Clock::now());
  if (usb) session.ExpectQueries();
  std::vector<std::uint8_t> buffer(kReadChunkBytes);
  // Reads past the session's allowance, because data the host sent before it went away would
  // otherwise be lost when the socket closes. MSG_DONTWAIT ends the loop as soon as the socket is
  // empty.
  auto drainAndClose = [&] {
    // The host is gone: take what it left in the socket, then end.
    for (;;) {
      const ssize_t got = ::recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      session.Receive(std::span(buffer.data(), static_cast<std::size_t>(got)), Clock::now());
    }
    session.Close(Clock::now());
  };
  while (!session.Over()) {
    if (!SendAll(fd, session.TakeOutput())) {
      drainAndClose();
      break;
    }
    if (stop.load()) {
      session.Close(Clock::now());
      break;
    }
    // While a page is held nothing is read; only a host that is gone
    // altogether (not one that merely finished sending) ends the wait.
    const std::size_t allowance = session.ReadAllowance();
    // With no events requested, poll still reports POLLHUP and POLLERR. POLLRDHUP, the sign of a
    // host that only finished sending, has to be asked for, and so stays unseen while a page is
    // held.
    pollfd p{fd, static_cast<short>(allowance > 0 ? POLLIN | POLLRDHUP : 0), 0};
    const int rc = ::poll(&p, 1, MsUntil(session.Deadline()));
    if (rc < 0 && errno != EINTR) {
      session.Close(Clock::now());
      break;
    }
    if (rc > 0 && allowance > 0 && (p.revents & (POLLIN | POLLRDHUP | POLLHUP | POLLERR))) {
      const ssize_t got = ::recv(fd, buffer.data(), allowance, 0);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        session.Close(Clock::now());
        break;
      }
      session.Receive(std::span(buffer.data(), static_cast<std::size_t>(got)), Clock::now());
    } else if (rc > 0 && (p.revents & (POLLHUP | POLLERR))) {
      drainAndClose();
      break;
    }
    // Also reached when poll merely timed out: this is what clears a timed fault and lets a held
    // page through without new bytes from the host.
    session.Process(Clock::now());
  }
  // Replies made by the last events have not been sent yet; a failure no longer matters, as the
  // connection is done.
  SendAll(fd, session.TakeOutput());
}

}  // namespace rh5k::emulator
