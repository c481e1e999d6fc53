/*
 * Converts text between UTF-8 and UTF-16LE, compares it without regard to case, and escapes it for
 * INI lines and JSON. DecodeUtf8At is the shared reader: callers step through the bytes by the
 * length it returns, which is at least 1 even for malformed input, so their loops end. AppendUtf8
 * and AppendUtf16Le are the matching writers and replace code points that cannot be encoded. The
 * functions keep no state between calls, and the trimming ones return views into the caller's
 * text, which must outlive them.
 */
#include "platform/text.h"

#include <cstdio>
#include <array>
#include <cstdint>

namespace rh5k::platform::text {

namespace {

constexpr char32_t kSurrogateFirst = 0xD800;
constexpr char32_t kLowSurrogateFirst = 0xDC00;
constexpr char32_t kSurrogateLast = 0xDFFF;
constexpr char32_t kSupplementaryBase = 0x10000;

// Windows-1252 characters of bytes 0x80-0x9F; the five unassigned bytes map to
// the C1 controls of the same value, as the system's own conversion does.
constexpr std::array<char32_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Bytes from 0xA0 up have the same value in Windows-1252 and Unicode, so only 0x80 to 0x9F need
// the table.
char32_t FromCp1252(std::uint8_t b) {
  if (b >= 0x80 && b < 0xA0) return kCp1252High[b - 0x80];
  return b;
}

bool IsContinuation(std::uint8_t b) { return (b & 0xC0) == 0x80; }

// Maps one code point to one code point, so folding never expands a character into several.
// Whatever falls outside the ranges comes back unchanged.
char32_t FoldCodePoint(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  // 0xD7 is the multiplication sign, which sits among the capitals but has no lower case.
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 32;
  // Capitals are even here and their small letters follow them, so setting the low bit folds 0x100
  // to 0x101 and leaves 0x101 alone. 0x130 and 0x131, the dotted and dotless i, are no such pair.
  if (c >= 0x100 && c <= 0x137 && c != 0x130 && c != 0x131) return c | 1;
  // In this stretch the capitals are odd, so 0x139 becomes 0x13A; setting the low bit would turn
  // small letters into the next capital.
  if (c >= 0x139 && c <= 0x148) return (c & 1) ? c + 1 : c;
  if (c >= 0x14A && c <= 0x177) return c | 1;
  // The small letter of this capital lies back in Latin-1, away from its neighbours' pairs.
  if (c == 0x178) return 0xFF;
  if (c >= 0x179 && c <= 0x17E) return (c & 1) ? c + 1 : c;
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 32;
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  if (c >= 0x410 && c <= 0x42F) return c + 32;
  if (c >= 0xFF21 && c <= 0xFF3A) return c + 32;
  return c;
}

bool IsAsciiOnly(std::string_view s) {
  for (char ch : s)
    if (static_cast<std::uint8_t>(ch) >= 0x80) return false;
  return true;
}

char AsciiLower(char ch) { return (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch + 32) : ch; }

constexpr std::string_view kHexDigits = "0123456789ABCDEF";

int HexValue(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

void AppendEscaped(std::string& out, std::uint8_t b) {
  out += '%';
  out += kHexDigits[b >> 4];
  out += kHexDigits[b & 0xF];
}

}  // namespace

// Reads the lead byte for the length, gathers six bits from each continuation byte, then checks
// the result. A failed check returns the lead byte alone with length 1, so the bytes after it are
// decoded afresh. The caller must keep pos below the size, since the first byte is read unchecked.
Decoded DecodeUtf8At(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t b0 = byte(pos);
  const Decoded fallback{FromCp1252(b0), 1, b0 < 0x80};
  if (b0 < 0x80) return fallback;
  std::size_t length = 0;
  char32_t cp = 0;
  char32_t minimum = 0;
  // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2, cp = b0 & 0x1F, minimum = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3, cp = b0 & 0x0F, minimum = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4, cp = b0 & 0x07, minimum = kSupplementaryBase;
  } else {
    return fallback;
  }
  if (pos + length > text.size()) return fallback;
  for (std::size_t i = 1; i < length; ++i) {
    if (!IsContinuation(byte(pos + i))) return fallback;
    // For E2 82 AC, cp goes from 0x2 to 0x82 to 0x20AC.
    cp = (cp << 6) | (byte(pos + i) & 0x3F);
  }
  // The minimum rejects overlong forms: E0 80 80 would give 0, below 0x800. The lead byte F4 can
  // still reach past the last code point, hence the upper check.
  if (cp < minimum || cp > kMaxCodePoint || (cp >= kSurrogateFirst && cp <= kSurrogateLast))
    return fallback;
  return {cp, length, true};
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp > kMaxCodePoint || (cp >= kSurrogateFirst && cp <= kSurrogateLast)) cp = kReplacementChar;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < kSupplementaryBase) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

void AppendUtf16Le(std::string& out, char32_t cp) {
  const auto unit = [&](char32_t u) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>((u >> 8) & 0xFF);
  };
  if (cp > kMaxCodePoint || (cp >= kSurrogateFirst && cp <= kSurrogateLast)) cp = kReplacementChar;
  if (cp < kSupplementaryBase) {
    unit(cp);
  } else {
    // For 0x1F600, v is 0xF600; its upper ten bits give 0xD83D and its lower ten 0xDE00.
    const char32_t v = cp - kSupplementaryBase;
    unit(kSurrogateFirst + (v >> 10));
    unit(kLowSurrogateFirst + (v & 0x3FF));
  }
}

// Well-formed sequences are copied as they are, and a malformed byte is written as its
// Windows-1252 character. The result can be longer than the input: a lone 0x80 becomes the three
// bytes of U+20AC.
std::string NormalizeUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t pos = 0; pos < bytes.size();) {
    const Decoded d = DecodeUtf8At(bytes, pos);
    if (d.valid && d.cp != 0) {
      out.append(bytes.substr(pos, d.length));
    } else {
      AppendUtf8(out, d.cp == 0 ? kReplacementChar : d.cp);
    }
    pos += d.length;
  }
  return out;
}

std::string Utf8FromUtf16Le(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  const std::size_t units = bytes.size() / 2;
  const auto unitAt = [&](std::size_t i) {
    return static_cast<char32_t>(static_cast<std::uint8_t>(bytes[2 * i]) |
                                 (static_cast<std::uint8_t>(bytes[2 * i + 1]) << 8));
  };
  for (std::size_t i = 0; i < units; ++i) {
    const char32_t u = unitAt(i);
    if (u == 0) {
      AppendUtf8(out, kReplacementChar);
    } else if (u >= kSurrogateFirst && u < kLowSurrogateFirst) {
      // At the end of the input 0 stands in for the next unit; it is no low surrogate, so the high
      // one counts as unpaired.
      const char32_t next = i + 1 < units ? unitAt(i + 1) : 0;
      if (next >= kLowSurrogateFirst && next <= kSurrogateLast) {
        AppendUtf8(out, kSupplementaryBase + ((u - kSurrogateFirst) << 10) + (next - kLowSurrogateFirst));
        // Skips the low half just used. An unpaired high surrogate does not skip, so the unit
        // after it is still converted.
        ++i;
      } else {
        AppendUtf8(out, kReplacementChar);
      }
    } else if (u >= kLowSurrogateFirst && u <= kSurrogateLast) {
      AppendUtf8(out, kReplacementChar);
    } else {
      AppendUtf8(out, u);
    }
  }
  return out;
}

void AppendAsUtf16Le(std::string& out, std::string_view utf8) {
  for (std::size_t pos = 0; pos < utf8.size();) {
    const Decoded d = DecodeUtf8At(utf8, pos);
    AppendUtf16Le(out, d.cp == 0 ? kReplacementChar : d.cp);
    pos += d.length;
  }
}

std::string FoldCase(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  // Pure ASCII folds byte by byte without decoding.
  if (IsAsciiOnly(utf8)) {
    for (char ch : utf8) out += AsciiLower(ch);
    return out;
  }
  for (std::size_t pos = 0; pos < utf8.size();) {
    const Decoded d = DecodeUtf8At(utf8, pos);
    AppendUtf8(out, FoldCodePoint(d.cp));
    pos += d.length;
  }
  return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (IsAsciiOnly(a) && IsAsciiOnly(b)) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
  }
  // Folding decodes malformed bytes too, so a Windows-1252 spelling can equal the UTF-8 spelling
  // of the same name.
  return FoldCase(a) == FoldCase(b);
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

std::string_view TrimLeft(std::string_view s, std::string_view chars) {
  const auto first = s.find_first_not_of(chars);
  return first == std::string_view::npos ? std::string_view{} : s.substr(first);
}

std::string_view TrimRight(std::string_view s, std::string_view chars) {
  const auto last = s.find_last_not_of(chars);
  return last == std::string_view::npos ? std::string_view{} : s.substr(0, last + 1);
}

std::string_view Trim(std::string_view s, std::string_view chars) {
  return TrimRight(TrimLeft(s, chars), chars);
}

// Copies valid multibyte sequences whole and decides on each other byte alone. For example, " a=1"
// becomes "%20a%3D1". '%' is escaped as well, or UnescapeToken would take a literal "%41" for an
// escape.
std::string EscapeToken(std::string_view raw) {
  constexpr std::string_view kAlwaysEscaped = "%=;[]\"'";
  const std::size_t leadEnd = raw.find_first_not_of(kBlanks);
  const std::size_t trailStart = raw.find_last_not_of(kBlanks);
  std::string out;
  out.reserve(raw.size());
  for (std::size_t pos = 0; pos < raw.size();) {
    const auto b = static_cast<std::uint8_t>(raw[pos]);
    // Text made only of blanks has no first non-blank, so each of its blanks counts as an edge and
    // is escaped.
    const bool atEdge = leadEnd == std::string_view::npos || pos < leadEnd || pos > trailStart;
    if (b >= 0x80) {
      const Decoded d = DecodeUtf8At(raw, pos);
      if (d.valid) {
        out.append(raw.substr(pos, d.length));
        pos += d.length;
        continue;
      }
      // Only this byte is escaped, not replaced, so UnescapeToken can restore it exactly.
      AppendEscaped(out, b);
    } else if (b < 0x20 || b == 0x7F || kAlwaysEscaped.find(static_cast<char>(b)) != std::string_view::npos ||
               (atEdge && kBlanks.find(static_cast<char>(b)) != std::string_view::npos) ||
               (pos == 0 && b == '@')) {
      AppendEscaped(out, b);
    } else {
      out += static_cast<char>(b);
    }
    ++pos;
  }
  return out;
}

// Goes through the input once and does not look at its own output again, so "%2541" gives "%41"
// and not "A". Hex digits of either case are accepted.
std::string UnescapeToken(std::string_view escaped) {
  std::string out;
  out.reserve(escaped.size());
  for (std::size_t pos = 0; pos < escaped.size(); ++pos) {
    if (escaped[pos] == '%' && pos + 2 < escaped.size() && HexValue(escaped[pos + 1]) >= 0 &&
        HexValue(escaped[pos + 2]) >= 0) {
      out += static_cast<char>(HexValue(escaped[pos + 1]) * 16 + HexValue(escaped[pos + 2]));
      pos += 2;
    } else {
      out += escaped[pos];
    }
  }
  return out;
}

std::string JsonQuote(std::string_view raw) {
  // Normalising first leaves no NUL and no malformed bytes, so bytes from 0x80 up can pass through
  // unescaped.
  const std::string text = NormalizeUtf8(raw);
  std::string out = "\"";
  for (char c : text) {
    // Where char is signed, bytes from 0x80 up are negative and would pass for control characters
    // below.
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", u);
      out += esc;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace rh5k::platform::text
