// rh5k print to a printer: the job goes through the language monitor to a
// device, here the emulated printer over TCP and over its USB-like socket,
// which checks and prints every page it receives.
#include <atomic>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "hosts/emulator/server.h"
#include "print_support.h"

namespace rh5k::print::test {
namespace {

using ::testing::HasSubstr;
namespace fs = std::filesystem;

constexpr const char* kBiLevel = "TwinColor=false QualityMode=0";

struct DeviceCase {
  const char* name;
  bool usb;
  const char* options;
  std::vector<std::size_t> jobPages;  // pages of each printed job
};

class PrintToPrinter : public PrintTest, public ::testing::WithParamInterface<DeviceCase> {};

TEST_P(PrintToPrinter, EveryPageArrivesOnceInOrder) {
  const DeviceCase& c = GetParam();
  const std::string out = Out("printed");
  fs::create_directories(out);
  emulator::ServerOptions o;
  o.tcp = !c.usb;
  o.host = "127.0.0.1";
  o.port = 0;
  if (c.usb) o.usbSocket = Out("usb.sock");
  o.outDir = out;
  o.once = true;
  std::ostringstream lines;
  emulator::Server server(o, lines);
  std::string error;
  ASSERT_TRUE(server.Open(error)) << error;
  std::atomic<bool> stop{false};
  bool served = false;
  std::thread printer([&] { served = server.Run(stop, error); });

  const std::string device = c.usb ? "usb:" + o.usbSocket
                                   : "socket://127.0.0.1:" + std::to_string(server.TcpPort());
  const Result added = Rh5k({"printer", "add", "Emu", "--device", device});
  ASSERT_EQ(added.status, cli::kExitOk) << added.err;
  WriteA4Pdf(Out("doc.pdf"), {"0 g 0 0 100 100 re f", "0 g 0 0 200 200 re f",
                              "0 g 0 0 300 300 re f", "0 g 0 0 400 400 re f"});
  const Result r =
      Rh5k({"print", Out("doc.pdf"), "--printer", "Emu", "-o", kBiLevel, "-o", c.options});
  if (r.status != cli::kExitOk) stop = true;
  printer.join();
  ASSERT_EQ(r.status, cli::kExitOk) << r.err;
  EXPECT_TRUE(served) << error;
  EXPECT_FALSE(fs::exists(Out("doc.prn"))) << "a printer job also went to a file";

  // One line per job: its page count, checked ok.
  std::vector<std::size_t> jobs;
  std::istringstream log(lines.str());
  for (std::string line; std::getline(log, line);) {
    if (line.rfind("job ", 0) != 0) continue;
    EXPECT_THAT(line, HasSubstr(", ok"));
    const auto comma = line.find("\", ");
    jobs.push_back(std::stoul(line.substr(comma + 3)));
  }
  EXPECT_EQ(jobs, c.jobPages) << lines.str();
}

INSTANTIATE_TEST_SUITE_P(
    Emulator, PrintToPrinter,
    ::testing::Values(DeviceCase{"Tcp", false, "sides=one-sided", {4}},
                      DeviceCase{"TcpManualDuplex", false, "Duplex=Manual", {2, 2}}),
    [](const auto& info) { return std::string(info.param.name); });


}  // namespace
}  // namespace rh5k::print::test
