// Reading profile files: the lookup rules, on files other tools wrote.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/profile.h"
#include "support/test_root.h"
#include "tests/platform/file_util.h"

namespace {

using rh5k::test::FixturePath;
using rh5k::test::ReadBytes;
using rh5k::test::RootTest;
using rh5k::test::Utf16;
using rh5k::test::WriteBytes;

// Checks the lookup rules of the profile reader: name matching, quoting, duplicates, number
// parsing, truncation and the choice of encoding. One parameterized suite asks the same questions
// of fixture files in different encodings, so their answers must not depend on how the text is
// stored. The remaining tests use single fixtures or build small files under a temporary root.
// This buffer is larger than the values read through Read, which keeps truncation out of all tests
// but the one about it.
constexpr DWORD kBigBuffer = 1024;

// The default fallback is a text that the expected values do not contain, so a missing key is not
// mistaken for an empty one.
std::string Read(const std::string& file, std::string_view section, std::string_view key,
                 std::string_view fallback = "<default>") {
  std::string out;
  rh5k::platform::GetPrivateProfileString(section, key, fallback, out, kBigBuffer, file);
  return out;
}

struct LookupCase {
  const char* section;
  const char* key;
  const char* expected;
};

// What every copy of the generated fixture must answer, whatever its encoding.
constexpr LookupCase kFixtureLookups[] = {
    {"Printer Information", "Custom width", "2100"},
    {"PRINTER INFORMATION", "custom WIDTH", "2100"},               // case-insensitive names
    {"Printer Information", "Custom Height", "2970"},              // blanks around key and value
    {"  Printer Information  ", "  Custom Height  ", "2970"},      // blanks around the caller's names
    {"Printer Information", "Quoted", "  padded value  "},         // quotes removed, inside kept
    {"Printer Information", "Single", "single quoted"},
    {"Printer Information", "Unbalanced", "\"left only'"},         // quotes that do not pair stay
    {"Printer Information", "Empty", ""},
    {"Printer Information", "Duplicate", "first"},                 // first match wins
    {"Printer Information", "Equals", "a=b=c"},                    // split at the first '='
    {"Printer Information", "Bare key", ""},                       // a key without '=' is empty
    {"Printer Information", "Later", "from the second section"},   // repeated section is searched too
    {"Printer Information", ";Commented", "<default>"},            // comments are not keys
    {"Printer Information", "Commented", "<default>"},
    {"Printer Information", "Missing", "<default>"},
    {"Missing Section", "Custom width", "<default>"},
    {"Débug", "Größe", "groß"},
    {"DÉBUG", "GRÖSSE", "<default>"},                              // folding is one-to-one, no ß expansion
    {"DÉBUG", "GRÖßE", "groß"},                                    // Latin-1 letters fold
    {"Débug", "Chinese", "中文打印机"},
    {"Débug", "Emoji", "printer 🖨 ok"},
};

// The parameter is a file name inside the ini fixture folder.
class FixtureFileTest : public ::testing::TestWithParam<const char*> {};

TEST_P(FixtureFileTest, AnswersEveryLookup) {
  const std::string file = FixturePath(std::string("ini/") + GetParam());
  for (const LookupCase& c : kFixtureLookups)
    EXPECT_EQ(Read(file, c.section, c.key), c.expected) << c.section << " / " << c.key;
}

TEST_P(FixtureFileTest, ListsSectionsAndEntriesInFileOrder) {
  const std::string file = FixturePath(std::string("ini/") + GetParam());
  // "Printer Information" occurs twice in the file but is listed once, at its first position.
  EXPECT_EQ(rh5k::platform::GetPrivateProfileSectionNames(file),
            (std::vector<std::string>{"Printer Information", "Débug"}));
  EXPECT_TRUE(rh5k::platform::ProfileSectionExists("débug", file));
  const auto entries = rh5k::platform::GetPrivateProfileSection("Débug", file);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0], (std::pair<std::string, std::string>{"Größe", "groß"}));
  EXPECT_EQ(entries[2].second, "printer 🖨 ok");
  // Both sections of the repeated name, in order.
  const auto info = rh5k::platform::GetPrivateProfileSection("printer information", file);
  // Stops the test before front and back are called on an empty list, which would be undefined.
  ASSERT_FALSE(info.empty());
  EXPECT_EQ(info.front().first, "Custom width");
  // The listing keeps repeated keys. It ends with the "third" value of Duplicate, whereas a lookup
  // of that key gives "first".
  EXPECT_EQ(info.back(), (std::pair<std::string, std::string>{"Duplicate", "third"}));
}

TEST_P(FixtureFileTest, ReadsIntegersAsTheSystemDoes) {
  const std::string file = FixturePath(std::string("ini/") + GetParam());
  // The 7 passed as the default differs from the stored numbers, so a result of 7 means the
  // default was used.
  EXPECT_EQ(rh5k::platform::GetPrivateProfileInt("Printer Information", "Custom width", 7, file), 2100u);
  EXPECT_EQ(rh5k::platform::GetPrivateProfileInt("Printer Information", "Hex", 7, file), 31u);
  // The function returns an unsigned number, so the cast is needed to see the negative value.
  EXPECT_EQ(static_cast<int>(rh5k::platform::GetPrivateProfileInt("Printer Information", "Negative", 7, file)), -42);
  EXPECT_EQ(rh5k::platform::GetPrivateProfileInt("Printer Information", "Trailing", 7, file), 12u);
  // A value that is text without a leading number gives 0, not the default. The default is for a
  // missing key and, as the next line shows, for an empty value.
  EXPECT_EQ(rh5k::platform::GetPrivateProfileInt("Printer Information", "Quoted", 7, file), 0u);
  EXPECT_EQ(rh5k::platform::GetPrivateProfileInt("Printer Information", "Empty", 7, file), 7u);
  EXPECT_EQ(rh5k::platform::GetPrivateProfileInt("Printer Information", "Missing", 7, file), 7u);
}

// Runs the three parameterized tests once for each file, nine runs in total.
INSTANTIATE_TEST_SUITE_P(Encodings, FixtureFileTest,
                         ::testing::Values("utf16_bom_crlf.ini", "utf8_bom_lf.ini", "utf8_mixed_eol.ini"));

TEST(ProfileRead, AnsiFileReadsAsWindows1252) {
  const std::string file = FixturePath("ini/ansi_cp1252.ini");
  EXPECT_EQ(Read(file, "débug", "größe"), "groß");
  // The euro sign exists in Windows-1252 but not in Latin-1, so this line tells the two encodings
  // apart.
  EXPECT_EQ(Read(file, "Débug", "Price"), "€ 5");
}

TEST(ProfileRead, FileHoldingOnlyTheMarkIsEmpty) {
  const std::string file = FixturePath("ini/bom_only.ini");
  EXPECT_EQ(Read(file, "Any", "Key", "dflt"), "dflt");
  // The mark must not be taken for text, or it could show up as part of a name.
  EXPECT_TRUE(rh5k::platform::GetPrivateProfileSectionNames(file).empty());
}

class ProfileReadRoot : public RootTest {};

TEST_F(ProfileReadRoot, MissingFileGivesTheDefaultTrimmedAtTheEnd) {
  const std::string file = root_.file("absent.ini");
  // Filled beforehand to show that the output is replaced even when the file is missing.
  std::string out = "stale";
  // The default has 31 characters, and dropping the blank, tab and blank at its end leaves 28. The
  // two leading blanks are kept and counted.
  EXPECT_EQ(rh5k::platform::GetPrivateProfileString("S", "K", "  keep leading, not trailing \t ", out, kBigBuffer, file),
            28u);
  EXPECT_EQ(out, "  keep leading, not trailing");
  EXPECT_EQ(rh5k::platform::GetLastError(), rh5k::platform::kErrorFileNotFound);
  EXPECT_FALSE(std::filesystem::exists(file));  // reading never creates the file
  // A negative default passes through the unsigned type unchanged in its bits, so -5 comes back as
  // 4294967291.
  EXPECT_EQ(rh5k::platform::GetPrivateProfileInt("S", "K", -5, file), static_cast<UINT>(-5));
}

// The buffer size includes the terminator and the expected count does not. With a size of 3 two
// units are usable: "äöü" gives two characters although they take four bytes in UTF-8, while "a🖨b"
// gives only "a", as the emoji needs two units and one is left. A size of 4 lets the emoji in, for
// a count of 3.
struct TruncationCase {
  const char* name;
  const char* value;
  DWORD bufChars;
  const char* expected;
  DWORD expectedCount;
};

// Lengths count UTF-16 units, as the caller's buffer would; a character is
// never split.
constexpr TruncationCase kTruncations[] = {
    {"zero buffer", "abc", 0, "", 0},
    {"room for the terminator only", "abc", 1, "", 0},
    {"cut ascii", "abcdef", 4, "abc", 3},
    {"exact fit", "abc", 4, "abc", 3},
    {"two-byte characters", "äöü", 3, "äö", 2},
    {"pair does not fit", "a🖨b", 3, "a", 1},
    {"pair fits", "a🖨b", 4, "a🖨", 3},
    {"three-byte characters", "中文打", 3, "中文", 2},
};

TEST_F(ProfileReadRoot, TruncatesToTheBufferInUtf16Units) {
  const std::string file = root_.file("t.ini");
  for (const TruncationCase& c : kTruncations) {
    // Each round overwrites the same key, so the file holds only the current case.
    ASSERT_TRUE(rh5k::platform::WritePrivateProfileString("S", "K", c.value, file));
    // Old content must be gone even when the buffer size is 0 and nothing can be returned.
    std::string out = "stale";
    EXPECT_EQ(rh5k::platform::GetPrivateProfileString("S", "K", "", out, c.bufChars, file), c.expectedCount) << c.name;
    EXPECT_EQ(out, c.expected) << c.name;
  }
  std::string out;
  // The default is cut by the same rule: a size of 4 leaves three characters of "default".
  EXPECT_EQ(rh5k::platform::GetPrivateProfileString("S", "Missing", "default", out, 4, file), 3u);
  EXPECT_EQ(out, "def");
}

struct IntCase {
  const char* value;
  int expected;
};

// Decimal numbers beyond the range stop at its ends, so 2147483648 gives 2147483647. Hexadecimal
// is taken as a bit pattern, so 0xFFFFFFFF gives -1. A prefix without digits gives 0, and parsing
// ends at the first character that does not fit. The lowest value is written as a subtraction
// because 2147483648 does not fit in an int.
constexpr IntCase kInts[] = {
    {"0", 0},           {"+17", 17},         {"-0x10", -16},          {"0X7fffFFFF", 0x7FFFFFFF},
    {"0x", 0},          {"0xG", 0},          {"abc", 0},              {"2147483647", 2147483647},
    {"2147483648", 2147483647},              {"-2147483649", -2147483647 - 1},
    {"99999999999999999999", 2147483647},    {"0xFFFFFFFF", -1},     {"12 34", 12},
};

TEST_F(ProfileReadRoot, ParsesIntegerForms) {
  const std::string file = root_.file("i.ini");
  for (const IntCase& c : kInts) {
    ASSERT_TRUE(rh5k::platform::WritePrivateProfileString("S", "K", c.value, file));
    // 555 is not among the expected results, so falling back to the default for unreadable text
    // would be noticed.
    EXPECT_EQ(static_cast<int>(rh5k::platform::GetPrivateProfileInt("S", "K", 555, file)), c.expected) << c.value;
  }
}

TEST_F(ProfileReadRoot, BareFileNameLivesInTheWindowsFolder) {
  // The name has no directory part, so the file goes to the Windows folder under the root and not
  // to the current directory.
  ASSERT_TRUE(rh5k::platform::WritePrivateProfileString("S", "K", "v", "bare.ini"));
  EXPECT_TRUE(std::filesystem::exists(root_.file("Windows/bare.ini")));
  // Reading must resolve the bare name by the same rule as writing, or the value would not be
  // found.
  EXPECT_EQ(Read("bare.ini", "S", "K"), "v");
}

TEST_F(ProfileReadRoot, DirectoryInPlaceOfFileReadsAsMissing) {
  const std::string dir = root_.file("dir.ini");
  std::filesystem::create_directory(dir);
  // A directory cannot be read as a profile, so the lookup gives the default as it does for a
  // missing file. The write below has to report failure.
  EXPECT_EQ(Read(dir, "S", "K"), "<default>");
  EXPECT_FALSE(rh5k::platform::WritePrivateProfileString("S", "K", "v", dir));
}

TEST_F(ProfileReadRoot, LoneCarriageReturnsEndLines) {
  const std::string file = root_.file("cr.ini");
  // The last line has no line break at all, so the end of the file must end it as well.
  WriteBytes(file, rh5k::test::kUtf16Bom + Utf16("[S]\rA=1\rB=2"));
  EXPECT_EQ(Read(file, "S", "A"), "1");
  EXPECT_EQ(Read(file, "S", "B"), "2");
}

}  // namespace
