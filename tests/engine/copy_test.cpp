// EngCopyBits: offsets, clipping, conversion between formats, overlap.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "engine/eng_test_util.h"
#include "hosts/engine/clip.h"

namespace rh5k::engine::test {
namespace {

// Copies and checks every pixel of the destination against the plain rule:
// inside the destination, the clip and the source, pixel (x, y) takes source
// pixel (x - dest.left + from.x, y - dest.top + from.y); elsewhere it stays.
void CheckCopy(ULONG format, RECTL dest, POINTL from, const CLIPOBJ* clip) {
  SCOPED_TRACE(testing::Message() << "format " << format << " dest " << dest.left << "," << dest.top << ","
                                  << dest.right << "," << dest.bottom << " from " << from.x << "," << from.y);
  // The sizes differ, so the limits of source and destination are tested separately, and neither
  // width is a multiple of 8, so 1-bit rows end inside a byte.
  Surface src = MakeBitmap(41, 23, format);
  Surface dst = MakeBitmap(53, 31, format);
  FillNoise(src, 1);
  FillNoise(dst, 2);
  // The same seed as for dst makes this a record of the destination before the copy.
  Surface before = MakeBitmap(53, 31, format);
  FillNoise(before, 2);
  ASSERT_TRUE(EngCopyBits(dst.obj(), src.obj(), const_cast<CLIPOBJ*>(clip), nullptr, &dest, &from));
  for (LONG y = 0; y < 31; ++y) {
    for (LONG x = 0; x < 53; ++x) {
      // With dest at (13, 2) and from (3, 1), destination pixel (13, 2) reads source pixel (3, 1).
      const LONG sx = x - dest.left + from.x, sy = y - dest.top + from.y;
      bool inside = x >= dest.left && x < dest.right && y >= dest.top && y < dest.bottom && sx >= 0 &&
                    sx < 41 && sy >= 0 && sy < 23;
      // A trivial clip restricts nothing, whatever its bounds say; the other kinds passed here
      // count as their bounding rectangle.
      if (clip && clip->iDComplexity != DC_TRIVIAL) {
        const RECTL& c = clip->rclBounds;
        inside = inside && x >= c.left && x < c.right && y >= c.top && y < c.bottom;
      }
      const std::uint32_t want = inside ? Pixel(src, sx, sy) : Pixel(before, x, y);
      // A failed ASSERT leaves this helper but not the test that called it, so the later calls
      // still run; the trace tells which one failed.
      ASSERT_EQ(Pixel(dst, x, y), want) << "at " << x << "," << y;
    }
  }
}

// Runs the same set of rectangles through six pixel formats, chosen mainly for the bit positions
// they produce at 1 bit per pixel.
TEST(EngCopyBits, SameFormatHonoursOffsetsAndClip) {
  const CLIPOBJ rect = RectClip({7, 4, 30, 40});
  CLIPOBJ complex = RectClip({0, 10, 20, 20});
  complex.iDComplexity = DC_COMPLEX;  // taken as its bounds
  CLIPOBJ trivial = RectClip({0, 0, 1, 1});
  trivial.iDComplexity = DC_TRIVIAL;  // bounds not looked at
  for (ULONG format : {BMF_1BPP, BMF_4BPP, BMF_8BPP, BMF_16BPP, BMF_24BPP, BMF_32BPP}) {
    CheckCopy(format, {5, 3, 45, 23}, {0, 0}, nullptr);
    // Destination column 13 is bit 5 of its byte and source column 3 is bit 3, so 1-bit data has
    // to be shifted.
    CheckCopy(format, {13, 2, 40, 29}, {3, 1}, &rect);   // different bit phases
    // Columns 9 and 1 are both bit 1 of their byte, so no shift is needed, but the first byte is
    // partial. The last column, 49, would read source column 41 and stays as it was.
    CheckCopy(format, {9, 1, 50, 30}, {1, 0}, nullptr);  // one phase, not byte-aligned
    CheckCopy(format, {1, 0, 50, 31}, {6, 5}, &complex);
    // The rectangle is larger than the 41 x 23 source, so the right and bottom strips keep their
    // old pixels.
    CheckCopy(format, {0, 0, 53, 31}, {0, 0}, &trivial);
  }
}

// An engine clip of two rectangles: only their pixels change, also when a
// bitmap is copied onto itself and one rectangle reads what the other wrote.
TEST(EngCopyBits, EngineClipChangesItsRectanglesOnly) {
  // When the bitmap is copied onto itself the order of the rectangles matters: pixel (10, 8) of
  // the first reads (13, 10), which the second overwrites.
  Clip clip;
  ASSERT_TRUE(clip.SetRects({{2, 2, 20, 10}, {10, 9, 40, 25}}));
  const auto inClip = [](LONG x, LONG y) {
    return (x >= 2 && x < 20 && y >= 2 && y < 10) || (x >= 10 && x < 40 && y >= 9 && y < 25);
  };
  RECTL dest{0, 0, 53, 31};
  // The same size as dest, so the stretch has a scale of one and must give the same pixels as the
  // plain copy. It reaches 3 columns and 2 rows past the bitmap.
  RECTL source{3, 2, 56, 33};  // one-to-one, shifted: the copy reads below right
  POINTL from{3, 2};
  for (bool stretch : {false, true}) {
    for (bool self : {false, true}) {
      for (ULONG format : {BMF_1BPP, BMF_24BPP}) {
        SCOPED_TRACE(testing::Message() << (stretch ? "stretch" : "copy") << (self ? " onto itself" : "")
                                        << " format " << format);
        Surface src = MakeBitmap(53, 31, format);
        Surface other = MakeBitmap(53, 31, format);
        Surface before = MakeBitmap(53, 31, format);
        FillNoise(src, 1);
        FillNoise(other, 2);
        // The old destination content is the source's own noise when copying onto itself,
        // otherwise the other bitmap's.
        FillNoise(before, self ? 1 : 2);
        Surface& dst = self ? src : other;
        // Expected pixels come from this separate copy, because src itself is overwritten in the
        // self case.
        Surface original = MakeBitmap(53, 31, format);
        FillNoise(original, 1);
        ASSERT_TRUE(stretch ? EngStretchBlt(dst.obj(), src.obj(), nullptr, clip.obj(), nullptr, nullptr, nullptr,
                                            &dest, &source, nullptr, COLORONCOLOR)
                            : EngCopyBits(dst.obj(), src.obj(), clip.obj(), nullptr, &dest, &from));
        for (LONG y = 0; y < 31; ++y) {
          for (LONG x = 0; x < 53; ++x) {
            const bool copied = inClip(x, y) && x + 3 < 53 && y + 2 < 31;
            const std::uint32_t want = copied ? Pixel(original, x + 3, y + 2) : Pixel(before, x, y);
            ASSERT_EQ(Pixel(dst, x, y), want) << "at " << x << "," << y;
          }
        }
      }
    }
  }
}

TEST(EngCopyBits, RectanglesReachingOutsideAreClipped) {
  for (ULONG format : {BMF_1BPP, BMF_24BPP}) {
    // Both starts are -10, so the offsets cancel and pixel (0, 0) takes source pixel (0, 0).
    CheckCopy(format, {-10, -10, 1000, 1000}, {-10, -10}, nullptr);  // beyond every edge
    // Here pixel (0, 0) takes source pixel (10, 10), so trimming the destination edge must move
    // the source start with it.
    CheckCopy(format, {-10, -10, 1000, 1000}, {0, 0}, nullptr);
    // Six source columns, 35 to 40, and three rows, 20 to 22, remain; the rest of the rectangle is
    // left alone.
    CheckCopy(format, {30, 20, 60, 40}, {35, 20}, nullptr);           // source partly outside
    CheckCopy(format, {0, 0, 10, 10}, {100, 100}, nullptr);           // source wholly outside
    CheckCopy(format, {60, 40, 70, 50}, {0, 0}, nullptr);             // destination wholly outside
  }
  // Coordinates at the ends of the range do not overflow.
  Surface src = MakeBitmap(8, 8, BMF_1BPP);
  Surface dst = MakeBitmap(8, 8, BMF_1BPP);
  // The width of this rectangle does not fit a 32-bit signed integer, so differences have to be
  // formed in a wider type.
  RECTL huge{INT_MIN, INT_MIN, INT_MAX, INT_MAX};
  POINTL far{INT_MAX, INT_MAX};
  EXPECT_TRUE(EngCopyBits(dst.obj(), src.obj(), nullptr, nullptr, &huge, &far));
  // Both starts are INT_MIN, so the offsets cancel in exact arithmetic and pixel x reads source x.
  // The test asks for success here, not for particular pixels.
  POINTL nearStart{INT_MIN, INT_MIN};
  EXPECT_TRUE(EngCopyBits(dst.obj(), src.obj(), nullptr, nullptr, &huge, &nearStart));
}

// Checks the default black and white, a colour table, and the grey limit on the way back to 1 bit.
TEST(EngCopyBits, OneBitToColourAndBack) {
  Surface mono = MakeBitmap(16, 1, BMF_1BPP);
  Row(mono, 0)[0] = 0xA5;  // 1010 0101
  Row(mono, 0)[1] = 0x0F;
  Surface colour = MakeBitmap(16, 1, BMF_24BPP);
  RECTL rect{0, 0, 16, 1};
  POINTL origin{0, 0};
  ASSERT_TRUE(EngCopyBits(colour.obj(), mono.obj(), nullptr, nullptr, &rect, &origin));
  // Without a translation a set bit becomes white and a clear bit black.
  for (LONG x = 0; x < 16; ++x) EXPECT_EQ(Rgb(colour, x, 0), Bit(mono, x, 0) ? 0xFFFFFFu : 0u) << x;

  // Through a table: 0 -> red, 1 -> blue.
  const ULONG table[2] = {0xFF0000, 0x0000FF};
  XLATEOBJ xlate;
  xlate.flXlate = XO_TABLE;
  xlate.cEntries = 2;
  xlate.pulXlate = table;
  ASSERT_TRUE(EngCopyBits(colour.obj(), mono.obj(), nullptr, &xlate, &rect, &origin));
  // Pixel 0 is the top bit of 0xA5, a 1, and takes the second entry; pixel 1 is a 0 and takes the
  // first.
  EXPECT_EQ(Rgb(colour, 0, 0), 0x0000FFu);
  EXPECT_EQ(Rgb(colour, 1, 0), 0xFF0000u);

  // Colour to 1 bit: white from grey level 128 ((299 R + 587 G + 114 B) / 1000).
  struct Case {
    std::uint32_t rgb;
    int bit;
  };
  // The last two entries differ by one green level and show that 127.966 is not rounded up to 128.
  const Case cases[] = {
      {0x000000, 0}, {0xFFFFFF, 1}, {0x7F7F7F, 0}, {0x808080, 1},
      {0xFF0000, 0},  // red: 76
      {0x00FF00, 1},  // green: 149
      {0x0000FF, 0},  // blue: 29
      {0xFFFF00, 1},  // yellow: 225
      {0xFF00FF, 0},  // magenta: 105
      {0x00DA00, 0},  // 587 * 218 = 127966: 127
      {0x00DB00, 1},  // 587 * 219 = 128553: 128
  };
  constexpr LONG kCases = LONG(std::size(cases));
  Surface colours = MakeBitmap(kCases, 1, BMF_24BPP);
  Surface wide = MakeBitmap(kCases, 1, BMF_32BPP);
  for (LONG x = 0; x < kCases; ++x) {
    SetRgb(colours, x, 0, cases[x].rgb);
    // Writes the same colours as 32-bit pixels, low byte first, with the top byte zero, so both
    // sources must give the same bits.
    for (int b = 0; b < 4; ++b) Row(wide, 0)[4 * x + b] = std::uint8_t(cases[x].rgb >> (8 * b));
  }
  for (const Surface* source : {&colours, &wide}) {
    Surface out = MakeBitmap(kCases, 1, BMF_1BPP);
    RECTL all{0, 0, kCases, 1};
    ASSERT_TRUE(EngCopyBits(out.obj(), source->obj(), nullptr, nullptr, &all, &origin));
    for (LONG x = 0; x < kCases; ++x)
      EXPECT_EQ(Bit(out, x, 0), cases[x].bit) << std::hex << cases[x].rgb << " format " << source->obj()->iBitmapFormat;
  }
}

TEST(EngCopyBits, TableTranslatesIndexes) {
  Surface src = MakeBitmap(12, 2, BMF_1BPP);
  FillNoise(src, 5);
  Surface dst = MakeBitmap(12, 2, BMF_1BPP);
  // Swaps the two indexes, so the copy must flip each of the 24 pixels.
  const ULONG invert[2] = {1, 0};
  XLATEOBJ xlate;
  xlate.flXlate = XO_TABLE;
  xlate.cEntries = 2;
  xlate.pulXlate = invert;
  RECTL rect{0, 0, 12, 2};
  POINTL origin{0, 0};
  ASSERT_TRUE(EngCopyBits(dst.obj(), src.obj(), nullptr, &xlate, &rect, &origin));
  for (LONG y = 0; y < 2; ++y)
    for (LONG x = 0; x < 12; ++x) EXPECT_NE(Bit(dst, x, y), Bit(src, x, y));

  // 8-bit grey levels to 1 bit through a short table: indexes past its end keep their own grey.
  Surface grey = MakeBitmap(4, 1, BMF_8BPP);
  // The table still has two entries: level 0 becomes 1 and level 1 becomes 0. Levels 127 and 200
  // lie past its end and fall on either side of the limit 128, giving 0 and 1.
  const std::uint8_t levels[4] = {0, 1, 127, 200};
  std::copy(levels, levels + 4, Row(grey, 0));
  const ULONG shortTable[2] = {1, 0};
  xlate.pulXlate = shortTable;
  Surface mono = MakeBitmap(4, 1, BMF_1BPP);
  RECTL four{0, 0, 4, 1};
  ASSERT_TRUE(EngCopyBits(mono.obj(), grey.obj(), nullptr, &xlate, &four, &origin));
  // A clear bit is drawn as # and a set bit as a dot, so this reads 1, 0, 0, 1.
  EXPECT_EQ(Picture(mono), ".##.\n");

  // The flag and the count of 2 stay set, so the copy has to notice the null pointer itself and
  // refuse.
  xlate.pulXlate = nullptr;  // a table announced but missing
  EngSetLastError(0);
  EXPECT_FALSE(EngCopyBits(dst.obj(), src.obj(), nullptr, &xlate, &rect, &origin));
  EXPECT_EQ(EngGetLastError(), rh5k::platform::kErrorInvalidParameter);
}

// Moves a 30 x 8 block within one bitmap and expects the result of reading the whole block before
// writing any of it.
TEST(EngCopyBits, OverlappingCopyWithinOneBitmap) {
  for (ULONG format : {BMF_1BPP, BMF_24BPP}) {
    // The shifts go down right, up left, right and left. The last two stay in the same rows, where
    // the order of pixels within a row decides whether the source is overwritten too early.
    for (POINTL shift : {POINTL{3, 2}, POINTL{-3, -2}, POINTL{3, 0}, POINTL{-4, 0}}) {
      SCOPED_TRACE(testing::Message() << format << " shift " << shift.x << "," << shift.y);
      Surface s = MakeBitmap(40, 12, format);
      FillNoise(s, 9);
      Surface snapshot = MakeBitmap(40, 12, format);
      FillNoise(snapshot, 9);
      // With these shifts the block stays inside the 40 x 12 bitmap: columns run from 0 at the
      // least to 37 at the most and rows from 0 to 12.
      RECTL dest{4 + shift.x, 2 + shift.y, 34 + shift.x, 10 + shift.y};
      POINTL from{4, 2};
      ASSERT_TRUE(EngCopyBits(s.obj(), s.obj(), nullptr, nullptr, &dest, &from));
      for (LONG y = dest.top; y < dest.bottom; ++y)
        for (LONG x = dest.left; x < dest.right; ++x)
          ASSERT_EQ(Pixel(s, x, y), Pixel(snapshot, x - shift.x, y - shift.y)) << x << "," << y;
    }
  }
}

TEST(EngCopyBits, RefusesMissingOrReversedRectangles) {
  Surface src = MakeBitmap(8, 8, BMF_8BPP);
  Surface dst = MakeBitmap(8, 8, BMF_8BPP);
  POINTL origin{0, 0};
  // Its right edge 2 lies left of its left edge 6, which is an error, unlike an empty rectangle.
  RECTL reversed{6, 0, 2, 8};
  EngSetLastError(0);
  EXPECT_FALSE(EngCopyBits(dst.obj(), src.obj(), nullptr, nullptr, &reversed, &origin));
  EXPECT_EQ(EngGetLastError(), rh5k::platform::kErrorInvalidParameter);
  RECTL rect{0, 0, 8, 8};
  EXPECT_FALSE(EngCopyBits(dst.obj(), src.obj(), nullptr, nullptr, nullptr, &origin));
  EXPECT_FALSE(EngCopyBits(dst.obj(), src.obj(), nullptr, nullptr, &rect, nullptr));
  // Left equals right, so there is nothing to copy and the call still succeeds.
  RECTL empty{3, 3, 3, 8};
  EXPECT_TRUE(EngCopyBits(dst.obj(), src.obj(), nullptr, nullptr, &empty, &origin));
}

TEST(EngCopyBits, DrawingChangesTheUniquenessStamp) {
  Surface src = MakeBitmap(8, 8, BMF_8BPP);
  Surface dst = MakeBitmap(8, 8, BMF_8BPP);
  // Read before the copy, since drawing into the surface replaces the value in place.
  const ULONG before = dst.obj()->iUniq;
  RECTL rect{0, 0, 8, 8};
  POINTL origin{0, 0};
  ASSERT_TRUE(EngCopyBits(dst.obj(), src.obj(), nullptr, nullptr, &rect, &origin));
  EXPECT_NE(dst.obj()->iUniq, before);
}

}  // namespace
}  // namespace rh5k::engine::test
