// Solid brushes of colours other than black and white on 1-bit surfaces:
// halftoned with the device's cell, the cell's (0, 0) on the brush origin,
// through every way a brush is painted, while the brush keeps its colour.
#include <gtest/gtest.h>

#include <vector>

#include "engine/eng_test_util.h"
#include "hosts/engine/brush.h"
#include "hosts/engine/clip.h"
#include "hosts/engine/eng_coverage.h"

namespace rh5k::engine::test {
namespace {

constexpr ULONG kCellCx = 5, kCellCy = 3;  // odd sizes: no byte lines up with the cell

std::vector<BYTE> Cell() {
  std::vector<BYTE> cell(kCellCx * kCellCy);
  for (std::size_t i = 0; i < cell.size(); ++i) cell[i] = BYTE(17 * ((7 * i) % cell.size()) + 8);
  return cell;
}

LONG Wrap(LONG v, LONG m) { return ((v % m) + m) % m; }

// A device that announced the cell, and the value a brush of grey level
// grey gives pixel (x, y) with the cell's (0, 0) on org.
struct HalftoneDevice {
  Device device;
  std::vector<BYTE> cell = Cell();
  HalftoneDevice() {
    GDIINFO gdi;
    gdi.cxHTPat = kCellCx;
    gdi.cyHTPat = kCellCy;
    gdi.pHTPatA = gdi.pHTPatB = gdi.pHTPatC = cell.data();
    gdi.ulHTPatternSize = HT_PATSIZE_USER;
    SetDeviceInstance(device.get(), nullptr, gdi, DEVINFO{});
  }
  Surface Bitmap(LONG cx, LONG cy) const {
    Surface s = MakeBitmap(cx, cy, BMF_1BPP);
    EngAssociateSurface(s.handle(), device.get(), 0);
    return s;
  }
  int Dot(BYTE grey, POINTL org, LONG x, LONG y) const {
    return grey > cell[std::size_t(Wrap(y - org.y, kCellCy) * kCellCx + Wrap(x - org.x, kCellCx))] ? 1 : 0;
  }
};

bool In(const RECTL& r, LONG x, LONG y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

TEST(EngSolidHalftone, GreysAndColoursFollowTheCellFromTheBrushOrigin) {
  HalftoneDevice dev;
  constexpr LONG kWidth = 43, kHeight = 11;
  const RECTL area{3, 1, 40, 10};
  struct Colour {
    ULONG rgb;
    BYTE grey;  // (299 R + 587 G + 114 B) / 1000
  };
  const Colour colours[] = {{0x808080, 128}, {0x404040, 64}, {0xC0C0C0, 192}, {0xFFC800, 193}, {0xFF0000, 76}};
  // How the brush reaches the surface; rop3 is what happens to the pattern P
  // and the destination D.
  enum class Way { kBitBlt, kBitBltXor, kPaint, kCoverage };
  struct Case {
    Way way;
    ULONG rop3;
  };
  const Case ways[] = {{Way::kBitBlt, 0xF0}, {Way::kBitBltXor, 0x5A}, {Way::kPaint, 0xF0}, {Way::kCoverage, 0xF0}};
  const POINTL origins[] = {{0, 0}, {-7, 4}, {2, 1}};
  Surface before = MakeBitmap(kWidth, kHeight, BMF_1BPP);
  FillNoise(before, 3);
  for (const Colour& c : colours)
    for (const Case& w : ways)
      for (POINTL org : origins) {
        SCOPED_TRACE(testing::Message() << std::hex << c.rgb << std::dec << " way " << int(w.way) << " origin "
                                        << org.x << "," << org.y);
        Surface s = dev.Bitmap(kWidth, kHeight);
        FillNoise(s, 3);
        Brush brush = Brush::Solid(c.rgb, BMF_1BPP);
        brush.Bind(s.obj());
        const ULONG solid = brush.obj()->iSolidColor;
        RECTL r = area;
        switch (w.way) {
          case Way::kBitBlt:
          case Way::kBitBltXor:
            ASSERT_TRUE(EngBitBlt(s.obj(), nullptr, nullptr, nullptr, nullptr, &r, nullptr, nullptr, brush.obj(),
                                  &org, w.rop3 | w.rop3 << 8));
            break;
          case Way::kPaint: {
            Clip clip;
            ASSERT_TRUE(clip.SetRects({area}));
            ASSERT_TRUE(EngPaint(s.obj(), clip.obj(), brush.obj(), &org, R2_COPYPEN | R2_COPYPEN << 8));
            break;
          }
          case Way::kCoverage: {
            detail::Coverage cover;
            for (LONG y = area.top; y < area.bottom; ++y) cover.spans.push_back({y, area.left, area.right});
            std::shared_ptr<EngSurface> surface = detail::FindSurfaceObject(s.obj());
            ASSERT_TRUE(detail::PaintCoverage(*surface, cover, nullptr, brush.obj(), &org, R2_COPYPEN | R2_COPYPEN << 8));
            break;
          }
        }
        for (LONG y = 0; y < kHeight; ++y)
          for (LONG x = 0; x < kWidth; ++x) {
            const int d = Bit(before, x, y);
            int want = d;
            if (In(area, x, y)) {
              const int p = dev.Dot(c.grey, org, x, y);
              want = (w.rop3 >> (p << 2 | d)) & 1;  // bit P S D of the operation, S = 0
            }
            ASSERT_EQ(Bit(s, x, y), want) << x << "," << y;
          }
        // The driver still reads the brush's own colour to choose its plane.
        EXPECT_EQ(brush.obj()->iSolidColor, solid);
        EXPECT_EQ(BRUSHOBJ_ulGetBrushColor(brush.obj()), (c.rgb & 0xFF) << 16 | (c.rgb & 0xFF00) | c.rgb >> 16);
      }
}

TEST(EngSolidHalftone, BlackAndWhiteStaySolid) {
  HalftoneDevice dev;
  for (ULONG rgb : {0x000000u, 0xFFFFFFu}) {
    Surface s = dev.Bitmap(16, 2);
    FillNoise(s, 5);
    Brush brush = Brush::Solid(rgb, BMF_1BPP);
    brush.Bind(s.obj());
    RECTL r{0, 0, 16, 2};
    POINTL org{1, 1};
    ASSERT_TRUE(EngBitBlt(s.obj(), nullptr, nullptr, nullptr, nullptr, &r, nullptr, nullptr, brush.obj(), &org,
                          0xF0F0));
    const char* want = rgb ? "................\n................\n" : "################\n################\n";
    EXPECT_EQ(Picture(s), want);
  }
}

// A band bitmap the driver did not associate (its second colour plane)
// halftones with the cell of the device the brush was bound to; with no
// device anywhere a colour takes the nearer of black and white.
TEST(EngSolidHalftone, UnassociatedBandsUseTheCellOfTheBrushesDevice) {
  HalftoneDevice dev;
  Surface deviceBand = dev.Bitmap(10, 3);
  Surface plane = MakeBitmap(10, 3, BMF_1BPP);
  const POINTL org{0, 0};
  Brush brush = Brush::Solid(0x808080, BMF_1BPP);
  brush.Bind(deviceBand.obj());
  RECTL r{0, 0, 10, 3};
  POINTL o = org;
  ASSERT_TRUE(EngBitBlt(plane.obj(), nullptr, nullptr, nullptr, nullptr, &r, nullptr, nullptr, brush.obj(), &o, 0xF0F0));
  for (LONG y = 0; y < 3; ++y)
    for (LONG x = 0; x < 10; ++x) ASSERT_EQ(Bit(plane, x, y), dev.Dot(128, org, x, y)) << x << "," << y;

  struct Case {
    ULONG rgb;
    const char* picture;
  };
  for (const Case& c : {Case{0x808080, "....\n"}, Case{0x7F7F7F, "####\n"}}) {
    Surface alone = MakeBitmap(4, 1, BMF_1BPP);
    Brush unbound = Brush::Solid(c.rgb, BMF_1BPP);
    RECTL all{0, 0, 4, 1};
    ASSERT_TRUE(EngBitBlt(alone.obj(), nullptr, nullptr, nullptr, nullptr, &all, nullptr, nullptr, unbound.obj(),
                          nullptr, 0xF0F0));
    EXPECT_EQ(Picture(alone), c.picture) << std::hex << c.rgb;
  }
}

// A fill drawn band by band, each band told where the page's cell origin lies
// in it, is the fill drawn on the whole page.
TEST(EngSolidHalftone, BandsLineUpWithTheWholePage) {
  HalftoneDevice dev;
  constexpr LONG kWidth = 37, kHeight = 20;
  const RECTL fill{2, 3, 35, 18};
  auto draw = [&](const Surface& s, LONG top) {
    Brush brush = Brush::Solid(0x9A9A9A, BMF_1BPP);
    brush.Bind(s.obj());
    RECTL r{fill.left, fill.top - top, fill.right, fill.bottom - top};
    POINTL org{0, -top};
    return EngBitBlt(s.obj(), nullptr, nullptr, nullptr, nullptr, &r, nullptr, nullptr, brush.obj(), &org, 0xF0F0);
  };
  Surface whole = dev.Bitmap(kWidth, kHeight);
  ASSERT_TRUE(draw(whole, 0));
  for (LONG split : {7, 11}) {
    Surface top = dev.Bitmap(kWidth, split), bottom = dev.Bitmap(kWidth, kHeight - split);
    ASSERT_TRUE(draw(top, 0));
    ASSERT_TRUE(draw(bottom, split));
    for (LONG y = 0; y < kHeight; ++y)
      for (LONG x = 0; x < kWidth; ++x)
        ASSERT_EQ(y < split ? Bit(top, x, y) : Bit(bottom, x, y - split), Bit(whole, x, y))
            << split << ": " << x << "," << y;
  }
}

}  // namespace
}  // namespace rh5k::engine::test
