// Text watermarks drawn with FreeType into the memory context: the size and
// angle maths, the placement once or repeated, the shade and the BMP file.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "imaging/bmp_read.h"
#include "imaging/halftone_tables.h"
#include "imaging/text_watermark.h"
#include "support/test_root.h"

namespace rh5k::test {
namespace {

using imaging::text::MemoryDC;

// Builds a text entry from the stored defaults and overrides just these five fields, so face and
// style keep what WM_DefaultEntry gives them. The casts narrow to 16 bits, so arguments must be in
// 0 to 65535.
TyWM Entry(const std::string& text, int angle, int placement, int size = 72, int shade = 100) {
  TyWM wm = WM_DefaultEntry(kWMKindText);
  wm.szString = text;
  wm.wAngleDegree = static_cast<std::uint16_t>(angle);
  wm.wPlacement = static_cast<std::uint16_t>(placement);
  wm.wFontSize = static_cast<std::uint16_t>(size);
  wm.wDensity = static_cast<std::uint16_t>(shade);
  return wm;
}

struct Box {
  // The box starts inside out, with huge minima and maxima of -1, so the first black pixel sets
  // all four edges through min and max. With no pixel found, right stays -1, which is what empty()
  // looks at.
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  bool empty() const { return right < 0; }
};

// Scans every pixel and returns inclusive edges: a box from 10 to 89 is 80 pixels wide, so a width
// needs right - left + 1. Check empty() before using the edges of a drawing that may be blank.
Box InkBox(const MemoryDC& dc) {
  Box box;
  for (int y = 0; y < dc.height(); ++y)
    for (int x = 0; x < dc.width(); ++x)
      if (dc.IsBlack(x, y)) {
        box.left = std::min(box.left, x);
        box.right = std::max(box.right, x);
        box.top = std::min(box.top, y);
        box.bottom = std::max(box.bottom, y);
      }
  return box;
}

std::size_t Black(const MemoryDC& dc) { return dc.CountBlack(RECTL{0, 0, dc.width(), dc.height()}); }

// One call of WatermarkFontHeight and the height it must return. A sizeScale of 0 selects the path
// without a scale, where minSize, divisor and nup come into play.
struct HeightCase {
  const char* name;
  int fontSize, minSize, divisor, sizeScale, nup;
  WMTextCopy copy;
  int expected;
};

class FontHeightTest : public ::testing::TestWithParam<HeightCase> {};

TEST_P(FontHeightTest, TenthsOfAPoint) {
  const HeightCase& c = GetParam();
  TyWM wm = Entry("x", 0, 0, c.fontSize);
  EXPECT_EQ(imaging::text::WatermarkFontHeight(wm, c.minSize, c.divisor, c.sizeScale, c.nup, c.copy),
            c.expected);
}

// The scaled cases are a plain product: 72 x 34 = 2448 and 72 x 69 = 4968. The others divide in
// integers and drop the remainder: 72 x 8 / 9 = 64, 72000 / 1830 = 39 and 5400 / 915 = 5. In the
// minimum case the size 10 lies below 30, and 150 equals 30 x 10 / 2 for 4-up.
INSTANTIATE_TEST_SUITE_P(
    Sizes, FontHeightTest,
    ::testing::Values(
        // 4-up: text scale 0.5, 0.5 x 69 truncated is 34.
        HeightCase{"FourUp72pt", 72, 0, 0, static_cast<int>(0.5f * kTextWMSizeFactor), 1,
                   WMTextCopy::StatusMonitor, 2448},
        HeightCase{"OneUp72pt", 72, 0, 0, kTextWMSizeFactor, 1, WMTextCopy::StatusMonitor, 4968},
        HeightCase{"NoScaleDividedByNine", 72, 0, -1, 0, 2, WMTextCopy::StatusMonitor, 72 * 8 / 9},
        HeightCase{"NoScaleMinimumSize", 10, 30, 0, 0, 4, WMTextCopy::StatusMonitor, 150},
        HeightCase{"NoScaleDivisorTwo", 72, 0, 2, 0, 1, WMTextCopy::StatusMonitor, 720 * 100 / 1830},
        HeightCase{"PreviewNineUp", 12, 0, 0, 0, 9, WMTextCopy::Preview, 18 * 3 * 100 / 915}),
    [](const auto& info) { return info.param.name; });

TEST(TextAngleTest, EscapementAndRotatedBox) {
  // Escapements are tenths of a degree, and a full turn comes back as 0 instead of 3600.
  EXPECT_EQ(imaging::text::WatermarkEscapement(360), 0);
  EXPECT_EQ(imaging::text::WatermarkEscapement(45), 450);
  // At 90 degrees the text stands up: as wide as it is high.
  const auto up = imaging::text::RotateTextBox(500, 120, 900);
  EXPECT_EQ(up.width, 120);
  EXPECT_EQ(up.height, 500);
  // The text runs upwards from its starting point, so that point lies a whole text width, 500,
  // below the top of the box.
  EXPECT_EQ(up.startY, 500);
  const auto flat = imaging::text::RotateTextBox(500, 120, 0);
  EXPECT_EQ(flat.width, 500);
  EXPECT_EQ(flat.height, 120);
}

TEST(TextFontTest, ArialResolvesAndCellHeightIsTheAskedHeight) {
  std::string error;
  imaging::text::LogFont lf;
  lf.height = 200;
  lf.face = "Arial";
  auto font = imaging::text::TextFont::Create(lf, error);
  ASSERT_TRUE(font) << error;
  EXPECT_EQ(font->metrics().height, 200);
  const SIZEL extent = font->Measure("DRAFT");
  EXPECT_EQ(extent.cy, 200);
  // The width depends on the glyphs of the font file that is found, so only a lower bound is
  // asked, while the height must match exactly.
  EXPECT_GT(extent.cx, 300);
}

// A stood-up text's ink is as tall as the text is wide, and as wide as its
// cell at most.
TEST(TextFontTest, NinetyDegreesDrawsUpwards) {
  MemoryDC dc(800, 1600);
  // The context is twice as high as it is wide, which leaves the upright text room to show its
  // full length.
  ovDrawWatermarkText(dc, RECTL{0, 0, 800, 1600}, Entry("DRAFT", 90, 0), 0, 0, 20, 1);
  const Box box = InkBox(dc);
  ASSERT_FALSE(box.empty());
  // Text left lying flat would give a box wider than high, so asking for more than twice the width
  // also catches an angle that is ignored.
  EXPECT_GT(box.bottom - box.top, 2 * (box.right - box.left));
}

struct StyleCase {
  const char* name;
  unsigned style;
};
class StyleTest : public ::testing::TestWithParam<StyleCase> {};

// Every style changes the pixels: bold and italic come from the face or are
// synthesised, underline and strike-out are bars.
TEST_P(StyleTest, ChangesTheDrawing) {
  // Both contexts have the same size and both texts start at the same point, so comparing bits()
  // shows differences that come from the style alone.
  MemoryDC plain(1200, 400), styled(1200, 400);
  auto plainFont = ovCreateFont(plain, "Arial", 1500, 0, 0, 0, false);
  auto styledFont = ovCreateFont(styled, "Arial", 1500, 0, GetParam().style, 0, false);
  ASSERT_TRUE(plainFont && styledFont);
  plainFont->Draw(plain, 10, 10, "Draft");
  styledFont->Draw(styled, 10, 10, "Draft");
  EXPECT_NE(plain.bits(), styled.bits());
  // Italic is left out here because a slant moves ink without having to add any; for it a changed
  // picture is enough.
  if (GetParam().style & (kWMStyleBold | kWMStyleUnderline | kWMStyleStrikeOut))
    EXPECT_GT(Black(styled), Black(plain));
}

INSTANTIATE_TEST_SUITE_P(Styles, StyleTest,
                         ::testing::Values(StyleCase{"Bold", kWMStyleBold},
                                           StyleCase{"Italic", kWMStyleItalic},
                                           StyleCase{"Underline", kWMStyleUnderline},
                                           StyleCase{"StrikeOut", kWMStyleStrikeOut}),
                         [](const auto& info) { return info.param.name; });

TEST(PlacementTest, OnceIsCentredAndRepeatedCoversThePage) {
  constexpr int kW = 2400, kH = 3400;
  MemoryDC once(kW, kH), repeated(kW, kH);
  // Letters with equal side bearings, so the ink centres where the text does.
  ovDrawWatermarkText(once, RECTL{0, 0, kW, kH}, Entry("HIH", 0, 0), 0, 0, 30, 1);
  // Differs from the call above only in the placement, 1 instead of 0, so any extra ink comes from
  // the repetition.
  ovDrawWatermarkText(repeated, RECTL{0, 0, kW, kH}, Entry("HIH", 0, 1), 0, 0, 30, 1);
  const Box box = InkBox(once);
  ASSERT_FALSE(box.empty());
  // The sum of two opposite edges is twice the centre, which avoids halving. A tolerance of 8
  // therefore lets the centre lie 4 pixels off.
  EXPECT_NEAR(box.left + box.right, kW, 8);
  EXPECT_NEAR(box.top + box.bottom, kH, 8);
  EXPECT_GT(Black(repeated), 8 * Black(once));
  // Repeated text reaches every quarter of the page.
  for (int qx = 0; qx < 2; ++qx)
    for (int qy = 0; qy < 2; ++qy)
      EXPECT_GT(repeated.CountBlack(RECTL{qx * kW / 2, qy * kH / 2, (qx + 1) * kW / 2, (qy + 1) * kH / 2}), 0u);
}

TEST(PlacementTest, EmptyAreaOrTextDrawsNothing) {
  MemoryDC dc(400, 400);
  // The area has a height but no width, so one zero side must be enough to draw nothing.
  ovDrawWatermarkText(dc, RECTL{0, 0, 0, 400}, Entry("X", 45, 0), 0, 0, 10, 1);
  // Uses the repeated placement, so the empty text also goes through the case where the distance
  // between copies would depend on the text's size.
  ovDrawWatermarkText(dc, RECTL{0, 0, 400, 400}, Entry("", 45, 1), 0, 0, 10, 1);
  EXPECT_EQ(Black(dc), 0u);
}

TEST(CanvasTest, PenWidthAndClip) {
  MemoryDC dc(100, 100);
  dc.Line(10, 50, 90, 50, 5);
  const Box box = InkBox(dc);
  EXPECT_EQ(box.left, 10);
  // The end point is not drawn: a line from 10 to 90 covers x = 10 to 89. The pen width spreads
  // over rows, five of them here.
  EXPECT_EQ(box.right, 89);
  EXPECT_EQ(box.bottom - box.top + 1, 5);
  MemoryDC clipped(100, 100);
  clipped.SetClip(RECTL{0, 0, 50, 100});
  clipped.Line(10, 50, 90, 50, 1);
  // The right edge of the clip is exclusive too, so with 50 the last column that can turn black is
  // 49.
  EXPECT_EQ(InkBox(clipped).right, 49);
}

class TextBmpTest : public RootTest {
 protected:
  // Writes the bitmap with a table all of one entry; the black pixels of the result.
  int Make(const TyWM& wm, std::uint8_t entry, BmpImage& image, int width = 1600, int height = 1000) {
    // With the same entry in every cell, a pixel's position in the halftone pattern does not
    // matter, and the outcome depends on the shade alone.
    const std::vector<std::uint8_t> table(16 * 16, entry);
    const std::string path = root_.file("wm.bmp");
    iBitmap bitmap;
    const int rc = iBitmap_BMPCreateTextWM(bitmap, path, &wm, width, height, 1, 4, 7, 0.5f, table, 16,
                                           16, kTextWMFlagsStatusMonitor);
    // A return of 1 means the file was written. On any other code the image stays as the caller
    // passed it, so callers must assert the result before looking at it.
    if (rc == 1) EXPECT_EQ(ReadBmpFile(path, image), 1);
    return rc;
  }
  // Counts pixels with index 0, which is black because the colour table starts with black.
  static std::size_t BlackPixels(const BmpImage& image) {
    std::size_t n = 0;
    for (std::size_t line = 0; line < static_cast<std::size_t>(image.headers.height); ++line)
      for (std::size_t x = 0; x < static_cast<std::size_t>(image.headers.width); ++x)
        n += BmpGetPixel(image.Line(line), 1, x) == 0;
    return n;
  }
};

TEST_F(TextBmpTest, WritesA600DpiOneBitBmpOfTheSize) {
  BmpImage image;
  // The width is deliberately uneven: 1234 pixels need 155 bytes, and BMP rows are padded to a
  // multiple of four, so a row takes 156.
  ASSERT_EQ(Make(Entry("DRAFT", 45, 0), 0, image, 1234, 777), 1);
  EXPECT_EQ(image.headers.bitCount, 1);
  EXPECT_EQ(image.headers.width, 1234);
  EXPECT_EQ(image.headers.height, 777);
  EXPECT_EQ(image.dpi, 600);
  // Two entries of four bytes each, which is why the second colour starts at index 4.
  ASSERT_EQ(image.colorTable.size(), 8u);
  EXPECT_EQ(image.colorTable[0], 0);     // black first
  EXPECT_EQ(image.colorTable[4], 255);  // then white
  EXPECT_GT(BlackPixels(image), 1000u);
}

struct ShadeCase {
  const char* name;
  int shade;
  std::uint8_t entry;
  bool keeps;
};
class ShadeTest : public TextBmpTest, public ::testing::WithParamInterface<ShadeCase> {};

TEST_P(ShadeTest, TextPixelsStayWhereTheTableIsAtMostTheLevel) {
  const ShadeCase& c = GetParam();
  BmpImage image;
  ASSERT_EQ(Make(Entry("DRAFT", 0, 0, 72, c.shade), c.entry, image), 1);
  // With a uniform table the text either keeps its ink or loses all of it, so testing for more
  // than zero pixels is enough.
  EXPECT_EQ(BlackPixels(image) > 0, c.keeps);
}

// Each shade is tried at its last kept entry and one above: 100 keeps up to 150, 60 up to 84 and
// 20 up to 30. The limit is not one fixed multiple of the shade, since 60 x 1.5 would be 90.
INSTANTIATE_TEST_SUITE_P(Levels, ShadeTest,
                         ::testing::Values(ShadeCase{"Shade100At150", 100, 150, true},
                                           ShadeCase{"Shade100At151", 100, 151, false},
                                           ShadeCase{"Shade20At30", 20, 30, true},
                                           ShadeCase{"Shade20At31", 20, 31, false},
                                           ShadeCase{"Shade60At84", 60, 84, true},
                                           ShadeCase{"Shade60At85", 60, 85, false}),
                         [](const auto& info) { return info.param.name; });

struct BadCase {
  const char* name;
  std::string path;
  int tableSide;
  int pageDensity, maxDensity;
  int expected;
};
class TextBmpCheckTest : public TextBmpTest, public ::testing::WithParamInterface<BadCase> {};

TEST_P(TextBmpCheckTest, RejectedWithoutAFile) {
  const BadCase& c = GetParam();
  const TyWM wm = Entry("X", 0, 0);
  // The table has exactly the bytes its sides ask for, so a refusal is due to the side length and
  // not to a mismatch between the two.
  const std::vector<std::uint8_t> table(static_cast<std::size_t>(c.tableSide * c.tableSide), 0);
  // An empty path must reach the function as it is; joined to the root it would name the folder.
  const std::string path = c.path.empty() ? "" : root_.file(c.path);
  iBitmap bitmap;
  EXPECT_EQ(iBitmap_BMPCreateTextWM(bitmap, path, &wm, 100, 100, 1, c.pageDensity, c.maxDensity, 1.0f,
                                    table, c.tableSide, c.tableSide, kTextWMFlagsStatusMonitor),
            c.expected);
  if (!path.empty()) EXPECT_FALSE(std::ifstream(path).good());
}

// Bad arguments give -7, and a file that cannot be created gives -4. The density pair 5 of 4 fails
// where the 4 of 7 used elsewhere passes.
INSTANTIATE_TEST_SUITE_P(
    Checks, TextBmpCheckTest,
    ::testing::Values(BadCase{"EmptyPath", "", 16, 4, 7, -7},
                      BadCase{"TableTooSmall", "a.bmp", 8, 4, 7, -7},
                      BadCase{"TableTooLarge", "a.bmp", 256, 4, 7, -7},
                      BadCase{"NoDensity", "a.bmp", 16, 0, 7, -7},
                      BadCase{"DensityAboveMaximum", "a.bmp", 16, 5, 4, -7},
                      BadCase{"NoFolder", "missing/a.bmp", 16, 4, 7, -4}),
    [](const auto& info) { return info.param.name; });

TEST_F(TextBmpTest, FaxFlagDrawsTheCoverInsteadOfTheText) {
  const TyWM wm = Entry("DRAFT", 0, 0);
  const std::vector<std::uint8_t> table(16 * 16, 0);
  iBitmap bitmap;
  int calls = 0;
  ASSERT_EQ(iBitmap_BMPCreateTextWM(bitmap, root_.file("fax.bmp"), &wm, 200, 100, 1, 4, 7, 1.0f, table,
                                    16, 16, kTextWMFlagFaxCover,
                                    [&](MemoryDC& dc, const RECTL& rect) {
                                      ++calls;
                                      EXPECT_EQ(rect.right, 200);
                                      dc.Line(0, 0, 200, 0, 1);
                                    }),
            1);
  EXPECT_EQ(calls, 1);
  BmpImage image;
  ASSERT_EQ(ReadBmpFile(root_.file("fax.bmp"), image), 1);
  // The callback's line covers x = 0 to 199 in one row, and the all-zero table keeps every pixel.
  // Exactly 200 black pixels therefore also prove that the text DRAFT was not drawn.
  EXPECT_EQ(BlackPixels(image), 200u);
}

}  // namespace
}  // namespace rh5k::test
