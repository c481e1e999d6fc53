#include "imaging/halftone_tables.h"

#include <algorithm>

namespace {

constexpr int kCell600Side = 8;
// Low entries turn black first: the two black dots grow from 3 and 6, the
// white ones shrink towards 254 and 248.
constexpr std::array<std::uint8_t, kCell600Side * kCell600Side> kCell600 = {
    67,  51,  59,  114, 190, 206, 198, 143,  //
    35,  3,   19,  98,  222, 254, 238, 159,  //
    43,  11,  27,  106, 214, 246, 230, 151,  //
    91,  75,  83,  122, 166, 182, 174, 135,  //
    185, 200, 192, 137, 69,  54,  62,  117,  //
    216, 248, 232, 153, 38,  6,   22,  101,  //
    208, 240, 224, 145, 46,  14,  30,  109,  //
    161, 177, 169, 129, 93,  77,  85,  125,
};

// Shift of each copy of the 600 dpi cell, by copy row and column mod 4: a
// dispersed order, so neighbouring copies never share a shift.
constexpr int kCopyShiftSide600 = 4;
constexpr std::array<int, kCopyShiftSide600 * kCopyShiftSide600> kCopyShift600 = {
    0,  -3, 1, -4,  //
    -2, 3,  -1, 2,  //
    1,  -4, 0, -3,  //
    -1, 2,  -2, 3,
};
constexpr int kTable600Min = 0;
constexpr int kTable600Max = 254;

constexpr int kCell1200Side = 16;
// Lines come in near-identical pairs, so a dot grows by two lines at a time
// as at 600 dpi, with twice the steps across.
constexpr std::array<std::uint8_t, kCell1200Side * kCell1200Side> kCell1200 = {
    255, 255, 251, 239, 134, 127, 5,   5,   1,   1,   2,   1,   7,   6,   158, 151,  //
    254, 255, 249, 241, 131, 129, 4,   6,   1,   2,   1,   1,   6,   7,   155, 153,  //
    236, 232, 216, 192, 168, 93,  69,  45,  29,  25,  41,  65,  89,  172, 196, 220,  //
    237, 233, 217, 193, 169, 94,  70,  46,  30,  26,  42,  66,  90,  173, 197, 221,  //
    144, 140, 136, 132, 128, 97,  101, 105, 109, 113, 117, 121, 125, 156, 152, 148,  //
    145, 141, 137, 133, 129, 98,  102, 106, 110, 114, 118, 122, 126, 157, 153, 149,  //
    17,  21,  37,  61,  85,  160, 184, 208, 224, 228, 212, 188, 164, 81,  57,  33,   //
    18,  22,  38,  62,  86,  161, 185, 209, 225, 229, 213, 189, 165, 82,  58,  34,   //
    7,   3,   11,  51,  75,  182, 206, 246, 254, 250, 242, 202, 178, 79,  55,  15,   //
    8,   4,   12,  52,  76,  183, 207, 247, 255, 251, 243, 203, 179, 80,  56,  16,   //
    31,  27,  43,  67,  91,  174, 198, 222, 238, 234, 218, 194, 170, 95,  71,  47,   //
    32,  28,  44,  68,  92,  175, 199, 223, 239, 235, 219, 195, 171, 96,  72,  48,   //
    111, 115, 119, 123, 127, 158, 154, 150, 146, 142, 138, 134, 130, 99,  103, 107,  //
    112, 116, 120, 124, 128, 159, 155, 151, 147, 143, 139, 135, 131, 100, 104, 108,  //
    226, 230, 214, 190, 166, 83,  59,  35,  19,  23,  39,  63,  87,  162, 186, 210,  //
    227, 231, 215, 191, 167, 84,  60,  36,  20,  24,  40,  64,  88,  163, 187, 211,
};

constexpr int kCopyShiftSide1200 = 2;
constexpr std::array<int, kCopyShiftSide1200 * kCopyShiftSide1200> kCopyShift1200 = {
    0, 5,  //
    -7, 3,
};
constexpr int kTable1200Min = 1;
constexpr int kTable1200Max = 255;

// Tiles a cell over a square table, shifting each copy by its entry of the
// shift pattern and keeping the values in range.
template <int TableSide, int CellSide, int ShiftSide, size_t CellSize, size_t ShiftSize>
constexpr std::array<std::uint8_t, TableSide * TableSide> TileCell(
    const std::array<std::uint8_t, CellSize>& cell, const std::array<int, ShiftSize>& shifts,
    int minValue, int maxValue) {
  std::array<std::uint8_t, TableSide * TableSide> table{};
  for (int y = 0; y < TableSide; ++y) {
    for (int x = 0; x < TableSide; ++x) {
      const int copyRow = (y / CellSide) % ShiftSide;
      const int copyColumn = (x / CellSide) % ShiftSide;
      const int value = cell[(y % CellSide) * CellSide + x % CellSide] +
                        shifts[copyRow * ShiftSide + copyColumn];
      table[y * TableSide + x] = static_cast<std::uint8_t>(std::clamp(value, minValue, maxValue));
    }
  }
  return table;
}

}  // namespace

constinit const std::array<std::uint8_t, kHalftoneTable600Side * kHalftoneTable600Side>
    kHalftoneTable600 = TileCell<kHalftoneTable600Side, kCell600Side, kCopyShiftSide600>(
        kCell600, kCopyShift600, kTable600Min, kTable600Max);

constinit const std::array<std::uint8_t, kHalftoneTable1200Side * kHalftoneTable1200Side>
    kHalftoneTable1200 = TileCell<kHalftoneTable1200Side, kCell1200Side, kCopyShiftSide1200>(
        kCell1200, kCopyShift1200, kTable1200Min, kTable1200Max);

HalftoneTableView BuiltInHalftoneTable(int resolution) {
  constexpr int kStandardResolutionDpi = 600;
  if (resolution == kStandardResolutionDpi)
    return {kHalftoneTable600, kHalftoneTable600Side, kHalftoneTable600Side};
  return {kHalftoneTable1200, kHalftoneTable1200Side, kHalftoneTable1200Side};
}
