// The parsed write path end to end through a fake port: pieces, packets,
// status queries, user answers, failures and the end of the document.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/log.h"
#include "platform/folders.h"
#include "tests/langmon/lm_fixture.h"

namespace {

using namespace lmtest;

// Opens a port of the monitor, writes whole or cut-up print jobs through it and compares what the
// fake device received and which keys the shared settings file holds afterwards. Each test sets up
// the device first (replies, failures, a hook run at each read), then opens the port, starts the
// document, writes and ends it. The device's writes show the order of status queries and data,
// while the hook lets a test act in the middle of a held page. The strings here are the endings
// that a document can leave at the device.
const std::string kNote = kUel + "@PJL SET SPOOLERJOB = 000\r\n" + kUel;
const std::string kCancel = "\x1b" "E" + kUel + "@PJL CANCEL\r\n@PJL EOJ\r\n" + kUel;
const std::string kEnd = "\x1b" "E" + kUel + "@PJL EOJ\r\n" + kUel;

std::string Job(const HeaderOptions& o, const std::vector<std::string>& pages) {
  std::string s = Header(o);
  for (const auto& p : pages) s += p;
  return s + Trailer();
}

// The size check comes first, because the subtraction would wrap round for a string shorter than
// the tail.
bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

using LmWritePath = LangmonTest;

TEST_F(LmWritePath, WholeBufferAndByteByByteGiveTheSameOutput) {
  const std::string stream = Job({}, {Page(300), Page(5, 9, 1, 'y')});
  std::vector<std::string> outputs;
  // Cuts the same stream in three ways; with one byte at a time every piece is split at every
  // possible place.
  for (std::size_t chunk : {stream.size(), std::size_t{1}, std::size_t{777}}) {
    SCOPED_TRACE(chunk);
    // A new device for each round, otherwise Output() would still hold the bytes of the round
    // before.
    Device() = FakeDevice{};
    auto port = Open("NUL");
    ASSERT_TRUE(StartDoc(port));
    WriteAll(port, stream, chunk);
    EXPECT_TRUE(EndDoc(port));
    EXPECT_TRUE(table_->functions.pfnClosePort(port));
    outputs.push_back(Device().Output());
  }
  EXPECT_EQ(outputs[0], stream + kNote);
  EXPECT_EQ(outputs[1], outputs[0]);
  EXPECT_EQ(outputs[2], outputs[0]);
}

TEST_F(LmWritePath, PiecesGoInPacketsOfAtMost4096Bytes) {
  const std::string header = Header();
  auto port = Open("IP_192.168.1.20");
  ASSERT_TRUE(StartDoc(port));
  const std::string stream = Job({}, {Page(10000), Page(5)});
  EXPECT_EQ(Write(port, stream), stream.size());
  std::vector<std::size_t> sizes;
  for (const auto& w : Device().writes) sizes.push_back(w.size());
  // Page(10000) is 10034 bytes long and goes as 4096 + 4096 + 1842; Page(5) is 39 bytes and does
  // not share a packet with the page before. The last three sizes are the queue note, sent as its
  // two UELs and the 27-byte line between them.
  const std::vector<std::size_t> expected = {header.size(), 4096, 4096, 1842, 39,
                                             Trailer().size(), kUel.size(), 27, kUel.size()};
  EXPECT_EQ(sizes, expected);
  EXPECT_EQ(Queries(), 0) << "network ports are not asked for status";
  EXPECT_EQ(Device().reads, 0);
  EndDoc(port);
}

TEST_F(LmWritePath, UsbStatusQueriedBeforeEachPieceExceptOddDuplexPages) {
  struct Case {
    bool duplex;
    std::string order;  // Q query, H header, P page, E job end
  };
  // In duplex, pages 1 and 3 go without a question, while pages 2 and 4 are asked for, as are
  // header and job end. That makes four queries instead of six.
  const Case cases[] = {{false, "QHQPQPQPQPQE"}, {true, "QHPQPPQPQE"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.duplex);
    Device() = FakeDevice{};
    Device().idleReply = Trays(9, 9, 9).Build();
    auto port = Open("USB001");
    ASSERT_TRUE(StartDoc(port));
    HeaderOptions o;
    o.duplex = c.duplex;
    const std::string stream = Job(o, {Page(10), Page(11), Page(12), Page(13)});
    EXPECT_EQ(Write(port, stream), stream.size());
    std::string order;
    for (const auto& w : Device().writes) {
      // The order of these tests matters: the header also contains "@PJL EOJ" and would count as a
      // job end if it were not recognised first. The size test before compare() keeps its start
      // position inside short writes.
      if (w.size() == 17 && w[0] == '\x0b') order += 'Q';
      else if (w.find("ENTER LANGUAGE") != std::string::npos) order += 'H';
      else if (w.size() > 5 && w.compare(2, 3, "GDI") == 0) order += 'P';
      else if (w.find("@PJL EOJ") != std::string::npos) order += 'E';
    }
    EXPECT_EQ(order, c.order);
    EndDoc(port);
    table_->functions.pfnClosePort(port);
  }
}

TEST_F(LmWritePath, HeaderSplitOverTwoWritesSendsNothingUntilComplete) {
  auto port = Open("NUL");
  ASSERT_TRUE(StartDoc(port));
  const std::string header = Header();
  Write(port, header.substr(0, header.size() - 1));
  EXPECT_TRUE(Device().writes.empty());
  const std::string page = Page(100);
  Write(port, header.substr(header.size() - 1) + page.substr(0, 50));
  // The 50 bytes of the page that came with the header's last byte are kept back until the page is
  // whole.
  EXPECT_EQ(Device().Output(), header);
  Write(port, page.substr(50));
  EXPECT_EQ(Device().Output(), header + page);
  EndDoc(port);
}

TEST_F(LmWritePath, ContinueReleasesAHeldMismatchedPage) {
  // The mismatch (code 35) holds the page and no other code is present, so without a signal only
  // the 30-second limit would release it.
  Device().idleReply = Trays(9, 2, 9).Build();  // page wants paper 9, tray 1 holds 2
  Device().onRead = [](int read) {
    // Reads are numbered from 0 and the header takes read 0, so this is the third look at the
    // page.
    if (read == 3) SetKey("Printer Information", "ContinuePrint", "1");
  };
  auto port = Open("USB001");
  ASSERT_TRUE(StartDoc(port));
  const std::string stream = Job({}, {Page(10)});
  EXPECT_EQ(Write(port, stream), stream.size());
  // The page must be in the output, so the signal released it rather than dropped it.
  EXPECT_EQ(Device().Output().find(Page(10)) != std::string::npos, true);
  // Header, five looks at the page (the fourth takes the signal, the fifth
  // lets it go), job end: far fewer than the 30-second grace would take.
  EXPECT_EQ(Queries(), 7);
  EXPECT_EQ(Key("Printer Information", "ContinuePrint"), "0");
  EndDoc(port);
}

TEST_F(LmWritePath, UnchangedStatusIsPublishedOnce) {
  ReplyBuilder cover = Trays(9, 9, 9);
  cover.Add(9, 3, 1, 1);
  // The header gets a clear reply, then the page is held by three equal replies with code 5, and
  // the clear idle reply lets it go.
  Device().replies = {Trays(9, 9, 9).Build(), cover.Build(), cover.Build(), cover.Build()};
  Device().idleReply = Trays(9, 9, 9).Build();
  std::vector<std::string> stamps, statuses;
  // The hook runs before the reply is handed over, so entry n shows the keys as reply n - 1 left
  // them: entry 2 is the first to see code 5.
  Device().onRead = [&](int) {
    stamps.push_back(Key("Printer Information", "LastMsg"));
    statuses.push_back(Key("Printer Information", "Status"));
  };
  auto port = Open("USB001");
  ASSERT_TRUE(StartDoc(port));
  Write(port, Job({}, {Page(10)}));
  // Stops the test here if there were fewer reads, as the entries up to index 5 are used below.
  ASSERT_GE(stamps.size(), 6u);
  EXPECT_EQ(statuses[2], "5|") << "the profile trims the leading blanks of \"%4d|\"";
  // Entries 2, 3 and 4 follow the three equal replies. The stamp must stay the same, so only a
  // changed status is written again.
  EXPECT_EQ(stamps[2], stamps[3]);
  EXPECT_EQ(stamps[3], stamps[4]);
  EXPECT_NE(stamps[4], stamps[5]) << "the cleared status closes the display";
  EXPECT_EQ(statuses[5], "");
  EXPECT_EQ(Key("Printer Information", "Message"), "1026");
  EndDoc(port);
}

TEST_F(LmWritePath, FailedPacketReportsCancelCodeAndKeepsTheRest) {
  auto port = Open("NUL");
  ASSERT_TRUE(StartDoc(port));
  const std::string stream = Job({}, {Page(10000)});
  // Writes are numbered from 0 as well: the header is 0 and the page's packets start at 1.
  Device().failWriteNumber = 2;  // header, first packet, then the second packet fails
  BOOL ok = FALSE;
  // The spooler is told that all bytes were taken even though a packet failed, because the unsent
  // rest stays in the monitor's own buffer.
  EXPECT_EQ(Write(port, stream, &ok), stream.size());
  EXPECT_TRUE(ok);
  EXPECT_EQ(Key("Printer Information", "Status"), "117|");
  EXPECT_EQ(Key("Printer Information", "Message"), "1027");
  EXPECT_EQ(Device().Output(), Header() + Page(10000).substr(0, 4096));
  // An empty write is enough to go on with the rest. The output then equals the stream, so the
  // failed packet is sent again and the first one is not repeated.
  Write(port, "");
  EXPECT_EQ(Device().Output(), stream + kNote);
  EndDoc(port);
}

TEST_F(LmWritePath, ManualDuplexDocumentCarriesTwoJobs) {
  const std::string first = Job({}, {Page(10), Page(20)});
  const std::string second = Job({}, {Page(30)});
  struct Case {
    std::vector<std::string> writes;
    std::string output;  // the queue note follows each job the buffer ends with
  };
  // With both jobs in one write the buffer ends only after the second, so one note is sent. With
  // two writes it ends after each job and the note comes twice.
  const Case cases[] = {{{first + second}, first + second + kNote},
                        {{first, second}, first + kNote + second + kNote}};
  for (const Case& c : cases) {
    Device() = FakeDevice{};
    auto port = Open("NUL");
    ASSERT_TRUE(StartDoc(port));
    for (const auto& w : c.writes) EXPECT_EQ(Write(port, w), w.size());
    EXPECT_EQ(Device().Output(), c.output);
    EndDoc(port);
    // The document ended with a complete job, so no cancel may be added after it.
    EXPECT_FALSE(EndsWith(Device().Output(), kCancel));
    table_->functions.pfnClosePort(port);
  }
}

TEST_F(LmWritePath, EndOfDocument) {
  struct Case {
    const char* what;
    std::string stream;
    std::vector<std::vector<BYTE>> replies;
    std::string tail;       // the last bytes the device gets
    std::string jobCancel;  // "JobCancel" afterwards
  };
  ReplyBuilder canceled = Trays(9, 9, 9);
  canceled.Add(16, 3, 1, 1).AddText(21, "user:doc");
  // A document that stops before a job end gets the cancel sequence, even if only a wake-up
  // command or part of a page came. In the last row the header and the page are answered normally
  // and the cancel comes with the job end's query, so the device gets a plain end of job.
  const Case cases[] = {
      {"whole job", Job({}, {Page(10)}), {}, kNote, "<missing>"},
      {"wake-up command only", kUel + "@PJL\r\n" + kUel, {}, kCancel, "0"},
      {"page never completed", Header() + Page(10).substr(0, 20), {}, kCancel, "0"},
      {"printer canceled the job",
       Job({}, {Page(10)}),
       {Trays(9, 9, 9).Build(), Trays(9, 9, 9).Build(), canceled.Build()},
       kEnd,
       "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Device() = FakeDevice{};
    Device().idleReply = Trays(9, 9, 9).Build();
    Device().replies.assign(c.replies.begin(), c.replies.end());
    // The key outlives a round, so it is deleted first; "<missing>" then proves that a whole job
    // does not write it at all.
    rh5k::platform::DeletePrivateProfileKey("Job Information", "JobCancel", MISC_SharedSettingsPath());
    auto port = Open("USB001");
    ASSERT_TRUE(StartDoc(port));
    // These keys have to name the running job from the start of the document, before any data is
    // written.
    EXPECT_EQ(Key("Job Information", "LMRun"), "1");
    EXPECT_EQ(Key("Job Information", "JobID"), std::to_string(jobId_));
    Write(port, c.stream);
    ASSERT_TRUE(EndDoc(port));
    EXPECT_TRUE(EndsWith(Device().Output(), c.tail));
    EXPECT_EQ(Key("Job Information", "JobCancel"), c.jobCancel);
    // Whatever the ending, the job's keys go back to 0, the status is emptied and the message is
    // 1026.
    EXPECT_EQ(Key("Job Information", "LMRun"), "0");
    EXPECT_EQ(Key("Job Information", "JobID"), "0");
    EXPECT_EQ(Key("Job Information", "PageNo"), "0");
    EXPECT_EQ(Key("Printer Information", "Status"), "");
    EXPECT_EQ(Key("Printer Information", "Message"), "1026");
    table_->functions.pfnClosePort(port);
  }
}

TEST_F(LmWritePath, DeletedJobStopsTheHeldPageAndIsCanceled) {
  ReplyBuilder cover = Trays(9, 9, 9);
  cover.Add(9, 3, 1, 1);
  Device().replies = {Trays(9, 9, 9).Build()};
  Device().idleReply = cover.Build();  // the page would wait for ever
  Device().onRead = [this](int read) {
    // Deletes the job while the page is being held, during its third look. The wait has to notice
    // this by itself, since the printer's reply never changes.
    if (read == 3) rh5k::platform::spool::SetJobCommand(printer_, jobId_, rh5k::platform::spool::JobCommand::Delete);
  };
  auto port = Open("USB001");
  ASSERT_TRUE(StartDoc(port));
  const std::string stream = Job({}, {Page(10)});
  // The full size is reported although the page was given up.
  EXPECT_EQ(Write(port, stream), stream.size());
  // ESC E followed by GDI is how a page record starts, so not even the first packet of the page
  // may have gone out.
  EXPECT_EQ(Device().Output().find("\x1b" "EGDI"), std::string::npos);
  EXPECT_EQ(Write(port, "more"), 4u) << "the spooler can finish the document";
  EndDoc(port);
  EXPECT_TRUE(EndsWith(Device().Output(), kCancel));
}

TEST_F(LmWritePath, BufferThatNeverFormsAPieceDoesNotBlockTheSpooler) {
  auto port = Open("NUL");
  ASSERT_TRUE(StartDoc(port));
  const std::string junk(1 << 20, 'j');
  // Ten writes of 1 MiB without any piece in them; each must be taken in full, as must the one
  // after them.
  for (int i = 0; i < 10; ++i) ASSERT_EQ(Write(port, junk), junk.size());
  EXPECT_EQ(Write(port, junk), junk.size());
  // Even a complete job is no longer looked at after so much junk, yet its bytes are still
  // reported as taken.
  EXPECT_EQ(Write(port, Job({}, {Page(10)})), Job({}, {Page(10)}).size());
  EndDoc(port);
  // None of the junk and nothing of the late job reaches the device, just the closing cancel.
  EXPECT_EQ(Device().Output(), kCancel);
}

TEST_F(LmWritePath, PageLargerThanTheBufferIsStreamed) {
  auto port = Open("NUL");
  ASSERT_TRUE(StartDoc(port));
  // The page has 11534336 data bytes and arrives in pieces of 1 MiB, so its packets have to go out
  // before the record is complete in memory.
  const std::string stream = Job({}, {Page(11 << 20)});
  WriteAll(port, stream, 1 << 20);
  EndDoc(port);
  // Comparing inside EXPECT_TRUE keeps a failure short; EXPECT_EQ would print both strings of more
  // than 11 MB.
  EXPECT_TRUE(Device().Output() == stream + kNote);
  for (const auto& w : Device().writes) EXPECT_LE(w.size(), 4096u);
}

}  // namespace

namespace {

std::string ReadFile(const std::filesystem::path& path) {
  // Binary mode matters, as text mode would change line ends on Windows and the streams hold raw
  // page data.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Streams as the driver's own writer recorded them, one and two jobs.
TEST_F(LmWritePath, RecordedDriverStreamsGoThroughWhole) {
  const std::filesystem::path dir = std::filesystem::path(RH5K_SOURCE_DIR) / "tests/fuzz/corpus/stream";
  for (const char* name : {"mode0.bin", "mode1.bin", "mode4.bin", "blank_twocolour.bin",
                           "manual_duplex_secure.bin"}) {
    SCOPED_TRACE(name);
    const std::string stream = ReadFile(dir / name);
    // A file that cannot be opened reads as empty, and an empty stream would pass the comparison
    // below.
    ASSERT_FALSE(stream.empty());
    Device() = FakeDevice{};
    auto port = Open("NUL");
    ASSERT_TRUE(StartDoc(port));
    WriteAll(port, stream, 100);
    // Only the first stream.size() bytes are compared, so whatever follows the job, such as the
    // queue note, does not count here.
    EXPECT_EQ(DataOutput().substr(0, stream.size()), stream);
    EndDoc(port);
    EXPECT_FALSE(EndsWith(Device().Output(), kCancel)) << "every job was cut to its end";
    table_->functions.pfnClosePort(port);
  }
}

}  // namespace

namespace {

TEST_F(LmWritePath, PrinterThatDoesNotAnswerProperlyDoesNotStopPrinting) {
  std::vector<BYTE> sixBytes = Trays(9, 9, 9).Build();
  // Six bytes leave just the fixed start of the reply, without the entries it announces.
  sixBytes.resize(6);
  std::vector<BYTE> otherKind = Trays(9, 9, 9).Build();
  otherKind[2] = 3;
  struct Case {
    const char* what;
    std::vector<BYTE> reply;
    bool failReads;
    int queries;  // for header, one page and job end
  };
  // A useless reply is asked for three times per piece, which makes 3 x 3 = 9 queries; a failed
  // read is not tried again, so each piece takes one.
  const Case cases[] = {{"reply of 6 bytes", sixBytes, false, 9},
                        {"reply of another kind", otherKind, false, 9},
                        {"read fails", {}, true, 3}};
  const std::string stream = Job({}, {Page(10)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Device() = FakeDevice{};
    Device().idleReply = c.reply;
    Device().failReads = c.failReads;
    auto port = Open("USB001");
    ASSERT_TRUE(StartDoc(port));
    EXPECT_EQ(Write(port, stream), stream.size());
    EXPECT_EQ(Queries(), c.queries);
    // The job goes through whole in all three cases, so no answer to a query is treated as no
    // fault.
    EXPECT_EQ(DataOutput(), stream + kNote);
    EndDoc(port);
    table_->functions.pfnClosePort(port);
  }
}

TEST_F(LmWritePath, CaptureFileHoldsWhatWentToThePrinterWhenLogging) {
  const std::string folder = rh5k::platform::KnownFolder(rh5k::platform::Folder::CommonDocuments);
  // Logging has to be switched on before the port is opened and the document started.
  rh5k::platform::WritePrivateProfileString("Debug", "DebugLevel", "1", folder + "/OrvPrinter.ini");
  rh5k::platform::WritePrivateProfileString("Debug", "LM", "1", folder + "/OrvPrinter.ini");
  LOG_SetSinkForTesting([](std::string_view) {});
  auto port = Open("NUL");
  ASSERT_TRUE(StartDoc(port));
  const std::string stream = Job({}, {Page(5000)});
  Write(port, stream);
  EndDoc(port);
  LOG_SetSinkForTesting({});
  // Drops the log state again, so the tests that follow do not run with logging on.
  LOG_ResetForTesting();
  std::vector<std::string> captures;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().extension() == ".spl") captures.push_back(ReadFile(entry.path()));
  ASSERT_EQ(captures.size(), 1u);
  // The capture holds the job alone, without the queue note that follows it on the device.
  EXPECT_EQ(captures[0], stream);
}

}  // namespace

namespace {

using lmtest::HeaderOptions;

// The printer drops the job (its cancel, code 117, naming this job): the
// monitor stops sending it, the spooler ends it as cancelled and the printer
// gets the end of job.
TEST_F(LmWritePath, PrinterCancelEndsTheJobAsCancelled) {
  ReplyBuilder canceled = Trays(9, 9, 9);
  // The name equals the default job name in HeaderOptions; with any other name the cancel would be
  // ignored.
  canceled.Add(16, 3, 1, 1).AddText(21, "user:doc");
  // The header's query is answered normally, so the cancel is first seen when the page is asked
  // for.
  Device().replies = {Trays(9, 9, 9).Build()};
  Device().idleReply = canceled.Build();
  bool forced = false;
  Device().onRead = [&](int read) {
    // Without the mend the page would be held for ever: end it from outside.
    if (read == 40) {
      forced = true;
      rh5k::platform::spool::SetJobCommand(printer_, jobId_, rh5k::platform::spool::JobCommand::Delete);
    }
  };
  auto port = Open("USB001");
  ASSERT_TRUE(StartDoc(port));
  const std::string stream = Job({}, {Page(10), Page(20)});
  EXPECT_EQ(Write(port, stream), stream.size());
  EXPECT_FALSE(forced) << "the printer's cancel was not acted on";
  EXPECT_EQ(Device().Output().find("\x1b" "EGDI"), std::string::npos) << "no page after the cancel";
  rh5k::platform::spool::JobInfo1 job;
  ASSERT_TRUE(rh5k::platform::spool::GetJob1(printer_, jobId_, job));
  // The job is marked in the spooler itself, not just dropped by the monitor.
  EXPECT_TRUE(job.status & rh5k::platform::spool::kJobStatusDeleting);
  EXPECT_EQ(Write(port, "more"), 4u) << "the spooler can finish the document";
  EndDoc(port);
  // The printer gave up the job by itself, so it gets kEnd and not kCancel. The two cannot be
  // mixed up: in kCancel the CANCEL line stands between the UEL and EOJ, so it does not end with
  // kEnd.
  EXPECT_TRUE(EndsWith(Device().Output(), kEnd));
  EXPECT_EQ(Key("Job Information", "JobCancel"), "0");
  EXPECT_EQ(Key("Job Information", "LMRun"), "0");
}

TEST_F(LmWritePath, PrinterTextIsStoredWithoutControlsOrBars) {
  ReplyBuilder renamed = Trays(9, 9, 9);
  renamed.Add(20, 3, 1, 4).AddText(21, "evil|na\tme\r\n[Job Information]\x7f");
  Device().replies = {renamed.Build()};
  Device().idleReply = Trays(9, 9, 9).Build();
  std::string status;
  Device().onRead = [&](int read) {
    // At read 1 the reply to the header's query has been handled and published. Later replies are
    // clear and would empty the key, so it is copied here.
    if (read == 1) status = Key("Printer Information", "Status");
  };
  auto port = Open("USB001");
  ASSERT_TRUE(StartDoc(port));
  Write(port, Job({}, {Page(10)}));
  EndDoc(port);
  // The bar, the tab, the line end and the 0x7f are taken out and the rest of the name is kept. A
  // bar would split the name into two status items, and a line end would let the bracketed text
  // stand as a section heading in the settings file.
  EXPECT_EQ(status, "277|StoreName|evilname[Job Information]|");
}

TEST_F(LmWritePath, FailedPacketIsFollowedByAStatusQuery) {
  Device().idleReply = Trays(9, 9, 9).Build();
  auto port = Open("USB001");
  ASSERT_TRUE(StartDoc(port));
  const std::string stream = Job({}, {Page(10000)});
  // On this port the queries count as writes too, so the second packet has number 4, not 2 as on
  // NUL.
  Device().failWriteNumber = 4;  // query, header, query, first packet, then the second fails
  EXPECT_EQ(Write(port, stream), stream.size());
  ASSERT_EQ(Device().writes.size(), 5u);
  EXPECT_EQ(Key("Printer Information", "Status"), "117|");
  Write(port, "");
  ASSERT_GT(Device().writes.size(), 6u);
  // Write 5 is the first after the failure. It has to be a query, so the state of the printer is
  // known again before the packet is repeated.
  EXPECT_EQ(Device().writes[5].substr(0, 3), "\x0b\x05\x31") << "the printer is asked before the rest";
  EXPECT_EQ(DataOutput(), stream + kNote);
  EndDoc(port);
}

// Another printer's monitor (another process) names its own job in the
// status keys of the shared file.
void ShowOtherPrintersJam() {
  const auto set = [](const char* section, const char* key, const char* value) {
    rh5k::platform::WritePrivateProfileString(section, key, value, MISC_SharedSettingsPath());
  };
  set("Printer Information", "PrinterName", "Other");
  set("Job Information", "JobID", "77");
  set("Job Information", "LMRun", "1");
  set("Printer Information", "Message", "1027");
  set("Printer Information", "Status", " 260|");
}

TEST_F(LmWritePath, AnotherPrintersFaultOutlivesThisJob) {
  ShowOtherPrintersJam();
  auto port = Open("NUL");
  ASSERT_TRUE(StartDoc(port));
  // The other printer's status is still on display, so starting a document here must not put its
  // own name over it.
  EXPECT_EQ(Key("Printer Information", "PrinterName"), "Other") << "its start left the fault shown";
  Write(port, Job({}, {Page(10)}));
  ShowOtherPrintersJam();  // came while this job ran
  EndDoc(port);
  // The end of a document normally sets the job keys to 0 and the message to 1026. Here the keys
  // name another printer and job 77, so all of them must stay as they are.
  EXPECT_EQ(Key("Printer Information", "PrinterName"), "Other");
  EXPECT_EQ(Key("Job Information", "JobID"), "77");
  EXPECT_EQ(Key("Job Information", "LMRun"), "1");
  EXPECT_EQ(Key("Printer Information", "Message"), "1027");
  // The value was written with a leading blank, which is trimmed when it is read back.
  EXPECT_EQ(Key("Printer Information", "Status"), "260|");
}

TEST_F(LmWritePath, ContinueForAnotherPrinterIsLeftToIt) {
  Device().idleReply = Trays(9, 2, 9).Build();  // page wants paper 9, tray 1 holds 2
  Device().onRead = [](int read) {
    // Up to here the page is held for its mismatch as usual; then both the other printer's keys
    // and its Continue appear at once.
    if (read != 3) return;
    ShowOtherPrintersJam();
    SetKey("Printer Information", "ContinuePrint", "1");
  };
  auto port = Open("USB001");
  ASSERT_TRUE(StartDoc(port));
  Write(port, Job({}, {Page(10)}));
  // The signal must still be there for the monitor it was meant for; taking it would set it to 0.
  EXPECT_EQ(Key("Printer Information", "ContinuePrint"), "1");
  // Seven queries are what this job needs when its own Continue releases the page, so more show
  // that the page went on waiting.
  EXPECT_GT(Queries(), 7) << "the page went on the other printer's Continue";
  EndDoc(port);
}

}  // namespace

namespace {

// The printer answers the header's query too late for its read: that answer
// is read away before the page's query, which gets its own answer.
TEST_F(LmWritePath, LateReplyIsDrainedBeforeTheNextQuery) {
  ReplyBuilder cover = Trays(9, 9, 9);
  cover.Add(9, 3, 1, 1);
  // Makes the very first read fail, the one for the header's query, so that its answer is still on
  // the way when the page is asked for.
  Device().failReadNumber = 0;
  Device().replies = {cover.Build()};  // the late answer, what the next read finds
  Device().idleReply = Trays(9, 9, 9).Build();
  std::vector<std::string> statuses;
  Device().onRead = [&](int) { statuses.push_back(Key("Printer Information", "Status")); };
  auto port = Open("USB001");
  ASSERT_TRUE(StartDoc(port));
  const std::string stream = Job({}, {Page(10)});
  Write(port, stream);
  // If the late answer were taken for the page's own, code 5 would hold the page and cost at least
  // one more query.
  EXPECT_EQ(Queries(), 3) << "header, page and job end, each asked once";
  for (const std::string& status : statuses) EXPECT_EQ(status.find("5|"), std::string::npos);
  EXPECT_EQ(DataOutput(), stream + kNote);
  EndDoc(port);
}

}  // namespace

namespace {

// Both jobs of a manual-duplex document in the buffer at once: the first
// job's end goes alone, and the second job's header gets its own query.
TEST_F(LmWritePath, ManualDuplexSecondJobIsAskedForLikeTheFirst) {
  Device().idleReply = Trays(9, 9, 9).Build();
  auto port = Open("USB001");
  ASSERT_TRUE(StartDoc(port));
  const std::string stream = Job({}, {Page(10), Page(11)}) + Job({}, {Page(12)});
  EXPECT_EQ(Write(port, stream), stream.size());
  std::string order;  // Q query, H header, P page, E job end
  for (const auto& w : Device().writes) {
    if (w.size() == 17 && w[0] == '\x0b') order += 'Q';
    else if (w.find("ENTER LANGUAGE") != std::string::npos) order += 'H';
    else if (w.size() > 5 && w.compare(2, 3, "GDI") == 0) order += 'P';
    else if (w.find("@PJL EOJ") != std::string::npos) order += 'E';
  }
  // The second header has its own query although its bytes were already in the buffer when the
  // first job ended.
  EXPECT_EQ(order, "QHQPQPQEQHQPQE");
  // There is one note, after the second job, because the buffer did not end with the first.
  EXPECT_EQ(DataOutput(), stream + kNote);
  EndDoc(port);
}

}  // namespace
