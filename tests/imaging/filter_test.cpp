#include "imaging/filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using Image = std::vector<std::uint8_t>;

TEST(FilterTest, EdgeKernelTurnsFlatGreyToZero) {
  Image image(7 * 5, 137);
  iBitmap bitmap;
  ASSERT_EQ(iBitmap_ApplyFilter3x3(bitmap, image, 7, 5, kQualityEdgeKernel), 5);
  EXPECT_EQ(image, Image(7 * 5, 0));
}

TEST(FilterTest, EdgeKernelLightsOnlyALoneBlackPixel) {
  Image image(5 * 5, 255);
  image[2 * 5 + 2] = 0;
  iBitmap bitmap;
  ASSERT_EQ(iBitmap_ApplyFilter3x3(bitmap, image, 5, 5, kQualityEdgeKernel), 5);
  Image expected(5 * 5, 0);
  expected[2 * 5 + 2] = 255;
  EXPECT_EQ(image, expected);
}

// Kernels that pick one neighbour show which neighbour stands in at each edge.
struct NeighbourCase {
  const char* name;
  FilterKernel3x3 kernel;
  int width;
  int lines;
  Image source;
  Image expected;
};

class NeighbourTest : public ::testing::TestWithParam<NeighbourCase> {};

TEST_P(NeighbourTest, EdgePixelsStandInForMissingNeighbours) {
  const auto& c = GetParam();
  Image image = c.source;
  iBitmap bitmap;
  ASSERT_EQ(iBitmap_ApplyFilter3x3(bitmap, image, c.width, c.lines, c.kernel), c.lines);
  EXPECT_EQ(image, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Kernels, NeighbourTest,
    ::testing::Values(
        NeighbourCase{"Left", {0, 0, 0, 1, 0, 0, 0, 0, 0}, 3, 1, {10, 20, 30}, {10, 10, 20}},
        NeighbourCase{"Right", {0, 0, 0, 0, 0, 1, 0, 0, 0}, 3, 1, {10, 20, 30}, {20, 30, 30}},
        // The lines above and below are the originals, not lines already filtered.
        NeighbourCase{"Above", {0, 1, 0, 0, 0, 0, 0, 0, 0}, 1, 4, {1, 2, 3, 4}, {1, 1, 2, 3}},
        NeighbourCase{"Below", {0, 0, 0, 0, 0, 0, 0, 1, 0}, 1, 4, {1, 2, 3, 4}, {2, 3, 4, 4}},
        NeighbourCase{"UpperLeft",
                      {1, 0, 0, 0, 0, 0, 0, 0, 0},
                      3,
                      3,
                      {1, 2, 3, 4, 5, 6, 7, 8, 9},
                      {1, 1, 2, 1, 1, 2, 4, 4, 5}}),
    [](const auto& info) { return std::string(info.param.name); });

struct DivisorCase {
  const char* name;
  FilterKernel3x3 kernel;
  Image source;  // one line
  Image expected;
};

class DivisorTest : public ::testing::TestWithParam<DivisorCase> {};

TEST_P(DivisorTest, SumIsDividedByKernelSum) {
  const auto& c = GetParam();
  Image image = c.source;
  iBitmap bitmap;
  const int width = static_cast<int>(image.size());
  ASSERT_EQ(iBitmap_ApplyFilter3x3(bitmap, image, width, 1, c.kernel), 1);
  EXPECT_EQ(image, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Kernels, DivisorTest,
    ::testing::Values(
        // (left + self) / 2, truncated.
        DivisorCase{"HalfSumTruncates", {0, 0, 0, 1, 1, 0, 0, 0, 0}, {3, 4, 8}, {3, 3, 6}},
        // Nine 30s sum to 270, which as a signed byte is 14.
        DivisorCase{"SumWrapsAsSignedByte",
                    {30, 30, 30, 30, 30, 30, 30, 30, 30},
                    {1, 1},
                    {19, 19}},
        // A negative sum divides by 1; negative results clamp to 0.
        DivisorCase{"NegativeSumUsesOne", {0, 0, 0, 0, -1, 0, 0, 0, 0}, {5, 0}, {0, 0}},
        // Sum 1: 2 x left + 2 x self - 3 x lower right.
        DivisorCase{"LargeResultClampsTo255", {0, 0, 0, 2, 2, 0, 0, 0, -3}, {100, 30}, {255, 170}}),
    [](const auto& info) { return std::string(info.param.name); });

// Widths around the 8-pixel steps of the fast path, against the rule pixel
// by pixel, with kernels whose sums go far past 16 bits either way, on varied
// and on flat lines.
struct RuleCase {
  const char* name;
  FilterKernel3x3 kernel;
  int width;
};

class FilterRuleTest : public ::testing::TestWithParam<RuleCase> {};

TEST_P(FilterRuleTest, EveryPixelFollowsTheRule) {
  const auto& c = GetParam();
  // Four lines of varied pixels, then runs of flat lines (blank paper, a flat
  // grey, paper again), which are worked out a line at a time.
  constexpr int kVariedLines = 4;
  constexpr int kLines = 12;
  Image source(static_cast<size_t>(c.width * kLines));
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<std::uint8_t>(i * 73 + i / 3);
  source[0] = 0;
  source[1] = 255;
  for (int y = kVariedLines; y < kLines; ++y)
    std::fill_n(source.begin() + y * c.width, c.width, std::uint8_t{y >= 7 && y < 10 ? 7 : 255});
  Image image = source;
  iBitmap bitmap;
  ASSERT_EQ(iBitmap_ApplyFilter3x3(bitmap, image, c.width, kLines, c.kernel), kLines);
  std::int8_t sum = 0;
  for (const auto k : c.kernel) sum = static_cast<std::int8_t>(sum + k);
  const int divisor = std::max<int>(sum, 1);
  const auto at = [&](int y, int x) {
    y = std::clamp(y, 0, kLines - 1);
    x = std::clamp(x, 0, c.width - 1);
    return int{source[static_cast<size_t>(y * c.width + x)]};
  };
  for (int y = 0; y < kLines; ++y) {
    for (int x = 0; x < c.width; ++x) {
      int total = 0;
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) total += c.kernel[static_cast<size_t>(3 * i + j)] * at(y + i - 1, x + j - 1);
      ASSERT_EQ(image[static_cast<size_t>(y * c.width + x)], std::clamp(total / divisor, 0, 255))
          << y << "," << x;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kernels, FilterRuleTest,
    ::testing::Values(RuleCase{"Edge_Width8", kQualityEdgeKernel, 8},
                      RuleCase{"Edge_Width17", kQualityEdgeKernel, 17},
                      RuleCase{"Extremes_Width33",
                               {127, -128, 127, -128, 1, -128, 127, -128, 127},
                               33},
                      RuleCase{"AllMax_Width16", {127, 127, 127, 127, 127, 127, 127, 127, 127}, 16},
                      RuleCase{"Sharpen_Width9", {0, -1, 0, -1, 5, -1, 0, -1, 0}, 9},
                      RuleCase{"Box_Width23", {1, 1, 1, 1, 1, 1, 1, 1, 1}, 23}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FilterTest, RefusesImageSmallerThanStated) {
  Image image(3 * 3 - 1, 9);
  iBitmap bitmap;
  EXPECT_EQ(iBitmap_ApplyFilter3x3(bitmap, image, 3, 3, kQualityEdgeKernel), 0);
  EXPECT_EQ(image, Image(3 * 3 - 1, 9));
}

}  // namespace
