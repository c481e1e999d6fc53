// The driver as a CUPS printer, through a real cupsd: lpadmin with the
// generated PPD, lp with options, CUPS's pdftopdf placing the pages, our
// filter and backend, the emulator as the printer, and what it printed
// decoded: sheets, page order, settings, faults, cancel and retry.
#include <regex>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/spooler.h"
#include "support/test_pdf.h"
#include "tests/cups/cupsd_fixture.h"

namespace cups_test {
namespace {

using ::testing::HasSubstr;

// A PDF of A4 pages; page k holds k black bars, so the black on a sheet
// tells which pages it carries.
std::string WriteBarsPdf(const std::string& path, int pages) {
  std::vector<std::string> contents;
  for (int i = 0; i < pages; ++i) {
    std::string content;
    for (int bar = 0; bar <= i; ++bar) content += "0 0 0 rg 72 " + std::to_string(700 - bar * 80) + " 450 50 re f\n";
    contents.push_back(content);
  }
  rh5k::test::WriteA4Pdf(path, contents);
  return path;
}

// The black dots of each sheet the emulator logged for a job.
std::vector<long> SheetDots(const std::string& job) {
  std::vector<long> dots;
  static const std::regex dot("\"blackDots\":([0-9]+)");
  for (std::sregex_iterator it(job.begin(), job.end(), dot), end; it != end; ++it) dots.push_back(std::stol((*it)[1]));
  return dots;
}

std::string JobOf(const std::vector<std::string>& jobs, const std::string& title) {
  for (const std::string& job : jobs)
    if (job.find("\"document\":\"" + title + "\"") != std::string::npos) return job;
  return {};
}

bool Increasing(const std::vector<long>& v) {
  for (std::size_t i = 1; i < v.size(); ++i)
    if (v[i] <= v[i - 1]) return false;
  return !v.empty();
}

// Every page transformation happens once: pdftopdf places pages, the driver
// draws each sheet it gets. Sheet counts and page order show it.
TEST_F(CupsdTest, PrintsJobsWithOptionsAndPlacesEachPageOnce) {
  StartEmulator();
  AddQueue(NetworkUri());
  const std::string pdf = WriteBarsPdf(root_.file("bars.pdf"), 3);
  struct Case {
    std::string title;
    std::string options;
    std::function<void(const std::string& job, const std::vector<long>& dots)> check;
  };
  const std::vector<Case> cases = {
      {"plain", "-o media=A4 -o Density=6",
       [](const std::string& job, const std::vector<long>& dots) {
         EXPECT_EQ(dots.size(), 3u);
         EXPECT_TRUE(Increasing(dots));
         EXPECT_THAT(job, HasSubstr("\"DENSITY\":\"6\""));
         EXPECT_THAT(job, HasSubstr("\"DUPLEX\":\"OFF\""));
       }},
      {"bilevel", "-o TwinColor=false -o QualityMode=0 -o TonerSave=True",
       [](const std::string& job, const std::vector<long>& dots) {
         EXPECT_EQ(dots.size(), 3u);
         EXPECT_TRUE(Increasing(dots));
         EXPECT_THAT(job, HasSubstr("\"ECONOMODE\":\"ON\""));
         EXPECT_THAT(job, HasSubstr("\"images\":1"));
       }},
      {"twoup", "-o number-up=2",
       [](const std::string&, const std::vector<long>& dots) {
         ASSERT_EQ(dots.size(), 2u);  // pages 1+2, then 3
         EXPECT_GT(dots[0], dots[1]);
       }},
      {"copies", "-n 2 -o collate=true",
       [](const std::string&, const std::vector<long>& dots) {
         ASSERT_EQ(dots.size(), 6u);
         EXPECT_TRUE(Increasing({dots.begin(), dots.begin() + 3}));
         EXPECT_EQ(std::vector<long>(dots.begin(), dots.begin() + 3), std::vector<long>(dots.begin() + 3, dots.end()));
       }},
      {"reverse", "-o outputorder=reverse",
       [](const std::string&, const std::vector<long>& dots) {
         ASSERT_EQ(dots.size(), 3u);
         EXPECT_TRUE(Increasing({dots.rbegin(), dots.rend()}));
       }},
      {"duplex", "-o sides=two-sided-long-edge",
       [](const std::string& job, const std::vector<long>& dots) {
         EXPECT_THAT(job, HasSubstr("\"DUPLEX\":\"ON\""));
         // The stream carries each sheet back side first: 2 1, then the
         // blank back of the last sheet and 3. Every page once.
         ASSERT_EQ(dots.size(), 4u) << job;
         EXPECT_TRUE(Increasing({dots[1], dots[0], dots[3]})) << job;
         EXPECT_EQ(dots[2], 0) << job;
       }},
  };
  std::vector<int> ids;
  for (const Case& c : cases) ids.push_back(Print(pdf, "-t " + c.title + " " + c.options));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].title);
    ipp_jstate_t state{};
    ASSERT_TRUE(WaitForJobEnd(ids[i], state)) << ErrorLog();
    EXPECT_EQ(state, IPP_JSTATE_COMPLETED) << ErrorLog();
  }
  ASSERT_TRUE(WaitUntil([&] { return EmulatorJobs().size() >= cases.size(); }));
  const auto jobs = EmulatorJobs();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    const std::string job = JobOf(jobs, c.title);
    ASSERT_FALSE(job.empty()) << "no job " << c.title;
    EXPECT_THAT(job, HasSubstr("\"ok\":true,\"problems\":[]"));
    c.check(job, SheetDots(job));
  }
}

// Paper out reaches CUPS as media-empty while the job waits; when paper is
// back the job goes on by itself.
TEST_F(CupsdTest, PaperOutShowsAsMediaEmptyAndTheJobCompletes) {
  // From the main tray: with automatic selection an empty tray is no fault,
  // the printer takes another.
  StartEmulator("tray-empty tray 1 before-page 2 for 5s\n", true);
  AddQueue(UsbUri());
  const int id = Print(WriteBarsPdf(root_.file("bars.pdf"), 3), "-t paperout -o media=A4 -o InputSlot=Main");
  EXPECT_TRUE(WaitUntil([&] { return Lp("lpstat", std::string("-l -p ") + kQueue).find("media-empty") != std::string::npos; }))
      << Lp("lpstat", std::string("-l -p ") + kQueue) << ErrorLog();
  ipp_jstate_t state{};
  ASSERT_TRUE(WaitForJobEnd(id, state)) << ErrorLog();
  EXPECT_EQ(state, IPP_JSTATE_COMPLETED) << ErrorLog();
  EXPECT_THAT(Lp("lpstat", std::string("-l -p ") + kQueue), ::testing::Not(HasSubstr("media-empty")));
  // The emulator logs the job once the connection has closed, which may be
  // a moment after CUPS saw the backend end.
  EXPECT_TRUE(WaitUntil([&] { return !JobOf(EmulatorJobs(), "paperout").empty(); }));
  const std::string job = JobOf(EmulatorJobs(), "paperout");
  EXPECT_EQ(SheetDots(job).size(), 3u) << job;
  EXPECT_THAT(job, HasSubstr("\"complete\":true"));
}

// A job cancelled in CUPS while the printer holds it ends on the printer
// with the cancel sequence and leaves nothing behind.
TEST_F(CupsdTest, CancelInTheMiddleLeavesNothingStuck) {
  StartEmulator("jam before-page 2 until continue\n", true);
  AddQueue(UsbUri());
  const int id = Print(WriteBarsPdf(root_.file("bars.pdf"), 3), "-t cancelled -o media=A4");
  ASSERT_TRUE(WaitUntil([&] { return Lp("lpstat", std::string("-l -p ") + kQueue).find("media-jam") != std::string::npos; }))
      << ErrorLog();
  int status = -1;
  Lp("cancel", std::string(kQueue) + "-" + std::to_string(id), &status);
  EXPECT_EQ(status, 0);
  ipp_jstate_t state{};
  ASSERT_TRUE(WaitForJobEnd(id, state)) << ErrorLog();
  EXPECT_EQ(state, IPP_JSTATE_CANCELED);
  EXPECT_TRUE(WaitUntil([&] { return JobOf(EmulatorJobs(), "cancelled").find("\"cancelled\":true") != std::string::npos; }))
      << EmulatorJobs().size();
  EXPECT_TRUE(WaitUntil([&] { return rh5k::platform::spool::EnumJobs().empty(); }));
  EXPECT_EQ(Lp("lpstat", "-o"), "");
}

// A job the printer itself cancels ends as cancelled in CUPS, not as printed
// and not as an error that stops the queue.
TEST_F(CupsdTest, APrinterCancelEndsTheJobAsCancelled) {
  StartEmulator("cancel before-page 2\n", true);
  AddQueue(UsbUri());
  const int id = Print(WriteBarsPdf(root_.file("bars.pdf"), 3), "-t printercancel -o media=A4");
  ipp_jstate_t state{};
  ASSERT_TRUE(WaitForJobEnd(id, state)) << ErrorLog();
  EXPECT_EQ(state, IPP_JSTATE_CANCELED) << ErrorLog();
  EXPECT_THAT(Lp("lpstat", std::string("-p ") + kQueue), HasSubstr("enabled"));
  EXPECT_TRUE(WaitUntil([&] { return rh5k::platform::spool::EnumJobs().empty(); }));
}

// A printer that cannot be reached leaves the job waiting for CUPS to try again.
TEST_F(CupsdTest, UnreachablePrinterLeavesTheJobPending) {
  AddQueue("rh5k://127.0.0.1:" + std::to_string(FreePort()));
  const int id = Print(WriteBarsPdf(root_.file("bars.pdf"), 1), "-t unreachable");
  // cupsd clears the backend's message when it queues the job again; its
  // log keeps the backend's answer.
  const std::string retry = "[Job " + std::to_string(id) + "] Backend returned status 6 (retry job later)";
  ASSERT_TRUE(WaitUntil([&] { return FullErrorLog().find(retry) != std::string::npos; })) << ErrorLog();
  // Waiting to be tried again: pending (or held until the retry time).
  ipp_jstate_t state{};
  EXPECT_TRUE(WaitUntil([&] {
    state = Job(id).state;
    return state == IPP_JSTATE_PENDING || state == IPP_JSTATE_HELD;
  })) << "job-state " << state << ErrorLog();
  EXPECT_THAT(Lp("lpstat", std::string("-p ") + kQueue), HasSubstr("enabled"));
}

}  // namespace
}  // namespace cups_test
