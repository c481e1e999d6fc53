/*
 * Checks that a small BMP is repeated from its top left corner to fill a target of any given size.
 * MakeSource writes a picture whose pixels follow the formula in Value, and ExpectTiled tiles it,
 * reads the target back and compares each pixel with the formula at the coordinates modulo the
 * source size. No second tiling routine is needed to know the right answer. A last test goes
 * through the return codes for bad arguments, paths and files.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bmp_files.h"
#include "imaging/bmp_read.h"
#include "imaging/bmp_tile.h"
#include "support/log_capture.h"
#include "support/test_root.h"

namespace rh5k::test {
namespace {

class TileTest : public RootTest {
 protected:
  // A picture whose pixel (x, y), top line 0, tells both coordinates apart.
  static std::uint32_t Value(int depth, int x, int y) {
    // Pixel (2, 1) gives 14 + 13 + 2 = 29: stored as 29 at 8 bits, 13 at 4 bits and 1 at 1 bit. At
    // 24 bits it becomes 0x1D5791, three different bytes, so swapped colour bytes show. A depth of
    // 32 must not come here, as the shift would be undefined.
    const std::uint32_t v = static_cast<std::uint32_t>(x * 7 + y * 13 + (x * y) % 5);
    return depth == 24 ? v * 0x010305u & 0xFFFFFFu : v & ((1u << depth) - 1);
  }

  std::string MakeSource(int depth, int width, int height) {
    const size_t lineBytes = BmpLineBytes(depth, width);
    Bytes lines(lineBytes * static_cast<size_t>(height), 0);
    for (int y = 0; y < height; ++y) {
      std::span<std::uint8_t> line(lines.data() + static_cast<size_t>(height - 1 - y) * lineBytes, lineBytes);
      for (int x = 0; x < width; ++x) BmpSetPixel(line, depth, static_cast<size_t>(x), Value(depth, x, y));
    }
    const std::string path = root_.file("source" + std::to_string(depth) + ".bmp");
    iBitmap bitmap;
    // EXPECT is used because ASSERT cannot return from a function that has a result.
    EXPECT_EQ(iBitmap_CreateBMPWithData(bitmap, path, depth, 300, width, height, lines), 1);
    return path;
  }

  void ExpectTiled(int depth, int sw, int sh, int tw, int th) {
    const std::string source = MakeSource(depth, sw, sh);
    const std::string target = root_.file("tiled.bmp");
    iBitmap bitmap;
    ASSERT_EQ(iBitmap_BMPTiledImage(bitmap, source, target, tw, th), 1);
    BmpImage image;
    ASSERT_EQ(ReadBmpFile(target, image), 1);
    // The size is asserted before the loops, which rely on it to index lines and pixels.
    ASSERT_EQ(image.headers.width, tw);
    ASSERT_EQ(image.headers.height, th);
    EXPECT_EQ(image.headers.bitCount, depth);
    EXPECT_EQ(image.dpi, 300);
    for (int y = 0; y < th; ++y) {
      const auto line = image.Line(static_cast<size_t>(th - 1 - y));
      for (int x = 0; x < tw; ++x)
        ASSERT_EQ(BmpGetPixel(line, depth, static_cast<size_t>(x)), Value(depth, x % sw, y % sh))
            << "depth " << depth << " at " << x << "," << y;
    }
  }
};

TEST_F(TileTest, PartialTileAtTheBottomAndRepeatedColumns) {
  // 70 = 2 x 30 + 10: the bottom 10 lines are the source's top 10.
  ExpectTiled(8, 100, 30, 250, 70);
}

// Eleven pixels end inside a byte at 1 and 4 bits, so the second tile starts there too and whole
// bytes cannot simply be copied. At 24 bits a source line has 33 bytes and 3 of padding, which
// must not land between tiles.
TEST_F(TileTest, EveryCreatableDepthKeepsItsPixels) {
  for (int depth : {1, 4, 16, 24}) ExpectTiled(depth, 11, 5, 29, 12);
}

// The top lines stand last in the source file, so taking its first 3 lines would fail.
TEST_F(TileTest, SmallerTargetTakesTheTopLeftCorner) { ExpectTiled(8, 20, 20, 7, 3); }

TEST_F(TileTest, Failures) {
  LogCapture log;
  iBitmap bitmap;
  const std::string source = MakeSource(8, 4, 4);
  const std::string target = root_.file("t.bmp");
  // Bad arguments give -7, a file that cannot be opened -4, data that ends early -5 and an
  // unsuitable header -3.
  EXPECT_EQ(iBitmap_BMPTiledImage(bitmap, "", target, 4, 4), -7);
  EXPECT_EQ(iBitmap_BMPTiledImage(bitmap, source, "", 4, 4), -7);
  EXPECT_EQ(iBitmap_BMPTiledImage(bitmap, source, target, 0, 4), -7);
  EXPECT_EQ(iBitmap_BMPTiledImage(bitmap, source, target, 4, -1), -7);
  EXPECT_EQ(iBitmap_BMPTiledImage(bitmap, root_.file("missing.bmp"), target, 4, 4), -4);
  EXPECT_EQ(iBitmap_BMPTiledImage(bitmap, source, root_.file("no/dir/t.bmp"), 4, 4), -4);
  Bytes cut = ReadFile(source);
  // Thirty bytes end inside the 54 bytes of headers.
  cut.resize(30);
  WriteFile(root_.file("cut.bmp"), cut);
  EXPECT_EQ(iBitmap_BMPTiledImage(bitmap, root_.file("cut.bmp"), target, 4, 4), -5);
  // Pixel lines missing behind intact headers.
  Bytes shortLines = ReadFile(source);
  shortLines.resize(shortLines.size() - 5);
  WriteFile(root_.file("short.bmp"), shortLines);
  EXPECT_EQ(iBitmap_BMPTiledImage(bitmap, root_.file("short.bmp"), target, 4, 4), -5);
  WriteFile(root_.file("32.bmp"), EncodeBmp(Spec(32, 1, 1, {{1, 2, 3, 4}})));
  EXPECT_EQ(iBitmap_BMPTiledImage(bitmap, root_.file("32.bmp"), target, 4, 4), -3);
  WriteFile(root_.file("w0.bmp"), EncodeBmp(Spec(8, 0, 1, {{}}, GreyPalette(), 256)));
  EXPECT_EQ(iBitmap_BMPTiledImage(bitmap, root_.file("w0.bmp"), target, 4, 4), -3);
  Bytes rle = ReadFile(source);
  rle[30] = 1;  // run-length lines would be tiled as garbage
  WriteFile(root_.file("rle.bmp"), rle);
  EXPECT_EQ(iBitmap_BMPTiledImage(bitmap, root_.file("rle.bmp"), target, 4, 4), -3);
  EXPECT_TRUE(log.Contains("file name error!")) << log.All();
  EXPECT_TRUE(log.Contains("w or h error!")) << log.All();
  EXPECT_TRUE(log.Contains("fread fail!")) << log.All();
}

}  // namespace
}  // namespace rh5k::test
