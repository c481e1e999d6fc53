// Brushes: device colours, realisation through the driver's DrvRealizeBrush,
// colour translation, and painting covered spans and clip areas with mixes.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "engine/eng_test_util.h"
#include "hosts/engine/brush.h"
#include "hosts/engine/clip.h"
#include "hosts/engine/eng_coverage.h"

namespace rh5k::engine::test {
namespace {

// The device value depends on the target format: the colour itself at 24 and 32 bits, the grey
// level at 8 bits, and at 1 bit whether that grey reaches 128.
TEST(EngBrush, SolidBrushesCarryTheDeviceValueAndTheirColour) {
  struct Case {
    ULONG rgb;
    ULONG format;
    ULONG solid;
  };
  // Pure red has grey 299 * 255 / 1000 = 76, pure green 149. The pair 0x7F7F7F and 0x808080 lies
  // on both sides of the 1-bit limit.
  const Case cases[] = {
      {0x123456, BMF_24BPP, 0x123456}, {0x123456, BMF_32BPP, 0x123456}, {0x808080, BMF_1BPP, 1},
      {0x7F7F7F, BMF_1BPP, 0},         {0xFF0000, BMF_8BPP, 76},        {0x00FF00, BMF_1BPP, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.rgb << " format " << c.format);
    Brush b = Brush::Solid(c.rgb, c.format);
    ASSERT_TRUE(b);
    EXPECT_EQ(b.obj()->iSolidColor, c.solid);
    // The brush colour is reported with red in the low byte, so 0x123456 comes back as 0x563412,
    // whatever the format reduced the device value to.
    const ULONG bgr = (c.rgb & 0xFF) << 16 | (c.rgb & 0xFF00) | c.rgb >> 16;
    EXPECT_EQ(BRUSHOBJ_ulGetBrushColor(b.obj()), bgr);
  }
  // A hatch has two colours and no single one to report, so the answer is 0xFFFFFFFF, the same as
  // for a brush the engine did not make.
  EXPECT_EQ(BRUSHOBJ_ulGetBrushColor(Brush::Hatch(HS_CROSS, 0, 0xFFFFFF).obj()), 0xFFFFFFFFu);
  // The first number past the hatch styles yields an empty brush.
  EXPECT_FALSE(Brush::Hatch(HS_DDI_MAX, 0, 0));
  BRUSHOBJ foreign;
  EXPECT_EQ(BRUSHOBJ_ulGetBrushColor(&foreign), 0xFFFFFFFFu);
}

// What a fake driver saw when asked for a realisation.
struct Seen {
  int calls = 0;
  BRUSHOBJ* pbo = nullptr;
  SURFOBJ* target = nullptr;
  // Holds the first byte of each pattern row, which is the whole row for a 1-bit cell 8 pixels
  // wide.
  std::vector<BYTE> rows;
  LONG cx = 0, cy = 0;
  ULONG format = 0;
  bool mask = false;
  FLONG flXlate = 0;
  std::vector<ULONG> colours;
  ULONG iHatch = 0;
  // This field and allocate are instructions set by the test before the call; the other fields are
  // filled in by FakeRealize.
  BOOL answer = TRUE;
  ULONG allocate = 16;
  void* storage = nullptr;
};
// The driver callback has no parameter for test data, so the record is global and must be reset
// before each scenario.
Seen gSeen;

// Stands in for the driver: records its arguments, asks the engine for storage and returns the
// prepared answer. Pattern bytes and colours are copied out, while pbo and target are kept as
// pointers for comparison.
BOOL FakeRealize(BRUSHOBJ* pbo, SURFOBJ* target, SURFOBJ* pattern, SURFOBJ* mask, XLATEOBJ* xlo, ULONG iHatch) {
  Seen& s = gSeen;
  ++s.calls;
  s.pbo = pbo;
  s.target = target;
  s.cx = pattern->sizlBitmap.cx;
  s.cy = pattern->sizlBitmap.cy;
  s.format = pattern->iBitmapFormat;
  s.rows.clear();
  // The row step is signed, so the offset is computed in a signed type and also works for a bitmap
  // stored bottom up.
  for (LONG y = 0; y < s.cy; ++y)
    s.rows.push_back(static_cast<const BYTE*>(pattern->pvScan0)[std::ptrdiff_t(pattern->lDelta) * y]);
  s.mask = mask != nullptr;
  s.flXlate = xlo->flXlate;
  s.colours.assign(xlo->pulXlate, xlo->pulXlate + xlo->cEntries);
  s.iHatch = iHatch;
  // The storage has to be requested during the callback, for the brush being realised. The request
  // may fail, as in the "too large" case, so the fill below depends on it.
  s.storage = BRUSHOBJ_pvAllocRbrush(pbo, s.allocate);
  if (s.storage) std::memset(s.storage, 0x5C, s.allocate);
  return s.answer;
}

// Asks twice for the realisation of several brushes and checks what the driver was shown, how
// often it was called and what the engine kept.
TEST(EngBrush, RealisationComesFromTheTargetDeviceOnceAndIsKept) {
  Device device;
  SetDeviceRealizeBrush(device.get(), &FakeRealize);
  Surface target = MakeBitmap(64, 8, BMF_1BPP);
  ASSERT_TRUE(EngAssociateSurface(target.handle(), device.get(), 0));
  Surface elsewhere = MakeBitmap(64, 8, BMF_1BPP);  // no device: nobody to ask

  const std::array<BYTE, 8> rows{0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD};
  struct Case {
    const char* name;
    Brush brush;
    SURFOBJ* target;
    BOOL answer;
    ULONG allocate;
    std::vector<BYTE> wantRows;
    std::vector<ULONG> wantColours;
    ULONG wantHatch;
    bool realised;
  };
  // In the rows a 0 bit takes the first colour and a 1 bit the second. For the cross, 0xF7 clears
  // the bit of column 4 and row 4 is 0x00, so the lines are red on white. Empty wantRows means the
  // driver must not be called.
  Case cases[] = {
      {"hatch", Brush::Hatch(HS_CROSS, 0xFF0000, 0xFFFFFF), target.obj(), TRUE, 16,
       {0xF7, 0xF7, 0xF7, 0xF7, 0x00, 0xF7, 0xF7, 0xF7}, {0xFF0000, 0xFFFFFF}, HS_CROSS, true},
      {"pattern", Brush::Pattern(rows, 0x000000, 0xFFFFFF), target.obj(), TRUE, 200,
       {rows.begin(), rows.end()}, {0x000000, 0xFFFFFF}, RB_DITHERCOLOR, true},
      {"refused", Brush::Pattern(rows, 0x0000FF, 0x00FF00), target.obj(), FALSE, 16,
       {rows.begin(), rows.end()}, {0x0000FF, 0x00FF00}, RB_DITHERCOLOR, false},
      {"too large", Brush::Pattern(rows, 0, 0), target.obj(), TRUE, 0x7FFFFFFF,
       {rows.begin(), rows.end()}, {0, 0}, RB_DITHERCOLOR, false},
      {"no driver", Brush::Pattern(rows, 0, 0), elsewhere.obj(), TRUE, 16, {}, {}, 0, false},
      {"solid", Brush::Solid(0xFF0000, BMF_1BPP), target.obj(), TRUE, 16, {}, {}, 0, false},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The reset wipes answer and allocate too, so both are set after it.
    gSeen = Seen{};
    gSeen.answer = c.answer;
    gSeen.allocate = c.allocate;
    // The brush needs its target first, because the driver to ask is found through the target's
    // device.
    c.brush.Bind(c.target);
    void* first = BRUSHOBJ_pvGetRbrush(c.brush.obj());
    void* again = BRUSHOBJ_pvGetRbrush(c.brush.obj());
    EXPECT_EQ(first, again);
    const int wantCalls = c.wantRows.empty() ? 0 : 1;
    // Two requests but at most one call: a refusal or a failed allocation is remembered as well,
    // not tried again.
    ASSERT_EQ(gSeen.calls, wantCalls);
    if (c.realised) {
      ASSERT_TRUE(first);
      EXPECT_EQ(first, gSeen.storage);
      // Reads the last byte of the block, index 199 for the pattern case, to show that the full
      // size was provided and its contents were kept.
      EXPECT_EQ(static_cast<BYTE*>(first)[c.allocate - 1], 0x5C);
      EXPECT_EQ(c.brush.obj()->pvRbrush, first);
    } else {
      EXPECT_FALSE(first);
    }
    if (!wantCalls) continue;
    EXPECT_EQ(gSeen.pbo, c.brush.obj());
    EXPECT_EQ(gSeen.target, c.target);
    EXPECT_EQ(gSeen.cx, 8);
    EXPECT_EQ(gSeen.cy, 8);
    EXPECT_EQ(gSeen.format, BMF_1BPP);
    EXPECT_EQ(gSeen.rows, c.wantRows);
    EXPECT_FALSE(gSeen.mask);
    EXPECT_TRUE(gSeen.flXlate & XO_TABLE);
    // The colours arrive as the brush was given them, not reduced to bits, although the target is
    // a 1-bit bitmap.
    EXPECT_EQ(gSeen.colours, c.wantColours);
    EXPECT_EQ(gSeen.iHatch, c.wantHatch);
  }

  // Another target: the realisation is made again for it.
  gSeen = Seen{};
  Brush b = Brush::Hatch(HS_HORIZONTAL, 0, 0xFFFFFF);
  b.Bind(target.obj());
  ASSERT_TRUE(BRUSHOBJ_pvGetRbrush(b.obj()));
  Surface second = MakeBitmap(8, 8, BMF_1BPP);
  ASSERT_TRUE(EngAssociateSurface(second.handle(), device.get(), 0));
  // Both surfaces belong to the same device, so a new target alone is enough to discard the old
  // realisation.
  b.Bind(second.obj());
  ASSERT_TRUE(BRUSHOBJ_pvGetRbrush(b.obj()));
  EXPECT_EQ(gSeen.calls, 2);
  EXPECT_EQ(gSeen.target, second.obj());

  // A brush the engine did not make keeps what it carries.
  BRUSHOBJ foreign;
  foreign.pvRbrush = &foreign;
  EXPECT_EQ(BRUSHOBJ_pvGetRbrush(&foreign), &foreign);
  // Storage is granted for the engine's own brushes; a foreign one is refused and gets null.
  EXPECT_FALSE(BRUSHOBJ_pvAllocRbrush(&foreign, 16));
}

TEST(EngBrush, TranslationOfOneColour) {
  const ULONG table[3] = {0x111111, 0x222222, 0x333333};
  XLATEOBJ withTable;
  withTable.flXlate = XO_TABLE;
  withTable.cEntries = 3;
  withTable.pulXlate = table;
  XLATEOBJ trivial;
  struct Case {
    XLATEOBJ* xlo;
    ULONG in, out;
  };
  // Index 2 is the last entry; index 3 is past the end and gives 0xFFFFFFFF. Without a table, or
  // without a translation object, the value passes unchanged.
  const Case cases[] = {{&withTable, 2, 0x333333}, {&withTable, 3, 0xFFFFFFFF}, {&trivial, 0xABCDEF, 0xABCDEF},
                        {nullptr, 7, 7}};
  for (const Case& c : cases) EXPECT_EQ(XLATEOBJ_iXlate(c.xlo, c.in), c.out) << c.in;
}

// Every mix over covered spans with a pattern brush on a 1-bit bitmap: spans
// reach past the clip and the bitmap, and only covered pixels inside both change.
TEST(EngBrush, CoverageIsPaintedWithEveryMix) {
  const std::array<BYTE, 8> rows{0x3C, 0x81, 0xF0, 0x0F, 0x55, 0xAA, 0x99, 0x66};
  Brush brush = Brush::Pattern(rows, 0x000000, 0xFFFFFF);
  // The negative y and the x that is no multiple of 8 force the pattern lookup to wrap in both
  // directions.
  const POINTL org{3, -2};
  detail::Coverage cover;
  // Spans are y, first x and exclusive end x. Rows -1 and 9 miss the bitmap, several ends lie
  // beyond its width of 35, and the span in row 5 falls wholly outside the clip.
  cover.spans = {{-1, 0, 40}, {0, -5, 7}, {0, 9, 36}, {2, 1, 50}, {4, 30, 31}, {5, 0, 3}, {9, 0, 40}};
  auto covered = [&](LONG x, LONG y) {
    for (const detail::Span& s : cover.spans)
      if (s.y == y && x >= s.x0 && x < s.x1) return true;
    return false;
  };
  Clip clip;
  ASSERT_TRUE(clip.SetRects({{0, 0, 20, 3}, {25, 0, 33, 8}}));
  auto clipped = [](LONG x, LONG y) { return (x < 20 && y < 3) || (x >= 25 && x < 33 && y < 8); };
  // Filled with the same seed as the surface painted in the loop, so it supplies the old pixel
  // values.
  Surface before = MakeBitmap(35, 8, BMF_1BPP);
  FillNoise(before, 9);
  for (MIX mix = R2_BLACK; mix <= R2_WHITE; ++mix) {
    SCOPED_TRACE(testing::Message() << "mix " << mix);
    Surface s = MakeBitmap(35, 8, BMF_1BPP);
    FillNoise(s, 9);
    std::shared_ptr<EngSurface> surface = detail::FindSurfaceObject(s.obj());
    // The mix is given in both the low and the high byte, so foreground and background use the
    // same operation.
    ASSERT_TRUE(detail::PaintCoverage(*surface, cover, clip.obj(), brush.obj(), &org, mix | mix << 8));
    for (LONG y = 0; y < 8; ++y)
      for (LONG x = 0; x < 35; ++x) {
        const int d = Bit(before, x, y);
        int want = d;
        if (covered(x, y) && clipped(x, y)) {
          // Adding 8 after the remainder keeps the index in 0..7 for negative differences. Pixel
          // (0, 0) uses column (0 - 3) mod 8 = 5 of row 2, bit 2 of 0xF0, which is 0.
          const int p = (rows[((y - org.y) % 8 + 8) % 8] >> (7 - ((x - org.x) % 8 + 8) % 8)) & 1;
          // The mix less one is a truth table indexed by pattern bit and old bit. R2_COPYPEN is
          // 13, so 12 = 1100 binary is 1 exactly where the pattern bit is 1.
          want = ((mix - 1) >> (p << 1 | d)) & 1;
        }
        ASSERT_EQ(Bit(s, x, y), want) << x << "," << y;
      }
  }
  // Mixes outside 1..16, and a pattern brush the engine cannot draw.
  Surface s = MakeBitmap(8, 1, BMF_1BPP);
  std::shared_ptr<EngSurface> surface = detail::FindSurfaceObject(s.obj());
  BRUSHOBJ foreign;
  const struct {
    MIX mix;
    BRUSHOBJ* brush;
    ULONG error;
  } refusals[] = {{0, brush.obj(), rh5k::platform::kErrorInvalidParameter},
                  {17, brush.obj(), rh5k::platform::kErrorInvalidParameter},
                  {R2_COPYPEN, &foreign, 50}};
  for (const auto& r : refusals) {
    // Clears the previous error so that the code read below comes from this call.
    EngSetLastError(0);
    EXPECT_FALSE(detail::PaintCoverage(*surface, cover, nullptr, r.brush, nullptr, r.mix));
    EXPECT_EQ(EngGetLastError(), r.error);
  }
}

TEST(EngBrush, PaintFillsTheClipAreaWithAHatchInColour) {
  Brush hatch = Brush::Hatch(HS_VERTICAL, 0x0000FF, 0xFFFF00);
  Clip clip;
  ASSERT_TRUE(clip.SetRects({{1, 1, 6, 3}, {8, 2, 12, 5}}));
  Surface s = MakeBitmap(14, 6, BMF_24BPP);
  FillBytes(s, 0x40);
  // Cell column is (x - 2) mod 8, so x = 1 wraps from -1 to 7.
  POINTL org{2, 0};
  ASSERT_TRUE(EngPaint(s.obj(), clip.obj(), hatch.obj(), &org, R2_COPYPEN));
  for (LONG y = 0; y < 6; ++y)
    for (LONG x = 0; x < 14; ++x) {
      // The two rectangles share no pixel, and the columns and rows between them must keep the
      // 0x40 background.
      const bool inside = (x >= 1 && x < 6 && y >= 1 && y < 3) || (x >= 8 && x < 12 && y >= 2 && y < 5);
      // Column 4 of the vertical hatch cell is the line.
      const std::uint32_t want = !inside ? 0x404040 : ((x - org.x) % 8 + 8) % 8 == 4 ? 0x0000FF : 0xFFFF00;
      ASSERT_EQ(Rgb(s, x, y), want) << x << "," << y;
    }
}

}  // namespace
}  // namespace rh5k::engine::test
