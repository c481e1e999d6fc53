/*
 * Converts names between UTF-8 and Windows-1252, one character at a time. Both directions share
 * one table for bytes 0x80 to 0x9F; other bytes equal their code points.
 */
#include "output/ansi.h"

#include <array>
#include <cstdint>

#include "platform/text.h"

namespace rh5k::output {

namespace {

constexpr std::uint8_t kHighRangeFirst = 0x80;
constexpr std::uint8_t kHighRangeEnd = 0xA0;  // from here on byte == code point
constexpr char32_t kLatin1Last = 0xFF;

// Characters of bytes 0x80-0x9F.
constexpr std::array<char32_t, kHighRangeEnd - kHighRangeFirst> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char32_t FromAnsi(std::uint8_t b) {
  if (b >= kHighRangeFirst && b < kHighRangeEnd) return kCp1252High[b - kHighRangeFirst];
  return b;
}

// Code points U+0080 to U+009F count only if the table lists them: U+0081 gives 0x81, while U+0080
// gives nullopt. U+20AC is found at index 0 and becomes 0x80.
std::optional<std::uint8_t> ToAnsi(char32_t cp) {
  if (cp < kHighRangeFirst || (cp >= kHighRangeEnd && cp <= kLatin1Last))
    return static_cast<std::uint8_t>(cp);
  for (std::size_t i = 0; i < kCp1252High.size(); ++i)
    if (kCp1252High[i] == cp) return static_cast<std::uint8_t>(kHighRangeFirst + i);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> MISC_ToAnsi(std::string_view utf8, std::size_t bufferBytes) {
  std::string out;
  for (std::size_t pos = 0; pos < utf8.size();) {
    const auto d = rh5k::platform::text::DecodeUtf8At(utf8, pos);
    if (d.cp == 0) break;  // the names were C strings: they end at a NUL
    pos += d.length;
    const auto b = ToAnsi(d.cp);
    out.push_back(b ? static_cast<char>(*b) : kAnsiDefaultChar);
  }
  // The limit applies to converted bytes, not to the UTF-8 length: three characters need
  // bufferBytes of at least 4.
  if (out.size() + 1 > bufferBytes) return std::nullopt;
  return out;
}

std::string MISC_AsciiToUTF8(std::string_view ansi) {
  std::string out;
  out.reserve(ansi.size());
  // The cast keeps bytes from 0x80 up from turning negative where char is signed.
  for (char c : ansi) rh5k::platform::text::AppendUtf8(out, FromAnsi(static_cast<std::uint8_t>(c)));
  return out;
}

}  // namespace rh5k::output
