// Transparent copies, alpha blending, gradient fills and parallelogram blts.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/eng_test_util.h"
#include "hosts/engine/clip.h"

namespace rh5k::engine::test {
namespace {

// A 1-bit bitmap on a device with a halftone cell of cx x 1 thresholds.
struct HalftoneTarget {
  // Members are destroyed in reverse order of declaration, so the bitmap goes before the device it
  // is associated with.
  Device device;
  std::vector<BYTE> thresholds;
  Surface bitmap;
  HalftoneTarget(LONG cx, LONG cy, std::vector<BYTE> cell) : thresholds(std::move(cell)) {
    GDIINFO gdi;
    // The cell is one row as wide as the threshold list, and all three colour patterns point into
    // the same vector. Its storage must not be resized while the device may still read it.
    gdi.cxHTPat = ULONG(thresholds.size());
    gdi.cyHTPat = 1;
    gdi.pHTPatA = gdi.pHTPatB = gdi.pHTPatC = thresholds.data();
    SetDeviceInstance(device.get(), nullptr, gdi, DEVINFO{});
    // The association comes last, when the device already has its pattern, and is what ties the
    // bitmap to these thresholds.
    bitmap = MakeBitmap(cx, cy, BMF_1BPP);
    EngAssociateSurface(bitmap.handle(), device.get(), 0);
  }
};

// Doubles a 4 x 2 source onto 8 x 4 pixels, with a border and a clip around it, and compares the
// whole destination with a computed picture.
TEST(EngTransparentBlt, SkipsTheTransparentColourWhileStretching) {
  constexpr std::uint32_t kKey = 0x00FF00;
  Surface src = MakeBitmap(4, 2, BMF_24BPP);
  // The key sits in different columns of the two rows, so a mix-up of rows or columns shows up as
  // a wrong hole.
  const std::uint32_t colours[2][4] = {{0x112233, kKey, 0x445566, kKey}, {kKey, 0x778899, 0xAABBCC, 0xDDEEFF}};
  for (LONG y = 0; y < 2; ++y)
    for (LONG x = 0; x < 4; ++x) SetRgb(src, x, y, colours[y][x]);
  Surface dst = MakeBitmap(10, 6, BMF_24BPP);
  FillBytes(dst, 0x7F);
  // The clip ends at row 4 while the target rectangle runs to row 5, so the last stretched row
  // must stay untouched.
  CLIPOBJ clip = RectClip({0, 0, 10, 4});
  RECTL to{1, 1, 9, 5}, from{0, 0, 4, 2};
  ASSERT_TRUE(EngTransparentBlt(dst.obj(), src.obj(), &clip, nullptr, &to, &from, kKey, 0));
  for (LONG y = 0; y < 6; ++y)
    for (LONG x = 0; x < 10; ++x) {
      std::uint32_t want = 0x7F7F7F;
      if (x >= 1 && x < 9 && y >= 1 && y < 4) {
        // Undoes the doubling: pixel (5, 3) gives row (3 - 1) / 2 = 1 and column (5 - 1) / 2 = 2,
        // which is 0xAABBCC.
        const std::uint32_t c = colours[(y - 1) / 2][(x - 1) / 2];
        if (c != kKey) want = c;
      }
      ASSERT_EQ(Rgb(dst, x, y), want) << x << "," << y;
    }
}

// Blends three pixels over white and compares them with a floating-point model, once per format
// and alpha mode in the table.
TEST(EngAlphaBlend, ConstantAndPerPixelAlphaOnColourAndOneBit) {
  // Source pixels as 0xAARRGGBB (premultiplied where per-pixel alpha is used).
  const std::uint32_t source[3] = {0xFF204060, 0x80402000, 0x00000000};
  Surface src = MakeBitmap(3, 1, BMF_32BPP);
  // Stores the lowest byte first, so a pixel lies in memory as blue, green, red, alpha.
  for (LONG x = 0; x < 3; ++x)
    for (int k = 0; k < 4; ++k) Row(src, 0)[4 * x + k] = std::uint8_t(source[x] >> (8 * k));
  // With per-pixel alpha the source is already multiplied by its own alpha, so s is scaled by the
  // constant alone. Red 0x40 at alpha 0x80 and constant 200 over white gives 50.2 + 154.6, rounded
  // to 205. Without it, red 0x20 at constant 128 gives (32 * 128 + 255 * 127) / 255, rounded to
  // 143.
  auto blend = [](double s, double d, double a, double ca, bool perPixel) {
    return perPixel ? std::lround(s * ca / 255 + d * (1 - a * ca / 255 / 255)) : std::lround((s * ca + d * (255 - ca)) / 255);
  };
  struct Case {
    ULONG format;
    BYTE constant;
    bool perPixel;
  };
  const Case cases[] = {{BMF_24BPP, 128, false}, {BMF_24BPP, 255, true}, {BMF_32BPP, 200, true},
                        {BMF_1BPP, 128, false},  {BMF_1BPP, 255, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.format << " alpha " << int(c.constant) << " " << c.perPixel);
    Surface dst = MakeBitmap(3, 2, c.format);
    FillBytes(dst, 0xFF);  // white under everything
    BLENDOBJ b;
    b.BlendFunction.SourceConstantAlpha = c.constant;
    b.BlendFunction.AlphaFormat = c.perPixel ? AC_SRC_ALPHA : 0;
    // The rectangle covers the first of the two rows; the second is there to show that nothing is
    // written below it.
    RECTL to{0, 0, 3, 1}, from{0, 0, 3, 1};
    ASSERT_TRUE(EngAlphaBlend(dst.obj(), src.obj(), nullptr, nullptr, &to, &from, &b));
    for (LONG x = 0; x < 3; ++x) {
      const double a = source[x] >> 24;
      std::uint32_t rgb = 0;
      for (int shift : {0, 8, 16})
        rgb |= std::uint32_t(blend((source[x] >> shift) & 0xFF, 255, a, c.constant, c.perPixel)) << shift;
      if (c.format == BMF_1BPP) {
        // One-bit results go through the grey level of the blended colour. The opaque pixel
        // 0x204060 with constant 255 keeps its colour, has grey 58.08 and becomes 0; at constant
        // 128 it blends to grey 156.04 and becomes 1.
        const double grey = (299.0 * (rgb >> 16) + 587.0 * ((rgb >> 8) & 0xFF) + 114.0 * (rgb & 0xFF)) / 1000;
        EXPECT_EQ(Bit(dst, x, 0), grey >= 128 ? 1 : 0) << x;
      } else {
        // A difference of one level is accepted, since integer blending may round differently from
        // the model.
        for (int shift : {0, 8, 16})
          EXPECT_NEAR(double((Pixel(dst, x, 0) >> shift) & 0xFF), double((rgb >> shift) & 0xFF), 1) << x;
      }
    }
    // The mask drops the top byte, which is not part of the colour in a 32-bit pixel.
    EXPECT_EQ(Pixel(dst, 2, 1) & 0xFFFFFF, c.format == BMF_1BPP ? 1u : 0xFFFFFFu);  // below the rectangle
  }
  // Per-pixel alpha needs a 32-bit source.
  Surface rgb = MakeBitmap(3, 1, BMF_24BPP);
  Surface dst = MakeBitmap(3, 1, BMF_24BPP);
  BLENDOBJ b;
  b.BlendFunction.AlphaFormat = AC_SRC_ALPHA;
  RECTL r{0, 0, 3, 1};
  EXPECT_FALSE(EngAlphaBlend(dst.obj(), rgb.obj(), nullptr, nullptr, &r, &r, &b));
}

TEST(EngGradientFill, RectanglesAndTrianglesInColourAndHalftoned) {
  // Horizontal: red from 0 to 0x80 over 16 pixels, 8 levels a pixel.
  TRIVERTEX v[3];
  // Vertex colours have 16 bits a channel and the 8-bit level is the high byte, so the constant
  // blue 0x4000 appears as 0x40.
  v[0] = {0, 0, 0, 0, 0x4000, 0};
  v[1] = {16, 2, 0x8000, 0, 0x4000, 0};
  // Holds indexes into v, not coordinates, so the same value serves the vertical fill once the
  // vertices are replaced.
  GRADIENT_RECT rect{0, 1};
  Surface colour = MakeBitmap(16, 3, BMF_24BPP);
  ASSERT_TRUE(EngGradientFill(colour.obj(), nullptr, nullptr, v, 2, &rect, 1, nullptr, nullptr, GRADIENT_FILL_RECT_H));
  // Pixel 5, for example, is 8 * 5 = 0x28 red, hence 0x280040.
  for (LONG x = 0; x < 16; ++x) EXPECT_EQ(Rgb(colour, x, 1), std::uint32_t(8 * x) << 16 | 0x40) << x;
  // The lower edge y = 2 is exclusive, so this row keeps its initial zero.
  EXPECT_EQ(Rgb(colour, 5, 2), 0u);

  // Vertical on 1 bit, black to white down 8 rows, halftoned against a 2-cell pattern.
  HalftoneTarget mono(2, 8, {64, 160});
  v[0] = {0, 0, 0, 0, 0, 0};
  v[1] = {2, 8, 0xFF00, 0xFF00, 0xFF00, 0};
  // The origin moves the cell by one column: x = 0 is compared with 160 and x = 1 with 64.
  POINTL org{1, 0};
  ASSERT_TRUE(EngGradientFill(mono.bitmap.obj(), nullptr, nullptr, v, 2, &rect, 1, nullptr, &org, GRADIENT_FILL_RECT_V));
  for (LONG y = 0; y < 8; ++y)
    for (LONG x = 0; x < 2; ++x) {
      // The division truncates. Row 2 gives 63, just under 64, and row 5 gives 159, just under
      // 160, so a level rounded up or a shifted row tends to show.
      const int grey = 0xFF * y / 8;
      EXPECT_EQ(Bit(mono.bitmap, x, y), grey > mono.thresholds[(x + 1) % 2] ? 1 : 0) << x << "," << y;
    }

  // A triangle: pixels whose centres are inside take the weighted corner colours.
  v[0] = {0, 0, 0xFF00, 0, 0, 0};
  v[1] = {8, 0, 0, 0xFF00, 0, 0};
  v[2] = {0, 8, 0, 0, 0xFF00, 0};
  GRADIENT_TRIANGLE tri{0, 1, 2};
  Surface t = MakeBitmap(9, 9, BMF_24BPP);
  ASSERT_TRUE(EngGradientFill(t.obj(), nullptr, nullptr, v, 3, &tri, 1, nullptr, nullptr, GRADIENT_FILL_TRIANGLE));
  for (LONG y = 0; y < 9; ++y)
    for (LONG x = 0; x < 9; ++x) {
      const double cx = x + 0.5, cy = y + 0.5;
      // Centres exactly on the slanted edge count as inside: pixel (3, 4) has 3.5 + 4.5 = 8 and
      // must be painted.
      if (cx + cy > 8) {
        ASSERT_EQ(Rgb(t, x, y), 0u) << x << "," << y;
        continue;
      }
      // The weights of the three corners add up to one, so red is what green and blue leave. At
      // pixel (0, 0) green and blue are about 15.9 and red about 223.1.
      const double g = cx / 8 * 255, b = cy / 8 * 255, r = 255 - g - b;
      const std::uint32_t got = Rgb(t, x, y);
      EXPECT_NEAR(double(got >> 16), r, 1.5) << x << "," << y;
      EXPECT_NEAR(double((got >> 8) & 0xFF), g, 1.5) << x << "," << y;
      EXPECT_NEAR(double(got & 0xFF), b, 1.5) << x << "," << y;
    }

  // An index past the vertices fails before anything is drawn.
  GRADIENT_TRIANGLE bad[2] = {{0, 1, 2}, {0, 1, 3}};
  Surface untouched = MakeBitmap(9, 9, BMF_24BPP);
  EXPECT_FALSE(EngGradientFill(untouched.obj(), nullptr, nullptr, v, 3, bad, 2, nullptr, nullptr, GRADIENT_FILL_TRIANGLE));
  // The valid first triangle covers this pixel, so a zero here shows that the indexes were checked
  // before any drawing.
  EXPECT_EQ(Rgb(untouched, 0, 0), 0u);
}

TEST(EngPlgBlt, MapsOntoARotatedParallelogramAndHalftones) {
  // Source 2 x 2 (8-bit) turned a quarter: its x runs down, its y runs left,
  // each source pixel covering 2 x 2 destination pixels.
  Surface src = MakeBitmap(2, 2, BMF_8BPP);
  const std::uint8_t values[2][2] = {{10, 200}, {90, 250}};
  for (LONG y = 0; y < 2; ++y)
    for (LONG x = 0; x < 2; ++x) Row(src, y)[x] = values[y][x];
  // The coordinates are in sixteenths of a pixel. The corners are the images of the source's upper
  // left, upper right and lower left; the fourth follows as (1, 5).
  POINTFIX corners[3] = {{5 * 16, 1 * 16}, {5 * 16, 5 * 16}, {1 * 16, 1 * 16}};
  RECTL from{0, 0, 2, 2};
  Surface dst = MakeBitmap(7, 7, BMF_8BPP);
  FillBytes(dst, 1);
  ASSERT_TRUE(EngPlgBlt(dst.obj(), src.obj(), nullptr, nullptr, nullptr, nullptr, nullptr, corners, &from, nullptr,
                        COLORONCOLOR));
  // Maps a destination pixel back to its source value, or gives -1 outside the parallelogram.
  // Pixel (1, 1) reads values[1][0] = 90 and pixel (4, 1) reads values[0][0] = 10.
  auto expected = [&](LONG x, LONG y) -> int {
    if (x < 1 || x >= 5 || y < 1 || y >= 5) return -1;
    return values[(4 - x) / 2][(y - 1) / 2];
  };
  for (LONG y = 0; y < 7; ++y)
    for (LONG x = 0; x < 7; ++x) {
      const int want = expected(x, y);
      ASSERT_EQ(Row(dst, y)[x], want < 0 ? 1 : want) << x << "," << y;
    }

  // Onto 1 bit in HALFTONE mode: each grey against the device's cell.
  HalftoneTarget mono(7, 7, {100, 220});
  ASSERT_TRUE(EngPlgBlt(mono.bitmap.obj(), src.obj(), nullptr, nullptr, nullptr, nullptr, nullptr, corners, &from,
                        nullptr, HALFTONE));
  for (LONG y = 0; y < 7; ++y)
    for (LONG x = 0; x < 7; ++x) {
      const int want = expected(x, y);
      ASSERT_EQ(Bit(mono.bitmap, x, y), want < 0 ? 0 : want > mono.thresholds[x % 2] ? 1 : 0) << x << "," << y;
    }
}

}  // namespace
}  // namespace rh5k::engine::test
