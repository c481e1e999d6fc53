// Clip objects: the rectangle list kept disjoint, enumeration in batches and
// in order, unique ids, and CLIPOBJs the engine did not make.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/eng_test_util.h"
#include "hosts/engine/clip.h"

namespace rh5k::engine::test {
namespace {

constexpr int kGrid = 24;
using Cover = std::vector<int>;  // kGrid x kGrid, how often each cell is covered

Cover CoverOf(const std::vector<RECTL>& rects) {
  Cover c(kGrid * kGrid, 0);
  for (const RECTL& r : rects)
    for (LONG y = std::max(0, r.top); y < std::min(kGrid, r.bottom); ++y)
      for (LONG x = std::max(0, r.left); x < std::min(kGrid, r.right); ++x) ++c[y * kGrid + x];
  return c;
}

// Every rectangle of an enumeration, batch sizes and answers recorded.
std::vector<RECTL> Enumerate(CLIPOBJ* pco, std::vector<ULONG>* batches = nullptr, ULONG cj = sizeof(ENUMRECTS)) {
  std::vector<RECTL> out;
  CLIPOBJ_cEnumStart(pco, TRUE, CT_RECTANGLES, CD_RIGHTDOWN, 0);
  ENUMRECTS e;
  BOOL more;
  do {
    more = CLIPOBJ_bEnum(pco, cj, reinterpret_cast<ULONG*>(&e));
    if (batches) batches->push_back(e.c);
    out.insert(out.end(), e.arcl, e.arcl + e.c);
  } while (more);
  return out;
}

TEST(EngClip, ListStaysDisjointAndCoversWhatTheOperationsSay) {
  // Overlapping and touching rectangles through every operation, against a
  // cell-by-cell model.
  std::vector<RECTL> given;
  for (std::uint32_t i = 0; i < 12; ++i) {
    const LONG x = Noise(i) % 18, y = Noise(i + 100) % 18;
    given.push_back({x, y, LONG(x + 1 + Noise(i + 200) % 7), LONG(y + 1 + Noise(i + 300) % 7)});
  }
  Cover model = CoverOf(given);
  for (int& v : model) v = v > 0;
  Clip clip;
  ASSERT_TRUE(clip.SetRects(given));
  auto check = [&](const char* step) {
    SCOPED_TRACE(step);
    const std::vector<RECTL> rects = Enumerate(clip.obj());
    EXPECT_EQ(CoverOf(rects), model);
    for (std::size_t i = 1; i < rects.size(); ++i) {
      const RECTL& a = rects[i - 1];
      const RECTL& b = rects[i];
      EXPECT_TRUE(a.top < b.top || (a.top == b.top && a.right <= b.left)) << "order at " << i;
    }
    const RECTL& bounds = clip.obj()->rclBounds;
    for (const RECTL& r : rects)
      EXPECT_TRUE(r.left >= bounds.left && r.top >= bounds.top && r.right <= bounds.right && r.bottom <= bounds.bottom);
  };
  check("set");

  ASSERT_TRUE(clip.Intersect({4, 3, 19, 15}));
  for (int y = 0; y < kGrid; ++y)
    for (int x = 0; x < kGrid; ++x)
      if (!(x >= 4 && x < 19 && y >= 3 && y < 15)) model[y * kGrid + x] = 0;
  check("intersect");

  ASSERT_TRUE(clip.Union({0, 20, 6, 23}));
  for (int y = 20; y < 23; ++y)
    for (int x = 0; x < 6; ++x) model[y * kGrid + x] = 1;
  check("union with a rectangle");

  Clip other;
  ASSERT_TRUE(other.SetRects({{10, 0, 22, 2}, {2, 1, 12, 5}}));
  ASSERT_TRUE(clip.Union(other));
  const Cover more = CoverOf({{10, 0, 22, 2}, {2, 1, 12, 5}});
  for (std::size_t i = 0; i < model.size(); ++i) model[i] = model[i] || more[i];
  check("union with a clip");
}

TEST(EngClip, EnumeratesInBatchesInOrder) {
  // 45 separate cells handed in scrambled order come out row by row, left
  // to right, 20 at a time.
  std::vector<RECTL> cells;
  for (LONG i = 0; i < 45; ++i) {
    const LONG k = (i * 17) % 45;
    const LONG row = k / 9, col = k % 9;
    cells.push_back({col * 3, row * 3, col * 3 + 2, row * 3 + 2});
  }
  Clip clip;
  ASSERT_TRUE(clip.SetRects(cells));
  EXPECT_EQ(clip.obj()->iDComplexity, DC_COMPLEX);
  EXPECT_EQ(CLIPOBJ_cEnumStart(clip.obj(), TRUE, CT_RECTANGLES, CD_ANY, 0), 45u);
  EXPECT_EQ(CLIPOBJ_cEnumStart(clip.obj(), TRUE, CT_RECTANGLES, CD_ANY, 10), kClipCountUnknown);
  std::vector<ULONG> batches;
  const std::vector<RECTL> rects = Enumerate(clip.obj(), &batches);
  EXPECT_EQ(batches, (std::vector<ULONG>{20, 20, 5}));
  ASSERT_EQ(rects.size(), 45u);
  for (LONG k = 0; k < 45; ++k) {
    EXPECT_EQ(rects[k].left, (k % 9) * 3);
    EXPECT_EQ(rects[k].top, (k / 9) * 3);
  }
  // A buffer with room for 3 rectangles gets 3 a call; one too small for any fails.
  batches.clear();
  const ULONG three = ULONG(offsetof(ENUMRECTS, arcl) + 3 * sizeof(RECTL));
  EXPECT_EQ(Enumerate(clip.obj(), &batches, three).size(), 45u);
  EXPECT_EQ(batches.size(), 15u);
  ENUMRECTS e;
  EngSetLastError(0);
  EXPECT_FALSE(CLIPOBJ_bEnum(clip.obj(), ULONG(offsetof(ENUMRECTS, arcl)), reinterpret_cast<ULONG*>(&e)));
  EXPECT_EQ(EngGetLastError(), rh5k::platform::kErrorInvalidParameter);
}

TEST(EngClip, IdsChangeWithTheListAndAreNeverReused) {
  Clip a;
  Clip b;
  EXPECT_EQ(a.obj()->iDComplexity, DC_TRIVIAL);
  EXPECT_NE(a.obj()->iUniq, 0u);
  EXPECT_NE(a.obj()->iUniq, b.obj()->iUniq);
  std::vector<ULONG> ids{a.obj()->iUniq, b.obj()->iUniq};
  auto changed = [&](Clip& c) {
    const ULONG id = c.obj()->iUniq;
    const bool fresh = std::find(ids.begin(), ids.end(), id) == ids.end();
    ids.push_back(id);
    return fresh;
  };
  ASSERT_TRUE(a.Union({0, 0, 5, 5}));  // trivial stays trivial
  EXPECT_FALSE(changed(a));
  ASSERT_TRUE(a.Intersect({0, 0, 8, 8}));
  EXPECT_TRUE(changed(a));
  EXPECT_EQ(a.obj()->iDComplexity, DC_RECT);
  ASSERT_TRUE(a.Intersect({-1, -1, 9, 9}));  // the same area: same id
  EXPECT_FALSE(changed(a));
  ASSERT_TRUE(a.Union({8, 0, 10, 8}));  // grows into one wider rectangle
  EXPECT_TRUE(changed(a));
  EXPECT_EQ(a.Rects().size(), 1u);
  ASSERT_TRUE(b.SetRects({{0, 0, 8, 8}}));  // the list a once had: still a new id
  EXPECT_TRUE(changed(b));
  ASSERT_TRUE(b.SetRects({}));  // clips everything away
  EXPECT_TRUE(changed(b));
  EXPECT_EQ(b.obj()->iDComplexity, DC_RECT);

  // Drawing through an empty clip draws nothing.
  Surface s = MakeBitmap(8, 2, BMF_8BPP);
  RECTL rect{0, 0, 8, 2};
  POINTL zero{0, 0};
  ASSERT_TRUE(EngBitBlt(s.obj(), nullptr, nullptr, b.obj(), nullptr, &rect, &zero, nullptr, nullptr, nullptr,
                        ROP4_WHITENESS));
  EXPECT_EQ(Row(s, 1)[7], 0);
}

TEST(EngClip, ForeignClipIsItsBounds) {
  CLIPOBJ foreign = RectClip({2, 3, 40, 50});
  foreign.iDComplexity = DC_COMPLEX;  // claims a list the engine does not have
  EXPECT_EQ(CLIPOBJ_cEnumStart(&foreign, TRUE, CT_RECTANGLES, CD_RIGHTDOWN, 0), 1u);
  std::vector<ULONG> batches;
  const std::vector<RECTL> rects = Enumerate(&foreign, &batches);
  EXPECT_EQ(batches, (std::vector<ULONG>{1}));
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_EQ(rects[0].right, 40);
  EXPECT_EQ(rects[0].bottom, 50);
  // Not the engine's to delete, nor to be taken for an engine clip.
  EngSetLastError(0);
  EngDeleteClip(&foreign);
  EXPECT_EQ(EngGetLastError(), rh5k::platform::kErrorInvalidHandle);

  Surface s = MakeBitmap(8, 8, BMF_8BPP);
  CLIPOBJ bounds = RectClip({1, 1, 3, 3});
  bounds.iDComplexity = DC_COMPLEX;
  RECTL rect{0, 0, 8, 8};
  POINTL zero{0, 0};
  ASSERT_TRUE(EngBitBlt(s.obj(), nullptr, nullptr, &bounds, nullptr, &rect, &zero, nullptr, nullptr, nullptr,
                        ROP4_WHITENESS));
  EXPECT_EQ(Row(s, 2)[2], 0xFF);
  EXPECT_EQ(Row(s, 3)[2], 0);
}

}  // namespace
}  // namespace rh5k::engine::test
