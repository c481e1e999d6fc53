// rh5k print to a printer: the job goes through the language monitor to a
// device, here the emulated printer over TCP and over its USB-like socket,
// which checks and prints every page it receives.
#include <atomic>
#include <functional>
#include <memory>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "foundation/paths.h"
#include "hosts/emulator/fault_script.h"
#include "hosts/emulator/server.h"
#include "platform/profile.h"
#include "platform/spooler.h"
#include "platform/system.h"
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
                      DeviceCase{"Usb", true, "sides=one-sided", {4}},
                      DeviceCase{"TcpManualDuplex", false, "Duplex=Manual", {2, 2}},
                      DeviceCase{"UsbManualDuplex", true, "Duplex=Manual", {2, 2}}),
    [](const auto& info) { return std::string(info.param.name); });


// A printer with a fault script on the USB-like socket, and a print job to
// it on a thread, so the test can act while a page is held.
class FaultTest : public PrintTest {
 protected:
  void StartPrinter(const std::string& script) {
    fs::create_directories(Out("printed"));
    emulator::ServerOptions o;
    o.usbSocket = Out("usb.sock");
    o.outDir = Out("printed");
    o.once = true;
    std::string error;
    ASSERT_TRUE(emulator::ParseScript(script, o.script, error)) << error;
    server_ = std::make_unique<emulator::Server>(o, lines_);
    ASSERT_TRUE(server_->Open(error)) << error;
    printer_ = std::thread([this] {
      std::string e;
      server_->Run(stop_, e);
    });
    ASSERT_EQ(Rh5k({"printer", "add", "Emu", "--device", "usb:" + o.usbSocket}).status,
              cli::kExitOk);
    WriteA4Pdf(Out("doc.pdf"), {"0 g 0 0 100 100 re f", "0 g 0 0 200 200 re f",
                                "0 g 0 0 300 300 re f"});
    job_ = std::thread([this] {
      result_ = Rh5k({"print", Out("doc.pdf"), "--printer", "Emu", "-o", kBiLevel});
    });
  }
  void TearDown() override {
    if (job_.joinable()) job_.join();
    stop_ = true;
    if (printer_.joinable()) printer_.join();
    PrintTest::TearDown();
  }
  // Waits (polling the status file the monitor writes) until `done` holds;
  // false after the time-out.
  bool WaitForStatus(const std::function<bool(const std::string&, const std::string&)>& done) {
    const std::string file = MISC_SharedSettingsPath();
    for (int i = 0; i < kPolls; ++i) {
      std::string message, status;
      plat::GetPrivateProfileString(kSection, "Message", "", message, 32, file);
      plat::GetPrivateProfileString(kSection, "Status", "", status, 512, file);
      if (done(message, status)) return true;
      plat::Sleep(kPollMs);
    }
    return false;
  }
  void FinishJob() {
    job_.join();
    printer_.join();
  }

  static constexpr const char* kSection = "Printer Information";
  static constexpr int kPolls = 600;
  static constexpr DWORD kPollMs = 50;
  std::ostringstream lines_;
  std::atomic<bool> stop_{false};
  std::unique_ptr<emulator::Server> server_;
  std::thread printer_, job_;
  Result result_;
};

// A jam that holds page 2: cancelling the job from the spooler ends it with
// the printer's cancel sequence, which the printer sees.
TEST_F(FaultTest, CancelWhileAPageIsHeldCancelsThePrinterJob) {
  StartPrinter("jam front before-page 2\n");
  const bool jammed = WaitForStatus([](const std::string& message, const std::string&) {
    return !message.empty() && message != "0" && message != "1026";
  });
  EXPECT_TRUE(jammed) << "no fault reported";
  for (const auto& job : plat::spool::EnumJobs("Emu"))
    EXPECT_EQ(Rh5k({"cancel", std::to_string(job.jobId)}).status, cli::kExitOk);
  FinishJob();
  EXPECT_NE(result_.status, cli::kExitOk);
  EXPECT_THAT(lines_.str(), HasSubstr("cancel")) << lines_.str();
}

}  // namespace
}  // namespace rh5k::print::test
