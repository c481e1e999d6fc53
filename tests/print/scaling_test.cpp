// `rh5k print -o scaling=N` prints the page at N percent: a square of known
// size printed through the driver and decoded comes out N percent as wide
// and as tall.
#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "print_support.h"

namespace rh5k::print::test {
namespace {

// A half-inch black square half an inch from the top-left corner: at 400 %
// it still lies on the page.
constexpr double kSquarePt = 36.0;
constexpr double kInsetPt = 36.0;
constexpr int kSquarePixels = 300;  // half an inch at 600 dpi
// Edges may land a pixel or two either way after scaling.
constexpr int kTolerance = 3;

struct Extent {
  std::uint32_t width = 0, height = 0;
};

Extent BlackExtent(const Page& page) {
  std::uint32_t left = UINT32_MAX, top = UINT32_MAX, right = 0, bottom = 0;
  for (std::uint32_t y = 0; y < page.height; ++y)
    for (std::uint32_t x = 0; x < page.width; ++x)
      if (page.Black(x, y)) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  if (left == UINT32_MAX) return {};
  return {right - left + 1, bottom - top + 1};
}

// The percentage, and the print options: bi-level, or the default settings
// (two-colour quality mode).
class ScalingTest : public PrintTest, public ::testing::WithParamInterface<std::tuple<int, bool>> {};

TEST_P(ScalingTest, ContentIsPrintedAtThePercentageAsked) {
  const auto [percent, twoColour] = GetParam();
  const std::string pdf = Out("square.pdf");
  const std::string prn = Out("square.prn");
  char content[96];
  std::snprintf(content, sizeof content, "0 g %.3f %.3f %.3f %.3f re f", kInsetPt,
                kA4HeightPt - kInsetPt - kSquarePt, kSquarePt, kSquarePt);
  WriteA4Pdf(pdf, {content});
  const Result r = Rh5k({"print", pdf, "--output", prn, "--quiet", "-o", twoColour ? "TwinColor=true" : kBiLevel,
                         "-o", "scaling=" + std::to_string(percent)});
  ASSERT_EQ(r.status, cli::kExitOk) << r.err;
  std::vector<Page> pages;
  const auto report = Decode(prn, pages);
  ASSERT_TRUE(report.ok()) << report.breakMessage;
  ASSERT_EQ(pages.size(), 1u);
  const Extent extent = BlackExtent(pages[0]);
  const int expected = kSquarePixels * percent / 100;
  EXPECT_NEAR(static_cast<int>(extent.width), expected, kTolerance);
  EXPECT_NEAR(static_cast<int>(extent.height), expected, kTolerance);
}

INSTANTIATE_TEST_SUITE_P(Percentages, ScalingTest,
                         ::testing::Combine(::testing::Values(25, 50, 75, 100, 200, 400), ::testing::Bool()),
                         [](const auto& info) {
                           return "Percent" + std::to_string(std::get<0>(info.param)) +
                                  (std::get<1>(info.param) ? "TwoColour" : "BiLevel");
                         });

}  // namespace
}  // namespace rh5k::print::test
