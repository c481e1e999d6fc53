// rh5k print to a printer: the job goes through the language monitor to a
// device, here the emulated printer over TCP and over its USB-like socket,
// which checks and prints every page it receives.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "foundation/paths.h"
#include "tools/emulator/fault_script.h"
#include "tools/emulator/job_output.h"
#include "tools/emulator/server.h"
#include "platform/profile.h"
#include "platform/spooler.h"
#include "platform/system.h"
#include "print_support.h"
#include "support/project_version.h"

namespace rh5k::print::test {
namespace {

using ::testing::HasSubstr;
namespace fs = std::filesystem;


struct DeviceCase {
  const char* name;
  bool usb;
  const char* options;
  std::vector<std::size_t> jobPages;  // pages of each printed job
  std::vector<int> squares;           // the document's pages (1 = smallest square) as printed
};

// The black dots of every printed page, in the order the printer logged them.
std::vector<long> PrintedDots(const std::string& dir) {
  std::vector<long> dots;
  std::ifstream log(dir + "/" + std::string(emulator::kLogFileName));
  const std::string key = "\"blackDots\":";
  for (std::string line; std::getline(log, line);)
    for (std::size_t at = line.find(key); at != std::string::npos; at = line.find(key, at + 1))
      dots.push_back(std::stol(line.substr(at + key.size())));
  return dots;
}

// Which of the document's pages each printed page is: the squares grow with
// the page number, and so do their dots.
std::vector<int> SquareOrder(const std::vector<long>& dots) {
  std::vector<long> sorted = dots;
  std::sort(sorted.begin(), sorted.end());
  std::vector<int> order;
  for (long d : dots)
    order.push_back(static_cast<int>(std::lower_bound(sorted.begin(), sorted.end(), d) - sorted.begin()) + 1);
  return order;
}
void PrintTo(const DeviceCase& c, std::ostream* os) { *os << c.name; }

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
  o.connections = 1;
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
  // The emulator's log names its build.
  std::ifstream jsonl(fs::path(out) / "log.jsonl");
  std::size_t logged = 0;
  for (std::string line; std::getline(jsonl, line); ++logged)
    EXPECT_THAT(line, HasSubstr("\"rh5k\":\"" + rh5k::test::ProjectVersion() + "\"")) << line;
  EXPECT_EQ(logged, c.jobPages.size());
  EXPECT_EQ(SquareOrder(PrintedDots(out)), c.squares) << lines.str();
}

INSTANTIATE_TEST_SUITE_P(
    Emulator, PrintToPrinter,
    ::testing::Values(DeviceCase{"Tcp", false, "sides=one-sided", {4}, {1, 2, 3, 4}},
                      DeviceCase{"Usb", true, "sides=one-sided", {4}, {1, 2, 3, 4}},
                      // Backs first, last page on top; then the fronts.
                      DeviceCase{"TcpManualDuplex", false, "Duplex=Manual", {2, 2}, {4, 2, 1, 3}},
                      DeviceCase{"UsbManualDuplex", true, "Duplex=Manual", {2, 2}, {4, 2, 1, 3}},
                      // The trailer's page total counts what each job holds:
                      // two images a two-colour page, one a sheet of pages,
                      // one copy of what the driver repeats.
                      DeviceCase{"TwoColour", false, "TwinColor=true QualityMode=1", {4},
                                 {1, 2, 3, 4}},
                      DeviceCase{"TwoColourManualDuplex", true,
                                 "TwinColor=true QualityMode=1 Duplex=Manual", {2, 2}, {4, 2, 1, 3}},
                      DeviceCase{"TwoUp", false, "number-up=2", {2}, {1, 2}},
                      DeviceCase{"CollatedCopies", false, "collate=true copies=2", {8},
                                 {1, 3, 5, 7, 1, 3, 5, 7}}),
    [](const auto& info) { return std::string(info.param.name); });


// A printer with a fault script on the USB-like socket (the monitor asks
// USB printers for their status before every page), and a print job to it
// on a thread, so the test can act while a page is held.
class FaultTest : public PrintTest {
 protected:
  // The printer serves `connections` connections (one each time the job is sent).
  void StartPrinter(const std::string& script, std::size_t connections = 1) {
    StartEmulator(script, connections);
    AddPrinterAndDocument();
    job_ = std::thread([this] {
      result_ = Rh5k({"print", Out("doc.pdf"), "--printer", "Emu", "-o", kBiLevel});
      jobDone_ = true;
    });
  }
  // The emulated printer on its USB-like socket.
  void StartEmulator(const std::string& script, std::size_t connections) {
    fs::create_directories(Out("printed"));
    emulator::ServerOptions o;
    o.tcp = false;
    o.usbSocket = Out("usb.sock");
    o.outDir = Out("printed");
    o.connections = connections;
    std::string error;
    ASSERT_TRUE(emulator::ParseScript(script, o.script, error)) << error;
    server_ = std::make_unique<emulator::Server>(o, lines_);
    ASSERT_TRUE(server_->Open(error)) << error;
    printer_ = std::thread([this] {
      std::string e;
      server_->Run(stop_, e);
      printerDone_ = true;
    });
  }
  void AddPrinterAndDocument() {
    ASSERT_EQ(Rh5k({"printer", "add", "Emu", "--device", "usb:" + Out("usb.sock")}).status,
              cli::kExitOk);
    WriteA4Pdf(Out("doc.pdf"), {"0 g 0 0 100 100 re f", "0 g 0 0 200 200 re f",
                                "0 g 0 0 300 300 re f"});
  }
  void TearDown() override {
    FinishJob();
    PrintTest::TearDown();
  }
  // Polls the status file the monitor writes until the message announces a
  // status list ("%4d|" items) holding `code`; false when the job ends first
  // or after the time-out.
  bool WaitForStatusCode(int code) {
    const std::string file = MISC_SharedSettingsPath();
    for (int i = 0; i < kPolls && !jobDone_; ++i) {
      std::string message, status;
      rh5k::platform::GetPrivateProfileString(kSectionPrinterInformation, "Message", "", message, kValueChars, file);
      rh5k::platform::GetPrivateProfileString(kSectionPrinterInformation, "Status", "", status, kValueChars, file);
      std::istringstream items(status);
      for (std::string item; message == "1027" && std::getline(items, item, '|');)
        if (std::atoi(item.c_str()) == code) return true;
      rh5k::platform::Sleep(kPollMs);
    }
    return false;
  }
  void FinishJob() {
    if (job_.joinable()) job_.join();
    // The printer ends by itself once it has read all it was sent.
    for (int i = 0; i < kPolls && !printerDone_; ++i) rh5k::platform::Sleep(kPollMs);
    stop_ = true;
    if (printer_.joinable()) printer_.join();
  }
  // The emulator's lines for the jobs, once the job is over.
  std::vector<std::string> JobLines() {
    FinishJob();
    std::vector<std::string> jobs;
    std::istringstream log(lines_.str());
    for (std::string line; std::getline(log, line);)
      if (line.rfind("job ", 0) == 0) jobs.push_back(line);
    return jobs;
  }
  std::string JobLine() {
    const auto jobs = JobLines();
    EXPECT_EQ(jobs.size(), 1u) << lines_.str();
    return jobs.empty() ? std::string() : jobs.front();
  }
  void ControlJobs(const char* command) {
    for (const auto& job : rh5k::platform::spool::EnumJobs("Emu"))
      EXPECT_EQ(Rh5k({command, std::to_string(job.jobId)}).status, cli::kExitOk);
  }
  // What the emulator's record says of the job (faults and how they ended).
  std::string JobRecord() {
    std::ifstream in(Out("printed") + "/" + std::string(emulator::kLogFileName));
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // The queries the emulator counted for a job, from its line.
  static std::size_t Queries(const std::string& line) {
    const std::size_t end = line.rfind(" quer");
    const std::size_t start = line.rfind(' ', end - 1);
    return end == std::string::npos || start == std::string::npos
               ? 0
               : std::stoul(line.substr(start + 1, end - start - 1));
  }

  static constexpr std::size_t kMismatchWaitMs = 30000;
  static constexpr std::size_t kQueryPauseMs = 250;
  static constexpr int kCodePaperMismatch = 35;
  static constexpr int kCodeJamFront = 260;
  static constexpr int kPolls = 600;
  static constexpr DWORD kPollMs = 50;
  static constexpr DWORD kValueChars = 512;
  std::ostringstream lines_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> jobDone_{false};
  std::atomic<bool> printerDone_{false};
  std::unique_ptr<emulator::Server> server_;
  std::thread printer_, job_;
  Result result_;
};

// The tray holds another paper from page 2 on: the monitor holds the page and
// reports the mismatch until the user's Continue releases it.
TEST_F(FaultTest, PaperMismatchHoldsThePageUntilContinue) {
  // The other trays hold A5, so no tray is left for the job's A4.
  StartPrinter("tray 0 paper 3\ntray 2 paper 3\nmismatch tray 1 before-page 2 until continue\n");
  ASSERT_TRUE(WaitForStatusCode(kCodePaperMismatch)) << "no paper mismatch reported";
  EXPECT_FALSE(jobDone_) << "the job ended while the mismatch was reported";
  rh5k::platform::WritePrivateProfileString(kSectionPrinterInformation, "ContinuePrint", "1", MISC_SharedSettingsPath());
  const std::string line = JobLine();
  EXPECT_EQ(result_.status, cli::kExitOk) << result_.err;
  EXPECT_THAT(line, HasSubstr("3 pages")) << lines_.str();
  EXPECT_THAT(line, HasSubstr(", ok")) << lines_.str();
  EXPECT_THAT(JobRecord(), HasSubstr("(continued)"));
  // The monitor took the answer, and the page did not go by its own 30-second
  // wait for wrong paper: every query costs it at least a quarter second, so
  // that wait alone takes more queries than this whole job had.
  std::string taken;
  rh5k::platform::GetPrivateProfileString(kSectionPrinterInformation, "ContinuePrint", "", taken, kValueChars,
                                MISC_SharedSettingsPath());
  EXPECT_EQ(taken, "0") << "the monitor never took the Continue";
  EXPECT_LT(Queries(line), kMismatchWaitMs / kQueryPauseMs) << line;
}

// A jam holds page 2 until the printer clears it; then the job goes on.
TEST_F(FaultTest, JamHoldsThePageUntilCleared) {
  StartPrinter("jam front before-page 2 clear-after 2s\n");
  ASSERT_TRUE(WaitForStatusCode(kCodeJamFront)) << "no jam reported";
  const std::string line = JobLine();
  EXPECT_EQ(result_.status, cli::kExitOk) << result_.err;
  EXPECT_THAT(line, HasSubstr("3 pages")) << lines_.str();
  EXPECT_THAT(JobRecord(), HasSubstr("(cleared after 2s)"));
}

// Cancelling the job while the printer holds a page ends it with the
// printer's cancel sequence, which the printer sees.
TEST_F(FaultTest, CancelWhileAPageIsHeldCancelsThePrinterJob) {
  StartPrinter("jam front before-page 2\n");
  ASSERT_TRUE(WaitForStatusCode(kCodeJamFront)) << "no jam reported";
  ControlJobs("cancel");
  const std::string line = JobLine();
  EXPECT_NE(result_.status, cli::kExitOk);
  EXPECT_THAT(line, HasSubstr("cancel")) << lines_.str();
}

// Restarting the job while the printer holds a page cancels what the printer
// has and sends the whole job again.
TEST_F(FaultTest, RestartWhileAPageIsHeldSendsTheJobAgain) {
  StartPrinter("jam front before-page 2 clear-after 1s\n", /*connections=*/2);
  ASSERT_TRUE(WaitForStatusCode(kCodeJamFront)) << "no jam reported";
  ControlJobs("restart");
  const auto jobs = JobLines();
  EXPECT_EQ(result_.status, cli::kExitOk) << result_.err;
  ASSERT_EQ(jobs.size(), 2u) << lines_.str();
  EXPECT_THAT(jobs[0], HasSubstr("cancel")) << lines_.str();
  EXPECT_THAT(jobs[1], HasSubstr("3 pages, ok")) << lines_.str();
}

// Only the default queue is made on first use: a mistyped queue name is an
// error that names the queues there are, and creates nothing.
TEST_F(PrintTest, UnknownQueueIsRefusedWithTheQueuesThereAre) {
  WriteA4Pdf(Out("doc.pdf"), BarPages(1));
  ASSERT_EQ(Rh5k({"printer", "add", "Office", "--device", "file:" + Out("office.prn")}).status,
            cli::kExitOk);
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"print", Out("doc.pdf"), "--output", Out("typo.prn")},
        std::vector<std::string>{"testpage", "--output", Out("typo.prn")}}) {
    std::vector<std::string> args = command;
    args.insert(args.end(), {"--printer", "Ofice", "--quiet"});
    const Result r = Rh5k(args);
    EXPECT_EQ(r.status, cli::kExitUsage) << command[0];
    EXPECT_THAT(r.err, HasSubstr("no print queue named 'Ofice'; queues: Office")) << r.err;
    EXPECT_FALSE(fs::exists(Out("typo.prn")));
  }
  for (const auto& p : rh5k::platform::spool::EnumPrinters()) EXPECT_NE(p.printerName, "Ofice");
  // The default queue is still made when first used.
  EXPECT_EQ(Rh5k({"print", Out("doc.pdf"), "--output", Out("default.prn"), "--quiet", "-o", kBiLevel})
                .status,
            cli::kExitOk);
}

// Ctrl-C or SIGTERM while the printer holds a page: the job is cancelled on
// the printer, leaves the store, the monitor's running flag is reset, and the
// command ends with 128 + the signal.
class InterruptTest : public FaultTest, public ::testing::WithParamInterface<int> {};

TEST_P(InterruptTest, SignalWhileAPageIsHeldCancelsTheJob) {
  const int signal = GetParam();
  StartPrinter("jam front before-page 2\n");
  ASSERT_TRUE(WaitForStatusCode(kCodeJamFront)) << "no jam reported";
  ASSERT_EQ(::kill(::getpid(), signal), 0);
  const std::string line = JobLine();
  EXPECT_EQ(result_.status, 128 + signal) << result_.err;
  EXPECT_THAT(result_.err, HasSubstr("interrupted"));
  EXPECT_THAT(line, HasSubstr("cancelled by the host")) << lines_.str();
  EXPECT_TRUE(rh5k::platform::spool::EnumJobs("Emu").empty()) << "the cancelled job stayed in the store";
  std::string running;
  rh5k::platform::GetPrivateProfileString("Job Information", "LMRun", "", running, kValueChars, MISC_SharedSettingsPath());
  EXPECT_EQ(running, "0");
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptTest, ::testing::Values(SIGINT, SIGTERM),
                         [](const auto& info) { return info.param == SIGINT ? "Int" : "Term"; });

// The printer cannot be reached: the job stays in the store in error, and a
// restart once the printer is up prints it whole.
TEST_F(FaultTest, UnreachablePrinterKeepsTheJobForARestart) {
  AddPrinterAndDocument();
  const Result failed = Rh5k({"print", Out("doc.pdf"), "--printer", "Emu", "-o", kBiLevel});
  EXPECT_EQ(failed.status, cli::kExitFailure);
  const std::vector<rh5k::platform::spool::JobInfo1> kept = rh5k::platform::spool::EnumJobs("Emu");
  ASSERT_EQ(kept.size(), 1u) << failed.err;
  const std::string id = std::to_string(kept[0].jobId);
  EXPECT_THAT(failed.err, HasSubstr("job " + id + " is kept: 'rh5k restart " + id + "' sends it again"));
  EXPECT_TRUE(kept[0].status & rh5k::platform::spool::kJobStatusError);
  EXPECT_FALSE(kept[0].status & (rh5k::platform::spool::kJobStatusPrinting | rh5k::platform::spool::kJobStatusPrinted));

  StartEmulator("", 1);
  const Result restarted = Rh5k({"restart", id});
  EXPECT_EQ(restarted.status, cli::kExitOk) << restarted.err;
  if (restarted.status != cli::kExitOk) stop_ = true;
  EXPECT_THAT(JobLine(), HasSubstr("3 pages, ok")) << lines_.str();
}

}  // namespace
}  // namespace rh5k::print::test
