// The USB road through the printer emulator's socket: the request goes out,
// the emulator answers from its script, and the keys hold what it said.
#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/paths.h"
#include "platform/profile.h"
#include "platform/spooler.h"
#include "support/test_root.h"
#include "tests/ui/capability_support.h"
#include "tools/emulator/server.h"
#include "ui/capability.h"

namespace rh5k::test {
namespace {

namespace spool = rh5k::platform::spool;

// Asks an emulated USB printer for its capabilities and checks the settings file that the answers
// land in. The fixture registers a queue named Usb whose DeviceURI names a socket under the test
// root. WithEmulator opens a server on that socket and serves it from a second thread while the
// test's thread runs the query. The results are then read back from the shared settings file
// through Key. Two tests point the query at something that does not answer, and the last one needs
// just the script parser.
std::string Key(const std::string& ini, std::string_view key) { return CapabilityKey(ini, key); }

class CapabilityUsb : public RootTest {
 protected:
  // The port comes before the printer that names it, and the printer before the handle that
  // SetPrinterData needs.
  void SetUp() override {
    ini_ = MISC_SharedSettingsPath();
    socket_ = root_.file("usb.sock");
    ASSERT_TRUE(spool::AddPlainPort("USB001"));
    spool::PrinterInfo2 info;
    info.printerName = "Usb";
    info.portName = "USB001";
    ASSERT_TRUE(spool::AddPrinter(info));
    spool::PrinterHandle h;
    ASSERT_TRUE(spool::OpenPrinter("Usb", h));
    const std::string uri = "usb:" + socket_;
    // The URI is stored as its bare characters, with no terminating zero.
    ASSERT_EQ(spool::SetPrinterData(h, "DeviceURI", spool::kTypeString, {uri.begin(), uri.end()}),
              rh5k::platform::kErrorSuccess);
  }

  // Serves one connection with the script while `ask` runs.
  template <typename F>
  void WithEmulator(const std::string& script, F ask) {
    emulator::ServerOptions o;
    o.usbSocket = socket_;
    o.outDir = root_.path();
    // Nothing here sets `stop`, so the one connection made by `ask` is what lets Run end and join
    // return.
    o.connections = 1;
    std::string error;
    ASSERT_TRUE(emulator::ParseScript(script, o.script, error)) << error;
    std::ostringstream lines;
    emulator::Server server(o, lines);
    // Opened on the test's thread before serving begins, so the socket exists by the time `ask`
    // connects.
    ASSERT_TRUE(server.Open(error)) << error;
    std::atomic<bool> stop{false};
    bool ran = false;
    std::thread serving([&] { ran = server.Run(stop, error); });
    ask();
    serving.join();
    // The serving thread writes `ran` and `error`; reading them after the join needs no lock.
    EXPECT_TRUE(ran) << error;
  }

  std::string ini_, socket_;
};

TEST_F(CapabilityUsb, TheEmulatorsScriptedCapabilitiesReachTheKeys) {
  InitCapability(ini_);
  WithEmulator(
      "capability PAPER 2 3 4 12 130\n"
      "capability MEDIATYPE 8\n"
      "capability TRAY 3\n"
      "capability FEATURE 5 7\n"
      "capability MARGIN -1 300\n",
      [&] {
        const ui::QueryOutcome o = ui::QueryPrinter(ini_, "Usb");
        EXPECT_EQ(o.road, ui::QueryRoad::kUsb);
        EXPECT_TRUE(o.answered) << o.why;
      });
  // Each number is set right-aligned in four places and followed by a bar, so 12 is stored as "
  // 12|". The first number appears without its blanks because the profile read drops them.
  EXPECT_EQ(Key(ini_, "PAPER"), "2|   3|   4|  12| 130|");
  EXPECT_EQ(Key(ini_, "MEDIATYPE"), "8|");
  EXPECT_EQ(Key(ini_, "TRAY"), "3|");
  EXPECT_EQ(Key(ini_, "FEATURE"), "5|   7|");
  EXPECT_EQ(Key(ini_, "MARGIN"), "-1| 300|");
  // RESOLUTION and ACCESSORY are not in the script, yet their keys still hold a value.
  EXPECT_EQ(Key(ini_, "RESOLUTION"), "600|");
  EXPECT_EQ(Key(ini_, "ACCESSORY"), "1|");
  // Codes 5 and 7 together give the bits 0x10 and 0x20, so a code is not itself a bit number.
  EXPECT_EQ(GetFeatureCapability(ini_), 0x30u);
}

TEST_F(CapabilityUsb, DefaultsOfTheEmulatorMatchThePrintersTables) {
  WithEmulator("", [&] { EXPECT_EQ(Cap_QueryThread(ini_, "Usb"), 1); });
  EXPECT_EQ(Key(ini_, "PAPER"), "2|   3|   4|  12|  13|  15|  16|  96|");
  // The media types are not sorted; their order is part of what is checked.
  EXPECT_EQ(Key(ini_, "MEDIATYPE"), "19|   8|  20|  17|  10|   5|   3|");
  EXPECT_EQ(Key(ini_, "TRAY"), "4|");
  EXPECT_EQ(Key(ini_, "FEATURE"), "");
}

TEST_F(CapabilityUsb, NoPrinterBehindTheSocketLeavesTheDefaults) {
  // The defaults are written first, so the PAPER check below shows that a failed query leaves them
  // alone.
  InitCapability(ini_);
  const ui::QueryOutcome o = ui::QueryPrinter(ini_, "Usb");
  EXPECT_EQ(o.road, ui::QueryRoad::kUsb);
  EXPECT_FALSE(o.answered);
  EXPECT_NE(o.why.find("no printer at"), std::string::npos) << o.why;
  EXPECT_EQ(Key(ini_, "PAPER"), "2|   3|   4|  12|  13|  15|  16|  96|");
}

TEST_F(CapabilityUsb, ADeviceNodeThatIsNoUsbPrinterIsReportedCleanly) {
  spool::PrinterHandle h;
  ASSERT_TRUE(spool::OpenPrinter("Usb", h));
  // Replaces the socket URI from SetUp with a device that exists but is no printer.
  const std::string uri = "usb:/dev/null";
  ASSERT_EQ(spool::SetPrinterData(h, "DeviceURI", spool::kTypeString, {uri.begin(), uri.end()}),
            rh5k::platform::kErrorSuccess);
  const ui::QueryOutcome o = ui::QueryPrinter(ini_, "Usb");
  EXPECT_FALSE(o.answered);
  EXPECT_NE(o.why.find("no USB printer"), std::string::npos) << o.why;
}

TEST(EmulatorCapabilityScript, BadLinesAreRefused) {
  // In turn: no capability name, an unknown name, a value that is no number, and 40000, which is
  // above the 32767 a signed short can hold.
  for (const char* line : {"capability", "capability SIZE 1", "capability PAPER x", "capability PAPER 40000"}) {
    emulator::Script s;
    std::string error;
    EXPECT_FALSE(emulator::ParseScript(line, s, error)) << line;
  }
  std::string tooMany = "capability PAPER";
  for (int i = 0; i < 300; ++i) tooMany += " 1000";  // 600 bytes of shorts
  emulator::Script s;
  std::string error;
  EXPECT_FALSE(emulator::ParseScript(tooMany, s, error));
  // The message has to name the limit of 512, which the 300 values pass at two bytes each.
  EXPECT_NE(error.find("512"), std::string::npos) << error;
}

}  // namespace
}  // namespace rh5k::test
