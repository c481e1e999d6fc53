// The test page drawn through the driver's hooks, checked pixel for pixel
// against a cairo rendering of the same display list wherever the page is
// not halftoned or text, and for the planes of two-colour printing.
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "display_list_cairo.h"
#include "hosts/documents/test_page.h"
#include "print_support.h"
#include "settings/paper_geometry.h"
#include "settings/tables.h"

namespace rh5k::print::test {
namespace {

class TestPageTest : public PrintTest {
 protected:
  Page PrintTestPage(const std::string& options) {
    const std::string out = Out("testpage.prn");
    const Result r = Rh5k({"testpage", "-o", options, "--output", out, "--quiet"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<Page> pages;
    const decode::StreamReport report = Decode(out, pages);
    EXPECT_TRUE(report.ok()) << report.breakMessage;
    EXPECT_EQ(pages.size(), 1u);
    return pages.empty() ? Page{} : pages.front();
  }

  static std::size_t BlackIn(const Page& page, RECTL r, POINTL offset, std::uint32_t dy = 0) {
    std::size_t n = 0;
    for (LONG y = r.top - offset.y; y < r.bottom - offset.y; ++y)
      for (LONG x = r.left - offset.x; x < r.right - offset.x; ++x) n += page.Black(x, y + dy);
    return n;
  }
};

TEST_F(TestPageTest, MatchesTheReferenceWhereverItIsExact) {
  const Page page = PrintTestPage(kBiLevel);
  ASSERT_GT(page.width, 0u);
  const DisplayPage list = BuildTestPage();
  const Reference ref = RenderReference(list, int(page.width), int(page.height), A4PrintableOffset(page));

  // Per horizontal strip of 100 lines, so a failure says where on the page.
  constexpr int kStrip = 100;
  std::map<int, std::size_t> wrong;
  std::size_t checked = 0, ink = 0;
  for (std::uint32_t y = 0; y < page.height; ++y)
    for (std::uint32_t x = 0; x < page.width; ++x) {
      const std::size_t i = std::size_t(y) * page.width + x;
      if (!ref.exact[i]) continue;
      ++checked;
      ink += ref.ink[i];
      if (page.Black(x, y) != bool(ref.ink[i])) ++wrong[int(y) / kStrip];
    }
  // The exact regions are a good part of the page and far from blank.
  EXPECT_GT(checked, std::size_t(page.width) * page.height / 10);
  EXPECT_GT(ink, checked / 10);
  for (const auto& [strip, count] : wrong)
    ADD_FAILURE() << count << " pixels differ in lines " << strip * kStrip << ".."
                  << (strip + 1) * kStrip - 1 << " of the printable area";
}

TEST_F(TestPageTest, TwoColourPutsRedOnTheRedPlaneOnly) {
  const Page page = PrintTestPage("TwinColor=true QualityMode=0");
  ASSERT_GT(page.width, 0u);
  const std::uint32_t height = page.height / 2;
  Page blackPlane = page;
  blackPlane.height = height;
  const POINTL offset = A4PrintableOffset(blackPlane);
  const RECTL red = kTestPageRedBox;
  const std::size_t area = std::size_t(red.right - red.left) * (red.bottom - red.top);
  EXPECT_EQ(BlackIn(page, red, offset), 0u) << "red box on the black plane";
  EXPECT_GT(BlackIn(page, red, offset, height), area / 2) << "red box missing on the red plane";
  // The black box beside it stays on the black plane.
  const RECTL black{300, 4000, 900, 4500};
  EXPECT_EQ(BlackIn(page, black, offset), area);
  EXPECT_EQ(BlackIn(page, black, offset, height), 0u);
}

}  // namespace
}  // namespace rh5k::print::test
