// The driver's own pattern fill on 1-bit bands: the twelve raster operations,
// patterns continuing across bands, and the clip list kept by clip id.
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "driver_fixture.h"
#include "hosts/engine/brush.h"
#include "hosts/engine/clip.h"
#include "hosts/engine/eng.h"
#include "render/entry_points.h"
#include "render/brush_class.h"
#include "render/pattern_fill.h"
#include "render/pdev.h"

namespace {

// Checks the pattern fill at two levels. The first tests call Pat_FillRect and Pat_EnumClipLines
// directly, on small bitmaps of repeatable noise or with a counting callback, and compare with
// results worked out pixel by pixel or from a single fill. The later ones go through DrvBitBlt
// with the engine's surfaces and read the PDEV's band surface back; they need a started job and
// page before drawing and abort the document at the end. Bitmaps hold one bit per pixel with the
// leftmost in the high bit.
constexpr LONG kBandWidth = 96;
constexpr std::size_t kStride = 16;  // wider than the band: bytes past it must stay

// Owns its bytes, zeroed at construction. Copying it copies the pixels, which is how the tests
// take a snapshot before a fill. band() and cell() only hand out pointers into bytes, so the
// object must outlive them.
struct Bits {
  LONG width, height;
  std::size_t stride;
  std::vector<std::uint8_t> bytes;
  Bits(LONG w, LONG h, std::size_t s) : width(w), height(h), stride(s), bytes(s * h) {}
  // No bounds check: x may run past width up to stride * 8, which lets the tests look at the
  // padding. x = 10 reads byte 1, shifted right by 5.
  bool Get(LONG x, LONG y) const { return (bytes[stride * y + x / 8] >> (7 - x % 8)) & 1; }
  void Set(LONG x, LONG y, bool v) {
    auto& b = bytes[stride * y + x / 8];
    const std::uint8_t m = static_cast<std::uint8_t>(0x80 >> (x % 8));
    b = v ? static_cast<std::uint8_t>(b | m) : static_cast<std::uint8_t>(b & ~m);
  }
  PatBand band() { return PatBand{bytes.data(), static_cast<std::ptrdiff_t>(stride), width, height}; }
  PatCell cell() const { return PatCell{bytes.data(), stride, width, height}; }
};

// Deterministic noise, so every combination of P and D occurs.
Bits Noise(LONG w, LONG h, std::size_t stride, std::uint32_t seed) {
  Bits b(w, h, stride);
  for (auto& byte : b.bytes) {
    seed = seed * 1103515245u + 12345u;
    // The low bits of a generator of this kind repeat after a short cycle, so the byte comes from
    // bits 16 to 23.
    byte = static_cast<std::uint8_t>(seed >> 16);
  }
  return b;
}

TEST(PatternFill, TwelveRopsFollowTheirTruthTables) {
  // In each code both bytes are equal, so foreground and background get the same operation, and
  // the result depends on P and D but not on a source.
  const ROP4 rops[] = {0xF0F0, 0x0F0F, 0xA0A0, 0x0A0A, 0xFAFA, 0xAFAF,
                       0x5A5A, 0xA5A5, 0x0505, 0x5050, 0x5F5F, 0xF5F5};
  struct CellCase { LONG side; POINTL origin; };
  // The last cell is as wide as the band, and its origin makes the lookup wrap inside the
  // rectangle in x and in y.
  const CellCase cells[] = {{32, {0, 0}}, {32, {5, 3}}, {96, {40, 70}}};
  const RECTL rect{5, 1, 91, 7};  // partial first and last words
  for (const CellCase& c : cells) {
    const Bits pattern = Noise(c.side, c.side, static_cast<std::size_t>(c.side / 8), 7);
    for (ROP4 rop : rops) {
      Bits band = Noise(kBandWidth, 8, kStride, 99);
      const Bits before = band;
      ASSERT_TRUE(Pat_FillRect(band.band(), pattern.cell(), rect, c.origin, rop));
      // All 8 rows and all 128 columns of the stride are compared, although the band is 96 wide
      // and the rectangle covers rows 1 to 6, so any write outside the rectangle fails too.
      for (LONG y = 0; y < band.height; ++y)
        for (LONG x = 0; x < static_cast<LONG>(kStride * 8); ++x) {
          const bool d = before.Get(x, y);
          bool expected = d;
          if (x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom) {
            // The origin is added, so it names the cell pixel that lands on band pixel (0, 0).
            // With side 96 and origin 40, x = 60 reads column 100 - 96 = 4.
            const bool p = pattern.Get((x + c.origin.x) % c.side, (y + c.origin.y) % c.side);
            // For 0x5A, P XOR D, p = 1 and d = 1 select bit 5, which is 0; p = 1 and d = 0 select
            // bit 4, which is 1.
            expected = (rop >> ((p ? 4 : 0) | (d ? 1 : 0))) & 1;  // rop3 bit for P, S = 0, D
          }
          ASSERT_EQ(band.Get(x, y), expected) << std::hex << "rop " << rop << std::dec
                                              << " cell " << c.side << " at " << x << "," << y;
        }
    }
  }
}

TEST(PatternFill, OtherRopsDrawNothing) {
  const Bits pattern = Noise(32, 32, 4, 3);
  // 0xCCCC and 0xB8B8 need a source, 0x5555 and 0x0000 use no pattern, and 0xF0AA pairs two
  // different operations. A refusal must leave the band untouched.
  for (ROP4 rop : {ROP4{0xCCCC}, ROP4{0x5555}, ROP4{0xB8B8}, ROP4{0xF0AA}, ROP4{0x0000}}) {
    Bits band = Noise(kBandWidth, 4, kStride, 5);
    const auto before = band.bytes;
    EXPECT_FALSE(Pat_FillRect(band.band(), pattern.cell(), RECTL{0, 0, 96, 4}, {}, rop)) << rop;
    EXPECT_EQ(band.bytes, before) << rop;
  }
}

// Two bands filled one after the other with the band brush origin give the
// same page as one fill of the whole area.
TEST(PatternFill, PatternContinuesAcrossBands) {
  constexpr LONG kPageLines = 100, kBandLines = 50;  // 50: not a multiple of the cell
  const Bits pattern = Noise(32, 32, 4, 11);
  auto pdev = std::make_unique<PDEV>();
  pdev->noBanding = false;
  pdev->ditherCell = 16;
  const POINTL brushOrigin{7, 11};
  const RECTL area{3, 5, 90, 95};

  Bits whole(kBandWidth, kPageLines, kStride);
  // The same start value as in the bands below, so the final comparison can cover the bytes
  // outside the area as well.
  std::fill(whole.bytes.begin(), whole.bytes.end(), 0xFF);
  ASSERT_TRUE(Pat_FillRect(whole.band(), pattern.cell(), area,
                           Hook_BandOriginModulo(*pdev, brushOrigin, 32, 32), ROP4_PATCOPY));

  Bits banded(kBandWidth, kPageLines, kStride);
  for (LONG top = 0; top < kPageLines; top += kBandLines) {
    pdev->bandOrigin = POINTL{0, top};
    Bits band(kBandWidth, kBandLines, kStride);
    std::fill(band.bytes.begin(), band.bytes.end(), 0xFF);
    const RECTL inBand{area.left, area.top - top, area.right, area.bottom - top};
    ASSERT_TRUE(Pat_FillRect(band.band(), pattern.cell(), inBand,
                             Hook_BandOriginModulo(*pdev, brushOrigin, 32, 32), ROP4_PATCOPY));
    std::copy(band.bytes.begin(), band.bytes.end(), banded.bytes.begin() + kStride * top);
  }
  EXPECT_EQ(banded.bytes, whole.bytes);
}

// Global because the callback is passed as a plain function and cannot carry a counter of its own.
int gEnumerations = 0;
bool CountingEnum(CLIPOBJ* pco, std::vector<RECTL>& rects) {
  ++gEnumerations;
  // The clip id becomes the left edge of the second rectangle, so a returned list shows which clip
  // it was made for.
  rects.assign({RECTL{0, 0, 10, 10}, RECTL{static_cast<LONG>(pco->iUniq), 20, 30, 30}});
  return true;
}

TEST(PatternFill, ClipListKeptWhileItsIdStays) {
  gEnumerations = 0;
  PatClipList list;
  const RECTL target{0, 0, 100, 100};
  CLIPOBJ clip;
  clip.iDComplexity = DC_COMPLEX;

  struct Step { ULONG id; int enumerations; };
  // A repeated 5 is served from the list, while id 0 is enumerated every time. The 6 after the two
  // zeros costs nothing, so an id of 0 does not displace the kept list. The last 5 is enumerated
  // again, because 6 had replaced it: one list is kept at a time.
  const Step steps[] = {{5, 1}, {5, 1}, {6, 2}, {0, 3}, {0, 4}, {6, 4}, {5, 5}};
  for (const Step& s : steps) {
    clip.iUniq = s.id;
    const auto rects = Pat_EnumClipLines(list, &clip, target, &CountingEnum);
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[1].left, static_cast<LONG>(s.id));
    EXPECT_EQ(gEnumerations, s.enumerations) << "clip id " << s.id;
  }

  // Simple clips are never enumerated.
  clip.iDComplexity = DC_RECT;
  // A rectangular clip gives its own bounds, right edge 3, and no clip at all gives the target,
  // right edge 100. The count stays at 5 through both.
  clip.rclBounds = RECTL{1, 2, 3, 4};
  auto rects = Pat_EnumClipLines(list, &clip, target, &CountingEnum);
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_EQ(rects[0].right, 3);
  rects = Pat_EnumClipLines(list, nullptr, target, &CountingEnum);
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_EQ(rects[0].right, 100);
  EXPECT_EQ(gEnumerations, 5);
}

}  // namespace

// ---- Through the driver and the engine: realisation, clip and band bits. ----

namespace rh5k::render::test {
namespace {

using PatternBltTest = DriverTest;

TEST_F(PatternBltTest, BitBltFillsPatternBrushesItself) {
  Instance inst(DefaultRecord(kPaperA6), &printer_);
  ASSERT_TRUE(inst.ok());
  // Without banding the band's pixels are the page's, so the expected positions below need no band
  // offset.
  ASSERT_FALSE(inst.banding());
  engine::SetDeviceRealizeBrush(inst.hdev(), &DrvRealizeBrush);
  StartJob(inst);
  ASSERT_TRUE(DrvStartPage(inst.surface()));

  const std::array<BYTE, 8> rows = {0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD};
  engine::Brush brush = engine::Brush::Pattern(rows, 0x000000, 0xFFFFFF);
  ASSERT_TRUE(brush);
  brush.Bind(inst.surface());
  engine::Clip clip;
  ASSERT_TRUE(clip.SetRects({RECTL{10, 10, 60, 40}, RECTL{100, 50, 170, 90}}));
  // Ends inside the second clip rectangle, leaving only columns 100 to 149 and rows 50 to 79 of it
  // to be drawn.
  RECTL target{0, 0, 150, 80};
  POINTL origin{3, 5};

  ASSERT_TRUE(DrvBitBlt(inst.surface(), nullptr, nullptr, clip.obj(), nullptr, &target, nullptr,
                        nullptr, brush.obj(), &origin, ROP4_PATCOPY));
  // The clip has two rectangles, so its list is enumerated and kept in the PDEV under its id.
  EXPECT_EQ(inst.pdev().clipLines.id, clip.obj()->iUniq);
  SURFOBJ* band = inst.pdev().bandSurf.obj();
  const auto white = [band](LONG x, LONG y) {
    const auto* row = static_cast<const std::uint8_t*>(band->pvScan0) + std::ptrdiff_t{band->lDelta} * y;
    return ((row[x / 8] >> (7 - x % 8)) & 1) != 0;
  };
  const auto inside = [](LONG x, LONG y) {
    return (x >= 10 && x < 60 && y >= 10 && y < 40) || (x >= 100 && x < 150 && y >= 50 && y < 80);
  };
  // Goes past both the target and the clip, so the part of the second rectangle beyond column 150
  // or row 80 is checked to be still white.
  for (LONG y = 0; y < 100; ++y)
    for (LONG x = 0; x < 180; ++x) {
      // 600 dpi: every pattern bit doubled; the cell's (0, 0) on the origin,
      // as the engine places it.
      const LONG px = (x - origin.x + 32) % 32, py = (y - origin.y + 32) % 32;
      // Here the origin is subtracted, unlike the one given to Pat_FillRect. Pixel (10, 10) gives
      // px = 7 and py = 5, so row 2, 0x77, shifted right by 4: white.
      const bool expected = inside(x, y) ? ((rows[(py / 2) % 8] >> (7 - (px / 2) % 8)) & 1) : true;
      ASSERT_EQ(white(x, y), expected) << x << "," << y;
    }

  // NOT (D XOR P) over the pattern itself leaves the band white again.
  ASSERT_TRUE(DrvBitBlt(inst.surface(), nullptr, nullptr, clip.obj(), nullptr, &target, nullptr,
                        nullptr, brush.obj(), &origin, 0xA5A5));
  // White everywhere only if the second fill puts the pattern on exactly the same pixels as the
  // first; a shift in the origin or clip would leave black.
  for (LONG y = 0; y < 100; ++y)
    for (LONG x = 0; x < 180; ++x) ASSERT_TRUE(white(x, y)) << x << "," << y;
  EXPECT_TRUE(DrvEndDoc(inst.surface(), ED_ABORTDOC));
}

// A colour source with a raster operation other than a copy is halftoned
// by the driver first and then combined by the engine.
TEST_F(PatternBltTest, ColourSourceIsHalftonedThenCombined) {
  Instance inst(DefaultRecord(kPaperA6), &printer_);
  ASSERT_TRUE(inst.ok());
  StartJob(inst);
  ASSERT_TRUE(DrvStartPage(inst.surface()));
  SURFOBJ* band = inst.pdev().bandSurf.obj();
  const auto blackCount = [band](const RECTL& r) {
    int n = 0;
    for (LONG y = r.top; y < r.bottom; ++y) {
      const auto* row = static_cast<const std::uint8_t*>(band->pvScan0) + std::ptrdiff_t{band->lDelta} * y;
      for (LONG x = r.left; x < r.right; ++x) n += ((row[x / 8] >> (7 - x % 8)) & 1) ? 0 : 1;
    }
    return n;
  };
  struct Case { BYTE grey; ROP4 rop; RECTL at; int minBlack, maxBlack; };
  // The order matters: the white source is drawn where the first case has just left solid black,
  // so a count of 0 shows that it was cleared. The grey case has its own area, still white, where
  // D AND S gives the source's dots; between 512 and 1536 of its 2048 pixels may be black.
  const Case cases[] = {
      {0, 0x8888, {8, 8, 72, 40}, 64 * 32, 64 * 32},      // D AND S, black source
      {255, 0xEEEE, {8, 8, 72, 40}, 0, 0},                 // D OR S, white source clears it
      {128, 0x8888, {100, 8, 164, 40}, 64 * 32 / 4, 64 * 32 * 3 / 4},  // grey: halftoned dots
  };
  for (const Case& c : cases) {
    const LONG w = c.at.right - c.at.left, h = c.at.bottom - c.at.top;
    engine::Surface src(EngCreateBitmap(SIZEL{w, h}, 0, BMF_24BPP, BMF_TOPDOWN, nullptr));
    ASSERT_TRUE(src);
    for (LONG y = 0; y < h; ++y) {
      auto* row = static_cast<std::uint8_t*>(src.obj()->pvScan0) + std::ptrdiff_t{src.obj()->lDelta} * y;
      // Grey means the same value in all three bytes of a pixel, so the row can be filled
      // bytewise.
      std::fill(row, row + 3 * w, c.grey);
    }
    // A copy, because the case is const and the call takes a pointer to a writable rectangle.
    RECTL at = c.at;
    POINTL from{0, 0};
    ASSERT_TRUE(DrvBitBlt(inst.surface(), src.obj(), nullptr, nullptr, nullptr, &at, &from, nullptr,
                          nullptr, nullptr, c.rop));
    const int black = blackCount(c.at);
    EXPECT_GE(black, c.minBlack) << int{c.grey};
    EXPECT_LE(black, c.maxBlack) << int{c.grey};
  }
  // Nothing outside the rectangles.
  EXPECT_EQ(blackCount(RECTL{0, 40, 200, 60}) + blackCount(RECTL{72, 0, 100, 40}), 0);
  EXPECT_TRUE(DrvEndDoc(inst.surface(), ED_ABORTDOC));
}

}  // namespace
}  // namespace rh5k::render::test
