// Printing real documents end to end: the rh5k command and the print host
// load the driver library, and the stream they leave is read back by the
// independent decoder and compared with poppler's own rendering.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "hosts/cli/command.h"
#include "tools/decode/stream_reader.h"
#include "hosts/engine/eng.h"
#include "hosts/print/print_job.h"
#include "platform/spooler.h"
#include "settings/metric.h"
#include "settings/paper_geometry.h"
#include "settings/record.h"
#include "print_support.h"

namespace rh5k::print {
namespace {

using ::testing::HasSubstr;
using namespace rh5k::print::test;
namespace fs = std::filesystem;

// Text is drawn without anti-aliasing in every mode, so the black image
// matches poppler's own bi-level rendering pixel for pixel, in the default
// two-colour quality mode as well as bi-level, and the red image stays white.
TEST_F(PrintTest, TextPdfMatchesPopplersOwnBiLevelRendering) {
  // The expected geometry: xPhy by yPhy is the size of one printed image, and the printing offsets
  // say where that area starts on the full sheet that poppler renders.
  PAPERFORMAT a4;
  Lres_CalPaperFormat(kPaperA4, 0, 0, 1, 600, kScaleUnity, 1, kDefaultPageMargin, a4);
  const std::string ref = Out("ref");
  // Leaves ref-1.pbm and ref-2.pbm at the 600 dpi used for a4 above. If pdftoppm is missing or
  // fails, the status is not zero and the test ends here.
  ASSERT_EQ(std::system(("pdftoppm -mono -r 600 '" + kExamples + "text.pdf' '" + ref + "'").c_str()),
            0);
  struct Mode {
    const char* name;
    const char* options;  // none: the defaults
    bool twoColour;
  };
  for (const Mode& mode : {Mode{"default", nullptr, true}, Mode{"bi-level", kBiLevel, false}}) {
    SCOPED_TRACE(mode.name);
    const std::string prn = Out(std::string(mode.name) + ".prn");
    std::vector<std::string> args = {"print", kExamples + "text.pdf", "--output", prn};
    // The default run passes no -o at all, so it prints with the printer's own settings.
    if (mode.options) args.insert(args.end(), {"-o", mode.options});
    const Result r = Rh5k(args);
    ASSERT_EQ(r.status, cli::kExitOk) << r.err;
    EXPECT_THAT(r.out, HasSubstr("2 pages, 2 sheets"));

    std::vector<Page> pages;
    const auto report = Decode(prn, pages);
    ASSERT_TRUE(report.ok()) << report.breakMessage;
    ASSERT_EQ(pages.size(), 2u);
    for (std::size_t i = 0; i < pages.size(); ++i) {
      char name[32];
      // pdftoppm counts pages from 1, so index 0 reads ref-1.pbm. The single digit holds for
      // documents of fewer than ten pages; longer ones get padded numbers.
      std::snprintf(name, sizeof name, "-%zu.pbm", i + 1);
      const Page expected = ReadPbm(ref + name);
      const Page& got = pages[i];
      const std::uint32_t height = mode.twoColour ? got.height / 2 : got.height;  // black above red
      EXPECT_EQ(got.width, static_cast<std::uint32_t>(a4.xPhy));
      EXPECT_EQ(height, static_cast<std::uint32_t>(a4.yPhy));
      std::size_t differ = 0, black = 0, red = 0;
      for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < got.width; ++x) {
          // Pixel (0, 0) of the print lies at (XPrintingOffset, YPrintingOffset) of the reference,
          // which covers the whole sheet with its margins.
          const std::uint32_t rx = x + a4.XPrintingOffset, ry = y + a4.YPrintingOffset;
          // Black() does not check its arguments, so the bounds are tested first; a pixel beyond
          // the reference counts as white.
          const bool want = rx < expected.width && ry < expected.height && expected.Black(rx, ry);
          black += want;
          differ += want != got.Black(x, y);
          // The red image starts `height` rows down, so its row y is row y + height of the decoded
          // page.
          if (mode.twoColour) red += got.Black(x, y + height);
        }
      }
      // Two blank pages would agree as well, so the reference has to hold real text. 100000 pixels
      // are about 0.3 % of the roughly 35 million of an A4 sheet at 600 dpi.
      EXPECT_GT(black, 100000u) << "page " << i + 1 << " has hardly any text";
      EXPECT_EQ(differ, 0u) << "page " << i + 1;
      EXPECT_EQ(red, 0u) << "page " << i + 1 << " on the red image";
    }
  }
}

// Two pages 2-up: one sheet, turned upright on the paper, the first page in
// its upper half and the second in its lower half.
TEST_F(PrintTest, TwoUpPutsBothPagesOnOneSheet) {
  const std::string prn = Out("nup.prn");
  // Bi-level keeps the sheet a single image, so cutting its height in half below separates the two
  // document pages and not a black image from a red one.
  const Result r = Rh5k({"print", kExamples + "text.pdf", "--output", prn, "-o", "number-up=2", "-o",
                         "TwinColor=false QualityMode=0"});
  ASSERT_EQ(r.status, cli::kExitOk) << r.err;
  std::vector<Page> pages;
  const auto report = Decode(prn, pages);
  ASSERT_TRUE(report.ok()) << report.breakMessage;
  ASSERT_EQ(report.jobs.size(), 1u);
  // The total counts what is printed, not the document's pages: two pages on one sheet give 1.
  EXPECT_EQ(report.jobs.front().totalPages, 1u);
  ASSERT_EQ(pages.size(), 1u);
  PAPERFORMAT a4;
  Lres_CalPaperFormat(kPaperA4, 0, 0, 1, 600, kScaleUnity, 1, kDefaultPageMargin, a4);
  const Page& sheet = pages[0];
  ASSERT_EQ(sheet.width, static_cast<std::uint32_t>(a4.xPhy));
  ASSERT_EQ(sheet.height, static_cast<std::uint32_t>(a4.yPhy));
  std::size_t upper = 0, lower = 0;
  // The conditional picks the counter to raise. With an odd height the middle row goes to the
  // lower half.
  for (std::uint32_t y = 0; y < sheet.height; ++y)
    for (std::uint32_t x = 0; x < sheet.width; ++x)
      if (sheet.Black(x, y)) (y < sheet.height / 2 ? upper : lower) += 1;
  // The limit is lower than for full-size text: reduced to about 0.71 of its size, a page keeps
  // roughly half of its black pixels.
  EXPECT_GT(upper, 20000u) << "first page missing";
  EXPECT_GT(lower, 20000u) << "second page missing";
}

// The printer's defaults keep the job on one work paper (FixedPaperSize): the
// first page's. Letter and landscape pages change the driver instance and are
// placed on it, landscape ones turned to the paper's feed direction.
TEST_F(PrintTest, MixedPapersAndOrientationsAllReachTheWorkPaper) {
  const std::string prn = Out("mixed.prn");
  const Result r = Rh5k({"print", kExamples + "mixed.pdf", "--output", prn, "--quiet", "-o",
                         "TwinColor=false QualityMode=0"});
  ASSERT_EQ(r.status, cli::kExitOk) << r.err;
  // --quiet drops the "pages, sheets" summary that the text test looks for in the same output.
  EXPECT_EQ(r.out, "");
  std::vector<Page> pages;
  const auto report = Decode(prn, pages);
  ASSERT_TRUE(report.ok()) << report.breakMessage;
  ASSERT_EQ(report.jobs.size(), 1u);
  EXPECT_EQ(report.jobs.front().totalPages, 4u);
  ASSERT_EQ(pages.size(), 4u);
  PAPERFORMAT a4;
  Lres_CalPaperFormat(kPaperA4, 0, 0, 1, 600, kScaleUnity, 1, kDefaultPageMargin, a4);
  // Only the image sizes are compared here; the pixels of this document in the same mode are held
  // by the mixed_bilevel checksum.
  for (std::size_t i = 0; i < pages.size(); ++i) {
    EXPECT_EQ(pages[i].width, static_cast<std::uint32_t>(a4.xPhy)) << "page " << i + 1;
    EXPECT_EQ(pages[i].height, static_cast<std::uint32_t>(a4.yPhy)) << "page " << i + 1;
  }
}

// Greys drawn on a 1-bit page (drawing.pdf's red heading) are halftoned the
// same way every time: printing twice gives the same images.
TEST_F(PrintTest, OneBitPagesWithGreysPrintTheSameEveryTime) {
  struct Case {
    const char* name;
    const char* options;
  };
  const Case cases[] = {
      {"bi-level", kBiLevel},
      {"two colours without quality mode", "TwinColor=true QualityMode=0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Page> prints[2];
    for (int i = 0; i < 2; ++i) {
      // Each run gets a file of its own, so the second decode cannot read what the first run left.
      const std::string prn = Out("drawing" + std::to_string(i) + ".prn");
      const Result r = Rh5k({"print", kExamples + "drawing.pdf", "--output", prn, "--quiet", "-o", c.options});
      ASSERT_EQ(r.status, cli::kExitOk) << r.err;
      ASSERT_TRUE(Decode(prn, prints[i]).ok());
    }
    // Two empty results would be equal too, and the loop below would then check nothing.
    ASSERT_FALSE(prints[0].empty());
    ASSERT_EQ(prints[0].size(), prints[1].size());
    for (std::size_t p = 0; p < prints[0].size(); ++p) {
      EXPECT_EQ(prints[0][p].width, prints[1][p].width);
      EXPECT_TRUE(prints[0][p].bits == prints[1][p].bits) << "image " << p + 1 << " differs";
    }
  }
}

// Runs with the default settings and checks that each stream decodes to one page, not what the
// page looks like. In two colours that still makes one Page, since the black and red images share
// it.
TEST_F(PrintTest, ImagesPrintAsOnePageThroughTheDriversHalftone) {
  for (const char* image : {"image.png", "image.pbm", "gradient.pdf"}) {
    const std::string prn = Out(std::string(image) + ".prn");
    const Result r = Rh5k({"print", kExamples + image, "--output", prn, "--quiet"});
    ASSERT_EQ(r.status, cli::kExitOk) << image << ": " << r.err;
    std::vector<Page> pages;
    const auto report = Decode(prn, pages);
    EXPECT_TRUE(report.ok()) << image;
    EXPECT_EQ(pages.size(), 1u) << image;
  }
}

TEST_F(PrintTest, DefaultOutputIsTheBaseNameInTheCurrentDirectory) {
  const fs::path previous = fs::current_path();
  // The current directory belongs to the whole process. The document is still found after the
  // change only because its path does not depend on that directory.
  fs::current_path(root_.path());
  const Result r = Rh5k({"print", kExamples + "image.pbm", "--quiet"});
  // Put back before the first ASSERT, which would leave the test at once and keep later tests in
  // this directory.
  fs::current_path(previous);
  ASSERT_EQ(r.status, cli::kExitOk) << r.err;
  EXPECT_TRUE(fs::exists(Out("image.prn")));
  // The spooler keeps nothing of a job that reached its file.
  EXPECT_TRUE(rh5k::platform::spool::EnumJobs().empty());
}

// One faulty command line: the arguments after "print" and a piece of the message it must give. An
// argument starting with "@" names a file in the test's own directory.
struct BadCase {
  const char* name;
  std::vector<std::string> args;
  const char* message;
};

class PrintErrors : public PrintTest, public ::testing::WithParamInterface<BadCase> {};

TEST_P(PrintErrors, ExitTwoWithAMessageAndNoOutput) {
  // One file has a PDF's first line and no PDF body, the other is no document at all. missing.pdf
  // and x.pdf are not created.
  std::ofstream(Out("broken.pdf")) << "%PDF-1.4\nthis is not a PDF\n";
  std::ofstream(Out("notes.txt")) << "plain text\n";
  std::vector<std::string> args = {"print"};
  // "@broken.pdf" becomes the full path of broken.pdf, while "-o" and option texts pass unchanged.
  for (const auto& a : GetParam().args)
    args.push_back(a.rfind("@", 0) == 0 ? Out(a.substr(1)) : a);
  args.insert(args.end(), {"--output", Out("out.prn")});
  const Result r = Rh5k(args);
  EXPECT_EQ(r.status, cli::kExitUsage);
  EXPECT_THAT(r.err, HasSubstr(GetParam().message));
  EXPECT_FALSE(fs::exists(Out("out.prn")));
}

// The cases with x.pdf expect the message about the option although the document does not exist,
// so the options have to be refused before a missing file is reported.
INSTANTIATE_TEST_SUITE_P(
    Inputs, PrintErrors,
    ::testing::Values(BadCase{"MissingFile", {"@missing.pdf"}, "missing.pdf"},
                      BadCase{"BrokenPdf", {"@broken.pdf"}, "broken.pdf"},
                      BadCase{"NotADocument", {"@notes.txt"}, "notes.txt"},
                      BadCase{"NoFile", {}, "expects one FILE"},
                      BadCase{"BadOption", {"@x.pdf", "-o", "Density=9"}, "Density"},
                      BadCase{"TwoColourNup", {"@x.pdf", "-o", "number-up=2 TwinColor=true"},
                              "exclude each other"},
                      BadCase{"UnknownWatermark", {"@x.pdf", "-o", "Watermark=Nope"},
                              "no watermark named 'Nope'"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PrintTest, InterruptEndsTheJobAfterThePageInHand) {
  PrintRequest request;
  // The job is run directly and not through the command, because the test needs the progress
  // callback; the settings therefore have to be filled in here.
  request.document = kExamples + "mixed.pdf";
  SetDefaultDevMode(request.settings, kDefaultPrinter, true);
  request.progress = [](const PageProgress& p) {
    if (p.page == 2) engine::SetAbortAll(true);
  };
  const PrintResult result = RunPrintJob(request);
  // The abort flag outlives the job, so it is cleared before any check; left set, it would reach
  // the jobs of later tests.
  engine::SetAbortAll(false);
  EXPECT_EQ(result.status, PrintStatus::Cancelled) << result.error;
  // The page whose progress raised the flag still counts as drawn: 2 of the document's 4.
  EXPECT_EQ(result.pagesDrawn, 2);
}

TEST_F(PrintTest, CancelFromTheSpoolerStopsTheJob) {
  PrintRequest request;
  request.document = kExamples + "mixed.pdf";
  SetDefaultDevMode(request.settings, kDefaultPrinter, true);
  request.progress = [](const PageProgress& p) {
    // Acts once, on page 1, so that pages are still to come when the cancel arrives.
    if (p.page != 1) return;
    for (const auto& job : rh5k::platform::spool::EnumJobs()) {
      rh5k::platform::spool::PrinterHandle printer;
      // Inside this callback a failed ASSERT leaves only the callback; the job itself runs on.
      ASSERT_TRUE(rh5k::platform::spool::OpenPrinter(kDefaultPrinter, printer));
      rh5k::platform::spool::SetJobCommand(printer, job.jobId, rh5k::platform::spool::JobCommand::Cancel);
    }
  };
  const PrintResult result = RunPrintJob(request);
  EXPECT_EQ(result.status, PrintStatus::Cancelled) << result.error;
  // Unlike the abort test, this leaves open after which page the cancel takes effect, as long as
  // the last one is not drawn.
  EXPECT_LT(result.pagesDrawn, 4);
  const auto report = decode::ReadStream(ReadBytes(result.dataPath));
  // Guards front() below, and shows that the cancelled job had already begun its stream.
  ASSERT_FALSE(report.jobs.empty());
  // A cancelled job stops without its closing part, which tells it from a complete one.
  EXPECT_FALSE(report.jobs.front().hasTrailer);
}

}  // namespace
}  // namespace rh5k::print
