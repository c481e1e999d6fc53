/*
 * Runs a real emulator server on a thread, plays the host over loopback TCP or a Unix-domain
 * socket, and compares the page files and log lines left in a temporary folder with what was sent.
 * Most tests go through PrintOnce, which opens the server, starts it, sends the bytes, reads until
 * the server closes and joins the thread. Files and log are looked at after that join, when the
 * server no longer writes. The last test drives its own server because it has to stop it in the
 * middle of a job.
 */
#include "tools/emulator/server.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <thread>

#include "emulator/emulator_support.h"
#include "support/test_root.h"

namespace rh5k::test {
namespace {

namespace fs = std::filesystem;

// kUsb connects to a Unix-domain socket at a path, so no USB device is needed.
enum class Port { kTcp, kUsb };

// Binary mode keeps the bitmap bytes unchanged. A file that cannot be opened reads as an empty
// string, so a missing page shows up as a failed comparison.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A missing log gives no lines, which the callers catch by checking the size before they index.
std::vector<std::string> LogLines(const std::string& dir) {
  std::istringstream in(ReadFile(fs::path(dir) / "log.jsonl"));
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// Returns a descriptor the caller must close. There is no retry, so the server has to be listening
// by the time Open returns. Failures use EXPECT because ASSERT cannot be used in a function that
// returns a value.
int Connect(Port port, std::uint16_t tcpPort, const std::string& path) {
  if (port == Port::kTcp) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;  // one-byte writes must not wait for acknowledgements
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(tcpPort);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << std::strerror(errno);
    return fd;
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  // The structure starts zeroed and the copy leaves its last byte alone, so the path always ends
  // in a null.
  std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
  EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << std::strerror(errno);
  return fd;
}

// Runs an emulator for one connection; sends `wire` in writes of `step`
// bytes (0 = one write), optionally closes the sending side, and returns all
// the emulator sent back until it closed the connection.
Bytes PrintOnce(const std::string& out, Port port, const Bytes& wire, std::size_t step,
                bool closeSending = true, const std::string& script = "") {
  emulator::ServerOptions o;
  o.tcp = port == Port::kTcp;
  o.host = "127.0.0.1";
  // Port 0 lets the system pick a free port, which TcpPort reports after Open. Tests running side
  // by side therefore do not collide.
  o.port = 0;
  if (port == Port::kUsb) o.usbSocket = out + "/usb.sock";
  o.outDir = out;
  // Run returns after this one connection. Without the limit the join below would wait forever,
  // since stop is never set here.
  o.connections = 1;
  if (!script.empty()) {
    std::string error;
    EXPECT_TRUE(emulator::ParseScript(script, o.script, error)) << error;
  }
  std::ostringstream lines;
  emulator::Server server(o, lines);
  std::string error;
  EXPECT_TRUE(server.Open(error)) << error;
  std::atomic<bool> stop{false};
  bool ran = false;
  // The thread writes ran and error, so this side must leave both alone until the join.
  std::thread serving([&] { ran = server.Run(stop, error); });

  const int fd = Connect(port, server.TcpPort(), o.usbSocket);
  if (step == 0) step = wire.size();
  for (std::size_t at = 0; at < wire.size(); at += step) {
    const std::size_t n = std::min(step, wire.size() - at);
    // MSG_NOSIGNAL turns a write to a closed connection into a failed send. Otherwise SIGPIPE
    // would end the whole test program.
    EXPECT_EQ(::send(fd, wire.data() + at, n, MSG_NOSIGNAL), static_cast<ssize_t>(n));
  }
  // Closes the sending direction only: the server sees the end of the input, while its replies can
  // still arrive.
  if (closeSending) ::shutdown(fd, SHUT_WR);
  Bytes back;
  std::uint8_t buffer[4096];
  for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
    back.insert(back.end(), buffer, buffer + n);
  ::close(fd);
  serving.join();
  EXPECT_TRUE(ran) << error;
  return back;
}

// Walks the replies by their length field, two bytes with the low one first, which counts the
// whole reply. Bytes 0x10 0x01 give 0x0110, so the next reply starts 272 bytes further on. Each
// reply is also checked for validity on the way.
std::size_t ReplyCount(const Bytes& back) {
  std::size_t n = 0;
  for (std::size_t at = 0; at + 2 <= back.size(); ++n) {
    const std::size_t len = back[at] | back[at + 1] << 8;
    EXPECT_TRUE(ReplyReader(Bytes(back.begin() + at, back.begin() + at + len)).Valid());
    at += len;
  }
  return n;
}

// Builds the expected file: the P4 header with width and height, then the packed rows as they are.
// The tests compare whole files, so the emulator's header must match to the byte.
std::string Pbm(const TestPage& p) {
  std::string s =
      "P4\n" + std::to_string(p.info.width) + " " + std::to_string(p.info.height) + "\n";
  return s + std::string(p.bits.begin(), p.bits.end());
}

TEST(EmulatorServer, SamePagesOverEitherPortInAnyWrites) {
  const std::vector<TestPage> pages = SomePages(3);
  const Bytes wire = Conversation(MakeJob(pages));
  for (Port port : {Port::kTcp, Port::kUsb}) {
    // Step 0 sends everything in one write. Step 1 splits every command and length field, so the
    // parser has to keep its state between reads.
    for (std::size_t step : {std::size_t{0}, std::size_t{1}, std::size_t{4096}}) {
      SCOPED_TRACE((port == Port::kTcp ? "tcp, writes of " : "usb, writes of ") +
                   std::to_string(step));
      TempRoot dir;
      const Bytes back = PrintOnce(dir.path(), port, wire, step);
      EXPECT_EQ(ReplyCount(back), 5u);  // before the header, 3 pages and the job end
      for (std::size_t i = 0; i < pages.size(); ++i) {
        const std::string base = dir.file("job-0001-page-000" + std::to_string(i + 1));
        EXPECT_EQ(ReadFile(base + ".pbm"), Pbm(pages[i])) << i;
        EXPECT_TRUE(fs::exists(base + ".png")) << i;
      }
      EXPECT_FALSE(fs::exists(dir.file("job-0001-page-0004.pbm")));
      const auto log = LogLines(dir.path());
      ASSERT_EQ(log.size(), 1u);
      // Looks for fragments, not the whole line, so other fields may be added to the log without
      // breaking this test.
      for (const char* field :
           {"\"job\":1,", "\"jobName\":\"ann:Report.docx\"", "\"user\":\"ann\"",
            "\"document\":\"Report.docx\"", "\"DENSITY\":\"4\"", "\"ok\":true,\"problems\":[]",
            "\"cancelled\":false", "\"queries\":5", "\"checksumOk\":true",
            "\"notes\":[\"@PJL SET SPOOLERJOB = 000\"]"})
        EXPECT_NE(log[0].find(field), std::string::npos) << field << " in " << log[0];
    }
  }
}

TEST(EmulatorServer, EveryJobIsLoggedAsItEnded) {
  const JobPieces job = MakeJob(SomePages(2));
  Bytes twoJobs = Conversation(job);
  // Both jobs travel over one connection. The second has one page, so its 3 queries are those
  // before the header, the page and the job end, which shows that the count starts again with each
  // job.
  Append(twoJobs, Conversation(MakeJob(SomePages(1))));
  Bytes cancelled;
  Append(cancelled, kQuery);
  Append(cancelled, job.header);
  Append(cancelled, job.pages[0]);
  // The cancel comes right after page 1, without the second page or the trailer. The log must
  // still say that page 1 was printed.
  Append(cancelled, kCancel);
  Bytes garbage;
  Append(garbage, kQuery);
  // The reported byte 0x47 is the G of GET, the first one after the query.
  Append(garbage, "GET / HTTP/1.0\r\n\r\n");
  struct Case {
    const char* name;
    Bytes wire;
    std::vector<std::vector<std::string>> lines;  // what each log line holds
    std::vector<std::string> files;
  };
  const Case cases[] = {
      {"manual duplex",
       twoJobs,
       {{"\"job\":1,", "\"ok\":true"}, {"\"job\":2,", "\"ok\":true", "\"queries\":3"}},
       {"job-0001-page-0002.pbm", "job-0002-page-0001.pbm"}},
      {"cancelled",
       cancelled,
       {{"\"cancelled\":true,\"cancelledBy\":\"host\"", "\"ok\":false", "\"printed\":true"}},
       {"job-0001-page-0001.pbm"}},
      {"garbage",
       garbage,
       {{"\"broken\":true", "unexpected byte 0x47 (at byte 17)", "\"queries\":1"}},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempRoot dir;
    // The emulator closes a broken connection itself, so the sending side stays open.
    PrintOnce(dir.path(), Port::kUsb, c.wire, 4096, std::string(c.name) != "garbage");
    const auto log = LogLines(dir.path());
    ASSERT_EQ(log.size(), c.lines.size());
    for (std::size_t i = 0; i < log.size(); ++i)
      for (const auto& field : c.lines[i])
        EXPECT_NE(log[i].find(field), std::string::npos) << field << " in " << log[i];
    for (const auto& f : c.files) EXPECT_TRUE(fs::exists(dir.file(f))) << f;
  }
}

TEST(EmulatorServer, NumbersJobsOnAfterWhatTheFolderHolds) {
  TempRoot dir;
  const Bytes wire = Conversation(MakeJob(SomePages(1)));
  PrintOnce(dir.path(), Port::kTcp, wire, 0);
  // A second server starts on the same folder with no memory of the first, so the number 2 has to
  // come from what the folder holds. The log must grow, not start over.
  PrintOnce(dir.path(), Port::kTcp, wire, 0);
  EXPECT_EQ(LogLines(dir.path()).size(), 2u);
  EXPECT_TRUE(fs::exists(dir.file("job-0002-page-0001.pbm")));
}

TEST(EmulatorServer, HeldPageWaitsForTheFaultNotForAHostThatFinishedSending) {
  // The host sends everything and closes its sending side at once; the jam
  // still holds page 2 until it clears, then the rest prints.
  const std::vector<TestPage> pages = SomePages(2);
  // Unlike the session tests this one waits in real time, which is why the jam lasts just 20ms.
  for (Port port : {Port::kTcp, Port::kUsb}) {
    SCOPED_TRACE(port == Port::kTcp ? "tcp" : "usb");
    TempRoot dir;
    // A USB host asks for the status before each piece; a network host does not.
    PrintOnce(dir.path(), port, Conversation(MakeJob(pages), port == Port::kUsb), 0, true,
              "jam before-page 2 clear-after 20ms");
    const auto log = LogLines(dir.path());
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("\"ok\":true,\"problems\":[]"), std::string::npos) << log[0];
    EXPECT_NE(log[0].find("(cleared after 20ms)"), std::string::npos) << log[0];
    EXPECT_EQ(ReadFile(dir.file("job-0001-page-0002.pbm")), Pbm(pages[1]));
  }
}

TEST(EmulatorServer, StopEndsItCleanlyWhileAPageIsHeld) {
  TempRoot dir;
  const JobPieces job = MakeJob(SomePages(1));
  emulator::ServerOptions o;
  o.usbSocket = dir.file("usb.sock");
  o.outDir = dir.path();
  std::string error;
  ASSERT_TRUE(emulator::ParseScript("jam at-start", o.script, error)) << error;
  std::ostringstream lines;
  // Held by pointer so that the server can be destroyed before the test checks that its socket
  // file is gone.
  auto server = std::make_unique<emulator::Server>(o, lines);
  ASSERT_TRUE(server->Open(error)) << error;
  std::atomic<bool> stop{false};
  bool ran = false;
  std::thread serving([&] { ran = server->Run(stop, error); });
  const int fd = Connect(Port::kUsb, 0, o.usbSocket);
  std::uint8_t reply[512];
  Bytes wire;
  Append(wire, kQuery);
  ASSERT_EQ(::send(fd, wire.data(), wire.size(), MSG_NOSIGNAL), static_cast<ssize_t>(wire.size()));
  // Takes the first reply off the socket, so that the later recv waits for the answer to the
  // second query.
  ASSERT_GT(::recv(fd, reply, sizeof reply, 0), 0);
  // The query sits between header and page, so its answer shows that the header has been read. The
  // page behind it is then held by a jam that has no end of its own.
  wire = job.header;
  Append(wire, kQuery);
  Append(wire, job.pages[0]);
  ASSERT_EQ(::send(fd, wire.data(), wire.size(), MSG_NOSIGNAL), static_cast<ssize_t>(wire.size()));
  ASSERT_GT(::recv(fd, reply, sizeof reply, 0), 0);  // answered: the emulator is in the job
  stop = true;                                       // what Ctrl-C does
  serving.join();
  ::close(fd);
  // Being stopped counts as a normal end of Run, not as an error.
  EXPECT_TRUE(ran) << error;
  server.reset();
  EXPECT_FALSE(fs::exists(o.usbSocket));
  const auto log = LogLines(dir.path());
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("\"problems\":[\"connection ended while a page was held\"]"),
            std::string::npos)
      << log[0];
  EXPECT_NE(log[0].find("\"faults\":[\"jam at-start (holding)\"]"), std::string::npos) << log[0];
  EXPECT_NE(lines.str().find("job 1: \"ann:Report.docx\", 0 pages, incomplete"), std::string::npos)
      << lines.str();
}

}  // namespace
}  // namespace rh5k::test
