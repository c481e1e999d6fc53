// EngBitBlt: fills, every ternary raster operation on 1-bit bitmaps, refusals.
#include <gtest/gtest.h>

#include "engine/eng_test_util.h"

namespace rh5k::engine::test {
namespace {

constexpr ULONG kErrorNotSupported = 50;

BOOL Blt(const Surface& dst, const Surface* src, RECTL rect, POINTL from, BRUSHOBJ* brush, ROP4 rop4,
         CLIPOBJ* clip = nullptr, XLATEOBJ* xlate = nullptr) {
  return EngBitBlt(dst.obj(), src ? src->obj() : nullptr, nullptr, clip, xlate, &rect, &from, nullptr, brush,
                   nullptr, rop4);
}

TEST(EngBitBlt, SolidFillsStayInsideClipAndBitmap) {
  struct Case {
    ULONG format;
    ROP4 rop;
    ULONG brush;
    std::uint32_t want;
  };
  const Case cases[] = {
      {BMF_1BPP, ROP4_PATCOPY, 0, 0},          {BMF_1BPP, ROP4_PATCOPY, 1, 1},
      {BMF_1BPP, ROP4_BLACKNESS, 1, 0},        {BMF_1BPP, ROP4_WHITENESS, 0, 1},
      {BMF_8BPP, ROP4_PATCOPY, 0x5A, 0x5A},    {BMF_8BPP, ROP4_WHITENESS, 0, 0xFF},
      {BMF_24BPP, ROP4_PATCOPY, 0x123456, 0x123456}, {BMF_24BPP, ROP4_BLACKNESS, 0, 0},
      {BMF_24BPP, ROP4_WHITENESS, 0, 0xFFFFFF}, {BMF_4BPP, ROP4_WHITENESS, 0, 0xF},
      {BMF_16BPP, ROP4_WHITENESS, 0, 0x7FFF},  {BMF_32BPP, ROP4_PATCOPY, 0xABCDEF, 0xABCDEF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.format << " rop " << std::hex << c.rop);
    Surface s = MakeBitmap(37, 9, c.format);
    FillNoise(s, 3);
    Surface before = MakeBitmap(37, 9, c.format);
    FillNoise(before, 3);
    BRUSHOBJ brush;
    brush.iSolidColor = c.brush;
    CLIPOBJ clip = RectClip({-5, 2, 30, 7});
    ASSERT_TRUE(Blt(s, nullptr, {3, -4, 60, 8}, {0, 0}, &brush, c.rop, &clip));
    for (LONG y = 0; y < 9; ++y)
      for (LONG x = 0; x < 37; ++x) {
        const bool inside = x >= 3 && x < 30 && y >= 2 && y < 7;
        ASSERT_EQ(Pixel(s, x, y), inside ? c.want : Pixel(before, x, y)) << x << "," << y;
      }
  }
}

// Every raster operation of pattern, source and destination on 1-bit
// bitmaps, against the operation's truth table bit by bit.
TEST(EngBitBlt, EveryTernaryOperationOnOneBitBitmaps) {
  Surface src = MakeBitmap(70, 3, BMF_1BPP);
  FillNoise(src, 11);
  for (ULONG rop3 = 0; rop3 < 256; ++rop3) {
    for (ULONG pattern : {0u, 1u}) {
      SCOPED_TRACE(testing::Message() << "rop3 " << std::hex << rop3 << " pattern " << pattern);
      Surface dst = MakeBitmap(70, 3, BMF_1BPP);
      FillNoise(dst, 12);
      Surface before = MakeBitmap(70, 3, BMF_1BPP);
      FillNoise(before, 12);
      BRUSHOBJ brush;
      brush.iSolidColor = pattern;
      // Odd edges and a source offset of another bit phase.
      ASSERT_TRUE(Blt(dst, &src, {3, 0, 61, 3}, {8, 0}, &brush, rop3 | rop3 << 8));
      for (LONG y = 0; y < 3; ++y)
        for (LONG x = 0; x < 70; ++x) {
          const int d = Bit(before, x, y);
          int want = d;
          if (x >= 3 && x < 61) want = (rop3 >> (pattern << 2 | Bit(src, x + 5, y) << 1 | d)) & 1;
          ASSERT_EQ(Bit(dst, x, y), want) << x << "," << y;
        }
    }
  }
}

TEST(EngBitBlt, ColourSourceMeetsOneBitDestination) {
  // Source AND destination (0x88), the source taken at 1 bit by its grey level.
  Surface src = MakeBitmap(4, 1, BMF_24BPP);
  SetRgb(src, 0, 0, 0xFFFFFF);
  SetRgb(src, 1, 0, 0x000000);
  SetRgb(src, 2, 0, 0x00FF00);  // grey 149: white
  SetRgb(src, 3, 0, 0xFF0000);  // grey 76: black
  Surface dst = MakeBitmap(4, 1, BMF_1BPP);
  FillBytes(dst, 0xFF);
  ASSERT_TRUE(Blt(dst, &src, {0, 0, 4, 1}, {0, 0}, nullptr, 0x8888));
  EXPECT_EQ(Picture(dst), ".#.#\n");

  // A plain source copy goes through EngCopyBits and its translation.
  Surface mono = MakeBitmap(4, 1, BMF_1BPP);
  Row(mono, 0)[0] = 0xA0;  // .#.#
  Surface colour = MakeBitmap(4, 1, BMF_24BPP);
  const ULONG table[2] = {0x0000FF, 0x00FF00};
  XLATEOBJ xlate;
  xlate.flXlate = XO_TABLE;
  xlate.cEntries = 2;
  xlate.pulXlate = table;
  ASSERT_TRUE(Blt(colour, &mono, {0, 0, 4, 1}, {0, 0}, nullptr, ROP4_SRCCOPY, nullptr, &xlate));
  EXPECT_EQ(Rgb(colour, 0, 0), 0x00FF00u);
  EXPECT_EQ(Rgb(colour, 1, 0), 0x0000FFu);
}

TEST(EngBitBlt, WhatIsNotOfferedFailsAndDrawsNothing) {
  Surface mono = MakeBitmap(16, 2, BMF_1BPP);
  Surface colour = MakeBitmap(16, 2, BMF_24BPP);
  FillBytes(mono, 0x5A);
  FillBytes(colour, 0x5A);
  BRUSHOBJ pattern;  // not solid, and not an engine brush the engine could draw itself
  struct Case {
    const Surface* dst;
    const Surface* src;
    BRUSHOBJ* brush;
    ROP4 rop;
  };
  const Case cases[] = {
      {&mono, nullptr, &pattern, ROP4_PATCOPY},
      {&mono, nullptr, nullptr, ROP4_PATCOPY},
      {&mono, &mono, nullptr, 0xCCAA},       // different background operation: needs a mask
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.rop);
    EngSetLastError(0);
    EXPECT_FALSE(Blt(*c.dst, c.src, {0, 0, 16, 2}, {0, 0}, c.brush, c.rop));
    EXPECT_EQ(EngGetLastError(), kErrorNotSupported);
  }
  for (LONG y = 0; y < 2; ++y) {
    EXPECT_EQ(Row(mono, y)[0], 0x5A);
    EXPECT_EQ(Row(colour, y)[0], 0x5A);
  }
  // The destination operation (0xAAAA) leaves everything as it is.
  EXPECT_TRUE(Blt(colour, nullptr, {0, 0, 16, 2}, {0, 0}, nullptr, 0xAAAA));
  EXPECT_EQ(Row(colour, 1)[47], 0x5A);
}

}  // namespace
}  // namespace rh5k::engine::test
