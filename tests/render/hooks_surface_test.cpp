// Which band surface each kind of drawing lands on, text on both planes, the
// widened stroke clip, and what the engine learns per band.
#include <array>
#include <memory>

#include <gtest/gtest.h>

#include "driver_fixture.h"
#include "hosts/engine/brush.h"
#include "hosts/engine/eng.h"
#include "render/brush_class.h"
#include "render/hooks_path.h"
#include "render/pdev.h"

namespace rh5k::render::test {
namespace {



// TwoColourQuality is two-colour printing with quality mode on top: Bands sets both
// TwinColorEnable and QualityMode for it, while TwoColour sets only the first.
enum class Mode { Mono, TwoColour, TwoColourQuality };
enum class Plane { Band, Twin, Source };

// An instance with small band bitmaps, enough to see which one a hook takes.
struct Bands {
  // deviceSurface keeps a raw pointer to this object in dhpdev, so it has to live as long as the
  // surface. Members are destroyed in reverse order, which leaves it alive until the surface is
  // gone.
  std::unique_ptr<PDEV> pdev = std::make_unique<PDEV>();
  SURFOBJ deviceSurface;

  explicit Bands(Mode mode) {
    PDEV& d = *pdev;
    const bool quality = mode == Mode::TwoColourQuality;
    d.epType = quality ? kEpType24Bit : kEpType1Bit;
    d.TwinColorEnable = mode != Mode::Mono;
    d.QualityMode = quality;
    const ULONG format = quality ? BMF_24BPP : BMF_1BPP;
    // Only the bitmaps a mode draws on are created: one for Mono, two for TwoColour, three for
    // TwoColourQuality. The expected plane of a case must therefore be one its mode has made.
    const auto make = [&](EngBitmap& bm) {
      bm.Adopt(EngCreateBitmap(SIZEL{32, 8}, 0, format, BMF_TOPDOWN, nullptr));
    };
    make(d.bandSurf);
    if (d.TwinColorEnable) make(d.twinBandSurf);
    if (quality) make(d.srcBandSurf);
    // The device type and dhpdev tie this surface to the instance. A default SURFOBJ has neither,
    // and Hook_Instance answers null for it.
    deviceSurface.iType = STYPE_DEVICE;
    deviceSurface.dhpdev = pdev.get();
  }
  SURFOBJ* Of(Plane p) const {
    switch (p) {
      case Plane::Twin: return pdev->twinBandSurf.obj();
      case Plane::Source: return pdev->srcBandSurf.obj();
      default: return pdev->bandSurf.obj();
    }
  }
};

TEST(HookSurface, ChoiceByModeAndBrushClass) {
  struct Case { Mode mode; int brushClass; Plane withBrush; };
  // Mono has one plane, so the brush class changes nothing. TwoColour moves red and white brushes
  // to the twin plane, and quality mode draws every class on the 24-bit source band.
  const Case cases[] = {
      {Mode::Mono, kBrushClassPlain, Plane::Band},
      {Mode::Mono, kBrushClassRed, Plane::Band},
      {Mode::Mono, kBrushClassWhite, Plane::Band},
      {Mode::TwoColour, kBrushClassPlain, Plane::Band},
      {Mode::TwoColour, kBrushClassRed, Plane::Twin},
      {Mode::TwoColour, kBrushClassWhite, Plane::Twin},
      {Mode::TwoColourQuality, kBrushClassPlain, Plane::Source},
      {Mode::TwoColourQuality, kBrushClassRed, Plane::Source},
      {Mode::TwoColourQuality, kBrushClassWhite, Plane::Source},
  };
  for (const Case& c : cases) {
    Bands b(c.mode);
    // Without a brush class the choice depends on the mode alone. In TwoColour a red case
    // therefore still expects Band from the second call, although the first one expects Twin.
    const Plane plain = c.mode == Mode::TwoColourQuality ? Plane::Source : Plane::Band;
    EXPECT_EQ(Hook_Target(*b.pdev, &b.deviceSurface, c.brushClass), b.Of(c.withBrush))
        << static_cast<int>(c.mode) << "/" << c.brushClass;
    EXPECT_EQ(Hook_Target(*b.pdev, &b.deviceSurface), b.Of(plain)) << static_cast<int>(c.mode);
  }
  // A surface that is not the device's is drawn on as it is.
  Bands b(Mode::TwoColour);
  SURFOBJ other;
  EXPECT_EQ(Hook_Target(*b.pdev, &other, kBrushClassRed), &other);
  EXPECT_EQ(Hook_Instance(&other), nullptr);
  EXPECT_EQ(Hook_Instance(&b.deviceSurface), b.pdev.get());
}

TEST(HookSurface, WhiteTextClearsBothPlanes) {
  struct Case { Mode mode; int brushClass; std::vector<Plane> planes; };
  // The order of the planes matters, because targets are compared index by index: white in
  // TwoColour must give the twin plane first and the black band second.
  const Case cases[] = {
      {Mode::TwoColour, kBrushClassWhite, {Plane::Twin, Plane::Band}},
      {Mode::TwoColour, kBrushClassRed, {Plane::Twin}},
      {Mode::TwoColour, kBrushClassPlain, {Plane::Band}},
      {Mode::TwoColourQuality, kBrushClassWhite, {Plane::Source}},
      {Mode::Mono, kBrushClassWhite, {Plane::Band}},
  };
  for (const Case& c : cases) {
    Bands b(c.mode);
    std::array<SURFOBJ*, 2> targets{};
    const std::size_t n = Hook_TextTargets(*b.pdev, &b.deviceSurface, c.brushClass, targets);
    // This has to stop the test on a mismatch, since the loop below uses n to index c.planes and a
    // larger count would read past its end.
    ASSERT_EQ(n, c.planes.size()) << static_cast<int>(c.mode) << "/" << c.brushClass;
    for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(targets[i], b.Of(c.planes[i]));
  }
}

TEST(HookSurface, BandBrushOrigin) {
  Bands b(Mode::Mono);
  PDEV& d = *b.pdev;
  d.ditherCell = 16;
  d.bandOrigin = POINTL{0, 1168};
  const POINTL given{3, -5};
  POINTL out;
  // A null origin gives false, and out is not looked at.
  EXPECT_FALSE(Hook_BandBrushOrigin(d, nullptr, out));
  d.noBanding = false;
  ASSERT_TRUE(Hook_BandBrushOrigin(d, &given, out));  // the negated remainder
  EXPECT_EQ(out.x, -3);
  // With the band starting at 1168 the sum is 1163, which leaves 11 after 72 cells of 16, so out.y
  // is -11. Adding the band origin keeps the dither pattern continuous from one band to the next.
  EXPECT_EQ(out.y, -((1168 - 5) % 16));
  d.noBanding = true;  // one piece: passed on unchanged
  ASSERT_TRUE(Hook_BandBrushOrigin(d, &given, out));
  EXPECT_EQ(out.y, -5);
}

TEST(StrokeClip, WidenedAtRightAndBottomEdges) {
  const RECTL clip{10, 20, 110, 70};
  constexpr LONG F = 16;  // 28.4
  struct Case { const char* name; RECTFX bounds; bool widened; RECTL expected; };
  // The clip grows only if the path's left and top match it in whole pixels and its right or
  // bottom reaches the clip's edge. Fractions are dropped: 110 * 16 + 15 is still pixel 110, so
  // the right edge becomes 111, while a bottom of 50 leaves 70 as it was.
  const Case cases[] = {
      {"right and bottom", {10 * F, 20 * F, 110 * F, 70 * F}, true, {10, 20, 111, 71}},
      {"right only", {10 * F, 20 * F, 110 * F + 15, 50 * F}, true, {10, 20, 111, 70}},
      {"bottom only", {10 * F + 3, 20 * F, 90 * F, 70 * F + 8}, true, {10, 20, 110, 71}},
      {"inside", {10 * F, 20 * F, 100 * F, 60 * F}, false, {}},
      {"left differs", {11 * F, 20 * F, 110 * F, 70 * F}, false, {}},
      {"top differs", {10 * F, 19 * F, 110 * F, 70 * F}, false, {}},
  };
  for (const Case& c : cases) {
    RECTL out{};
    // When the answer is false only the return value is checked, so the empty rectangles in the
    // table are never compared.
    ASSERT_EQ(Hook_StrokeClipRect(c.bounds, clip, out), c.widened) << c.name;
    if (c.widened) {
      EXPECT_EQ(out.left, c.expected.left) << c.name;
      EXPECT_EQ(out.top, c.expected.top) << c.name;
      EXPECT_EQ(out.right, c.expected.right) << c.name;
      EXPECT_EQ(out.bottom, c.expected.bottom) << c.name;
    }
  }
  // A path starting left of or above the page counts from 0.
  RECTL out{};
  // In whole pixels the left is -3, which would fail to match the clip's 0 as in "left differs" if
  // it were not raised to 0 first.
  EXPECT_TRUE(Hook_StrokeClipRect(RECTFX{-3 * F, -F / 2, 50 * F, 40 * F}, RECTL{0, 0, 50, 40}, out));
  EXPECT_EQ(out.right, 51);
  EXPECT_EQ(out.bottom, 41);
}

TEST(HookAnswers, FixedAnswers) {
  // The null arguments show that these two answers do not depend on any instance or font.
  EXPECT_EQ(DrvDitherColor(nullptr, 0, 0x123456, nullptr), DCR_HALFTONE);
  EXPECT_EQ(DrvGetGlyphMode(nullptr, nullptr), FO_GLYPHBITS);
  SURFOBJ stranger;
  PERBANDINFO info;
  EXPECT_FALSE(DrvQueryPerBandInfo(&stranger, &info));
  EXPECT_FALSE(DrvQueryPerBandInfo(nullptr, &info));
  EXPECT_FALSE(DrvEscape(&stranger, QUERYESCSUPPORT, 0, nullptr, 0, nullptr));
}

using HookDriverTest = DriverTest;

TEST_F(HookDriverTest, PerBandInfoIsTheBandAndTheAnnouncedPage) {
  Instance inst(DefaultRecord(kPaperA6), &printer_);
  ASSERT_TRUE(inst.ok());
  StartJob(inst);
  ASSERT_TRUE(DrvStartPage(inst.surface()));
  PERBANDINFO info;
  // Set to the opposite of the expected answer, so the check below proves that the call wrote the
  // field.
  info.bRepeatThisBand = TRUE;
  ASSERT_TRUE(DrvQueryPerBandInfo(inst.surface(), &info));
  EXPECT_FALSE(info.bRepeatThisBand);
  EXPECT_EQ(info.szlBand.cx, static_cast<LONG>(inst.pdev().PG_Cross));
  EXPECT_EQ(info.szlBand.cy, static_cast<LONG>(inst.height()));  // one piece
  EXPECT_EQ(info.ulHorizontalResolution, inst.caps().ulHorzRes);
  EXPECT_EQ(info.ulVerticalResolution, inst.caps().ulVertRes);
  EXPECT_TRUE(DrvEndDoc(inst.surface(), ED_ABORTDOC));
}

// Text through the engine on a two-colour page: white clears both planes,
// red goes to the red plane only, black to the black plane only.
TEST_F(HookDriverTest, TextLandsOnItsPlanes) {
  ENVIRONMENT record = DefaultRecord(kPaperA6);
  // Quality mode stays off, so text is drawn straight onto the 1-bit black and red planes that the
  // test reads.
  record.Set(rh5k::settings::fld::TwinColorEnable, 1);
  Instance inst(record, &printer_);
  ASSERT_TRUE(inst.ok());
  ASSERT_TRUE(inst.pdev().twinBandSurf);
  StartJob(inst);
  ASSERT_TRUE(DrvStartPage(inst.surface()));
  SURFOBJ* black = inst.pdev().bandSurf.obj();
  SURFOBJ* red = inst.pdev().twinBandSurf.obj();
  // Fills the top left 64 x 64 pixels, 8 bytes in each of 64 rows, which covers both the glyph and
  // the pixel tested beside it.
  const auto fill = [](SURFOBJ* so, std::uint8_t value) {
    for (LONG y = 0; y < 64; ++y)
      std::fill_n(static_cast<std::uint8_t*>(so->pvScan0) + std::ptrdiff_t{so->lDelta} * y, 8, value);
  };
  // A set bit is white and the leftmost pixel is the highest bit. For x = 20 that is byte 2
  // shifted right by 3.
  const auto white = [](SURFOBJ* so, LONG x, LONG y) {
    return ((static_cast<const std::uint8_t*>(so->pvScan0)[std::ptrdiff_t{so->lDelta} * y + x / 8] >>
             (7 - x % 8)) & 1) != 0;
  };

  // One byte for each of the 8 rows, all bits set, makes the glyph a solid square covering pixels
  // 16 to 23 in both directions.
  const std::array<BYTE, 8> ink = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  GLYPHBITS glyph;
  glyph.sizlBitmap = SIZEL{8, 8};
  glyph.aj = ink.data();
  GLYPHPOS pos;
  pos.pgb = &glyph;
  pos.ptl = POINTL{16, 16};
  STROBJ str;
  str.cGlyphs = 1;
  str.pgp = &pos;
  str.rclBkGround = RECTL{16, 16, 24, 24};
  FONTOBJ font;
  POINTL org{0, 0};

  struct Case { const char* name; ULONG rgb; std::uint8_t before; bool redWhite, blackWhite; };
  // Each starting value makes the drawing visible: white has to set bits on planes that start at
  // 0, while red and black have to clear bits on planes that start at 1. The plane a colour must
  // leave alone keeps its starting value.
  const Case cases[] = {
      {"white", 0xFFFFFF, 0x00, true, true},
      {"red", 0xFF0000, 0xFF, false, true},
      {"black", 0x000000, 0xFF, true, false},
  };
  for (const Case& c : cases) {
    fill(black, c.before);
    fill(red, c.before);
    engine::Brush brush = engine::Brush::Solid(c.rgb, BMF_1BPP);
    ASSERT_TRUE(brush);
    // The mix holds the foreground operation in the low byte and the background one in the next.
    // No opaque rectangle is passed, so pixels outside the glyph must keep their value.
    ASSERT_TRUE(DrvTextOut(inst.surface(), &str, &font, nullptr, nullptr, nullptr, brush.obj(),
                           nullptr, &org, R2_COPYPEN | R2_COPYPEN << 8))
        << c.name;
    EXPECT_EQ(white(red, 20, 20), c.redWhite) << c.name;
    EXPECT_EQ(white(black, 20, 20), c.blackWhite) << c.name;
    EXPECT_EQ(white(red, 30, 20), c.before != 0) << c.name << ": outside the glyph";
  }
  // The page was started but never sent, so the job is ended as aborted.
  EXPECT_TRUE(DrvEndDoc(inst.surface(), ED_ABORTDOC));
}

}  // namespace
}  // namespace rh5k::render::test
