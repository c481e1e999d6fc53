#include "imaging/gray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Colour tables: blue, green, red, reserved.
const Bytes kTwoColours = {0, 0, 0, 0, 255, 255, 255, 0};
const Bytes kRedGreenBlue = {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0};

struct PixelCase {
  const char* name;
  int bitDepth;
  int width;
  Bytes source;  // one line
  Bytes colorTable;
  Bytes expected;
};

class PixelTest : public ::testing::TestWithParam<PixelCase> {};

TEST_P(PixelTest, ConvertsOneLine) {
  const auto& c = GetParam();
  Bytes target(c.expected.size(), 0xEE);
  iBitmap bitmap;
  ASSERT_EQ(iBitmap_ImageToGray(bitmap, c.source, target, c.colorTable, c.width, 1,
                                static_cast<int>(c.source.size()), c.width, c.bitDepth),
            1);
  EXPECT_EQ(target, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Depths, PixelTest,
    ::testing::Values(
        // Pure red, green, blue, white, black (blue, green, red order).
        PixelCase{"Rgb24", 24, 5, Bytes{0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 0, 0, 0}, {},
                  Bytes{76, 135, 43, 255, 0}},
        // The fourth byte of each pixel is ignored.
        PixelCase{"Rgb32", 32, 2, Bytes{0, 0, 255, 99, 255, 255, 255, 0}, {}, Bytes{76, 255}},
        // 5-5-5 little-endian: red 31, white (all 31) reaches only 248.
        PixelCase{"Rgb555", 16, 3, Bytes{0x00, 0x7C, 0xFF, 0x7F, 0x1F, 0x00}, {}, Bytes{74, 248, 42}},
        // First pixel in the high bit; the colour table is not consulted.
        PixelCase{"OneBitOddWidth", 1, 10, Bytes{0b1010'0000, 0b1100'0000}, {},
                  Bytes{255, 0, 255, 0, 0, 0, 0, 0, 255, 255}},
        // High nibble first; index 3 lies past the three-entry table and is black.
        PixelCase{"FourBit", 4, 5, Bytes{0x01, 0x23, 0x10}, kRedGreenBlue, Bytes{76, 135, 43, 0, 135}},
        PixelCase{"EightBit", 8, 4, Bytes{1, 0, 1, 7}, kTwoColours, Bytes{255, 0, 255, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GrayTest, StridesKeepTargetPaddingAndSkipSourcePadding) {
  // Two 24-bit lines of 2 pixels padded to 8 bytes; grey lines padded to 4.
  const Bytes source = {0, 0, 255, 255, 255, 255, 9, 9,  //
                        0, 0, 0,   0,   255, 0,   9, 9};
  Bytes target(8, 0xEE);
  iBitmap bitmap;
  ASSERT_EQ(iBitmap_ImageToGray(bitmap, source, target, {}, 2, 2, 8, 4, 24), 1);
  EXPECT_EQ(target, (Bytes{76, 255, 0xEE, 0xEE, 0, 135, 0xEE, 0xEE}));
}

TEST(GrayTest, UnknownDepthLeavesTargetAlone) {
  const Bytes source(8, 0x55);
  Bytes target(8, 0xEE);
  iBitmap bitmap;
  EXPECT_EQ(iBitmap_ImageToGray(bitmap, source, target, kTwoColours, 8, 1, 8, 8, 2), 1);
  EXPECT_EQ(target, Bytes(8, 0xEE));
}

TEST(GrayTest, RefusesSourceShorterThanItsLines) {
  const Bytes source(2 * 12 - 1, 0);  // two lines of 4 pixels at 24 bits, one byte short
  Bytes target(8, 0xEE);
  iBitmap bitmap;
  EXPECT_EQ(iBitmap_ImageToGray(bitmap, source, target, {}, 4, 2, 12, 4, 24), 0);
  EXPECT_EQ(target, Bytes(8, 0xEE));
}

// Every width around the 16-pixel steps of the fast path, against the rule
// (30 red + 53 green + 17 blue + 1) / 100 pixel by pixel.
TEST(GrayTest, RgbLinesOfEveryWidthFollowTheRule) {
  for (const int width : {1, 15, 16, 17, 31, 32, 33, 47, 100}) {
    Bytes source(static_cast<size_t>(3 * width * 2));
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<std::uint8_t>(i * 151 + i / 3);
    source[0] = source[1] = source[2] = 255;
    Bytes target(static_cast<size_t>(2 * width));
    iBitmap bitmap;
    ASSERT_EQ(iBitmap_ImageToGray(bitmap, source, target, {}, width, 2, 3 * width, width, 24), 1);
    for (size_t x = 0; x < target.size(); ++x) {
      const int blue = source[3 * x], green = source[3 * x + 1], red = source[3 * x + 2];
      ASSERT_EQ(target[x], (30 * red + 53 * green + 17 * blue + 1) / 100) << width << ":" << x;
    }
  }
}

}  // namespace
