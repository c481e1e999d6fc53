/*
 * Drives Session directly with bytes and made-up times, without sockets, threads or waiting.
 * Receive feeds input, Process moves the time on, TakeOutput hands over the replies gathered since
 * the last call, and Close ends the connection. Finished jobs land in a Sink, where the tests
 * check how each one ended. Where a query stands in the input decides which state its reply shows,
 * so the tests place the queries with care.
 */
#include "tools/emulator/session.h"

#include <gtest/gtest.h>

#include "emulator/emulator_support.h"

namespace rh5k::test {
namespace {

using namespace std::chrono_literals;
using emulator::Clock;
using emulator::FinishedJob;
using emulator::JobEnding;
using emulator::Script;
using emulator::Session;

// Numbers by which ReplyReader finds an entry in a reply. kStoreName is read as text, the others
// as integers, some with an index such as the tray.
constexpr int kJam = 6, kCover = 9, kTrayPaper = 11, kJobCancelled = 16, kStore = 20,
              kStoreName = 21;
// An hour past the clock's epoch, so it differs from a default time point.
const Clock::time_point t0 = Clock::time_point{} + 1h;

// Keeps the jobs in the order the session reports them. The size of the list also shows that a job
// was not reported twice.
struct Sink : emulator::JobSink {
  std::vector<FinishedJob> jobs;
  void JobDone(FinishedJob job) override { jobs.push_back(std::move(job)); }
};

// Splits the emulator's output into replies (each says its length first).
std::vector<ReplyReader> Replies(const Bytes& out) {
  std::vector<ReplyReader> replies;
  for (std::size_t at = 0; at + 2 <= out.size();) {
    const std::size_t n = out[at] | out[at + 1] << 8;
    EXPECT_GE(n, 6u);
    // A length of 0 would keep the loop in place and one past the end would copy foreign memory,
    // so both stop the split. The caller's check on the number of replies then fails.
    if (n < 6 || at + n > out.size()) break;
    replies.emplace_back(Bytes(out.begin() + at, out.begin() + at + n));
    EXPECT_TRUE(replies.back().Valid());
    at += n;
  }
  return replies;
}

Script ScriptOf(const char* text) {
  Script s;
  std::string error;
  EXPECT_TRUE(emulator::ParseScript(text, s, error)) << error;
  return s;
}

// The session reports to the sink, so the sink is declared first: members are built in that order
// and destroyed in reverse, which keeps it alive for as long as the session.
struct Printer {
  Sink sink;
  Session session;
  explicit Printer(const char* script) : session(ScriptOf(script), sink, t0) {}
};

TEST(EmulatorSession, JamBeforePage3HoldsThatPageUntilItClears) {
  const JobPieces job = MakeJob(SomePages(4));
  Printer run("jam before-page 3 clear-after 5s");
  // Four pages make six queries: one before the header, one before each page and one before the
  // job end. Four are answered now and two after the jam clears.
  run.session.Receive(Conversation(job), t0);

  // Queries before the header and pages 1 to 3 are answered; page 3 waits.
  auto replies = Replies(run.session.TakeOutput());
  ASSERT_EQ(replies.size(), 4u);
  EXPECT_EQ(replies[2].Value(kJam, 0), 0);
  EXPECT_EQ(replies[3].Value(kJam, 0), 1);
  EXPECT_TRUE(run.session.Holding());
  // With a page held nothing more should be read from the host, so the allowance drops to 0.
  EXPECT_EQ(run.session.ReadAllowance(), 0u);
  // The time limit runs from the moment the jam is raised, here t0.
  EXPECT_EQ(run.session.Deadline(), t0 + 5s);

  // One millisecond early must change nothing, while exactly 5s is enough.
  run.session.Process(t0 + 4999ms);
  EXPECT_TRUE(run.session.Holding());
  EXPECT_TRUE(Replies(run.session.TakeOutput()).empty());

  run.session.Process(t0 + 5s);
  EXPECT_FALSE(run.session.Holding());
  replies = Replies(run.session.TakeOutput());
  ASSERT_EQ(replies.size(), 2u);  // before page 4 and before the job end
  EXPECT_EQ(replies[0].Value(kJam, 0), 0);
  run.session.Close(t0 + 5s);

  ASSERT_EQ(run.sink.jobs.size(), 1u);
  const FinishedJob& done = run.sink.jobs[0];
  EXPECT_EQ(done.ending, JobEnding::kComplete);
  // Holding and releasing page 3 must neither lose nor repeat a byte of the job.
  EXPECT_EQ(done.bytes, job.Whole());
  EXPECT_EQ(done.pagesPrinted, 4u);
  EXPECT_EQ(done.queries, 6u);
  EXPECT_EQ(done.faults,
            (std::vector<std::string>{"jam before-page 3 clear-after 5s (cleared after 5s)"}));
  EXPECT_EQ(done.notes, (std::vector<std::string>{"@PJL SET SPOOLERJOB = 000"}));
}

TEST(EmulatorSession, HoldingFaultReadsOnlyQuerySizedPieces) {
  const JobPieces job = MakeJob(SomePages(1));
  Printer run("cover-open at-start for 2s");
  // The cover is open but no page waits yet, so small reads go on and status queries can still be
  // answered. The allowance returns to a full chunk once the fault has cleared.
  EXPECT_EQ(run.session.ReadAllowance(), emulator::kHoldReadBytes);
  // The job header is taken while the cover is open; page data is not.
  Bytes wire = job.header;
  Append(wire, job.pages[0]);
  run.session.Receive(wire, t0);
  EXPECT_TRUE(run.session.Holding());
  run.session.Receive(Bytes(kQuery.begin(), kQuery.end()), t0 + 1s);
  EXPECT_TRUE(Replies(run.session.TakeOutput()).empty());  // the query is behind the held page
  run.session.Process(t0 + 2s);
  auto replies = Replies(run.session.TakeOutput());
  ASSERT_EQ(replies.size(), 1u);
  // The query came in while the cover was open, but its reply is made after the clearing and shows
  // the state of that moment.
  EXPECT_EQ(replies[0].Value(kCover, 0), 0);
  EXPECT_EQ(run.session.ReadAllowance(), emulator::kReadChunkBytes);
}

TEST(EmulatorSession, MismatchHoldsUntilTheHostSendsThePageAnyway) {
  const JobPieces job = MakeJob(SomePages(2));  // paper code 9, tray 1
  Printer run("mismatch tray 1 before-page 2 until continue");
  Bytes upToPage2;
  Append(upToPage2, kQuery);
  Append(upToPage2, job.header);
  Append(upToPage2, kQuery);
  Append(upToPage2, job.pages[0]);
  Append(upToPage2, kQuery);
  // Two queries in a row before page 2 show that asking again does not end the mismatch.
  Append(upToPage2, kQuery);
  run.session.Receive(upToPage2, t0);
  auto replies = Replies(run.session.TakeOutput());
  ASSERT_EQ(replies.size(), 4u);
  // Before page 1 the tray still reports its own paper, code 2.
  EXPECT_EQ(replies[1].Value(kTrayPaper, 1), 2);
  for (std::size_t i : {2, 3}) {
    // A reply without the value counts as 9, the job's paper, and so fails the next check.
    const int paper = replies[i].Value(kTrayPaper, 1).value_or(9);
    EXPECT_NE(paper, 9);
    EXPECT_NE(paper, 2);  // the tray's own paper would pass too
  }
  run.session.Process(t0 + 1h);  // no time limit: still reported
  run.session.Receive(Bytes(kQuery.begin(), kQuery.end()), t0 + 1h);
  EXPECT_NE(Replies(run.session.TakeOutput()).at(0).Value(kTrayPaper, 1), 2);

  // Continue: the host sends page 2 while the mismatch is reported.
  Bytes rest = job.pages[1];
  Append(rest, kQuery);
  Append(rest, job.trailer);
  run.session.Receive(rest, t0 + 1h);
  replies = Replies(run.session.TakeOutput());
  ASSERT_EQ(replies.size(), 1u);
  // The arrival of page 2 is what ends the mismatch, and the tray reports its own paper again. The
  // page is printed at once, not held as with a jam.
  EXPECT_EQ(replies[0].Value(kTrayPaper, 1), 2);
  run.session.Close(t0 + 1h);
  ASSERT_EQ(run.sink.jobs.size(), 1u);
  EXPECT_EQ(run.sink.jobs[0].ending, JobEnding::kComplete);
  EXPECT_EQ(run.sink.jobs[0].pagesPrinted, 2u);
  EXPECT_EQ(run.sink.jobs[0].faults,
            (std::vector<std::string>{"mismatch tray 1 before-page 2 until continue (continued)"}));
}

TEST(EmulatorSession, StoreRenameNamesTheStoredJobUntilTheHostGoesOn) {
  const JobPieces job = MakeJob(SomePages(1));
  Printer run("store-rename before-page 1 until continue");
  Bytes wire = job.header;
  // No query precedes the header here, so the first reply is the one before page 1.
  Append(wire, kQuery);
  run.session.Receive(wire, t0);
  auto replies = Replies(run.session.TakeOutput());
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].Value(kStore), 4);
  EXPECT_EQ(replies[0].Text(kStoreName), "ann:Report.docx-1");
  wire = job.pages[0];
  Append(wire, kQuery);
  run.session.Receive(wire, t0);
  replies = Replies(run.session.TakeOutput());
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].Value(kStore), 0);
  // After the host goes on, the name is left out of the reply altogether.
  EXPECT_FALSE(replies[0].Text(kStoreName));
}

TEST(EmulatorSession, HostCancelEndsTheJobAsCancelled) {
  const JobPieces job = MakeJob(SomePages(3));
  Printer run("");
  Bytes wire;
  Append(wire, kQuery);
  Append(wire, job.header);
  Append(wire, kQuery);
  Append(wire, job.pages[0]);
  Append(wire, kCancel);
  run.session.Receive(wire, t0);
  // The cancel has already ended the job, so closing must not report a second one.
  run.session.Close(t0);
  ASSERT_EQ(run.sink.jobs.size(), 1u);
  EXPECT_EQ(run.sink.jobs[0].ending, JobEnding::kHostCancel);
  EXPECT_EQ(run.sink.jobs[0].pagesPrinted, 1u);
  EXPECT_TRUE(run.sink.jobs[0].hadHeader);
  EXPECT_EQ(run.sink.jobs[0].queries, 2u);
}

TEST(EmulatorSession, PrinterCancelReportsTheJobNameAndDropsLaterPages) {
  const JobPieces job = MakeJob(SomePages(3));
  struct Case {
    const char* name;
    bool hostSendsRest;  // a host that does not listen sends the rest anyway
  };
  for (const Case c : {Case{"host ends", false}, Case{"host goes on", true}}) {
    SCOPED_TRACE(c.name);
    Printer run("cancel before-page 2");
    Bytes wire = job.header;
    Append(wire, job.pages[0]);
    Append(wire, kQuery);
    // Without the rest the host just ends the job after learning of the cancel. With it, pages 2
    // and 3 arrive although the printer has given up on them.
    if (c.hostSendsRest) {
      Append(wire, job.pages[1]);
      Append(wire, job.pages[2]);
      Append(wire, job.trailer);
    } else {
      Append(wire, kEndOfJob);
    }
    run.session.Receive(wire, t0);
    const auto replies = Replies(run.session.TakeOutput());
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].Value(kJobCancelled), 1);
    // The same text entry that gives the stored name in a rename carries the name of the cancelled
    // job here.
    EXPECT_EQ(replies[0].Text(kStoreName), "ann:Report.docx");
    run.session.Close(t0);
    ASSERT_EQ(run.sink.jobs.size(), 1u);
    EXPECT_EQ(run.sink.jobs[0].ending, JobEnding::kPrinterCancel);
    EXPECT_EQ(run.sink.jobs[0].pagesPrinted, 1u);
    // Dropped pages still count as received: 3 arrive in the second case, but 1 is printed in
    // both.
    EXPECT_EQ(run.sink.jobs[0].pagesReceived, c.hostSendsRest ? 3u : 1u);
  }
}

TEST(EmulatorSession, BrokenInputEndsTheConnectionWithABrokenJob) {
  const JobPieces job = MakeJob(SomePages(2));
  for (bool afterHeader : {false, true}) {
    SCOPED_TRACE(afterHeader);
    Printer run("");
    Bytes wire;
    if (afterHeader) Append(wire, job.header);
    Append(wire, "garbage\r\n");
    Append(wire, job.pages[0]);
    run.session.Receive(wire, t0);
    // The session ends inside Receive and reports the job there, without waiting for Close. The
    // page after the garbage must not start another job.
    EXPECT_TRUE(run.session.Over());
    EXPECT_EQ(run.session.ReadAllowance(), 0u);
    ASSERT_EQ(run.sink.jobs.size(), 1u);
    EXPECT_EQ(run.sink.jobs[0].ending, JobEnding::kBroken);
    // Offsets count from 0, so the first bad byte stands at the header's size when a header came
    // before it.
    EXPECT_EQ(run.sink.jobs[0].brokenOffset, afterHeader ? job.header.size() : 0u);
    EXPECT_EQ(run.sink.jobs[0].hadHeader, afterHeader);
  }
}

TEST(EmulatorSession, ConnectionClosedInsideAJobLeavesItIncomplete) {
  const JobPieces job = MakeJob(SomePages(2));
  // This jam has no end of its own, so page 2 stays held until the connection closes. The job then
  // counts as incomplete, not as cancelled, and the fault is listed as still holding.
  Printer run("jam before-page 2");
  Bytes wire = job.header;
  Append(wire, job.pages[0]);
  Append(wire, job.pages[1]);
  run.session.Receive(wire, t0);
  EXPECT_TRUE(run.session.Holding());
  run.session.Close(t0);  // the host gave up
  ASSERT_EQ(run.sink.jobs.size(), 1u);
  EXPECT_EQ(run.sink.jobs[0].ending, JobEnding::kIncomplete);
  EXPECT_EQ(run.sink.jobs[0].faults, (std::vector<std::string>{"jam before-page 2 (holding)"}));
}

}  // namespace
}  // namespace rh5k::test
