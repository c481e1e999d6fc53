/*
 * Runs the printer commands in-process through the command line entry point and checks their
 * effect in the spooler. Adding a printer turns a device URI into a port, which is then looked up
 * by printer name, read back through the port's configuration and shown in the listing. Ports are
 * shared by printers on the same device and live as long as one of them does, so the order of the
 * adds and removes decides which port names appear. The error cases check exit status and message,
 * and that a refused command leaves no printer behind.
 */
#include <gmock/gmock.h>

#include "hosts/job_sender/job_sender.h"
#include "platform/spooler.h"
#include "tests/job_sender/job_sender_fixture.h"

namespace {

namespace spool = rh5k::platform::spool;

class PrinterCommandTest : public job_sender_test::JobSenderTest {};

TEST_F(PrinterCommandTest, AddListRemove) {
  AddPrinter("laser", "socket://printer.lan");
  AddPrinter("desk", "usb:/dev/usb/lp0");
  AddPrinter("desk2", "usb:/dev/usb/lp1");
  AddPrinter("desk-again", "usb:/dev/usb/lp0");  // same device, same port
  AddPrinter("old", "parallel:/dev/lp0");
  AddPrinter("capture", "file:/tmp/capture.prn");
  AddPrinter("void", "null:");

  // Maps each printer to its port name and its normalised URI. The socket URI was given without a
  // port number and comes back with 9101. USB ports are numbered by device, so desk-again shares
  // USB001 with desk instead of getting a third one.
  const std::map<std::string, std::pair<std::string, std::string>> expected = {
      {"laser", {"IP_printer.lan", "socket://printer.lan:9101"}},
      {"desk", {"USB001", "usb:/dev/usb/lp0"}},
      {"desk2", {"USB002", "usb:/dev/usb/lp1"}},
      {"desk-again", {"USB001", "usb:/dev/usb/lp0"}},
      {"old", {"LPT1", "parallel:/dev/lp0"}},
      {"capture", {"/tmp/capture.prn", "file:/tmp/capture.prn"}},
      {"void", {"NUL", "null:"}},
  };
  for (const auto& [name, want] : expected) {
    rh5k::platform::ports::DeviceUri device;
    std::string port, error;
    ASSERT_TRUE(rh5k::job_sender::PrinterDevice(name, device, port, error)) << error;
    EXPECT_EQ(port, want.first) << name;
    EXPECT_EQ(rh5k::platform::ports::FormatDeviceUri(device), want.second) << name;
  }
  spool::PrinterHandle xcv;
  // This form of name opens the port itself and not a printer, which is what the configuration
  // query needs.
  ASSERT_TRUE(spool::OpenPrinter(",XcvPort IP_printer.lan", xcv));
  spool::PortDescription tcp;
  ASSERT_EQ(spool::XcvGetConfigInfo(xcv, tcp), rh5k::platform::kErrorSuccess);
  EXPECT_EQ(tcp.hostAddress, "printer.lan");
  EXPECT_EQ(tcp.portNumber, 9101u);
  EXPECT_EQ(tcp.protocol, spool::kProtocolRaw);

  ASSERT_EQ(Rh5k({"printer", "list"}), 0);
  const std::string list = out_.str();
  EXPECT_NE(list.find("NAME"), std::string::npos);
  EXPECT_THAT(list, ::testing::ContainsRegex("desk2       USB002            usb:/dev/usb/lp1 +ready\n")) << list;
  EXPECT_THAT(list, ::testing::ContainsRegex("laser       IP_printer.lan    socket://printer.lan:9101 +ready\n"))
      << list;
  // The queue status the status monitor sets, in words.
  {
    spool::PrinterHandle laser;
    spool::PrinterInfo2 info;
    ASSERT_TRUE(spool::OpenPrinter("laser", laser));
    ASSERT_TRUE(spool::GetPrinter2(laser, info));
    // Three bits in one status: 0x8 is listed as paper jam and 0x400000 as door open. The top bit
    // has no word and must still show, as a hex number.
    info.status = 0x8 | 0x400000 | 0x80000000;
    ASSERT_TRUE(spool::SetPrinter2(laser, info));
    ASSERT_EQ(Rh5k({"printer", "list"}), 0);
    EXPECT_THAT(out_.str(), ::testing::ContainsRegex("socket://printer.lan:9101 +paper jam, door open, 0x80000000\n"))
        << out_.str();
  }

  // The port goes with the last printer on it.
  ASSERT_EQ(Rh5k({"printer", "remove", "desk"}), 0) << err_.str();
  auto portsNow = spool::EnumPorts();
  // The port desk-again still uses must survive the removal of desk.
  EXPECT_NE(std::find(portsNow.begin(), portsNow.end(), "USB001"), portsNow.end());
  // The name is given in other letters than it was added with, so lookup has to ignore case.
  ASSERT_EQ(Rh5k({"printer", "remove", "DESK-AGAIN"}), 0) << err_.str();
  portsNow = spool::EnumPorts();
  EXPECT_EQ(std::find(portsNow.begin(), portsNow.end(), "USB001"), portsNow.end());
  AddPrinter("desk3", "usb:/dev/usb/lp2");
  std::string port, error;
  rh5k::platform::ports::DeviceUri device;
  ASSERT_TRUE(rh5k::job_sender::PrinterDevice("desk3", device, port, error));
  // The lowest free number is handed out again: USB002 is still held by desk2, and the new device
  // gets the USB001 just released instead of USB003.
  EXPECT_EQ(port, "USB001");
}

TEST_F(PrinterCommandTest, Errors) {
  // The only printer that may exist at the end; it also provides the clash for the add of LASER.
  AddPrinter("laser", "null:");
  struct Case {
    // The arguments, the exit status and a fragment that the message must contain. The long name
    // has 221 characters, one more than the limit of 220.
    std::vector<std::string> args;
    int status;
    std::string says;
  } cases[] = {
      {{"printer"}, 2, "usage"},
      {{"printer", "fly"}, 2, "unknown action"},
      {{"printer", "add", "x"}, 2, "--device"},
      {{"printer", "add", "--device", "null:"}, 2, "NAME"},
      {{"printer", "add", "x", "--device"}, 2, "needs a URI"},
      {{"printer", "add", "x", "--device", "null:", "--device", "null:"}, 2, "twice"},
      {{"printer", "add", "x", "y", "--device", "null:"}, 2, "one NAME"},
      {{"printer", "add", "x", "--color", "--device", "null:"}, 2, "unknown option"},
      {{"printer", "add", "LASER", "--device", "null:"}, 2, "exists already"},
      {{"printer", "add", "a\tb", "--device", "null:"}, 2, "control characters"},
      {{"printer", "add", "a,b", "--device", "null:"}, 2, "','"},
      {{"printer", "add", "a/b", "--device", "null:"}, 2, "','"},
      {{"printer", "add", " a", "--device", "null:"}, 2, "blank"},
      {{"printer", "add", std::string(221, 'n'), "--device", "null:"}, 2, "1 to 220"},
      {{"printer", "add", "bad\xff", "--device", "null:"}, 2, "UTF-8"},
      {{"printer", "add", "x", "--device", "lpd://q"}, 2, "unknown device URI"},
      {{"printer", "add", "x", "--device", "file:out.prn"}, 2, "absolute"},
      {{"printer", "add", "x", "--device", "socket://a:99999"}, 2, "port number"},
      {{"printer", "list", "extra"}, 2, "no arguments"},
      {{"printer", "remove"}, 2, "one NAME"},
      {{"printer", "remove", "ghost"}, 2, "no printer"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Rh5k(c.args), c.status) << c.says;
    // Each run clears the captured error text first, so a fragment found here belongs to this case
    // and not to an earlier one.
    EXPECT_NE(err_.str().find(c.says), std::string::npos) << err_.str();
  }
  // Nothing was added by the failures.
  EXPECT_EQ(spool::EnumPrinters().size(), 1u);
}

}  // namespace
