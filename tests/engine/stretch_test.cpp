// EngStretchBlt: nearest-neighbour stretching and halftoning with the
// device's pattern.
#include <gtest/gtest.h>

#include <vector>

#include "engine/eng_test_util.h"

namespace rh5k::engine::test {
namespace {

BOOL Stretch(const Surface& dst, const Surface& src, RECTL dest, RECTL from, ULONG mode,
             POINTL* org = nullptr, CLIPOBJ* clip = nullptr) {
  return EngStretchBlt(dst.obj(), src.obj(), nullptr, clip, nullptr, nullptr, org, &dest, &from, nullptr, mode);
}

// A device that announced a halftone cell, and a 1-bit bitmap associated with it.
struct HalftoneTarget {
  Device device;
  Surface bitmap;
  HalftoneTarget(LONG cx, LONG cy, ULONG patCx, ULONG patCy, const std::vector<BYTE>& thresholds) {
    GDIINFO gdi;
    gdi.cxHTPat = patCx;
    gdi.cyHTPat = patCy;
    gdi.pHTPatA = gdi.pHTPatB = gdi.pHTPatC = thresholds.empty() ? nullptr : thresholds.data();
    gdi.ulHTPatternSize = HT_PATSIZE_USER;
    SetDeviceInstance(device.get(), nullptr, gdi, DEVINFO{});
    bitmap = MakeBitmap(cx, cy, BMF_1BPP);
    EngAssociateSurface(bitmap.handle(), device.get(), 0);
  }
};

TEST(EngStretchBlt, NearestNeighbourEnlargesShrinksAndMirrors) {
  Surface src = MakeBitmap(4, 4, BMF_8BPP);
  for (LONG y = 0; y < 4; ++y)
    for (LONG x = 0; x < 4; ++x) Row(src, y)[x] = std::uint8_t(10 * y + x);

  Surface big = MakeBitmap(8, 8, BMF_8BPP);
  ASSERT_TRUE(Stretch(big, src, {0, 0, 8, 8}, {0, 0, 4, 4}, COLORONCOLOR));
  for (LONG y = 0; y < 8; ++y)
    for (LONG x = 0; x < 8; ++x) ASSERT_EQ(Row(big, y)[x], 10 * (y / 2) + x / 2) << x << "," << y;

  // Halving takes the pixel under each centre: source 1 and 3.
  Surface small = MakeBitmap(2, 2, BMF_8BPP);
  ASSERT_TRUE(Stretch(small, src, {0, 0, 2, 2}, {0, 0, 4, 4}, COLORONCOLOR));
  EXPECT_EQ(Row(small, 0)[0], 11);
  EXPECT_EQ(Row(small, 0)[1], 13);
  EXPECT_EQ(Row(small, 1)[1], 33);

  // A destination with its edges swapped mirrors the picture.
  Surface mirrored = MakeBitmap(4, 4, BMF_8BPP);
  ASSERT_TRUE(Stretch(mirrored, src, {4, 0, 0, 4}, {0, 0, 4, 4}, COLORONCOLOR));
  EXPECT_EQ(Row(mirrored, 0)[0], 3);
  EXPECT_EQ(Row(mirrored, 2)[3], 20);

  // Colour to 1 bit without halftoning: the nearer of black and white.
  Surface colour = MakeBitmap(2, 1, BMF_24BPP);
  SetRgb(colour, 0, 0, 0x00FF00);
  SetRgb(colour, 1, 0, 0xFF0000);
  Surface mono = MakeBitmap(4, 1, BMF_1BPP);
  ASSERT_TRUE(Stretch(mono, colour, {0, 0, 4, 1}, {0, 0, 2, 1}, COLORONCOLOR));
  EXPECT_EQ(Picture(mono), "..##\n");
}

TEST(EngStretchBlt, SourceOutsideItsBitmapAndClipAreHonoured) {
  Surface src = MakeBitmap(4, 4, BMF_8BPP);
  FillBytes(src, 0x11);
  Surface dst = MakeBitmap(10, 10, BMF_8BPP);
  FillBytes(dst, 0xEE);
  // Source rectangle (-2,-2)-(6,6) over an 8x8 destination: only the middle has a source.
  CLIPOBJ clip = RectClip({0, 0, 10, 5});
  ASSERT_TRUE(Stretch(dst, src, {1, 1, 9, 9}, {-2, -2, 6, 6}, COLORONCOLOR, nullptr, &clip));
  for (LONG y = 0; y < 10; ++y)
    for (LONG x = 0; x < 10; ++x) {
      const bool drawn = x >= 3 && x < 7 && y >= 3 && y < 5;
      ASSERT_EQ(Row(dst, y)[x], drawn ? 0x11 : 0xEE) << x << "," << y;
    }
  EXPECT_FALSE(Stretch(dst, src, {0, 0, 4, 4}, {0, 0, 4, 4}, 0));
  EXPECT_FALSE(Stretch(dst, src, {0, 0, 4, 4}, {0, 0, 4, 4}, 5));
  EXPECT_TRUE(Stretch(dst, src, {0, 0, 0, 4}, {0, 0, 4, 4}, COLORONCOLOR));  // nothing to draw
}

// Grey 120 against the cell {50 150 / 130 100}: white where 120 is above.
TEST(EngStretchBlt, HalftoneFollowsTheDevicesPatternExactly) {
  const std::vector<BYTE> cell = {50, 150, 130, 100};
  HalftoneTarget target(6, 2, 2, 2, cell);
  Surface grey = MakeBitmap(1, 1, BMF_8BPP);
  Row(grey, 0)[0] = 120;
  struct Case {
    POINTL org;
    const char* picture;
  };
  const Case cases[] = {
      {{0, 0}, ".#.#.#\n#.#.#.\n"},
      {{1, 0}, "#.#.#.\n.#.#.#\n"},
      {{0, 1}, "#.#.#.\n.#.#.#\n"},
      {{-3, 5}, ".#.#.#\n#.#.#.\n"},  // negative and large origins wrap around the cell
  };
  for (const Case& c : cases) {
    POINTL org = c.org;
    ASSERT_TRUE(Stretch(target.bitmap, grey, {0, 0, 6, 2}, {0, 0, 1, 1}, HALFTONE, &org));
    EXPECT_EQ(Picture(target.bitmap), c.picture) << org.x << "," << org.y;
  }
}

// The origin is where the cell's (0, 0) lies, as for a brush: a 3-wide cell
// tells that from the opposite direction.
TEST(EngStretchBlt, HalftoneCellStartsAtTheOrigin) {
  HalftoneTarget target(6, 1, 3, 1, {0, 255, 255});
  Surface grey = MakeBitmap(1, 1, BMF_8BPP);
  Row(grey, 0)[0] = 128;
  POINTL org{2, 7};
  ASSERT_TRUE(Stretch(target.bitmap, grey, {0, 0, 6, 1}, {0, 0, 1, 1}, HALFTONE, &org));
  EXPECT_EQ(Picture(target.bitmap), "##.##.\n");
}

TEST(EngStretchBlt, HalftoneGreyOfColourAndOfOneBitSources) {
  // Red is grey 76 and green 149: each against thresholds one below and at its level.
  const std::vector<BYTE> cell = {75, 76, 148, 149};
  HalftoneTarget target(4, 1, 4, 1, cell);
  Surface colour = MakeBitmap(4, 1, BMF_24BPP);
  SetRgb(colour, 0, 0, 0xFF0000);
  SetRgb(colour, 1, 0, 0xFF0000);
  SetRgb(colour, 2, 0, 0x00FF00);
  SetRgb(colour, 3, 0, 0x00FF00);
  ASSERT_TRUE(Stretch(target.bitmap, colour, {0, 0, 4, 1}, {0, 0, 4, 1}, HALFTONE));
  EXPECT_EQ(Picture(target.bitmap), ".#.#\n");

  // The same through 32 bits per pixel.
  Surface wide = MakeBitmap(4, 1, BMF_32BPP);
  const std::uint32_t pixels[4] = {0xFF0000, 0xFF0000, 0x00FF00, 0x00FF00};
  for (LONG x = 0; x < 4; ++x)
    for (int b = 0; b < 4; ++b) Row(wide, 0)[4 * x + b] = std::uint8_t(pixels[x] >> (8 * b));
  ASSERT_TRUE(Stretch(target.bitmap, wide, {0, 0, 4, 1}, {0, 0, 4, 1}, HALFTONE));
  EXPECT_EQ(Picture(target.bitmap), ".#.#\n");

  // 1-bit sources are grey 0 and 255.
  Surface mono = MakeBitmap(4, 1, BMF_1BPP);
  Row(mono, 0)[0] = 0x50;  // #.#.
  ASSERT_TRUE(Stretch(target.bitmap, mono, {0, 0, 4, 1}, {0, 0, 4, 1}, HALFTONE));
  EXPECT_EQ(Picture(target.bitmap), "#.#.\n");
}

TEST(EngStretchBlt, WithoutAPatternTheThresholdIs128) {
  Surface grey = MakeBitmap(2, 1, BMF_8BPP);
  Row(grey, 0)[0] = 128;
  Row(grey, 0)[1] = 129;
  HalftoneTarget noPattern(2, 1, 0, 0, {});
  ASSERT_TRUE(Stretch(noPattern.bitmap, grey, {0, 0, 2, 1}, {0, 0, 2, 1}, HALFTONE));
  EXPECT_EQ(Picture(noPattern.bitmap), "#.\n");
  Surface unassociated = MakeBitmap(2, 1, BMF_1BPP);
  ASSERT_TRUE(Stretch(unassociated, grey, {0, 0, 2, 1}, {0, 0, 2, 1}, HALFTONE));
  EXPECT_EQ(Picture(unassociated), "#.\n");
  // A cell larger than the engine takes is ignored.
  std::vector<BYTE> huge(300 * 2, 0);
  HalftoneTarget tooLarge(2, 1, 300, 2, huge);
  ASSERT_TRUE(Stretch(tooLarge.bitmap, grey, {0, 0, 2, 1}, {0, 0, 2, 1}, HALFTONE));
  EXPECT_EQ(Picture(tooLarge.bitmap), "#.\n");
}

// A page halftoned in two bands, each told where the page's pattern origin
// lies in the band, is the page halftoned in one piece.
TEST(EngStretchBlt, BandsLineUpWithTheWholePage) {
  constexpr LONG kWidth = 61, kHeight = 90;
  std::vector<BYTE> cell(4 * 3);
  for (std::size_t i = 0; i < cell.size(); ++i) cell[i] = BYTE(20 * i + 7);
  Surface src = MakeBitmap(37, 53, BMF_24BPP);
  FillNoise(src, 21);
  const RECTL from{0, 0, 37, 53};

  HalftoneTarget whole(kWidth, kHeight, 4, 3, cell);
  POINTL zero{0, 0};
  ASSERT_TRUE(Stretch(whole.bitmap, src, {0, 0, kWidth, kHeight}, from, HALFTONE, &zero));

  for (LONG split : {37, 45, 1}) {
    SCOPED_TRACE(split);
    const LONG bandTop[2] = {0, split};
    const LONG bandHeight[2] = {split, kHeight - split};
    for (int b = 0; b < 2; ++b) {
      HalftoneTarget band(kWidth, bandHeight[b], 4, 3, cell);
      POINTL org{0, -bandTop[b]};
      ASSERT_TRUE(Stretch(band.bitmap, src, {0, -bandTop[b], kWidth, kHeight - bandTop[b]}, from, HALFTONE, &org));
      for (LONG y = 0; y < bandHeight[b]; ++y)
        for (LONG x = 0; x < kWidth; ++x)
          ASSERT_EQ(Bit(band.bitmap, x, y), Bit(whole.bitmap, x, y + bandTop[b])) << x << "," << y;
    }
  }
}

// Colour pages are halftoned a row of sixteen pixels at a time when nothing
// is stretched: every one of the 2^24 colours takes the grey level
// (299 red + 587 green + 114 blue) / 1000, compared with every threshold, on
// destinations that start on and off a byte boundary.
TEST(EngStretchBlt, OneToOneColourHalftoneTakesEveryColoursGrey) {
  constexpr LONG kSide = 4096;  // kSide * kSide colours
  constexpr ULONG kCell = 16;
  std::vector<BYTE> cell(kCell * kCell);
  for (std::size_t i = 0; i < cell.size(); ++i) cell[i] = BYTE(i * 97 % 256);  // every level once
  Surface src = MakeBitmap(kSide, kSide, BMF_24BPP);
  for (LONG y = 0; y < kSide; ++y)
    for (LONG x = 0; x < kSide; ++x) {
      const std::uint32_t colour = std::uint32_t(y) * kSide + std::uint32_t(x);
      std::uint8_t* p = Row(src, y) + 3 * x;
      p[0] = std::uint8_t(colour);        // blue
      p[1] = std::uint8_t(colour >> 8);   // green
      p[2] = std::uint8_t(colour >> 16);  // red
    }
  for (const LONG left : {0, 5}) {
    SCOPED_TRACE(left);
    HalftoneTarget target(kSide, kSide, kCell, kCell, cell);
    POINTL org{0, 0};
    ASSERT_TRUE(Stretch(target.bitmap, src, {left, 0, kSide, kSide}, {0, 0, kSide - left, kSide}, HALFTONE, &org));
    std::size_t wrong = 0;
    for (LONG y = 0; y < kSide; ++y)
      for (LONG x = left; x < kSide; ++x) {
        const std::uint8_t* p = Row(src, y) + 3 * (x - left);
        const unsigned grey = (299u * p[2] + 587u * p[1] + 114u * p[0]) / 1000u;
        const bool white = grey > cell[std::size_t(y % kCell) * kCell + std::size_t(x % kCell)];
        wrong += Bit(target.bitmap, x, y) != white;
      }
    EXPECT_EQ(wrong, 0u);
  }
}

TEST(EngStretchBlt, StretchOntoItsOwnSourceReadsTheOriginal) {
  Surface s = MakeBitmap(8, 1, BMF_8BPP);
  for (LONG x = 0; x < 8; ++x) Row(s, 0)[x] = std::uint8_t(x);
  ASSERT_TRUE(Stretch(s, s, {0, 0, 8, 1}, {0, 0, 4, 1}, COLORONCOLOR));
  const std::vector<std::uint8_t> row(Row(s, 0), Row(s, 0) + 8);
  EXPECT_EQ(row, (std::vector<std::uint8_t>{0, 0, 1, 1, 2, 2, 3, 3}));
}

}  // namespace
}  // namespace rh5k::engine::test
