// Sheet grids, cell sizes and frame lines of N-up sheets.
#include <array>
#include <cmath>
#include <utility>

#include "foundation/log.h"
#include "pipeline/nup.h"

namespace {

constexpr int kPortrait = 1;
constexpr DWORD kLowResolution = 300;
constexpr DWORD kHighResolution = 1200;
constexpr std::array<std::uint8_t, 4> kDash300 = {0xFF, 0xFF, 0x00, 0x00};
constexpr std::array<std::uint8_t, 8> kDash600 = {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00};
constexpr std::array<std::uint8_t, 16> kDash1200 = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

bool IsSquare(DWORD nup) { return nup == 1 || nup == 4 || nup == 9 || nup == 16; }

// Rounds rather than truncates, so a root a hair below 3 still gives 3.
DWORD SquareSide(DWORD nup) { return static_cast<DWORD>(std::lround(std::sqrt(nup))); }

// Zero and negative sizes give 0 before the conversion to unsigned; 1000 becomes 992.
DWORD AlignDown(int value) {
  return value <= 0 ? 0 : static_cast<DWORD>(value) / kNupCellAlign * kNupCellAlign;
}

}  // namespace

// 6-up follows 2-up: portrait pages stand side by side on a sideways sheet
// (3 columns by 2 rows, turned before output), landscape pages are stacked
// on an upright sheet (2 columns by 3 rows). Allocation and placement both
// use this one grid, which is also what the 6-up page orders assume.
NupGrid NUP_GetGrid(DWORD nup, int orientation) {
  // Any orientation other than 1 is treated as landscape.
  const bool portrait = orientation == kPortrait;
  if (IsSquare(nup)) return {SquareSide(nup), SquareSide(nup)};
  if (nup == 2) return portrait ? NupGrid{2, 1} : NupGrid{1, 2};
  if (nup == 6) return portrait ? NupGrid{3, 2} : NupGrid{2, 3};
  return {};
}

// Divides the portrait paper first and swaps the sides where the page lies across it. For 2-up on
// 4800 x 6800 the upright cell is 4800 x 3400, aligned to 4800 x 3392; portrait data gets 3392 x
// 4800. Rounding goes down throughout, so the cells together do not exceed the area.
NupCellSize NUP_GetCellSize(DWORD nup, int orientation, int xPhy, int yPhy) {
  const bool portrait = orientation == kPortrait;
  int width = 0, height = 0;
  if (IsSquare(nup)) {
    const int d = static_cast<int>(SquareSide(nup));
    width = xPhy / d;
    height = yPhy / d;
    // Landscape data uses the paper sideways: 4-up on 4800 x 6400 gives 3200 x 2400 instead of
    // 2400 x 3200.
    if (!portrait) std::swap(width, height);
  } else if (nup == 2 || nup == 6) {
    // The upright sheet of landscape data; portrait data turns it.
    const int rows = nup == 2 ? 2 : 3;
    const int columns = nup == 2 ? 1 : 2;
    width = xPhy / columns;
    height = yPhy / rows;
    if (portrait) std::swap(width, height);
  } else {
    return {};
  }
  return {AlignDown(width), AlignDown(height)};
}

std::span<const std::uint8_t> NUP_DashPattern(DWORD resolution) {
  // The pattern doubles with the resolution, so a dash prints at the same length at 300, 600 and
  // 1200. Other values get the middle pattern.
  if (resolution == kLowResolution) return kDash300;
  if (resolution == kHighResolution) return kDash1200;
  return kDash600;
}

void NUP_DrawHorzLine(DWORD resolution, std::uint8_t* line, DWORD width, DWORD border) {
  if (line == nullptr || (border != NUP_BORDER_SOLID && border != NUP_BORDER_DASH)) return;
  const std::span<const std::uint8_t> pattern = NUP_DashPattern(resolution);
  const DWORD wholeBytes = width / 8;
  const DWORD restBits = width % 8;
  const bool dashed = border == NUP_BORDER_DASH;
  // Overwrites whole bytes, where 0 bits are black. Pattern bytes go in as pixels, so their set
  // bits are the white gaps; NUP_DrawVertLine reads set bits as black instead.
  for (DWORD i = 0; i < wholeBytes; ++i) line[i] = dashed ? pattern[i % pattern.size()] : 0x00;
  if (restBits) {
    // Selects the pixels of the last, partial byte: width 19 leaves three, so 0xE0, and the other
    // five bits keep their value.
    const auto lead = static_cast<std::uint8_t>(0xFF00u >> restBits);
    const std::uint8_t bits = dashed ? pattern[wholeBytes % pattern.size()] : 0x00;
    line[wholeBytes] = static_cast<std::uint8_t>((line[wholeBytes] & ~lead) | (bits & lead));
  }
}

void NUP_DrawVertLine(DWORD resolution, std::uint8_t* image, DWORD x, int height, DWORD lineBytes,
                      DWORD y, DWORD border) {
  LOG_Print(1, "xS = %d", static_cast<int>(x));
  LOG_Print(1, "h = %d", height);
  LOG_Print(1, "deltaBytes = %d", static_cast<int>(lineBytes));
  LOG_Print(1, "yPos = %d", static_cast<int>(y));
  if (height <= 0) {
    LOG_Print(1, "h <= 0!");
    return;
  }
  // A column outside the line would land in a later line: 100 bytes a line allow x up to 799.
  if (image == nullptr || x / 8 >= lineBytes) return;
  const auto mask = static_cast<std::uint8_t>(0x80u >> (x % 8));
  LOG_Print(1, "vertical line mask = %x", mask);
  const std::span<const std::uint8_t> pattern = NUP_DashPattern(resolution);
  // Each pattern bit stands for one line here, so 4 bytes repeat after 32 lines.
  const std::size_t period = pattern.size() * 8;
  std::uint8_t* at = image + std::size_t{y} * lineBytes + x / 8;
  if (border == NUP_BORDER_SOLID) {
    LOG_Print(1, "NUP_BORDER_SOLID");
    // Clearing one bit blackens the pixel and leaves its seven neighbours alone.
    for (int k = 0; k < height; ++k, at += lineBytes) *at &= static_cast<std::uint8_t>(~mask);
  } else if (border == NUP_BORDER_DASH) {
    LOG_Print(1, "NUP_BORDER_DASH");
    for (int k = 0; k < height; ++k, at += lineBytes) {
      const std::size_t bit = static_cast<std::size_t>(k) % period;
      // Gaps are left untouched, so the page shows through them.
      if (pattern[bit / 8] & (0x80u >> (bit % 8))) *at &= static_cast<std::uint8_t>(~mask);
    }
  }
}
