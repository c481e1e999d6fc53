/*
 * Creates BMP files and checks the return code and the bytes that reach the disk. The layout cases
 * create one picture each at 600 dpi with 3 lines, compare the file length first, then the header
 * fields and the zeroed pixels. Single tests cover the grey colour tables, the conversion between
 * dpi and pixels a metre, and two refusals: -3 for a depth of 32 and -4 for a path whose directory
 * does not exist.
 */
#include <gtest/gtest.h>

#include <string>

#include "bmp_files.h"
#include "imaging/bmp_format.h"
#include "support/test_root.h"

namespace rh5k::test {
namespace {

// Lines are rounded up to 32 bits: 33 pixels at 1 bit need 8 bytes, and 9 pixels at 4 bits, 36
// bits, also need 8. The data offset is 54 plus 4 bytes a colour, as in 54 + 4 x 16 = 118.
struct LayoutCase {
  const char* name;
  int bitDepth;
  int width;
  size_t lineBytes;
  size_t dataOffset;
  std::uint32_t colorsUsed;
};

class CreateLayoutTest : public RootTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(CreateLayoutTest, HeadersTableAndZeroLines) {
  const auto& c = GetParam();
  const std::string path = root_.file("created.bmp");
  constexpr int kHeight = 3;
  iBitmap bitmap;
  ASSERT_EQ(iBitmap_CreateBMP(bitmap, path, c.bitDepth, 600, c.width, kHeight), 1);
  const Bytes file = ReadFile(path);
  ASSERT_EQ(file.size(), c.dataOffset + kHeight * c.lineBytes);
  EXPECT_EQ(LeAt(file, 0, 2), 0x4D42u);
  EXPECT_EQ(LeAt(file, 2), file.size());
  EXPECT_EQ(LeAt(file, 10), c.dataOffset);
  EXPECT_EQ(LeAt(file, 14), 40u);
  EXPECT_EQ(LeAt(file, 18), static_cast<std::uint32_t>(c.width));
  EXPECT_EQ(LeAt(file, 22), static_cast<std::uint32_t>(kHeight));
  EXPECT_EQ(LeAt(file, 28, 2), static_cast<std::uint32_t>(c.bitDepth));
  // The image size counts the padding of each line.
  EXPECT_EQ(LeAt(file, 34), kHeight * c.lineBytes);
  // 600 / 0.0254 = 23622.05, stored as a whole number.
  EXPECT_EQ(LeAt(file, 38), 23622u);
  EXPECT_EQ(LeAt(file, 46), c.colorsUsed);
  for (size_t i = c.dataOffset; i < file.size(); ++i) ASSERT_EQ(file[i], 0) << i;
}

INSTANTIATE_TEST_SUITE_P(Depths, CreateLayoutTest,
                         ::testing::Values(LayoutCase{"OneBitWidth1", 1, 1, 4, 62, 2},
                                           LayoutCase{"OneBitWidth33", 1, 33, 8, 62, 2},
                                           LayoutCase{"FourBit", 4, 9, 8, 118, 16},
                                           LayoutCase{"EightBit", 8, 5, 8, 1078, 256},
                                           LayoutCase{"SixteenBit", 16, 3, 8, 54, 0},
                                           LayoutCase{"TwentyFourBit", 24, 2, 8, 54, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

class CreateTest : public RootTest {};

TEST_F(CreateTest, ColourTablesAreGreyRamps) {
  iBitmap bitmap;
  ASSERT_EQ(iBitmap_CreateBMP(bitmap, root_.file("1.bmp"), 1, 600, 8, 1), 1);
  const Bytes one = ReadFile(root_.file("1.bmp"));
  EXPECT_EQ(Bytes(one.begin() + 54, one.begin() + 62), (Bytes{0, 0, 0, 0, 255, 255, 255, 0}));

  ASSERT_EQ(iBitmap_CreateBMP(bitmap, root_.file("4.bmp"), 4, 600, 8, 1), 1);
  const Bytes four = ReadFile(root_.file("4.bmp"));
  // Entries rise by 16, but the last is 255 and not 240, so the highest index is full white.
  EXPECT_EQ(four[54 + 4 * 1], 16);
  EXPECT_EQ(four[54 + 4 * 14], 224);
  EXPECT_EQ(four[54 + 4 * 15], 255);
}

TEST_F(CreateTest, ResolutionRoundTrips) {
  // Both results need rounding to nearest: 23622 x 0.0254 is 599.9988 and 11811 x 0.0254 is
  // 299.9994, which truncation would turn into 599 and 299.
  EXPECT_EQ(BmpPelsPerMeterFromDpi(600), 23622);
  EXPECT_EQ(BmpDpiFromPelsPerMeter(23622), 600);
  EXPECT_EQ(BmpDpiFromPelsPerMeter(BmpPelsPerMeterFromDpi(300)), 300);
  EXPECT_EQ(BmpDpiFromPelsPerMeter(2835), 72);  // 72.009
}

TEST_F(CreateTest, ThirtyTwoBitsCannotBeCreated) {
  iBitmap bitmap;
  EXPECT_EQ(iBitmap_CreateBMP(bitmap, root_.file("32.bmp"), 32, 600, 4, 4), -3);
}

TEST_F(CreateTest, MissingDirectoryCannotBeCreated) {
  iBitmap bitmap;
  EXPECT_EQ(iBitmap_CreateBMP(bitmap, root_.file("no/such/dir/x.bmp"), 8, 600, 4, 4), -4);
}

}  // namespace
}  // namespace rh5k::test
