#include "pipeline/rotate.h"

#include <array>
#include <cstring>

#include "foundation/bits.h"
#include "foundation/log.h"

namespace {

constexpr std::uint32_t kBlock = 8;
constexpr std::uint8_t kWhite = 0xFF;

// kSpread[j][n]: the four target bytes (one per source column, leftmost in the
// lowest byte) that nibble n of block line j (0 = the block's bottom line)
// sets, each at bit 7 - j.
constexpr std::array<std::array<std::uint32_t, 16>, kBlock> MakeSpread() {
  std::array<std::array<std::uint32_t, 16>, kBlock> table{};
  for (std::uint32_t j = 0; j < kBlock; ++j)
    for (std::uint32_t n = 0; n < 16; ++n)
      for (std::uint32_t k = 0; k < 4; ++k)
        if (n & (0x8u >> k)) table[j][n] |= (0x80u >> j) << (8 * k);
  return table;
}
constexpr auto kSpread = MakeSpread();

}  // namespace

bool Band_Rotate90(std::span<const std::uint8_t> source, std::span<std::uint8_t> target,
                   std::uint32_t sourceLineBytes, std::uint32_t targetLineBytes,
                   std::uint32_t width, std::uint32_t height, int direction) {
  LOG_FUNCTION();
  LOG_Print(1, "dir = %d", direction);
  const std::uint64_t needSource = std::uint64_t{sourceLineBytes} * height;
  const std::uint64_t needTarget = std::uint64_t{targetLineBytes} * width;
  if (sourceLineBytes < BytesPerLine1bpp(width) || targetLineBytes < BytesPerLine1bpp(height) ||
      source.size() < needSource || target.size() < needTarget) {
    LOG_Print(kLogLevelError, "buffer too small for %u x %u", width, height);
    return false;
  }
  std::memset(target.data(), kWhite, needTarget);
  const std::uint32_t columnBytes = BytesPerLine1bpp(width);
  const std::uint32_t groups = (height + kBlock - 1) / kBlock;
  for (std::uint32_t g = 0; g < groups; ++g) {
    // Target column byte g holds source lines height-1-8g (bit 7) upwards.
    const auto bottom = static_cast<std::int64_t>(height) - 1 - static_cast<std::int64_t>(kBlock * g);
    for (std::uint32_t c = 0; c < columnBytes; ++c) {
      std::uint32_t left = 0, right = 0;  // target bytes of columns 8c..8c+3, 8c+4..8c+7
      std::uint32_t white = 0;            // bits of lines above the image stay white
      for (std::uint32_t j = 0; j < kBlock; ++j) {
        const std::int64_t y = bottom - j;
        if (y < 0) {
          white |= 0x80u >> j;
          continue;
        }
        const std::uint8_t b = source[static_cast<std::size_t>(y) * sourceLineBytes + c];
        left |= kSpread[j][b >> 4];
        right |= kSpread[j][b & 0x0F];
      }
      const std::uint32_t lines = std::min(kBlock, width - kBlock * c);
      for (std::uint32_t k = 0; k < lines; ++k) {
        const std::uint32_t word = k < 4 ? left : right;
        const auto byte = static_cast<std::uint8_t>((word >> (8 * (k % 4))) | white);
        target[std::size_t{kBlock * c + k} * targetLineBytes + g] = byte;
      }
    }
  }
  LOG_Print(1, "Out");
  return true;
}
