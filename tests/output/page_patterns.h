// Page images for the stream tests: 1-bit, most significant bit leftmost,
// 1 = black, lines of (width + 7) / 8 bytes.
#pragma once
#include <cstdint>
#include <random>
#include <vector>

namespace rh5k::test {

inline std::size_t LineBytes(std::uint32_t width) { return (width + 7) / 8; }

// Lines of "text": rows of glyph-sized blocks with word gaps, blank leading
// between the rows, deterministic for a seed.
inline std::vector<std::uint8_t> TextLikePage(std::uint32_t width, std::uint32_t height,
                                              std::uint32_t seed = 1) {
  const std::size_t bpl = LineBytes(width);
  std::vector<std::uint8_t> page(bpl * height, 0);
  std::mt19937 rng(seed);
  constexpr std::uint32_t kRow = 40, kGlyphHeight = 24, kGlyphWidth = 14, kGap = 4;
  for (std::uint32_t top = 8; top + kGlyphHeight < height; top += kRow) {
    for (std::uint32_t left = 16; left + kGlyphWidth < width; left += kGlyphWidth + kGap) {
      if (rng() % 7 == 0) continue;  // a space between words
      const std::uint32_t glyph = rng();
      for (std::uint32_t y = 0; y < kGlyphHeight; ++y)
        for (std::uint32_t x = 0; x < kGlyphWidth; ++x)
          if ((glyph >> ((x * 3 + y * 5) % 31)) & 1) {
            const std::uint32_t px = left + x, py = top + y;
            page[py * bpl + px / 8] |= static_cast<std::uint8_t>(0x80u >> (px % 8));
          }
    }
  }
  // Padding bits stay clear, as the pipeline leaves them.
  if (width % 8)
    for (std::uint32_t y = 0; y < height; ++y)
      page[y * bpl + bpl - 1] &= static_cast<std::uint8_t>(0xFF00u >> (width % 8));
  return page;
}

}  // namespace rh5k::test
