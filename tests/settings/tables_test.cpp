// Paper, source, media and resolution tables and their lookups.
#include "settings/tables.h"

#include <gtest/gtest.h>

namespace rh5k::test {
namespace {

// Compares the built-in paper, tray, media and resolution tables with expected values, then tests
// the searches over them. The paper rows must keep the order of kPapers, because the lookup cases
// expect fixed row numbers such as 0 for A4 and 7 for User Define. The searches run first on the
// built-in tables and then on copies, where a changed Support flag shows which of them heed it.
// Name lookups come last and yield ids, not row numbers.
struct PaperRowCase {
  std::int16_t code;
  const char* name;
  std::int16_t booklet;
  std::int32_t width, length;
  std::int16_t paperType;
  DWORD attrib;
};

// Sizes are in hundredths of a millimetre, so 210 mm is 21000. A nonzero booklet value is the code
// of the paper twice as large: A5 names 9 (A4) and B6 names 13 (B5). User Define starts with the
// Legal size.
const PaperRowCase kPapers[] = {
    {9, "A4 (210 x 297 mm)", 0, 21000, 29700, 2, 0x203B0F},
    {11, "A5 (148 x 210 mm)", 9, 14800, 21000, 3, 0x200B07},
    {70, "A6 (106 x 148 mm)", 0, 10600, 14800, 4, 0x200B07},
    {13, "B5 (182 x 257 mm)", 0, 18200, 25700, 12, 0x200B0F},
    {88, "B6 (128 x 182 mm)", 13, 12800, 18200, 13, 0x200B07},
    {1, "Letter (215 x 279 mm)", 0, 21590, 27940, 15, 0x203B0F},
    {5, "Legal (215 x 355 mm)", 0, 21590, 35560, 16, 0x200B0F},
    {256, "User Define", 0, 21590, 35560, 96, 0x200B07},
};

TEST(PaperTable, RowsInOrderWithTheirValues) {
  const auto table = PaperTable();
  // The extra row is the end row with code 0, checked after the loop. A wrong size stops the test
  // here, before the loop can index past the table.
  ASSERT_EQ(table.size(), std::size(kPapers) + 1);
  for (std::size_t i = 0; i < std::size(kPapers); ++i) {
    const auto& c = kPapers[i];
    const auto& row = table[i];
    EXPECT_EQ(row.code, c.code) << i;
    EXPECT_EQ(TableString(row.FormNameID), c.name) << i;
    EXPECT_EQ(row.NameID, row.FormNameID) << i;
    EXPECT_EQ(row.BookletPaper, c.booklet) << i;
    EXPECT_EQ(row.PaperWidth, c.width) << i;
    EXPECT_EQ(row.PaperLength, c.length) << i;
    EXPECT_EQ(row.paper_type, c.paperType) << i;
    EXPECT_EQ(row.attrib, c.attrib) << i;
    EXPECT_EQ(row.Support, 1) << i;
    EXPECT_EQ(row.feeding, 1) << i;
    EXPECT_EQ(row.xPhy, 0) << i;
  }
  EXPECT_EQ(table.back().code, 0);
}

TEST(PaperFormatImage, SerializesAt62ByteOffsetsAndParsesBack) {
  // Works on a copy of the A4 row. The new values make fields distinguishable that the table
  // leaves alike, such as Support and feeding, which are both 1 there.
  PAPERFORMAT f = PaperTable()[0];
  f.xPhy = 4768;
  f.YPrintingOffset = 99;
  f.feeding = 2;
  const auto bytes = SerializePaperFormat(f);
  ASSERT_EQ(bytes.size(), 62u);
  EXPECT_EQ(bytes[0], 9);                                             // code
  // Numbers are stored low byte first: 2001 is 0x07D1, so byte 8 holds 0xD1 and byte 9 holds 0x07.
  EXPECT_EQ(bytes[8] | bytes[9] << 8, 2001);                          // FormNameID
  EXPECT_EQ(bytes[12] | bytes[13] << 8, 4768);                        // xPhy
  EXPECT_EQ(bytes[32], 99);                                           // YPrintingOffset
  EXPECT_EQ(bytes[44] | bytes[45] << 8 | bytes[46] << 16, 21000);     // PaperWidth
  EXPECT_EQ(bytes[52], 2);                                            // paper_type
  EXPECT_EQ(bytes[54] | bytes[55] << 8 | bytes[56] << 16, 0x203B0F);  // attrib, unaligned
  EXPECT_EQ(bytes[58], 1);                                            // Support
  EXPECT_EQ(bytes[60], 2);                                            // feeding
  EXPECT_EQ(ParsePaperFormat(bytes), f);
  // One byte less than the full image must be refused, not parsed in part.
  EXPECT_FALSE(ParsePaperFormat(std::span(bytes).first(61)));
}

TEST(OtherTables, TraysMediaAndResolutions) {
  const auto trays = TrayTable();
  ASSERT_EQ(trays.size(), 5u);
  EXPECT_EQ(trays[0].id, 7);
  EXPECT_EQ(trays[0].trayCode, 250);
  EXPECT_EQ(TableString(trays[0].nameID), "Auto Selection");
  EXPECT_EQ(trays[1].id, 4);
  EXPECT_EQ(trays[1].mediaMask, 0x630B00u);
  EXPECT_EQ(trays[3].id, 257);
  EXPECT_EQ(trays[3].trayCode, 2);

  const auto media = MediaTable();
  const std::int16_t ids[] = {261, 257, 263, 258, 260, 277, 265};
  const std::int16_t codes[] = {19, 8, 20, 17, 10, 5, 3};
  ASSERT_EQ(media.size(), std::size(ids) + 1);
  for (std::size_t i = 0; i < std::size(ids); ++i) {
    EXPECT_EQ(media[i].id, ids[i]);
    EXPECT_EQ(media[i].mediaCode, codes[i]);
  }
  // Bond, post card and envelope only from the manual tray.
  for (DWORD m : {kMediaBond, kMediaPostCard, kMediaEnvelope}) {
    // MediaMaskBit turns a media id into its bit in the tray's mask, so a nonzero result means the
    // tray accepts that media.
    EXPECT_NE(trays[1].mediaMask & MediaMaskBit(m), 0u) << m;
    EXPECT_EQ(trays[2].mediaMask & MediaMaskBit(m), 0u) << m;
  }
  for (DWORD m : {kMediaPlain, kMediaThick, kMediaThin, kMediaLaser})
    for (std::size_t t = 0; t < 4; ++t) EXPECT_NE(trays[t].mediaMask & MediaMaskBit(m), 0u);

  const auto res = ResolutionTable();
  ASSERT_EQ(res.size(), 5u);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(res[i].Support, res[i].resolution == 600 ? 1 : 0);
}

// The lambdas capture nothing and so convert to this plain function pointer. They also give
// lookups with different parameter types, and those that can take a table as well, one common
// signature.
struct LookupCase {
  const char* label;
  int (*lookup)(int);
  int argument;
  int expected;
};

// Each search has its own answer for an unknown value: paper row 1, -1 from FindPaperIndex, tray
// and media row 0, resolution row 2, and the code itself from Lres_LocatePaperType (8 gives 8).
// Row 0 is also a real row, so media 261 and the unknown 262 give the same result.
const LookupCase kLookups[] = {
    {"A4 is row 0", [](int c) { return Lib_LocatePaperFormatIdx(c); }, 9, 0},
    {"User Define is row 7", [](int c) { return Lib_LocatePaperFormatIdx(c); }, 256, 7},
    {"unknown paper gives row 1", [](int c) { return Lib_LocatePaperFormatIdx(c); }, 8, 1},
    {"FindPaperIndex Letter", [](int c) { return FindPaperIndex(c); }, 1, 5},
    {"FindPaperIndex unknown", [](int c) { return FindPaperIndex(c); }, 8, -1},
    {"FindPaperIndex 0 is no paper", [](int c) { return FindPaperIndex(c); }, 0, -1},
    {"tray 257", [](int c) { return LocatePaperTray(c); }, 257, 3},
    {"tray 258 unknown", [](int c) { return LocatePaperTray(c); }, 258, 0},
    {"media 258", [](int c) { return LocateMediaType(static_cast<DWORD>(c)); }, 258, 3},
    {"media 261 is row 0 too", [](int c) { return LocateMediaType(static_cast<DWORD>(c)); }, 261,
     0},
    {"media 262 unknown", [](int c) { return LocateMediaType(static_cast<DWORD>(c)); }, 262, 0},
    {"600 dpi", [](int c) { return LocateResTblInx(c); }, 600, 2},
    {"300 dpi is not offered", [](int c) { return LocateResTblInx(c); }, 300, 2},
    {"paper type of user size", [](int c) { return Lres_LocatePaperType(c); }, 256, 96},
    {"paper type of B5", [](int c) { return Lres_LocatePaperType(c); }, 13, 12},
    {"paper type of unknown code", [](int c) { return Lres_LocatePaperType(c); }, 8, 8},
};

TEST(TableLookups, FindRowsOrTheirFallbacks) {
  for (const auto& c : kLookups) EXPECT_EQ(c.lookup(c.argument), c.expected) << c.label;
}

TEST(TableLookups, SupportFlagsOfAWorkingCopyAreHonoured) {
  std::vector<PAPERFORMAT> copy(PaperTable().begin(), PaperTable().end());
  copy[5].Support = 0;  // Letter not offered by this printer
  EXPECT_EQ(Lib_LocatePaperFormatIdx(1, copy), 1);
  EXPECT_EQ(FindPaperIndex(1, copy), -1);
  EXPECT_EQ(Lres_LocatePaperType(1, copy), 15);  // no Support test
  copy[5].Support = 3;                           // offered, but not exactly 1
  // Support 3 is enough for this search, while FindPaperIndex wants exactly 1 and still reports no
  // paper.
  EXPECT_EQ(Lib_LocatePaperFormatIdx(1, copy), 5);
  EXPECT_EQ(FindPaperIndex(1, copy), -1);

  std::vector<PaperTrayRow> trays(TrayTable().begin(), TrayTable().end());
  trays[3].Support = 0;
  EXPECT_EQ(LocatePaperTray(257, trays), 0);
}

// Names match without regard to case, with or without the size in brackets, and a number in text
// form works as an id. An unknown name gives an empty result instead of a fallback row.
TEST(TableNames, CommandLineNamesFindIds) {
  EXPECT_EQ(PaperIdFromName("a4"), kPaperA4);
  EXPECT_EQ(PaperIdFromName("Letter (215 x 279 mm)"), kPaperLetter);
  EXPECT_EQ(PaperIdFromName("user define"), kPaperUser);
  EXPECT_EQ(PaperIdFromName("11"), kPaperA5);
  EXPECT_FALSE(PaperIdFromName("A3"));
  EXPECT_EQ(TrayIdFromName("manual tray"), kTrayManual);
  EXPECT_EQ(TrayIdFromName("Tray 2"), kTray2);
  EXPECT_EQ(MediaIdFromName("POST CARD"), kMediaPostCard);
  EXPECT_FALSE(MediaIdFromName("Transparency"));
}

}  // namespace
}  // namespace rh5k::test
