// Built-in threshold tables of the halftone. A grey pixel of line y, column x
// is compared with entry (y mod height, x mod width), rows stored one after
// the other.
#pragma once
#include <array>
#include <cstdint>
#include <span>

inline constexpr int kHalftoneTable600Side = 128;
inline constexpr int kHalftoneTable1200Side = 32;

// 600 dpi: an 8 x 8 clustered-dot cell repeated 16 x 16 times, each copy
// shifted by at most 4 so the copies add grey levels between the cell's 64.
extern const std::array<std::uint8_t, kHalftoneTable600Side * kHalftoneTable600Side>
    kHalftoneTable600;
// 1200 dpi: a 16 x 16 cell repeated 2 x 2, copies shifted by at most 7.
extern const std::array<std::uint8_t, kHalftoneTable1200Side * kHalftoneTable1200Side>
    kHalftoneTable1200;

// The entry of every cell when halftoning is switched off: a plain threshold.
inline constexpr std::uint8_t kPlainThresholdEntry = 128;

struct HalftoneTableView {
  std::span<const std::uint8_t> entries;
  int width = 0;
  int height = 0;
};

// The table of a resolution: the 600 dpi table at 600 dpi, the 1200 dpi table
// at any other.
HalftoneTableView BuiltInHalftoneTable(int resolution);
