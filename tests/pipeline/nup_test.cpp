// N-up composition: frame lines, centring in a cell, the place of each page
// on its sheet and the sheet geometry.
#include <array>
#include <vector>

#include <gtest/gtest.h>

#include "band_fixture.h"
#include "pipeline/nup.h"

namespace {

using band_test::Bilevel;
using band_test::Bit;
using band_test::Bytes;

// Pixels of a horizontal run: true where black.
std::vector<bool> BlackRun(const std::uint8_t* line, std::uint32_t width) {
  std::vector<bool> black(width);
  for (std::uint32_t x = 0; x < width; ++x) black[x] = !(line[x / 8] & (0x80 >> (x % 8)));
  return black;
}

TEST(NupFrame, DashedLinesFollowTheResolutionPattern) {
  struct Case {
    DWORD resolution;
    std::uint32_t dash;
  };
  for (const Case c : {Case{300, 16}, Case{600, 32}, Case{1200, 64}}) {
    SCOPED_TRACE(c.resolution);
    const std::uint32_t width = 4 * c.dash + 5;  // ends inside a byte
    Bytes line((width + 7) / 8 + 1, 0xFF);
    NUP_DrawHorzLine(c.resolution, line.data(), width, NUP_BORDER_DASH);
    const std::vector<bool> black = BlackRun(line.data(), static_cast<std::uint32_t>(line.size() * 8));
    for (std::uint32_t x = 0; x < width; ++x) ASSERT_EQ(black[x], (x / c.dash) % 2 == 1) << x;
    for (std::uint32_t x = width; x < black.size(); ++x) ASSERT_FALSE(black[x]) << x;

    // A vertical line at x = 9 of a 2-byte-wide image starts with a dash.
    const std::uint32_t height = 4 * c.dash + 3;
    Bytes image(std::size_t{2} * height, 0xFF);
    NUP_DrawVertLine(c.resolution, image.data(), 9, static_cast<int>(height), 2, 0, NUP_BORDER_DASH);
    for (std::uint32_t y = 0; y < height; ++y) {
      ASSERT_EQ(!Bit(image, 2, 9, y), (y / c.dash) % 2 == 0) << y;
      ASSERT_TRUE(Bit(image, 2, 8, y) && Bit(image, 2, 10, y));
    }
  }
}

TEST(NupFrame, SolidLinesAndNothingForNoBorder) {
  Bytes line(3, 0xFF);
  NUP_DrawHorzLine(600, line.data(), 13, NUP_BORDER_SOLID);
  EXPECT_EQ(line, (Bytes{0x00, 0x07, 0xFF}));
  NUP_DrawHorzLine(600, line.data() + 2, 8, NUP_BORDER_NONE);
  EXPECT_EQ(line[2], 0xFF);

  Bytes image(std::size_t{1} * 5, 0xFF);
  NUP_DrawVertLine(600, image.data(), 7, 4, 1, 1, NUP_BORDER_SOLID);
  EXPECT_EQ(image, (Bytes{0xFF, 0xFE, 0xFE, 0xFE, 0xFE}));
  NUP_DrawVertLine(600, image.data(), 0, 0, 1, 0, NUP_BORDER_SOLID);  // h <= 0
  EXPECT_EQ(image[0], 0xFF);
}

// Every pixel of the target is the source pixel it was centred onto, or white.
TEST(NupWholeFrame, CentresWithSubByteShiftsAndKeepsTheRestWhite) {
  struct Case {
    std::uint32_t sw, sh, tw, th;
  };
  for (const Case c : {Case{13, 5, 64, 9}, Case{16, 4, 64, 4}, Case{21, 3, 32, 7}, Case{7, 2, 96, 2},
                       Case{40, 6, 32, 4}, Case{64, 3, 64, 3}}) {
    SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " in " << c.tw << "x" << c.th);
    const std::uint32_t sourceLineBytes = (c.sw + 7) / 8 + 1;  // padding beyond the width
    auto ink = [](std::uint32_t x, std::uint32_t y) { return (x * 7 + y * 3) % 5 < 2; };
    Bytes source = Bilevel(c.sw, c.sh, sourceLineBytes, ink);
    for (std::uint32_t y = 0; y < c.sh; ++y)  // black padding must not show
      for (std::uint32_t x = c.sw; x < sourceLineBytes * 8; ++x)
        source[y * sourceLineBytes + x / 8] &= static_cast<std::uint8_t>(~(0x80 >> (x % 8)));
    const std::uint32_t tlb = (c.tw + 7) / 8;
    Bytes target(std::size_t{tlb} * c.th, 0x00);
    NUP_WholeNupFrame(source.data(), c.sw, c.sh, sourceLineBytes, target.data(), c.tw, c.th);
    const std::uint32_t dx = c.tw > c.sw ? (c.tw - c.sw) / 2 : 0;
    const std::uint32_t dy = c.th > c.sh ? (c.th - c.sh) / 2 : 0;
    for (std::uint32_t y = 0; y < c.th; ++y)
      for (std::uint32_t x = 0; x < tlb * 8; ++x) {
        const bool inside = x >= dx && x - dx < c.sw && x < c.tw && y >= dy && y - dy < c.sh;
        ASSERT_EQ(!Bit(target, tlb, x, y), inside && ink(x - dx, y - dy)) << x << "," << y;
      }
  }
}

class NupCompose : public band_test::BandTest {
 protected:
  // A sheet of nup cells of 64 x 32 (or as given) for the grid of N.
  void MakeSheet(DWORD nup, int orientation, DWORD cellW = 64, DWORD cellH = 32) {
    grid_ = NUP_GetGrid(nup, orientation);
    cellW_ = cellW;
    cellH_ = cellH;
    sheet_.widthBytes = grid_.columns * cellW / 8;
    sheet_.height = grid_.rows * cellH;
    ASSERT_TRUE(sheet_.bits.Allocate(std::size_t{sheet_.widthBytes} * sheet_.height));
    std::memset(sheet_.bits.data(), 0xFF, sheet_.bits.size());
  }
  // Page `index` of an N-up job: a whole cell of bytes `fill`.
  PAGE_JOB Page(DWORD nup, int orientation, DWORD style, DWORD index, std::uint8_t fill) {
    PAGE_JOB job = Job();
    job.NUP = nup;
    job.CurrentOri = orientation;
    job.NUPLayoutStyle = style;
    job.NUPWidth = cellW_;
    job.NUPHeight = cellH_;
    job.outXPhys = cellW_;
    job.outYPhys = cellH_;
    job.epPageIndex = index;
    job.nupSheet = &sheet_;
    SetBilevel(job, cellW_, cellH_, Bytes(std::size_t{cellW_ / 8} * cellH_, fill));
    return job;
  }
  // The byte every byte of a cell holds, or -1 when they differ.
  int CellFill(DWORD column, DWORD row) const {
    const std::uint8_t* first = sheet_.bits.data() + std::size_t{row} * cellH_ * sheet_.widthBytes +
                                column * cellW_ / 8;
    for (DWORD y = 0; y < cellH_; ++y)
      for (DWORD b = 0; b < cellW_ / 8; ++b)
        if (first[std::size_t{y} * sheet_.widthBytes + b] != first[0]) return -1;
    return first[0];
  }

  SheetBuffer sheet_;
  NupGrid grid_;
  DWORD cellW_ = 0, cellH_ = 0;
};

// Page fill values: page k (0-based on its sheet) is all bytes kFill[k].
constexpr std::array<std::uint8_t, 16> kFill = {0x01, 0x12, 0x23, 0x34, 0x45, 0x56, 0x67, 0x78,
                                                0x89, 0x9A, 0xAB, 0xBC, 0xCD, 0xDE, 0xEF, 0x0F};

TEST_F(NupCompose, EachPageLandsInItsCellOfThePageOrder) {
  struct Case {
    DWORD nup;
    int orientation;
    DWORD style;
    std::vector<int> cells;  // page of each cell, row by row
  };
  const std::vector<Case> cases = {
      {4, 1, 1, {0, 1, 2, 3}},          {4, 1, 2, {0, 2, 1, 3}},
      {4, 1, 3, {1, 0, 3, 2}},          {4, 1, 4, {2, 0, 3, 1}},
      {4, 2, 1, {0, 1, 2, 3}},          {2, 1, 1, {0, 1}},
      {2, 1, 3, {1, 0}},                {2, 2, 1, {0, 1}},
      {6, 1, 2, {0, 2, 4, 1, 3, 5}},    {6, 2, 2, {0, 3, 1, 4, 2, 5}},
      {9, 1, 2, {0, 3, 6, 1, 4, 7, 2, 5, 8}},
      {16, 1, 1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.nup << "-up, orientation " << c.orientation << ", style "
                                    << c.style);
    MakeSheet(c.nup, c.orientation);
    ASSERT_EQ(std::size_t{grid_.columns} * grid_.rows, c.cells.size());
    // Pages of the second sheet of the job (page numbers N+1 .. 2N), in reverse
    // order as image threads may finish them.
    for (DWORD k = c.nup; k-- > 0;) {
      PAGE_JOB job = Page(c.nup, c.orientation, c.style, c.nup + k + 1, kFill[k]);
      ASSERT_EQ(NUP_PrintOneBand(job), 1);
      EXPECT_EQ(job.fmWidth, cellW_);
      EXPECT_EQ(job.fmHeight, cellH_);
    }
    for (DWORD cell = 0; cell < c.cells.size(); ++cell)
      EXPECT_EQ(CellFill(cell % grid_.columns, cell / grid_.columns), kFill[c.cells[cell]]) << cell;
  }
}

TEST_F(NupCompose, AFirstPageFillsOnlyItsCell) {
  MakeSheet(4, 1);
  PAGE_JOB job = Page(4, 1, 1, 5, 0x00);  // page 5: the first of the second sheet
  ASSERT_EQ(NUP_PrintOneBand(job), 1);
  EXPECT_EQ(CellFill(0, 0), 0x00);
  EXPECT_EQ(CellFill(1, 0), 0xFF);
  EXPECT_EQ(CellFill(0, 1), 0xFF);
  EXPECT_EQ(CellFill(1, 1), 0xFF);
}

TEST_F(NupCompose, SmallPageIsFramedAndCentredLargePageIsCut) {
  MakeSheet(4, 1, 64, 32);
  // A white 21 x 10 page with a solid frame: centred at (21, 11) of cell 1.
  PAGE_JOB small = Page(4, 1, 1, 2, 0xFF);
  SetBilevel(small, 21, 10, Bytes(std::size_t{3} * 10, 0xFF));
  small.NUPBorder = NUP_BORDER_SOLID;
  ASSERT_EQ(NUP_PrintOneBand(small), 1);
  const Bytes sheet(sheet_.bits.data(), sheet_.bits.data() + sheet_.bits.size());
  for (std::uint32_t y = 0; y < 32; ++y)
    for (std::uint32_t x = 0; x < 64; ++x) {
      const bool inPage = x >= 21 && x < 42 && y >= 11 && y < 21;
      const bool frame = inPage && (x == 21 || x == 41 || y == 11 || y == 20);
      ASSERT_EQ(!Bit(sheet, sheet_.widthBytes, 64 + x, y), frame) << x << "," << y;
    }

  // An all-black page larger than the output size is cut to it, then centred.
  PAGE_JOB large = Page(4, 1, 1, 3, 0x00);
  large.outXPhys = 40;
  large.outYPhys = 20;
  SetBilevel(large, 80, 40, Bytes(std::size_t{10} * 40, 0x00));
  ASSERT_EQ(NUP_PrintOneBand(large), 1);
  const Bytes after(sheet_.bits.data(), sheet_.bits.data() + sheet_.bits.size());
  for (std::uint32_t y = 0; y < 32; ++y)
    for (std::uint32_t x = 0; x < 64; ++x) {
      const bool inPage = x >= 12 && x < 52 && y >= 6 && y < 26;
      ASSERT_EQ(!Bit(after, sheet_.widthBytes, x, 32 + y), inPage) << x << "," << y;
    }
}

TEST_F(NupCompose, FailsWithoutSheetOrPage) {
  MakeSheet(4, 1);
  PAGE_JOB noSheet = Page(4, 1, 1, 1, 0x00);
  noSheet.nupSheet = nullptr;
  EXPECT_EQ(NUP_PrintOneBand(noSheet), 0);
  PAGE_JOB noPage = Page(4, 1, 1, 1, 0x00);
  noPage.lpRawData.reset();
  EXPECT_EQ(NUP_PrintOneBand(noPage), 0);
  PAGE_JOB badStyle = Page(4, 1, 9, 1, 0x00);
  EXPECT_EQ(NUP_PrintOneBand(badStyle), 0);
  EXPECT_EQ(CellFill(0, 0), 0xFF);
}

TEST(NupGeometry, GridsAndCellSizes) {
  struct Case {
    DWORD nup;
    int orientation;
    NupGrid grid;
    DWORD width, height;  // for a 4800 x 6600 printable area
  };
  const Case cases[] = {
      {2, 1, {2, 1}, 3296, 4800},  // side by side on a sideways sheet
      {2, 2, {1, 2}, 4800, 3296},
      {4, 1, {2, 2}, 2400, 3296},  {4, 2, {2, 2}, 3296, 2400},
      {6, 1, {3, 2}, 2176, 2400},  {6, 2, {2, 3}, 2400, 2176},
      {9, 1, {3, 3}, 1600, 2176},  {16, 2, {4, 4}, 1632, 1184},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.nup << "-up, orientation " << c.orientation);
    const NupGrid grid = NUP_GetGrid(c.nup, c.orientation);
    EXPECT_EQ(grid.columns, c.grid.columns);
    EXPECT_EQ(grid.rows, c.grid.rows);
    const NupCellSize cell = NUP_GetCellSize(c.nup, c.orientation, 4800, 6600);
    EXPECT_EQ(cell.width, c.width);
    EXPECT_EQ(cell.height, c.height);
  }
  EXPECT_EQ(NUP_GetGrid(3, 1).columns, 0u);
  EXPECT_EQ(NUP_GetCellSize(5, 1, 4800, 6600).width, 0u);
}

}  // namespace

namespace {

TEST_F(NupCompose, DashedFrameAt600DpiStartsWithAGapAcrossAndADashDown) {
  MakeSheet(4, 1, 128, 96);
  PAGE_JOB job = Page(4, 1, 1, 1, 0xFF);
  job.NUPBorder = NUP_BORDER_DASH;
  job.resolutionCode = 600;
  ASSERT_EQ(NUP_PrintOneBand(job), 1);
  const Bytes sheet(sheet_.bits.data(), sheet_.bits.data() + sheet_.bits.size());
  const DWORD lb = sheet_.widthBytes;
  // The corners belong to the vertical lines, which start with a dash.
  for (std::uint32_t x = 1; x < 127; ++x) ASSERT_EQ(!Bit(sheet, lb, x, 0), (x / 32) % 2 == 1) << x;
  for (std::uint32_t y = 0; y < 96; ++y) ASSERT_EQ(!Bit(sheet, lb, 0, y), (y / 32) % 2 == 0) << y;
  for (std::uint32_t y = 1; y < 95; ++y)
    for (std::uint32_t x = 1; x < 127; ++x) ASSERT_TRUE(Bit(sheet, lb, x, y)) << x << "," << y;
}

}  // namespace
