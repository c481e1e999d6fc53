// A paper as pixels: margins, paper size, printable area and offsets.
#include "settings/paper_geometry.h"

#include <gtest/gtest.h>

namespace rh5k::test {
namespace {

// Checks the conversion of a paper into pixels: the margin, the full sheet, the printable area and
// the offsets that centre it. Papers come from the table by code, or from a width and length in
// tenths of a millimetre when the code is 0 or 256. Lres_CalPaperFormat fills a whole PAPERFORMAT
// and ignores the scale, while Lres_CalPaperSize returns only the printable size and applies it.
// The margin argument is in tenths of a millimetre too.
TEST(PageMargin, CeilingOfTheExactValue) {
  EXPECT_EQ(Lres_GetPageMargin(600, 43), 102);   // 101.57 -> 102
  EXPECT_EQ(Lres_GetPageMargin(600, 254), 600);  // exact: no rounding up
  EXPECT_EQ(Lres_GetPageMargin(600, 0), 0);
  EXPECT_EQ(Lres_GetPageMargin(300, 43), 51);  // 50.79 -> 51
}

struct FormatCase {
  const char* label;
  int code, width, length, margin;
  std::int32_t xPaper, yPaper, xPhy, yPhy, xOff, yOff;
  std::int16_t paperType, feeding;
};

// A4 is 4960 pixels wide; less two margins of 102 that is 4756, and the nearest multiple of 32 is
// 4768. The offset is half the rest, rounded down: (4960 - 4768) / 2 = 96, and (7015 - 6816) / 2 =
// 99.
const FormatCase kFormats[] = {
    {"A4", 9, 0, 0, 43, 4960, 7015, 4768, 6816, 96, 99, 2, 1},
    {"Letter", 1, 0, 0, 43, 5100, 6600, 4896, 6400, 102, 100, 15, 1},
    {"A5", 11, 0, 0, 43, 3496, 4960, 3296, 4768, 100, 96, 3, 1},
    {"user 100 x 150 mm", 256, 1000, 1500, 43, 2362, 3543, 2144, 3328, 109, 107, 96, 1},
    {"user wider than long", 256, 1500, 1000, 43, 3543, 2362, 3328, 2144, 107, 109, 96, 2},
    {"paper 0 is a user size", 0, 1000, 1500, 43, 2362, 3543, 2144, 3328, 109, 107, 96, 1},
    {"unknown paper uses row 1 (A5)", 8, 0, 0, 43, 3496, 4960, 3296, 4768, 100, 96, 3, 1},
    {"no margin", 9, 0, 0, 0, 4960, 7015, 4960, 7008, 0, 3, 2, 1},
};

TEST(PaperFormat, GeometryOfTablePapersAndUserSizes) {
  for (const auto& c : kFormats) {
    PAPERFORMAT f;
    // An impossible value, so a call that returned 1 without filling the structure would be
    // noticed.
    f.xPhy = -1;
    ASSERT_EQ(Lres_CalPaperFormat(c.code, c.width, c.length, 1, 600, 1000, 1, c.margin, f), 1);
    EXPECT_EQ(f.XPaperSize, c.xPaper) << c.label;
    EXPECT_EQ(f.YPaperSize, c.yPaper) << c.label;
    EXPECT_EQ(f.xPhy, c.xPhy) << c.label;
    EXPECT_EQ(f.yPhy, c.yPhy) << c.label;
    EXPECT_EQ(f.XPhyScaled, c.xPhy) << c.label;
    EXPECT_EQ(f.YPhyScaled, c.yPhy) << c.label;
    EXPECT_EQ(f.XPrintingOffset, c.xOff) << c.label;
    EXPECT_EQ(f.YPrintingOffset, c.yOff) << c.label;
    EXPECT_EQ(f.paper_type, c.paperType) << c.label;
    EXPECT_EQ(f.feeding, c.feeding) << c.label;
  }
}

TEST(PaperFormat, TablePaperCopiesTheWholeRow) {
  PAPERFORMAT f;
  Lres_CalPaperFormat(kPaperA5, 0, 0, 2, 600, 500, 4, 43, f);
  EXPECT_EQ(f.code, kPaperA5);
  EXPECT_EQ(f.BookletPaper, kPaperA4);
  EXPECT_EQ(f.FormNameID, 2004u);
  EXPECT_EQ(f.attrib, 0x200B07u);
  EXPECT_EQ(f.PaperWidth, 14800);
  EXPECT_EQ(f.xPhy, 3296);  // the format ignores the scale
}

TEST(PaperFormat, UserSizeGetsCodeSizeAndType) {
  PAPERFORMAT f;
  // Stale content from an earlier paper: a user size has no table row to copy, so the attributes
  // must be cleared, not inherited.
  f.attrib = 0xFFFF;
  Lres_CalPaperFormat(kPaperUser, 1234, 2345, 1, 600, 1000, 1, 43, f);
  EXPECT_EQ(f.code, kPaperUser);
  // Tenths of a millimetre become hundredths, the unit of the table's sizes.
  EXPECT_EQ(f.PaperWidth, 12340);
  EXPECT_EQ(f.PaperLength, 23450);
  EXPECT_EQ(f.paper_type, 96);
  EXPECT_EQ(f.attrib, 0u);
}

struct SizeCase {
  const char* label;
  int code, scale;
  int xPhy, yPhy;
};

// The scale is in thousandths and applies before the rounding to 32: at 200 % the 4756 pixels
// become 9512 and then 9504, not twice 4768 = 9536.
const SizeCase kSizes[] = {
    {"A4 at 100 %", 9, 1000, 4768, 6816},
    {"A4 at 50 %", 9, 500, 2368, 3392},
    {"scale 0 counts as 100 %", 9, 0, 4768, 6816},
    {"negative scale counts as 100 %", 9, -5, 4768, 6816},
    {"A4 at 200 %", 9, 2000, 9504, 13632},
};

TEST(PaperSize, PrintableSizeAtAScale) {
  for (const auto& c : kSizes) {
    int x = 0, y = 0;
    ASSERT_EQ(Lres_CalPaperSize(c.code, 0, 0, 1, 600, c.scale, 1, 43, x, y), 1);
    EXPECT_EQ(x, c.xPhy) << c.label;
    EXPECT_EQ(y, c.yPhy) << c.label;
    EXPECT_EQ(x % 32, 0) << c.label;
  }
}

TEST(PaperSize, UnofferedResolutionFallsBackTo600) {
  int x = 0, y = 0;
  // 300 is replaced by 600 here, so the result equals A4 at full scale, although
  // Lres_GetPageMargin does calculate with 300.
  Lres_CalPaperSize(9, 0, 0, 1, 300, 1000, 1, 43, x, y);
  EXPECT_EQ(x, 4768);
  EXPECT_EQ(y, 6816);
}

}  // namespace
}  // namespace rh5k::test
