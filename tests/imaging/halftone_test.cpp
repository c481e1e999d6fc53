/*
 * Checks iBitmap_GrayToHalftone, which turns 8-bit grey into one bit per pixel inside the same
 * buffer. Each pixel meets a table entry, chosen by its column and by its line counted from a
 * first table row, and the density's gamma curve turns that entry into a threshold. A set bit is
 * white, the first pixel sits in the high bit, and each line is packed into (width + 7) / 8 bytes.
 * The tests go from a single threshold through the built-in cells to a rule check of each pixel,
 * and end with refused sizes.
 */
#include "imaging/halftone.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "imaging/gamma.h"
#include "imaging/halftone_tables.h"

namespace {

constexpr int kDpi600 = 600;
constexpr int kDpi1200 = 1200;
constexpr int kDensityLinear = 3;  // gamma 1.0: entry t becomes 255 - t

std::vector<std::uint8_t> Flat(int width, int lines, std::uint8_t grey) {
  return std::vector<std::uint8_t>(static_cast<size_t>(width) * static_cast<size_t>(lines), grey);
}

// ---- Plain threshold (every entry 128), as with halftoning switched off ----

struct PlainCase {
  const char* name;
  int resolution;
  int density;
  int firstWhite;  // lowest grey that prints white
};

class PlainThresholdTest : public ::testing::TestWithParam<PlainCase> {};

// A 1 x 1 table gives both pixels the same entry, 128. The threshold is 255 minus the curve's
// value there, so firstWhite pins one point of each curve: 127 at density 3 means the curve gives
// 128, and 61 at density 1 means 194.
TEST_P(PlainThresholdTest, DensityMovesTheThreshold) {
  const auto& c = GetParam();
  const std::array<std::uint8_t, 1> table = {kPlainThresholdEntry};
  // Two pixels: one just below the threshold, one at it.
  std::vector<std::uint8_t> image = {static_cast<std::uint8_t>(c.firstWhite - 1),
                                     static_cast<std::uint8_t>(c.firstWhite)};
  iBitmap bitmap;
  ASSERT_EQ(iBitmap_GrayToHalftone(bitmap, image, c.resolution, c.density, table, 1, 1, 0, 2, 1), 1);
  // Pixel 0 is black and leaves bit 7 clear, pixel 1 is white and sets bit 6, and the six bits
  // beyond the width are 0.
  EXPECT_EQ(image[0], 0b0100'0000);
}

// Gamma 4.4 takes entry 128 to about 255 x 0.048 = 12, hence 255 - 12 = 243 for density 0.
INSTANTIATE_TEST_SUITE_P(
    Densities, PlainThresholdTest,
    ::testing::Values(PlainCase{"D1_600", kDpi600, 1, 61}, PlainCase{"D2_600", kDpi600, 2, 86},
                      PlainCase{"D3_600", kDpi600, 3, 127}, PlainCase{"D4_600", kDpi600, 4, 154},
                      PlainCase{"D5_600", kDpi600, 5, 191}, PlainCase{"D6_600", kDpi600, 6, 205},
                      PlainCase{"D7_600", kDpi600, 7, 232},
                      // Density 0 is the darkest setting, gamma 4.4.
                      PlainCase{"D0_600", kDpi600, 0, 243},
                      // Resolutions other than 1200 dpi use the 600 dpi curves.
                      PlainCase{"D3_300", 300, 3, 127}, PlainCase{"D1_1200", kDpi1200, 1, 136},
                      PlainCase{"D4_1200", kDpi1200, 4, 199}, PlainCase{"D6_1200", kDpi1200, 6, 234},
                      PlainCase{"D7_1200", kDpi1200, 7, 243},
                      // Out-of-range densities print as density 7.
                      PlainCase{"D9_600", kDpi600, 9, 232}),
    [](const auto& info) { return std::string(info.param.name); });

// The table holds each value from 0 to 255 once and is as wide as the image, so every entry is
// met. Entry 255 gives the threshold 0, which grey 0 would reach; black therefore needs a rule of
// its own to stay black.
TEST(HalftoneTest, BlackAndWhiteStayUnderEveryEntryAndDensity) {
  std::array<std::uint8_t, 256> table{};
  std::iota(table.begin(), table.end(), 0);
  for (int density = 0; density <= 7; ++density) {
    for (const std::uint8_t grey : {std::uint8_t{0}, std::uint8_t{255}}) {
      auto image = Flat(256, 1, grey);
      iBitmap bitmap;
      ASSERT_EQ(iBitmap_GrayToHalftone(bitmap, image, kDpi600, density, table, 256, 1, 0, 256, 1), 1);
      const std::uint8_t expected = grey == 255 ? 0xFF : 0x00;
      for (size_t i = 0; i < 32; ++i)
        ASSERT_EQ(image[i], expected) << "density " << density << " grey " << int(grey);
    }
  }
}

// ---- The 600 dpi cell: flat greys at density 3 give its documented dots ----

struct CellCase {
  const char* name;
  std::uint8_t grey;
  std::array<std::uint8_t, 8> lines;  // one byte per line of the 8 x 8 cell
};

class CellTest : public ::testing::TestWithParam<CellCase> {};

// The image starts at table row 0 and is 8 x 8, so it sees just the first cell of the big table.
// At density 3 a pixel is white when its grey is at least 255 - entry.
TEST_P(CellTest, FlatGreyGivesCellPattern) {
  const auto& c = GetParam();
  auto image = Flat(8, 8, c.grey);
  iBitmap bitmap;
  ASSERT_EQ(iBitmap_GrayToHalftone(bitmap, image, kDpi600, kDensityLinear, kHalftoneTable600,
                                   kHalftoneTable600Side, kHalftoneTable600Side, 0, 8, 8),
            1);
  for (size_t line = 0; line < 8; ++line) EXPECT_EQ(image[line], c.lines[line]) << "line " << line;
}

INSTANTIATE_TEST_SUITE_P(
    Greys, CellTest,
    ::testing::Values(
        // Only the lowest entry (3) turns black.
        CellCase{"Light250", 250, {0xFF, 0xBF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        // Half grey: the left half of the upper lines, the right half of the lower.
        CellCase{"Half128", 128, {0x0F, 0x0F, 0x0F, 0x0F, 0xF0, 0xF0, 0xF0, 0xF0}},
        // Only the highest entry (254) stays white.
        CellCase{"Dark5", 5, {0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HalftoneTest, DarkerDensityPrintsMoreBlack) {
  // Starts above the 16384 pixels of the image so that the first density passes. Density 0 is left
  // out because it is the darkest and would break the rising order.
  int previousWhite = 1 << 30;
  for (int density = 1; density <= 7; ++density) {
    auto image = Flat(128, 128, 160);
    iBitmap bitmap;
    ASSERT_EQ(iBitmap_GrayToHalftone(bitmap, image, kDpi600, density, kHalftoneTable600, 128, 128, 0,
                                     128, 128),
              1);
    int white = 0;
    // The result takes 128 lines of 16 bytes at the front of the buffer; what lies behind is not
    // counted.
    for (size_t i = 0; i < 128 * 16; ++i) white += std::popcount(image[i]);
    EXPECT_LT(white, previousWhite) << "density " << density;
    previousWhite = white;
  }
}

TEST(HalftoneTest, LinesContinueFromFirstTableRow) {
  // One entry per row: rows 0, 1, 2 become thresholds 245, 127 and 5.
  const std::array<std::uint8_t, 3> table = {10, 128, 250};
  auto image = Flat(8, 4, 128);
  iBitmap bitmap;
  // The first table row may lie beyond the table's height and is taken modulo 3.
  ASSERT_EQ(iBitmap_GrayToHalftone(bitmap, image, kDpi600, kDensityLinear, table, 1, 3, 5, 8, 4), 1);
  // Rows used: 5 mod 3 = 2, then 0, 1, 2.
  EXPECT_EQ(image[0], 0xFF);
  // Row 0 has threshold 245, above grey 128, so all eight pixels are black; rows 1 and 2 have
  // thresholds below it.
  EXPECT_EQ(image[1], 0x00);
  EXPECT_EQ(image[2], 0xFF);
  EXPECT_EQ(image[3], 0xFF);
}

TEST(HalftoneTest, PageInBlocksMatchesPageInOnePiece) {
  constexpr int kWidth = 200, kLines = 300, kFirstBlock = 77;
  std::vector<std::uint8_t> page(kWidth * kLines);
  for (size_t i = 0; i < page.size(); ++i) page[i] = static_cast<std::uint8_t>((i * 37) % 256);
  // The conversion overwrites its input, so the whole page and both blocks each need their own
  // copy of the grey.
  auto whole = page;
  iBitmap bitmap;
  ASSERT_EQ(iBitmap_GrayToHalftone(bitmap, whole, kDpi600, 4, kHalftoneTable600, 128, 128, 0, kWidth,
                                   kLines),
            1);
  auto top = std::vector<std::uint8_t>(page.begin(), page.begin() + kWidth * kFirstBlock);
  auto bottom = std::vector<std::uint8_t>(page.begin() + kWidth * kFirstBlock, page.end());
  ASSERT_EQ(iBitmap_GrayToHalftone(bitmap, top, kDpi600, 4, kHalftoneTable600, 128, 128, 0, kWidth,
                                   kFirstBlock),
            1);
  ASSERT_EQ(iBitmap_GrayToHalftone(bitmap, bottom, kDpi600, 4, kHalftoneTable600, 128, 128,
                                   kFirstBlock, kWidth, kLines - kFirstBlock),
            1);
  // Output lines have 25 bytes, so the second block must match the whole page from byte 25 x 77 =
  // 1925 on.
  constexpr size_t kOut = (kWidth + 7) / 8;
  for (size_t i = 0; i < kOut * kFirstBlock; ++i) ASSERT_EQ(top[i], whole[i]) << i;
  for (size_t i = 0; i < kOut * (kLines - kFirstBlock); ++i)
    ASSERT_EQ(bottom[i], whole[kOut * kFirstBlock + i]) << i;
}

TEST(HalftoneTest, OddWidthPacksLinesWithZeroPadBits) {
  // 10 pixels a line: 2 bytes out, the last 6 bits beyond the width are 0.
  constexpr int kWidth = 10, kLines = 3;
  std::vector<std::uint8_t> image = {
      255, 0, 255, 0, 255, 0, 255, 0, 255, 255,  //
      0,   0, 0,   0, 0,   0, 0,   0, 0,   255,  //
      255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
  };
  image.resize(image.size() + 4, 0xAB);  // beyond the image: never written
  const std::array<std::uint8_t, 1> table = {kPlainThresholdEntry};
  iBitmap bitmap;
  ASSERT_EQ(
      iBitmap_GrayToHalftone(bitmap, image, kDpi600, kDensityLinear, table, 1, 1, 0, kWidth, kLines), 1);
  const std::vector<std::uint8_t> expected = {0xAA, 0xC0, 0x00, 0x40, 0xFF, 0xC0};
  EXPECT_EQ(std::vector<std::uint8_t>(image.begin(), image.begin() + 6), expected);
  // Bytes 6 to 29 lie inside the image but behind the packed lines, and nothing is expected of
  // them.
  for (size_t i = kWidth * kLines; i < image.size(); ++i) EXPECT_EQ(image[i], 0xAB);
}

// Density 7 bends the entries strongly, so applying the curve in the caller's table would show. It
// would also bend them a second time when the same table serves the next block.
TEST(HalftoneTest, CallersTableIsNotChanged) {
  const std::vector<std::uint8_t> original(kHalftoneTable1200.begin(), kHalftoneTable1200.end());
  std::vector<std::uint8_t> table = original;
  auto image = Flat(64, 64, 100);
  iBitmap bitmap;
  ASSERT_EQ(iBitmap_GrayToHalftone(bitmap, image, kDpi1200, 7, table, 32, 32, 0, 64, 64), 1);
  EXPECT_EQ(table, original);
}

// Widths and table widths around the 16-pixel steps of the fast path,
// against the rule pixel by pixel: white when 255, or not 0 and at least
// 255 - g[entry], g the density's gamma curve.
struct RuleCase {
  const char* name;
  int tableWidth;
  int tableHeight;
  int width;
  int density;
};

class HalftoneRuleTest : public ::testing::TestWithParam<RuleCase> {};

TEST_P(HalftoneRuleTest, EveryPixelFollowsTheRule) {
  const auto& c = GetParam();
  constexpr int kLines = 5;
  std::vector<std::uint8_t> table(static_cast<size_t>(c.tableWidth * c.tableHeight));
  // Steps of 97 and 53 scatter entries and greys, so neighbouring pixels rarely agree and a pixel
  // paired with the wrong entry is likely to show.
  for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<std::uint8_t>(i * 97 + 13);
  std::vector<std::uint8_t> grey(static_cast<size_t>(c.width * kLines));
  for (size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<std::uint8_t>(i * 53 + i / 5);
  // The two greys with a rule of their own are set by hand so that every case contains them.
  grey[0] = 0;
  grey[1] = 255;
  // grey keeps the input, which the conversion overwrites in image and the check below still
  // needs.
  auto image = grey;
  iBitmap bitmap;
  ASSERT_EQ(iBitmap_GrayToHalftone(bitmap, image, kDpi600, c.density, table, c.tableWidth,
                                   c.tableHeight, 1, c.width, kLines),
            1);
  // The curve comes from the library itself, so this test judges the choice of entries, the
  // comparison and the packing; the curves are pinned by PlainThresholdTest.
  const ToneCurve g = BuildToneCurve(HalftoneGamma(kDpi600, c.density));
  const size_t outBytes = static_cast<size_t>((c.width + 7) / 8);
  for (int y = 0; y < kLines; ++y) {
    // x runs on to the end of the last byte: for width 47 up to 47, where white stays false, so
    // the pad bit must be 0.
    for (int x = 0; x < (c.width + 7) / 8 * 8; ++x) {
      const bool bit = (image[static_cast<size_t>(y) * outBytes + static_cast<size_t>(x / 8)] >>
                        (7 - x % 8)) & 1;
      bool white = false;
      if (x < c.width) {
        const int v = grey[static_cast<size_t>(y * c.width + x)];
        // The call above starts at table row 1, hence 1 + y. With 3 rows the five lines use rows
        // 1, 2, 0, 1, 2.
        const int entry = table[static_cast<size_t>(((1 + y) % c.tableHeight) * c.tableWidth +
                                                    x % c.tableWidth)];
        white = v == 255 || (v != 0 && v >= 255 - g[static_cast<size_t>(entry)]);
      }
      ASSERT_EQ(bit, white) << "line " << y << " pixel " << x;
    }
  }
}

// Width 48 is three full steps of 16, 47 and 33 lie one short of and one past a multiple, and 9
// and 5 never fill a step. Table widths 20 and 7 are no multiples of 16, so the table starts over
// in the middle of a step.
INSTANTIATE_TEST_SUITE_P(
    Cases, HalftoneRuleTest,
    ::testing::Values(RuleCase{"Table16_Width47", 16, 16, 47, 4}, RuleCase{"Table16_Width48", 16, 3, 48, 2},
                      RuleCase{"Table32_Width33", 32, 2, 33, 6}, RuleCase{"Table20_Width57", 20, 3, 57, 3},
                      RuleCase{"Table7_Width9", 7, 2, 9, 1}, RuleCase{"Table128_Width300", 128, 4, 300, 7},
                      RuleCase{"Table16_Width5", 16, 2, 5, 0}),
    [](const auto& info) { return std::string(info.param.name); });

struct BadCase {
  const char* name;
  size_t imageBytes;
  size_t tableBytes;
  int tableWidth;
  int tableHeight;
  int width;
  int lines;
};

class BadGeometryTest : public ::testing::TestWithParam<BadCase> {};

// The sizes must be checked before the first write, because the conversion works in place and
// could not restore the grey.
TEST_P(BadGeometryTest, RefusedWithoutTouchingTheImage) {
  const auto& c = GetParam();
  std::vector<std::uint8_t> image(c.imageBytes, 77);
  std::vector<std::uint8_t> table(c.tableBytes, 128);
  iBitmap bitmap;
  EXPECT_EQ(iBitmap_GrayToHalftone(bitmap, image, kDpi600, 3, table, c.tableWidth, c.tableHeight, 0,
                                   c.width, c.lines),
            0);
  EXPECT_EQ(image, std::vector<std::uint8_t>(c.imageBytes, 77));
}

// A fitting call would have 32 image bytes for 8 x 4 pixels and 16 for the 4 x 4 table; each case
// departs from it in one number. With no table rows, the modulo that picks the row would divide by
// zero.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadGeometryTest,
    ::testing::Values(BadCase{"ImageOneByteShort", 8 * 4 - 1, 16, 4, 4, 8, 4},
                      BadCase{"TableOneByteShort", 8 * 4, 15, 4, 4, 8, 4},
                      BadCase{"NoTableRows", 8 * 4, 16, 4, 0, 8, 4},
                      BadCase{"ZeroWidth", 8 * 4, 16, 4, 4, 0, 4}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
