#include "imaging/scale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// An 8-bit picture with no two neighbours alike.
Bytes Pattern(int width, int height) {
  Bytes image(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>((i * 89 + i / 7) % 256);
  return image;
}

// Scales the whole picture in one call at 8 bits; returns the target lines.
Bytes ScaleWhole(const Bytes& source, int srcWidth, int srcHeight, int trgWidth, float xRate,
                 float yRate, int* lines = nullptr) {
  const auto maxLines = static_cast<size_t>(srcHeight * yRate + 2);
  Bytes target(maxLines * static_cast<size_t>(trgWidth), 0);
  iBitmap bitmap;
  const int written = iBitmap_ScaleProcess(bitmap, source, srcWidth, srcHeight, srcWidth, srcHeight,
                                           target, trgWidth, trgWidth, xRate, yRate, 8);
  iBitmap_ScaleProcess(bitmap);
  if (lines) *lines = written;
  target.resize(static_cast<size_t>(written) * static_cast<size_t>(trgWidth));
  return target;
}

struct ExactCase {
  const char* name;
  int srcWidth;
  int srcHeight;
  int trgWidth;
  float xRate;
  float yRate;
  Bytes source;
  Bytes expected;
};

class ExactFactorTest : public ::testing::TestWithParam<ExactCase> {};

TEST_P(ExactFactorTest, KnownTargetPixels) {
  const auto& c = GetParam();
  EXPECT_EQ(ScaleWhole(c.source, c.srcWidth, c.srcHeight, c.trgWidth, c.xRate, c.yRate), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Factors, ExactFactorTest,
    ::testing::Values(
        // Pixel i is the mean of 2i and 2i + 1, plus 0.9, truncated; whole
        // means stay whole.
        ExactCase{"HalveAcross", 8, 2, 4, 0.5f, 1.0f,
                  Bytes{10, 11, 20, 30, 0, 255, 100, 101, 10, 11, 20, 30, 0, 255, 100, 101},
                  Bytes{11, 25, 128, 101, 11, 25, 128, 101}},
        ExactCase{"HalveDown", 1, 4, 1, 1.0f, 0.5f, Bytes{10, 20, 30, 41}, Bytes{15, 36}},
        // Column 1 lies at 0.5; the last column stays on the last pixel.
        ExactCase{"DoubleAcross", 3, 1, 6, 2.0f, 1.0f, Bytes{10, 20, 40},
                  Bytes{10, 15, 20, 30, 40, 40}},
        // Line 1 lies halfway; past the last line, the last line stands in.
        ExactCase{"DoubleDown", 1, 2, 1, 1.0f, 2.0f, Bytes{10, 20}, Bytes{10, 15, 20, 20}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ScaleTest, EnlargingBothWaysWeighsFourNeighbours) {
  // 2 x 2 by 4: line 1 lies a quarter of the way from source line 0 to 1,
  // columns 1..3 a quarter, half and three quarters across.
  const Bytes source = {0, 100, 200, 40};
  const Bytes target = ScaleWhole(source, 2, 2, 8, 4.0f, 4.0f);
  ASSERT_EQ(target.size(), 64u);
  EXPECT_EQ(Bytes(target.begin() + 8, target.begin() + 16), (Bytes{50, 59, 68, 77, 85, 85, 85, 85}));
}

TEST(ScaleTest, FactorOneCopies) {
  const Bytes source = Pattern(13, 7);
  EXPECT_EQ(ScaleWhole(source, 13, 7, 13, 1.0f, 1.0f), source);
}

TEST(ScaleTest, EachByteOfAPixelOnItsOwn) {
  // Two 24-bit pixels doubled across.
  const Bytes source = {0, 0, 0, 100, 200, 51};
  Bytes target(12, 0);
  iBitmap bitmap;
  ASSERT_EQ(iBitmap_ScaleProcess(bitmap, source, 2, 1, 6, 1, target, 4, 12, 2.0f, 1.0f, 24), 1);
  EXPECT_EQ(target, (Bytes{0, 0, 0, 50, 100, 26, 100, 200, 51, 100, 200, 51}));
}

TEST(ScaleTest, LastColumnNeverReadsPastTheLine) {
  for (const float rate : {1.5f, 2.0f, 3.0f}) {
    const Bytes source = Pattern(5, 1);  // exactly one line: nothing after it
    const int trgWidth = static_cast<int>(5 * rate);
    const Bytes target = ScaleWhole(source, 5, 1, trgWidth, rate, 1.0f);
    ASSERT_EQ(target.size(), static_cast<size_t>(trgWidth));
    EXPECT_EQ(target.back(), source.back()) << rate;
  }
}

TEST(ScaleTest, ThousandLinesInBlocksOf300AtHalf) {
  constexpr int kWidth = 16, kHeight = 1000, kBlock = 300;
  const Bytes source = Pattern(kWidth, kHeight);
  const Bytes whole = ScaleWhole(source, kWidth, kHeight, kWidth / 2, 0.5f, 0.5f);

  iBitmap bitmap;
  Bytes target(kBlock * kWidth);
  Bytes joined;
  std::vector<int> counts;
  for (int first = 0; first < kHeight; first += kBlock) {
    const int lines = std::min(kBlock, kHeight - first);
    const std::span<const std::uint8_t> block(source.data() + first * kWidth,
                                              static_cast<size_t>(lines * kWidth));
    const int written = iBitmap_ScaleProcess(bitmap, block, kWidth, kHeight, kWidth, lines, target,
                                             kWidth / 2, kWidth / 2, 0.5f, 0.5f, 8);
    counts.push_back(written);
    joined.insert(joined.end(), target.begin(), target.begin() + written * (kWidth / 2));
  }
  EXPECT_EQ(iBitmap_ScaleProcess(bitmap), 0);
  EXPECT_EQ(counts, (std::vector<int>{150, 150, 150, 50}));
  EXPECT_EQ(joined, whole);
}

// Shrinking in blocks carries the source lines a later block still needs,
// so any cut gives the picture scaled in one piece.
struct BlockCase {
  const char* name;
  float yRate;
  int block;
};

class BlockTest : public ::testing::TestWithParam<BlockCase> {};

TEST_P(BlockTest, BlocksMatchOnePiece) {
  const auto& c = GetParam();
  constexpr int kWidth = 9, kHeight = 61, kTrgWidth = 6;
  const Bytes source = Pattern(kWidth, kHeight);
  int wholeLines = 0;
  const Bytes whole = ScaleWhole(source, kWidth, kHeight, kTrgWidth, 0.7f, c.yRate, &wholeLines);

  iBitmap bitmap;
  Bytes target(static_cast<size_t>(kHeight) * kTrgWidth);
  Bytes joined;
  for (int first = 0; first < kHeight; first += c.block) {
    const int lines = std::min(c.block, kHeight - first);
    // The block alone: the span ends with the block's last line.
    const std::span<const std::uint8_t> block(source.data() + first * kWidth,
                                              static_cast<size_t>(lines * kWidth));
    const int written = iBitmap_ScaleProcess(bitmap, block, kWidth, kHeight, kWidth, lines, target,
                                             kTrgWidth, kTrgWidth, 0.7f, c.yRate, 8);
    ASSERT_GE(written, 0);
    joined.insert(joined.end(), target.begin(), target.begin() + written * kTrgWidth);
  }
  iBitmap_ScaleProcess(bitmap);
  EXPECT_EQ(joined.size(), whole.size());
  EXPECT_EQ(joined, whole);
}

INSTANTIATE_TEST_SUITE_P(Cuts, BlockTest,
                         ::testing::Values(BlockCase{"Half_LineByLine", 0.5f, 1},
                                           BlockCase{"Third_LineByLine", 0.3f, 1},
                                           BlockCase{"Third_Blocks7", 0.3f, 7},
                                           BlockCase{"ThreeQuarters_Blocks4", 0.75f, 4},
                                           BlockCase{"NineTenths_Blocks10", 0.9f, 10},
                                           BlockCase{"Quarter_Blocks3", 0.25f, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScaleTest, EnlargingABlockReadsTheNextLineFromTheSpan) {
  // As a page is enlarged: the block is the top part of the page, the span
  // the whole page, so the block's last target lines blend in the next line.
  constexpr int kWidth = 5, kHeight = 20, kBlock = 8;
  const Bytes page = Pattern(kWidth, kHeight);
  const Bytes whole = ScaleWhole(page, kWidth, kHeight, kWidth, 1.0f, 2.0f);

  iBitmap bitmap;
  Bytes target(2 * kBlock * kWidth);
  const int written =
      iBitmap_ScaleProcess(bitmap, page, kWidth, kHeight, kWidth, kBlock, target, kWidth, kWidth,
                           1.0f, 2.0f, 8);
  ASSERT_EQ(written, 2 * kBlock);
  EXPECT_TRUE(std::equal(target.begin(), target.end(), whole.begin()));
}

TEST(ScaleTest, EnlargingABlockWithNothingAfterItRepeatsItsLastLine) {
  const Bytes block = {10, 20};  // two lines of one pixel, out of four
  Bytes target(4);
  iBitmap bitmap;
  ASSERT_EQ(iBitmap_ScaleProcess(bitmap, block, 1, 4, 1, 2, target, 1, 1, 1.0f, 2.0f, 8), 4);
  EXPECT_EQ(target, (Bytes{10, 15, 20, 20}));
}

TEST(ScaleTest, SeriesKeepsItsGeometryUntilEnded) {
  const Bytes source = Pattern(4, 4);
  Bytes target(64);
  iBitmap bitmap;
  ASSERT_EQ(iBitmap_ScaleProcess(bitmap, source, 4, 4, 4, 2, target, 2, 2, 0.5f, 0.5f, 8), 1);
  // Another width within the series is refused.
  EXPECT_EQ(iBitmap_ScaleProcess(bitmap, source, 4, 4, 4, 2, target, 8, 8, 2.0f, 2.0f, 8), 0);
  // After the end of the series a new geometry starts a new series.
  EXPECT_EQ(iBitmap_ScaleProcess(bitmap, {}, 0, 0, 0, 0, {}, 0, 0, 0.0f, 0.0f, 0), 0);
  EXPECT_EQ(bitmap.scale, nullptr);
  EXPECT_EQ(iBitmap_ScaleProcess(bitmap, source, 4, 4, 4, 4, target, 8, 8, 2.0f, 2.0f, 8), 8);
}

TEST(ScaleTest, RefusesTargetTooSmallForTheLines) {
  const Bytes source = Pattern(4, 4);
  Bytes target(4 * 4 - 1, 0xEE);
  iBitmap bitmap;
  EXPECT_EQ(iBitmap_ScaleProcess(bitmap, source, 4, 4, 4, 4, target, 4, 4, 1.0f, 1.0f, 8), 0);
  EXPECT_EQ(target, Bytes(4 * 4 - 1, 0xEE));
}

TEST(ScaleTest, TargetLinePaddingIsLeftAlone) {
  const Bytes source = {1, 2, 3, 4};
  Bytes target(2 * 4, 0xEE);
  iBitmap bitmap;
  ASSERT_EQ(iBitmap_ScaleProcess(bitmap, source, 2, 2, 2, 2, target, 2, 4, 1.0f, 1.0f, 8), 2);
  EXPECT_EQ(target, (Bytes{1, 2, 0xEE, 0xEE, 3, 4, 0xEE, 0xEE}));
}

}  // namespace
