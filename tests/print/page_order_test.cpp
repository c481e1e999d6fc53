// Page order of jobs that go through the software spool: two-sided pairs,
// reverse order, collated copies, manual two-sided printing in two jobs and
// job-build series, read back from the decoded stream.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "hosts/engine/eng.h"
#include "hosts/print/print_job.h"
#include "print_support.h"

namespace rh5k::print::test {
namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

// The bar page a decoded side shows: 1.., or 0 for an empty side. A
// two-colour side is twice as high: its black image on top.
int PageNumber(const Page& page) {
  const bool twoColour = page.height >= 2 * page.width;
  const std::uint32_t y = twoColour ? page.height / 4 : page.height / 2;
  std::uint32_t run = 0;
  while (run < page.width && page.Black(run, y)) ++run;
  return static_cast<int>(run * 8 / page.width);
}

struct Printed {
  Result result;
  std::vector<int> sides;       // page numbers in stream order
  std::vector<std::size_t> jobPages;  // sides of each job
};

struct OrderCase {
  const char* name;
  int pages;
  std::vector<std::string> options;
  std::vector<int> sides;
  std::vector<std::size_t> jobs;  // sides per PJL job
};

class PageOrder : public PrintTest, public ::testing::WithParamInterface<OrderCase> {
 protected:
  Printed Print(int pages, const std::vector<std::string>& options) {
    const std::string pdf = Out("bars.pdf");
    const std::string prn = Out("bars.prn");
    WriteA4Pdf(pdf, BarPages(pages));
    std::vector<std::string> args = {"print", pdf, "--output", prn, "-o", kBiLevel};
    for (const auto& o : options) args.insert(args.end(), {"-o", o});
    Printed p;
    p.result = Rh5k(args);
    std::vector<Page> decoded;
    const auto report = Decode(prn, decoded);
    EXPECT_TRUE(report.ok()) << report.breakMessage;
    for (const Page& page : decoded) p.sides.push_back(PageNumber(page));
    for (const auto& job : report.jobs) p.jobPages.push_back(job.pages.size());
    return p;
  }
};

TEST_P(PageOrder, SidesComeInTheOrderOfTheJob) {
  const OrderCase& c = GetParam();
  const Printed p = Print(c.pages, c.options);
  ASSERT_EQ(p.result.status, cli::kExitOk) << p.result.err;
  EXPECT_THAT(p.sides, ElementsAreArray(c.sides));
  EXPECT_THAT(p.jobPages, ElementsAreArray(c.jobs));
}

const char* kDuplex = "sides=two-sided-long-edge";
// Two colours drawn in one bit: the red image stays empty.
const char* kTwoColour = "TwinColor=true";

INSTANTIATE_TEST_SUITE_P(
    Spool, PageOrder,
    ::testing::Values(
        OrderCase{"Duplex4", 4, {kDuplex}, {2, 1, 4, 3}, {4}},
        OrderCase{"Duplex3GetsABlankBack", 3, {kDuplex}, {2, 1, 0, 3}, {4}},
        OrderCase{"ReverseDuplex4", 4, {kDuplex, "outputorder=reverse"}, {3, 4, 1, 2}, {4}},
        OrderCase{"ReverseDuplex6", 6, {kDuplex, "outputorder=reverse"}, {5, 6, 3, 4, 1, 2}, {6}},
        OrderCase{"Reverse3", 3, {"outputorder=reverse"}, {3, 2, 1}, {3}},
        OrderCase{"Collated3Copies", 2, {"copies=3 collate=true"}, {1, 2, 1, 2, 1, 2}, {6}},
        OrderCase{"ManualDuplex2Copies", 4, {"Duplex=Manual copies=2 collate=true"},
                  {4, 2, 4, 2, 1, 3, 1, 3}, {4, 4}},
        OrderCase{"ManualDuplexReverse", 4, {"Duplex=Manual outputorder=reverse"},
                  {1, 3, 4, 2}, {2, 2}},
        // Two colours: a page is one record of both images, and sheets are
        // counted in pages (2 and 6 pages need no blank side).
        OrderCase{"TwoColourDuplex3GetsABlankBack", 3, {kTwoColour, kDuplex}, {2, 1, 0, 3}, {4}},
        OrderCase{"TwoColourDuplex2TwoCopies", 2, {kTwoColour, kDuplex, "copies=2 collate=true"},
                  {2, 1, 2, 1}, {4}},
        OrderCase{"TwoColourReverseDuplex2", 2, {kTwoColour, kDuplex, "outputorder=reverse"},
                  {1, 2}, {2}},
        OrderCase{"TwoColourReverseDuplex6", 6, {kTwoColour, kDuplex, "outputorder=reverse"},
                  {5, 6, 3, 4, 1, 2}, {6}},
        OrderCase{"TwoColourReverse3", 3, {kTwoColour, "outputorder=reverse"}, {3, 2, 1}, {3}},
        OrderCase{"TwoColourCollated2Copies", 2, {kTwoColour, "copies=2 collate=true"},
                  {1, 2, 1, 2}, {4}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PrintTest, ManualDuplexTellsTheUserAboutTheTwoHalves) {
  WriteA4Pdf(Out("bars.pdf"), BarPages(2));
  const Result r = Rh5k({"print", Out("bars.pdf"), "--output", Out("bars.prn"), "-o", kBiLevel,
                         "-o", "Duplex=Manual"});
  ASSERT_EQ(r.status, cli::kExitOk) << r.err;
  EXPECT_THAT(r.err, HasSubstr("two halves"));
  EXPECT_THAT(r.out, HasSubstr("2 sides on 1 sheet"));
}

// A series: two A4 pages, then a Letter page in the final document. The
// A4 pair shares a sheet; the Letter page gets a sheet of its own with an
// empty side first.
TEST_F(PrintTest, JobBuildSeriesPairsSidesByPaper) {
  WriteA4Pdf(Out("a4.pdf"), BarPages(2));
  WriteA4Pdf(Out("letter.pdf"), BarPages(3));
  const Result first = Rh5k({"print", Out("a4.pdf"), "--output", Out("first.prn"), "-o", kBiLevel,
                             "-o", "JobBuild=start sides=two-sided-long-edge"});
  ASSERT_EQ(first.status, cli::kExitOk) << first.err;
  EXPECT_THAT(first.out, HasSubstr("kept for the job build"));
  EXPECT_FALSE(fs::exists(Out("first.prn")));
  const Result last = Rh5k({"print", Out("letter.pdf"), "--output", Out("series.prn"), "-o",
                            kBiLevel, "-o", "JobBuild=finish sides=two-sided-long-edge media=Letter"});
  ASSERT_EQ(last.status, cli::kExitOk) << last.err;
  std::vector<Page> sides;
  ASSERT_TRUE(Decode(Out("series.prn"), sides).ok());
  // The A4 pair second page first; the Letter pages paired the same way; the
  // last Letter page alone on its sheet behind an empty side.
  ASSERT_EQ(sides.size(), 6u);
  EXPECT_EQ(PageNumber(sides[0]), 2);
  EXPECT_EQ(PageNumber(sides[1]), 1);
  EXPECT_EQ(sides[0].width, sides[1].width);
  EXPECT_NE(sides[1].width, sides[2].width) << "a Letter page shares the A4 sheet";
  for (std::size_t i = 2; i < sides.size(); ++i) EXPECT_EQ(sides[i].width, sides[2].width) << i;
  EXPECT_EQ(std::count(sides[4].bits.begin(), sides[4].bits.end(), 0),
            static_cast<std::ptrdiff_t>(sides[4].bits.size())) << "the empty side has ink";
  // The series is over: the next document prints on its own.
  const Result after = Rh5k({"print", Out("a4.pdf"), "--output", Out("after.prn"), "-o", kBiLevel});
  ASSERT_EQ(after.status, cli::kExitOk) << after.err;
  std::vector<Page> alone;
  ASSERT_TRUE(Decode(Out("after.prn"), alone).ok());
  EXPECT_EQ(alone.size(), 2u);
}

TEST_F(PrintTest, JobBuildNeedsAStartedSeries) {
  WriteA4Pdf(Out("a4.pdf"), BarPages(1));
  const Result r = Rh5k({"print", Out("a4.pdf"), "--output", Out("x.prn"), "-o", "JobBuild=add"});
  EXPECT_EQ(r.status, cli::kExitUsage);
  EXPECT_THAT(r.err, HasSubstr("no job build is started"));
}

// The spool directories of jobs under the data root's documents folder.
std::vector<fs::path> SpoolDirs(const fs::path& root) {
  std::vector<fs::path> dirs;
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(root, ec))
    if (e.is_directory() && e.path().filename().string().size() == 36) dirs.push_back(e.path());
  return dirs;
}

// Collated copies: the first copy leaves while the document is still being
// drawn; the stored pages stay compressed on disk and are gone afterwards.
TEST_F(PrintTest, CollatedJobReleasesTheFirstCopyEarlyAndCleansUp) {
  constexpr int kPages = 6;
  WriteA4Pdf(Out("bars.pdf"), BarPages(kPages));
  PrintRequest request;
  request.document = Out("bars.pdf");
  SetDefaultDevMode(request.settings, kDefaultPrinter, true);
  request.settings.Set(rh5k::settings::fld::TwinColorEnable, 0);
  request.settings.Set(rh5k::settings::fld::QualityMode, 0);
  request.settings.Set(rh5k::settings::fld::dmCopies, 2);
  request.settings.Set(rh5k::settings::fld::dmCollate, 1);
  std::uint64_t bytesBeforeLast = 0;
  std::uintmax_t spooled = 0;
  std::size_t spoolFiles = 0;
  request.progress = [&](const PageProgress& p) {
    if (p.page != kPages - 1) return;
    bytesBeforeLast = p.bytes;
    for (const fs::path& dir : SpoolDirs(root_.path()))
      for (const auto& f : fs::directory_iterator(dir)) {
        spooled += f.file_size();
        ++spoolFiles;
      }
  };
  const PrintResult result = RunPrintJob(request);
  ASSERT_EQ(result.status, PrintStatus::Ok) << result.error;
  EXPECT_GT(bytesBeforeLast, 0u) << "nothing reached the stream before the last page";
  EXPECT_GE(spoolFiles, static_cast<std::size_t>(kPages - 2));
  // Compressed: a bar page is a few bytes of JBIG, not 4 MB of raster.
  EXPECT_LT(spooled, spoolFiles * 1024);
  EXPECT_TRUE(SpoolDirs(root_.path()).empty()) << "page files left behind";
  std::vector<Page> sides;
  ASSERT_TRUE(decode::ReadStream(ReadBytes(result.dataPath), {},
                                 [&](const decode::JobReport&, const decode::PageReport& p,
                                     std::span<const std::uint8_t> bits) {
                                   sides.push_back({p.width, p.height, {bits.begin(), bits.end()}});
                                 })
                  .ok());
  ASSERT_EQ(sides.size(), 2u * kPages);
  for (int i = 0; i < 2 * kPages; ++i) EXPECT_EQ(PageNumber(sides[i]), i % kPages + 1) << i;
  rh5k::platform::spool::DeleteJob(result.jobId);
}

TEST_F(PrintTest, CancelledSpooledJobRemovesItsPageFiles) {
  WriteA4Pdf(Out("bars.pdf"), BarPages(6));
  PrintRequest request;
  request.document = Out("bars.pdf");
  SetDefaultDevMode(request.settings, kDefaultPrinter, true);
  request.settings.Set(rh5k::settings::fld::TwinColorEnable, 0);
  request.settings.Set(rh5k::settings::fld::QualityMode, 0);
  request.settings.Set(rh5k::settings::fld::ReverseOrder, 1);
  request.progress = [](const PageProgress& p) {
    if (p.page == 3) engine::SetAbortAll(true);
  };
  const PrintResult result = RunPrintJob(request);
  engine::SetAbortAll(false);
  EXPECT_EQ(result.status, PrintStatus::Cancelled);
  EXPECT_TRUE(SpoolDirs(root_.path()).empty()) << "page files left behind";
  if (result.jobId) rh5k::platform::spool::DeleteJob(result.jobId);
}

}  // namespace
}  // namespace rh5k::print::test
