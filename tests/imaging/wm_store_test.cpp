/*
 * Checks how watermark entries travel between memory, a fixed-size binary record and the sections
 * of an INI file. Encoding and decoding are tested on bare entries, and the parser on single
 * strings. The store tests share one file under a fresh root: they plant raw sections or save a
 * list, then read it back through the same interface. Slot 0 of a list has no section of its own
 * but is counted, so a list with n stored watermarks reports n + 1. SetUp must have run before any
 * helper that touches the store, because it supplies the path.
 */
#include "imaging/wm_store.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/paths.h"
#include "platform/folders.h"
#include "platform/profile.h"
#include "support/test_root.h"

namespace rh5k::test {
namespace {

// Reads one 16-bit unit, low byte first: the bytes FB FF give 0xFB | 0xFF00 = 0xFFFB.
unsigned Le16(const std::array<std::uint8_t, kTyWMBytes>& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8);
}

// Opened as binary so that two snapshots compare byte for byte, line ends included.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class WmStoreTest : public RootTest {
 protected:
  // Path of the store, filled in by SetUp. Put and Get go straight to this file, past the code
  // under test.
  std::string store_;

  void SetUp() override {
    // An existing Unicode file spares the path lookup its wait for one.
    std::ofstream(rh5k::platform::KnownFolder(rh5k::platform::Folder::CommonDocuments) + "/wmTanu4k.ini") << "\xFF\xFE";
    ASSERT_TRUE(MISC_GetPathName(store_, kMaxPathChars, kFileWatermarkList | kBaseCommonDocuments));
  }
  void Put(const std::string& section, const std::string& key, const std::string& value) {
    ASSERT_TRUE(rh5k::platform::WritePrivateProfileString(section, key, value, store_));
  }
  // The default text tells a key that is absent from one that is present with an empty value; the
  // save test relies on that difference.
  std::string Get(const std::string& section, const std::string& key) {
    std::string out;
    rh5k::platform::GetPrivateProfileString(section, key, "<missing>", out, 1024, store_);
    return out;
  }
  std::vector<TyWM> Read(int kind, int& count) {
    // The list must have the exact slot count of its kind, as WM_SaveWM refuses a shorter one.
    const int slots = kind == kWMKindText ? kTextWMSlots : kImageWMSlots;
    std::vector<TyWM> list(slots, WM_DefaultEntry(kind));
    EXPECT_TRUE(WM_ReadWaterMark(kind, list, count));
    return list;
  }
  // Creates a file that is no real picture. The reader accepts it, so an image entry needs its
  // file to exist but not to decode.
  std::string Picture(const std::string& name) {
    const std::string path = root_.file(name);
    std::ofstream(path) << "x";
    return path;
  }
};

// ---- the binary form ----

TEST(WmEntryTest, BinaryFormHoldsEveryFieldAtItsOffset) {
  TyWM e;
  e.valid = 1;
  e.szName = "N\xC3\xA4";  // "Nä"
  e.szString = "Text";
  e.kind = 7;
  e.wDensity = 80;
  e.face = "Courier";
  e.wFontSize = 288;
  e.wStyle = 3;
  e.wAngleDegree = 360;
  e.wPlacement = 1;
  e.thumbnail = "/t.bmp";
  e.wThumbnailDensity = 4;
  e.wThumbnailResize = 2;
  e.xShift = -5;
  e.yShift = 12;
  // Texts are stored as 16-bit units in fixed fields, so their length does not move what follows:
  // the name takes 64 units from byte 4, the string 260 from 132, the face 32 from 656 and the
  // thumbnail path 260 from 728. Changing one of these sizes shifts every later offset below.
  const auto b = WM_EncodeEntry(e);
  EXPECT_EQ(Le16(b, 0), 1u);
  EXPECT_EQ(Le16(b, 2), 0u);
  EXPECT_EQ(Le16(b, 4), 'N');
  // The two UTF-8 bytes C3 A4 become the single unit 0x00E4, so the terminator follows directly at
  // byte 8.
  EXPECT_EQ(Le16(b, 6), 0xE4u);
  EXPECT_EQ(Le16(b, 8), 0u);
  EXPECT_EQ(Le16(b, 132), 'T');
  EXPECT_EQ(Le16(b, 138), 't');
  EXPECT_EQ(Le16(b, 652), 7u);
  EXPECT_EQ(Le16(b, 654), 80u);
  EXPECT_EQ(Le16(b, 656), 'C');
  EXPECT_EQ(Le16(b, 720), 288u);
  EXPECT_EQ(Le16(b, 722), 3u);
  EXPECT_EQ(Le16(b, 724), 360u);
  EXPECT_EQ(Le16(b, 726), 1u);
  EXPECT_EQ(Le16(b, 728), '/');
  EXPECT_EQ(Le16(b, 1248), 4u);
  EXPECT_EQ(Le16(b, 1250), 2u);
  for (std::size_t at = 1252; at < 1780; ++at) ASSERT_EQ(b[at], 0) << at;
  // A negative shift is stored in two's complement: 65536 - 5 = 65531, which is 0xFFFB. Decoding
  // must bring the sign back.
  EXPECT_EQ(Le16(b, 1780), 0xFFFBu);
  EXPECT_EQ(Le16(b, 1782), 12u);

  const TyWM d = WM_DecodeEntry(b);
  EXPECT_EQ(d.valid, 1);
  EXPECT_EQ(d.szName, e.szName);
  EXPECT_EQ(d.szString, e.szString);
  EXPECT_EQ(d.face, e.face);
  EXPECT_EQ(d.thumbnail, e.thumbnail);
  EXPECT_EQ(d.kind, 7);
  EXPECT_EQ(d.wDensity, 80);
  EXPECT_EQ(d.wFontSize, 288);
  EXPECT_EQ(d.wStyle, 3);
  EXPECT_EQ(d.wAngleDegree, 360);
  EXPECT_EQ(d.wPlacement, 1);
  EXPECT_EQ(d.wThumbnailDensity, 4);
  EXPECT_EQ(d.wThumbnailResize, 2);
  EXPECT_EQ(d.xShift, -5);
  EXPECT_EQ(d.yShift, 12);
}

TEST(WmEntryTest, LongTextsAreCutToTheirFieldWithATerminator) {
  TyWM e;
  // The name field has room for 63 units and a terminator. The letters fill units 0 to 61, so only
  // the first half of the pair would fit in unit 62; the whole character is dropped instead.
  e.szName = std::string(62, 'a') + "\xF0\x9F\x98\x80";  // a pair that would end at unit 64
  e.face = std::string(40, 'f');
  const auto b = WM_EncodeEntry(e);
  EXPECT_EQ(Le16(b, 4 + 2 * 61), 'a');
  EXPECT_EQ(Le16(b, 4 + 2 * 62), 0u) << "half a surrogate pair stored";
  EXPECT_EQ(Le16(b, 4 + 2 * 63), 0u);
  const TyWM d = WM_DecodeEntry(b);
  EXPECT_EQ(d.szName, std::string(62, 'a'));
  // The face field holds 32 units, the last one for the terminator, so 31 of the 40 letters
  // survive.
  EXPECT_EQ(d.face, std::string(31, 'f'));

  // A field without a terminator ends at the field's end.
  auto raw = b;
  // Overwrites all 32 units, the terminator included. Setting the low bytes is enough, since the
  // high bytes of plain letters and of the terminator are already 0.
  for (std::size_t k = 0; k < kWMFaceUnits; ++k) raw[656 + 2 * k] = 'g';
  EXPECT_EQ(WM_DecodeEntry(raw).face, std::string(32, 'g'));
}

// ---- a stored text watermark ----

struct ParseCase {
  const char* value;
  int rc;
  // Refused cases leave these at their defaults, because the loop does not look at the fields
  // after an error code.
  std::uint16_t shade = 0, size = 0, style = 0, angle = 0, placement = 0;
  const char* text = "";
};

TEST(WmParseTest, FieldsAndTheirRules) {
  // Whatever precedes the first bar is ignored; then come 0, text, shade, face, size, style, angle
  // and placement. Shades from 20 to 119 are rounded down to a multiple of 20, so 55 becomes 40
  // and 119 becomes 100. Sizes run from 1 to 288, styles from 0 to 3, angles from 0 to 360 and
  // placements from 0 to 1. Six fields are the least accepted.
  const ParseCase cases[] = {
      {"|0|word|55|Times|72|0|45|0", 0, 40, 72, 0, 45, 0, "word"},
      {"|0|w|50|Arial|72|0|45|0", 0, 40, 72, 0, 45, 0, "w"},
      {"|0|w|119|Arial|1|3|360|1", 0, 100, 1, 3, 360, 1, "w"},
      {"junk|0|w|20|Arial|288|2", 0, 20, 288, 2, 45, 0, "w"},  // six fields: the rest stays
      {"|0|w|60|Arial|72|0|45|0|x|y|z|not read", 0, 60, 72, 0, 45, 0, "w"},
      {"|0|abcdef|60|Arial|72|0|45|0", 0, 60, 72, 0, 45, 0, "abcd"},  // limit 4
      {"|0|w|60|Arial|300|0|45|0", -11},
      {"|0|w|60|Arial|0|0|45|0", -11},
      {"|0|w|19|Arial|72|0|45|0", -11},
      {"|0|w|120|Arial|72|0|45|0", -11},
      {"|1|w|60|Arial|72|0|45|0", -11},
      {"|0|w|60|Arial|72|4|45|0", -11},
      {"|0|w|60|Arial|72|0|361|0", -11},
      {"|0|w|60|Arial|72|0|-1|0", -11},
      {"|0|w|60|Arial|72|0|45|2", -11},
      {"|0|w|60|Arial|72", -11},
      {"0 w 60 Arial 72 0 45 0", -11},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.value);
    // A fresh entry for each case, so the string with six fields shows the default angle 45 and
    // placement 0, not leftovers from the case before.
    TyWM e = WM_DefaultEntry(kWMKindText);
    ASSERT_EQ(MISC_ParseTextWMStr(c.value, e, 4), c.rc);
    if (c.rc != 0) continue;
    EXPECT_EQ(e.valid, 1);
    EXPECT_EQ(e.szString, c.text);
    EXPECT_EQ(e.wDensity, c.shade);
    EXPECT_EQ(e.wFontSize, c.size);
    EXPECT_EQ(e.wStyle, c.style);
    EXPECT_EQ(e.wAngleDegree, c.angle);
    EXPECT_EQ(e.wPlacement, c.placement);
  }
}

// ---- reading the list ----

TEST_F(WmStoreTest, TextListSkipsBrokenAndRepeatedSections) {
  Put("Watermarks", "NumberOfItems", "3");  // not what bounds the reading
  Put("Item1", "Name", "Draft");
  Put("Item1", "Watermark", "|0|DRAFT|60|Arial|72|0|45|0");
  Put("Item2", "Name", "draft");
  Put("Item2", "Watermark", "|0|draft|80|Arial|36|1|0|1");  // same ignoring case
  Put("Item3", "Name", "Big");
  Put("Item3", "Watermark", "|0|big|60|Arial|300|0|45|0");  // size out of range
  Put("Item4", "Name", "");
  Put("Item4", "Watermark", "|0|nameless|60|Arial|72|0|45|0");
  Put("Item5", "Name", "Broken");
  // The angle 90 is valid and is parsed before the placement 7 is refused. An entry filled in
  // place would keep that 90, which the checks on the next accepted section would reveal.
  Put("Item5", "Watermark", "|0|broken|60|Arial|72|0|90|7");  // fails at its last field
  Put("Item7", "Name", "Short");
  Put("Item7", "Watermark", "|0|short|50|Times|20|2");
  Put("Item19", "Name", "Last");
  Put("Item19", "Watermark", "|0|last|100|Arial|10|0|0|1");
  // Sections are read up to number 19, so this well-formed one must be passed over.
  Put("Item20", "Name", "Beyond");
  Put("Item20", "Watermark", "|0|beyond|60|Arial|72|0|45|0");

  int count = 0;
  const auto list = Read(kWMKindText, count);
  // Slot 0 plus Item1, Item7 and Item19. Accepted sections move up without gaps, so Item7 lands in
  // slot 2 and Item19 in slot 3.
  ASSERT_EQ(count, 4);
  EXPECT_EQ(list[1].szName, "Draft");
  EXPECT_EQ(list[1].valid, 1);
  EXPECT_EQ(list[2].szName, "Short");
  EXPECT_EQ(list[2].wDensity, 40);
  EXPECT_EQ(list[2].face, "Times");
  // The refused section before it must not lend it its angle or placement.
  EXPECT_EQ(list[2].wAngleDegree, 45);
  EXPECT_EQ(list[2].wPlacement, 0);
  EXPECT_EQ(list[3].szName, "Last");
  EXPECT_EQ(list[4].valid, 0);
  EXPECT_EQ(list[4].szName, "");
}

TEST_F(WmStoreTest, ImageListChecksEachField) {
  const std::string pic = Picture("logo.png");
  const std::string gone = root_.file("gone.png");
  // After the path come the density, an empty field, the resize mode, the position, two unread
  // fields, the thumbnail path, its density and its resize mode. Each refused number is one above
  // its limit: 4 for both densities, 2 for both resize modes and 8 for the position.
  const std::vector<std::string> values = {
      "|0|" + pic + "|3||2|8|0|100|/thumb.bmp|4|2",  // accepted
      "|0|" + gone + "|1||0|0|0|100||0|0",           // picture missing
      "|0||1||0|0|0|100||0|0",                       // no path
      "|0|" + pic + "|5||0|0|0|100||0|0",
      "|0|" + pic + "|1||3|0|0|100||0|0",
      "|0|" + pic + "|1||0|9|0|100||0|0",
      "|0|" + pic + "|1||0|0|0|100||5|0",
      "|0|" + pic + "|1||0|0|0|100||0|3",
      "|0|" + pic + "|1||0",                         // five fields
      "|0|" + pic + "|4||1|4",                       // six fields suffice
  };
  // Image sections end at OverlayItem9, so the tenth value is held back and tried further down.
  for (std::size_t n = 0; n < values.size() && n < 9; ++n) {
    Put("OverlayItem" + std::to_string(n + 1), "Name", "Pic" + std::to_string(n + 1));
    Put("OverlayItem" + std::to_string(n + 1), "FullPathName", values[n]);
  }
  int count = 0;
  const auto list = Read(kWMKindImage, count);
  ASSERT_EQ(count, 2) << "only the first of nine sections is acceptable";
  EXPECT_EQ(list[1].szName, "Pic1");
  EXPECT_EQ(list[1].szString, pic);
  EXPECT_EQ(list[1].wDensity, 3);
  EXPECT_EQ(list[1].wResize(), 2);
  EXPECT_EQ(list[1].wPosition(), 8);
  EXPECT_EQ(list[1].wPlacement, 100) << "fields 7 and 8 are not read";
  EXPECT_EQ(list[1].thumbnail, "/thumb.bmp");
  EXPECT_EQ(list[1].wThumbnailDensity, 4);
  EXPECT_EQ(list[1].wThumbnailResize, 2);

  // The tenth value would need a tenth slot: move it to section 2.
  Put("OverlayItem2", "FullPathName", values[9]);
  // Section 2 was refused for its missing picture; with the six-field value it counts, and the
  // total rises from 2 to 3.
  Read(kWMKindImage, count);
  EXPECT_EQ(count, 3);
}

// ---- saving ----

TEST_F(WmStoreTest, SaveWritesEverySlotAndKeepsTheOtherKind) {
  Put("OverlayFiles", "NumberOfItems", "10");
  Put("OverlayItem1", "Name", "Logo");
  // A leftover in a slot the new list leaves empty: saving has to blank it, or the old watermark
  // would come back on the next read.
  Put("Item5", "Name", "Stale");
  Put("Item5", "Watermark", "|0|stale|60|Arial|72|0|45|0");

  std::vector<TyWM> list(kTextWMSlots, WM_DefaultEntry(kWMKindText));
  list[1].valid = 1;
  list[1].szName = "Secret";
  list[1].szString = "TOP SECRET";
  list[1].wStyle = 1;
  list[1].wPlacement = 1;
  list[2].valid = 1;
  list[2].szName = "Copy";
  list[2].szString = "COPY";
  list[2].face = "Times";
  list[2].wFontSize = 36;
  list[3].szName = "Not valid";  // cleared: valid flag 0
  list[3].szString = "x";
  ASSERT_TRUE(WM_SaveWM(kWMKindText, list));

  EXPECT_EQ(Get("Watermarks", "NumberOfItems"), "20");
  EXPECT_EQ(Get("Item1", "Name"), "Secret");
  // The shade 60, Arial, 72 and the angle 45 were not set above; they come from the default entry.
  EXPECT_EQ(Get("Item1", "Watermark"), "|0|TOP SECRET|60|Arial|72|1|45|1");
  EXPECT_EQ(Get("Item2", "Watermark"), "|0|COPY|60|Times|36|0|45|0");
  // A slot whose valid flag is 0 is written with empty texts and zeros, even where the list holds
  // a name, as slot 3 does.
  for (int n = 3; n <= 19; ++n) {
    EXPECT_EQ(Get("Item" + std::to_string(n), "Name"), "") << n;
    EXPECT_EQ(Get("Item" + std::to_string(n), "Watermark"), "|0||0||0|0|0|0") << n;
  }
  // The item count of 20 includes slot 0, so the highest section written is Item19.
  EXPECT_FALSE(rh5k::platform::ProfileSectionExists("Item20", store_));
  EXPECT_EQ(Get("OverlayFiles", "NumberOfItems"), "10");
  EXPECT_EQ(Get("OverlayItem1", "Name"), "Logo");

  int count = 0;
  const auto back = Read(kWMKindText, count);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(back[1].szString, "TOP SECRET");
  EXPECT_EQ(back[1].wStyle, 1);
  EXPECT_EQ(back[2].face, "Times");
  EXPECT_EQ(back[2].wFontSize, 36);
}

TEST_F(WmStoreTest, SaveWritesImageValues) {
  const std::string pic = Picture("logo.png");
  std::vector<TyWM> list(kImageWMSlots, WM_DefaultEntry(kWMKindImage));
  list[1].valid = 1;
  list[1].szName = "Logo";
  list[1].szString = pic;
  list[1].wDensity = 2;
  // Image entries reuse text fields: wFontSize carries the resize mode that wResize() returns, and
  // wStyle the position that wPosition() returns. They come out as the 2 and the 4 in the saved
  // value.
  list[1].wFontSize = kWMResizeFit;
  list[1].wStyle = 4;
  list[1].thumbnail = "/th.bmp";
  list[1].wThumbnailDensity = 3;
  list[1].wThumbnailResize = 1;
  ASSERT_TRUE(WM_SaveWM(kWMKindImage, list));
  EXPECT_EQ(Get("OverlayFiles", "NumberOfItems"), "10");
  EXPECT_EQ(Get("OverlayItem1", "FullPathName"), "|0|" + pic + "|2||2|4|0|100|/th.bmp|3|1");
  EXPECT_EQ(Get("OverlayItem9", "FullPathName"), "|0||0||0|0|0|0||0|0");
  EXPECT_FALSE(rh5k::platform::ProfileSectionExists("Item1", store_));

  int count = 0;
  const auto back = Read(kWMKindImage, count);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(back[1].szString, pic);
  EXPECT_EQ(back[1].wPosition(), 4);
}

TEST_F(WmStoreTest, FailedSaveLeavesTheFileAsItWas) {
  Put("Item1", "Name", "Old");
  Put("Item1", "Watermark", "|0|old|60|Arial|72|0|45|0");
  // Taken after the planted section is in place, so the comparisons cover existing content and not
  // just an empty file.
  const std::string before = ReadAll(store_);
  std::vector<TyWM> list(kTextWMSlots, WM_DefaultEntry(kWMKindText));
  list[1].valid = 1;
  list[1].szName = "New";
  list[1].szString = "new";
  list[2].valid = 1;
  // The faulty entry comes second on purpose. A save that wrote slot by slot would already have
  // replaced Item1 before failing here, so the list has to be checked, or the file swapped, as a
  // whole.
  list[2].szName = "Two\nlines";  // cannot be one INI value
  list[2].szString = "x";
  EXPECT_FALSE(WM_SaveWM(kWMKindText, list));
  EXPECT_EQ(ReadAll(store_), before);
  // A list with fewer slots than its kind has is refused as well, although its size is the only
  // difference from the call above.
  EXPECT_FALSE(WM_SaveWM(kWMKindText, std::span<const TyWM>(list).first(5)));
  EXPECT_EQ(ReadAll(store_), before);
}

// ---- finding the entry a job names ----

TEST_F(WmStoreTest, ReadFromNameNeedsNameAndTextExactly) {
  const std::string pic = Picture("p.bmp");
  Put("Item1", "Name", "Draft");
  Put("Item1", "Watermark", "|0|DRAFT|80|Arial|48|0|30|0");
  Put("Item2", "Name", "Copy");
  Put("Item2", "Watermark", "|0|COPY|60|Arial|72|0|45|0");
  Put("OverlayItem1", "Name", "Logo");
  Put("OverlayItem1", "FullPathName", "|0|" + pic + "|2||1|4|0|0||0|0");

  struct Case {
    const char* name;
    std::string text;
    int kind;
    bool found;
  };
  // Name, text and kind must all agree, and case counts here, unlike the duplicate check when the
  // list is read. An empty name with an empty text must not match an unused slot.
  const Case cases[] = {
      {"Copy", "COPY", kWMKindText, true},   {"Draft", "DRAFT", kWMKindText, true},
      {"Draft", "Draft", kWMKindText, false}, {"draft", "DRAFT", kWMKindText, false},
      {"Draft", "DRAFT", kWMKindImage, false}, {"Logo", pic, kWMKindImage, true},
      {"Logo", pic, kWMKindText, false},     {"", "", kWMKindText, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "/" + c.text);
    TyWM out;
    EXPECT_EQ(WM_ReadWMFromName(c.name, c.text, c.kind, out), c.found);
    if (c.found) {
      EXPECT_EQ(out.szName, c.name);
    }
  }
  TyWM out;
  ASSERT_TRUE(WM_ReadWMFromName("Draft", "DRAFT", kWMKindText, out));
  EXPECT_EQ(out.wDensity, 80);
  EXPECT_EQ(out.wFontSize, 48);
  EXPECT_EQ(out.wAngleDegree, 30);
  ASSERT_TRUE(WM_ReadWMFromName("Logo", pic, kWMKindImage, out));
  // The stored value has 0 in both unread fields, so this 100 is supplied by the reader and not by
  // the file.
  EXPECT_EQ(out.wPlacement, 100);
  EXPECT_EQ(out.wResize(), 1);
}

TEST_F(WmStoreTest, MissingStoreReadsAsEmpty) {
  int count = 0;
  Read(kWMKindText, count);
  // The store holds only its byte order mark. The count still becomes 1, for slot 0, and the read
  // itself succeeds.
  EXPECT_EQ(count, 1);
  TyWM out;
  EXPECT_FALSE(WM_ReadWMFromName("Draft", "DRAFT", kWMKindText, out));
}

}  // namespace
}  // namespace rh5k::test
