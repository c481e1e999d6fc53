// UTF-8 <-> UTF-16 and bounded UTF-16LE fields.
#include "settings/utf.h"

#include <gtest/gtest.h>

namespace rh5k::test {
namespace {

TEST(Utf, RoundTripOfEveryPlane) {
  const std::string text =
      "A\xC3\xA9\xE6\xB0\xB4\xF0\x9F\x96\xA8";  // A, e-acute, CJK, printer emoji
  const std::u16string wide = rh5k::settings::utf::Utf8ToUtf16(text);
  EXPECT_EQ(wide, (std::u16string{u'A', 0xE9, 0x6C34, 0xD83D, 0xDDA8}));
  EXPECT_EQ(rh5k::settings::utf::Utf16ToUtf8(wide), text);
}

// Bytes that are not UTF-8 are read as the Windows-1252 ("ANSI") characters
// their authors most likely meant, each byte alone, exactly as the INI files do.
TEST(Utf, MalformedUtf8IsReadAsAnsi) {
  const std::string replacement = "\xEF\xBF\xBD";
  struct Case {
    const char* label;
    std::string in, out;
  };
  const Case cases[] = {
      {"lone 0x80 is the euro sign", "a\x80z", "a\xE2\x82\xACz"},
      {"truncated sequence", "a\xE6\xB0", "a\xC3\xA6\xC2\xB0"},
      {"overlong slash", "\xC0\xAFz", "\xC3\x80\xC2\xAFz"},
      {"encoded surrogate", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
  };
  for (const auto& c : cases) EXPECT_EQ(rh5k::settings::utf::Utf16ToUtf8(rh5k::settings::utf::Utf8ToUtf16(c.in)), c.out) << c.label;
  // Unpaired surrogates from a record become replacement characters.
  EXPECT_EQ(rh5k::settings::utf::Utf16ToUtf8(std::u16string{0xD800, u'x'}), replacement + "x");
  EXPECT_EQ(rh5k::settings::utf::Utf16ToUtf8(std::u16string{0xDC00}), replacement);
}

TEST(Utf, FieldWritesStayInsideAndTerminate) {
  std::vector<std::uint8_t> bytes(12, 0xFF);
  EXPECT_EQ(rh5k::settings::utf::WriteField(bytes, 2, 4, "abcdef"), 3u);
  EXPECT_EQ(bytes,
            (std::vector<std::uint8_t>{0xFF, 0xFF, 'a', 0, 'b', 0, 'c', 0, 0, 0, 0xFF, 0xFF}));
  EXPECT_EQ(rh5k::settings::utf::ReadField(bytes, 2, 4), "abc");
  EXPECT_EQ(rh5k::settings::utf::FieldLength(bytes, 2, 4), 3u);
  // A field that does not fit the span is not written at all.
  EXPECT_EQ(rh5k::settings::utf::WriteField(bytes, 6, 4, "x"), 0u);
  EXPECT_EQ(bytes[6], 'c');
}

TEST(Utf, UnterminatedFieldHasNoLength) {
  std::vector<std::uint8_t> bytes = {'a', 0, 'b', 0};
  EXPECT_FALSE(rh5k::settings::utf::FieldLength(bytes, 0, 2));
  EXPECT_EQ(rh5k::settings::utf::ReadField(bytes, 0, 2), "ab");
  EXPECT_FALSE(rh5k::settings::utf::FieldLength(bytes, 2, 4));  // runs past the span
  EXPECT_EQ(rh5k::settings::utf::ReadField(bytes, 2, 4), "b");
}

TEST(Utf, TruncateKeepsWholeCharacters) {
  EXPECT_EQ(rh5k::settings::utf::TruncateUnits("abc", 2), "ab");
  EXPECT_EQ(rh5k::settings::utf::TruncateUnits("a\xF0\x9F\x96\xA8", 2), "a");
  EXPECT_EQ(rh5k::settings::utf::TruncateUnits("a\xF0\x9F\x96\xA8", 3), "a\xF0\x9F\x96\xA8");
}

}  // namespace
}  // namespace rh5k::test
