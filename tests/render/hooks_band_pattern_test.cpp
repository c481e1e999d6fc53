// Hatch and pattern fills drawn band by band through the hooks: the driver's
// own fill on 1-bit bands and the engine's on 1-bit and 24-bit bands must
// continue the pattern across every band boundary, and put it in the same
// place on the page.
#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "driver_fixture.h"
#include "hosts/engine/brush.h"
#include "hosts/engine/clip.h"
#include "hosts/engine/eng.h"
#include "hosts/engine/path.h"
#include "render/entry_points.h"
#include "render/pdev.h"

namespace rh5k::render::test {
namespace {

// An asymmetric 8x8 pattern: a shift in either direction shows.
constexpr std::array<BYTE, 8> kRows = {0x1F, 0x3F, 0x7F, 0xFF, 0xF1, 0xF3, 0xF7, 0xFE};

enum class Drawer { DriverFill, EngineFillPath, Engine24 };
enum class Fill { ForwardDiagonal, Pattern };

const char* NameOf(Drawer d) {
  switch (d) {
    case Drawer::DriverFill: return "driver fill, 1 bit";
    case Drawer::EngineFillPath: return "engine fill path, 1 bit";
    case Drawer::Engine24: return "engine, 24 bit";
  }
  return "";
}

// Black or white at cell pixel (cx, cy) of the drawn cell. The engine draws
// the brush's own 8x8 cell; at 600 dpi the driver's realisation is the
// 16x16 hatch and the pattern with every bit doubled.
bool CellBlack(Drawer drawer, Fill fill, LONG cx, LONG cy) {
  const LONG period = drawer == Drawer::DriverFill ? 16 : 8;
  cx = ((cx % period) + period) % period;
  cy = ((cy % period) + period) % period;
  if (fill == Fill::ForwardDiagonal) return cx == cy;
  const LONG scale = period / 8;
  return ((kRows[cy / scale] >> (7 - cx / scale)) & 1) == 0;
}

struct BandCase {
  LONG bandLines;  // both bands; the boundary lies at twice this
  POINTL brushOrigin;
};

class BandPatternTest : public DriverTest {
 protected:
  // Fills page columns [kLeft, kRight) for kReach rows either side of the
  // boundary between the bands at bandLines and 2 x bandLines, with the
  // brush origin the engine hands every band, and checks every pixel of
  // each band against the page's pattern, up to the boundary row itself.
  void DrawAndCheck(Instance& inst, Drawer drawer, Fill fill, const BandCase& c) {
    SCOPED_TRACE(std::string(NameOf(drawer)) + (fill == Fill::Pattern ? ", pattern" : ", hatch") +
                 ", bands of " + std::to_string(c.bandLines) + ", origin " +
                 std::to_string(c.brushOrigin.x) + "," + std::to_string(c.brushOrigin.y));
    PDEV& pdev = inst.pdev();
    SURFOBJ* band = drawer == Drawer::Engine24 ? pdev.srcBandSurf.obj() : pdev.bandSurf.obj();
    ASSERT_NE(band, nullptr);
    ASSERT_EQ(band->iBitmapFormat, drawer == Drawer::Engine24 ? ULONG{BMF_24BPP} : ULONG{BMF_1BPP});
    ASSERT_GE(band->sizlBitmap.cy, c.bandLines);
    const LONG boundary = 2 * c.bandLines;
    const LONG top = boundary - kReach, bottom = boundary + kReach;

    engine::Brush brush = fill == Fill::Pattern ? engine::Brush::Pattern(kRows, kRgbBlack, kRgbWhite)
                                             : engine::Brush::Hatch(HS_FDIAGONAL, kRgbBlack, kRgbWhite);
    ASSERT_TRUE(brush);
    brush.Bind(inst.surface());
    pdev.noBanding = false;
    for (LONG bandTop : {c.bandLines, boundary}) {
      pdev.bandOrigin = POINTL{0, bandTop};
      std::memset(band->pvScan0, 0xFF, std::size_t(band->lDelta) * std::size_t(band->sizlBitmap.cy));
      engine::Clip clip;
      ASSERT_TRUE(clip.SetRects({RECTL{0, 0, band->sizlBitmap.cx, c.bandLines}}));
      POINTL origin = c.brushOrigin;
      RECTL inBand{kLeft, top - bandTop, kRight, bottom - bandTop};
      if (drawer == Drawer::EngineFillPath) {
        engine::Path path;
        ASSERT_TRUE(path.Rectangle(inBand.left, inBand.top, inBand.right, inBand.bottom));
        ASSERT_TRUE(DrvFillPath(inst.surface(), path.get(), clip.obj(), brush.obj(), &origin,
                                R2_COPYPEN | (R2_COPYPEN << 8), FP_ALTERNATEMODE));
      } else {
        ASSERT_TRUE(DrvBitBlt(inst.surface(), nullptr, nullptr, clip.obj(), nullptr, &inBand,
                              nullptr, nullptr, brush.obj(), &origin, ROP4_PATCOPY));
      }
      // The rows of the fill in this band, inside its own edges.
      const LONG from = std::max(top + kEdge, bandTop);
      const LONG to = std::min(bottom - kEdge, bandTop + c.bandLines);
      std::size_t wrong = 0;
      std::string first;
      for (LONG y = from; y < to; ++y) {
        const auto* row = static_cast<const std::uint8_t*>(band->pvScan0) +
                          std::ptrdiff_t{band->lDelta} * (y - bandTop);
        for (LONG x = kLeft + kEdge; x < kRight - kEdge; ++x) {
          const bool black = drawer == Drawer::Engine24
                                 ? (row[3 * x] | row[3 * x + 1] | row[3 * x + 2]) == 0
                                 : ((row[x / 8] >> (7 - x % 8)) & 1) == 0;
          // On a banded page the driver hands the engine the negated
          // remainder of band position plus origin: the cell's (0, 0)
          // lands on page point -origin, whichever band and drawer.
          const bool expected = CellBlack(drawer, fill, x + c.brushOrigin.x, y + c.brushOrigin.y);
          if (black != expected && wrong++ == 0)
            first = "page pixel " + std::to_string(x) + "," + std::to_string(y);
        }
      }
      EXPECT_EQ(wrong, 0u) << "band at line " << bandTop << ", first at " << first;
    }
  }

  static constexpr LONG kReach = 24;  // rows of the fill on each side of the boundary
  static constexpr LONG kEdge = 2;    // rows and columns along the fill's edges not checked
  static constexpr LONG kLeft = 8, kRight = 200;
};

// 1168: the driver's 24-bit bands on A4; 585 and 582: bands whose position
// is no multiple of the cell, so a wrong sign anywhere shows as a seam.
const BandCase kBandCases[] = {
    {1168, {0, 0}}, {585, {0, 0}}, {582, {0, 0}}, {1168, {5, 3}}, {585, {-7, 13}},
};

TEST_F(BandPatternTest, OneBitBandsContinueThePattern) {
  Instance inst(DefaultRecord(kPaperA6), &printer_);
  ASSERT_TRUE(inst.ok());
  engine::SetDeviceRealizeBrush(inst.hdev(), &DrvRealizeBrush);
  StartJob(inst);
  ASSERT_TRUE(DrvStartPage(inst.surface()));
  for (const BandCase& c : kBandCases)
    for (Drawer drawer : {Drawer::DriverFill, Drawer::EngineFillPath})
      for (Fill fill : {Fill::ForwardDiagonal, Fill::Pattern}) DrawAndCheck(inst, drawer, fill, c);
  EXPECT_TRUE(DrvEndDoc(inst.surface(), ED_ABORTDOC));
}

TEST_F(BandPatternTest, TwentyFourBitBandsContinueThePattern) {
  ENVIRONMENT record = DefaultRecord(kPaperA6);
  record.Set(rh5k::settings::fld::TwinColorEnable, 1);
  record.Set(rh5k::settings::fld::QualityMode, 1);
  Instance inst(record, &printer_);
  ASSERT_TRUE(inst.ok());
  ASSERT_TRUE(inst.pdev().twoColourQuality());
  StartJob(inst);
  ASSERT_TRUE(DrvStartPage(inst.surface()));
  for (const BandCase& c : kBandCases)
    for (Fill fill : {Fill::ForwardDiagonal, Fill::Pattern}) DrawAndCheck(inst, Drawer::Engine24, fill, c);
  EXPECT_TRUE(DrvEndDoc(inst.surface(), ED_ABORTDOC));
}

// Colour sources halftoned into 1-bit bands, by the engine directly and by
// the driver strip by strip before a raster operation, give the page the
// same dots as when it is drawn in one piece.
TEST_F(BandPatternTest, HalftoneContinuesAcrossBands) {
  Instance inst(DefaultRecord(kPaperA6), &printer_);
  ASSERT_TRUE(inst.ok());
  StartJob(inst);
  ASSERT_TRUE(DrvStartPage(inst.surface()));
  PDEV& pdev = inst.pdev();
  SURFOBJ* band = pdev.bandSurf.obj();
  constexpr LONG kWidth = kRight - kLeft, kHeight = 2 * kReach;
  engine::Surface src(EngCreateBitmap(SIZEL{kWidth, kHeight}, 0, BMF_24BPP, BMF_TOPDOWN, nullptr));
  ASSERT_TRUE(src);
  for (LONG y = 0; y < kHeight; ++y) {
    auto* row = static_cast<std::uint8_t*>(src.obj()->pvScan0) + std::ptrdiff_t{src.obj()->lDelta} * y;
    for (LONG x = 0; x < 3 * kWidth; ++x) row[x] = static_cast<std::uint8_t>(40 + (x + 3 * y) % 170);
  }
  enum class Way { Stretch, RopStrips };
  // Draws the source over page rows [top, top + kHeight) into the band at bandTop.
  const auto draw = [&](Way way, LONG bandTop, LONG bandLines, LONG top) {
    pdev.bandOrigin = POINTL{0, bandTop};
    std::memset(band->pvScan0, 0xFF, std::size_t(band->lDelta) * std::size_t(band->sizlBitmap.cy));
    engine::Clip clip;
    ASSERT_TRUE(clip.SetRects({RECTL{0, 0, band->sizlBitmap.cx, bandLines}}));
    RECTL dest{kLeft, top - bandTop, kRight, top - bandTop + kHeight};
    RECTL whole{0, 0, kWidth, kHeight};
    POINTL origin{0, 0};
    if (way == Way::Stretch)
      ASSERT_TRUE(DrvStretchBlt(inst.surface(), src.obj(), nullptr, clip.obj(), nullptr, nullptr,
                                &origin, &dest, &whole, nullptr, HALFTONE));
    else
      ASSERT_TRUE(DrvBitBlt(inst.surface(), src.obj(), nullptr, clip.obj(), nullptr, &dest, &origin,
                            nullptr, nullptr, &origin, 0x8888));  // D AND S on white: S
  };
  const auto bit = [band](LONG x, LONG y) {
    const auto* row = static_cast<const std::uint8_t*>(band->pvScan0) + std::ptrdiff_t{band->lDelta} * y;
    return (row[x / 8] >> (7 - x % 8)) & 1;
  };
  for (LONG bandLines : {LONG{1168}, LONG{585}})
    for (Way way : {Way::Stretch, Way::RopStrips}) {
      SCOPED_TRACE(std::string(way == Way::Stretch ? "stretch" : "raster operation") +
                   ", bands of " + std::to_string(bandLines));
      const LONG boundary = 2 * bandLines, top = boundary - kReach;
      pdev.noBanding = true;  // the page in one piece
      draw(way, 0, band->sizlBitmap.cy, top);
      std::vector<std::uint8_t> page(kWidth * kHeight);
      for (LONG y = 0; y < kHeight; ++y)
        for (LONG x = 0; x < kWidth; ++x) page[y * kWidth + x] = bit(kLeft + x, top + y);
      pdev.noBanding = false;
      for (LONG bandTop : {bandLines, boundary}) {
        draw(way, bandTop, bandLines, top);
        std::size_t wrong = 0;
        for (LONG y = std::max(top, bandTop); y < std::min(top + kHeight, bandTop + bandLines); ++y)
          for (LONG x = 0; x < kWidth; ++x)
            wrong += bit(kLeft + x, y - bandTop) != page[(y - top) * kWidth + x];
        EXPECT_EQ(wrong, 0u) << "band at line " << bandTop;
      }
    }
  EXPECT_TRUE(DrvEndDoc(inst.surface(), ED_ABORTDOC));
}

}  // namespace
}  // namespace rh5k::render::test
