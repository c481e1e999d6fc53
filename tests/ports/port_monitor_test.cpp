#include "platform/ports/port_monitor.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "ports/peer.h"
#include "support/test_root.h"

namespace {

namespace ports = rh5k::platform::ports;
using rh5k::platform::mon::MonitorFunctions;
using rh5k::platform::mon::PortHandle;
using porttest::Peer;
using porttest::PeerMode;
using PortKind = rh5k::platform::ports::PortKind;

// Copies nothing, so the pointer is good only as long as the string; a temporary lasts until the
// call it is passed to returns.
const BYTE* Bytes(const std::string& s) { return reinterpret_cast<const BYTE*>(s.data()); }

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

class PortMonitorTest : public rh5k::test::RootTest {
 protected:
  // Removes the binding so that it does not carry over into the next test.
  void TearDown() override { ports::UnbindPort(kName); }

  // Opens kName on the kind's monitor and starts a document.
  PortHandle Start(const ports::DeviceUri& device, const ports::PortTimeouts& timeouts = {}) {
    // The binding has to exist before the open, which looks the port up by name. Calling Start
    // again binds the same name anew. The checks are EXPECT because ASSERT cannot be used in a
    // function that returns a value.
    ports::BindPort(kName, device, timeouts);
    const MonitorFunctions& m = ports::PortMonitor(device.kind);
    PortHandle h = nullptr;
    EXPECT_TRUE(m.pfnOpenPort(kName, &h));
    EXPECT_TRUE(m.pfnStartDocPort(h, "printer", 1, 1, nullptr)) << rh5k::platform::GetLastError();
    return h;
  }
  // Takes the parsed value without a check, so pass only URIs that are known to parse.
  static ports::DeviceUri Device(const std::string& uri) {
    std::string error;
    return *ports::ParseDeviceUri(uri, error);
  }
  // A write that succeeds but takes only part of the data counts as a failure here.
  bool Write(PortKind kind, PortHandle h, const std::string& data) {
    DWORD written = 0;
    const BOOL ok = ports::PortMonitor(kind).pfnWritePort(h, Bytes(data), DWORD(data.size()), &written);
    return ok && written == data.size();
  }
  // The document ends before the handle is closed; h must not be used afterwards.
  void Finish(PortKind kind, PortHandle h) {
    const MonitorFunctions& m = ports::PortMonitor(kind);
    EXPECT_TRUE(m.pfnEndDocPort(h));
    EXPECT_TRUE(m.pfnClosePort(h));
  }

  static constexpr const char* kName = "TESTPORT";
  // Longer than the 65536 bytes the peers read at a time, so it takes several reads to arrive; the
  // closing "end" reveals a lost tail.
  const std::string payload_ = std::string("\x1b%-12345X@PJL\r\n") + std::string(100000, 'p') + "end";
};

TEST_F(PortMonitorTest, TcpCarriesEveryByteAndReadsReplies) {
  auto peer = Peer::Tcp(PeerMode::Read, [](const std::string& all, int fd) {
    // The peer hands over everything received so far, so the match works however TCP splits the
    // stream. The payload ends in "end" and cannot set off the answer early.
    if (all.ends_with("ask")) {
      if (::write(fd, "answer", 6) < 0) return;
    }
  });
  const auto device = Device("socket://127.0.0.1:" + std::to_string(peer->port()));
  // Two jobs on the same binding must arrive as two separate connections.
  for (int job = 0; job < 2; ++job) {
    PortHandle h = Start(device);
    ASSERT_TRUE(Write(PortKind::Socket, h, payload_));
    ASSERT_TRUE(Write(PortKind::Socket, h, "ask"));
    BYTE reply[64] = {};
    DWORD got = 0;
    ASSERT_TRUE(ports::PortMonitor(PortKind::Socket).pfnReadPort(h, reply, sizeof reply, &got));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(reply), got), "answer");
    Finish(PortKind::Socket, h);
  }
  // The peer records a connection on its own thread after it has ended, so the result may lag
  // behind Finish and has to be waited for.
  const std::vector<std::string> got = porttest::WaitForConnections(*peer, 2);
  EXPECT_EQ(got, (std::vector<std::string>{payload_ + "ask", payload_ + "ask"}));
  EXPECT_EQ(ports::LastWriteError(kName), rh5k::platform::kErrorSuccess);
}

TEST_F(PortMonitorTest, TcpPeerConnectionsInOrder) {
  auto peer = Peer::Tcp();
  // Uses a host name instead of an address, which must lead to the IPv4 loopback address the peer
  // listens on.
  const auto device = Device("socket://localhost:" + std::to_string(peer->port()));
  for (const char* job : {"first", "second"}) {
    PortHandle h = Start(device);
    ASSERT_TRUE(Write(PortKind::Socket, h, job));
    Finish(PortKind::Socket, h);
  }
  EXPECT_EQ(porttest::WaitForConnections(*peer, 2), (std::vector<std::string>{"first", "second"}));
}

TEST_F(PortMonitorTest, TcpFailuresAreReported) {
  // Nobody listens on a port a closed listener had.
  int closedPort = 0;
  {
    // The peer closes its listener at the end of this block, which leaves a port number that was
    // valid a moment ago and now refuses connections.
    auto gone = Peer::Tcp();
    closedPort = gone->port();
  }
  ports::BindPort(kName, Device("socket://127.0.0.1:" + std::to_string(closedPort)));
  const MonitorFunctions& m = ports::PortMonitor(PortKind::Socket);
  PortHandle h = nullptr;
  ASSERT_TRUE(m.pfnOpenPort(kName, &h));
  EXPECT_FALSE(m.pfnStartDocPort(h, "printer", 1, 1, nullptr));
  EXPECT_EQ(rh5k::platform::GetLastError(), ports::kErrorConnectionRefused);
  // Starts at 7 to show that a write without a started document sets the count to 0.
  DWORD written = 7;
  EXPECT_FALSE(m.pfnWritePort(h, Bytes("x"), 1, &written));
  EXPECT_EQ(written, 0u);
  EXPECT_TRUE(m.pfnClosePort(h));

  // A printer that hangs up: writes fail, and the failure is remembered.
  auto rude = Peer::Tcp(PeerMode::CloseAtOnce);
  h = Start(Device("socket://127.0.0.1:" + std::to_string(rude->port())));
  const std::string chunk(1 << 20, 'z');
  bool failed = false;
  // The first chunks may still fit into socket buffers before the hang-up is noticed, so it keeps
  // writing, up to 256 chunks of 1 MiB, until one fails.
  for (int i = 0; i < 256 && !failed; ++i) failed = !Write(PortKind::Socket, h, chunk);
  EXPECT_TRUE(failed);
  EXPECT_EQ(rh5k::platform::GetLastError(), ports::kErrorBrokenPipe);
  EXPECT_EQ(ports::LastWriteError(kName), ports::kErrorBrokenPipe);
  m.pfnEndDocPort(h);
  m.pfnClosePort(h);
}

TEST_F(PortMonitorTest, WriteAndReadTimeOuts) {
  auto stuck = Peer::Tcp(PeerMode::NeverRead);
  // Short limits keep the test quick, as both the write and the read below have to run into
  // theirs.
  ports::PortTimeouts quick;
  quick.writeMs = 50;
  quick.readMs = 20;
  quick.drainMs = 20;
  PortHandle h = Start(Device("socket://127.0.0.1:" + std::to_string(stuck->port())), quick);
  const std::string chunk(64 << 20, 'z');  // more than any socket buffer takes
  DWORD written = 0;
  const MonitorFunctions& m = ports::PortMonitor(PortKind::Socket);
  EXPECT_FALSE(m.pfnWritePort(h, Bytes(chunk), DWORD(chunk.size()), &written));
  EXPECT_EQ(rh5k::platform::GetLastError(), ports::kErrorTimeout);
  // The count tells how much was taken before the time ran out, which must be less than the 64 MiB
  // offered.
  EXPECT_LT(written, chunk.size());
  BYTE b[8];
  DWORD got = 5;
  EXPECT_FALSE(m.pfnReadPort(h, b, sizeof b, &got));
  EXPECT_EQ(rh5k::platform::GetLastError(), ports::kErrorTimeout);
  EXPECT_EQ(got, 0u);
  // Ending and closing must still succeed after both time-outs.
  Finish(PortKind::Socket, h);
}

TEST_F(PortMonitorTest, UsbSocketAnswersStatusQueries) {
  const std::string path = root_.file("usb.sock");
  // Declared before the peer, whose thread counts through a reference to it, so it is destroyed
  // only after that thread has been joined.
  std::atomic<int> queries{0};
  auto peer = Peer::Unix(path, PeerMode::Read, porttest::StatusAnswer(queries));
  PortHandle h = Start(Device("usb:" + path));
  const MonitorFunctions& m = ports::PortMonitor(PortKind::Usb);
  ASSERT_TRUE(Write(PortKind::Usb, h, "data before"));
  ASSERT_TRUE(Write(PortKind::Usb, h, porttest::kStatusQuery));
  BYTE reply[512];
  DWORD got = 0;
  ASSERT_TRUE(m.pfnReadPort(h, reply, sizeof reply, &got));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(reply), got), porttest::kEmptyReply);
  ASSERT_TRUE(Write(PortKind::Usb, h, payload_));
  Finish(PortKind::Usb, h);
  // The query travels in the same stream as the job data, so it shows up between the two parts of
  // the one connection.
  EXPECT_EQ(porttest::WaitForConnections(*peer, 1),
            std::vector<std::string>{"data before" + porttest::kStatusQuery + payload_});
  // The answering function sees the whole data again after later reads, yet must not answer the
  // same query twice.
  EXPECT_EQ(queries.load(), 1);
}

TEST_F(PortMonitorTest, UsbRejectsWhatIsNoDevice) {
  const std::string plain = root_.file("plain.bin");
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // port is bound to it.
  std::ofstream(plain) << "x";
  for (const std::string& path : {plain, root_.file("missing")}) {
    ports::BindPort(kName, Device("usb:" + path));
    const MonitorFunctions& m = ports::PortMonitor(PortKind::Usb);
    PortHandle h = nullptr;
    // Opening looks only at the binding and succeeds even for a missing path; the device itself is
    // rejected when the document starts.
    ASSERT_TRUE(m.pfnOpenPort(kName, &h));
    EXPECT_FALSE(m.pfnStartDocPort(h, "printer", 1, 1, nullptr)) << path;
    EXPECT_TRUE(m.pfnClosePort(h));
  }
}

TEST_F(PortMonitorTest, FileIsReplacedByEachJobAndCannotBeRead) {
  const std::string path = root_.file("out.prn");
  // The long job goes first: if the file were not emptied for the second, the rest of the payload
  // would remain after "short".
  for (const std::string& job : {payload_, std::string("short")}) {
    PortHandle h = Start(Device("file:" + path));
    ASSERT_TRUE(Write(PortKind::File, h, job));
    BYTE b[4];
    DWORD got = 0;
    EXPECT_FALSE(ports::PortMonitor(PortKind::File).pfnReadPort(h, b, sizeof b, &got));
    EXPECT_EQ(rh5k::platform::GetLastError(), ports::kErrorNotSupported);
    Finish(PortKind::File, h);
    EXPECT_EQ(ReadFile(path), job);
  }
  // A folder that does not exist.
  ports::BindPort(kName, Device("file:" + root_.file("no/such/dir/out.prn")));
  PortHandle h = nullptr;
  const MonitorFunctions& m = ports::PortMonitor(PortKind::File);
  ASSERT_TRUE(m.pfnOpenPort(kName, &h));
  EXPECT_FALSE(m.pfnStartDocPort(h, "printer", 1, 1, nullptr));
  EXPECT_TRUE(m.pfnClosePort(h));
}

TEST_F(PortMonitorTest, ParallelWritesToTheNodeOnly) {
  const std::string fifo = root_.file("lp0");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // With O_NONBLOCK the read end opens without waiting for a writer, and it is in place before the
  // port opens the other end.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  std::string got;
  // A FIFO holds only a limited amount, by default 64 KiB on Linux, so the larger payload needs a
  // reader emptying it while the port writes.
  std::thread drain([&] {
    char buffer[65536];
    for (;;) {
      pollfd p{reader, POLLIN, 0};
      ::poll(&p, 1, -1);
      const ssize_t n = ::read(reader, buffer, sizeof buffer);
      // Zero bytes means the port has closed its end. A negative result, such as no data yet, just
      // goes round again.
      if (n == 0) break;
      if (n > 0) got.append(buffer, std::size_t(n));
    }
  });
  PortHandle h = Start(Device("parallel:" + fifo));
  ASSERT_TRUE(Write(PortKind::Parallel, h, payload_));
  BYTE b[4];
  DWORD n = 0;
  EXPECT_FALSE(ports::PortMonitor(PortKind::Parallel).pfnReadPort(h, b, sizeof b, &n));
  EXPECT_EQ(rh5k::platform::GetLastError(), ports::kErrorNotSupported);
  Finish(PortKind::Parallel, h);
  // The thread finishes once the port is closed, so the join must follow Finish; got may be read
  // only after it.
  drain.join();
  ::close(reader);
  EXPECT_EQ(got, payload_);
}

TEST_F(PortMonitorTest, NulTakesEverything) {
  const MonitorFunctions& m = ports::PortMonitor(PortKind::Null);
  PortHandle h = nullptr;
  ASSERT_TRUE(m.pfnOpenPort("NUL", &h));  // needs no binding
  ASSERT_TRUE(m.pfnStartDocPort(h, "printer", 1, 1, nullptr));
  EXPECT_TRUE(Write(PortKind::Null, h, payload_));
  BYTE b[4];
  // Starts at 9 to show that reading succeeds and reports no bytes, where the file and parallel
  // ports fail instead.
  DWORD got = 9;
  EXPECT_TRUE(m.pfnReadPort(h, b, sizeof b, &got));
  EXPECT_EQ(got, 0u);
  Finish(PortKind::Null, h);
}

TEST_F(PortMonitorTest, OpenNeedsABindingOfTheKindAndAValidHandle) {
  PortHandle h = nullptr;
  EXPECT_FALSE(ports::PortMonitor(PortKind::Socket).pfnOpenPort("IP_nowhere", &h));
  EXPECT_EQ(rh5k::platform::GetLastError(), rh5k::platform::kErrorUnknownPort);
  ports::BindPort(kName, Device("file:/tmp/x.prn"));
  // The name is bound, but to a file device, so the USB monitor must not open it.
  EXPECT_FALSE(ports::PortMonitor(PortKind::Usb).pfnOpenPort(kName, &h));
  // Its address is a valid pointer that no monitor handed out, and the write must refuse it as a
  // handle.
  int notAPort = 0;
  DWORD written = 0;
  EXPECT_FALSE(ports::PortMonitor(PortKind::File).pfnWritePort(&notAPort, Bytes("x"), 1, &written));
  EXPECT_EQ(rh5k::platform::GetLastError(), rh5k::platform::kErrorInvalidHandle);
}

}  // namespace
