/*
 * Drives StreamParser with the bytes a host would send and compares the events it yields, written
 * as short strings. Parse pushes the wire in pieces, drains the events after each push, then calls
 * Finish and drains again, since the end of the connection yields events too. The bytes of a job
 * are taken while its end or cancel event is in hand. The cases cover how the stream is split,
 * control bytes inside page data, jobs in a row, and input that must stop the parser with a
 * reason.
 */
#include <gtest/gtest.h>

#include "emulator/emulator_support.h"
#include "tools/emulator/stream_parser.h"

namespace rh5k::test {
namespace {

using emulator::Event;
using emulator::EventKind;
using emulator::StreamParser;

// Pages are told apart by size alone, so a test that checks their order needs pages of different
// sizes. A broken event carries the parser's reason, which lets the tests compare messages with
// plain string equality.
std::string Describe(const Event& e) {
  switch (e.kind) {
    case EventKind::kQuery:
      return "query";
    case EventKind::kJobHeader:
      return "header " + e.text;
    case EventKind::kPage:
      return "page " + std::to_string(e.page.width) + "x" + std::to_string(e.page.height);
    case EventKind::kJobEnd:
      return "end";
    case EventKind::kCancel:
      return "cancel";
    case EventKind::kEndSequence:
      return "eoj";
    case EventKind::kNote:
      return "note " + e.text;
    case EventKind::kBroken:
      return "broken: " + e.text;
    case EventKind::kEnd:
      return "closed";
  }
  return "?";
}

struct Parsed {
  std::vector<std::string> events;
  std::vector<Bytes> jobs;  // job bytes taken at each job end or cancel
};

// Feeds in pieces of `step` bytes (0 = all at once) and collects every event.
Parsed Parse(const Bytes& wire, std::size_t step) {
  StreamParser p;
  Parsed out;
  // Next yields nothing once the bytes pushed so far hold no further event, so the loop has to run
  // again after every push. The job bytes are taken before the following event is asked for, which
  // keeps two jobs in one stream apart.
  auto drain = [&] {
    while (auto e = p.Next()) {
      out.events.push_back(Describe(*e));
      if (e->kind == EventKind::kJobEnd || e->kind == EventKind::kCancel)
        out.jobs.push_back(p.TakeJobBytes());
    }
  };
  // A step of 0 would never move the loop on; one past the size sends the whole wire in a single
  // push.
  if (step == 0) step = wire.size() + 1;
  for (std::size_t at = 0; at < wire.size(); at += step) {
    // The last piece is cut to what is left: 10 bytes in steps of 4 go as 4, 4 and 2.
    p.Push(std::span(wire).subspan(at, std::min(step, wire.size() - at)));
    drain();
  }
  p.Finish();
  drain();
  return out;
}

TEST(EmulatorParser, AnySplitGivesTheSamePiecesAndJobBytes) {
  const JobPieces job = MakeJob(SomePages(3));
  const Bytes wire = Conversation(job);
  const std::vector<std::string> expected = {"query",
                                             "header ann:Report.docx",
                                             "query",
                                             "page 128x96",
                                             "query",
                                             "page 160x96",
                                             "query",
                                             "page 192x96",
                                             "query",
                                             "end",
                                             "note @PJL SET SPOOLERJOB = 000",
                                             "closed"};
  // Step 1 splits the wire at every possible place. Step 17 is the length of kQuery, so the first
  // push holds exactly the first query.
  for (std::size_t step : {0, 1, 2, 5, 17, 4096}) {
    SCOPED_TRACE(step);
    const Parsed got = Parse(wire, step);
    EXPECT_EQ(got.events, expected);
    ASSERT_EQ(got.jobs.size(), 1u);
    EXPECT_EQ(got.jobs[0], job.Whole());  // the queries and the note are not part of the job
  }
}

TEST(EmulatorParser, QueryBytesInsidePageDataAreData) {
  // A raw page whose lines hold the query's bytes and the cancel sequence.
  TestPage page = MakePage(8 * 64, 4, 0);
  std::copy(kQuery.begin(), kQuery.end(), page.bits.begin());
  // At one bit a pixel, a line of 512 pixels takes 64 bytes, so this is the start of the second
  // line. The 43 bytes of kCancel fit inside it.
  std::copy(kCancel.begin(), kCancel.end(), page.bits.begin() + 64);
  const JobPieces job = MakeJob({page});
  // The conversation is built without real queries, so a query event could come only from the page
  // data. Pieces of 3 bytes also split the copied sequences across pushes.
  const Parsed got = Parse(Conversation(job, false), 3);
  EXPECT_EQ(got.events, (std::vector<std::string>{"header ann:Report.docx", "page 512x4", "end",
                                                  "note @PJL SET SPOOLERJOB = 000", "closed"}));
}

TEST(EmulatorParser, TwoJobsInOneDocumentAreCutApart) {
  const JobPieces first = MakeJob(SomePages(2));
  const JobPieces second = MakeJob(SomePages(1));
  Bytes wire = Conversation(first);
  Append(wire, Conversation(second));
  // Between the two jobs lie the first one's queue note and the second one's opening query, and
  // neither may end up in the job bytes.
  const Parsed got = Parse(wire, 7);
  ASSERT_EQ(got.jobs.size(), 2u);
  EXPECT_EQ(got.jobs[0], first.Whole());
  EXPECT_EQ(got.jobs[1], second.Whole());
}

TEST(EmulatorParser, CancelAndEndSequencesAreToldFromAJobHeader) {
  const JobPieces job = MakeJob(SomePages(2));
  struct Case {
    const char* name;
    Bytes wire;
    std::vector<std::string> events;
  };
  // kCancel and kEndOfJob share their first 16 bytes, up to the space after @PJL, and differ only
  // in the word that follows. With step 1 the parser must therefore wait for that word before it
  // can name the event.
  Bytes cancelAfterPage = job.header;
  Append(cancelAfterPage, job.pages[0]);
  Append(cancelAfterPage, kCancel);
  Bytes cancelAlone;
  Append(cancelAlone, kCancel);
  // The query after the cancel shows that the parser goes on reading the same stream.
  Bytes cancelThenQuery;
  Append(cancelThenQuery, kCancel);
  Append(cancelThenQuery, kQuery);
  Bytes endAfterPage = job.header;
  Append(endAfterPage, job.pages[0]);
  Append(endAfterPage, kEndOfJob);
  const std::vector<Case> cases = {
      {"cancel after a page",
       cancelAfterPage,
       {"header ann:Report.docx", "page 128x96", "cancel", "closed"}},
      {"cancel alone", cancelAlone, {"cancel", "closed"}},
      {"cancel then query", cancelThenQuery, {"cancel", "query", "closed"}},
      {"end sequence", endAfterPage, {"header ann:Report.docx", "page 128x96", "eoj", "closed"}},
  };
  for (const auto& c : cases) {
    for (std::size_t step : {0, 1}) {
      SCOPED_TRACE(std::string(c.name) + " step " + std::to_string(step));
      EXPECT_EQ(Parse(c.wire, step).events, c.events);
    }
  }
}

TEST(EmulatorParser, BrokenInputStopsWithAReason) {
  const JobPieces job = MakeJob(SomePages(1));
  Bytes cut = job.header;
  // Five bytes short of the full record, so the parser is still waiting for page data when Finish
  // is called.
  Append(cut, Bytes(job.pages[0].begin(), job.pages[0].end() - 5));
  Bytes pageFirst = job.pages[0];
  Bytes badQuery;
  // Ten true bytes and seven wrong ones add up to the 17 of a real query, so the content is what
  // gives it away, not the length.
  Append(badQuery, kQuery.substr(0, 10));
  Append(badQuery, "xxxxxxx");
  Bytes otherLanguage;
  Append(otherLanguage, "\x1B%-12345X@PJL ENTER LANGUAGE=PCL\r\n");
  Bytes headerInJob = job.header;
  Append(headerInJob, job.header);
  Bytes noCrLf;
  Append(noCrLf, "@PJL JOB\n");
  Bytes hugePage = job.header;
  Bytes record = job.pages[0];
  // Four bytes of 0xFF read as 4294967295 in either byte order. The page must be refused on this
  // length alone: waiting for the data would end in the message for a cut connection instead.
  record[18] = record[19] = record[20] = record[21] = 0xFF;  // dataLen 4 GB
  Append(hugePage, record);
  const std::vector<std::pair<Bytes, std::string>> cases = {
      {Bytes{'h', 'e', 'l', 'l', 'o'}, "broken: unexpected byte 0x68"},
      {cut, "broken: connection ends inside page data"},
      {pageFirst, "broken: page record outside a job"},
      {badQuery, "broken: unknown command bytes"},
      {otherLanguage, "broken: enters language PCL, not OVGDI"},
      {headerInJob, "broken: job header inside a job"},
      {noCrLf, "broken: PJL line not ended by CR LF"},
      {hugePage, "broken: page data of 4294967295 bytes is more than the printer takes in one job"},
      {Bytes(5000, '@'), "broken: PJL line longer than 4096 bytes"},
  };
  for (const auto& [wire, last] : cases) {
    SCOPED_TRACE(last);
    const auto events = Parse(wire, 0).events;
    ASSERT_FALSE(events.empty());
    // Comparing the last event lets a job header come before the failure, and also shows that no
    // closed event follows a broken one.
    EXPECT_EQ(events.back(), last);
  }
}

TEST(EmulatorParser, ConnectionEndingInsideAJobIsSeen) {
  const JobPieces job = MakeJob(SomePages(1));
  Bytes wire = job.header;
  Append(wire, job.pages[0]);
  // Parse is not used here because InJob has to be asked while the end event is in hand. The wire
  // stops after a whole page but before the trailer, so the stream closes without a broken event
  // and the open job shows only through InJob.
  StreamParser p;
  p.Push(wire);
  p.Finish();
  std::vector<std::string> events;
  bool inJobAtEnd = false;
  while (auto e = p.Next()) {
    events.push_back(Describe(*e));
    if (e->kind == EventKind::kEnd) inJobAtEnd = p.InJob();
  }
  EXPECT_EQ(events.back(), "closed");
  EXPECT_TRUE(inJobAtEnd);
}

}  // namespace
}  // namespace rh5k::test
