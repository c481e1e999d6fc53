// The drawing layer the owner-drawn controls use: raster operations, stretch
// copies, pens, texts and their record, and the object rules.
#include <gtest/gtest.h>

#include "platform/gdi.h"

namespace {

using rh5k::platform::gdi::CreateSurfaceDC;
using rh5k::platform::gdi::SurfaceOf;

// A context over a surface, deleted with the test.
struct Dc {
  // The tests draw through the context and then read pixels back with GetPixel, or look at the
  // surface itself through SurfaceOf. A new surface starts out white, which several tests count on
  // as their background.
  explicit Dc(int w, int h) : dc(CreateSurfaceDC(w, h)) {}
  ~Dc() { DeleteDC(dc); }
  HDC dc;
};

// The right and bottom edges are not filled, so {0, 0, 2, 2} covers exactly a 2 by 2 surface. The
// brush is never selected into the context and can be deleted straight away.
void Fill(HDC dc, RECT r, COLORREF c) {
  HBRUSH b = CreateSolidBrush(c);
  FillRect(dc, &r, b);
  DeleteObject(b);
}

TEST(Gdi, RasterOperationsCombineSourceAndTarget) {
  struct Case {
    const char* name;
    DWORD rop;
    COLORREF src, dst, want;
  };
  // The operations work bit by bit on the 24 colour bits: inverting 0xA0 gives 0x5F in each byte,
  // and inverted white is plain 0, with the top byte left clear.
  const Case cases[] = {
      {"copy", SRCCOPY, 0x123456, 0xABCDEF, 0x123456},
      {"and keeps white transparent", SRCAND, 0xFFFFFF, 0x808080, 0x808080},
      {"and takes blue", SRCAND, 0x0000FF, 0xFFFFFF, 0x0000FF},
      {"xor on black", SRCINVERT, 0x00FF00, 0x000000, 0x00FF00},
      {"not copy", NOTSRCCOPY, 0xFFFFFF, 0x123456, 0x000000},
      {"not copy of grey", NOTSRCCOPY, 0xA0A0A0, 0x123456, 0x5F5F5F},
  };
  for (const Case& c : cases) {
    Dc src(2, 2), dst(2, 2);
    Fill(src.dc, {0, 0, 2, 2}, c.src);
    Fill(dst.dc, {0, 0, 2, 2}, c.dst);
    EXPECT_TRUE(BitBlt(dst.dc, 0, 0, 2, 2, src.dc, 0, 0, c.rop)) << c.name;
    EXPECT_EQ(GetPixel(dst.dc, 1, 1), c.want) << c.name;
  }
}

TEST(Gdi, StretchScalesAndCarriesTextsAlong) {
  Dc src(4, 4), dst(8, 8);
  Fill(src.dc, {0, 0, 2, 2}, 0x000000);
  SetTextColor(src.dc, 0x0000FF);
  SetBkMode(src.dc, TRANSPARENT);
  ASSERT_TRUE(TextOutA(src.dc, 2, 1, "7", 1));
  ASSERT_TRUE(StretchBlt(dst.dc, 0, 0, 8, 8, src.dc, 0, 0, 4, 4, SRCCOPY));
  EXPECT_EQ(GetPixel(dst.dc, 3, 3), 0x000000u);  // the black quarter doubled
  // Target pixel (4, 4) comes from source (2, 2), the first one outside the black quarter.
  EXPECT_EQ(GetPixel(dst.dc, 4, 4), 0xFFFFFFu);
  const auto& texts = SurfaceOf(dst.dc)->texts;
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].text, "7");
  // The text's origin is scaled like the pixels, so (2, 1) becomes (4, 2).
  EXPECT_EQ(texts[0].x, 4);
  EXPECT_EQ(texts[0].y, 2);
  EXPECT_EQ(texts[0].colour, 0x0000FFu);
  // Part of the source only: a text outside the part stays behind.
  Dc part(4, 4);
  // The part covers x from 0 to 1, so the text at x = 2 lies just outside it.
  StretchBlt(part.dc, 0, 0, 4, 4, src.dc, 0, 0, 2, 2, SRCCOPY);
  EXPECT_TRUE(SurfaceOf(part.dc)->texts.empty());
  EXPECT_EQ(GetPixel(part.dc, 3, 3), 0x000000u);  // the black quarter fills it
}

TEST(Gdi, TextDrawsInItsColourOnly) {
  Dc dc(60, 30);
  SelectObject(dc.dc, GetStockObject(SYSTEM_FIXED_FONT));
  SetTextColor(dc.dc, 0x0000FF);
  SetBkMode(dc.dc, TRANSPARENT);
  ASSERT_TRUE(TextOutA(dc.dc, 2, 2, "88", 2));
  int blue = 0, other = 0;
  // With a transparent background each pixel must be either white or the exact text colour; a
  // blended edge shade would be counted in `other`.
  for (std::uint32_t p : SurfaceOf(dc.dc)->pixels) {
    blue += p == 0x0000FF;
    other += p != 0x0000FF && p != 0xFFFFFF;
  }
  EXPECT_GT(blue, 10);
  EXPECT_EQ(other, 0);
  SIZE extent{};
  ASSERT_TRUE(GetTextExtentPoint32A(dc.dc, "88", 2, &extent));
  EXPECT_GT(extent.cx, 4);
  EXPECT_GT(extent.cy, 8);
}

TEST(Gdi, PensDrawSolidDottedAndDashedLines) {
  struct Case {
    const char* name;
    int style;
    int minGaps;
  };
  for (const Case& c : {Case{"solid", PS_SOLID, 0}, Case{"dot", PS_DOT, 10}, Case{"dash", PS_DASH, 5}}) {
    Dc dc(40, 3);
    HPEN pen = CreatePen(c.style, 1, 0x000000);
    HGDIOBJ old = SelectObject(dc.dc, pen);
    MoveToEx(dc.dc, 0, 1, nullptr);
    // LineTo leaves out its end point, so pixels 0 to 39 are drawn. Counting the white ones gives
    // the gaps, with a minimum for dots and dashes so that the exact pattern stays open.
    LineTo(dc.dc, 40, 1);
    int gaps = 0;
    for (int x = 0; x < 40; ++x) gaps += GetPixel(dc.dc, x, 1) == 0xFFFFFF;
    if (c.minGaps == 0)
      EXPECT_EQ(gaps, 0) << c.name;
    else
      EXPECT_GE(gaps, c.minGaps) << c.name;
    // The old pen goes back first, since an object that is still selected cannot be deleted.
    SelectObject(dc.dc, old);
    EXPECT_TRUE(DeleteObject(pen)) << c.name;
  }
}

TEST(Gdi, ObjectsInUseAndStockObjectsAreKept) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ bitmap = CreateCompatibleBitmap(dc, 5, 3);
  ASSERT_NE(bitmap, nullptr);
  SIZE size{};
  ASSERT_TRUE(GetBitmapSize(bitmap, &size));
  EXPECT_EQ(size.cx, 5);
  EXPECT_EQ(size.cy, 3);
  HGDIOBJ old = SelectObject(dc, bitmap);
  EXPECT_FALSE(DeleteObject(bitmap));  // still selected
  // Selecting the old bitmap again releases the new one, and the same delete that failed above now
  // succeeds.
  SelectObject(dc, old);
  EXPECT_TRUE(DeleteObject(bitmap));
  EXPECT_FALSE(DeleteObject(GetStockObject(BLACK_PEN)));
  // A width of 0 yields no bitmap.
  EXPECT_EQ(CreateCompatibleBitmap(dc, 0, 3), nullptr);
  EXPECT_EQ(GetPixel(dc, 7, 7), 0xFFFFFFFFu);  // outside the bitmap
  EXPECT_TRUE(DeleteDC(dc));
}

}  // namespace
