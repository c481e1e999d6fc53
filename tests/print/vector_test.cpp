// PDFs drawn through the driver's hooks (rh5k print --draw=vector): the
// document's own paths, glyphs, images, clips and patterns replayed as hook
// calls, checked against poppler's own rendering and the two-colour planes.
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "settings/options.h"
#include "hosts/engine/eng.h"
#include "hosts/print/print_job.h"
#include "platform/spooler.h"
#include "settings/record.h"
#include "print_support.h"
#include "settings/paper_geometry.h"
#include "settings/tables.h"

namespace rh5k::print::test {

using namespace rh5k::documents;
namespace {

using ::testing::HasSubstr;

constexpr double kPixelsPerPoint = 600.0 / 72.0;
// drawing.pdf geometry (examples/make_examples.py), points from the bottom left.
constexpr double kRedX = 56.693, kRedBaseline = 760.0, kRedSize = 28;
constexpr double kHatchX = 56.693, kHatchY = 480.0, kHatchW = 200.0, kHatchH = 120.0;

// A box in points (origin bottom left) as paper pixels.
RECTL PaperPixels(double x, double y, double w, double h) {
  return RECTL{LONG(std::floor(x * kPixelsPerPoint)), LONG(std::floor((kA4HeightPt - y - h) * kPixelsPerPoint)),
               LONG(std::ceil((x + w) * kPixelsPerPoint)), LONG(std::ceil((kA4HeightPt - y) * kPixelsPerPoint))};
}

bool Inside(const RECTL& r, LONG x, LONG y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

const RECTL kRedHeading = PaperPixels(kRedX, kRedBaseline - 0.3 * kRedSize, 8 * kRedSize, 1.3 * kRedSize);
// The hatch with its black frame, and inside the frame.
const RECTL kHatchBox = PaperPixels(kHatchX - 1, kHatchY - 1, kHatchW + 2, kHatchH + 2);
const RECTL kHatch = [] {
  RECTL r = PaperPixels(kHatchX, kHatchY, kHatchW, kHatchH);
  constexpr LONG kOutline = 16;  // the 1-point frame and a cell
  return RECTL{r.left + kOutline, r.top + kOutline, r.right - kOutline, r.bottom - kOutline};
}();

class VectorTest : public PrintTest {
 protected:
  Page PrintDrawing(const std::string& options) { return Print(kExamples + "drawing.pdf", "--draw=vector", options); }

  // The page of a one-page PDF printed by a road (--draw=...), decoded.
  Page Print(const std::string& pdf, const std::string& road, const std::string& options) {
    const std::string out = Out("page.prn");
    const Result r = Rh5k({"print", road, pdf, "-o", options, "--output", out, "--quiet"});
    EXPECT_EQ(r.status, cli::kExitOk) << r.err;
    std::vector<Page> pages;
    const decode::StreamReport report = Decode(out, pages);
    EXPECT_TRUE(report.ok()) << report.breakMessage;
    EXPECT_EQ(pages.size(), 1u);
    return pages.empty() ? Page{} : pages.front();
  }

  static PAPERFORMAT A4() {
    PAPERFORMAT a4;
    Lres_CalPaperFormat(kPaperA4, 0, 0, 1, 600, kScaleUnity, 1, kDefaultPageMargin, a4);
    return a4;
  }
};

// Poppler's bi-level rendering of the same page is the reference: outside the
// halftoned red heading and the hatch every difference must be an edge
// moved by at most a pixel, and there are few of them.
TEST_F(VectorTest, DrawingMatchesPopplersBiLevelRendering) {
  const Page got = PrintDrawing(kBiLevel);
  ASSERT_GT(got.width, 0u);
  const std::string ref = Out("ref");
  ASSERT_EQ(std::system(("pdftoppm -mono -r 600 -singlefile '" + kExamples + "drawing.pdf' '" + ref + "'").c_str()),
            0);
  const Page want = ReadPbm(ref + ".pbm");
  const PAPERFORMAT a4 = A4();
  auto refBlack = [&](LONG x, LONG y) {
    return x >= 0 && y >= 0 && std::uint32_t(x) < want.width && std::uint32_t(y) < want.height &&
           want.Black(std::uint32_t(x), std::uint32_t(y));
  };
  std::size_t ink = 0, differ = 0, notEdge = 0, hatchOurs = 0, hatchBroken = 0;
  constexpr std::uint32_t kCell = 16;
  for (std::uint32_t y = 1; y + 1 < got.height; ++y)
    for (std::uint32_t x = 1; x + 1 < got.width; ++x) {
      const LONG px = LONG(x) + a4.XPrintingOffset, py = LONG(y) + a4.YPrintingOffset;
      const bool ours = got.Black(x, y), theirs = refBlack(px, py);
      if (Inside(kRedHeading, px, py)) continue;
      if (Inside(kHatch, px, py)) {
        hatchOurs += ours;
        if (Inside(kHatch, px + LONG(kCell), py + LONG(kCell)))
          hatchBroken += ours != got.Black(x + kCell, y) || ours != got.Black(x, y + kCell);
      }
      if (Inside(kHatchBox, px, py)) continue;
      ink += theirs;
      if (ours == theirs) continue;
      ++differ;
      bool near = false;
      for (int dy = -1; dy <= 1 && !near; ++dy)
        for (int dx = -1; dx <= 1 && !near; ++dx) near = refBlack(px + dx, py + dy) == ours;
      notEdge += !near;
    }
  EXPECT_GT(ink, 1000000u) << "the page is missing most of its drawing";
  // Glyph edges move by a pixel where the two place a pen differently.
  constexpr std::size_t kStrayPixels = 20;
  EXPECT_LT(notEdge, kStrayPixels);
  EXPECT_LT(differ, ink / 50);
  // The hatch: eight 2-pixel squares in every 16-pixel cell, repeating
  // unbroken over the whole box.
  const std::size_t hatchArea = std::size_t(kHatch.right - kHatch.left) * (kHatch.bottom - kHatch.top);
  EXPECT_EQ(hatchBroken, 0u);
  EXPECT_GT(hatchOurs, hatchArea / 9);
  EXPECT_LT(hatchOurs, hatchArea / 7);
}

TEST_F(VectorTest, RedTextReachesTheRedPlaneWithoutQualityMode) {
  const Page page = PrintDrawing("TwinColor=true QualityMode=0");
  ASSERT_GT(page.width, 0u);
  const std::uint32_t planeHeight = page.height / 2;
  const PAPERFORMAT a4 = A4();
  auto count = [&](RECTL r, std::uint32_t plane) {
    std::size_t n = 0;
    for (LONG y = r.top - a4.YPrintingOffset; y < r.bottom - a4.YPrintingOffset; ++y)
      for (LONG x = r.left - a4.XPrintingOffset; x < r.right - a4.XPrintingOffset; ++x)
        n += page.Black(std::uint32_t(x), std::uint32_t(y) + plane);
    return n;
  };
  EXPECT_EQ(count(kRedHeading, 0), 0u) << "red heading on the black plane";
  EXPECT_GT(count(kRedHeading, planeHeight), 20000u) << "red heading missing on the red plane";
  const RECTL body = PaperPixels(kRedX, kRedBaseline - 50, 300, 25);
  EXPECT_GT(count(body, 0), 5000u) << "black text missing";
  EXPECT_EQ(count(body, planeHeight), 0u) << "black text on the red plane";
}

// Grey and colour fills reach a 1-bit band as solid brushes: the engine
// halftones them with the driver's pattern, about as dark as the bitmap road
// prints the same page, and a colour of the red class goes to the red plane
// whole.
TEST_F(VectorTest, GreyAndColourFillsAreHalftonedLikeTheBitmapRoad) {
  struct Fill {
    const char* name;
    const char* colour;  // PDF colour operator
    double x, y;         // points from the bottom left
    bool red;
  };
  constexpr double kSide = 150;
  const Fill fills[] = {{"grey 0.25", "0.25 g", 60, 600, false},
                        {"grey 0.5", "0.5 g", 300, 600, false},
                        {"grey 0.75", "0.75 g", 60, 380, false},
                        {"orange (255, 200, 0)", "1 0.78431 0 rg", 300, 380, true}};
  std::string content;
  for (const Fill& f : fills)
    content += std::string(f.colour) + " " + std::to_string(f.x) + " " + std::to_string(f.y) + " " +
               std::to_string(kSide) + " " + std::to_string(kSide) + " re f\n";
  const std::string pdf = Out("fills.pdf");
  WriteA4Pdf(pdf, {content});
  const PAPERFORMAT a4 = A4();
  // Black share of a fill's inside on the plane starting at line planeTop.
  auto coverage = [&](const Page& page, const Fill& f, std::uint32_t planeTop) {
    constexpr LONG kInset = 24;  // edges and a cell of the pattern
    const RECTL box = PaperPixels(f.x, f.y, kSide, kSide);
    std::size_t black = 0, area = 0;
    for (LONG y = box.top + kInset; y < box.bottom - kInset; ++y)
      for (LONG x = box.left + kInset; x < box.right - kInset; ++x, ++area)
        black += page.Black(std::uint32_t(x - a4.XPrintingOffset), std::uint32_t(y - a4.YPrintingOffset) + planeTop);
    return double(black) / double(area);
  };
  // Two dither patterns of the same grey differ by a few dots a cell.
  constexpr double kTolerance = 0.05;
  for (const bool twin : {false, true}) {
    SCOPED_TRACE(twin ? "two-colour" : "bi-level");
    const std::string options = twin ? "TwinColor=true QualityMode=0" : kBiLevel;
    const Page vector = Print(pdf, "--draw=vector", options);
    const Page bitmap = Print(pdf, "--draw=bitmap", options);
    ASSERT_GT(vector.width, 0u);
    ASSERT_EQ(vector.height, bitmap.height);
    const std::uint32_t redPlane = twin ? vector.height / 2 : 0;
    for (const Fill& f : fills) {
      SCOPED_TRACE(f.name);
      // The bitmap road copies a rendered picture, which always lands on the black plane.
      const double want = coverage(bitmap, f, 0);
      ASSERT_GT(want, 0.1);
      ASSERT_LT(want, 0.9);
      const bool onRed = twin && f.red;
      EXPECT_NEAR(coverage(vector, f, onRed ? redPlane : 0), want, kTolerance);
      if (twin) {
        EXPECT_EQ(coverage(vector, f, onRed ? 0 : redPlane), 0.0) << "ink on the other plane";
      }
    }
  }
}

// The driver's pattern fill puts the brush where poppler's own tiles of the
// pattern fall, drawn by the same engine: no shift, no seam.
TEST_F(VectorTest, PatternBrushLiesWhereTheTilesDo) {
  auto print = [&](bool patternBrushes) {
    PrintRequest request;
    std::string error;
    request.pages = OpenVectorDocumentSource(kExamples + "drawing.pdf", error, VectorOptions{patternBrushes});
    EXPECT_TRUE(request.pages) << error;
    request.documentName = "drawing.pdf";
    SetDefaultDevMode(request.settings, kDefaultPrinter, true);
    for (const PrintOption& option : {PrintOption{"TwinColor", "false"}, PrintOption{"QualityMode", "0"}})
      EXPECT_TRUE(ApplyPrintOption(request.settings, option, error)) << error;
    const PrintResult result = RunPrintJob(request);
    EXPECT_EQ(result.status, PrintStatus::Ok) << result.error;
    std::vector<Page> pages;
    EXPECT_TRUE(Decode(result.dataPath, pages).ok());
    rh5k::platform::spool::DeleteJob(result.jobId);
    return pages.size() == 1 ? pages.front() : Page{};
  };
  const Page brushed = print(true), tiled = print(false);
  ASSERT_GT(brushed.width, 0u);
  ASSERT_EQ(brushed.width, tiled.width);
  const PAPERFORMAT a4 = A4();
  std::size_t differ = 0, ink = 0;
  for (LONG y = kHatch.top; y < kHatch.bottom; ++y)
    for (LONG x = kHatch.left; x < kHatch.right; ++x) {
      const auto px = std::uint32_t(x - a4.XPrintingOffset), py = std::uint32_t(y - a4.YPrintingOffset);
      ink += tiled.Black(px, py);
      differ += brushed.Black(px, py) != tiled.Black(px, py);
    }
  EXPECT_GT(ink, 100000u);
  EXPECT_EQ(differ, 0u);
}

// The hooks a page source calls, counted instead of drawn.
struct HookCalls {
  int patternBlits = 0;  // block transfers with a brush and the masking rop
  int fills = 0;
  int strokes = 0;
  int text = 0;
};
HookCalls* calls = nullptr;

BOOL CountBitBlt(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*, POINTL*, BRUSHOBJ* pbo, POINTL*,
                 ROP4 rop4) {
  if (pbo && rop4 == 0xA0A0) ++calls->patternBlits;
  return TRUE;
}
BOOL CountFill(SURFOBJ*, PATHOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX, FLONG) {
  ++calls->fills;
  return TRUE;
}
BOOL CountStroke(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, POINTL*, LINEATTRS*, MIX) {
  ++calls->strokes;
  return TRUE;
}
BOOL CountText(SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*, BRUSHOBJ*, POINTL*, MIX) {
  ++calls->text;
  return TRUE;
}

// The hatch is one brush fill the driver can do a word at a time, not
// hundreds of little tiles.
TEST(VectorSource, HatchPatternBecomesOneBrushBlit) {
  std::string error;
  std::unique_ptr<PageSource> source = OpenVectorDocumentSource(kExamples + "drawing.pdf", error);
  ASSERT_TRUE(source) << error;
  ASSERT_EQ(source->PageCount(), 1);
  HookCalls counted;
  calls = &counted;
  const DriverHooks hooks{nullptr, CountBitBlt, nullptr, CountFill, CountStroke, CountText, nullptr};
  const documents::PixelSize size = documents::PagePixels(source->Page(0), 600);
  engine::Surface band(EngCreateBitmap(SIZEL{size.width, size.height}, 0, BMF_1BPP, BMF_TOPDOWN, nullptr));
  ASSERT_TRUE(band);
  GDIINFO caps{};
  caps.ulLogPixelsX = caps.ulLogPixelsY = 600;
  ASSERT_TRUE(source->DrawBand(BandTarget{hooks, band.obj(), caps, POINTL{0, 0}, size.width, size.height}, 0, error))
      << error;
  calls = nullptr;
  EXPECT_EQ(counted.patternBlits, 1);
  EXPECT_LT(counted.fills, 50);
  EXPECT_GT(counted.strokes, 5);
  EXPECT_GT(counted.text, 0);
  EXPECT_TRUE(source->Notes().empty()) << source->Notes().front();
}

// Drawing far off the page, and an image too large to hold, cost neither
// the job nor the rest of the page.
TEST_F(VectorTest, OutlandishDrawingKeepsTheJob) {
  const std::string pdf = Out("outlandish.pdf");
  // The image comes last: its data would take in what follows.
  WriteA4Pdf(pdf, {"0 g 72 72 100 100 re f\n"
                   "5 w -1000000000 -1000000000 m 1000000000 1000000000 l S\n"
                   "0 0 m 1000000000000 0 l 100 100 l f\n"
                   "100 100 m 1000000000000000000000 1000000000000000000000 "
                   "1000000000000000000000 -1000000000000000000000 200 100 c f\n"
                   "q 0 0 0 0 0 0 cm 0 0 10 10 re f Q\n"
                   "q 10000000 0 0 10000000 -5000000 -5000000 cm BI /W 20000 /H 20000 /CS /G /BPC 8 ID \x01\x02 EI Q"});
  const std::string out = Out("outlandish.prn");
  const Result r = Rh5k({"print", "--draw=vector", pdf, "-o", kBiLevel, "--output", out});
  ASSERT_EQ(r.status, cli::kExitOk) << r.err;
  EXPECT_THAT(r.err, HasSubstr("an image of 20000 x 20000 pixels is left out"));
  std::vector<Page> pages;
  ASSERT_TRUE(Decode(out, pages).ok());
  ASSERT_EQ(pages.size(), 1u);
  std::size_t black = 0;
  for (std::uint32_t y = 0; y < pages[0].height; ++y)
    for (std::uint32_t x = 0; x < pages[0].width; ++x) black += pages[0].Black(x, y);
  EXPECT_GT(black, 100000u) << "the square at the end is missing";
}

TEST_F(VectorTest, RefusesWhatItCannotDraw) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const std::vector<Case> cases = {
      {{"print", "--draw=vector", kExamples + "image.png"}, "only PDF documents can be drawn as vectors"},
      {{"print", "--draw=vector", "--draw=bitmap", kExamples + "drawing.pdf"}, "exclude each other"},
      {{"print", "--draw=paint", kExamples + "drawing.pdf"}, "unexpected argument '--draw=paint'"},
  };
  for (const Case& c : cases) {
    const Result r = Rh5k(c.args);
    EXPECT_EQ(r.status, cli::kExitUsage) << c.args[1];
    EXPECT_THAT(r.err, HasSubstr(c.message));
  }
}

}  // namespace
}  // namespace rh5k::print::test
