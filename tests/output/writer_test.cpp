// Writing the stream: the retry rules of the spooler write, the job's stream
// state (header once, trailer, job build, manual duplex's two jobs) and the
// page slots that leave in page order.
#include <chrono>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "output/page_patterns.h"
#include "output/stream.h"

namespace rh5k::output {
namespace {

using Bytes = std::vector<std::uint8_t>;
using std::chrono::milliseconds;
using ::testing::HasSubstr;

// A sink that answers each call from a script: taken bytes (or a failure
// when negative); after the script it takes everything.
class ScriptedSink : public ByteSink {
 public:
  explicit ScriptedSink(std::vector<long> script) : script_(std::move(script)) {}
  // All or nothing on top of WriteSome: a partial take counts as failure here, though its bytes
  // are already in received.
  bool Write(std::span<const std::uint8_t> data) override {
    std::size_t taken = 0;
    return WriteSome(data, taken) && taken == data.size();
  }
  bool WriteSome(std::span<const std::uint8_t> data, std::size_t& taken) override {
    asked.push_back(data.size());
    // Past the end of the script the sink takes the whole request, so a script lists just the
    // calls that should go differently.
    long answer = calls_ < script_.size() ? script_[calls_] : static_cast<long>(data.size());
    ++calls_;
    taken = 0;
    // A negative answer fails and takes nothing. An answer of 0 is different: it returns true with
    // taken 0, which the retry code has to treat as a failure too.
    if (answer < 0) return false;
    // Clamped to the request, so a large number such as 1 << 20 means the whole of it.
    taken = std::min<std::size_t>(static_cast<std::size_t>(answer), data.size());
    received.insert(received.end(), data.begin(), data.begin() + static_cast<long>(taken));
    return true;
  }
  std::vector<std::size_t> asked;
  Bytes received;

 private:
  std::vector<long> script_;
  std::size_t calls_ = 0;
};

// Replaces the real sleep, so tests run without delay and can check the waits. The function holds
// a pointer to this object, so a Waits must stay alive while the WriteRetry is in use; tests
// declare it before the stream.
struct Waits {
  std::vector<milliseconds> waits;
  WriteRetry Retry() {
    WriteRetry r;
    r.sleep = [this](milliseconds ms) { waits.push_back(ms); };
    return r;
  }
};

// The step 13 is odd, so the bytes repeat after 256. A resumed write that starts at the wrong
// place, say at 0 instead of 300, gives different bytes.
const Bytes kData = [] {
  Bytes b(1000);
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i * 13);
  return b;
}();

struct RetryCase {
  const char* name;
  std::vector<long> script;
  int result;
  int waits;              // of 500 ms each
  std::size_t written;
  std::vector<std::size_t> asked;
};

class WriteWithRetry : public ::testing::TestWithParam<RetryCase> {};

TEST_P(WriteWithRetry, FollowsTheRetryRules) {
  const RetryCase& c = GetParam();
  ScriptedSink sink(c.script);
  Waits w;
  std::size_t written = 99;
  EXPECT_EQ(ENGWRITEPRINTER(&sink, kData, written, w.Retry()), c.result);
  EXPECT_EQ(written, c.written);
  EXPECT_EQ(w.waits, std::vector<milliseconds>(static_cast<std::size_t>(c.waits), milliseconds(500)));
  EXPECT_EQ(sink.asked, c.asked);
  EXPECT_EQ(sink.received, Bytes(kData.begin(), kData.begin() + static_cast<long>(c.written)))
      << "delivered once, in order";
}

// A failure waits 500 ms and tries the same bytes again; the sixth in a row gives up without a
// further wait. Progress sets the count back: after five failures 100 bytes are taken, five more
// failures follow, and the twelfth call delivers the remaining 900, which makes ten waits and a
// success. A short write goes on at once with the rest, so 1000 bytes taken as 300, 300 and 400
// need no wait. Giving up after 400 bytes reports written as 400, since those are already out.
INSTANTIATE_TEST_SUITE_P(
    Scripts, WriteWithRetry,
    ::testing::Values(
        RetryCase{"AtOnce", {}, 1, 0, 1000, {1000}},
        RetryCase{"ThreeFailuresThenSuccess", {-1, -1, -1}, 1, 3, 1000, {1000, 1000, 1000, 1000}},
        RetryCase{"SixFailuresGiveUpAfterFiveWaits", {-1, -1, -1, -1, -1, -1}, 0, 5, 0,
                  {1000, 1000, 1000, 1000, 1000, 1000}},
        RetryCase{"ShortWritesContinueWithTheRest", {300, 300}, 1, 0, 1000, {1000, 700, 400}},
        RetryCase{"SuccessResetsTheFailureCount",
                  {-1, -1, -1, -1, -1, 100, -1, -1, -1, -1, -1},
                  1, 10, 1000,
                  {1000, 1000, 1000, 1000, 1000, 1000, 900, 900, 900, 900, 900, 900}},
        RetryCase{"SuccessTakingNothingCountsAsFailure", {0, 0, 0, 0, 0, 0}, 0, 5, 0,
                  {1000, 1000, 1000, 1000, 1000, 1000}},
        RetryCase{"GiveUpAfterPartOfTheData", {400, -1, -1, -1, -1, -1, -1}, 0, 5, 400,
                  {1000, 600, 600, 600, 600, 600, 600}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WriteWithRetry, WithoutPrinterHandleTheDataCountsAsSent) {
  std::size_t written = 0;
  EXPECT_EQ(ENGWRITEPRINTER(nullptr, kData, written), 1);
  EXPECT_EQ(written, kData.size());
}

// ---- Job state -----------------------------------------------------------------------

PrntJobInfo Job() {
  PrntJobInfo job;
  job.jobName = "42";
  job.documentName = "Microsoft Word - Letter.docx";
  job.userName = "bob";
  job.density = 4;
  job.pageCount = 3;
  return job;
}

std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

TEST(PrntStream, HeaderOnceTrailerAtTheEnd) {
  Bytes out;
  VectorSink sink(out);
  PrntStream stream(&sink);
  const PrntJobInfo job = Job();
  EXPECT_EQ(stream.Prnt_OpenJob(job), 1);
  EXPECT_EQ(stream.flags(), kFlagHeaderSent);
  // The header bit is set, so this second call succeeds without writing; the count of one header
  // below shows it.
  EXPECT_EQ(stream.Prnt_OpenJob(job), 1);
  EXPECT_EQ(stream.Prnt_StartPage(job), 1);
  EXPECT_EQ(stream.flags(), kFlagHeaderSent | kFlagPageStarted);
  EXPECT_EQ(stream.documentSent(), "Letter.docx");
  EXPECT_EQ(Count(Text(out), "@PJL ENTER LANGUAGE=OVGDI"), 1u);
  EXPECT_EQ(stream.Prnt_CloseJob(job), 1);
  EXPECT_FALSE(stream.headerSent());
  EXPECT_THAT(Text(out), HasSubstr("@PJL COMMENT Letter.docx\r\n@PJL COMMENT TOTAL,3,PAGES\r\n"));
  EXPECT_TRUE(Text(out).ends_with("@PJL EOJ\r\n\x1B%-12345X"));
}

TEST(PrntStream, StartPageWritesTheHeaderWhenOpenDidNot) {
  Bytes out;
  VectorSink sink(out);
  PrntStream stream(&sink);
  EXPECT_EQ(stream.Prnt_StartPage(Job()), 1);
  EXPECT_TRUE(stream.headerSent());
  EXPECT_EQ(Count(Text(out), "@PJL ENTER LANGUAGE=OVGDI"), 1u);
}

TEST(PrntStream, FailedHeaderIsTriedAgainAtTheNextPage) {
  // Six failures use up one complete write with its retries; from the seventh call on the sink
  // takes everything, so the next page can send the header.
  ScriptedSink sink({-1, -1, -1, -1, -1, -1});
  Waits w;
  PrntStream stream(&sink, w.Retry());
  EXPECT_EQ(stream.Prnt_OpenJob(Job()), 0);
  EXPECT_FALSE(stream.headerSent());
  EXPECT_EQ(stream.lastError(), PrntError::kWriteFailed);
  EXPECT_EQ(stream.Prnt_StartPage(Job()), 1);
  EXPECT_TRUE(stream.headerSent());
  EXPECT_EQ(Count(Text(sink.received), "@PJL ENTER LANGUAGE=OVGDI"), 1u);
}

TEST(PrntStream, FailedTrailerKeepsTheHeaderBit) {
  ScriptedSink sink({1 << 20, -1, -1, -1, -1, -1, -1});  // the header, then nothing
  Waits w;
  PrntStream stream(&sink, w.Retry());
  ASSERT_EQ(stream.Prnt_OpenJob(Job()), 1);
  EXPECT_EQ(stream.Prnt_CloseJob(Job()), 0);
  EXPECT_EQ(stream.lastError(), PrntError::kWriteFailed);
  // The bit stays set when the trailer could not be written, so the stream still counts the job as
  // open.
  EXPECT_TRUE(stream.headerSent());
}

TEST(PrntStream, TrailerIsWrittenEvenWithoutHeader) {
  Bytes out;
  VectorSink sink(out);
  PrntStream stream(&sink);
  EXPECT_EQ(stream.Prnt_CloseJob(Job()), 1);
  EXPECT_EQ(Count(Text(out), "@PJL EOJ\r\n\x1B%-12345X"), 1u);
  EXPECT_EQ(Count(Text(out), "ENTER LANGUAGE"), 0u);
}

TEST(PrntStream, DeletedJobGetsNoTrailer) {
  Bytes out;
  VectorSink sink(out);
  PrntStream stream(&sink);
  ASSERT_EQ(stream.Prnt_OpenJob(Job()), 1);
  const std::size_t headerBytes = out.size();
  // A deleted job makes the close return 0 with its own error, although no write failed; the size
  // check shows that nothing was added after the header.
  EXPECT_EQ(stream.Prnt_CloseJob(Job(), /*jobDeleting=*/true), 0);
  EXPECT_EQ(stream.lastError(), PrntError::kJobDeleting);
  EXPECT_EQ(out.size(), headerBytes);
}

TEST(PrntStream, EarlierJobBuildDocumentsSendNoHeaderNorTrailer) {
  Bytes out;
  VectorSink sink(out);
  PrntStream stream(&sink);
  PrntJobInfo job = Job();
  job.jobBuildEnable = true;
  EXPECT_EQ(stream.Prnt_OpenJob(job), 1);
  // The bit follows the state of the job, not the bytes: it is set and cleared as usual while
  // nothing is written.
  EXPECT_TRUE(stream.headerSent());
  EXPECT_EQ(stream.Prnt_StartPage(job), 1);
  EXPECT_EQ(stream.Prnt_CloseJob(job), 1);
  EXPECT_FALSE(stream.headerSent());
  EXPECT_TRUE(out.empty());
  job.finalJobBuildDocument = true;
  EXPECT_EQ(stream.Prnt_OpenJob(job), 1);
  EXPECT_EQ(stream.Prnt_CloseJob(job), 1);
  EXPECT_EQ(Count(Text(out), "ENTER LANGUAGE=OVGDI"), 1u);
  EXPECT_EQ(Count(Text(out), "TOTAL,3,PAGES"), 1u);
}

// Manual duplex: the first half closes its job, a new header opens the second.
TEST(PrntStream, ManualDuplexIsTwoCompleteJobs) {
  Bytes out;
  VectorSink sink(out);
  PrntStream stream(&sink);
  PrntJobInfo job = Job();
  job.duplexEnabled = true;
  job.duplexMode = kDuplexModeManual;
  const Bytes bits = rh5k::test::TextLikePage(64, 32);
  PrntPageInfo page;
  page.width = 64;
  page.height = 32;
  page.widthBytes = 8;
  // Each half runs through open, two pages and close. Closing clears the header bit, which is what
  // makes the second open write a header again.
  for (int half = 0; half < 2; ++half) {
    ASSERT_EQ(stream.Prnt_OpenJob(job), 1);
    for (int side = 0; side < 2; ++side) {
      ASSERT_EQ(stream.Prnt_StartPage(job), 1);
      Bytes record;
      ASSERT_EQ(Prnt_WriteOneBandData(page, bits, record), 1);
      ASSERT_EQ(stream.Write(record), 1);
    }
    ASSERT_EQ(stream.Prnt_CloseJob(job), 1);
  }
  const std::string text = Text(out);
  EXPECT_EQ(Count(text, "@PJL ENTER LANGUAGE=OVGDI\r\n"), 2u);
  // The printer sees two one-sided jobs: manual duplex is sent as DUPLEX=OFF although
  // duplexEnabled is set.
  EXPECT_EQ(Count(text, "@PJL SET DUPLEX=OFF\r\n"), 2u);
  EXPECT_EQ(Count(text, "\x1B" "EGDI"), 4u);
  const auto firstEnd = text.find("@PJL EOJ\r\n\x1B%-12345X\x1B" "E\x1B%-12345X@PJL CANCEL");
  EXPECT_NE(firstEnd, std::string::npos) << "the second header follows the first trailer";
}

// ---- Page slots --------------------------------------------------------------------------

void Ready(PrntPageSlot& slot, std::uint32_t index, std::string text) {
  // Stands in for a worker that finished a page. The ready flag comes last, after index, record
  // and continueProc, because it is what hands the slot over. fetch_or leaves other flag bits as
  // they are.
  slot.pageIndex = index;
  slot.record.assign(text.begin(), text.end());
  slot.continueProc.store(1);
  slot.flag.fetch_or(kPageFlagReady);
}

TEST(PageSlots, NotReadyPageStaysWhereItIs) {
  Bytes out;
  VectorSink sink(out);
  PrntStream stream(&sink);
  PrntPageSlot slot;
  slot.pageIndex = 4;
  slot.record = {1, 2, 3};
  // The slot has a record but no ready flag, so it must be neither written nor released nor
  // counted.
  EXPECT_EQ(stream.Prnt_FlushPage(slot), 0);
  EXPECT_EQ(stream.lastError(), PrntError::kNotReady);
  EXPECT_EQ(slot.record, (Bytes{1, 2, 3}));
  EXPECT_EQ(stream.pagesWritten(), 0u);
  EXPECT_TRUE(out.empty());
}

// However the workers finish, pages leave strictly in page order: page n
// (from 1) lives in slot (n - 1) modulo the ring size.
TEST(PageSlots, LeaveInPageOrder) {
  Bytes out;
  VectorSink sink(out);
  PrntStream stream(&sink);
  std::vector<PrntPageSlot> ring(3);
  Ready(ring[1], 2, "B");
  Ready(ring[2], 3, "C");
  EXPECT_EQ(stream.Prnt_FlushAllFinishPage(ring), 1);
  EXPECT_TRUE(out.empty()) << "page 1 is not ready, so nothing leaves";
  Ready(ring[0], 1, "A");
  EXPECT_EQ(stream.Prnt_FlushAllFinishPage(ring), 1);
  EXPECT_EQ(Text(out), "ABC");
  // Page 5 belongs in slot (5 - 1) % 3 = 1, free again since page 2 left it, and page 4 in slot 0.
  // A flush that finds the next page missing still returns 1: waiting is not an error.
  Ready(ring[1], 5, "E");
  EXPECT_EQ(stream.Prnt_FlushAllFinishPage(ring), 1);
  EXPECT_EQ(Text(out), "ABC") << "page 5 waits for page 4";
  Ready(ring[0], 4, "D");
  EXPECT_EQ(stream.Prnt_FlushAllFinishPage(ring), 1);
  EXPECT_EQ(Text(out), "ABCDE");
  EXPECT_EQ(stream.pagesWritten(), 5u);
  for (const auto& slot : ring) {
    EXPECT_EQ(slot.flag.load(), 0u);
    EXPECT_TRUE(slot.record.empty());
  }
}

// A page that failed to build is handed over without ContinueProc: it is
// released unwritten and does not hold up the pages behind it.
TEST(PageSlots, FailedPageDoesNotStallTheRing) {
  Bytes out;
  VectorSink sink(out);
  PrntStream stream(&sink);
  std::vector<PrntPageSlot> ring(2);
  PrntPageInfo broken;  // no size: no data to send
  broken.pageIndex = 1;
  // The build returns 0 but still hands the slot over, with continueProc 0 as the sign that there
  // is nothing to send.
  EXPECT_EQ(Prnt_WriteOneBandData(broken, Bytes{}, ring[0]), 0);
  EXPECT_EQ(ring[0].continueProc.load(), 0u);
  PrntPageInfo page;
  page.width = 16;
  page.height = 2;
  page.widthBytes = 2;
  page.pageIndex = 2;
  ASSERT_EQ(Prnt_WriteOneBandData(page, Bytes{0xFF, 0, 0, 0xFF}, ring[1]), 1);
  EXPECT_EQ(stream.Prnt_FlushAllFinishPage(ring), 1);
  // Counts pages that passed through the ring, including the broken one, not records sent.
  EXPECT_EQ(stream.pagesWritten(), 2u);
  ASSERT_GT(out.size(), kPageHeaderSize);
  const std::uint32_t dataLen =
      out[kOffDataLen] | out[kOffDataLen + 1] << 8 | out[kOffDataLen + 2] << 16;
  EXPECT_EQ(out.size(), kPageHeaderSize + dataLen) << "only page 2's record";
  EXPECT_TRUE(ring[1].record.empty()) << "released after writing";
}

TEST(PageSlots, WriteFailureFailsThePageButReleasesIt) {
  ScriptedSink sink({-1, -1, -1, -1, -1, -1});
  Waits w;
  PrntStream stream(&sink, w.Retry());
  PrntPageSlot slot;
  Ready(slot, 1, "record");
  EXPECT_EQ(stream.Prnt_FlushPage(slot), 0);
  EXPECT_EQ(stream.lastError(), PrntError::kWriteFailed);
  // The page is counted and its slot cleared in spite of the error, so later pages can go on; the
  // return value and lastError() are the sign of the loss.
  EXPECT_EQ(stream.pagesWritten(), 1u);
  EXPECT_EQ(slot.flag.load(), 0u);
}

TEST(PageSlots, SpoolModeReleasesWithoutWriting) {
  Bytes out;
  VectorSink sink(out);
  PrntStream stream(&sink);
  PrntPageSlot slot;
  Ready(slot, 1, "record");
  // With directMode off the record is not sent, yet the call succeeds and the page counts as in
  // direct mode.
  EXPECT_EQ(stream.Prnt_FlushPage(slot, /*directMode=*/false), 1);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(stream.pagesWritten(), 1u);
}

}  // namespace
}  // namespace rh5k::output
