// Page-sized buffers are recycled from page to page; a recycled block must
// never be handed out twice or be too small.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/page_buffer.h"

namespace {

constexpr std::size_t kPage = std::size_t{32} << 20;

TEST(PageBufferTest, FreedPageBlockIsReusedForThePageOfTheSameSize) {
  rh5k::foundation::DropCachedBlocks();
  PageBuffer first;
  ASSERT_TRUE(first.Allocate(kPage));
  const std::uint8_t* block = first.data();
  first.reset();
  EXPECT_TRUE(first.empty());

  PageBuffer second;
  ASSERT_TRUE(second.Allocate(kPage - 100));
  EXPECT_EQ(second.data(), block);
  EXPECT_EQ(second.size(), kPage - 100);
  std::memset(second.data(), 0xAB, second.size());  // the whole size is usable

  // Taken blocks leave the cache: a second request gets its own.
  PageBuffer third;
  ASSERT_TRUE(third.Allocate(kPage));
  EXPECT_NE(third.data(), block);
}

TEST(PageBufferTest, MovesHandOverTheBlockAndOnlyTheOwnerGivesItBack) {
  rh5k::foundation::DropCachedBlocks();
  PageBuffer a;
  ASSERT_TRUE(a.Allocate(kPage));
  const std::uint8_t* block = a.data();
  PageBuffer b(std::move(a));
  EXPECT_TRUE(a.empty());
  EXPECT_EQ(a.data(), nullptr);
  EXPECT_EQ(b.data(), block);
  PageBuffer c;
  ASSERT_TRUE(c.Allocate(kPage / 2));
  c = std::move(b);  // c's own block goes back, b's moves in
  EXPECT_EQ(c.data(), block);
  a.reset();  // empty: gives nothing back
  b.reset();
  c.reset();

  // Exactly one copy of the block in the cache: two requests, two blocks.
  PageBuffer x, y;
  ASSERT_TRUE(x.Allocate(kPage));
  ASSERT_TRUE(y.Allocate(kPage));
  EXPECT_NE(x.data(), y.data());
}

TEST(PageBufferTest, MuchLargerOrSmallBlocksAreNotReused) {
  struct Case {
    const char* name;
    std::size_t freed, wanted;
  } const cases[] = {
      {"four times larger", kPage, kPage / 4},
      {"smaller", kPage / 2, kPage},
  };
  for (const Case& c : cases) {
    rh5k::foundation::DropCachedBlocks();
    PageBuffer old;
    ASSERT_TRUE(old.Allocate(c.freed));
    const std::uint8_t* block = old.data();
    old.reset();
    PageBuffer fresh;
    ASSERT_TRUE(fresh.Allocate(c.wanted));
    EXPECT_NE(fresh.data(), block) << c.name;
  }
  rh5k::foundation::DropCachedBlocks();
}

TEST(PageBufferTest, EveryByteOfOddSizesIsUsableAndTheRoundedBlockServesItsNeighbours) {
  using rh5k::foundation::kLargePageBytes;
  struct Case {
    const char* name;
    std::size_t first, second;  // the second reuses the first's block
    bool rounded;               // only where blocks are rounded up to large pages
  } const cases[] = {
      {"just over a large page", kLargePageBytes + 1, 2 * kLargePageBytes, true},
      {"a large page less one", kLargePageBytes - 1, kLargePageBytes - 4096, false},
      {"a page and a bit", kPage + 3, kPage + kLargePageBytes / 2, true},
      {"a little smaller", kPage + kLargePageBytes, kPage, false},
  };
  for (const Case& c : cases) {
    if (c.rounded && !rh5k::foundation::kMapsLargeBlocks) continue;
    rh5k::foundation::DropCachedBlocks();
    PageBuffer a;
    ASSERT_TRUE(a.Allocate(c.first)) << c.name;
    std::memset(a.data(), 0x5A, a.size());
    const std::uint8_t* block = a.data();
    a.reset();
    PageBuffer b;
    ASSERT_TRUE(b.Allocate(c.second)) << c.name;
    EXPECT_EQ(b.data(), block) << c.name;
    std::memset(b.data(), 0xA5, b.size());
    EXPECT_EQ(b.data()[b.size() - 1], 0xA5) << c.name;
  }
  rh5k::foundation::DropCachedBlocks();
}

TEST(PageBufferTest, AFullCacheLetsItsSmallestBlockGoAndKeepsThePageImages) {
  rh5k::foundation::DropCachedBlocks();
  // Five page images freed first, then more small blocks than the cache has
  // room for besides them. A kept block still holds its mark; a fresh one is
  // cleared by the system.
  constexpr std::uint8_t kMark = 0x77;
  constexpr std::size_t kImages = 5, kSmall = 3;
  std::vector<PageBuffer> images(kImages), small(kSmall);
  for (PageBuffer& b : images) {
    ASSERT_TRUE(b.Allocate(kPage / 4));
    std::memset(b.data(), kMark, b.size());
  }
  for (PageBuffer& b : small) ASSERT_TRUE(b.Allocate(std::size_t{1} << 20));
  for (PageBuffer& b : images) b.reset();
  for (PageBuffer& b : small) b.reset();
  for (PageBuffer& b : images) {
    ASSERT_TRUE(b.Allocate(kPage / 4));
    EXPECT_EQ(b.data()[0], kMark);
  }
  rh5k::foundation::DropCachedBlocks();
}

}  // namespace
