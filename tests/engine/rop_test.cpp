// Ternary raster operations: every operation against its truth table on 1-bit
// and colour bitmaps, pattern brushes aligned to the brush origin, complex
// clips and a source that is the destination itself.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "engine/eng_test_util.h"
#include "hosts/engine/brush.h"
#include "hosts/engine/clip.h"

namespace rh5k::engine::test {
namespace {

BOOL Blt(const Surface& dst, const Surface* src, RECTL rect, POINTL from, BRUSHOBJ* brush, POINTL* org,
         ULONG rop3, CLIPOBJ* clip = nullptr) {
  return EngBitBlt(dst.obj(), src ? src->obj() : nullptr, nullptr, clip, nullptr, &rect, &from, nullptr, brush,
                   org, rop3 | rop3 << 8);
}

// The operation's result for one bit of each operand.
int Truth(ULONG rop3, int p, int s, int d) { return (rop3 >> (p << 2 | s << 1 | d)) & 1; }

// Bitwise on every bit of a byte: how the operation acts on a colour channel.
std::uint32_t TruthBytes(ULONG rop3, std::uint32_t p, std::uint32_t s, std::uint32_t d, int bytes) {
  std::uint32_t out = 0;
  for (int bit = 0; bit < 8 * bytes; ++bit)
    out |= std::uint32_t(Truth(rop3, (p >> bit) & 1, (s >> bit) & 1, (d >> bit) & 1)) << bit;
  return out;
}

int Mod8(LONG v) { return ((v % 8) + 8) % 8; }

std::array<BYTE, 8> NoiseRows(std::uint32_t seed) {
  std::array<BYTE, 8> rows{};
  for (std::uint32_t i = 0; i < 8; ++i) rows[i] = Noise(seed + i);
  return rows;
}

TEST(EngRop, EveryOperationOnOneBitBitmapsWithAPatternBrush) {
  const std::array<BYTE, 8> rows = NoiseRows(40);
  Brush brush = Brush::Pattern(rows, 0x000000, 0xFFFFFF);  // 1 bits white
  POINTL org{5, 2};
  Surface src = MakeBitmap(70, 5, BMF_1BPP);
  FillNoise(src, 11);
  Surface before = MakeBitmap(70, 5, BMF_1BPP);
  FillNoise(before, 12);
  bool seen[8] = {};
  for (ULONG rop3 = 0; rop3 < 256; ++rop3) {
    SCOPED_TRACE(testing::Message() << "rop3 " << std::hex << rop3);
    Surface dst = MakeBitmap(70, 5, BMF_1BPP);
    FillNoise(dst, 12);
    // Odd edges on both sides, the source at another bit phase.
    ASSERT_TRUE(Blt(dst, &src, {3, 0, 61, 5}, {8, 0}, brush.obj(), &org, rop3));
    for (LONG y = 0; y < 5; ++y)
      for (LONG x = 0; x < 70; ++x) {
        const int d = Bit(before, x, y);
        int want = d;
        if (x >= 3 && x < 61) {
          const int p = (rows[Mod8(y - org.y)] >> (7 - Mod8(x - org.x))) & 1;
          const int s = Bit(src, x + 5, y);
          seen[p << 2 | s << 1 | d] = true;
          want = Truth(rop3, p, s, d);
        }
        ASSERT_EQ(Bit(dst, x, y), want) << x << "," << y;
      }
  }
  for (bool combination : seen) EXPECT_TRUE(combination);
}

TEST(EngRop, EveryOperationActsOnTheBitsOfEachColourChannel) {
  constexpr std::uint32_t kColour0 = 0x0F33A5, kColour1 = 0xF0CC5A;
  Brush brush = Brush::Pattern(NoiseRows(7), kColour0, kColour1);
  const std::array<BYTE, 8> rows = NoiseRows(7);
  POINTL org{-3, 1};
  Surface src = MakeBitmap(12, 3, BMF_24BPP);
  FillNoise(src, 21);
  for (ULONG format : {BMF_24BPP, BMF_32BPP}) {
    Surface before = MakeBitmap(12, 3, format);
    FillNoise(before, 22);
    for (ULONG rop3 = 0; rop3 < 256; ++rop3) {
      SCOPED_TRACE(testing::Message() << "format " << format << " rop3 " << std::hex << rop3);
      Surface dst = MakeBitmap(12, 3, format);
      FillNoise(dst, 22);
      ASSERT_TRUE(Blt(dst, &src, {1, 0, 11, 3}, {2, 0}, brush.obj(), &org, rop3));
      for (LONG y = 0; y < 3; ++y)
        for (LONG x = 0; x < 12; ++x) {
          const std::uint32_t d = Pixel(before, x, y);
          std::uint32_t want = d;
          if (x >= 1 && x < 11) {
            const int bit = (rows[Mod8(y - org.y)] >> (7 - Mod8(x - org.x))) & 1;
            // The 32-bit pixel's top byte is no colour: written as 0 (the
            // destination operation writes nothing at all).
            if (rop3 != 0xAA) want = TruthBytes(rop3, bit ? kColour1 : kColour0, Rgb(src, x + 1, y), d, 3);
          }
          ASSERT_EQ(Pixel(dst, x, y), want) << x << "," << y;
        }
    }
  }
}

// Operations through a complex clip whose rectangles were given overlapping,
// with the source on the destination itself shifted every way: each pixel is
// drawn once, from the source as it was before the call.
TEST(EngRop, OverlappingSourceAndComplexClip) {
  struct Case {
    ULONG format;
    ULONG rop3;
    LONG dx, dy;
  };
  const Case cases[] = {
      {BMF_1BPP, 0x66, 3, 1},   {BMF_1BPP, 0x66, -5, -1}, {BMF_1BPP, 0xCC, 9, 0},
      {BMF_1BPP, 0xCC, -1, 2},  {BMF_24BPP, 0x66, 2, 1},  {BMF_24BPP, 0xCC, -3, -2},
  };
  Clip clip;
  ASSERT_TRUE(clip.SetRects({{2, 1, 20, 4}, {10, 2, 30, 7}, {0, 6, 5, 8}}));
  ASSERT_EQ(clip.obj()->iDComplexity, DC_COMPLEX);
  auto inside = [](LONG x, LONG y) {
    return (x >= 2 && x < 20 && y >= 1 && y < 4) || (x >= 10 && x < 30 && y >= 2 && y < 7) ||
           (x >= 0 && x < 5 && y >= 6 && y < 8);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.format << " rop " << std::hex << c.rop3 << std::dec
                                    << " shift " << c.dx << "," << c.dy);
    Surface s = MakeBitmap(33, 9, c.format);
    FillNoise(s, 5);
    Surface before = MakeBitmap(33, 9, c.format);
    FillNoise(before, 5);
    const RECTL rect{1, 0, 32, 9};
    ASSERT_TRUE(Blt(s, &s, rect, {rect.left - c.dx, rect.top - c.dy}, nullptr, nullptr, c.rop3, clip.obj()));
    for (LONG y = 0; y < 9; ++y)
      for (LONG x = 0; x < 33; ++x) {
        const LONG sx = x - c.dx, sy = y - c.dy;
        const bool drawn = x >= rect.left && x < rect.right && inside(x, y) && sx >= 0 && sx < 33 && sy >= 0 && sy < 9;
        std::uint32_t want = Pixel(before, x, y);
        if (drawn) want = c.rop3 == 0xCC ? Pixel(before, sx, sy) : Pixel(before, sx, sy) ^ want;
        ASSERT_EQ(Pixel(s, x, y), want) << x << "," << y;
      }
  }
}

TEST(EngRop, PatternBrushesTheEngineDidNotMakeAreRefused) {
  Surface s = MakeBitmap(16, 2, BMF_1BPP);
  BRUSHOBJ foreign;  // not solid, not the engine's
  foreign.pvRbrush = &foreign;
  EngSetLastError(0);
  EXPECT_FALSE(Blt(s, nullptr, {0, 0, 16, 2}, {0, 0}, &foreign, nullptr, 0xF0));
  EXPECT_EQ(EngGetLastError(), 50u);
  // An operation that does not read the pattern needs no brush.
  EXPECT_TRUE(Blt(s, nullptr, {0, 0, 16, 2}, {0, 0}, nullptr, nullptr, 0x55));
  EXPECT_EQ(Row(s, 1)[1], 0xFF);
}

}  // namespace
}  // namespace rh5k::engine::test
