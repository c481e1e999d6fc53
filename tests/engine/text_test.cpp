// Text: glyph runs from FreeType drawn by EngTextOut, with the opaque
// rectangle and the extra rectangles.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <memory>
#include <string>
#include <vector>

#include "engine/path_test_util.h"
#include "hosts/engine/font.h"

namespace rh5k::engine::test {
namespace {

struct FtLibraryCloser {
  void operator()(FT_Library lib) const { FT_Done_FreeType(lib); }
};
struct FtFaceCloser {
  void operator()(FT_Face face) const { FT_Done_Face(face); }
};

// Where FreeType itself puts ink for an ASCII string laid out from a point
// on the baseline by the glyph advances.
std::vector<std::vector<bool>> FreeTypeInk(const std::string& file, int pixels, const std::string& text, POINTL at,
                                           LONG cx, LONG cy) {
  std::vector<std::vector<bool>> ink(std::size_t(cy), std::vector<bool>(std::size_t(cx), false));
  FT_Library rawLib = nullptr;
  EXPECT_EQ(FT_Init_FreeType(&rawLib), 0);
  std::unique_ptr<FT_LibraryRec_, FtLibraryCloser> lib(rawLib);
  FT_Face rawFace = nullptr;
  EXPECT_EQ(FT_New_Face(lib.get(), file.c_str(), 0, &rawFace), 0);
  std::unique_ptr<FT_FaceRec_, FtFaceCloser> face(rawFace);
  FT_Set_Pixel_Sizes(face.get(), 0, FT_UInt(pixels));
  long pen = 0;  // 26.6
  for (char ch : text) {
    EXPECT_EQ(FT_Load_Char(face.get(), FT_ULong(ch), FT_LOAD_RENDER | FT_LOAD_TARGET_MONO), 0);
    const FT_GlyphSlot g = face->glyph;
    const LONG left = at.x + LONG((pen + 32) / 64) + g->bitmap_left;
    const LONG top = at.y - g->bitmap_top;
    for (unsigned y = 0; y < g->bitmap.rows; ++y)
      for (unsigned x = 0; x < g->bitmap.width; ++x)
        if (g->bitmap.buffer[y * g->bitmap.pitch + x / 8] & (0x80 >> (x % 8)))
          ink.at(std::size_t(top + LONG(y))).at(std::size_t(left + LONG(x))) = true;
    pen += g->advance.x;
  }
  return ink;
}

TEST(EngTextOut, GlyphRunInksWhereFreeTypeDoes) {
  constexpr int kPixels = 24;
  constexpr LONG kCx = 80, kCy = 60;
  Font font("Arial", kPixels);
  ASSERT_TRUE(font.ok()) << font.error();
  EXPECT_NE(font.file().find("Liberation"), std::string::npos) << font.file();
  const POINTL origin{10, 40};
  GlyphRun run(font, "Hi", origin);
  ASSERT_TRUE(run.ok()) << run.error();

  ULONG count = 0;
  GLYPHPOS* glyphs = nullptr;
  STROBJ_vEnumStart(run.str());
  EXPECT_FALSE(STROBJ_bEnum(run.str(), &count, &glyphs));  // one batch
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(glyphs, run.str()->pgp);

  Surface canvas = WhiteCanvas(kCx, kCy);
  BRUSHOBJ black = SolidBrush(0);
  ASSERT_TRUE(
      EngTextOut(canvas.obj(), run.str(), run.font(), nullptr, nullptr, nullptr, &black, nullptr, nullptr, kCopyMix));
  const auto expected = FreeTypeInk(font.file(), kPixels, "Hi", origin, kCx, kCy);
  long inked = 0;
  for (LONG y = 0; y < kCy; ++y)
    for (LONG x = 0; x < kCx; ++x) {
      EXPECT_EQ(Ink(canvas, x, y), expected[y][x]) << x << "," << y;
      inked += expected[y][x];
    }
  EXPECT_GT(inked, 50);
}

// On black paper: the opaque rectangle in white, then glyphs and extra
// rectangles inverting what lies under them, once even where they overlap.
TEST(EngTextOut, OpaqueRectangleFirstThenGlyphsAndExtraRectangles) {
  Font font("Liberation Sans", 24);
  ASSERT_TRUE(font.ok()) << font.error();
  GlyphRun run(font, "Hi", POINTL{10, 30});
  ASSERT_TRUE(run.ok());
  Surface canvas = MakeBitmap(60, 40, BMF_1BPP);
  FillBytes(canvas, 0x00);
  RECTL opaque{5, 5, 50, 35};
  RECTL extra[] = {{8, 32, 40, 34}, {30, 33, 45, 36}, {}};
  BRUSHOBJ white = SolidBrush(1);
  ASSERT_TRUE(EngTextOut(canvas.obj(), run.str(), run.font(), nullptr, extra, &opaque, &white, &white, nullptr,
                         R2_XORPEN | (R2_XORPEN << 8)));

  const GLYPHPOS& h = run.str()->pgp[0];
  const LONG stemX = h.ptl.x + h.pgb->ptlOrigin.x, stemY = h.ptl.y - 5;  // H's left stem
  struct Probe {
    LONG x, y;
    bool ink;
  };
  for (const Probe& p : {Probe{2, 2, true},          // outside everything
                         Probe{6, 6, false},         // opaque only
                         Probe{stemX, stemY, true},  // glyph over the opaque rectangle
                         Probe{9, 32, true},         // underline over the opaque rectangle
                         Probe{35, 33, true},        // both extra rectangles: inverted once
                         Probe{40, 35, false}}) {    // extra rectangle on black paper
    EXPECT_EQ(Ink(canvas, p.x, p.y), p.ink) << p.x << "," << p.y;
  }
}

TEST(EngTextOut, RefusesAMissingForegroundBrush) {
  Font font("Liberation Sans", 12);
  ASSERT_TRUE(font.ok());
  GlyphRun run(font, "x", POINTL{2, 10});
  ASSERT_TRUE(run.ok());
  Surface canvas = WhiteCanvas(20, 20);
  EXPECT_FALSE(
      EngTextOut(canvas.obj(), run.str(), run.font(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, kCopyMix));
  EXPECT_EQ(InkCount(canvas), 0);
}

}  // namespace
}  // namespace rh5k::engine::test
