// Pages that cannot reach the stream fail the job: the entry points say so,
// the spooler job names the page and the cause, and the trailer counts only
// the pages the stream holds.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "driver_fixture.h"

namespace rh5k::render::test {
namespace {

using ::testing::HasSubstr;
namespace fs = std::filesystem;

// Pixels without pattern: JBIG cannot compress them, so the coded page is
// larger than the page itself and than the buffer the record may take.
PagePattern NoisePage() {
  return [](std::uint32_t x, std::uint32_t y) {
    std::uint64_t v = (std::uint64_t{y} << 32 | x) + 0x9E3779B97F4A7C15ull;
    v = (v ^ (v >> 30)) * 0xBF58476D1CE4E5B9ull;
    v = (v ^ (v >> 27)) * 0x94D049BB133111EBull;
    return ((v ^ (v >> 31)) & 1) != 0;
  };
}

std::string StatusText(rh5k::platform::spool::PrinterHandle& printer, DWORD jobId) {
  rh5k::platform::spool::JobInfo1 info;
  return rh5k::platform::spool::GetJob1(printer, jobId, info) ? info.statusText : std::string("(no job)");
}

struct FlowCase {
  const char* name;
  bool threads;
};

class PageFailureTest : public DriverTest, public ::testing::WithParamInterface<FlowCase> {
 protected:
  void RefusePageTwoOfThree(bool reverse, const std::vector<int>& printed);
  void SetUp() override {
    DriverTest::SetUp();
    if (!GetParam().threads) SetDebug("ThreadJBIG", "0");
  }
};

// The second of three pages cannot be compressed into its record: the job
// fails naming it, the other pages print, and the trailer says 2.
TEST_P(PageFailureTest, PageTooLargeForItsRecordFailsTheJob) {
  ScopedEnv memory("RH5K_MEMAVAILABLE_MB", "100000");
  Instance inst(DefaultRecord(kPaperA6), &printer_);
  ASSERT_TRUE(inst.ok());
  const DWORD jobId = StartJob(inst);
  EXPECT_TRUE(inst.PrintPage(NumberedPage(1)));
  const bool second = inst.PrintPage(NoisePage());
  if (!GetParam().threads) {
    EXPECT_FALSE(second) << "the failure reaches the engine with the page";
  }
  inst.PrintPage(NumberedPage(3));
  EXPECT_FALSE(DrvEndDoc(inst.surface(), 0));
  EXPECT_THAT(StatusText(printer_, jobId),
              HasSubstr("page 2: it could not be written: compressed page larger than its buffer"));

  const DecodedStream out = DecodeJob(jobId);
  ASSERT_EQ(out.report.jobs.size(), 1u);
  EXPECT_TRUE(out.report.jobs[0].hasTrailer);
  EXPECT_EQ(out.report.jobs[0].totalPages, 2u);
  ASSERT_EQ(out.pages.size(), 2u);
  EXPECT_EQ(CountDifferences(out.pages[0], NumberedPage(1)), 0u);
  EXPECT_EQ(CountDifferences(out.pages[1], NumberedPage(3)), 0u);
}

// Two-colour: a page is one record of both images; losing it takes both
// out of the total. (Reverse order; the page files' directory goes after
// the first page is stored.)
TEST_P(PageFailureTest, TwoColourPageLostLeavesBothImagesOutOfTheTotal) {
  ScopedEnv memory("RH5K_MEMAVAILABLE_MB", "205");  // one slot: page 1 is stored before page 2
  ENVIRONMENT env = DefaultRecord(kPaperA6);
  env.Set(rh5k::settings::fld::TwinColorEnable, 1);
  env.Set(rh5k::settings::fld::ReverseOrder, 1);
  Instance inst(env, &printer_);
  ASSERT_TRUE(inst.ok());
  const DWORD jobId = StartJob(inst);
  EXPECT_TRUE(inst.PrintPage(NumberedPage(1)));
  ASSERT_EQ(inst.pdev().totalPages.load(), 1u);
  const std::string dir = inst.pdev().SavePath;
  const std::string kept = dir.substr(0, dir.size() - 1) + ".kept";
  fs::rename(dir, kept);
  inst.PrintPage(NumberedPage(2));
  fs::rename(kept, dir);
  EXPECT_FALSE(DrvEndDoc(inst.surface(), 0));
  EXPECT_THAT(StatusText(printer_, jobId), HasSubstr("page 2: its page file could not be written"));

  const DecodedStream out = DecodeJob(jobId);
  ASSERT_EQ(out.report.jobs.size(), 1u);
  EXPECT_EQ(out.report.jobs[0].totalPages, 2u);  // the page left, two images
  ASSERT_EQ(out.pages.size(), 1u);
  EXPECT_EQ(out.pages[0].report.imagesPerPage, 2u);
}

// The job's page files cannot be written (their directory is gone): the
// spooled job fails naming the first page and the directory.
TEST_P(PageFailureTest, PageFileThatCannotBeStoredFailsTheJob) {
  ScopedEnv memory("RH5K_MEMAVAILABLE_MB", "100000");
  ENVIRONMENT env = DefaultRecord(kPaperA6);
  env.Set(rh5k::settings::fld::ReverseOrder, 1);
  Instance inst(env, &printer_);
  ASSERT_TRUE(inst.ok());
  const DWORD jobId = StartJob(inst);
  const std::string dir = inst.pdev().SavePath;
  ASSERT_FALSE(dir.empty());
  fs::remove_all(dir);
  inst.PrintPage(NumberedPage(1));
  inst.PrintPage(NumberedPage(2));
  EXPECT_FALSE(DrvEndDoc(inst.surface(), 0));
  EXPECT_THAT(StatusText(printer_, jobId),
              HasSubstr("page 1: its page file could not be written in " + dir));
  const DecodedStream out = DecodeJob(jobId);
  EXPECT_TRUE(out.pages.empty());
  for (const auto& job : out.report.jobs) {
    if (job.totalPages) {
      EXPECT_EQ(*job.totalPages, 0u);
    }
  }
}

// Two-sided, page 3 of 4 lost: page 4 is left without a partner when the
// pairs are released. It still prints, on a sheet of its own.
TEST_P(PageFailureTest, SideLeftWithoutPartnerStillPrints) {
  ScopedEnv memory("RH5K_MEMAVAILABLE_MB", "100000");
  Instance inst(TwoSidedRecord(kPaperA4), &printer_);
  ASSERT_TRUE(inst.ok());
  ASSERT_EQ(inst.pdev().DuplexEnable, 1);
  const DWORD jobId = StartJob(inst);
  inst.PrintPage(NumberedPage(1));
  inst.PrintPage(NumberedPage(2));
  inst.PrintPage(NoisePage());
  inst.PrintPage(NumberedPage(4));
  EXPECT_FALSE(DrvEndDoc(inst.surface(), 0));
  EXPECT_THAT(StatusText(printer_, jobId), HasSubstr("page 3: "));

  const DecodedStream out = DecodeJob(jobId);
  ASSERT_EQ(out.report.jobs.size(), 1u);
  EXPECT_EQ(out.report.jobs[0].totalPages, 3u);
  ASSERT_EQ(out.pages.size(), 4u);
  EXPECT_EQ(CountDifferences(out.pages[0], NumberedPage(2)), 0u);
  EXPECT_EQ(CountDifferences(out.pages[1], NumberedPage(1)), 0u);
  EXPECT_TRUE(out.pages[2].report.blank);
  EXPECT_EQ(CountDifferences(out.pages[3], NumberedPage(4)), 0u);
}

// The spooler refuses every attempt to write the record of page 2 (a full
// disk, a job store gone); everything else goes through to the real job.
class RefusePageTwo : public rh5k::output::ByteSink {
 public:
  explicit RefusePageTwo(rh5k::output::ByteSink* spooler) : spooler_(spooler) {}
  bool Write(std::span<const std::uint8_t> data) override {
    if (IsRecord(data)) {
      const std::vector<std::uint8_t> header(data.begin(), data.begin() + kRecordHeaderBytes);
      if (written_ == 1 && refused_.empty()) refused_ = header;
      if (header == refused_) return false;  // and its retries
      ++written_;
    }
    return spooler_->Write(data);
  }

 private:
  static constexpr std::size_t kRecordHeaderBytes = 34;
  static bool IsRecord(std::span<const std::uint8_t> data) {
    static constexpr std::uint8_t kMagic[] = {0x1B, 'E', 'G', 'D', 'I', 0};
    return data.size() >= kRecordHeaderBytes &&
           std::equal(std::begin(kMagic), std::end(kMagic), data.begin());
  }
  rh5k::output::ByteSink* spooler_;
  std::size_t written_ = 0;
  std::vector<std::uint8_t> refused_;
};

// Page 2's record cannot be written to the spooler: the job fails naming
// page 2 and the cause, pages 1 and 3 print, and the trailer says 2.
void PageFailureTest::RefusePageTwoOfThree(bool reverse, const std::vector<int>& printed) {
  ScopedEnv memory("RH5K_MEMAVAILABLE_MB", "100000");
  ENVIRONMENT env = DefaultRecord(kPaperA6);
  env.Set(rh5k::settings::fld::ReverseOrder, reverse ? 1 : 0);
  Instance inst(env, &printer_);
  ASSERT_TRUE(inst.ok());
  const DWORD jobId = StartJob(inst);
  ASSERT_TRUE(inst.pdev().output && inst.pdev().output->sink);
  RefusePageTwo refusing(inst.pdev().output->sink.get());
  rh5k::output::WriteRetry noWaits;
  noWaits.sleep = [](std::chrono::milliseconds) {};
  inst.pdev().output->stream = rh5k::output::PrntStream(&refusing, noWaits);
  EXPECT_TRUE(inst.PrintPage(NumberedPage(1)));
  const bool second = inst.PrintPage(NumberedPage(2));
  if (!GetParam().threads && !reverse) {
    EXPECT_FALSE(second) << "the failure reaches the engine with the page";
  }
  inst.PrintPage(NumberedPage(3));
  EXPECT_FALSE(DrvEndDoc(inst.surface(), 0));
  EXPECT_THAT(StatusText(printer_, jobId),
              HasSubstr("page 2: it could not be sent to the spooler: the printer stream "
                        "refused the data"));

  const DecodedStream out = DecodeJob(jobId);
  ASSERT_EQ(out.report.jobs.size(), 1u);
  EXPECT_TRUE(out.report.jobs[0].hasTrailer);
  EXPECT_EQ(out.report.jobs[0].totalPages, 2u);
  ASSERT_EQ(out.pages.size(), printed.size());
  for (std::size_t i = 0; i < out.pages.size(); ++i)
    EXPECT_EQ(CountDifferences(out.pages[i], NumberedPage(printed[i])), 0u) << i;
}

// Sent as each page is done.
TEST_P(PageFailureTest, SpoolerRefusingAPageFailsTheJob) { RefusePageTwoOfThree(false, {1, 3}); }

// Replayed from the page files at the end, in reverse order.
TEST_P(PageFailureTest, SpoolerRefusingAStoredPageFailsTheJob) {
  RefusePageTwoOfThree(true, {3, 1});
}

INSTANTIATE_TEST_SUITE_P(Flow, PageFailureTest,
                         ::testing::Values(FlowCase{"Threads", true}, FlowCase{"Inline", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace rh5k::render::test

namespace rh5k::render::test {
namespace {

using SpoolFolderTest = DriverTest;

// Neither the documents folder nor the temporary folder takes files: a job
// that needs page files (here reverse order) does not start, and says why,
// instead of printing its pages in the drawn order.
TEST_F(SpoolFolderTest, JobThatNeedsPageFilesFailsWithoutAFolder) {
  ENVIRONMENT env = DefaultRecord(kPaperA6);
  env.Set(rh5k::settings::fld::ReverseOrder, 1);
  Instance inst(env, &printer_);
  ASSERT_TRUE(inst.ok());
  ASSERT_EQ(inst.pdev().fMySpool, 1u);
  rh5k::platform::spool::DocInfo1 doc;
  doc.docName = "Report.pdf";
  const DWORD jobId = rh5k::platform::spool::StartDocPrinter(printer_, doc);
  ASSERT_NE(jobId, 0u);

  // A data root without the registry's documents folder and whose temporary
  // folder is a file; the spooler's store is the test's own.
  const std::string other = root_.file("other");
  fs::create_directories(other);
  for (const char* shared : {"Spool", "Locks"})
    fs::create_directory_symlink(root_.path() + "/" + shared, other + "/" + shared);
  std::ofstream(other + "/Public");
  std::ofstream(other + "/Temp");
  BOOL started = TRUE;
  {
    ScopedEnv elsewhere("RH5K_ROOT", other);
    started = DrvStartDoc(inst.surface(), u"Report.pdf", jobId);
  }
  EXPECT_FALSE(started);
  EXPECT_THAT(StatusText(printer_, jobId), HasSubstr("no folder for the page files"));
  EXPECT_FALSE(inst.pdev().jobStarted());
}

}  // namespace
}  // namespace rh5k::render::test
