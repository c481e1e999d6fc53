// Brush realisation: hatch tables, pattern classes, dithered colours.
#include <array>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "render/brush_realize.h"

namespace {

// A row of a hatch as the tables give it: `bits` wide, 0 bits draw.
bool RowBit(std::uint32_t row, int bits, LONG x) { return (row >> (bits - 1 - x % bits)) & 1; }

// Expected picture of one hatch at one resolution. The test wraps y at rows.size() and x at bits,
// so a 32 x 32 brush holds four repeats of an 8-row table each way, or two of a 16-row one. A row
// count that differs from bits would compare against the wrong period.
struct HatchCase {
  ULONG style;
  DWORD resolution;
  int bits;  // 8 or 16
  std::vector<std::uint32_t> rows;
};

TEST(BrushRealize, HatchesRepeatTheirTables) {
  // Set bits are white, so a clear bit marks the line. In 0xF7 bit 3 is clear, which is x = 4 of
  // 8; in 0xFF7F bit 7 is clear, x = 8 of 16. The line therefore sits just past the middle of the
  // cell at both resolutions, and it stays one pixel thick at 600.
  const HatchCase cases[] = {
      {HS_HORIZONTAL, 300, 8, {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0xFF}},
      {HS_VERTICAL, 300, 8, {0xF7, 0xF7, 0xF7, 0xF7, 0xF7, 0xF7, 0xF7, 0xF7}},
      {HS_FDIAGONAL, 300, 8, {0x7F, 0xBF, 0xDF, 0xEF, 0xF7, 0xFB, 0xFD, 0xFE}},
      {HS_BDIAGONAL, 300, 8, {0xFE, 0xFD, 0xFB, 0xF7, 0xEF, 0xDF, 0xBF, 0x7F}},
      {HS_CROSS, 300, 8, {0xF7, 0xF7, 0xF7, 0xF7, 0x00, 0xF7, 0xF7, 0xF7}},
      {HS_DIAGCROSS, 300, 8, {0x7E, 0xBD, 0xDB, 0xE7, 0xE7, 0xDB, 0xBD, 0x7E}},
      {HS_HORIZONTAL, 600, 16, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
                                0x0000, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}},
      {HS_VERTICAL, 600, 16, std::vector<std::uint32_t>(16, 0xFF7F)},
      {HS_FDIAGONAL, 600, 16, {0x7FFF, 0xBFFF, 0xDFFF, 0xEFFF, 0xF7FF, 0xFBFF, 0xFDFF, 0xFEFF,
                               0xFF7F, 0xFFBF, 0xFFDF, 0xFFEF, 0xFFF7, 0xFFFB, 0xFFFD, 0xFFFE}},
      {HS_BDIAGONAL, 600, 16, {0xFFFE, 0xFFFD, 0xFFFB, 0xFFF7, 0xFFEF, 0xFFDF, 0xFFBF, 0xFF7F,
                               0xFEFF, 0xFDFF, 0xFBFF, 0xF7FF, 0xEFFF, 0xDFFF, 0xBFFF, 0x7FFF}},
      {HS_CROSS, 600, 16, {0xFF7F, 0xFF7F, 0xFF7F, 0xFF7F, 0xFF7F, 0xFF7F, 0xFF7F, 0xFF7F,
                           0x0000, 0xFF7F, 0xFF7F, 0xFF7F, 0xFF7F, 0xFF7F, 0xFF7F, 0xFF7F}},
      {HS_DIAGCROSS, 600, 16, {0x7FFE, 0xBFFD, 0xDFFB, 0xEFF7, 0xF7EF, 0xFBDF, 0xFDBF, 0xFE7F,
                               0xFE7F, 0xFDBF, 0xFBDF, 0xF7EF, 0xEFF7, 0xDFFB, 0xBFFD, 0x7FFE}},
  };
  for (const HatchCase& c : cases) {
    BrushSource source;
    source.hatch = true;
    source.hatchStyle = c.style;
    RealizedBrush brush;
    ASSERT_TRUE(Pat_RealizeBrushBits(source, c.resolution, brush));
    // Fatal on purpose: the loops below read columns up to 31 and mean nothing for a narrower
    // brush.
    ASSERT_EQ(brush.width, 32u);
    // This one class is expected for every hatch in the table, including HS_FDIAGONAL at 300,
    // whose rows are the same eight bytes that PatternClasses expects in class 0.
    EXPECT_EQ(brush.patternClass, kPatternClassOther);
    for (LONG y = 0; y < 32; ++y)
      for (LONG x = 0; x < 32; ++x)
        ASSERT_EQ(brush.Bit(x, y), RowBit(c.rows[y % c.rows.size()], c.bits, x))
            << "style " << c.style << " at " << c.resolution << ": " << x << "," << y;
  }
  // HS_DDI_MAX is the first value after the real hatch styles, so it has no table and realisation
  // must report failure.
  BrushSource unknown;
  unknown.hatch = true;
  unknown.hatchStyle = HS_DDI_MAX;
  RealizedBrush brush;
  EXPECT_FALSE(Pat_RealizeBrushBits(unknown, 600, brush));
}

TEST(BrushRealize, PatternClasses) {
  struct Case { std::array<BYTE, 8> rows; int expected; };
  // Position counts as well as shape: the fourth entry is the first with its upper and lower
  // halves swapped, yet it belongs to class 1 and not 0. Classes 255 to 258 are dot patterns of
  // rising density, with 2, 4, 8 and 16 clear bits out of 64. One differing row is enough to drop
  // a pattern to 7, where the blank pattern lands too.
  const Case cases[] = {
      {{0x7F, 0xBF, 0xDF, 0xEF, 0xF7, 0xFB, 0xFD, 0xFE}, 0},
      {{0x77, 0xBB, 0xDD, 0xEE, 0x77, 0xBB, 0xDD, 0xEE}, 0},
      {{0xEE, 0xDD, 0xBB, 0x77, 0x77, 0xBB, 0xDD, 0xEE}, 1},
      {{0xF7, 0xFB, 0xFD, 0xFE, 0x7F, 0xBF, 0xDF, 0xEF}, 1},
      {{0x77, 0xAA, 0xDD, 0xAA, 0x77, 0xAA, 0xDD, 0xAA}, 2},
      {{0x7E, 0xAD, 0xDA, 0xE7, 0xE7, 0xDA, 0xAD, 0x7E}, 2},
      {{0x7F, 0xFF, 0xFF, 0xFF, 0xF7, 0xFF, 0xFF, 0xFF}, 255},
      {{0x7F, 0xFF, 0xF7, 0xFF, 0x7F, 0xFF, 0xF7, 0xFF}, 256},
      {{0x77, 0xFF, 0xDD, 0xFF, 0x77, 0xFF, 0xDD, 0xFF}, 257},
      {{0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD}, 258},
      {{0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDE}, 7},  // one bit off
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 7},
  };
  for (const Case& c : cases) EXPECT_EQ(Pat_PatternClass(c.rows), c.expected);
}

// 0x77 is clear at x = 0 and 4, 0xDD at x = 2 and 6: staggered dots covering a quarter of the
// cell.
constexpr std::array<BYTE, 8> kClass258 = {0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD};
constexpr ULONG kRed = 0xFF0000;  // 0x00RRGGBB
constexpr ULONG kBlack = 0x000000;
constexpr ULONG kWhite = 0xFFFFFF;

// The 8 x 8 rows at 600 dpi: every bit doubled both ways.
bool Doubled(const std::array<BYTE, 8>& rows, LONG x, LONG y) {
  // Halving x and y before the wrap makes the period 16 pixels: x = 0 and 1 both read bit 7, x = 2
  // and 3 both read bit 6, and x = 16 starts over.
  return (rows[(y / 2) % 8] >> (7 - (x / 2) % 8)) & 1;
}

TEST(BrushRealize, SparseRedPatternDithersFromItsDarkenedGrey) {
  EXPECT_EQ(Pat_GreyLevel(kRed), 76);
  EXPECT_EQ(Pat_GreyLevel(0x00FF00), 150);
  EXPECT_EQ(Pat_GreyLevel(0x0000FF), 27);
  // The class decides how much darker the grey gets: from 76, class 258 keeps 53 while the sparser
  // 255 keeps only 30. White stays at 255 whatever the class, and class 7 leaves the grey alone.
  EXPECT_EQ(Pat_ClassGrey(76, 258, 600), 53);
  EXPECT_EQ(Pat_ClassGrey(76, 255, 600), 30);
  EXPECT_EQ(Pat_ClassGrey(255, 258, 600), 255);
  EXPECT_EQ(Pat_ClassGrey(76, 7, 600), 76);
  EXPECT_EQ(Pat_ClassGrey(76, 255, 1200), 76);  // at 1200 only 256..258 are darkened

  BrushSource source;
  source.rows = kClass258;
  source.hasColours = true;
  source.colours = {kRed, kWhite};
  RealizedBrush brush;
  ASSERT_TRUE(Pat_RealizeBrushBits(source, 600, brush));
  // The 53 used below belongs to class 258 at 600 dpi, so the class is checked before the dots
  // that depend on it.
  EXPECT_EQ(brush.patternClass, 258);
  ASSERT_EQ(brush.width, 32u);
  for (LONG y = 0; y < 32; ++y)
    for (LONG x = 0; x < 32; ++x) {
      // Set pattern bits take colours[1], white here, and stay white. Clear bits take colours[0],
      // red, and become dots of its darkened grey: a threshold of 53 still gives white, 54 gives
      // black.
      const bool expected = Doubled(kClass258, x, y) ? true : 53 >= Pat_Threshold16(x, y);
      ASSERT_EQ(brush.Bit(x, y), expected) << x << "," << y;
    }
}

TEST(BrushRealize, BlackAndWhiteIsThePatternAlone) {
  struct Case { bool hasColours; std::array<ULONG, 2> colours; };
  // The second case leaves both colours at zero with hasColours false, so the pattern may only
  // come out if the colours are ignored, not read as black on black.
  for (const Case& c : {Case{true, {kBlack, kWhite}}, Case{false, {}}}) {
    BrushSource source;
    source.rows = kClass258;
    source.hasColours = c.hasColours;
    source.colours = c.colours;
    RealizedBrush brush;
    // The same RealizedBrush is filled again at 300 further down, so the second call has to
    // replace everything this one stored.
    ASSERT_TRUE(Pat_RealizeBrushBits(source, 600, brush));
    for (LONG y = 0; y < 32; ++y)
      for (LONG x = 0; x < 32; ++x) ASSERT_EQ(brush.Bit(x, y), Doubled(kClass258, x, y));
    // At 300 the rows repeat as they are.
    ASSERT_TRUE(Pat_RealizeBrushBits(source, 300, brush));
    for (LONG y = 0; y < 32; ++y)
      for (LONG x = 0; x < 32; ++x)
        ASSERT_EQ(brush.Bit(x, y), static_cast<bool>((kClass258[y % 8] >> (7 - x % 8)) & 1));
  }
}

TEST(BrushRealize, ResolutionCode1200GivesTheLargeCell) {
  BrushSource source;
  source.rows = {0x7F, 0xBF, 0xDF, 0xEF, 0xF7, 0xFB, 0xFD, 0xFE};  // class 0: built-in cell
  source.hasColours = true;
  source.colours = {kRed, kWhite};
  RealizedBrush brush;
  ASSERT_TRUE(Pat_RealizeBrushBits(source, 1200, brush));
  // 96 pixels at one bit each make 12 bytes per row.
  ASSERT_EQ(brush.width, 96u);
  ASSERT_EQ(brush.rowBytes, 12u);
  int black = 0;
  for (LONG y = 0; y < 96; ++y)
    for (LONG x = 0; x < 96; ++x) black += brush.Bit(x, y) ? 0 : 1;
  // Only the amount of black is bounded, not its place. The source rows have 8 clear bits in 64,
  // an eighth; the upper limit is a quarter, 2304 of 9216 pixels.
  EXPECT_GT(black, 0);
  EXPECT_LT(black, 96 * 96 / 4);  // thin lines, dithered
}

// What DrvRealizeBrush takes from the engine's pattern bitmap.
TEST(BrushRealize, PatternSurfaceReading) {
  std::array<BYTE, 8 * 4> rows{};  // 4-byte stride
  // Row y holds y + 1 in its first byte and zeros in the three padding bytes, so the rows read
  // back show both their order and whether the stride was followed.
  for (std::size_t y = 0; y < 8; ++y) rows[4 * y] = static_cast<BYTE>(y + 1);
  SURFOBJ topDown;
  topDown.iBitmapFormat = BMF_1BPP;
  topDown.sizlBitmap = SIZEL{8, 8};
  topDown.pvScan0 = rows.data();
  topDown.lDelta = 4;
  SURFOBJ bottomUp = topDown;
  // A bottom-up bitmap keeps its top row last in memory: pvScan0 points at byte 28, the row
  // holding 8, and the negative stride walks back to the row holding 1.
  bottomUp.pvScan0 = rows.data() + 4 * 7;
  bottomUp.lDelta = -4;
  const ULONG colours[] = {kRed, kWhite};
  XLATEOBJ xlate;
  xlate.flXlate = XO_TABLE;
  xlate.cEntries = 2;
  xlate.pulXlate = colours;

  BrushSource source;
  ASSERT_TRUE(Pat_BrushSource(&topDown, nullptr, &xlate, RB_DITHERCOLOR, source));
  EXPECT_FALSE(source.hatch);
  EXPECT_EQ(source.rows, (std::array<BYTE, 8>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_TRUE(source.hasColours);
  EXPECT_EQ(source.colours[0], kRed);
  // The same source is reused, so the call must also reset what the previous one left: hasColours
  // goes back to false without a translation table. The rows are read even though a hatch style is
  // given.
  ASSERT_TRUE(Pat_BrushSource(&bottomUp, nullptr, nullptr, HS_CROSS, source));
  EXPECT_EQ(source.rows, (std::array<BYTE, 8>{8, 7, 6, 5, 4, 3, 2, 1}));
  EXPECT_TRUE(source.hatch);
  EXPECT_EQ(source.hatchStyle, HS_CROSS);
  EXPECT_FALSE(source.hasColours);

  SURFOBJ wide = topDown;
  wide.sizlBitmap.cx = 16;
  SURFOBJ shortOne = topDown;
  shortOne.sizlBitmap.cy = 4;
  SURFOBJ colour = topDown;
  colour.iBitmapFormat = BMF_8BPP;
  // A valid hatch style does not make up for a missing pattern surface. The calls after it each
  // change one property of an accepted surface: a mask, the width, the height, the format.
  EXPECT_FALSE(Pat_BrushSource(nullptr, nullptr, nullptr, HS_CROSS, source));
  EXPECT_FALSE(Pat_BrushSource(&topDown, &topDown, nullptr, RB_DITHERCOLOR, source));  // mask
  EXPECT_FALSE(Pat_BrushSource(&wide, nullptr, nullptr, RB_DITHERCOLOR, source));
  EXPECT_FALSE(Pat_BrushSource(&shortOne, nullptr, nullptr, RB_DITHERCOLOR, source));
  EXPECT_FALSE(Pat_BrushSource(&colour, nullptr, nullptr, RB_DITHERCOLOR, source));
}

}  // namespace
