// rh5k printer query: asks the emulator on its USB socket and says what the
// printer has in words; a printer that cannot be asked leaves the defaults
// and exits 1 saying why.
#include <atomic>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "foundation/paths.h"
#include "hosts/cli/command.h"
#include "platform/profile.h"
#include "support/command_run.h"
#include "support/test_root.h"
#include "tools/emulator/server.h"

namespace rh5k::cli {
namespace {

using ::testing::HasSubstr;
using Result = rh5k::test::CommandResult;

Result Rh5k(std::vector<std::string> args) { return rh5k::test::RunCommand(Main, args); }

class PrinterQuery : public rh5k::test::RootTest {};

// The queue's device and the emulator share one socket path, which is how the query reaches the
// emulator. The scripted answers must then show up in three forms: words on the output, numbers in
// the shared settings file, and numbers in the JSON.
TEST_F(PrinterQuery, ReportsWhatTheEmulatedPrinterHas) {
  const std::string socket = root_.file("usb.sock");
  ASSERT_EQ(Rh5k({"printer", "add", "Desk", "--device", "usb:" + socket}).status, kExitOk);
  emulator::ServerOptions o;
  o.usbSocket = socket;
  o.outDir = root_.path();
  // One connection for each of the two queries below. The stop flag is never set, so the join at
  // the end relies on Run returning after the second.
  o.connections = 2;
  std::string error;
  ASSERT_TRUE(emulator::ParseScript("capability PAPER 2 15 144\ncapability MEDIATYPE 8 5\n"
                                    "capability TRAY 2\ncapability FEATURE 5\n",
                                    o.script, error))
      << error;
  std::ostringstream lines;
  emulator::Server server(o, lines);
  // The socket is opened before the thread starts, so the first query cannot come too early.
  ASSERT_TRUE(server.Open(error)) << error;
  std::atomic<bool> stop{false};
  // From here to the join the checks are EXPECT, not ASSERT: an early return would destroy a
  // std::thread that is still joinable, and that terminates the program. The error string is also
  // the thread's to write until then.
  std::thread serving([&] { server.Run(stop, error); });

  const Result r = Rh5k({"printer", "query", "Desk"});
  EXPECT_EQ(r.status, kExitOk) << r.err;
  EXPECT_THAT(r.out, HasSubstr("Desk: asked over USB"));
  EXPECT_THAT(r.out, HasSubstr("papers:      A4 (210 x 297 mm), Letter (215 x 279 mm), Legal (215 x 355 mm), long edge first"));
  EXPECT_THAT(r.out, HasSubstr("media types: Plain, Post Card"));
  EXPECT_THAT(r.out, HasSubstr("trays:       2 paper sources (Auto Selection, Manual Tray, Main Tray)"));
  EXPECT_THAT(r.out, HasSubstr("features:    5 (compression mode 3)"));
  std::string paper;
  rh5k::platform::GetPrivateProfileString("Printer Capability", "PAPER", "", paper, 300, MISC_SharedSettingsPath());
  // The query also stores what it learned: each number is closed by '|', and the later ones are
  // padded to four places.
  EXPECT_EQ(paper, "2|  15| 144|");

  const Result j = Rh5k({"printer", "query", "Desk", "--json"});
  EXPECT_EQ(j.status, kExitOk) << j.err;
  EXPECT_THAT(j.out, HasSubstr("\"asked\":true,\"road\":\"usb\",\"paper\":[2,15,144]"));
  EXPECT_THAT(j.out, HasSubstr("\"tray\":2"));
  // Must come before server, stop and error go out of scope, since the thread uses them by
  // reference.
  serving.join();
}

TEST_F(PrinterQuery, APrinterThatCannotBeAskedKeepsTheDefaults) {
  // Adding the queue succeeds although nothing listens on the socket; the connection is first
  // tried by the query.
  ASSERT_EQ(Rh5k({"printer", "add", "Gone", "--device", "usb:" + root_.file("nobody.sock")}).status, kExitOk);
  const Result r = Rh5k({"printer", "query", "Gone"});
  EXPECT_EQ(r.status, kExitFailure);
  // The reason goes to the error stream while the default capabilities are still printed on the
  // output, so both are checked.
  EXPECT_THAT(r.err, HasSubstr("could not ask 'Gone': no printer at"));
  EXPECT_THAT(r.err, HasSubstr("the defaults stand"));
  EXPECT_THAT(r.out, HasSubstr("papers:      A4 (210 x 297 mm), A5 (148 x 210 mm), A6"));
  EXPECT_THAT(r.out, HasSubstr("features:    none"));

  ASSERT_EQ(Rh5k({"printer", "add", "Bin", "--device", "null:"}).status, kExitOk);
  // A queue can exist and still have no port that can be asked; that reason differs from an
  // unknown name, tested next.
  EXPECT_THAT(Rh5k({"printer", "query", "Bin"}).err, HasSubstr("neither a USB nor a network port"));
  EXPECT_THAT(Rh5k({"printer", "query", "Nobody"}).err, HasSubstr("no printer 'Nobody'"));
  EXPECT_EQ(Rh5k({"printer", "query"}).status, kExitUsage);
  EXPECT_EQ(Rh5k({"printer", "query", "Bin", "--bogus"}).status, kExitUsage);
}

}  // namespace
}  // namespace rh5k::cli
