// The two replies turned into capability values: the USB entry table with its
// inline values and offsets, checked against the bytes that arrived, and the
// SNMP bit maps.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ui/capability.h"

namespace rh5k::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Stores the low 16 bits of v at `at`, low byte first, growing the buffer with zeros when it is
// too short, so passing b.size() appends. A negative v goes in as two's complement: -5 becomes FB
// FF.
void Put16(Bytes& b, std::size_t at, int v) {
  if (b.size() < at + 2) b.resize(at + 2);
  b[at] = static_cast<std::uint8_t>(v & 0xFF);
  b[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}

// One table entry before encoding. Depending on type and count, data is either the value itself or
// the offset of the values, counted from the start of the reply.
struct RawEntry {
  int type, count, data;
};

// Header (tag, N) and the entry table; data bytes are appended by the caller.
Bytes Reply(const std::vector<RawEntry>& entries, int tag = 20, int n = -1) {
  // Each entry takes eight bytes: type at 0, count at 2, data at 4, and two bytes left zero. A
  // negative n writes the real number of entries; any other n lets the header disagree with the
  // table.
  Bytes b(8 + 8 * entries.size(), 0);
  Put16(b, 2, tag);
  Put16(b, 4, n < 0 ? static_cast<int>(entries.size()) : n);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    Put16(b, 8 + 8 * i, entries[i].type);
    Put16(b, 10 + 8 * i, entries[i].count);
    Put16(b, 12 + 8 * i, entries[i].data);
  }
  return b;
}

// Ten entries: MARGIN four shorts, TRAY 3 inline, ACCESSORY 1 inline,
// RESOLUTION 600 inline (a short), PERSONALITY..BITDEPTH inline, PAPER five
// bytes, MEDIATYPE three bytes, FEATURE two 32-bit values.
Bytes GoodReply() {
  // The header takes 8 bytes and the ten entries 80, so data starts at 88: margins at 88, paper at
  // 96, media at 101 and features at 104.
  const std::size_t data = 8 + 80;
  Bytes b = Reply({{3, 4, static_cast<int>(data)},
                   {1, 1, 3},
                   {1, 1, 1},
                   {3, 1, 600},
                   {1, 1, 1},
                   {1, 1, 1},
                   {1, 1, 1},
                   {1, 5, static_cast<int>(data + 8)},
                   {1, 3, static_cast<int>(data + 13)},
                   {4, 2, static_cast<int>(data + 16)}});
  // The order and widths here must match the offsets above: 8 bytes of shorts, five and three
  // single bytes, then two 4-byte values with the low byte first, 112 bytes in all.
  for (int v : {43, 43, -5, 43}) Put16(b, b.size(), v);
  for (int v : {2, 3, 15, 16, 130}) b.push_back(static_cast<std::uint8_t>(v));
  for (int v : {8, 17, 3}) b.push_back(static_cast<std::uint8_t>(v));
  for (int v : {5, 8}) b.insert(b.end(), {static_cast<std::uint8_t>(v), 0, 0, 0});
  return b;
}

TEST(CapUsbReply, TenEntriesGiveEveryKeyInlineAndAtOffsets) {
  const Bytes b = GoodReply();
  const auto parsed = ui::ParseUsbReply(b);
  ASSERT_TRUE(parsed);
  const auto& e = parsed->entries;
  // ASSERT ends the test at an absent entry, so the dereferences below have a value to read.
  for (const auto& entry : e) ASSERT_TRUE(entry);
  EXPECT_EQ(*e[kCapMargin], (std::vector<int>{43, 43, -5, 43}));
  EXPECT_EQ(*e[kCapTray], std::vector<int>{3});
  EXPECT_EQ(*e[kCapAccessory], std::vector<int>{1});
  EXPECT_EQ(*e[kCapResolution], std::vector<int>{600});
  EXPECT_EQ(*e[kCapPaper], (std::vector<int>{2, 3, 15, 16, 130}));
  EXPECT_EQ(*e[kCapMediaType], (std::vector<int>{8, 17, 3}));
  EXPECT_EQ(*e[kCapFeature], (std::vector<int>{5, 8}));
}

TEST(CapUsbReply, ElementTypesAndInlineRepetition) {
  struct Case {
    const char* name;
    RawEntry entry;
    Bytes data;
    std::vector<int> want;
  };
  // With a single entry the table ends at byte 16, so offset 16 is the first byte of `data`. The
  // type 4 bytes 1, 0, 1, 0 read low byte first as 1 + 65536 = 65537, and FF FF as a type 3 value
  // is -1.
  const std::vector<Case> cases = {
      {"type 1 count 1 is the data field", {1, 1, 77}, {}, {77}},
      {"type 1 count 2 repeats the field", {1, 2, 9}, {}, {9, 9}},
      {"type 2 reads as zero", {2, 3, 16}, {5, 6, 7}, {0, 0, 0}},
      {"type 3 count 1 is the field, signed", {3, 1, -2}, {}, {-2}},
      {"type 3 at an offset", {3, 2, 16}, {0x34, 0x12, 0xFF, 0xFF}, {0x1234, -1}},
      {"type 4 at an offset", {4, 1, 16}, {1, 0, 1, 0}, {65537}},
      {"unknown type, two bytes reading zero", {9, 2, 16}, {1, 1, 1, 1}, {0, 0}},
      {"count 0 writes an empty value", {1, 0, 0}, {}, {}},
  };
  for (const auto& c : cases) {
    Bytes b = Reply({c.entry});
    b.insert(b.end(), c.data.begin(), c.data.end());
    const auto parsed = ui::ParseUsbReply(b);
    ASSERT_TRUE(parsed) << c.name;
    ASSERT_TRUE(parsed->entries[0]) << c.name;
    EXPECT_EQ(*parsed->entries[0], c.want) << c.name;
  }
}

TEST(CapUsbReply, MalformedRepliesAreRefusedOrLeaveTheBadEntryOut) {
  struct Case {
    const char* name;
    Bytes bytes;
    bool used;           // the reply passes its checks
    bool firstEntry;     // entry 0 is written
  };
  Bytes wrongTag = Reply({{1, 1, 1}}, 21);
  Bytes tooMany = Reply({{1, 1, 1}}, 20, 3);       // N x 8 = 24 > 16 bytes
  Bytes offsetOutside = Reply({{1, 4, 200}});
  // Taken as signed the offset is -8, as unsigned 65528; either way it lies outside the 16 bytes.
  Bytes offsetNegative = Reply({{3, 4, -8}});
  Bytes countNegative = Reply({{1, -3, 16}});
  Bytes reachesPast = Reply({{3, 4, 16}});
  reachesPast.insert(reachesPast.end(), {1, 0, 2, 0, 3, 0});  // 6 of the 8 bytes
  Bytes entryCut = Reply({{1, 1, 1}, {1, 1, 1}}, 20, 2);
  entryCut.resize(20);  // N x 8 = 16 <= 20, but entry 1 needs bytes up to 22
  // One entry more than GoodReply has; the reply is still accepted and its first entry still read.
  Bytes eleven = Reply(std::vector<RawEntry>(11, RawEntry{1, 1, 4}));
  const std::vector<Case> cases = {
      {"empty", {}, false, false},
      {"six bytes", Bytes{0, 0, 20, 0, 0, 0}, false, false},
      {"wrong tag", wrongTag, false, false},
      {"N too large for the bytes", tooMany, false, false},
      {"offset outside", offsetOutside, true, false},
      {"negative offset", offsetNegative, true, false},
      {"negative count", countNegative, true, false},
      {"data reaching past the end", reachesPast, true, false},
      {"entry table cut short", entryCut, true, true},
      {"eleven entries", eleven, true, true},
  };
  for (const auto& c : cases) {
    const auto parsed = ui::ParseUsbReply(c.bytes);
    EXPECT_EQ(parsed.has_value(), c.used) << c.name;
    if (parsed) EXPECT_EQ(parsed->entries[0].has_value(), c.firstEntry) << c.name;
  }
  // The loop looks at entry 0 alone, so the second entry, the one that was cut, is checked here.
  const auto cut = ui::ParseUsbReply(entryCut);
  ASSERT_TRUE(cut);
  EXPECT_FALSE(cut->entries[1]);
}

TEST(CapUsbReply, EveryTruncationStaysInsideWhatArrived) {
  const Bytes good = GoodReply();
  for (std::size_t n = 0; n <= good.size(); ++n) {
    // A copy of exactly n bytes, so a read past them is a sanitizer fault.
    const Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
    const auto parsed = ui::ParseUsbReply(cut);
    // The size check leaves the header out, so a reply of 80 bytes is accepted although the tenth
    // entry, at bytes 80 to 87, has not arrived yet. Below 80 the whole reply is refused.
    if (n < 80) {  // N x 8
      EXPECT_FALSE(parsed) << n;
      continue;
    }
    ASSERT_TRUE(parsed) << n;
    // Entries are whole or absent; a written list is the full one.
    const auto full = ui::ParseUsbReply(good);
    // An absent entry is fine at any length, but one that is present must equal the entry of the
    // full reply, so a shortened list fails.
    for (std::size_t i = 0; i < parsed->entries.size(); ++i)
      if (parsed->entries[i]) EXPECT_EQ(*parsed->entries[i], *full->entries[i]) << n << " entry " << i;
  }
  EXPECT_TRUE(ui::ParseUsbReply(good)->entries[kCapFeature]);
}

TEST(CapValues, FormatIsFourWideWithBarsAndStopsAt260Characters) {
  // Values are padded on the left to four characters and closed with a bar; 12345 is wider and is
  // kept whole.
  EXPECT_EQ(ui::FormatCapValues(std::vector<int>{2, 9, 142, 12345, -1}), "   2|   9| 142|12345|  -1|");
  // Sixty values of five characters would make 300; the text ends at 260, which is 52 whole
  // values, so the last one is not cut in the middle.
  const std::vector<int> many(60, 1);
  const std::string text = ui::FormatCapValues(many);
  EXPECT_EQ(text.size(), 260u);
  EXPECT_EQ(text.substr(255), "   1|");
}

TEST(CapSnmpMaps, BitsGiveTheCodesOfTheirTables) {
  struct Case {
    const char* name;
    Bytes area;
    int type;
    std::vector<int> want;
  };
  // Bits count from the low end. Media codes are 8 x byte + bit, so 0x80 in byte 2 gives 16 + 7 =
  // 23. Features go through a table: 0x50 has bits 4 and 6 set, which stand for codes 5 and 8.
  const std::vector<Case> cases = {
      {"paper byte 0 bit 1, byte 1 bit 0", {0x02, 0x01, 0, 0, 0, 0, 0}, ui::kMapPaper, {2, 9}},
      {"paper byte 2 bit 1 writes code 0", {0, 0, 0x02, 0, 0, 0, 0}, ui::kMapPaper, {0}},
      {"paper byte 6 bits 6 and 7 are not looked at", {0, 0, 0, 0, 0, 0, 0xFF}, ui::kMapPaper,
       {139, 140, 141, 19, 128, 40}},
      {"paper long edge first codes", {0, 0, 0, 0x40, 0, 0, 0}, ui::kMapPaper, {130}},
      {"media 8j+k", {0x01, 0x01, 0x80, 0x00}, ui::kMapMedia, {0, 8, 23}},
      {"media stops after code 27", {0, 0, 0, 0xFF}, ui::kMapMedia, {24, 25, 26, 27}},
      {"tray 0x03 counts two", {0x03}, ui::kMapTray, {2}},
      {"tray 0 counts at least one", {0x00}, ui::kMapTray, {1}},
      {"tray bits past 4 are not sources", {0xFF}, ui::kMapTray, {5}},
      {"accessory bit 0 only", {0xFF}, ui::kMapAccessory, {1}},
      {"accessory none", {0x02}, ui::kMapAccessory, {}},
      {"features", {0xFF}, ui::kMapFeature, {1, 2, 3, 4, 5, 7, 8, 9}},
      {"features 5 and 8", {0x50}, ui::kMapFeature, {5, 8}},
  };
  for (const auto& c : cases) {
    const auto values = ui::BitmapValues(c.area, c.type);
    ASSERT_TRUE(values) << c.name;
    EXPECT_EQ(*values, c.want) << c.name;
  }
  // A type without a map gives no value at all, unlike the accessory case above, whose value is
  // present but an empty list.
  EXPECT_FALSE(ui::BitmapValues(Bytes{0xFF}, 0));
  EXPECT_FALSE(ui::BitmapValues(Bytes{0xFF}, 6));
}

}  // namespace
}  // namespace rh5k::test
