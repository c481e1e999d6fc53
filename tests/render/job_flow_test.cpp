// Whole jobs through the driver: pages drawn band by band, processed and
// compressed on the worker threads (or inline), written to the spooler job
// in order, and read back with the independent decoder.
#include <gtest/gtest.h>

#include "driver_fixture.h"

namespace rh5k::render::test {
namespace {

using JobFlowTest = DriverTest;

// 1-bit pages come out as drawn: the driver inverts white-is-1 drawing into
// the printer's black-is-1 bits.
TEST_F(JobFlowTest, OneBitPageIsPrintedAsDrawn) {
  Instance inst(DefaultRecord(kPaperA4), &printer_);
  ASSERT_TRUE(inst.ok());
  ASSERT_FALSE(inst.banding());
  const DWORD jobId = StartJob(inst, "C:\\Users\\me\\Report.pdf");
  EXPECT_EQ(inst.pdev().pwDocName, "Report.pdf");
  const std::string spoolDir = inst.pdev().SavePath;
  EXPECT_TRUE(rh5k::platform::IsDirectory(spoolDir));

  ASSERT_TRUE(inst.PrintPage(NumberedPage(1)));
  ASSERT_TRUE(DrvEndDoc(inst.surface(), 0));
  rh5k::platform::spool::EndDocPrinter(printer_);
  EXPECT_FALSE(rh5k::platform::IsDirectory(spoolDir)) << "the job's spool directory goes with the job";

  const DecodedStream out = DecodeJob(jobId);
  ASSERT_TRUE(out.report.ok()) << out.report.breakMessage;
  ASSERT_EQ(out.report.jobs.size(), 1u);
  const decode::JobReport& job = out.report.jobs[0];
  EXPECT_TRUE(job.hasTrailer);
  EXPECT_EQ(job.totalPages, 1u);
  EXPECT_EQ(job.Setting("COPIES"), "1");
  ASSERT_EQ(out.pages.size(), 1u);
  const DecodedPage& page = out.pages[0];
  EXPECT_EQ(page.report.width, 4768u);
  EXPECT_EQ(page.report.height, 6816u);
  EXPECT_EQ(page.report.compression, 1u);
  EXPECT_EQ(page.report.imagesPerPage, 1u);
  std::string where;
  EXPECT_EQ(CountDifferences(page, NumberedPage(1), &where), 0u) << where;
}

struct OrderCase {
  const char* name;
  const char* memoryMB;  // what the driver sees as free memory
  bool threads;
  DWORD slots;
};

class PageOrderTest : public DriverTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(PageOrderTest, PagesLeaveInPageOrder) {
  const OrderCase& c = GetParam();
  ScopedEnv memory("RH5K_MEMAVAILABLE_MB", c.memoryMB);
  if (!c.threads) SetDebug("ThreadJBIG", "0");
  Instance inst(DefaultRecord(kPaperA6), &printer_);
  ASSERT_TRUE(inst.ok());
  ASSERT_EQ(inst.pdev().EnableThreadJBIG != 0, c.threads);
  if (c.threads) {
    ASSERT_EQ(inst.pdev().ThreadJBIGMax, c.slots);
  }

  const DWORD jobId = StartJob(inst);
  constexpr int kPages = 7;
  for (int n = 0; n < kPages; ++n) ASSERT_TRUE(inst.PrintPage(NumberedPage(n))) << n;
  ASSERT_TRUE(DrvEndDoc(inst.surface(), 0));
  EXPECT_FALSE(inst.pdev().jbigThread.joinable());

  const DecodedStream out = DecodeJob(jobId);
  ASSERT_TRUE(out.report.ok()) << out.report.breakMessage;
  ASSERT_EQ(out.report.jobs.size(), 1u);
  EXPECT_EQ(out.report.jobs[0].totalPages, static_cast<std::uint32_t>(kPages));
  ASSERT_EQ(out.pages.size(), static_cast<std::size_t>(kPages));
  for (int n = 0; n < kPages; ++n) {
    std::string where;
    EXPECT_EQ(CountDifferences(out.pages[n], NumberedPage(n), &where), 0u) << "page " << n << " " << where;
  }
}

INSTANTIATE_TEST_SUITE_P(Slots, PageOrderTest,
                         ::testing::Values(OrderCase{"Inline", "100000", false, 0},
                                           OrderCase{"OneSlot", "205", true, 1},
                                           OrderCase{"ThirtySlots", "100000", true, 30}),
                         [](const auto& info) { return std::string(info.param.name); });

// 24-bit drawing: bands are turned to grey and halftoned; with halftoning
// off the threshold is plain, so black and white come out exactly.
TEST_F(JobFlowTest, TwentyFourBitPageInSixBands) {
  SetDebug("ApplyHalftone", "0");
  Instance inst(DefaultRecord(kPaperA4), &printer_);
  ASSERT_TRUE(inst.ok());
  ASSERT_TRUE(inst.banding());
  const DWORD jobId = StartJob(inst);
  const PagePattern pattern = NumberedPage(3);
  ASSERT_TRUE(inst.PrintPage(pattern));
  EXPECT_EQ(inst.pdev().TotalBand, 6u);
  ASSERT_TRUE(DrvEndDoc(inst.surface(), 0));

  const DecodedStream out = DecodeJob(jobId);
  ASSERT_TRUE(out.report.ok()) << out.report.breakMessage;
  ASSERT_EQ(out.pages.size(), 1u);
  EXPECT_EQ(out.pages[0].report.width, 4768u);
  EXPECT_EQ(out.pages[0].report.height, 6816u);
  std::string where;
  EXPECT_EQ(CountDifferences(out.pages[0], pattern, &where), 0u) << where;
}

// Two-colour printing: every page is a black and a red image, counted as two
// page images and sent as one record of twice the height.
TEST_F(JobFlowTest, TwoColourPagesCountTwiceAndTravelTogether) {
  ENVIRONMENT env = DefaultRecord(kPaperA6);
  env.Set(rh5k::settings::fld::TwinColorEnable, 1);
  Instance inst(env, &printer_);
  ASSERT_TRUE(inst.ok());
  ASSERT_EQ(inst.pdev().ImageNumOfPage, 2u);
  const DWORD jobId = StartJob(inst);
  ASSERT_TRUE(inst.PrintPage(NumberedPage(1)));
  EXPECT_EQ(inst.pdev().epPageCount, 2u);
  ASSERT_TRUE(inst.PrintPage(NumberedPage(2)));
  EXPECT_EQ(inst.pdev().epPageCount, 4u);
  ASSERT_TRUE(DrvEndDoc(inst.surface(), 0));

  const DecodedStream out = DecodeJob(jobId);
  ASSERT_TRUE(out.report.ok()) << out.report.breakMessage;
  EXPECT_EQ(out.report.jobs[0].totalPages, 4u);
  ASSERT_EQ(out.pages.size(), 2u);
  const std::uint32_t width = inst.width(), height = inst.height();
  for (int n = 0; n < 2; ++n) {
    const DecodedPage& page = out.pages[n];
    EXPECT_EQ(page.report.imagesPerPage, 2u);
    EXPECT_EQ(page.report.width, width);
    ASSERT_EQ(page.report.height, 2 * height);
    // The black image as drawn on top, the red image (nothing drawn in red) below.
    const PagePattern drawn = NumberedPage(n + 1);
    const PagePattern stacked = [&](std::uint32_t x, std::uint32_t y) {
      return y < height && drawn(x, y);
    };
    std::string where;
    EXPECT_EQ(CountDifferences(page, stacked, &where), 0u) << "page " << n << " " << where;
  }
}

// Two-colour quality printing (the default) draws in 24 bits; red drawing is
// split off into the red image.
TEST_F(JobFlowTest, TwoColourQualitySplitsRedFromBlack) {
  ENVIRONMENT env = DefaultRecord(kPaperA6);
  env.Set(rh5k::settings::fld::QualityMode, 1);
  env.Set(rh5k::settings::fld::TwinColorEnable, 1);
  Instance inst(env, &printer_);
  ASSERT_TRUE(inst.ok());
  ASSERT_EQ(inst.pdev().renderMode, kRenderQuality);
  ASSERT_EQ(inst.surface()->iBitmapFormat, BMF_24BPP);
  const DWORD jobId = StartJob(inst);
  const PageColours colours = [](std::uint32_t x, std::uint32_t y) {
    if (y >= 100 && y < 400 && x >= 64 && x < 640) return kRgbBlack;
    if (y >= 600 && y < 900 && x >= 128 && x < 1024) return kRgbRed;
    return kRgbWhite;
  };
  ASSERT_TRUE(inst.PrintColourPage(colours));
  ASSERT_TRUE(DrvEndDoc(inst.surface(), 0));

  const DecodedStream out = DecodeJob(jobId);
  ASSERT_TRUE(out.report.ok()) << out.report.breakMessage;
  ASSERT_EQ(out.pages.size(), 1u);
  const std::uint32_t height = inst.height();
  ASSERT_EQ(out.pages[0].report.height, 2 * height);
  const PagePattern stacked = [&](std::uint32_t x, std::uint32_t y) {
    return y < height ? colours(x, y) == kRgbBlack : colours(x, y - height) == kRgbRed;
  };
  std::string where;
  EXPECT_EQ(CountDifferences(out.pages[0], stacked, &where), 0u) << where;
}

// The spooler deletes the job while a page is drawn: the job ends without a
// trailer, DrvEndDoc still succeeds, and no worker is left.
TEST_F(JobFlowTest, CancelDuringAJobEndsWithoutTrailer) {
  ScopedEnv memory("RH5K_MEMAVAILABLE_MB", "100000");
  Instance inst(DefaultRecord(kPaperA6), &printer_);
  ASSERT_TRUE(inst.ok());
  const DWORD jobId = StartJob(inst);
  ASSERT_TRUE(inst.PrintPage(NumberedPage(0)));
  ASSERT_TRUE(DrvStartPage(inst.surface()));
  ASSERT_TRUE(rh5k::platform::spool::SetJobCommand(printer_, jobId, rh5k::platform::spool::JobCommand::Cancel));
  EXPECT_FALSE(DrvSendPage(inst.surface()));
  EXPECT_TRUE(inst.pdev().ExitAllThread.load());
  EXPECT_TRUE(DrvEndDoc(inst.surface(), 0));

  PDEV& pdev = inst.pdev();
  EXPECT_FALSE(pdev.jbigThread.joinable());
  for (const PageSlot& slot : pdev.pageSlots) {
    EXPECT_FALSE(slot.hImgProcThread.joinable());
    EXPECT_FALSE(slot.hasThread.load());
  }
  EXPECT_FALSE(pdev.jobStarted());

  const DecodedStream out = DecodeJob(jobId);
  ASSERT_EQ(out.report.jobs.size(), 1u);
  EXPECT_FALSE(out.report.jobs[0].hasTrailer);
  EXPECT_LE(out.pages.size(), 1u);
}

// A page the pipeline cannot process fails the job without hanging it: the
// job ends, says which page failed, and its trailer counts no lost sheet.
// (A 2-up page order outside the known ones has no cell for any page, so
// every page fails, the blank one that completes the last sheet too.)
TEST_F(JobFlowTest, FailedPagesFailTheJobWithoutHangingIt) {
  constexpr DWORD kNoSuchLayout = 9;  // the settings check would not let it through
  for (const char* memory : {"100000", "205"}) {
    ScopedEnv mb("RH5K_MEMAVAILABLE_MB", memory);
    ENVIRONMENT env = DefaultRecord(kPaperA6);
    env.Set(rh5k::settings::fld::NUP, 2);
    Instance inst(env, &printer_);
    ASSERT_TRUE(inst.ok());
    ASSERT_EQ(inst.pdev().EnableThreadJBIG, 1);
    inst.pdev().NUPLayoutStyle = kNoSuchLayout;
    const DWORD jobId = StartJob(inst);
    for (int n = 0; n < 3; ++n) inst.PrintPage(NumberedPage(n));
    EXPECT_FALSE(DrvEndDoc(inst.surface(), 0));
    rh5k::platform::spool::JobInfo1 info;
    ASSERT_TRUE(rh5k::platform::spool::GetJob1(printer_, jobId, info));
    EXPECT_EQ(info.statusText, "page 1 (sheet 1): its image could not be processed");
    rh5k::platform::spool::EndDocPrinter(printer_);

    const DecodedStream out = DecodeJob(jobId);
    ASSERT_EQ(out.report.jobs.size(), 1u);
    EXPECT_TRUE(out.report.jobs[0].hasTrailer);
    EXPECT_EQ(out.report.jobs[0].totalPages, 0u);  // both sheets lost
    EXPECT_TRUE(out.pages.empty());
  }
  // Inline, the failure reaches the engine with the page.
  SetDebug("ThreadJBIG", "0");
  ENVIRONMENT env = DefaultRecord(kPaperA6);
  env.Set(rh5k::settings::fld::NUP, 2);
  Instance inst(env, &printer_);
  inst.pdev().NUPLayoutStyle = kNoSuchLayout;
  StartJob(inst);
  EXPECT_FALSE(inst.PrintPage(NumberedPage(0)));
  EXPECT_FALSE(DrvEndDoc(inst.surface(), 0));
}

// A job-build job prints its documents without duplex, except the final
// "Job Build" document, which starts no JBIG thread. (No record from outside
// switches job build on; the printer's own settings would.)
TEST_F(JobFlowTest, JobBuildSwitchesDuplexOffForItsDocuments) {
  ScopedEnv memory("RH5K_MEMAVAILABLE_MB", "100000");
  ENVIRONMENT env = DefaultRecord(kPaperA4);
  env.Set(rh5k::settings::fld::dmDuplex, DMDUP_VERTICAL);
  env.AddFields(DM_DUPLEX);
  env.Set(rh5k::settings::fld::DuplexEnable, 1);
  env.Set(rh5k::settings::fld::Duplex, kDuplexLongEdge);
  rh5k::platform::WritePrivateProfileString(kSectionPrinterInformation, "Job Build",
                                  root_.file("series.spl"), ini_);
  for (const char* document : {"Chapter 1", "Job Build"}) {
    const bool final = std::string_view(document) == "Job Build";
    Instance inst(env, &printer_);
    ASSERT_TRUE(inst.ok());
    ASSERT_EQ(inst.pdev().DuplexEnable, 1) << "A4 goes through the duplex unit";
    inst.pdev().JobBuildEnable = 1;
    StartJob(inst, document);
    EXPECT_EQ(inst.pdev().DuplexEnable, final ? 1 : 0) << document;
    EXPECT_EQ(inst.pdev().env.Get(rh5k::settings::fld::DuplexEnable), final ? 1 : 0) << document;
    EXPECT_EQ(inst.pdev().FlushJobBuildData, final ? 1u : 0u) << document;
    EXPECT_EQ(inst.pdev().jbigRunning.load(), !final) << document;
    EXPECT_TRUE(DrvEndDoc(inst.surface(), 0));
    rh5k::platform::spool::EndDocPrinter(printer_);
  }
}

// An application changes the paper between pages: the new instance takes
// the job over, and the stream stays one job. With the fixed paper size of
// the settings the job stays on the first page's paper.
TEST_F(JobFlowTest, ResetCarriesTheJobAcrossAPaperChange) {
  auto first = std::make_unique<Instance>(DefaultRecord(kPaperA4), &printer_);
  ASSERT_TRUE(first->ok());
  const DWORD jobId = StartJob(*first);
  ASSERT_TRUE(first->PrintPage(NumberedPage(1)));

  auto second = std::make_unique<Instance>(DefaultRecord(kPaperA5), &printer_);
  ASSERT_TRUE(second->ok());
  EXPECT_FALSE(DrvResetPDEV(second->dhpdev(), first->dhpdev())) << "the new one has no job";
  ASSERT_TRUE(DrvResetPDEV(first->dhpdev(), second->dhpdev()));
  EXPECT_FALSE(first->pdev().jobStarted());
  EXPECT_TRUE(second->pdev().jobStarted());
  EXPECT_EQ(second->pdev().epPageCount, 1u);
  first.reset();

  ASSERT_TRUE(second->PrintPage(NumberedPage(2)));
  ASSERT_TRUE(DrvEndDoc(second->surface(), 0));

  const DecodedStream out = DecodeJob(jobId);
  ASSERT_TRUE(out.report.ok()) << out.report.breakMessage;
  ASSERT_EQ(out.report.jobs.size(), 1u);
  EXPECT_EQ(out.report.jobs[0].totalPages, 2u);
  ASSERT_EQ(out.pages.size(), 2u);
  for (const DecodedPage& page : out.pages) {
    EXPECT_EQ(page.report.width, 4768u);
    EXPECT_EQ(page.report.height, 6816u);
  }
  EXPECT_EQ(CountDifferences(out.pages[0], NumberedPage(1)), 0u);
  // The A5 drawing in the top left corner of the A4 sheet.
  const std::uint32_t w = second->width(), h = second->height();
  EXPECT_EQ(w, 3296u);
  EXPECT_EQ(h, 4768u);
  const PagePattern placed = [&](std::uint32_t x, std::uint32_t y) {
    return x < w && y < h && NumberedPage(2)(x, y);
  };
  std::string where;
  EXPECT_EQ(CountDifferences(out.pages[1], placed, &where), 0u) << where;
}

// Two-colour pages keep their pairing when a landscape page of another paper
// is printed on the job's fixed paper: the sheet is the job's paper, turned
// for its feed direction.
TEST_F(JobFlowTest, TwoColourLandscapePageOnTheFixedPaper) {
  ENVIRONMENT portrait = DefaultRecord(kPaperA4);
  portrait.Set(rh5k::settings::fld::TwinColorEnable, 1);
  ENVIRONMENT landscape = DefaultRecord(kPaperLetter);
  landscape.Set(rh5k::settings::fld::TwinColorEnable, 1);
  landscape.Set(rh5k::settings::fld::dmOrientation, DMORIENT_LANDSCAPE);
  landscape.AddFields(DM_ORIENTATION);

  auto first = std::make_unique<Instance>(portrait, &printer_);
  ASSERT_TRUE(first->ok());
  const DWORD jobId = StartJob(*first);
  ASSERT_TRUE(first->PrintPage(NumberedPage(1)));
  auto second = std::make_unique<Instance>(landscape, &printer_);
  ASSERT_TRUE(second->ok());
  ASSERT_TRUE(DrvResetPDEV(first->dhpdev(), second->dhpdev()));
  first.reset();
  ASSERT_TRUE(second->PrintPage(NumberedPage(2)));
  ASSERT_TRUE(DrvEndDoc(second->surface(), 0));

  const DecodedStream out = DecodeJob(jobId);
  ASSERT_TRUE(out.report.ok()) << out.report.breakMessage;
  ASSERT_EQ(out.pages.size(), 2u);
  EXPECT_EQ(out.report.jobs[0].totalPages, 4u);
  for (const DecodedPage& page : out.pages) {
    EXPECT_EQ(page.report.imagesPerPage, 2u);
    EXPECT_EQ(page.report.width, 4768u);
    EXPECT_EQ(page.report.height, 2u * 6816u);
  }
  // The landscape drawing sits in the top left corner of the A4 sheet laid
  // landscape (6816 x 4768) and is then turned clockwise onto the portrait sheet.
  const std::uint32_t drawnW = second->width(), drawnH = second->height();
  ASSERT_GT(drawnW, drawnH);
  constexpr std::uint32_t kLandscapeHeight = 4768;
  const PagePattern turned = [&](std::uint32_t x, std::uint32_t y) {
    if (y >= 6816) return false;  // nothing drawn in red
    const std::uint32_t sx = y, sy = kLandscapeHeight - 1 - x;
    return sx < drawnW && sy < drawnH && NumberedPage(2)(sx, sy);
  };
  std::string where;
  EXPECT_EQ(CountDifferences(out.pages[1], turned, &where), 0u) << where;
}

}  // namespace
}  // namespace rh5k::render::test

namespace rh5k::render::test {
namespace {

void SwitchJobBuild(const std::string& queue) {
  rh5k::platform::spool::PrinterHandle handle;
  ASSERT_TRUE(rh5k::platform::spool::OpenPrinter(queue, handle));
  ASSERT_EQ(rh5k::platform::spool::SetPrinterData(handle, rh5k::platform::spool::kPrinterDataJobBuild,
                                        rh5k::platform::spool::kTypeDword, {1, 0, 0, 0}),
            rh5k::platform::kErrorSuccess);
}

// Two queues switched to job build while the shared status file names no
// series file (the series of one was finished, which empties the key for
// all): each document prints as a complete job of its own.
TEST_F(JobFlowTest, JobBuildWithoutSeriesFilePrintsACompleteJob) {
  rh5k::platform::spool::PrinterInfo2 second;
  second.printerName = "Tanu4k Second";
  second.portName = "FILE:";
  second.driverName = "rh5k";
  ASSERT_TRUE(rh5k::platform::spool::AddPrinter(second));
  rh5k::platform::WritePrivateProfileString(kSectionPrinterInformation, "Job Build", "", ini_);
  for (const std::string& queue : {std::string(kPrinterName), second.printerName}) {
    SCOPED_TRACE(queue);
    SwitchJobBuild(queue);
    rh5k::platform::spool::PrinterHandle handle;
    ASSERT_TRUE(rh5k::platform::spool::OpenPrinter(queue, handle));
    ENVIRONMENT env = DefaultRecord(kPaperA6);
    env.SetText(rh5k::settings::fld::dmDeviceName, queue);
    Instance inst(env, &handle);
    ASSERT_TRUE(inst.ok());
    ASSERT_EQ(inst.pdev().JobBuildEnable, 1) << "the queue's switch";
    rh5k::platform::spool::DocInfo1 doc;
    doc.docName = "Chapter 1";
    const DWORD jobId = rh5k::platform::spool::StartDocPrinter(handle, doc);
    const std::u16string name = u"Chapter 1";
    ASSERT_TRUE(DrvStartDoc(inst.surface(), name.c_str(), jobId));
    ASSERT_TRUE(inst.PrintPage(NumberedPage(1)));
    ASSERT_TRUE(inst.PrintPage(NumberedPage(2)));
    ASSERT_TRUE(DrvEndDoc(inst.surface(), 0));
    rh5k::platform::spool::EndDocPrinter(handle);

    const DecodedStream out = DecodeJob(jobId);
    ASSERT_TRUE(out.report.ok()) << out.report.breakMessage;
    ASSERT_EQ(out.report.jobs.size(), 1u);
    EXPECT_TRUE(out.report.jobs[0].hasTrailer);
    EXPECT_EQ(out.report.jobs[0].totalPages, 2u);
    ASSERT_EQ(out.pages.size(), 2u);
    EXPECT_EQ(CountDifferences(out.pages[1], NumberedPage(2)), 0u);
  }
}

}  // namespace
}  // namespace rh5k::render::test
