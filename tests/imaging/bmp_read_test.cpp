/*
 * Checks BMP reading from bytes in memory with ParseBmp and from disk with ReadBmpFile, together
 * with writing, line flipping and single-pixel access. EncodeBmp supplies a good file, With and
 * Cut spoil it in one spot, and the parser must answer with a fixed return code and error text.
 * The disk tests write under root_ and read the result back, so writer and reader are held against
 * each other. Lines are compared in the order they have in the file.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bmp_files.h"
#include "imaging/bmp_format.h"
#include "imaging/bmp_read.h"
#include "support/log_capture.h"
#include "support/test_root.h"

namespace rh5k::test {
namespace {

// 8-bit 3 x 2 picture; file line 0 is the bottom line.
Bytes SmallGrey() { return EncodeBmp(Spec(8, 3, 2, {{1, 2, 3}, {4, 5, 6}}, GreyPalette(), 256)); }

// Stores the value low byte first, as BMP headers do, so 0xFFFFFFF0 at offset 14 becomes F0 FF FF
// FF. The file is taken by value and the caller's copy survives. The patched bytes must lie inside
// the file, since no bounds are checked here.
Bytes With(Bytes file, size_t offset, std::uint32_t value, int bytes = 4) {
  for (int i = 0; i < bytes; ++i) file[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
  return file;
}

// A size above the present one would append zeros instead of cutting.
Bytes Cut(Bytes file, size_t size) {
  file.resize(size);
  return file;
}

// The code is -5 where the data ends too early and -3 where a header value is refused.
struct DamageCase {
  const char* name;
  Bytes file;
  int rc;
  const char* error;
};

class ParseDamageTest : public ::testing::TestWithParam<DamageCase> {};

TEST_P(ParseDamageTest, RefusedWithReason) {
  const auto& c = GetParam();
  BmpImage image;
  std::string error;
  EXPECT_EQ(ParseBmp(c.file, image, error), c.rc);
  EXPECT_EQ(error, c.error);
}

// The good file has 14 + 40 bytes of headers, a 1024-byte table and 2 lines of 4 bytes. So 53
// bytes end one short of the headers, and height 3 asks for 12 bytes of lines where 8 exist. A
// pixel offset of 0xFFFFFFFF plus those 8 bytes would wrap to 7 in 32-bit sums and seem to fit,
// yet must give -5.
INSTANTIATE_TEST_SUITE_P(
    Headers, ParseDamageTest,
    ::testing::Values(
        DamageCase{"Empty", {}, -5, "fread fail!"},
        DamageCase{"HeadersCut", Cut(SmallGrey(), 53), -5, "fread fail!"},
        DamageCase{"NotBm", With(SmallGrey(), 0, 'X', 1), -3, "not a BMP file!"},
        DamageCase{"WidthZero", With(SmallGrey(), 18, 0), -3, "w or h error!"},
        DamageCase{"TopDown", With(SmallGrey(), 22, static_cast<std::uint32_t>(-2)), -3, "w or h error!"},
        DamageCase{"Huge", With(SmallGrey(), 18, 0x7FFFFFFF), -3, "w or h error!"},
        DamageCase{"DepthSeven", With(SmallGrey(), 28, 7, 2), -3, "line bytes error!"},
        DamageCase{"Compressed", With(SmallGrey(), 30, 1), -3, "compression not supported!"},
        DamageCase{"ShortInfoHeader", With(SmallGrey(), 14, 12), -3, "info header size error!"},
        DamageCase{"InfoHeaderPastEnd", With(SmallGrey(), 14, 0xFFFFFFF0u), -5, "fread fail!"},
        DamageCase{"PixelsPastEnd", With(SmallGrey(), 10, 0xFFFFFFFFu), -5, "fread fail!"},
        DamageCase{"LinesCut", Cut(SmallGrey(), SmallGrey().size() - 1), -5, "fread fail!"},
        DamageCase{"TallerThanData", With(SmallGrey(), 22, 3), -5, "fread fail!"},
        // No table at all though the depth needs one.
        DamageCase{"TableMissing", EncodeBmp(Spec(8, 1, 1, {{0}})), -5, "fread fail!"}),
    [](const auto& info) { return std::string(info.param.name); });

// Three 8-bit pixels take 3 bytes and are padded to 4; the pad byte stays in pixels.
TEST(ParseTest, TakesLinesTableAndResolution) {
  BmpImage image;
  std::string error;
  ASSERT_EQ(ParseBmp(SmallGrey(), image, error), 1) << error;
  EXPECT_EQ(image.headers.width, 3);
  EXPECT_EQ(image.lineBytes, 4u);
  EXPECT_EQ(image.colorTable.size(), 1024u);
  EXPECT_EQ(image.dpi, 600);
  EXPECT_EQ(image.pixels, (Bytes{1, 2, 3, 0, 4, 5, 6, 0}));
}

// Entries 256 to 299 hold 9s, so pixels wrongly read from just behind the 256 kept entries would
// give 9, not 7.
TEST(ParseTest, ColoursUsedBeyondTheDepthKeepsTheFirst256) {
  Bytes palette = GreyPalette();
  palette.resize(300 * 4, 9);
  BmpImage image;
  std::string error;
  ASSERT_EQ(ParseBmp(EncodeBmp(Spec(8, 1, 1, {{7}}, palette, 300)), image, error), 1) << error;
  EXPECT_EQ(image.colorTable.size(), 1024u);
  EXPECT_EQ(image.pixels[0], 7);
}

// One bit per pixel allows two colours, 8 bytes of table. Nine pixels spill into a second byte,
// where pixel 8 is the high bit.
TEST(ParseTest, ZeroColoursUsedMeansTheWholeTable) {
  Bytes palette{0, 0, 0, 0, 255, 255, 255, 0};
  BmpImage image;
  std::string error;
  ASSERT_EQ(ParseBmp(EncodeBmp(Spec(1, 9, 1, {{0x80, 0x80}}, palette, 0)), image, error), 1) << error;
  EXPECT_EQ(image.colorTable, palette);
  EXPECT_EQ(BmpGetPixel(image.Line(0), 1, 0), 1u);
  EXPECT_EQ(BmpGetPixel(image.Line(0), 1, 8), 1u);
  EXPECT_EQ(BmpGetPixel(image.Line(0), 1, 1), 0u);
}

class ReadFileTest : public RootTest {};

TEST_F(ReadFileTest, WrittenLinesAndTableReadBack) {
  // 4-bit, 5 x 3: 3 bytes a line unpadded, 4 padded.
  const Bytes lines{0x01, 0x23, 0x40, 0, 0x56, 0x78, 0x90, 0, 0xAB, 0xCD, 0xE0, 0};
  const Bytes table{1, 2, 3, 0, 4, 5, 6, 0};
  iBitmap bitmap;
  const std::string path = root_.file("data.bmp");
  ASSERT_EQ(iBitmap_CreateBMPWithData(bitmap, path, 4, 300, 5, 3, lines, table), 1);
  // Offset 10 says where the lines start: 14 + 40 + 16 x 4 = 118. Offset 46 holds the number of
  // colours.
  const Bytes file = ReadFile(path);
  EXPECT_EQ(LeAt(file, 10), 118u);  // the table is padded to 16 entries
  EXPECT_EQ(LeAt(file, 46), 16u);
  BmpImage image;
  ASSERT_EQ(ReadBmpFile(path, image), 1);
  EXPECT_EQ(image.pixels, lines);
  EXPECT_EQ(image.dpi, 300);
  EXPECT_EQ(Bytes(image.colorTable.begin(), image.colorTable.begin() + 8), table);
  EXPECT_EQ(BmpGetPixel(image.Line(2), 4, 4), 0xEu);
}

// The first call has 7 bytes where 2 lines of 4 are due. The second has its 8 bytes right, which
// leaves the table as the one fault.
TEST_F(ReadFileTest, DataOfTheWrongLengthIsRefused) {
  iBitmap bitmap;
  EXPECT_EQ(iBitmap_CreateBMPWithData(bitmap, root_.file("x.bmp"), 8, 600, 3, 2, Bytes(7, 0)), -3);
  EXPECT_EQ(iBitmap_CreateBMPWithData(bitmap, root_.file("x.bmp"), 1, 600, 3, 2, Bytes(8, 0),
                                      Bytes(12, 0)),
            -3);  // three entries for a 1-bit picture
}

// ReadBmpFile hands back only a code, so the parser's reason has to reach the log.
TEST_F(ReadFileTest, FailuresAreLogged) {
  LogCapture log;
  BmpImage image;
  EXPECT_EQ(ReadBmpFile("", image), -7);
  EXPECT_EQ(ReadBmpFile(root_.file("missing.bmp"), image), -4);
  WriteFile(root_.file("bad.bmp"), With(SmallGrey(), 18, 0));
  EXPECT_EQ(ReadBmpFile(root_.file("bad.bmp"), image), -3);
  EXPECT_TRUE(log.Contains("w or h error!")) << log.All();
}

// With 3 lines of 2 bytes the middle line keeps its place; with 4 lines of 1 byte two pairs change
// places.
TEST(FlipTest, ExchangesLinesAroundTheMiddle) {
  Bytes odd{1, 1, 2, 2, 3, 3};
  iBitmap_FlipVertical(odd, 3, 2);
  EXPECT_EQ(odd, (Bytes{3, 3, 2, 2, 1, 1}));
  Bytes even{1, 2, 3, 4};
  iBitmap_FlipVertical(even, 4, 1);
  EXPECT_EQ(even, (Bytes{4, 3, 2, 1}));
}

// Two lines of 2 bytes need 4 and only 3 are there. A line length of 0 leaves nothing to move.
TEST(FlipTest, ShortBufferIsLeftAlone) {
  Bytes buffer{1, 2, 3};
  iBitmap_FlipVertical(buffer, 2, 2);
  EXPECT_EQ(buffer, (Bytes{1, 2, 3}));
  iBitmap_FlipVertical(buffer, 3, 0);
  EXPECT_EQ(buffer, (Bytes{1, 2, 3}));
}

struct PixelCase {
  int depth;
  size_t x;
  std::uint32_t value;
  Bytes line;  // after setting pixel x of a zero line
};

// At 1 bit, pixel 9 is the second-highest bit of byte 1, hence 0x40; at 4 bits, pixel 3 is the low
// nibble of byte 1. Deeper pixels are stored low byte first. Setting 0 afterwards must clear the
// old bits, which merely OR-ing a value in would not do.
TEST(PixelTest, SetAndGetAtEveryDepth) {
  const PixelCase cases[] = {
      {1, 9, 1, {0x00, 0x40, 0, 0}},       {4, 3, 0xA, {0x00, 0x0A, 0, 0}},
      {8, 2, 0x7F, {0, 0, 0x7F, 0}},       {16, 1, 0x1234, {0, 0, 0x34, 0x12}},
      {24, 1, 0x030201, {0, 0, 0, 1, 2, 3}}, {32, 0, 0x04030201, {1, 2, 3, 4}},
  };
  for (const auto& c : cases) {
    Bytes line(c.line.size(), 0);
    BmpSetPixel(line, c.depth, c.x, c.value);
    EXPECT_EQ(line, c.line) << c.depth;
    EXPECT_EQ(BmpGetPixel(line, c.depth, c.x), c.value) << c.depth;
    BmpSetPixel(line, c.depth, c.x, 0);
    EXPECT_EQ(line, Bytes(c.line.size(), 0)) << c.depth;
  }
}

}  // namespace
}  // namespace rh5k::test
