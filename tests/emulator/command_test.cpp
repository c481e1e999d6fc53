/*
 * Checks the emulator's command line at two levels: ParseOptions, which fills a ServerOptions or
 * gives one error message, and RunCommand, which turns the outcome into an exit code and text on
 * two streams. Scripts are written to a temporary directory first, because parsing the options
 * also opens and reads the file that --script names. Error messages from ParseOptions are compared
 * whole, so a change of wording there has to be made here too.
 */
#include "tools/emulator/command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/test_root.h"

namespace rh5k::test {
namespace {

using emulator::ParseOptions;
using emulator::ServerOptions;

TEST(EmulatorOptions, ReadsAddressesAndPorts) {
  struct Case {
    std::vector<std::string> args;
    std::string host;
    std::uint16_t port;
    bool tcp;
    std::string usb;
  };
  // An address without a port gets 9101, while an explicit port 0 is kept as 0. Brackets are
  // dropped from the host and are needed to give an IPv6 address a port: a bare ::1 is taken whole
  // as the host. With a USB socket alone, tcp stays false and the port still reads 9101.
  const Case cases[] = {
      {{"--listen", "127.0.0.1:9200", "--out", "d"}, "127.0.0.1", 9200, true, ""},
      {{"--listen", "localhost", "--out", "d"}, "localhost", 9101, true, ""},
      {{"--listen", ":0", "--out", "d"}, "", 0, true, ""},
      {{"--listen", "[::1]:9300", "--out", "d"}, "::1", 9300, true, ""},
      {{"--listen", "::1", "--out", "d"}, "::1", 9101, true, ""},
      {{"--usb-socket", "/tmp/p.sock", "--out", "d", "--once"}, "", 9101, false, "/tmp/p.sock"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1]);
    ServerOptions o;
    // Starts as true so that the check below shows that ParseOptions clears it.
    bool help = true;
    std::string error;
    ASSERT_TRUE(ParseOptions(c.args, o, help, error)) << error;
    EXPECT_FALSE(help);
    EXPECT_EQ(o.host, c.host);
    EXPECT_EQ(o.port, c.port);
    EXPECT_EQ(o.tcp, c.tcp);
    EXPECT_EQ(o.usbSocket, c.usb);
    EXPECT_EQ(o.outDir, "d");
  }
}

TEST(EmulatorOptions, RefusesBadOptionsAndScripts) {
  TempRoot root;
  std::ofstream(root.file("bad.txt")) << "jam at-start\nfire at-start\n";
  std::ofstream(root.file("good.txt")) << "jam before-page 3 clear-after 5s\n";
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--out", "d"}, "expects --listen or --usb-socket"},
      {{"--listen", "h:1"}, "expects --out DIR"},
      {{"--listen", "h:99999", "--out", "d"}, "bad port '99999'"},
      {{"--listen", "h:", "--out", "d"}, "--listen needs a port after ':'"},
      {{"--listen", "[::1", "--out", "d"}, "bad address '[::1'"},
      {{"--listen"}, "--listen needs a value"},
      {{"--listen", "h:1", "--out", "d", "--fast"}, "unknown option '--fast'"},
      {{"--listen", "h:1", "--out", "d", "--script", root.file("bad.txt")},
       root.file("bad.txt") + ": line 2: unknown statement 'fire'"},
      {{"--listen", "h:1", "--out", "d", "--script", root.file("none.txt")},
       "cannot open " + root.file("none.txt")},
  };
  for (const auto& [args, message] : cases) {
    SCOPED_TRACE(message);
    ServerOptions o;
    bool help = false;
    std::string error;
    EXPECT_FALSE(ParseOptions(args, o, help, error));
    EXPECT_EQ(error, message);
  }
  ServerOptions o;
  bool help = false;
  std::string error;
  ASSERT_TRUE(ParseOptions({"--listen", "h:1", "--out", "d", "--script", root.file("good.txt")}, o,
                           help, error));
  EXPECT_EQ(o.script.faults.size(), 1u);
}

TEST(EmulatorOptions, CommandExitsWithUsageOrPortErrors) {
  TempRoot root;
  std::ostringstream out, err;
  EXPECT_EQ(emulator::RunCommand({"--help"}, out, err), 0);
  EXPECT_NE(out.str().find("mismatch tray N"), std::string::npos);
  // Bad options give 2, whereas a port that cannot be opened gives 1 below.
  EXPECT_EQ(emulator::RunCommand({"--out", "d"}, out, err), 2);
  // A file where the socket should go is never replaced.
  std::ofstream(root.file("taken")) << "data";
  // The stream is shared with the run before, so it is emptied to let the search below see this
  // run's message alone.
  err.str("");
  EXPECT_EQ(emulator::RunCommand({"--usb-socket", root.file("taken"), "--out", root.file("out")},
                                 out, err),
            1);
  EXPECT_NE(err.str().find("exists and is not a socket"), std::string::npos) << err.str();
  std::ifstream kept(root.file("taken"));
  std::string content;
  kept >> content;
  EXPECT_EQ(content, "data");
}

}  // namespace
}  // namespace rh5k::test
