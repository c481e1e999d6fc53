// The settings record's defaults and bounded text fields.
#include "settings/record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "foundation/bytes.h"
#include "settings/utf.h"
#include "settings_test_util.h"

namespace rh5k::test {
namespace {

// Checks the binary layout of the 1301-byte settings record: 220 public bytes followed by 1081
// private ones. ReadAt fetches raw values by offset, so the default tables test the layout without
// relying on the record's own accessors. Other tests fill buffers with a marker byte to show what
// SetDefaultDevMode writes or leaves alone, and push long names into text fields to see whether
// neighbouring fields survive. The last one derives a version from the size fields of hand-made
// records.
struct ByteCase {
  const char* name;
  std::size_t offset;
  std::size_t width;  // 1, 2 or 4 bytes, little-endian
  std::uint32_t expected;
};

// The caller must keep offset + width inside the span, since nothing is checked here.
std::uint32_t ReadAt(std::span<const std::uint8_t> b, std::size_t offset, std::size_t width) {
  std::uint32_t v = 0;
  // Built byte by byte, lowest first, so neither the host's byte order nor an odd offset such as
  // 220 + 939 matters.
  for (std::size_t i = 0; i < width; ++i) v |= std::uint32_t{b[offset + i]} << (8 * i);
  return v;
}

// Where the defaults must sit in the 1301 bytes, independent of the accessors.
const ByteCase kMetricDefaults[] = {
    {"dmSpecVersion", 64, 2, 0x0401},
    {"dmDriverVersion", 66, 2, 0x0500},
    {"dmSize", 68, 2, 220},
    {"dmDriverExtra", 70, 2, 1081},
    {"dmFields", 72, 4, 0x0201F70F},
    {"dmOrientation", 76, 2, 1},
    {"dmPaperSize", 78, 2, 9},
    {"dmPaperLength", 80, 2, 2970},
    {"dmPaperWidth", 82, 2, 2100},
    {"dmScale", 84, 2, 100},
    {"dmCopies", 86, 2, 1},
    {"dmDefaultSource", 88, 2, 7},
    {"dmPrintQuality", 90, 2, 600},
    {"dmColor", 92, 2, 1},
    {"dmDuplex", 94, 2, 1},
    {"dmYResolution", 96, 2, 600},
    {"dmTTOption", 98, 2, 1},
    {"dmCollate", 100, 2, 0},
    {"dmFormName", 102, 2, 0},
    {"dmNup", 180, 4, 1},
    {"dmMediaType", 196, 4, 257},
    {"dmDitherType", 200, 4, 257},
    {"signature PRIV", 220, 4, 0x56495250},
    {"ReverseOrder", 220 + 4, 4, 0},
    {"WMBGApply", 220 + 20, 4, 1},
    {"WMBGEnable", 220 + 24, 4, 0},
    {"NUP", 220 + 676, 4, 1},
    {"NUPLayoutStyle", 220 + 680, 4, 1},
    {"Density", 220 + 696, 4, 3},
    {"ScaleRatio", 220 + 700, 2, 100},
    {"ScaleOption", 220 + 702, 2, 2},
    {"ScaleToPage", 220 + 704, 2, 9},
    {"DuplexEnable", 220 + 706, 2, 0},
    {"Duplex", 220 + 708, 2, 171},
    {"Feeding", 220 + 710, 2, 1},
    {"Collate", 220 + 712, 2, 0},
    {"Copies", 220 + 714, 2, 1},
    {"Orientation", 220 + 716, 2, 1},
    {"QualityMode", 220 + 718, 2, 1},
    {"BookletDivideCount", 220 + 818, 2, 3},
    {"TextAsBlack", 220 + 820, 1, 1},
    {"TwinColorEnable", 220 + 821, 1, 1},
    {"AccountingEnable", 220 + 822, 1, 0},
    {"WaitTimeout", 220 + 939, 2, 300},
    {"FixedPaperSize", 220 + 945, 1, 1},
    {"JobBuildEnable", 220 + 946, 1, 0},
    {"SavedPaperSize", 220 + 1053, 2, 9},
    {"BookletLayout", 220 + 1055, 1, 0},
    {"BookletDivideMode", 220 + 1056, 1, 1},
    {"CollateType", 220 + 1057, 2, 0},
    {"TwinColorDiff", 220 + 1059, 1, 30},
    {"MonochromeType", 220 + 1064, 2, 0},
    {"reserved byte", 220 + 1070, 1, 7},
};

TEST(RecordDefaults, MetricRecordHasEveryDefaultAtItsOffset) {
  const ENVIRONMENT env = DefaultRecord(true);
  for (const auto& c : kMetricDefaults)
    EXPECT_EQ(ReadAt(env.bytes(), c.offset, c.width), c.expected) << c.name;
}

TEST(RecordDefaults, SignatureIsTheBytesPRIV) {
  const ENVIRONMENT env = DefaultRecord();
  // Read as a little-endian number, the same four bytes are the 0x56495250 of the table above;
  // this check pins their order in memory.
  EXPECT_EQ(0, std::memcmp(env.bytes().data() + 220, "PRIV", 4));
}

TEST(RecordDefaults, NonMetricRecordIsLetter) {
  const ENVIRONMENT env = DefaultRecord(false);
  EXPECT_EQ(ReadAt(env.bytes(), 78, 2), 1u);
  // Letter in tenths of a millimetre, 215.9 x 279.4 mm. The length is stored before the width, at
  // 80 and 82.
  EXPECT_EQ(ReadAt(env.bytes(), 82, 2), 2159u);
  EXPECT_EQ(ReadAt(env.bytes(), 80, 2), 2794u);
  // Two private fields repeat the paper id and must follow the locale along with dmPaperSize.
  EXPECT_EQ(ReadAt(env.bytes(), 220 + 704, 2), 1u);   // ScaleToPage
  EXPECT_EQ(ReadAt(env.bytes(), 220 + 1053, 2), 1u);  // SavedPaperSize
}

TEST(RecordDefaults, ReservedAreasAndUnusedPublicFieldsAreZero) {
  const ENVIRONMENT env = DefaultRecord();
  struct Area {
    std::size_t offset, bytes;
  };
  // Each area ends where the next known field begins: 166 + 14 = 180 is dmNup, and 28 + 648 = 676
  // is NUP in the private part. The 116 bytes at 823 end at WaitTimeout and cover the empty
  // account name and password.
  const Area zero[] = {{166, 14},       {184, 12},        {204, 16},       {220 + 8, 12},
                       {220 + 28, 648}, {220 + 720, 24},  {220 + 752, 66}, {220 + 823, 116},
                       {220 + 941, 4},  {220 + 947, 106}, {220 + 1060, 4}, {220 + 1066, 4},
                       {220 + 1071, 10}};
  for (const auto& a : zero) {
    const auto area = env.bytes().subspan(a.offset, a.bytes);
    EXPECT_TRUE(std::all_of(area.begin(), area.end(), [](auto b) { return b == 0; }))
        << "offset " << a.offset;
  }
}

TEST(RecordDefaults, WholeRecordIsRewritten) {
  // The marker is not zero, so a byte that SetDefaultDevMode skipped would differ from the fresh
  // record, even in a reserved area.
  std::vector<std::uint8_t> dirty(kEnvironmentSize, 0xAB);
  ASSERT_EQ(SetDefaultDevMode(dirty, "", true), 1);
  EXPECT_EQ(dirty, Bytes(DefaultRecord(true, "")));
}

TEST(RecordDefaults, TooSmallSpanIsRefusedUntouched) {
  // One byte short is enough for a refusal, and the marker shows that nothing was written before
  // the size was checked.
  std::vector<std::uint8_t> small(kEnvironmentSize - 1, 0xAB);
  EXPECT_EQ(SetDefaultDevMode(small, "x", true), 0);
  EXPECT_TRUE(std::all_of(small.begin(), small.end(), [](auto b) { return b == 0xAB; }));
}

struct NameCase {
  const char* label;
  std::string name;
  std::string stored;
};

TEST(RecordDefaults, DeviceNameIsBoundedAndTerminated) {
  // The field is 64 bytes, or 32 UTF-16 units, and the last one is kept for the terminator, which
  // leaves 31.
  const std::string n31(31, 'P');
  // Names go in and come back as UTF-8 but are counted in UTF-16 units. In the last row the symbol
  // needs two units, and 30 + 2 = 32 would take the terminator's place.
  const NameCase cases[] = {
      {"empty", "", ""},
      {"short", "Tanu4k", "Tanu4k"},
      {"31 characters fill the field", n31, n31},
      {"longer names are cut at 31", n31 + "XYZ", n31},
      {"non-ASCII", "Drucker \xC3\xBC", "Drucker \xC3\xBC"},
      // 30 units then a pair: the pair does not fit and is not split.
      {"pair at the end", std::string(30, 'a') + "\xF0\x9F\x96\xA8", std::string(30, 'a')},
  };
  for (const auto& c : cases) {
    const ENVIRONMENT env = DefaultRecord(true, c.name);
    EXPECT_EQ(env.GetText(rh5k::settings::fld::dmDeviceName), c.stored) << c.label;
    EXPECT_EQ(rh5k::foundation::le::Read<std::uint16_t>(env.bytes(), 62), 0) << c.label << ": last unit";
    // dmSpecVersion follows the name directly, so a write of even one unit too many would change
    // it.
    EXPECT_EQ(rh5k::foundation::le::Read<std::uint16_t>(env.bytes(), 64), 0x0401) << c.label << ": no overrun";
  }
}

TEST(RecordDefaults, ThirtyOneCharacterNameReachesTheLastUnitButOne) {
  const ENVIRONMENT env = DefaultRecord(true, std::string(31, 'Q'));
  // Offset 60 is unit 30, the 31st character. A cut made one unit too early would leave a zero
  // here.
  EXPECT_EQ(rh5k::foundation::le::Read<std::uint16_t>(env.bytes(), 60), u'Q');
  EXPECT_EQ(rh5k::foundation::le::Read<std::uint16_t>(env.bytes(), 62), 0);
}

TEST(RecordText, TextFieldsStayWithinTheirField) {
  ENVIRONMENT env = DefaultRecord();
  env.SetText(rh5k::settings::fld::ActName, std::string(100, 'n'));
  env.SetText(rh5k::settings::fld::ActPWD, std::string(100, 'p'));
  // 28 characters and a terminator are 29 units, or 58 bytes; two such fields fill the 116 bytes
  // in front of WaitTimeout.
  EXPECT_EQ(env.GetText(rh5k::settings::fld::ActName), std::string(28, 'n'));
  EXPECT_EQ(env.GetText(rh5k::settings::fld::ActPWD), std::string(28, 'p'));
  EXPECT_EQ(env.Get(rh5k::settings::fld::WaitTimeout), 300);               // the field after ActPWD
  env.SetText(rh5k::settings::fld::wmString, "\xE6\xB0\xB4\xE5\x8D\xB0");  // two CJK characters
  // The first three UTF-8 bytes must become the single unit 0x6C34, which shows that the text is
  // converted and not copied byte by byte.
  EXPECT_EQ(rh5k::foundation::le::Read<std::uint16_t>(env.bytes(), 220 + 156), 0x6C34);
  EXPECT_EQ(env.GetText(rh5k::settings::fld::wmString), "\xE6\xB0\xB4\xE5\x8D\xB0");
}

TEST(RecordVersion, VersionFollowsSize) {
  struct Case {
    WORD size, specVersion, expected;
  };
  // Sizes 188, 212 and 220 fix the version by themselves, so 220 gives 0x0401 although the record
  // says 0x0300. Any other size relies on dmSpecVersion, and needs at least 76 bytes: dmFields
  // starts at 72 and is 4 long.
  const Case cases[] = {{188, 0, 0x0320},      {212, 0, 0x0400},
                        {220, 0x0300, 0x0401}, {300, 0x0401, 0x0401},
                        {300, 0, 0},           {76, 0x0401, 0x0401},  // header and dmFields only
                        {70, 0x0401, 0}};  // the private part would overlap the header
  for (const auto& c : cases) {
    // Larger than the biggest size tried, so the outcome depends on the fields written below and
    // not on a short buffer.
    std::vector<std::uint8_t> r(400, 0);
    rh5k::foundation::le::Write<WORD>(r, 68, c.size);
    rh5k::foundation::le::Write<WORD>(r, 64, c.specVersion);
    EXPECT_EQ(DevModeVersion(r), c.expected) << c.size;
  }
  // dmDriverExtra takes bytes 70 and 71, so 71 bytes cut it in half and the sizes cannot be read.
  EXPECT_EQ(DevModeVersion(std::vector<std::uint8_t>(71, 0)), 0);
}

}  // namespace
}  // namespace rh5k::test
