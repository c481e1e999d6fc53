/*
 * Pins the built-in halftone tables by their structure instead of listing every entry. The 600 dpi
 * table is 128 x 128 and repeats an 8 x 8 cell with small changes; the 1200 dpi table is 32 x 32
 * and repeats a 16 x 16 cell. The last test checks which table a resolution selects.
 */
#include "imaging/halftone_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>

namespace {

// The stated first cell of the 600 dpi table, rows top to bottom.
constexpr std::array<std::array<int, 8>, 8> kFirstCell600 = {{
    {67, 51, 59, 114, 190, 206, 198, 143},
    {35, 3, 19, 98, 222, 254, 238, 159},
    {43, 11, 27, 106, 214, 246, 230, 151},
    {91, 75, 83, 122, 166, 182, 174, 135},
    {185, 200, 192, 137, 69, 54, 62, 117},
    {216, 248, 232, 153, 38, 6, 22, 101},
    {208, 240, 224, 145, 46, 14, 30, 109},
    {161, 177, 169, 129, 93, 77, 85, 125},
}};

constexpr std::array<int, 16> kFirstRow1200 = {255, 255, 251, 239, 134, 127, 5, 5,
                                               1,   1,   2,   1,   7,   6,   158, 151};

// Entries lie row by row, 128 or 32 to a row; y and x must stay below that side, as nothing is
// checked.
int At600(int y, int x) { return kHalftoneTable600[static_cast<size_t>(y * 128 + x)]; }
int At1200(int y, int x) { return kHalftoneTable1200[static_cast<size_t>(y * 32 + x)]; }

TEST(HalftoneTablesTest, Table600StartsWithTheCell) {
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(At600(y, x), kFirstCell600[y][x]) << y << "," << x;
}

TEST(HalftoneTablesTest, Table600CopiesStayWithinFourOfTheCell) {
  for (int y = 0; y < 128; ++y) {
    for (int x = 0; x < 128; ++x) {
      ASSERT_LE(std::abs(At600(y, x) - kFirstCell600[y % 8][x % 8]), 4) << y << "," << x;
      // The cell reaches 254, so a copy raised by 4 would not fit a byte without this cap.
      ASSERT_LE(At600(y, x), 254);
    }
  }
}

TEST(HalftoneTablesTest, Table600CopiesAddGreyLevels) {
  std::array<bool, 256> seen{};
  for (const std::uint8_t v : kHalftoneTable600) seen[v] = true;
  // A cell of 64 entries has at most 64 different values, so more than that proves the copies
  // differ.
  EXPECT_GT(std::count(seen.begin(), seen.end(), true), 64);
}

// The first 16 rows and columns are compared with themselves; the other three copies carry the
// test.
TEST(HalftoneTablesTest, Table1200IsItsCellRepeatedWithinSeven) {
  for (int x = 0; x < 16; ++x) EXPECT_EQ(At1200(0, x), kFirstRow1200[x]) << x;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      ASSERT_LE(std::abs(At1200(y, x) - At1200(y % 16, x % 16)), 7) << y << "," << x;
      ASSERT_GE(At1200(y, x), 1);
    }
  }
}

TEST(HalftoneTablesTest, Table1200RowsComeInPairs) {
  for (int y = 0; y < 32; y += 2)
    for (int x = 0; x < 32; ++x) ASSERT_LE(std::abs(At1200(y, x) - At1200(y + 1, x)), 4) << y << "," << x;
}

TEST(HalftoneTablesTest, ResolutionPicksTable) {
  const auto t600 = BuiltInHalftoneTable(600);
  // Comparing addresses shows that the result refers to the built-in table and is no copy.
  EXPECT_EQ(t600.entries.data(), kHalftoneTable600.data());
  EXPECT_EQ(t600.width, 128);
  const auto t1200 = BuiltInHalftoneTable(1200);
  EXPECT_EQ(t1200.entries.data(), kHalftoneTable1200.data());
  EXPECT_EQ(t1200.height, 32);
}

}  // namespace
