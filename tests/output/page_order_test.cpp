// Side orders: duplex pairs (normal, reverse, the pair released during the job,
// job-build sheets by paper), manual duplex halves and simplex copies.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "output/page_order.h"

namespace rh5k::output {
namespace {

// P is an entry for a stored image, B one with the flag set, for the side that carries no image. B
// still names the image it shares a sheet with, so B(2), P(2) is one sheet holding image 2 alone.
constexpr OutputEntry P(std::uint32_t page) { return {page, false}; }
constexpr OutputEntry B(std::uint32_t page) { return {page, true}; }

// n counts the stored images, numbered from 0. The sheet order is judged on the whole list, so an
// extra or missing blank side fails a case as well.
struct TableCase {
  const char* name;
  std::uint32_t n;
  bool reverse, quick, jobBuild;
  std::vector<int> papers;  // job build: paper of each stored image
  std::vector<OutputEntry> expected;
};

TEST(BuildOutputTable, SidesInPrinterOrder) {
  // Forward sheets go out back first, (1,0) then (3,2); reverse starts at the last pair and puts
  // the lower image first. Quick yields just the last pair: of four images, 3 and 2. In a job
  // build a refused pair moves the pairing on by one: with papers 9, 1, 1 image 0 goes alone and 1
  // pairs with 2.
  const std::vector<TableCase> cases = {
      {"four pages", 4, false, false, false, {}, {P(1), P(0), P(3), P(2)}},
      {"six pages", 6, false, false, false, {}, {P(1), P(0), P(3), P(2), P(5), P(4)}},
      {"reverse four", 4, true, false, false, {}, {P(2), P(3), P(0), P(1)}},
      {"reverse six", 6, true, false, false, {}, {P(4), P(5), P(2), P(3), P(0), P(1)}},
      {"quick pair of four", 4, false, true, false, {}, {P(3), P(2)}},
      {"quick first pair", 2, false, true, false, {}, {P(1), P(0)}},
      {"nothing stored", 0, false, false, false, {}, {}},
      // An unpadded odd count: the last image gets a sheet of its own and the
      // sheets before it keep their pairs.
      {"odd three", 3, false, false, false, {}, {P(1), P(0), B(2), P(2)}},
      {"odd reverse five", 5, true, false, false, {},
       {P(4), B(4), P(2), P(3), P(0), P(1)}},
      {"single", 1, false, false, false, {}, {B(0), P(0)}},
      {"job build A4 A4 Letter", 3, false, false, true, {9, 9, 1}, {P(1), P(0), B(2), P(2)}},
      {"job build A4 Letter Letter", 3, false, false, true, {9, 1, 1}, {B(0), P(0), P(2), P(1)}},
      {"job build one paper", 4, false, false, true, {9, 9, 9, 9}, {P(1), P(0), P(3), P(2)}},
      {"job build odd same paper", 3, false, false, true, {9, 9, 9}, {P(1), P(0), B(2), P(2)}},
      {"job build missing image", 4, false, false, true, {9, 0, 9, 9},
       {B(0), P(0), B(1), P(1), P(3), P(2)}},
      {"job build ignores reverse", 4, true, false, true, {9, 9, 9, 9},
       {P(1), P(0), P(3), P(2)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Keeps each question the builder asks, so the indices can be checked after the call as well
    // as the resulting table.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> asked;
    // Paper 0 stands for an image with no data.
    const PairCheck check = [&](std::uint32_t a, std::uint32_t b) {
      asked.emplace_back(a, b);
      // The bounds tests must come before the indexing: an index past the papers is answered with
      // false here and then reported by the loop below.
      return a < c.papers.size() && b < c.papers.size() && c.papers[a] != 0 &&
             c.papers[a] == c.papers[b];
    };
    EXPECT_EQ(SP_BuildOutputTable(c.n, c.reverse, c.quick, c.jobBuild, check), c.expected);
    for (const auto& [a, b] : asked) {
      // With b inside the stored images and a just before it, both are valid; three images must
      // never lead to the question (2, 3).
      EXPECT_LT(b, c.n);
      EXPECT_EQ(b, a + 1);
    }
    // Paper matters to job builds alone, so the other orders must come out without one call to the
    // check.
    if (!c.jobBuild) {
      EXPECT_TRUE(asked.empty());
    }
  }
}

TEST(BuildOutputTable, JobBuildWithoutCheckGivesEverySideItsOwnSheet) {
  // With an empty check no pair can be confirmed, so two images take two sheets, four entries in
  // all.
  EXPECT_EQ(SP_BuildOutputTable(2, false, false, true, {}),
            (std::vector<OutputEntry>{B(0), P(0), B(1), P(1)}));
}

TEST(ManualDuplexHalf, BacksThenFronts) {
  struct Case {
    std::uint32_t n;
    bool reverse;
    std::vector<std::uint32_t> first, second;
  };
  // Forward, the odd indices come first in descending order, then the even ones ascending; reverse
  // swaps the two halves but leaves the order inside each as it is.
  const std::vector<Case> cases = {
      {4, false, {3, 1}, {0, 2}},
      {4, true, {0, 2}, {3, 1}},
      {6, false, {5, 3, 1}, {0, 2, 4}},
      {2, false, {1}, {0}},
      {0, false, {}, {}},
      // Unpadded odd count: the missing back of the last sheet is not named.
      {3, false, {1}, {0, 2}},
      {3, true, {0, 2}, {1}},
      {1, false, {}, {0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.n << (c.reverse ? " reverse" : ""));
    // The last argument picks the half: true asks for the one printed first.
    EXPECT_EQ(SP_ManualDuplexHalf(c.n, c.reverse, true), c.first);
    EXPECT_EQ(SP_ManualDuplexHalf(c.n, c.reverse, false), c.second);
  }
}

TEST(SimplexOrder, ForwardFromStartOrReversedWhole) {
  using V = std::vector<std::uint32_t>;
  // The third argument is the first image to print. It counts in forward order only: a start equal
  // to the count gives nothing, while a reversed run from 1 still holds all three images.
  EXPECT_EQ(SP_SimplexOrder(3, false, 0), (V{0, 1, 2}));
  EXPECT_EQ(SP_SimplexOrder(3, false, 2), (V{2}));
  EXPECT_EQ(SP_SimplexOrder(3, false, 3), V{});
  EXPECT_EQ(SP_SimplexOrder(3, true, 1), (V{2, 1, 0}));
  EXPECT_EQ(SP_SimplexOrder(0, true, 0), V{});
}

}  // namespace
}  // namespace rh5k::output
