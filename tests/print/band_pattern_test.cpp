// Hatch and pattern fills printed through the real driver over the whole
// height of an A4 page: drawn in 24 bits (two colours in quality mode, six
// bands of 1168 lines) and in 1 bit, every pixel of the decoded page must
// show the pattern placed from page coordinates, so no band boundary shows
// a seam and the driver's own fill and the engine's agree on the phase.
#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hosts/documents/display_list.h"
#include "hosts/documents/page_source.h"
#include "hosts/print/print_job.h"
#include "print_support.h"
#include "settings/paper_geometry.h"
#include "settings/tables.h"

namespace rh5k::print::test {

using namespace rh5k::documents;
namespace {

// Paper lines the fills cover: across every boundary of 1168-line bands.
constexpr LONG kTop = 1100, kBottom = 5900;
constexpr LONG kFillWidth = 240, kFillPitch = 400, kFirstFill = 200;
constexpr LONG kEdge = 2;  // pixels along the fills' edges not checked

// An asymmetric 8x8 pattern: a shift in either direction shows.
constexpr std::array<BYTE, 8> kRows = {0x1F, 0x3F, 0x7F, 0xFF, 0xF1, 0xF3, 0xF7, 0xFE};

enum class Fill { ForwardDiagonal, Pattern };

// Black at device pixel (x, y) for a brush whose cell (0, 0) lies on the
// page's (0, 0). The engine draws the brush's own 8x8 cell; the driver's
// 600-dpi realisation is the 16x16 hatch and the pattern doubled.
bool CellBlack(Fill fill, LONG period, LONG x, LONG y) {
  const LONG cx = x % period, cy = y % period;
  if (fill == Fill::ForwardDiagonal) return cx == cy;
  const LONG scale = period / 8;
  return ((kRows[cy / scale] >> (7 - cx / scale)) & 1) == 0;
}

struct FillCase {
  const char* name;
  bool path;  // a filled path (always the engine) or a block transfer
  Fill fill;
};
const FillCase kFills[] = {
    {"hatch block", false, Fill::ForwardDiagonal},
    {"pattern block", false, Fill::Pattern},
    {"hatch path", true, Fill::ForwardDiagonal},
    {"pattern path", true, Fill::Pattern},
};

struct ModeCase {
  const char* name;
  bool twoColourQuality;
  LONG blockPeriod;  // the cell a block transfer draws: the driver's on 1-bit bands
};
const ModeCase kModes[] = {
    {"two colours in quality mode (24-bit bands)", true, 8},
    {"one bit", false, 16},
};

// In paper pixels.
RECTL FillRect(std::size_t index) {
  const LONG left = kFirstFill + LONG(index) * kFillPitch;
  return RECTL{left, kTop, left + kFillWidth, kBottom};
}

class BandPatternPrintTest : public PrintTest {
 protected:
  // Prints the fills and returns the black plane.
  Page Print(const ModeCase& mode) {
    DisplayPage list;
    list.paper = documents::PageInfo{kA4WidthPt, kA4HeightPt};
    for (std::size_t i = 0; i < std::size(kFills); ++i) {
      const FillCase& f = kFills[i];
      const RECTL r = FillRect(i);
      const BrushSpec brush = f.fill == Fill::Pattern ? BrushSpec::Pattern(kRows)
                                                      : BrushSpec::Hatch(HS_FDIAGONAL, kRgbBlack);
      if (f.path) {
        const Figure box{{{double(r.left), double(r.top)}, {double(r.right), double(r.top)},
                          {double(r.right), double(r.bottom)}, {double(r.left), double(r.bottom)}},
                         true};
        list.ops.push_back(FillPathOp{{box}, brush, false});
      } else {
        list.ops.push_back(RectOp{r, brush, ROP4_PATCOPY});
      }
    }
    PrintRequest request;
    SetDefaultDevMode(request.settings, kDefaultPrinter, true);
    request.settings.Set(rh5k::settings::fld::TwinColorEnable, std::int16_t(mode.twoColourQuality ? 1 : 0));
    request.settings.Set(rh5k::settings::fld::QualityMode, std::int16_t(mode.twoColourQuality ? 1 : 0));
    request.pages = MakeDisplayListSource({std::move(list)});
    request.documentName = "band patterns";
    const PrintResult result = RunPrintJob(request);
    EXPECT_EQ(result.status, PrintStatus::Ok) << result.error;
    std::vector<Page> pages;
    const decode::StreamReport report = Decode(result.dataPath, pages);
    EXPECT_TRUE(report.ok()) << report.breakMessage;
    if (pages.size() != 1) {
      ADD_FAILURE() << pages.size() << " pages";
      return Page{};
    }
    Page page = pages.front();
    if (mode.twoColourQuality) page.height /= 2;  // the red plane follows the black one
    return page;
  }
};

TEST_F(BandPatternPrintTest, FillsContinueAcrossBandsInPlaceFromThePage) {
  for (const ModeCase& mode : kModes) {
    SCOPED_TRACE(mode.name);
    const Page page = Print(mode);
    ASSERT_GT(page.width, 0u);
    const POINTL offset = A4PrintableOffset(page);
    for (std::size_t i = 0; i < std::size(kFills); ++i) {
      const FillCase& f = kFills[i];
      const LONG period = f.path ? 8 : mode.blockPeriod;
      const RECTL paper = FillRect(i);
      const RECTL r{paper.left - offset.x, paper.top - offset.y, paper.right - offset.x,
                    paper.bottom - offset.y};
      std::size_t wrong = 0;
      std::string first;
      for (LONG y = r.top + kEdge; y < r.bottom - kEdge; ++y)
        for (LONG x = r.left + kEdge; x < r.right - kEdge; ++x)
          if (page.Black(std::uint32_t(x), std::uint32_t(y)) != CellBlack(f.fill, period, x, y) &&
              wrong++ == 0)
            first = std::to_string(x) + "," + std::to_string(y);
      EXPECT_EQ(wrong, 0u) << f.name << ": first at device pixel " << first;
    }
  }
}

}  // namespace
}  // namespace rh5k::print::test
