// The printer holds the trailer's page total against the page images that
// arrived for the document, so a page lost on the way fails the job.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "emulator/emulator_support.h"
#include "tools/emulator/job_output.h"
#include "tools/emulator/session.h"
#include "support/test_root.h"

namespace rh5k::test {
namespace {

using emulator::Clock;

// One PJL job as the driver would send it: the records named by `sent`
// (indexes into `pages`) and a trailer whose total is `total`.
struct SentJob {
  std::vector<std::size_t> sent;
  std::uint32_t total = 0;
};

Bytes JobOnWire(const std::vector<TestPage>& pages, const SentJob& s,
                rh5k::output::PrntJobInfo info = TestJob()) {
  JobPieces job = MakeJob(pages, info);
  std::vector<Bytes> kept;
  for (std::size_t i : s.sent) kept.push_back(job.pages.at(i));
  job.pages = kept;
  job.trailer.clear();
  info.pageCount = s.total;
  std::string document;
  Bytes header;
  EXPECT_EQ(rh5k::output::PJL_BuildStartJob(info, header, &document), 1);
  EXPECT_EQ(rh5k::output::PJL_BuildCloseJob(info, document, job.trailer), 1);
  return Conversation(job);
}

std::vector<TestPage> TwoColourAndMono() {
  std::vector<TestPage> pages = SomePages(2);
  // Black image above red image in one record of double height.
  pages[0] = MakePage(128, 192, 1, 7);
  pages[0].info.twoColour = true;
  return pages;
}

std::vector<std::string> LogLines(const std::string& dir) {
  std::ifstream log(std::filesystem::path(dir) / emulator::kLogFileName);
  std::vector<std::string> out;
  for (std::string l; std::getline(log, l);) out.push_back(l);
  return out;
}

TEST(EmulatorPageTotal, TotalIsHeldAgainstThePagesOfTheDocument) {
  const char* kLost = "trailer counts";
  struct Case {
    const char* what;
    std::vector<TestPage> pages;
    std::vector<SentJob> jobs;  // one document: several jobs for manual two-sided
    std::vector<const char*> says;  // per job: a text its line holds, "" for ok
  } const cases[] = {
      {"every page there", SomePages(3), {{{0, 1, 2}, 3}}, {""}},
      {"page 2 lost", SomePages(3), {{{0, 2}, 3}}, {kLost}},
      {"last page lost", SomePages(2), {{{0}, 2}}, {kLost}},
      {"two-colour page counts two", TwoColourAndMono(), {{{0, 1}, 3}}, {""}},
      {"two-colour page lost", TwoColourAndMono(), {{{1}, 3}}, {kLost}},
      {"copies made by the driver", SomePages(2), {{{0, 1, 0, 1}, 2}}, {""}},
      {"manual two-sided halves", SomePages(4), {{{3, 1}, 4}, {{0, 2}, 4}}, {"", ""}},
      {"manual two-sided, page lost in the first half",
       SomePages(4),
       {{{3}, 4}, {{0, 2}, 4}},
       {"", kLost}},
      {"manual two-sided, page lost in the second half",
       SomePages(4),
       {{{3, 1}, 4}, {{0}, 4}},
       {"", kLost}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempRoot dir;
    std::ostringstream lines;
    emulator::JobOutput output(dir.path(), lines);
    emulator::Session session(emulator::Script{}, output, Clock::time_point{});
    for (const SentJob& j : c.jobs) session.Receive(JobOnWire(c.pages, j), Clock::time_point{});
    session.Close(Clock::time_point{});
    const auto logged = LogLines(dir.path());
    ASSERT_EQ(logged.size(), c.jobs.size()) << lines.str();
    for (std::size_t i = 0; i < logged.size(); ++i) {
      SCOPED_TRACE(logged[i]);
      const std::string_view says = c.says[i];
      EXPECT_EQ(logged[i].find("\"ok\":true,\"problems\":[]") != std::string::npos, says.empty());
      if (!says.empty()) EXPECT_NE(logged[i].find(says), std::string::npos);
    }
    if (std::string_view(c.says.back()) == kLost)
      EXPECT_NE(lines.str().find(kLost), std::string::npos) << lines.str();
  }
}

// Two documents one after the other are never taken as one.
TEST(EmulatorPageTotal, NextDocumentDoesNotMakeUpForALostPage) {
  TempRoot dir;
  std::ostringstream lines;
  emulator::JobOutput output(dir.path(), lines);
  emulator::Session session(emulator::Script{}, output, Clock::time_point{});
  rh5k::output::PrntJobInfo other = TestJob();
  other.jobName = "987999";
  session.Receive(JobOnWire(SomePages(4), {{3, 1}, 4}), Clock::time_point{});
  session.Receive(JobOnWire(SomePages(4), {{0, 2}, 4}, other), Clock::time_point{});
  session.Close(Clock::time_point{});
  const auto logged = LogLines(dir.path());
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_NE(logged[0].find("trailer counts 4 pages"), std::string::npos) << logged[0];
  EXPECT_NE(logged[1].find("trailer counts 4 pages"), std::string::npos) << logged[1];
}

}  // namespace
}  // namespace rh5k::test
