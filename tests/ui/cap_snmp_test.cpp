// The network road against a real SNMP agent: snmpd started on a loopback
// port with its own configuration, answering the vendor object from a pass
// script with a 64-byte octet string.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/paths.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "platform/spooler.h"
#include "foundation/storage.h"
#include "support/test_root.h"
#include "ui/capability.h"

extern char** environ;

namespace rh5k::test {
namespace {

namespace fs = std::filesystem;
namespace snmp = rh5k::platform::snmp;

constexpr const char* kSnmpd = "/usr/sbin/snmpd";
// Each attempt waits up to 200 ms and is not retried, so the agent gets about ten seconds if every
// request times out.
constexpr int kReadyAttempts = 50;

// Values read back through the profile lose their leading blanks, as on the system.
std::string Key(const std::string& ini, std::string_view key) {
  std::string v;
  rh5k::platform::GetPrivateProfileString(kCapabilitySection, key, "<none>", v, 300, ini);
  return v;
}

// Binding to port 0 lets the system pick a free port, which getsockname reads back. The socket is
// closed before the number is returned, so another process can bind it; the number is not
// reserved.
std::uint16_t FreeUdpPort() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

// Two hex digits a byte with single blanks between them, so {2, 1} gives "02 01", the form the
// pass script prints for an octet value.
std::string Hex(const std::vector<std::uint8_t>& bytes) {
  std::string out;
  char b[4];
  for (auto v : bytes) {
    std::snprintf(b, sizeof b, "%02x", v);
    out += (out.empty() ? "" : " ") + std::string(b);
  }
  return out;
}

// One agent for the test: answers `oid` with `value` to community "public".
class Agent {
 public:
  // Writes the script and the configuration before the spawn, since snmpd reads them from dir. -f
  // keeps the agent in the foreground, so pid_ is the agent itself and the destructor can end and
  // reap it; -C with -c keeps the machine's own configuration out.
  Agent(const std::string& dir, const std::string& oid, const std::vector<std::uint8_t>& value) {
    port_ = FreeUdpPort();
    const std::string script = dir + "/pass.sh", conf = dir + "/snmpd.conf";
    // snmpd calls a pass script with -g and the object id for a GET and expects three lines: id,
    // type and value. Any other call or id exits without output, which snmpd takes as no such
    // object.
    std::ofstream(script) << "#!/bin/sh\n"
                          << "[ \"$1\" = \"-g\" ] || exit 0\n"
                          << "[ \"$2\" = \"." << oid << "\" ] || exit 0\n"
                          << "echo \"$2\"\necho octet\necho \"" << Hex(value) << "\"\n";
    // The pass line takes the subtree above the object, everything before the last dot: an id
    // ending in 77.1.0 registers the one ending in 77.1.
    const std::string root = oid.substr(0, oid.rfind('.'));
    std::ofstream(conf) << "rocommunity public 127.0.0.1\n"
                        << "pass ." << root << " /bin/sh " << script << "\n";
    const std::string listen = "udp:127.0.0.1:" + std::to_string(port_);
    const std::string log = dir + "/snmpd.log", pid = dir + "/snmpd.pid";
    std::vector<std::string> args = {kSnmpd, "-f", "-C", "-c", conf, "-Lf", log, "-p", pid, listen};
    std::vector<char*> argv;
    // argv points into the strings of args, so args must stay alive and unchanged until the spawn.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The agent gets this environment instead of the test's own, and its persistent state goes
    // into dir.
    std::vector<std::string> env = {"SNMP_PERSISTENT_DIR=" + dir, "MIBS=", "PATH=/usr/bin:/bin"};
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    // Success here means only that the process was created; whether it answers is found out by
    // WaitForAgent.
    started_ = ::posix_spawn(&pid_, kSnmpd, nullptr, nullptr, argv.data(), envp.data()) == 0;
  }
  ~Agent() {
    if (!started_) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  bool started() const { return started_; }
  std::uint16_t port() const { return port_; }

 private:
  pid_t pid_ = 0;
  bool started_ = false;
  std::uint16_t port_ = 0;
};

class CapabilitySnmp : public RootTest {
 protected:
  void SetUp() override {
    if (!fs::exists(kSnmpd)) GTEST_SKIP() << "snmpd is not installed";
    ini_ = MISC_SharedSettingsPath();
    // The directory lies inside the test's root and goes with it. The agent is a local of the test
    // body, so it has been stopped before root_ is removed.
    dir_ = root_.file("agent");
    fs::create_directories(dir_);
  }
  // Waits until the agent answers at all (it takes a moment to start).
  void WaitForAgent(const Agent& agent, const std::string& oid) {
    ASSERT_TRUE(agent.started());
    snmp::GetRequest r;
    r.host = "127.0.0.1";
    r.port = agent.port();
    r.community = "public";
    r.oid = oid;
    r.timeoutMs = 200;
    r.retries = 0;
    // Ready means that a value came back for oid; a timeout or any other status counts as not yet.
    for (int i = 0; i < kReadyAttempts; ++i)
      if (snmp::Get(r).status == snmp::GetStatus::kValue) return;
    FAIL() << "snmpd did not come up";
  }
  std::string ini_, dir_;
};

// Paper bits start at byte 0 and media bits at byte 7. Thus v[8] is media byte 1, and 0x81 sets
// its bits 0 and 7: codes 8 + 0 = 8 and 8 + 7 = 15.
std::vector<std::uint8_t> Value() {
  std::vector<std::uint8_t> v(64, 0);
  v[0] = 0x02;  // paper 2
  v[1] = 0x01;  // paper 9
  v[7] = 0x01;  // media 0
  v[8] = 0x81;  // media 8, 15
  v[12] = 0x03; // two trays
  v[13] = 0x01; // accessory 1
  v[14] = 0x50; // features 5, 8
  v[20] = 0xFF; // not looked at
  return v;
}

TEST_F(CapabilitySnmp, TheVendorObjectFillsTheKeys) {
  const std::string oid(ui::kDefaultOid);
  Agent agent(dir_, oid, Value());
  WaitForAgent(agent, oid);
  // The defaults go in first, so a list below that differs from them came from the agent.
  InitCapability(ini_);
  const std::string address = "127.0.0.1:" + std::to_string(agent.port());
  EXPECT_EQ(Cap_QueryNETCapability(address, ini_), 1);
  EXPECT_EQ(Key(ini_, "PAPER"), "2|   9|");
  EXPECT_EQ(Key(ini_, "MEDIATYPE"), "0|   8|  15|");
  EXPECT_EQ(Key(ini_, "TRAY"), "2|");
  EXPECT_EQ(Key(ini_, "ACCESSORY"), "1|");
  EXPECT_EQ(Key(ini_, "FEATURE"), "5|   8|");
  // The codes 5 and 8 read back as bits 4 and 6: 0x10 + 0x40 = 0x50.
  EXPECT_EQ(GetFeatureCapability(ini_), 0x50u);
}

TEST_F(CapabilitySnmp, AQueueOnATcpPortIsAskedAtItsHost) {
  // The object and the port come from the settings; the host from the port.
  const std::string oid = "1.3.6.1.4.1.32473.77.1.0";
  std::vector<std::uint8_t> v(64, 0);
  // Five source bits give a tray count of 5. The paper bytes stay zero, so the default paper list
  // must be replaced by an empty one.
  v[12] = 0x1F;
  Agent agent(dir_, oid, v);
  WaitForAgent(agent, oid);
  rh5k::platform::RegKey key;
  ASSERT_TRUE(MISC_OpenRegKey(kModelName, key));
  ASSERT_EQ(rh5k::platform::RegSetString(key, ui::kSettingOid, oid), rh5k::platform::kErrorSuccess);
  namespace spool = rh5k::platform::spool;
  spool::PortDescription port;
  port.portName = "IP_127.0.0.1";
  // The agent's UDP port is given here after the host; this test puts no port number into the
  // settings.
  port.hostAddress = "127.0.0.1:" + std::to_string(agent.port());
  ASSERT_TRUE(spool::AddPort(port));
  spool::PrinterInfo2 info;
  info.printerName = "Net";
  info.portName = port.portName;
  ASSERT_TRUE(spool::AddPrinter(info));
  InitCapability(ini_);
  const ui::QueryOutcome o = ui::QueryPrinter(ini_, "Net");
  EXPECT_EQ(o.road, ui::QueryRoad::kNetwork);
  EXPECT_TRUE(o.answered) << o.why;
  EXPECT_EQ(Key(ini_, "TRAY"), "5|");
  EXPECT_EQ(Key(ini_, "PAPER"), "");  // the printer reports no paper bits
}

TEST_F(CapabilitySnmp, SilenceOrAWrongAnswerLeavesTheDefaults) {
  const std::string oid(ui::kDefaultOid);
  // One byte short of the 64 used above and with every bit set, so any part of it taken over would
  // change the lists. WaitForAgent still succeeds, as it asks for a value of any length.
  std::vector<std::uint8_t> shortValue(63, 0xFF);
  Agent agent(dir_, oid, shortValue);
  WaitForAgent(agent, oid);
  rh5k::platform::RegKey key;
  ASSERT_TRUE(MISC_OpenRegKey(kModelName, key));
  const std::string defaults = "2|   3|   4|  12|  13|  15|  16|  96|";

  // The defaults are written once for all the calls below, so a write by any of them would show in
  // the PAPER check that follows it.
  InitCapability(ini_);
  EXPECT_EQ(Cap_QueryNETCapability("127.0.0.1:" + std::to_string(agent.port()), ini_), 0);  // 63 bytes
  EXPECT_EQ(Key(ini_, "PAPER"), defaults);

  // Wrong community: the agent stays silent.
  ASSERT_EQ(rh5k::platform::RegSetString(key, ui::kSettingCommunity, "private"), rh5k::platform::kErrorSuccess);
  EXPECT_EQ(Cap_QueryNETCapability("127.0.0.1:" + std::to_string(agent.port()), ini_), 0);
  EXPECT_EQ(Key(ini_, "PAPER"), defaults);

  // Nothing listening.
  EXPECT_EQ(Cap_QueryNETCapability("127.0.0.1:" + std::to_string(FreeUdpPort()), ini_), 0);
  // An address that cannot be used gives the same 0 as a silent host.
  EXPECT_EQ(Cap_QueryNETCapability("not an address:x", ini_), 0);
  EXPECT_EQ(Key(ini_, "PAPER"), defaults);
}

}  // namespace
}  // namespace rh5k::test
