// Local peers for port tests: a TCP or Unix-socket listener on a thread that
// takes connections one after another and records what each one carried.
#pragma once
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace porttest {

// The language monitor's status query and the shortest reply it accepts.
inline const std::string kStatusQuery("\x0b\x05\x31\x00\xbf LM 06/08/10", 17);
inline const std::string kEmptyReply("\x00\x00\x0a\x00\x00\x00\x00\x00", 8);

enum class PeerMode { Read, CloseAtOnce, NeverRead };

class Peer {
 public:
  // Called after each read with everything the connection carried so far
  // and its descriptor, to answer.
  using Answer = std::function<void(const std::string& all, int fd)>;

  static std::unique_ptr<Peer> Tcp(PeerMode mode = PeerMode::Read, Answer answer = {}) {
    auto p = std::make_unique<Peer>(mode, std::move(answer));
    p->listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(p->listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(p->listen_, reinterpret_cast<sockaddr*>(&a), &len);
    p->port_ = ntohs(a.sin_port);
    p->Start();
    return p;
  }
  static std::unique_ptr<Peer> Unix(const std::string& path, PeerMode mode = PeerMode::Read, Answer answer = {}) {
    auto p = std::make_unique<Peer>(mode, std::move(answer));
    p->listen_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
    ::bind(p->listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    p->Start();
    return p;
  }

  Peer(PeerMode mode, Answer answer) : mode_(mode), answer_(std::move(answer)) {}
  ~Peer() {
    stop_ = true;
    ::shutdown(listen_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    ::close(listen_);
  }

  int port() const { return port_; }
  // What each finished connection carried, in the order they were accepted.
  std::vector<std::string> Connections() {
    std::lock_guard<std::mutex> hold(lock_);
    return done_;
  }

 private:
  void Start() {
    ::listen(listen_, 8);
    thread_ = std::thread([this] { Run(); });
  }
  void Run() {
    while (!stop_) {
      const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) return;
      std::string all;
      if (mode_ == PeerMode::Read) {
        char buffer[65536];
        for (;;) {
          const ssize_t n = ::read(fd, buffer, sizeof buffer);
          if (n <= 0) break;
          all.append(buffer, std::size_t(n));
          if (answer_) answer_(all, fd);
        }
      } else if (mode_ == PeerMode::NeverRead) {
        while (!stop_) {
          pollfd p{listen_, POLLIN, 0};
          ::poll(&p, 1, 20);
        }
      }
      ::close(fd);
      std::lock_guard<std::mutex> hold(lock_);
      done_.push_back(std::move(all));
    }
  }

  PeerMode mode_;
  Answer answer_;
  int listen_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex lock_;
  std::vector<std::string> done_;
};

// The connections once count of them have ended.
inline std::vector<std::string> WaitForConnections(Peer& peer, std::size_t count) {
  std::vector<std::string> got;
  while ((got = peer.Connections()).size() < count) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return got;
}

// Answers every status query in the data with reply; counts them.
inline Peer::Answer StatusAnswer(std::atomic<int>& queries, std::string reply = kEmptyReply,
                                 std::function<void(int)> onQuery = {}) {
  auto answered = std::make_shared<std::size_t>(0);
  return [&queries, reply, onQuery, answered](const std::string& all, int fd) {
    for (std::size_t at = all.find(kStatusQuery, *answered); at != std::string::npos;
         at = all.find(kStatusQuery, *answered)) {
      *answered = at + kStatusQuery.size();
      const int number = queries++;
      if (onQuery) onQuery(number);
      if (::write(fd, reply.data(), reply.size()) < 0) return;
    }
  };
}

// Data with every status query taken out.
inline std::string WithoutQueries(std::string data) {
  for (std::size_t at = data.find(kStatusQuery); at != std::string::npos; at = data.find(kStatusQuery, at))
    data.erase(at, kStatusQuery.size());
  return data;
}

}  // namespace porttest
