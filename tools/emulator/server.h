// The emulated printer's ports: raw TCP (the network port) and a Unix stream
// socket (the bidirectional USB-like port). One job stream per connection;
// connections are served one at a time, the others wait in the backlog.
#pragma once
#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <string>

#include "tools/emulator/fault_script.h"
#include "tools/emulator/session.h"

namespace rh5k::emulator {

inline constexpr std::uint16_t kDefaultPort = 9101;

struct ServerOptions {
  bool tcp = false;
  std::string host;                   // numeric address or name to listen on
  std::uint16_t port = kDefaultPort;  // 0 = any free port
  std::string usbSocket;              // path of the Unix socket; empty = none
  std::string outDir;
  Script script;
  std::size_t connections = 0;  // end after this many connections; 0: until stopped
};

class Server {
 public:
  Server(ServerOptions options, std::ostream& lines);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds the ports; false with a message.
  bool Open(std::string& error);
  // The TCP port bound (useful with port 0).
  std::uint16_t TcpPort() const { return boundPort_; }
  // Serves until `stop` is set or the last of `connections` connections ends.
  // False with a message when the ports fail or a file cannot be written.
  bool Run(const std::atomic<bool>& stop, std::string& error);

 private:
  void Serve(int fd, JobSink& sink, const std::atomic<bool>& stop, bool usb);

  ServerOptions options_;
  std::ostream& lines_;
  int tcpFd_ = -1;
  int unixFd_ = -1;
  bool unixBound_ = false;
  std::uint16_t boundPort_ = 0;
};

}  // namespace rh5k::emulator
