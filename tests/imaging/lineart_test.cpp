#include "imaging/lineart.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(LineartTest, ThresholdIsAbove220) {
  Bytes image = {0, 219, 220, 221, 222, 255, 128, 221};
  iBitmap bitmap;
  ASSERT_EQ(iBitmap_GrayToLineart(bitmap, image, 1, 8, 1), 1);
  EXPECT_EQ(image[0], 0b0001'1101);
}

struct LayoutCase {
  const char* name;
  int outLineBytes;
  int width;
  int lines;
  Bytes grey;
  Bytes expected;  // the first lines x outLineBytes bytes
};

class LineartLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LineartLayoutTest, LinesPackedAtTheStatedLength) {
  const auto& c = GetParam();
  Bytes image = c.grey;
  iBitmap bitmap;
  ASSERT_EQ(iBitmap_GrayToLineart(bitmap, image, c.outLineBytes, c.width, c.lines), 1);
  EXPECT_EQ(Bytes(image.begin(), image.begin() + static_cast<long>(c.expected.size())), c.expected);
}

constexpr std::uint8_t W = 255;
constexpr std::uint8_t B = 0;

INSTANTIATE_TEST_SUITE_P(
    Cases, LineartLayoutTest,
    ::testing::Values(
        // 10 pixels into 2 bytes: the bits past the width are 0.
        LayoutCase{"OddWidth", 2, 10, 2,
                   Bytes{W, B, W, B, W, B, W, B, W, W,  //
                         B, B, B, B, B, B, B, B, B, W},
                   Bytes{0xAA, 0xC0, 0x00, 0x40}},
        // width / 8 bytes, as the quality mode asks: the pixels of the last
        // partial byte are dropped.
        LayoutCase{"ShorterThanWidth", 1, 10, 2,
                   Bytes{W, W, W, W, W, W, W, W, W, W,  //
                         B, W, B, W, B, W, B, W, W, W},
                   Bytes{0xFF, 0x55}},
        // Lines longer than the grey lines: the extra bytes are 0 and no
        // grey line is overwritten before it is read.
        LayoutCase{"LongerThanWidth", 4, 2, 3,
                   Bytes{W, B, B, W, W, W, 0, 0, 0, 0, 0, 0},
                   Bytes{0x80, 0, 0, 0, 0x40, 0, 0, 0, 0xC0, 0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LineartTest, LinesOfEveryWidthFollowTheThreshold) {
  for (const int width : {1, 15, 16, 17, 33, 100}) {
    Bytes grey(static_cast<size_t>(width * 3));
    for (size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<std::uint8_t>(200 + i * 7 % 40);
    Bytes image = grey;
    const int outBytes = (width + 7) / 8;
    iBitmap bitmap;
    ASSERT_EQ(iBitmap_GrayToLineart(bitmap, image, outBytes, width, 3), 1);
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < outBytes * 8; ++x) {
        const bool bit = (image[static_cast<size_t>(y * outBytes + x / 8)] >> (7 - x % 8)) & 1;
        const bool white = x < width && grey[static_cast<size_t>(y * width + x)] > 220;
        ASSERT_EQ(bit, white) << width << ":" << y << ":" << x;
      }
    }
  }
}

TEST(LineartTest, RefusesImageSmallerThanEitherLayout) {
  Bytes image(2 * 3, W);  // room for the grey lines, not for 3 lines of 4 bytes
  iBitmap bitmap;
  EXPECT_EQ(iBitmap_GrayToLineart(bitmap, image, 4, 2, 3), 0);
  EXPECT_EQ(image, Bytes(2 * 3, W));
}

}  // namespace
